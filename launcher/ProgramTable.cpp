// The program table, the code and icon maps, and program start (ExcuteProgram).
#include "launcher/ProgramTable.h"

#include "common/ipc/http_record.h"
#include "common/ipc/messages.h"
#include "launcher/LauncherFrame.h"
#include "launcher/ProgramStart.h"
#include "platform/core/debug.h"
#include "platform/core/errtext.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"
#include "platform/registry/registry.h"

const ProgramRow kProgramTable[kProgramRows] = {
    {u"SDMMC\\TARVO\\Tarvo.exe", u"Tarvo", 12000000, 0, 0},
    {u"SDMMC\\GPS\\GPS.exe", u"GPS", 3500000, 1, 3},
    {u"\\ResidentFlash\\Telvisto\\Telvisto.exe", u"Telvisto", 10000000, 2, 1},
    {u"\\ResidentFlash\\Infocask\\Infocask.exe", u"Infocask", 3500000, 8, 7},
    {u"\\ResidentFlash\\Gamedeck\\Gamedeck.exe", u"Gamedeck", 10000000, 9, -1},
    {u"\\ResidentFlash\\Sonelle\\Sonelle.exe", u"Sonelle", 11000000, 4, 5},
    {u"\\ResidentFlash\\Movara\\Movara.exe", u"Movara", 12000000, 3, 4},
    {u"\\ResidentFlash\\Setting\\Setting.exe", u"Setting", 1000000, 10, 8},
    {u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe", u"OdolinePlus", 1500000, 7, 2},
    {u"\\ResidentFlash\\Camvista\\Camvista.exe", u"Camvista", 3500000, 15, -1},
    {u"\\ResidentFlash\\Photino\\Photino.exe", u"Photino", 3500000, 5, 6},
    {u"\\ResidentFlash\\TarvoKaraoke\\Karaplay.exe", u"Karaplay", 1000000, 21, -1},
    {u"SDMMC\\제품 사용 설명서\\Guidebook.exe", u"Guidebook", 3500000, 22, -1},
    {u"SDMMC\\사용자 매뉴얼\\Guidebook.exe", u"Guidebook", 3500000, 23, -1},
    {u"SDMMC\\INFOCASK\\Dashlive\\Dashlive.exe", u"Dashlive", 10000000, 31, -1},
    {u"SDMMC\\INFOCASK\\Dashplay\\Dashplay.exe", u"Dashplay", 12000000, 32, -1},
    {u"SDMMC\\Infocask\\TRIP\\TRIP.exe", u"TRIP", 3500000, 30, -1},
    {u"SDMMC\\Infocask\\CARDBOX\\CARDBOX.exe", u"CARDBOX", 3500000, 100, -1},
    {u"SDMMC\\알기쉬운 자동차 상식\\Guidebook.exe", u"Guidebook", 3500000, 60, -1},
    {u"SDMMC\\CONTIVOPLUS\\Zephine\\Zephine.exe", u"Zephine", 10000000, -1, -1},
    {u"SDMMC\\CONTIVOPLUS\\CONTIVOPLUS\\CONTIVOPLUS.exe", u"CONTIVO", 3500000, -1, -1},
    {u"SDMMC\\SYNCORIA\\Syncoria.exe", u"Manager", 3500000, 64, -1},
    {u"SDMMC\\TTS\\Speakplay.exe", u"Speakplay", 3500000, -1, -1},
};

// The content service's start page: its path; the host is the content server the device is
// configured with (the content daemon's "ContentHost"). Without one the page is looked for on the
// unit itself ("localhost"): the program always gets a web address, and no outside server is named.
const WCHAR* const kContivoStartPage = u"/vantelric/main.jsp";

namespace {

// Content-daemon window and program (rows 20 and 21 need the daemon).
constexpr WCHAR kWndAuthDaemon[] = u"VxAuthDemon";
constexpr WCHAR kContentHostKey[] = u"Software\\Vantelric\\Feedwarden";

constexpr WCHAR kDefaultContentHost[] = u"localhost";

// "http://HOST/vantelric/main.jsp" with the configured content host, or with "localhost" when none
// is configured or the value is no host name (letters, digits, '.', '-', an optional ":port").
void BuildContivoStartPage(WCHAR* out, int size) {
    WCHAR host[128] = {};
    DWORD bytes = sizeof host - sizeof(WCHAR);
    DWORD type = 0;
    HKEY key = nullptr;
    bool ok = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kContentHostKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ok = RegQueryValueExW(key, u"ContentHost", nullptr, &type, reinterpret_cast<BYTE*>(host), &bytes) ==
                 ERROR_SUCCESS &&
             type == REG_SZ && host[0] != 0;
        RegCloseKey(key);
    }
    for (const WCHAR* p = host; ok && *p; ++p) {
        WCHAR c = *p;
        ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
             c == u'-' || c == u':';
    }
    if (!ok) {
        if (host[0]) NKDbgPrintfW(u"[LAUNCHER] content host ignored: not a host name\r\n");
        StringCchPrintfW(out, size, u"http://%s%s", kDefaultContentHost, kContivoStartPage);
        return;
    }
    StringCchPrintfW(out, size, u"http://%s%s", host, kContivoStartPage);
}

class DeviceProgramStarter final : public IProgramStarter {
public:
    BOOL ShellOpen(LPCWSTR file, LPCWSTR parameters) override {
        SHELLEXECUTEINFOW sei{};
        sei.cbSize = sizeof sei;
        sei.fMask = SEE_MASK_FLAG_NO_UI;
        sei.lpVerb = u"Open";
        sei.lpFile = file;
        sei.lpParameters = parameters;
        return ::ShellExecuteExW(&sei);
    }
    BOOL StartTrusted(LPCWSTR file, LPCWSTR parameters) override {
        return wce::StartTrustedCardProgram(file, parameters);
    }
    BOOL CreateProgram(LPCWSTR path, LPCWSTR cmdLine) override {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may not write into the command line here; it gets its own copy.
        WCHAR line[MAX_PATH] = {};
        if (cmdLine) StringCchPrintfW(line, MAX_PATH, u"%s", cmdLine);
        BOOL ok = ::CreateProcessW(path, cmdLine ? line : nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &si, &pi);
        if (ok) {
            ::CloseHandle(pi.hProcess);
            ::CloseHandle(pi.hThread);
        }
        return ok;
    }
};

DeviceProgramStarter g_deviceStarter;
IProgramStarter* g_starter = &g_deviceStarter;

}  // namespace

