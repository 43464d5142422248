// CInfocaskFrame: filling the list from the current tab, starting entries (through the launcher by
// program code, or directly), moving and deleting them, storage events and the game notice.
#include <string>

#include "common/ipc/messages.h"
#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/find.h"
#include "platform/core/process.h"
#include "platform/registry/registry.h"
#include "programbox/InfocaskDefs.h"
#include "programbox/InfocaskFrame.h"
#include "programbox/InitInfoPopUpDlg.h"
#include "programbox/ProgramCodes.h"

namespace {
// Turns the catalog's current tab into list rows and carries out what the user does with them. Row
// numbers equal tab positions, so starting, moving and deleting pass the selected row straight to
// the catalog. Deletions and storage events rescan, merge and then call ShowTab, because a scan
// frees the records the tab pointed to. The game notice is armed in ShowTab, shown later through a
// timer, and switched off by a registry value read at start.
bool FileExists(const std::u16string& path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::FindClose(h);
    return true;
}

// Success means only that the process was created. Closing both handles does not end the program;
// it just avoids keeping them open in the box.
bool StartFile(const std::u16string& path) {
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) return false;
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    return true;
}
}  // namespace

// Rebuilds the whole list from the tab at m_wndType. `armNotice` 1 lets the games tab start the
// notice timer; a storage event passes 0.
void CInfocaskFrame::ShowTab(int armNotice) {
    if (m_list.GetCount() > 0) m_list.DeleteAllItems(FALSE);
    SetWindowText(m_wndType == 2 ? kTitleGamedeck : kTitleInfocask);
    const box::Layout l = m_wndType == 2 ? box::Layout::Game : box::Layout::Program;
    CEPList& tab = m_catalog.Tab(m_wndType);
    // Rows are added in tab order without gaps, which keeps row and tab numbers equal.
    for (int i = 0; i < tab.GetCount(); ++i) {
        const auto* e = static_cast<const BOXENTRY*>(tab.GetDataAt(i));
        const std::u16string name = box::DisplayName(*e, l);
        LCSUBITEM sub[3];
        sub[0].uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        sub[0].crNormal = sub[0].crSelected = sub[0].crMarked = 0xFFFFFF;
        sub[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        sub[1].crNormal = sub[1].crSelected = sub[1].crMarked = 0xFFFFFF;
        sub[1].pszText = name.c_str();
        sub[1].bOwned = TRUE;
        int count = 2;
        // Only entries outside the resident storage get the third cell, with image 0.
        if (!box::RowIsResident(*e, l)) {
            sub[2].nImage = 0;
            sub[2].nValue = 0;
            sub[2].uFormat = DRAWMODE_ALPHA;
            count = 3;
        }
        m_list.AddItem(sub, count, FALSE);
    }
    m_list.SetCurSel(m_list.GetCount() > 0 ? 0 : -1);
    m_list.UpdateList(TRUE, TRUE);
    if (m_list.GetCount() == 0) OnListSelChange();  // nothing to report a selection: the screen follows anyway
    if (m_wndType != 2) {
        m_list.SetFocus();
        m_nFocus = -1;
    }
    DrawListTitle(TRUE);
    DrawInfoLine();
    NKDbgPrintfW(u"m_wndType = %d\r\n", m_wndType);
    // The three tab buttons have consecutive ids, 1002 to 1004, so the id offset is the tab number
    // and just the current one is checked.
    for (int i = 0; i < 3; ++i)
        if (CUBtn* b = Button(IDC_BOX_TAB_DEFAULT + i)) b->SetCheck(i == m_wndType ? 1 : 0);
    // The delay of 300 ms lets the tab finish drawing before the notice opens. OnTimer kills the
    // timer at its first tick.
    if (m_wndType == 2 && armNotice == 1) SetTimer(kTimerGameNotice, 300, nullptr);
}

void CInfocaskFrame::StartSelected() {
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    if (m_wndType == 2)
        StartGameEntry(sel);
    else
        StartProgramEntry(sel);
}

void CInfocaskFrame::StartProgramEntry(int index) {
    NKDbgPrintfW(u"SendToLauncher[%d]\r\n", index);
    if (m_wndType == 2) return;
    const BOXENTRY* e = m_catalog.EntryAt(m_wndType, index);
    if (!e) return;
    // 560 is the name in the program layout. A name filling all 20 bytes runs on into the file
    // field, and the lookup below then gets the longer text.
    const std::string name = box::TextAt(*e, 560);
    NKDbgPrintfW(u"Excute program name [%s]\r\n", wce::FromAnsi(name).c_str());
    const box::ProgramCode code = box::ProgramCodeFor(name);
    // A nonzero code leaves the start to whoever handles the broadcast; the entry's own executable
    // is neither checked nor started.
    if (code.code) {
        NKDbgPrintfW(code.debug);
        ::PostMessageW(HWND_BROADCAST, WM_RUN_INFOCASK, static_cast<WPARAM>(code.code), 0);
        return;
    }
    // 260 is the executable path in the program layout, as stored by ScanPacks.
    const std::u16string exe = box::WideAt(*e, 260);
    NKDbgPrintfW(u"strFileName = %s\r\n", exe.c_str());
    if (exe.empty() || !FileExists(exe)) {
        ShowMessage(boxtext::kNoExe, 0, 220);
        return;
    }
    if (!StartFile(exe)) ShowMessage(boxtext::kCannotRun, 0, 220);
}

// Reads the games tab whatever tab is shown. Games have no program code, so they are started
// directly from the path at 716, the executable in the game layout.
void CInfocaskFrame::StartGameEntry(int index) {
    const BOXENTRY* e = m_catalog.EntryAt(2, index);
    if (!e) return;
    const std::u16string exe = box::WideAt(*e, 716);
    if (exe.empty() || !FileExists(exe)) {
        ShowMessage(boxtext::kNoGameExe, 0, 220);
        return;
    }
    if (!StartFile(exe)) ShowMessage(boxtext::kCannotRunGame, 0, 220);
}

void CInfocaskFrame::MoveEntry(int direction) {
    const int s = m_list.GetCurSel();
    // The tab and the visible list are changed alike, so row numbers still match; every move is
    // then saved at once.
    m_catalog.Tab(m_wndType).SwapAt(s, s + direction);
    if (direction < 0)
        m_list.MoveItemUp();
    else
        m_list.MoveItemDown();
    m_catalog.SaveTabOrder();
    DrawListTitle(FALSE);
    DrawInfoLine();
}

void CInfocaskFrame::DeleteSelectedEntry() {
    const BOXENTRY* e = m_catalog.EntryAt(m_wndType, m_list.GetCurSel());
    if (!e) return;
    const box::Layout l = m_wndType == 2 ? box::Layout::Game : box::Layout::Program;
    if (!box::CanDelete(*e, l)) return;  // the button is disabled for these; a key cannot reach it either
    // Copies the name into its own string, so the question does not depend on the record.
    std::u16string question = box::WideAt(*e, box::NameOffset(l)) +
                              (m_wndType == 2 ? boxtext::kAskDeleteGame : boxtext::kAskDeleteFolder);
    if (!ShowMessage(question.c_str(), 1, 220)) return;
    ShowWaitCursor(1);
    // The scan below frees the record behind `e`, so this is the last place it may be used.
    box::CBoxCatalog::DeleteEntryFolder(*e, l);
    ::Sleep(1000);
    // Only the kind of entry just deleted is scanned again; the other lists keep their records.
    if (m_wndType == 2)
        m_catalog.ScanGames();
    else
        m_catalog.ScanPacks();
    // Must follow the scan, which left its tabs empty.
    m_catalog.MergeTabs();
    // With 1 the notice timer is armed again on the games tab, so deleting the last game leads to
    // the message that there is none.
    ShowTab(1);
    ShowWaitCursor(0);
}

LRESULT CInfocaskFrame::OnDeviceChangeMsg(WPARAM wParam, LPARAM) {
    // Events are ignored while the box is not the active window; OnActivate keeps this flag.
    if (m_bActive == 1 && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        if (wParam == DBT_DEVICEARRIVAL) {
            NKDbgPrintfW(u"DBT_DEVICEARRIVAL\r\n");
            ::Sleep(1000);
            if (m_wndType == 2) ShowMessage(boxtext::kGameListInit, 0, 220);
            ShowWaitCursor(1);
            ::Sleep(1000);
        } else {
            NKDbgPrintfW(u"DBT_DEVICEREMOVECOMPLETE\r\n");
            if (m_wndType == 2) ShowMessage(boxtext::kCardRemoved, 0, 220);
            ShowWaitCursor(1);
        }
        // The orders are read again before the merge, so the tabs follow what the box files now
        // hold.
        m_catalog.LoadStoredOrder();
        m_catalog.ScanPacks();
        m_catalog.MergeTabs();
        ShowTab(0);
        ShowWaitCursor(0);
    }
    return Default();
}

// Only 0 lets the notice appear. A missing key gives 0 and writes it; a key without a usable DWORD
// gives 16, which keeps the notice away; otherwise the stored value counts.
void CInfocaskFrame::ReadInitInfoOff() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyGamedeck, 0, 0, &key) != ERROR_SUCCESS) {
        m_dwInitInfoOff = 0;
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kKeyGamedeck, u"InitInfoOFF", 0);
        return;
    }
    DWORD value = 0, type = 0, size = sizeof value;
    if (::RegQueryValueExW(key, u"InitInfoOFF", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
        m_dwInitInfoOff = value;
    else
        m_dwInitInfoOff = 16;
    ::RegCloseKey(key);
}

void CInfocaskFrame::WriteInitInfoOff() {
    // The flush after the write puts the choice on storage at once, rather than when the system
    // gets round to it.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kKeyGamedeck, u"InitInfoOFF", m_dwInitInfoOff);
    ::RegFlushKey(HKEY_LOCAL_MACHINE);
}

// Runs from the timer: first the notice, unless switched off, then the message for an empty game
// list, which does not depend on that switch. The focus returns to the list afterwards.
void CInfocaskFrame::ShowNoGamePopup() {
    if (m_dwInitInfoOff == 0) {
        CInitInfoPopUpDlg dlg(this);
        dlg.Run();
    }
    if (m_catalog.LastScanFoundNoGame()) ShowMessage(boxtext::kNoGame, 0, 220);
    m_list.SetFocus();
    m_nFocus = -1;
}
