// CFeedwardenMain: the window "VxWibro" routing HTTP requests, content requests and job messages.
#pragma once

#include <memory>

#include "network/common/window_base.h"
#include "network/feedwarden/broker.h"
#include "network/feedwarden/conmgr.h"
#include "network/feedwarden/content_jobs.h"

namespace hu::net {

class CFeedwardenMain : public CWindowBase {
public:
    CFeedwardenMain();
    ~CFeedwardenMain() override;

    LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data) override;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnJobMessage(std::uint32_t job, std::uint32_t param);

    CWifiConMgr* ConMgr() { return conMgr_.get(); }
    CContentSettings& Settings() { return settings_; }
    CHttpBroker& Broker() { return *broker_; }
    CContentJobTable& Jobs() { return jobs_; }
    // The process that sent the message being handled (the window server's word; tests replace it).
    std::function<DWORD()> senderPid;

private:
    std::unique_ptr<CWifiConMgr> conMgr_;
    CContentJobTable jobs_;
    CHttpBroker* broker_;
    CContentSettings settings_;
    bool first1021_ = true;
};

}  // namespace hu::net
