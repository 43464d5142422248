// Content jobs: the client's settings, one exchange per run, the workers and the job table.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/ipc/content_record.h"
#include "network/common/channel.h"
#include "network/feedwarden/content_protocol.h"
#include "platform/net/winsock.h"

namespace hu::net {

// The registry setting that names the content server's host (HKLM, REG_SZ). Empty or missing:
// the jobs do not contact anything.
constexpr const char16_t* kContentHostKey = u"Software\\Vantelric\\Feedwarden";
constexpr const char16_t* kContentHostValue = u"ContentHost";
std::string ReadContentHost();

class CContentSettings {
public:
    CContentSettings();
    // The two content memories and the cookie block, created and kept open.
    bool CreateMemories();
    void CloseMemories();
    // Takes the client's registration (paths, window, message number).
    void Setup(const hu::ipc::ContentRequestRecord& rec);
    // Posts an event to the client window while it exists.
    void PostEvent(std::uint32_t event, std::uint32_t job, std::uint32_t lParam);
    bool ClientAlive();
    bool WriteMemory(int index, const std::uint8_t* data, std::size_t n);
    bool WriteFile(const std::u16string& path, const std::uint8_t* data, std::size_t n);
    std::u16string Path(int which);

    // Tests replace how events leave and how a window's life is known.
    std::function<void(HWND, UINT, WPARAM, LPARAM)> post;
    std::function<bool(HWND)> alive;
    std::string host;             // the content server's host
    std::uint16_t port = hu::ipc::kContentPort;

private:
    std::recursive_mutex mu_;
    std::u16string paths_[3];
    std::uint32_t clientWindow_ = 0;
    std::uint32_t clientMessage_ = hu::ipc::kDefaultContentMessage;
    SharedBlock memories_[2];
    SharedBlock cookie_;
};

class CContentJob;

class CJobWorker {
public:
    explicit CJobWorker(DWORD tickMs) : tickMs_(tickMs) {}
    ~CJobWorker() { Stop(); }
    void Start(CContentJob* job);
    void Stop();
    void Trigger();
    bool Started() const { return thread_.joinable(); }
    bool Busy() const { return busy_; }
    std::atomic<DWORD> periodMs{0};

private:
    void Loop(CContentJob* job);
    DWORD tickMs_;
    std::atomic<bool> busy_{false};
    HANDLE stop_ = nullptr, trigger_ = nullptr;
    std::thread thread_;
};

class CContentJob : private ContentSink {
public:
    explicit CContentJob(DWORD tickMs) : worker(tickMs) {}
    ~CContentJob();
    // One exchange; true when done.
    bool Execute();
    void OnTick(bool periodic);

    CJobWorker worker;
    CContentSettings* settings = nullptr;
    std::atomic<bool> pending{false};
    std::uint32_t a = 0, b = 0, number = 0;
    std::atomic<std::uint32_t> param{0};
    std::function<void()> onFailed;  // posts 10077 to the main window

private:
    void Event(std::uint32_t event, std::uint32_t lParam) override;
    bool WriteMemory(int index, const std::uint8_t* data, std::size_t n) override;
    bool WriteFile(int which, const std::uint8_t* data, std::size_t n) override;
    bool BeginPicture(int index) override;
    bool WritePicture(const std::uint8_t* data, std::size_t n) override;
    void EndPicture() override;
    void Pause() override;
    void CloseSocket();
    SOCKET socket_ = INVALID_SOCKET;
    HANDLE picture_ = nullptr;
    std::u16string pictureFolder_;
};

class CContentJobTable {
public:
    explicit CContentJobTable(DWORD tickMs = 1000);
    ~CContentJobTable() { StopAll(); }
    void Setup(CContentSettings* settings, std::uint32_t a, std::uint32_t b);
    // Job j (1021..1050) with a parameter, or the periods (5021, 5022).
    void Trigger(std::uint32_t job, std::uint32_t param, bool defer);
    void TriggerAll();
    void StopAll();
    CContentJob* Job(std::uint32_t number);
    bool Started() const { return settings_ != nullptr; }
    std::function<void()> onFailed;

private:
    CContentSettings* settings_ = nullptr;
    std::unique_ptr<CContentJob> jobs_[5];
};

}  // namespace hu::net
