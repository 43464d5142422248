// Content jobs: the client's settings, one exchange per run, the workers and the job table.
#include "network/feedwarden/content_jobs.h"

#include <cstring>

#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"

namespace hu::net {

using namespace hu::ipc;

std::string ReadContentHost() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kContentHostKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    WCHAR buf[256] = {};
    // One character is held back from the size and buf starts zeroed, so the text ends with a null
    // even if the stored value has none. A value too long for the buffer fails the query and gives
    // an empty host.
    DWORD type = 0, size = sizeof buf - sizeof(WCHAR);
    LONG r = RegQueryValueExW(key, kContentHostValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return {};
    return wce::ToUtf8(buf);
}

// ---- settings ----

CContentSettings::CContentSettings()
    : post([](HWND w, UINT m, WPARAM wp, LPARAM lp) { PostMessageW(w, m, wp, lp); }),
      alive([](HWND w) { return IsWindow(w) != FALSE; }) {}

bool CContentSettings::CreateMemories() {
    // Each later Create runs before its && ok, so one failure does not keep the other blocks from
    // being created.
    bool ok = memories_[0].Create(kContentMemoryName, kContentMemorySize);
    ok = memories_[1].Create(kTrafficMemoryName, kContentMemorySize) && ok;
    return cookie_.Create(hu::ipc::kCookieBlockName, hu::ipc::kCookieBlockSize) && ok;
}

void CContentSettings::CloseMemories() {
    memories_[0].Close();
    memories_[1].Close();
    cookie_.Close();
}

void CContentSettings::Setup(const ContentRequestRecord& rec) {
    std::lock_guard<std::recursive_mutex> g(mu_);
    clientMessage_ = rec.clientMessage;
    clientWindow_ = rec.clientWindow;
    const char16_t* src[3] = {rec.path1, rec.path2, rec.path3};
    for (int i = 0; i < 3; ++i) {
        // A path that fills its field has no terminator, so the scan stops at 256 characters and
        // the length is passed on explicitly.
        std::size_t n = 0;
        while (n < 256 && src[i][n]) ++n;
        paths_[i].assign(src[i], n);
    }
}

bool CContentSettings::ClientAlive() {
    std::lock_guard<std::recursive_mutex> g(mu_);
    return clientWindow_ && alive(WindowFromU32(clientWindow_));
}

void CContentSettings::PostEvent(std::uint32_t event, std::uint32_t job, std::uint32_t lParam) {
    // The alive and post functions are called with mu_ held. The mutex is recursive, so a
    // replacement may call back into this object on the same thread.
    std::lock_guard<std::recursive_mutex> g(mu_);
    if (!clientWindow_ || !alive(WindowFromU32(clientWindow_))) return;
    // The event goes in the high 16 bits and the job in the low 16: an event value of 2 for job
    // 1021 (0x3FD) gives 0x000203FD.
    post(WindowFromU32(clientWindow_), clientMessage_, (WPARAM(event) << 16) | (job & 0xFFFF), LPARAM(lParam));
}

bool CContentSettings::WriteMemory(int index, const std::uint8_t* data, std::size_t n) {
    std::lock_guard<std::recursive_mutex> g(mu_);
    if (index < 0 || index > 1 || n > kContentMemorySize || !memories_[index].IsOpen()) return false;
    std::memcpy(memories_[index].Data(), data, n);
    return true;
}

bool CContentSettings::WriteFile(const std::u16string& path, const std::uint8_t* data, std::size_t n) {
    std::lock_guard<std::recursive_mutex> g(mu_);
    if (path.empty() || !WritablePath(path)) return false;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = ::WriteFile(f, data, static_cast<DWORD>(n), &written, nullptr);
    CloseHandle(f);
    return ok && written == n;
}

std::u16string CContentSettings::Path(int which) {
    std::lock_guard<std::recursive_mutex> g(mu_);
    // The argument runs from 1 to 3. The copy is made under the lock because Setup may replace the
    // paths while a worker uses the result.
    return paths_[which - 1];
}

// ---- worker ----

void CJobWorker::Start(CContentJob* job) {
    if (thread_.joinable()) return;
    // The stop event resets itself when a wait sees it; the trigger stays set until Loop clears it
    // after the job. Both must exist before the thread starts, since Loop copies the handles.
    stop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    trigger_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, job] { Loop(job); });
}

