// VxSipDll.dll's two entry points over the shared panel window.
#include "platform/afx/vxsip/vxsipdll.h"

#include "platform/afx/vxsip/panel.h"

BOOL vxSipShowIM(BOOL show, HWND hwnd, UINT id) {
    if (!hwnd || !::IsWindow(hwnd)) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (show) return vxsip::ShowForControl(hwnd, id);
    vxsip::HideForControl(hwnd, id);
    return TRUE;
}

BOOL vxSipRegMsgHide(HWND hwnd) { return vxsip::Acknowledge(hwnd); }
