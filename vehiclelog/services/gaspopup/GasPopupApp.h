// COdolinePlus_Deamon_GasPopupApp: the refuelling question program: one copy, one frame.
#pragma once

#include "platform/afx/afxwin.h"

class COdolinePlus_Deamon_GasPopupApp : public CWinApp {
public:
    COdolinePlus_Deamon_GasPopupApp();
    BOOL InitInstance() override;

private:
    HANDLE m_hMutex = nullptr;
};
