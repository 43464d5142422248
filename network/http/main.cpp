// HTTP: performs the one request of the channel named on its command line, then ends.
#include <atomic>
#include <cstdlib>
#include <string>

#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "network/common/window_base.h"
#include "network/http/origin.h"
#include "network/http/transfer.h"
#include "platform/afx/afxwin.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

namespace {

// The longest a client may take over one message before the requester goes on without it.
constexpr UINT kClientSendLimitMs = 10000;

// The class library's state: the requester has no application class of its own, its main
// window is a CWindowBase and it runs its own message loop.
CWinApp theApp(u"HTTP");

// The transfer thread: a class-library thread object the program deletes itself. Run holds the
// channel's whole transfer; its return value is the thread's exit code (1, or 1001 without a block).
class CVx_HTTP_Transfer_Thread : public CWinThread {
public:
    CVx_HTTP_Transfer_Thread(int channel, HWND main) : channel_(channel), main_(main) { m_bAutoDelete = FALSE; }
    ~CVx_HTTP_Transfer_Thread() override {
        if (m_hThread) WaitForSingleObject(m_hThread, INFINITE);
    }
    bool Start() { return CreateThread() != FALSE; }
    void CancelIfGet() {
        if (mode_ == 2) engine_.Cancel();
    }

    BOOL InitInstance() override { return TRUE; }
    int Run() override {
        auto send = [](std::uint32_t client, UINT msg, WPARAM wp, LPARAM lp) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeout(hu::net::WindowFromU32(client), msg, wp, lp, SMTO_ABORTIFHUNG, kClientSendLimitMs,
                                    &result))
                NKDbgPrintfW(u"HTTP: client %x did not take message %u\r\n", client, msg);
        };
        return static_cast<int>(hu::net::RunChannelTransfer(channel_, reinterpret_cast<WPARAM>(main_), engine_, mode_,
                                                            send, &hu::net::LookUpOrigin));
    }

private:
    int channel_;
    HWND main_;
    hu::net::HttpGetEngine engine_;
    std::atomic<int> mode_{0};
};

class HttpMainWindow : public CWindowBase {
public:
    ~HttpMainWindow() override { delete transfer_.load(); }

    bool StartTransfer(const std::u16string& commandLine) {
        int channel = static_cast<int>(std::strtol(wce::ToUtf8(commandLine).c_str(), nullptr, 10));
        if (channel < 0 || channel >= hu::ipc::kHttpChannels) {
            NKDbgPrintfW(u"HTTP: no channel %d\r\n", channel);
            return false;
        }
        transfer_ = new CVx_HTTP_Transfer_Thread(channel, GetWindow());
        if (!transfer_.load()->Start()) return false;
        // The watcher is a class-library worker thread as well, kept until OnDestroy has seen it end.
        watcher_ = AfxBeginThread(&HttpMainWindow::WatchEntry, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
        if (!watcher_) return false;
        watcher_->m_bAutoDelete = FALSE;
        watcher_->ResumeThread();
        return true;
    }

    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == hu::ipc::kMsgUpdateCancel) {
            if (CVx_HTTP_Transfer_Thread* t = transfer_.load()) t->CancelIfGet();
            return 0;
        }
        return CWindowBase::WindowProc(hwnd, msg, wParam, lParam);
    }

    void OnDestroy() override {
        if (watcher_) {
            DWORD code = 0;
            while (GetExitCodeThread(watcher_->m_hThread, &code) && code == STILL_ACTIVE)
                WaitForSingleObject(watcher_->m_hThread, 500);
            delete watcher_;
            watcher_ = nullptr;
        }
    }

private:
    static UINT WatchEntry(LPVOID p) { return static_cast<HttpMainWindow*>(p)->WatchTransfer(); }
    UINT WatchTransfer() {
        while (CVx_HTTP_Transfer_Thread* t = transfer_.load()) {
            WaitForSingleObject(t->m_hThread, 500);
            DWORD code = 0;
            if (!GetExitCodeThread(t->m_hThread, &code) || code == 1 || code == 1001) {
                delete transfer_.exchange(nullptr);
                break;
            }
        }
        PostMessageW(GetWindow(), WM_DESTROY, 0, 0);
        return 0;
    }

    std::atomic<CVx_HTTP_Transfer_Thread*> transfer_{nullptr};
    CWinThread* watcher_ = nullptr;
};

}  // namespace

int main() {
    wce::ProcessStartup();
    std::u16string commandLine = GetCommandLineW();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!AfxWinInit(instance, nullptr, commandLine.data(), 0)) return -1;
    if (!CWindowBase::RegisterClass(instance, hu::ipc::kRequesterWindow, commandLine.c_str())) return -1;
    auto* main = new HttpMainWindow;
    RECT rc{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    if (commandLine.empty() || !main->Create(0, hu::ipc::kRequesterWindow, 0, rc, nullptr, nullptr)) {
        delete main;
        return -1;
    }
    CWindowBase::SetMainObject(main);
    if (!main->StartTransfer(commandLine)) {
        DestroyWindow(main->GetWindow());
    }
    int code = CWindowBase::RunMessageLoop();
    delete main;
    wce::ProcessShutdown();
    return code;
}
