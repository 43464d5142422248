// CMainFrame: creation (fonts, skin images, Playcore, settings, play list, first view), binding and
// releasing Playcore, and the close.
#include "players/audio/MainFrame.h"

#include <algorithm>

#include "common/ui/RegHelpers.h"
#include "common/ui/RegImport.h"
#include "common/ipc/names.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/notify.h"
#include "platform/core/process.h"
#include "platform/registry/registry.h"
#include "players/audio/Helpers.h"
#include "players/audio/MainView.h"
#include "players/audio/MiniView.h"
#include "players/audio/NIPView.h"
#include "players/audio/ViewParts.h"
#include "players/audio/VolIndicatorWnd.h"

namespace {
// Borrowed: when set, LoadPlayer uses it instead of loading Playcore.dll, and UnloadPlayer only
// forgets it without closing or deleting it.
CSBaseMediaPlayer* g_testPlayer = nullptr;

struct FontSpec {
    int points;  // 0: the height below in pixels
    int pixels;
    int weight;
};
// CreateFonts fills m_hFont in this order, so an entry's position is its font index. Moving
// entries changes which font a caller gets.
const FontSpec kFontSpecs[CMainFrame::kFonts] = {
    {16, 0, 400}, {0, 18, 400}, {16, 0, 400}, {13, 0, 400}, {13, 0, 400},
    {12, 0, 400}, {10, 0, 400}, {28, 0, 700}, {16, 0, 700}, {20, 0, 0},
};
}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

void CMainFrame::UsePlayerForTests(CSBaseMediaPlayer* player) { g_testPlayer = player; }

// Puts the mini view at the top right corner until InitPlayer replaces the position with the one
// from the registry.
CMainFrame::CMainFrame() {
    m_storage.SetLogTag(u"[Audio] ");
    m_ptMini.x = ::GetSystemMetrics(SM_CXSCREEN) - kMiniWidth;
    m_ptMini.y = 0;
}

// Repeats the releases of OnClose for a frame that goes away without a close. After a close,
// UnloadPlayer finds no module, the view pointers are already empty and ReleaseDrawing finds null
// fonts.
CMainFrame::~CMainFrame() {
    CloseDrawAnimationThread();
    UnloadPlayer();
    // The views' buttons and lists point into the skin images: they go first.
    m_pBrowser.reset();
    m_pMiniView.reset();
    m_pNipView.reset();
    m_pFullView.reset();
    m_pIndicator.reset();
    ReleaseDrawing();
}

BOOL CMainFrame::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CString title;
    AfxLoadString(id, title);
    return Create(nullptr, title, style, RECT{0, 0, 800, 480}, parent, nullptr, 0, context);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style |= WS_CLIPCHILDREN;  // the views draw themselves
    return TRUE;
}

// The order matters: the registry import comes before InitPlayer reads its settings, and the fonts
// and skin images must exist before InitPlayer creates the indicator and the first view.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    BroadcastMessage(WM_APP_STATE, APP_SONELLE, STATE_START);
    CRegFile reg;
    reg.ImportFile(kRegImportFile, TRUE);
    CreateFonts();
    LoadSkinImages();
    InitPlayer();
    SetTimer(TIMER_START, 100);
    // Watches the root folder only, not its subfolders, for directories being added, removed or
    // renamed. A failed call is stored as null so that OnClose can test the handle simply.
    m_hChange = FindFirstChangeNotificationW(u"\\", FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
    if (m_hChange == INVALID_HANDLE_VALUE) m_hChange = nullptr;
    SetTimer(TIMER_STORAGE, kStorageMs);
    return 0;
}

// Loads the player, settings and play list before ChangeView shows the first view, so the view
// starts with them in place. The volume indicator is created first because the mute state and
// volume are passed to it here.
void CMainFrame::InitPlayer() {
    SetWindowText(hu::ipc::kWndSonelle);
    m_nView = VIEW_FULL;
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegCurrentMode, 0);
    m_pIndicator = std::make_unique<CVolIndicatorWnd>();
    m_pIndicator->m_hFont = GetFont(7);
    m_pIndicator->Create(this, IDC_VOL_INDICATOR);
    LoadPlayer();
    m_settings.Load();
    m_playList.Load();
    DWORD x = 0, y = 0;
    const DWORD defX = static_cast<DWORD>(::GetSystemMetrics(SM_CXSCREEN) - kMiniWidth);
    // When no position can be read, the default is also written, so the next start finds a value.
    if (ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipX, &x, defX) != ERROR_SUCCESS)
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipX, defX);
    if (ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipY, &y, 0) != ERROR_SUCCESS)
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipY, 0);
    // SavePipPosition stores the signed coordinates as DWORDs. Going through int32_t brings a
    // negative one back: 0xFFFFFFF6 becomes -10.
    m_ptMini.x = static_cast<LONG>(static_cast<std::int32_t>(x));
    m_ptMini.y = static_cast<LONG>(static_cast<std::int32_t>(y));
    DWORD mute = 0;
    // An unreadable value means sound on, and only exactly 1 mutes. The settings and the indicator
    // both get the result so that they agree.
    if (!sonelle::ReadSystemMute(&mute)) mute = 0;
    m_settings.SetMute(mute == 1);
    m_pIndicator->SetMute(mute == 1);
    m_pIndicator->SetVolumeLevel(m_settings.GetVolume());
    ChangeView(VIEW_FULL);
    const int saved = m_playList.GetSavedIndex();
    if (m_pFullView) m_pFullView->SetCurSel(saved);
    if (m_pFullView) m_pFullView->FocusPlayButton();
}

