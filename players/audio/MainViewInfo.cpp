// CMainView's info panel (17,55)-(426,305): the playing animation while the file's tag has neither
// picture nor lyrics; else the album picture in its frame or the lyrics as a list, switched by taps.
#include <algorithm>
#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "players/audio/LyricsText.h"
#include "players/audio/MainFrame.h"
#include "players/audio/MainView.h"
#include "players/audio/SonelleDefs.h"

namespace {
constexpr RECT kPanel{17, 55, 426, 305};
// The five frames run forwards and back. Frames 0 and 4 occur once per round, so neither is shown
// twice in a row when the index wraps from 7 to 0.
constexpr int kAnimationSequence[8] = {0, 1, 2, 3, 4, 3, 2, 1};
// EM_GETLINE's buffer: 260 characters, its first word the size.
constexpr int kLineChars = 260;
int g_animationCounter = 0;  // program-wide, stepped by the animation thread only
constexpr UINT IDC_LYRICSLIST = 13004, IDC_LYRICSBOX = 13005;
}  // namespace

// Sets up two controls over the same area. The edit box is created without WS_VISIBLE and serves
// to break the lyrics into lines; SetLyricsText then copies each line into a row of the list,
// which is what the user sees.
void CMainView::InitLyricsList() {
    LOGFONTW lf{};
    lf.lfHeight = 23;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = 5;
    lf.lfPitchAndFamily = 32;
    // Stops one short of the array's end; the structure was zeroed, so the name stays terminated.
    for (int i = 0; hu::ui::kFaceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = hu::ui::kFaceName[i];
    m_lyricsFont.CreateFontIndirect(&lf);
    m_lyricsBox.Create(WS_CHILD | ES_MULTILINE, RECT{47, 70, 330, 284}, this, IDC_LYRICSBOX);
    // The font decides where the box wraps, so it must be set before lyrics are put in. A
    // different font or box width changes how the lyrics are split into rows.
    m_lyricsBox.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(m_lyricsFont)), FALSE);

    LISTCTRLINFO info;  // every field zero but the colours set below
    info.pSelEDC = m_edcLyricsSel.m_pEDC;
    info.nSelDrawMode = 1;
    info.nSkinStretch = STRETCH_HORZ;
    info.nSkinBorder = 0;
    info.rcSel.SetRect(0, 0, 1, 1);
    info.rcSel.dwTag = 0;
    info.rcPosBar.SetRect(289, 0, 293, 214);
    info.rcPosBar.dwTag = 1;
    info.crBar = RGB(90, 95, 100);
    info.crTrack = RGB(90, 95, 100);
    // Seven rows of 30 pixels take 210 of the list's 214, and the position bar begins just right
    // of them.
    for (int i = 0; i < 7; ++i) info.rcRows[i].SetRect(0, 30 * i, 288, 30 * i + 30);
    info.nRows = 7;
    info.nLongText = 0;
    info.nClickMode = 2;
    m_lyricsList.SetListCtrlInfo(&info);
    RECT rc{47, 70, 340, 284};
    m_lyricsList.Create(WS_CHILD, &rc, this, IDC_LYRICSLIST, m_edc.m_hDC);
    // The first column is a 5 pixel margin, so the lyrics text is subitem 1 wherever rows are
    // filled or read.
    LCCOLUMN pad{LCT_TEXT, 0, 5, 0}, line{LCT_TEXT, 5, 288, 0};
    m_lyricsList.InsertColumn(&pad);
    m_lyricsList.InsertColumn(&line);
    HFONT f3 = m_pFrame->GetFont(3);
    m_lyricsList.SetListFont(f3, f3, f3);
    m_lyricsList.SetCurSel(0, 0, 0, FALSE);
}

