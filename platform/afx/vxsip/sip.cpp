// SipShowIM: the system's input panel call over the shared panel window.
#include "platform/afx/vxsip/sip.h"

#include "platform/afx/vxsip/panel.h"

BOOL SipShowIM(DWORD flags) {
    switch (flags) {
        case SIPF_ON: return vxsip::ShowForFocus();
        case SIPF_OFF: vxsip::Hide(); return TRUE;
        default: ::SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}