// Leaves m_pPlayer null after any failure, with one message for the step that failed, and the
// frame carries on without a player. m_control gets the pointer in either case.
void CMainFrame::LoadPlayer() {
    if (m_pPlayer) UnloadPlayer();
    if (g_testPlayer) {
        m_pPlayer = g_testPlayer;
        m_bOwnPlayer = false;
    } else {
        m_hPlaycore = LoadLibraryW(u"Playcore.dll");
        if (!m_hPlaycore) {
            AfxMessageBox(kTextDllLoad);
        } else if (auto create = reinterpret_cast<PFN_CreateMediaPlayer>(GetProcAddressW(m_hPlaycore, u"CreateMediaPlayer"));
                   !create) {
            AfxMessageBox(kTextNoFactory);
        } else if (!(m_pPlayer = create())) {
            // The module stays loaded here although there is no player; UnloadPlayer frees it
            // later through m_hPlaycore.
            AfxMessageBox(kTextNoPlayer);
        } else {
            m_bOwnPlayer = true;
        }
    }
    if (m_pPlayer) m_pPlayer->SetOwnerWindow(m_hWnd);
    m_control.SetPlayer(m_pPlayer);
}

// Detaches m_control first so that it does not keep a pointer to a deleted player. May be called
// again: with no player and no module it returns early.
void CMainFrame::UnloadPlayer() {
    m_control.SetPlayer(nullptr);
    if (m_pPlayer && !m_bOwnPlayer) {
        m_pPlayer = nullptr;
        return;
    }
    if (!m_hPlaycore) return;
    if (m_pPlayer) {
        if (m_pPlayer->GetPlayState() != PLAYSTATE_STOPPED) m_pPlayer->Close();
        delete m_pPlayer;
        m_pPlayer = nullptr;
    }
    // Comes after the delete because the player's code, its destructor included, lives in this
    // module.
    FreeLibrary(m_hPlaycore);
    m_hPlaycore = nullptr;
}

void CMainFrame::CreateFonts() {
    const int dpi = hu::ui::ScreenDpiY();
    for (int i = 0; i < kFonts; ++i) {
        LOGFONTW lf{};
        // A negative height asks for the character height rather than the cell height. At 96 dpi,
        // 16 points give 16 * 96 / 72 = 21, so -21; an entry with 0 points and 18 pixels gives -18
        // at any dpi.
        lf.lfHeight = kFontSpecs[i].points ? -(kFontSpecs[i].points * dpi / 72) : -kFontSpecs[i].pixels;
        lf.lfWeight = kFontSpecs[i].weight;
        lf.lfCharSet = HANGUL_CHARSET;
        lf.lfQuality = ANTIALIASED_QUALITY;
        lf.lfPitchAndFamily = 2;  // variable pitch
        // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
        for (int k = 0; hu::ui::kFaceName[k] && k < LF_FACESIZE - 1; ++k) lf.lfFaceName[k] = hu::ui::kFaceName[k];
        m_hFont[i] = ::CreateFontIndirectW(&lf);
    }
}