IProgramStarter* SetProgramStarter(IProgramStarter* starter) {
    IProgramStarter* old = g_starter;
    g_starter = starter ? starter : &g_deviceStarter;
    return old;
}

int CLauncherFrame::IconToProgram(int icon) {
    static constexpr int kIconRow[kHomeIcons] = {PROG_TARVO,  PROG_TELVISTO, PROG_ODOLINEPLUS,
                                                 PROG_GPS,    PROG_MOVARA,   PROG_SONELLE,
                                                 PROG_PHOTINO, PROG_INFOCASK, PROG_SETTING};
    if (icon < 0 || icon >= kHomeIcons) return PROG_NONE;
    return kIconRow[icon];
}

int CLauncherFrame::ProgramCodeToIndex(int code) {
    // The codes other programs use to name a row (WM_RUN_INFOCASK). Code 100 (row 17) and the
    // rows without a code are not reachable this way.
    struct CodeRow {
        int code;
        int row;
    };
    static constexpr CodeRow kCodes[] = {
        {0, PROG_TARVO},        {1, PROG_GPS},          {2, PROG_TELVISTO},    {3, PROG_MOVARA},
        {4, PROG_SONELLE},      {5, PROG_PHOTINO},      {7, PROG_ODOLINEPLUS}, {8, PROG_INFOCASK},
        {9, PROG_GAMEDECK},     {10, PROG_SETTING},     {15, PROG_CAMVISTA},   {21, PROG_KARAOKE},
        {22, PROG_MANUAL_HW},   {23, PROG_MANUAL_SW},   {30, PROG_TRIP},       {31, PROG_BBOX_LIVE},
        {32, PROG_BBOX_PLAY},   {60, PROG_MANUAL_CAR},  {64, PROG_SYNCORIA},
    };
    for (const CodeRow& c : kCodes)
        if (c.code == code) return c.row;
    return PROG_NONE;
}

// Called after every successful start: the home screen's animation pauses until the launcher is
// active again (OnActivate sets the event back).
static void PauseHomeAnimation(CLauncherFrame* frame) {
    if (frame->m_bLauncherActive) {
        if (frame->m_hLauncherActive) ::ResetEvent(frame->m_hLauncherActive);
        frame->m_bLauncherActive = FALSE;
    }
}

// The navigation program feeds the shared GPS record, which the launcher takes only from the program
// the trust check verified: a signed one starts from its checked bytes; an unsigned one still starts
// at the user's tap, from its file, and its fixes are refused.
static BOOL StartNavigationProgram(const WCHAR* file, const WCHAR* cmdLine) {
    if (g_starter->StartTrusted(file, cmdLine)) return TRUE;
    NKDbgPrintfW(u"[LAUNCHER] <%s> not started from checked bytes: started from its file, its fixes are not taken\r\n",
                 file);
    return g_starter->ShellOpen(file, cmdLine);
}

