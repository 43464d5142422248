// CMainFrame: Boxwarden's link lifetime, the recorder's arrival and removal, suspend and resume, and
// the GPS thread.
#include "utilities/boxwarden/MainFrame.h"

#include <string>

#include "common/ipc/gps_record.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "utilities/boxwarden/PopUpPartionDlg.h"

// Ties the recorder link to window messages. Creation, arrival of the device and resume open the
// link and start a worker thread; suspend and destruction stop the thread before they close the
// link. The thread reads a GPS record about every 100 ms, hands it to the link and sends the
// sentence, with the clock sent until it succeeds once. Window handlers and thread share the one
// CBoxLink from Link().
BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChangeMsg)
    ON_MESSAGE(WM_BOXWARDEN_SUSPEND, OnSuspend)
    ON_MESSAGE(WM_BOXWARDEN_RESUME, OnResume)
END_MESSAGE_MAP()

CBoxLink& CMainFrame::Link() {
    static CBoxLink link;
    return link;
}

CMainFrame::CMainFrame() = default;
// A std::thread destroyed while still joinable terminates the program, so it is joined here if
// OnDestroy has not done so.
CMainFrame::~CMainFrame() { StopGpsThread(); }

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(0);
    cs.style &= ~WS_VISIBLE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(u"Boxwarden");
    if (Link().Open()) {
        ShowEventCounts();
        StartGpsThread();
    }
    return 0;
}

void CMainFrame::OnDestroy() {
    StopGpsThread();
    if (Link().Connected()) Link().Close();
    CFrameWnd::OnDestroy();
}

LRESULT CMainFrame::OnDeviceChangeMsg(WPARAM wParam, LPARAM lParam) {
    const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(lParam);
    // At least one 16-bit character of the name must be present after the header.
    if (!port || port->dbcp_size < sizeof(DEV_BROADCAST_HDR) + 2) return Default();
    // The name is read only as far as the notification reaches.
    const std::size_t maxChars = (port->dbcp_size - sizeof(DEV_BROADCAST_HDR)) / sizeof(WCHAR);
    std::u16string name;
    for (std::size_t i = 0; i < maxChars && port->dbcp_name[i]; ++i) name += port->dbcp_name[i];
    if (name.find(u"UBH1:") == std::u16string::npos) return Default();
    if (wParam == DBT_DEVICEARRIVAL) {
        // While suspended, an arrival is left alone; OnResume opens the link then.
        if (!m_bSuspended && Link().Open()) {
            ShowEventCounts();
            StartGpsThread();
        }
    } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
        // The GPS thread keeps running and its sends fail until the port is opened again, when
        // StartGpsThread finds it already there.
        Link().Close();
    }
    return Default();
}

LRESULT CMainFrame::OnSuspend(WPARAM, LPARAM) {
    // The thread is joined before the link closes, so no tick is left using it.
    StopGpsThread();
    Link().Close();
    m_bSuspended = true;
    return 0;
}

LRESULT CMainFrame::OnResume(WPARAM, LPARAM) {
    if (Link().Open()) StartGpsThread();
    m_bSuspended = false;
    return 0;
}

void CMainFrame::ShowEventCounts() {
    std::uint32_t motion = 0, impact = 0;
    // A failed query shows nothing; two zero counts are logged but open no pop-up.
    if (!Link().ReadEventCounts(&motion, &impact)) return;
    NKDbgPrintfW(u"[Boxwarden] parking events: motion %u impact %u\r\n", motion, impact);
    if (motion == 0 && impact == 0) return;
    CPopUpPartionDlg dlg;
    dlg.Show(static_cast<int>(impact), static_cast<int>(motion));
}

void CMainFrame::StartGpsThread() {
    // One thread at most: assigning to a joinable std::thread would terminate the program.
    if (m_gps.joinable()) return;
    m_bRun = true;
    m_gps = std::thread([this] {
        while (m_bRun) {
            GpsTick();
            ::Sleep(100);
        }
    });
}

void CMainFrame::StopGpsThread() {
    if (!m_gps.joinable()) return;
    m_bRun = false;
    // Waits for the current tick and its sleep to finish, after which the thread can be started
    // anew.
    m_gps.join();
}

void CMainFrame::GpsTick() {
    static COdolinePlus_DeamonGPS reader;
    GpsDataToMem rec{};
    if (!reader.ReadGpsData(&rec)) return;
    Link().SetRecord(rec);
    // Tried on each tick with a valid record until one succeeds; the flag is not cleared on
    // suspend or on a new arrival, so it holds for the life of the frame.
    if (!m_bClockSentHere && rec.valid != 0 && Link().SendClock(rec.date)) m_bClockSentHere = true;
    Link().SendGpsSentence();
}