void CJobWorker::Stop() {
    if (!thread_.joinable()) return;
    SetEvent(stop_);
    // Waits for a running exchange to end, so Stop must not be called from the worker's own
    // thread. The handles are closed only after the join, because Loop waits on them.
    thread_.join();
    CloseHandle(stop_);
    CloseHandle(trigger_);
    stop_ = trigger_ = nullptr;
}

void CJobWorker::Trigger() {
    if (trigger_) SetEvent(trigger_);
}

void CJobWorker::Loop(CContentJob* job) {
    HANDLE waits[2] = {stop_, trigger_};
    DWORD elapsed = 0;
    for (;;) {
        DWORD r = WaitForMultipleObjects(2, waits, FALSE, tickMs_);
        bool periodic;
        // With both events set, WaitForMultipleObjects reports the lower index, so a stop wins
        // over a trigger.
        if (r == WAIT_OBJECT_0) return;
        if (r == WAIT_OBJECT_0 + 1) {
            periodic = false;
        } else {
            DWORD period = periodMs;
            if (period == 0) continue;
            // A timeout counts as 1000 ms whatever tickMs_ is: a period of 5000 is due on the
            // fifth timeout, which a 10 ms tick reaches after about 50 ms.
            elapsed += 1000;
            if (elapsed < period) continue;
            periodic = true;
        }
        busy_ = true;
        job->OnTick(periodic);
        busy_ = false;
        // Cleared only after the run, so a trigger that arrives during it does not start another.
        ResetEvent(trigger_);
        elapsed = 0;
    }
}

// ---- one job ----

CContentJob::~CContentJob() {
    // The worker is declared first and therefore destroyed last. Stopping it here ends the thread
    // before the other members it uses are destroyed.
    worker.Stop();
    CloseSocket();
}

void CContentJob::CloseSocket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

void CContentJob::OnTick(bool periodic) {
    if (!settings) return;
    if (periodic) {
        if (!settings->ClientAlive()) {
            // With the client's window gone the periodic runs are switched off until a new period
            // is set through the table's Trigger.
            worker.periodMs = 0;
            return;
        }
    } else if (!pending) {
        return;
    }
    // After a failure pending stays true, so a later TriggerAll tries the job again; jobs with
    // nothing pending ignore that wake-up.
    if (Execute()) pending = false;
    else if (onFailed) onFailed();
}

namespace {
class SocketSource : public ByteSource {
public:
    explicit SocketSource(SOCKET s) : s_(s) {}
    bool WaitReadable(DWORD ms) override {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(static_cast<int>(s_), &set);
        timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        return winsock::select(0, &set, nullptr, nullptr, &tv) > 0;
    }
    int Recv(std::uint8_t* buf, int n) override { return winsock::recv(s_, reinterpret_cast<char*>(buf), n, 0); }

private:
    SOCKET s_;
};
}  // namespace

bool CContentJob::Execute() {
    // One snapshot keeps the header and the body consistent if Trigger changes param meanwhile.
    std::uint32_t p = param;
    if (number == 0 || ((number == kJobContent || number == kJobPictures) && p == 0)) return false;
    Event(kEvConnecting, 0);
    CloseSocket();
    if (settings->host.empty()) {
        NKDbgPrintfW(u"Feedwarden: no content host is set\r\n");
        Event(kEvConnectFailed, WSAHOST_NOT_FOUND);
        return false;
    }
    hostent* he = winsock::gethostbyname(settings->host.c_str());
    if (!he || !he->h_addr_list || !he->h_addr_list[0]) {
        Event(kEvConnectFailed, static_cast<std::uint32_t>(WSAGetLastError()));
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(settings->port);
    std::memcpy(&addr.sin_addr, he->h_addr_list[0], sizeof addr.sin_addr);
    socket_ = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET ||
        winsock::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == SOCKET_ERROR) {
        Event(kEvConnectFailed, static_cast<std::uint32_t>(WSAGetLastError()));
        return false;
    }
    auto head = EncodeRequestHeader(a, b, number, p);
    if (winsock::send(socket_, reinterpret_cast<const char*>(head.data()), 20, 0) != 20) {
        Event(kEvSendFailed, 0);
        return false;
    }
    auto body = EncodeRequestBody(number, p);
    if (!body.empty() && winsock::send(socket_, reinterpret_cast<const char*>(body.data()), int(body.size()), 0) !=
                             int(body.size())) {
        Event(kEvSendFailed, 0);
        return false;
    }
    // Read once per exchange, so the pictures of one reply go to the same folder even if Setup
    // runs in between.
    if (number == kJobPictures) pictureFolder_ = settings->Path(2);
    SocketSource src(socket_);
    bool done = ReceiveReply(src, *this, number);
    if (done) CloseSocket();
    return done;
}