int CLauncherFrame::ExcuteProgram(int row, const WCHAR* path, const WCHAR* cmdLine, BOOL byItself) {
    if (m_bUpdateRunning) {
        NKDbgPrintfW(u"[LAUNCHER] ExcuteProgram(%d): the update program runs\r\n", row);
        return 0;
    }

    if (row == PROG_NONE) {
        if (!path) return 0;
        if (!(byItself ? g_starter->StartTrusted(path, cmdLine) : g_starter->ShellOpen(path, cmdLine))) {
            NKDbgPrintfW(u"[LAUNCHER] ExcuteProgram <%s> failed (%s)\r\n", path, wce::ErrorWithText(::GetLastError()).c_str());
            return 0;
        }
        NKDbgPrintfW(u"[LAUNCHER] <%s> started\r\n", path);
        PauseHomeAnimation(this);
        return 1;
    }
    if (row < 0 || row >= kProgramEntries) {
        NKDbgPrintfW(u"[LAUNCHER] ExcuteProgram: no row %d\r\n", row);
        return 0;
    }

    // The content-service programs and the PC-side manager need the network.
    if (row == PROG_CONTIVO || row == PROG_CONTIVO_START || row == PROG_SYNCORIA) {
        if (m_cFuncMgr.CheckWiFiReady() == 0) return 0;
    }
    // The last two also need the content daemon; without it the daemon is started instead.
    if (row == PROG_CONTIVO_START || row == PROG_SYNCORIA) {
        if (!::FindWindowW(nullptr, kWndAuthDaemon)) {
            NKDbgPrintfW(u"[LAUNCHER] content daemon not running: starting it\r\n");
            ExcuteProgram(PROG_NONE, hu::ipc::kFeedwardenProgram, nullptr);
            return 0;
        }
        // Taken as started whatever the start reports.
        if (row == PROG_SYNCORIA)
            g_starter->CreateProgram(kProgramTable[PROG_SYNCORIA].path, nullptr);
        else {
            WCHAR page[200];
            BuildContivoStartPage(page, 200);
            g_starter->CreateProgram(kProgramTable[PROG_CONTIVO_START].path, page);
        }
        return 1;
    }
    // The navigation and GPS programs read the receiver themselves.
    if (row == PROG_TARVO || row == PROG_GPS) {
        m_cFuncMgr.DisconnectGPSPort(TRUE);
        if (m_cFuncMgr.GetUseAutoVolume() == 1) m_cFuncMgr.SuspendWatchSpeedVolume();
    }
    // The black-box programs use the recorder link themselves.
    if (row == PROG_BBOX_LIVE || row == PROG_BBOX_PLAY) m_cFuncMgr.DisconnectBlackBox();

    if (row == PROG_TARVO) {
        ::PostMessageW(HWND_BROADCAST, WM_LAUN_RUN_TARVO, 1, 0);
        if (::FindWindowW(nullptr, hu::ipc::kWndTarvo)) ::PostMessageW(HWND_BROADCAST, WM_LAUN_TARVO_RUNNING, 0, 0);
    }

    const WCHAR* file = m_cFuncMgr.m_Programs[row].szPath[0] ? m_cFuncMgr.m_Programs[row].szPath
                                                              : kProgramTable[row].path;
    const BOOL started = byItself            ? g_starter->StartTrusted(file, cmdLine)
                         : row == PROG_TARVO ? StartNavigationProgram(file, cmdLine)
                                             : g_starter->ShellOpen(file, cmdLine);
    if (!started) {
        NKDbgPrintfW(u"[LAUNCHER] ExcuteProgram(%d) <%s> failed (%s)\r\n", row, file,
                     wce::ErrorWithText(::GetLastError()).c_str());
        if (row == PROG_BBOX_LIVE || row == PROG_BBOX_PLAY) m_cFuncMgr.ConnectBlackBox();
        return 0;
    }
    if (row == PROG_GPS) {
        if (HWND slideShow = ::FindWindowW(nullptr, laun::kWndSlideShow)) ::PostMessageW(slideShow, WM_CLOSE, 0, 0);
    }
    NKDbgPrintfW(u"[LAUNCHER] <%s> started (row %d)\r\n", file, row);
    PauseHomeAnimation(this);
    if (row == PROG_TELVISTO) m_cFuncMgr.m_bTdmbStarted = TRUE;
    return 1;
}