void CMainFrame::LoadSkinImages() {
    struct SkinImageDef {
        const char16_t* file;  // in Common, or a full path
        int bpp;
    };
    // The position here is the index given to GetSkinImage, so the order must be kept. The null
    // entry 8 holds the place of an image made after the loop.
    const SkinImageDef defs[kSkinImages] = {
        {u"Btn_select.png", 32},
        {u"Bottom_Press_Bg.png", 16},
        {u"Btn_focus.png", 32},
        {u"Bottom_focus.png", 32},
        {u"List_Selectbox_Bg.png", 32},
        {u"List_Selectbox_Disable_Bg.png", 32},
        {u"List_Title_Playlist.png", 32},
        {u"List_Title_Playlist_Focus.png", 32},
        {nullptr, 0},
        {u"\\ResidentFlash\\Sonelle\\Res\\FileBrowser\\Check-box_tight.png", 32},
        {u"Bottom_SoundOn_Icon.png", 32},
        {u"Bottom_SoundOff_Icon.png", 32},
        {u"indi_am_pm.png", 32},
        {u"indi_time_number.png", 32},
        {u"indi_sound_icon.png", 32},
        {u"indi_sound_onoff.png", 32},
    };
    for (int i = 0; i < kSkinImages; ++i) {
        if (!defs[i].file) continue;
        const std::u16string path = defs[i].file[0] == u'\\' ? std::u16string(defs[i].file) : CommonRes(defs[i].file);
        LoadPicture(m_edcSkin[i], path, defs[i].bpp);
    }
    // Image 8 is a plain grey area the size of image 6, so it can only be made once 6 is loaded.
    // If 6 failed, 8 stays invalid and GetSkinImage returns null for it.
    if (m_edcSkin[6].IsValid()) {
        m_edcSkin[8].CreateEDC(nullptr, m_edcSkin[6].Width(), m_edcSkin[6].Height(), 16);
        m_edcSkin[8].FillSolidRect(0xA1A1A1);
    }
}

// The frame keeps ownership, and the pointer is of no use after ReleaseDrawing. Callers must
// expect null, also for an image that failed to load.
CEDC* CMainFrame::GetSkinImage(int index) {
    if (index < 0 || index >= kSkinImages || !m_edcSkin[index].IsValid()) return nullptr;
    return &m_edcSkin[index];
}

void CMainFrame::ReleaseDrawing() {
    for (HFONT& f : m_hFont) {
        if (f) ::DeleteObject(f);
        f = nullptr;
    }
    for (CEDC& e : m_edcSkin) e.DeleteEDC();
}

// Posts instead of sending, so the frame does not wait for other windows to handle the message.
void CMainFrame::BroadcastMessage(UINT msg, WPARAM wp, LPARAM lp) { ::PostMessageW(HWND_BROADCAST, msg, wp, lp); }

void CMainFrame::WaitCursor(BOOL on) { ShowWaitCursor(on); }

BOOL CMainFrame::PathExists(LPCWSTR path) { return FileExists(path); }

BOOL CMainFrame::ReadMultiVolume(DWORD* value) { return sonelle::ReadMultiVolume(value); }

void CMainFrame::SavePipPosition() {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipX, static_cast<DWORD>(m_ptMini.x));
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegSonelle, kRegPipY, static_cast<DWORD>(m_ptMini.y));
}

// Stops playback and saves while everything still exists, then closes the views, unloads the
// player and releases the drawing objects. The wait cursor covers the slow part.
void CMainFrame::OnClose() {
    ShowWaitCursor(TRUE);
    KillTimer(TIMER_CLOCK);
    KillTimer(TIMER_FOCUS_IDLE);
    if (m_pPlayer && m_pPlayer->GetPlayState() != PLAYSTATE_STOPPED) m_pPlayer->Close();
    m_settings.Save();
    SavePipPosition();
    m_playList.Save();
    BroadcastMessage(WM_TDMB_EXIT, 0, 0);
    // Placed after the settings and the mini position are saved, so that their registry values are
    // written out before the teardown starts.
    RegFlushKey(HKEY_LOCAL_MACHINE);
    if (IsBrowserOpen()) CloseBrowser();
    // SendMessage returns only when the view has handled WM_CLOSE, so that is done before
    // UnloadPlayer deletes the player. Views without a window are skipped.
    for (CWnd* view : {static_cast<CWnd*>(m_pFullView.get()), static_cast<CWnd*>(m_pNipView.get()),
                       static_cast<CWnd*>(m_pMiniView.get())})
        if (view && view->m_hWnd) view->SendMessage(WM_CLOSE);
    KillTimer(TIMER_STORAGE);
    if (m_hChange) FindCloseChangeNotification(m_hChange);
    m_hChange = nullptr;
    UnloadPlayer();
    NKDbgPrintfW(u"\033[1;32m[Audio] + OnClose CloseDrawAnimationThread\r\n\033[0m");
    CloseDrawAnimationThread();
    NKDbgPrintfW(u"\033[1;32m[Audio] - OnClose CloseDrawAnimationThread\r\n\033[0m");
    ShowWaitCursor(FALSE);
    m_tag.Clear();
    BroadcastMessage(WM_APP_STATE, APP_SONELLE, STATE_END);
    m_pMiniView.reset();
    m_pNipView.reset();
    m_pFullView.reset();
    m_pIndicator.reset();
    ReleaseDrawing();
    // Kept last because the base handler destroys the window; the members must be finished with by
    // then.
    CFrameWnd::OnClose();
}