// Called with the tag's state. A set flag loads the picture and lyrics into the kept controls and
// then shows the current mode; a clear one hides the lyrics controls and leaves m_nInfoMode alone,
// so the next file with a tag opens in the mode last used.
void CMainView::SetTagInfo(int flag) {
    // Must be stored before any drawing: DrawAnimationFrame paints only while it is clear, the
    // album and lyrics panels only while it is set.
    m_bTagFlag = flag ? TRUE : FALSE;
    if (!flag) {
        if (m_edcNoImage.IsValid()) m_edcAlbum.BitBlt(0, 0, 192, 192, &m_edcNoImage, 0, 0, SRCCOPY);
        DrawAlbumPanel(TRUE);
        if (m_lyricsList.m_hWnd) m_lyricsList.ShowWindow(SW_HIDE);
        Button(115).ShowWindow(SW_HIDE);
        Button(116).ShowWindow(SW_HIDE);
        return;
    }
    // The picture, stretched to the album square whatever its own size; the no-picture image when
    // there is none or it does not decode.
    const std::vector<std::uint8_t>& bytes = m_pFrame->Tag().m_picture;
    // Stays false for an empty picture, a failed decode or a failed stretch. The fallback then
    // overwrites the album square, which would otherwise keep the previous file's cover.
    bool drawn = false;
    if (!bytes.empty() && m_edcAlbum.IsValid()) {
        CEDC cover;
        if (cover.CreateEDCFromBuffer(bytes.data(), static_cast<UINT>(bytes.size()), 24)) {
            drawn = ::StretchBlt(m_edcAlbum.m_hDC, 0, 0, m_edcAlbum.Width(), m_edcAlbum.Height(), cover.m_hDC, 0, 0,
                                 cover.Width(), cover.Height(), SRCCOPY) != FALSE;
        }
    }
    if (!drawn && m_edcNoImage.IsValid()) m_edcAlbum.BitBlt(0, 0, 192, 192, &m_edcNoImage, 0, 0, SRCCOPY);
    const auto& lyrics = m_pFrame->Tag().m_lyrics;
    // The lyrics are filled in whichever mode is showing, so a later tap only has to switch
    // panels. Null means the tag has none.
    SetLyricsText(lyrics ? lyrics->c_str() : nullptr);
    SetInfoMode(m_nInfoMode);
}

void CMainView::DrawAnimationFrame(int frame) {
    if (m_bTagFlag || !m_edc.IsValid() || !m_edcAnimation.IsValid()) return;
    frame = std::clamp(frame, 0, 4);
    // The frames are stacked 250 pixels apart: frame 3 is copied from y = 750. The memory picture
    // is updated first, then the same area goes straight to the window without waiting for a paint
    // message.
    m_edc.BitBlt(17, 55, 409, 250, &m_edcAnimation, 0, frame * 250, SRCCOPY);
    if (m_hWnd) {
        HDC dc = ::GetDC(m_hWnd);
        ::BitBlt(dc, 17, 55, 409, 250, m_edc.m_hDC, 17, 55, SRCCOPY);
        ::ReleaseDC(m_hWnd, dc);
    }
}

// The counter moves on even when DrawAnimationFrame draws nothing because a tag is shown.
void CMainView::AnimateTick() {
    DrawAnimationFrame(kAnimationSequence[g_animationCounter]);
    g_animationCounter = (g_animationCounter + 1) % 8;
}

// Layers are painted from back to front: panel colour, frame, cover, then the glare, which is
// blended and so has to come last. Without now, only the memory picture changes.
void CMainView::DrawAlbumPanel(BOOL now) {
    if (!m_bTagFlag || !m_edc.IsValid()) return;
    m_edc.FillSolidRect(&kPanel, 0xA1A1A1);
    HDC dc = m_edc.m_hDC;
    if (m_edcAlbumFrame.IsValid()) ::BitBlt(dc, 47, 70, 288, 214, m_edcAlbumFrame.m_hDC, 0, 0, SRCCOPY);
    if (m_edcAlbum.IsValid()) ::BitBlt(dc, 136, 77, 192, 192, m_edcAlbum.m_hDC, 0, 0, SRCCOPY);
    if (m_edcAlbumGlare.IsValid())
        ::AlphaBlend(dc, 136, 77, 191, 192, m_edcAlbumGlare.m_hDC, 0, 0, std::min(192, m_edcAlbumGlare.Width()),
                     std::min(192, m_edcAlbumGlare.Height()), kLibBlend);
    if (now && m_hWnd) {
        HDC wdc = ::GetDC(m_hWnd);
        ::BitBlt(wdc, 17, 55, 409, 250, dc, 17, 55, SRCCOPY);
        ::ReleaseDC(m_hWnd, wdc);
    }
}

