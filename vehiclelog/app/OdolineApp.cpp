// OdolinePlusMain: what WinMain does for each start.
#include "vehiclelog/app/OdolineApp.h"

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "vehiclelog/app/CommandLine.h"
#include "vehiclelog/app/InfoPopup.h"
#include "vehiclelog/app/InputFDataPopup.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/Resources.h"

namespace {

// Runs twice when a start function gets to its end: once there and once more from OdolinePlusMain.
// Both calls therefore have to tolerate objects that are already gone.
void DeleteSharedGdiObjects() {
    ReleaseGdiGlobals();
    g_FontSelector.Clear();
}

// The running copy's window gets the command line.
void HandOver(const std::u16string& line) {
    HWND running = FindWindowW(kOdolineClass, nullptr);
    // The other copy can own the mutex without having this window, for example during a refuelling
    // start. The command is then dropped.
    if (!running) return;
    const StartCommand cmd = ParseCommandLine(line);
    if (cmd.kind == StartKind::Normal) SetForegroundWindow(running);
    else if (cmd.kind == StartKind::Toll) PostMessageW(running, WM_ODOLINE_INPUT_MAINT, static_cast<WPARAM>(cmd.number), 0);
    else if (cmd.kind == StartKind::Fuel) PostMessageW(running, WM_ODOLINE_INPUT_FUEL, static_cast<WPARAM>(cmd.number), 0);
}

// Decides in NormalStart whether the first-start pop-up is skipped. An empty path or a directory
// of that name counts as no file.
bool CardInfoExists() {
    const std::u16string path = vlog::CardFilePath(u"I.DAT");
    if (path.empty()) return false;
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int FuelStart(int price) {
    if (FAILED(CoInitializeEx(nullptr, 0))) return 0;
    g_TextTable.Load();
    g_ImageTable.Load();
    g_MileData.Load();
    g_SettingData.Load();
    g_FDataList.Load();
    GetLocalTime(&g_stLocalTime);
    // The pad's window has to exist before the pop-up opens, because the number pad is looked up
    // by window name. It is destroyed before the fonts and brushes go.
    CNumPad pad;
    pad.CreatePad(g_hInstance);
    ShowInputFDataPopup(nullptr, price);
    if (pad.Handle()) DestroyWindow(pad.Handle());
    DeleteSharedGdiObjects();
    g_ImageTable.Release();
    g_TextTable.Clear();
    CoUninitialize();
    return 0;
}

int NormalStart() {
    HMODULE spin = LoadLibraryW(kSpinresPath);
    HCURSOR previous = nullptr;
    // SetCursor may return null as a valid previous cursor, so this flag, not the handle, tells
    // whether there is something to restore.
    bool waitShown = false;
    if (spin) {
        if (HCURSOR wait = LoadAnimatedCursor(spin, 101, 10, 50)) {
            previous = SetCursor(wait);
            waitShown = true;
        }
    }
    if (FAILED(CoInitializeEx(nullptr, 0))) {
        if (spin) FreeLibrary(spin);
        return 0;
    }
    g_TextTable.Load();
    g_ImageTable.Load();
    g_MileData.Load();
    g_SettingData.Load();
    g_IData.Load();
    g_CDataList.Load();
    g_FDataList.Load();
    g_RDataList.Load();
    g_MDataList.Load();
    auto* pad = new CNumPad;
    pad->CreatePad(g_hInstance);
    auto* main = new CMainWnd;
    main->SetIconId(101);
    main->CreateModeless(0x10000000, kOdolineClass, kOdolineClass, WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                         g_hInstance);
    if (waitShown) SetCursor(previous);
    // If the window could not be created, everything up to the clean-up is skipped and the loaded
    // tables are still released.
    if (main->Handle()) {
        if (g_SettingData.hidePopup || CardInfoExists()) {
            main->SetFirstStart(0);
            main->ShowPage(1, 0, FALSE);
            main->SelectNormalStart();
        } else {
            main->SetFirstStart(1);
            ShowInfoPopup(main->Handle());
            // The handle is read again because the window may have been closed while the pop-up
            // was up.
            if (main->Handle()) {
                main->ShowPage(2, 0, FALSE);
                main->SelectFirstStart(2003);
            }
        }
        if (main->Handle()) {
            ShowWindow(main->Handle(), SW_SHOWNORMAL);
            UpdateWindow(main->Handle());
        }
        MSG msg;
        // The handle is tested first, so the loop does not block in GetMessageW once the window is
        // gone. The "> 0" ends it on WM_QUIT (0) and on an error (-1).
        while (main->Handle() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Windows go first, then the GDI objects, then the image and text tables they draw from, and
    // COM after those.
    delete main;
    delete pad;
    DeleteSharedGdiObjects();
    g_ImageTable.Release();
    g_TextTable.Clear();
    CoUninitialize();
    if (spin) FreeLibrary(spin);
    return 0;
}

}  // namespace

// Each object is made only while its global is still empty, so a second call leaks nothing and
// retries whatever failed before.
void CreateSharedGdiObjects() {
    if (!g_hWhiteBrush) g_hWhiteBrush = CreateSolidBrush(0xFFFFFF);
    if (!g_hGrayBrush) g_hGrayBrush = CreateSolidBrush(0xC7C7C7);
    if (!g_hDefaultFont) g_hDefaultFont = CreateSkinFont(kSkinFace, kEditFontSize, FW_NORMAL);
    if (!g_uInputPanelMsg) g_uInputPanelMsg = RegisterWindowMessageW(kInputPanelMessage);
}

// Trims spaces, then lets the mutex decide: a second copy hands its command over and leaves, the
// first sets up the shared objects and folders and branches on the parsed command. A toll start
// opens no window; it stores the expense and returns 0 even when that fails.
int OdolinePlusMain(HINSTANCE instance, const std::u16string& commandLine) {
    std::u16string line = commandLine;
    while (!line.empty() && line.front() == u' ') line.erase(0, 1);
    while (!line.empty() && line.back() == u' ') line.pop_back();
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kOdolineMutex);
    // GetLastError has to be read straight after CreateMutexW. When the mutex could not be created
    // at all, the program runs on without the single-instance check.
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        HandOver(line);
        // This copy only opened the existing mutex and does not own it, so it closes the handle
        // without releasing.
        CloseHandle(mutex);
        return 0;
    }
    g_hInstance = instance;
    CreateSharedGdiObjects();
    vlog::LoadSdFolder();
    vlog::EnsureCardDataFolder();
    const StartCommand cmd = ParseCommandLine(line);
    int rc = 0;
    if (cmd.kind == StartKind::Normal) {
        rc = NormalStart();
    } else if (cmd.kind == StartKind::Toll) {
        GetLocalTime(&g_stLocalTime);
        g_SettingData.Load();
        g_MDataList.Load();
        if (!AddTollExpense(cmd.number, TodayDate()))
            RETAILMSG(1, (u"[OdolinePlus] the toll could not be stored in M.DAT\r\n"));
    } else if (cmd.kind == StartKind::Fuel) {
        rc = FuelStart(cmd.number);
    }
    DeleteSharedGdiObjects();
    // Held until the shared objects are gone, so a start at any earlier moment is still handed
    // over.
    if (mutex) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }
    return rc;
}
