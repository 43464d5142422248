// CFeedwardenMain: the window "VxWibro" routing HTTP requests, content requests and job messages.
#include "network/feedwarden/feedwarden_main.h"

#include <cstring>

#include "common/ipc/content_record.h"
#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "platform/core/debug.h"

namespace hu::net {

using namespace hu::ipc;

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
    jobs_.StopAll();
    // A broker thread may still hold a channel for its release delay; the process ends around it.
    if (broker_->Idle()) delete broker_;
}

LRESULT CFeedwardenMain::OnCopyData(HWND, const COPYDATASTRUCT* cds) {
    if (!cds) return 0;
    if (cds->dwData == kHttpRequestCopyData) {
        if (cds->cbData != sizeof(HttpRequestRecord) || !cds->lpData) {
            NKDbgPrintfW(u"Feedwarden: request record of %u bytes refused\r\n", cds->cbData);
            return 0;
        }
        HttpRequestRecord rec;
        std::memcpy(&rec, cds->lpData, sizeof rec);
        if (!WindowBelongsTo(rec.clientWindow, senderPid())) {
            NKDbgPrintfW(u"Feedwarden: request names window %x of another process, refused\r\n", rec.clientWindow);
            return 0;
        }
        int s = conMgr_->GetState();
        if (s != 3) {
            PostMessageW(WindowFromU32(rec.clientWindow), rec.messageBase + 2,
                         s == 0 ? kErrNoNetwork : kErrNetworkNotReady, 0);
            return 0;
        }
        broker_->Submit(rec);
        return 1;
    }
    if (cds->dwData == kContentRequestCopyData) {
        if (cds->cbData < 4 || !cds->lpData) return 0;
        std::uint32_t magic;
        std::memcpy(&magic, cds->lpData, 4);
        if (magic != kContentRequestMagic) return 0;
        if (cds->cbData != sizeof(ContentRequestRecord)) {
            NKDbgPrintfW(u"Feedwarden: content request of %u bytes refused\r\n", cds->cbData);
            return 0;
        }
        ContentRequestRecord rec;
        std::memcpy(&rec, cds->lpData, sizeof rec);
        if (!WindowBelongsTo(rec.clientWindow, senderPid())) {
            NKDbgPrintfW(u"Feedwarden: content request names window %x of another process, refused\r\n",
                         rec.clientWindow);
            return 0;
        }
        settings_.Setup(rec);
        jobs_.Setup(&settings_, rec.wordA, rec.wordB);
        return kContentRequestCopyData;
    }
    return 0;
}

void CFeedwardenMain::OnJobMessage(std::uint32_t job, std::uint32_t param) {
    int c = conMgr_->GetState();
    bool defer = false;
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