void CContentJob::Event(std::uint32_t event, std::uint32_t lParam) { settings->PostEvent(event, number, lParam); }
bool CContentJob::WriteMemory(int index, const std::uint8_t* data, std::size_t n) {
    return settings->WriteMemory(index, data, n);
}
bool CContentJob::WriteFile(int which, const std::uint8_t* data, std::size_t n) {
    return settings->WriteFile(settings->Path(which), data, n);
}
bool CContentJob::BeginPicture(int index) {
    std::u16string path = pictureFolder_ + u"\\CCTV_" + wce::FromUtf8(std::to_string(index)) + u".jpg";
    picture_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (picture_ == INVALID_HANDLE_VALUE) {
        // WritePicture and EndPicture test for null, and INVALID_HANDLE_VALUE is not null.
        picture_ = nullptr;
        return false;
    }
    return true;
}
bool CContentJob::WritePicture(const std::uint8_t* data, std::size_t n) {
    DWORD written = 0;
    return picture_ && ::WriteFile(picture_, data, static_cast<DWORD>(n), &written, nullptr) && written == n;
}
void CContentJob::EndPicture() {
    if (picture_) CloseHandle(picture_);
    picture_ = nullptr;
}
// Called between chunks of at most 4096 bytes: a 1 MiB body takes at least 256 chunks and so
// sleeps about 1.3 seconds in all.
void CContentJob::Pause() { Sleep(5); }

// ---- table ----

namespace {
// Setup gives jobs_[i] the number at index i, so the length must match jobs_.
constexpr std::uint32_t kJobOrder[5] = {kJobTraffic, kJobContent, kJobPictures, kJobFile1, kJobFile3};
}

CContentJobTable::CContentJobTable(DWORD tickMs) {
    for (auto& j : jobs_) j = std::make_unique<CContentJob>(tickMs);
}

void CContentJobTable::Setup(CContentSettings* settings, std::uint32_t a, std::uint32_t b) {
    bool first = settings_ == nullptr;
    for (int i = 0; i < 5; ++i) {
        CContentJob& j = *jobs_[i];
        j.a = a;
        j.b = b;
        j.settings = settings;
        j.pending = false;
        // The table's onFailed is looked up when a job fails, so it may be assigned after Setup.
        // Capturing this means the table must stay at its address.
        j.onFailed = [this] {
            if (onFailed) onFailed();
        };
        if (first) j.number = kJobOrder[i];
    }
    settings_ = settings;
    // The threads start once, after the jobs have their numbers and settings, since a worker reads
    // these fields on its first tick.
    if (first)
        for (auto& j : jobs_) j->worker.Start(j.get());
}

CContentJob* CContentJobTable::Job(std::uint32_t number) {
    for (auto& j : jobs_)
        if (j->number == number) return j.get();
    return nullptr;
}

void CContentJobTable::Trigger(std::uint32_t job, std::uint32_t param, bool defer) {
    if (job == kJobPeriodContent || job == kJobPeriodTraffic) {
        CContentJob* j = Job(job == kJobPeriodContent ? kJobContent : kJobTraffic);
        // The parameter is in seconds: 30 gives 30000 ms, and 0 turns the periodic runs off.
        if (j) j->worker.periodMs = param * 1000u;
        return;
    }
    CContentJob* j = Job(job);
    // A request for a busy job is dropped, not queued.
    if (!j || j->worker.Busy()) return;
    j->param = param;
    // The parameter and this flag are set before the event, because the worker reads them as soon
    // as it wakes. With defer the job stays pending until a later wake-up, such as TriggerAll.
    j->pending = true;
    if (!defer) j->worker.Trigger();
}

void CContentJobTable::TriggerAll() {
    for (auto& j : jobs_) j->worker.Trigger();
}

void CContentJobTable::StopAll() {
    for (auto& j : jobs_) j->worker.Stop();
}

}  // namespace hu::net
