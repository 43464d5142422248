// COdolinePlus_Deamon_SparePopup_Dlg: the maintenance reminder, a titled table of at most two
// pending reminders, a count of further ones, and the buttons "open the vehicle log" and "close".
#pragma once

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "platform/afx/afxwin.h"
#include "vehiclelog/services/spareinfo.h"

class COdolinePlus_Deamon_SparePopup_Dlg : public CDialog {
public:
    static constexpr int kWidth = 576;
    static constexpr int kHeight = 352;

    explicit COdolinePlus_Deamon_SparePopup_Dlg(CWnd* parent = nullptr);
    ~COdolinePlus_Deamon_SparePopup_Dlg() override;

    // The reminder store whose pending list is shown; set before the dialog runs.
    void SetSpareInfo(const COdolinePlus_Deamon_SpareinfoData* spare) { m_pSpareInfo = spare; }
    BOOL OnInitDialog() override;

    // The item name of a stored code (99 is stored as 18); empty for a code outside the table.
    static const WCHAR* ConsumableName(int code);
    // The state text of a pending reminder ("약 %d남음", "정비 주기 도래", "약 %d초과", "값 없음").
    static void StateText(const PendingReminder& p, WCHAR* out, int chars);

    CUBtn m_btnRun;
    CUBtn m_btnClose;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnClose();
    afx_msg void OnRun();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

private:
    void CreateFonts();
    void DrawWindowImage();
    void DrawButtonPlaces();
    void DrawGrid();
    void DrawTexts();
    void CreateButtons();
    void ReleaseDrawing();

    const COdolinePlus_Deamon_SpareinfoData* m_pSpareInfo = nullptr;
    CEDC m_edcWindow;
    CEDC m_edcSelect;
    CEDC m_edcFocus;
    HFONT m_hFont24 = nullptr;
    HFONT m_hFont22 = nullptr;
    HFONT m_hFont20 = nullptr;
    HFONT m_hFont18 = nullptr;
};
