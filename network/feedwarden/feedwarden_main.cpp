// CFeedwardenMain: the window "VxWibro" routing HTTP requests, content requests and job messages.
#include "network/feedwarden/feedwarden_main.h"

#include <cstring>

#include "common/ipc/content_record.h"
#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "network/feedwarden/copydata_records.h"
#include "platform/core/debug.h"

namespace hu::net {

using namespace hu::ipc;

// Routes what reaches the main window. A copied record is parsed, its client window is checked
// against the sending process, and it goes to the broker or into the content settings and job
// table. A job message becomes a trigger, which the connection state may defer or turn into an
// event for the client. The jobs work with settings_, so they are stopped before its memories are
// closed.
CFeedwardenMain::CFeedwardenMain()
    : senderPid([] { return wce::GetMessageSenderProcessId(); }),
      conMgr_(std::make_unique<CWifiConMgr>()),
      broker_(new CHttpBroker) {
    settings_.host = ReadContentHost();
    jobs_.onFailed = [this] {
        if (GetWindow()) PostMessageW(GetWindow(), kMsgJobFailed, 0, 0);
    };
}

CFeedwardenMain::~CFeedwardenMain() {
    // Members are destroyed in reverse order, settings_ before jobs_, so the jobs that were given
    // its address must stop first.
    jobs_.StopAll();
    // A broker thread may still hold a channel for its release delay; the process ends around it.
    if (broker_->Idle()) delete broker_;
}

LRESULT CFeedwardenMain::OnCopyData(HWND, const COPYDATASTRUCT* cds) {
    if (!cds) return 0;
    CopyDataRequest req = ParseCopyData(cds->dwData, cds->lpData, cds->cbData);
    switch (req.kind) {
    case CopyDataRequest::Kind::Ignored:
        return 0;
    case CopyDataRequest::Kind::Refused:
        NKDbgPrintfW(u"Feedwarden: %s (%u bytes) refused\r\n", req.why, cds->cbData);
        return 0;
    case CopyDataRequest::Kind::Http: {
        const HttpRequestRecord& rec = req.http;
        if (!WindowBelongsTo(rec.clientWindow, senderPid())) {
            NKDbgPrintfW(u"Feedwarden: request names window %x of another process, refused\r\n", rec.clientWindow);
            return 0;
        }
        int s = conMgr_->GetState();
        // Only state 3 lets a request through. Otherwise the client learns the reason from message
        // messageBase + 2, and the copy itself is answered 0.
        if (s != 3) {
            PostMessageW(WindowFromU32(rec.clientWindow), rec.messageBase + 2,
                         s == 0 ? kErrNoNetwork : kErrNetworkNotReady, 0);
            return 0;
        }
        broker_->Submit(rec);
        // 1 says that the broker was given the record, not that a channel was free: that refusal
        // reaches the client as a posted message.
        return 1;
    }
    case CopyDataRequest::Kind::Content: {
        const ContentRequestRecord& rec = req.content;
        if (!WindowBelongsTo(rec.clientWindow, senderPid())) {
            NKDbgPrintfW(u"Feedwarden: content request names window %x of another process, refused\r\n",
                         rec.clientWindow);
            return 0;
        }
        settings_.Setup(rec);
        jobs_.Setup(&settings_, rec.wordA, rec.wordB);
        return kContentRequestCopyData;
    }
    }
    return 0;
}

void CFeedwardenMain::OnJobMessage(std::uint32_t job, std::uint32_t param) {
    int c = conMgr_->GetState();
    bool defer = false;
    // The first 1021 and the periodic jobs are deferred in any state but 3. The others are
    // deferred only in state 2, and in states 0 and 1 they end with an event. In state 0, for
    // example, the first 1021 waits and a second one posts kEvNoNetwork.
    if ((job == kJobContent && first1021_) || job == kJobPeriodContent || job == kJobPeriodTraffic) {
        if (job == kJobContent) first1021_ = false;
        defer = c != 3;
    } else if (c == 0 || c == 1) {
        settings_.PostEvent(c == 0 ? kEvNoNetwork : kEvNotReady, job, 0);
        return;
    } else {
        defer = c == 2;
    }
    jobs_.Trigger(job, param, defer);
}

LRESULT CFeedwardenMain::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kMsgTriggerAll:
        jobs_.TriggerAll();
        return 0;
    // Each number is a job number plus kJobMessageOffset; the parameter travels in lParam, and
    // wParam is not used.
    case 2045: case 2046: case 2054: case 2064: case 2074: case 6045: case 6046:
        OnJobMessage(msg - kJobMessageOffset, static_cast<std::uint32_t>(lParam));
        return 0;
    case kMsgJobFailed:
        return 0;
    default:
        return CWindowBase::WindowProc(hwnd, msg, wParam, lParam);
    }
}

void CFeedwardenMain::OnDestroy() {
    jobs_.StopAll();
    settings_.CloseMemories();
}

}  // namespace hu::net
