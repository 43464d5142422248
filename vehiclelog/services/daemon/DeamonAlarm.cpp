// COdolinePlus_Deamon's reminders: the rebuild of SpareInfo.dat on 2520 and the check on 2509,
// which shows the reminder dialog and answers whether the driver chose to open the vehicle log.
#include "platform/core/debug.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon.h"
#include "vehiclelog/services/daemon/OdolinePlus_Deamon_SparePopup_Dlg.h"

LRESULT COdolinePlus_Deamon::OnDataChanged(WPARAM, LPARAM) {
    m_cSpareInfo.Rebuild(m_cMaintenance);
    return 0;
}

LRESULT COdolinePlus_Deamon::OnCheckAlarm(WPARAM, LPARAM) {
    ReadSettings();
    if (m_dwShowAlarm != 1) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] 2509 with SHOW_ALARM %u: 0\r\n", m_dwShowAlarm));
        return 0;
    }
    // Asked again while the reminder is up: that one answers, this one shows nothing.
    if (m_bSparePopupOpen) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] 2509 while the reminder is open: 0\r\n"));
        return 0;
    }
    const int pending = m_cSpareInfo.Check(m_cMaintenance);
    for (int k = 0; k < pending; ++k) {
        const PendingReminder& p = m_cSpareInfo.Pending(k);
        RETAILMSG(1, (u"[OdolinePlus_Deamon] reminder %d: code %d distance %d kind %d\r\n", k, static_cast<int>(p.code),
                      static_cast<int>(p.distance), static_cast<int>(p.kind)));
    }
    if (pending == 0) {
        RETAILMSG(1, (u"[OdolinePlus_Deamon] 2509: nothing due\r\n"));
        return 0;
    }
    COdolinePlus_Deamon_SparePopup_Dlg dlg(this);
    dlg.SetSpareInfo(&m_cSpareInfo);
    m_bSparePopupOpen = true;
    const INT_PTR r = dlg.DoModal();
    m_bSparePopupOpen = false;
    RETAILMSG(1, (u"[OdolinePlus_Deamon] reminder closed (%d)\r\n", static_cast<int>(r)));
    return r == IDOK ? 1 : 0;
}
