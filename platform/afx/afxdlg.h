// CDialog: dialogs from templates defined in code, modal (DoModal with its own message loop, the
// owner disabled meanwhile) and modeless (Create).
#pragma once

#include "platform/afx/afxres.h"
#include "platform/afx/afxwnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog until EndDialog; returns its code, or -1 when the template is missing or the
    // window cannot be made.
    virtual INT_PTR DoModal();
    // A modeless dialog; shown when its template has WS_VISIBLE.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL CreateIndirect(const AfxDlgTemplate& tpl, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual BOOL UpdateData(BOOL saveAndValidate = TRUE);
    BOOL PreTranslateMessage(MSG* msg) override;
    void GotoDlgCtrl(CWnd* ctrl);

    UINT m_nIDHelp = 0;  // the template id
    CWnd* m_pParentWnd = nullptr;

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    friend class CFormView;
    BOOL CreateFromTemplate(const AfxDlgTemplate& tpl, HWND owner, bool child);
    HFONT m_hDlgFont = nullptr;
};

// Makes `wnd` a window from a template: the window (child or pop-up), its controls with the
// template's font (returned in *font, owned by the caller), then WM_INITDIALOG.
BOOL AfxCreateFromTemplate(CWnd* wnd, const AfxDlgTemplate& tpl, HWND parentOrOwner, bool child, HFONT* font,
                           UINT childId = 0);