// Paints just the backdrop. The rows belong to the list, so SetInfoMode updates the list after
// this call.
void CMainView::DrawLyricsPanel(BOOL now) {
    if (!m_bTagFlag || !m_edc.IsValid()) return;
    m_edc.FillSolidRect(&kPanel, 0xA1A1A1);
    if (m_edcLyricsBack.IsValid()) ::BitBlt(m_edc.m_hDC, 47, 70, 288, 214, m_edcLyricsBack.m_hDC, 0, 0, SRCCOPY);
    if (now && m_hWnd) {
        HDC wdc = ::GetDC(m_hWnd);
        ::BitBlt(wdc, 17, 55, 409, 250, m_edc.m_hDC, 17, 55, SRCCOPY);
        ::ReleaseDC(m_hWnd, wdc);
    }
}

void CMainView::SetInfoMode(int mode) {
    // Any other value leaves both the mode and the panel as they were.
    if (mode != 0 && mode != 1) return;
    m_nInfoMode = mode;
    if (mode == 1) {
        DrawLyricsPanel(TRUE);
        m_lyricsList.UpdateList(TRUE, TRUE);
        m_lyricsList.ShowWindow(SW_SHOW);
        Button(115).ShowWindow(SW_SHOW);
        Button(116).ShowWindow(SW_SHOW);
    } else {
        DrawAlbumPanel(TRUE);
        m_lyricsList.ShowWindow(SW_HIDE);
        Button(115).ShowWindow(SW_HIDE);
        Button(116).ShowWindow(SW_HIDE);
    }
}

void CMainView::OnLyricsListClick() {
    if (m_bTagFlag && m_nInfoMode == 1) SetInfoMode(0);
}

void CMainView::SetLyricsText(const char16_t* text) {
    // Both controls are needed, so a call before InitLyricsList does nothing.
    if (!m_lyricsBox.m_hWnd || !m_lyricsList.m_hWnd) return;
    m_lyricsBox.SetWindowText(u"");
    m_lyricsList.DeleteAllItems(FALSE);
    if (text) m_lyricsBox.SetWindowText(NormalizeLineEnds(text).c_str());
    // A multi-line edit control reports one line even when it is empty, so missing lyrics normally
    // pass this test and give a single blank row, handled after the loop.
    const int lines = m_lyricsBox.GetLineCount();
    if (lines < 1) {
        m_lyricsBox.SetWindowText(kTextNoInfo);
        return;
    }
    for (int i = 0; i < lines; ++i) {
        // A line longer than the buffer is cut there: the box copies at most the size in the first
        // word, and the buffer keeps one more zero after it.
        WCHAR buffer[kLineChars + 1] = {};
        buffer[0] = static_cast<WCHAR>(kLineChars);
        int n = static_cast<int>(m_lyricsBox.SendMessage(EM_GETLINE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer)));
        n = std::clamp(n, 0, kLineChars);
        buffer[n] = 0;
        // An empty line becomes a single space and still gets its row, which keeps the gaps
        // between verses.
        if (n < 1) {
            buffer[0] = u' ';
            buffer[1] = 0;
        }
        LCSUBITEM subs[2];
        subs[0].pszText = u" ";
        subs[1].pszText = buffer;
        for (auto& s : subs) {
            s.uFormat = DT_VCENTER;
            s.crNormal = s.crSelected = s.crMarked = 0xFFFFFF;
            s.bOwned = TRUE;
        }
        m_lyricsList.AddItem(subs, 2, FALSE);
    }
    if (m_lyricsList.GetCount() == 1) {
        LPCWSTR only = m_lyricsList.GetItemText(0, 1);
        // One row holding just the space means there were no lyrics. The box and that row are both
        // given the no-information text instead.
        if (only && only[0] == u' ' && only[1] == 0) {
            m_lyricsBox.SetWindowText(kTextNoInfo);
            CULCItem* item = m_lyricsList.GetItem(0);
            LCSUBITEM subs[2];
            subs[0].pszText = u" ";
            subs[1].pszText = kTextNoInfo;
            for (auto& s : subs) {
                s.uFormat = DT_VCENTER;
                s.crNormal = s.crSelected = s.crMarked = 0xFFFFFF;
                s.bOwned = TRUE;
            }
            if (item) item->SetSubItems(subs, 2);
            m_lyricsList.UpdateList(TRUE, TRUE);
            return;
        }
    }
    m_lyricsList.SetCurSel(0, LCD_NONE, FALSE, FALSE);
}
