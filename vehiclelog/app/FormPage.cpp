// CFormPage: boxes, colours, the first paint and the box notifications.
#include "vehiclelog/app/FormPage.h"

#include "vehiclelog/app/Resources.h"

// Owns the number boxes of an entry page and ties their edit windows to the page's painting and
// focus. Derived pages add boxes while being created, then call DrawBoxes from their own paint and
// pass box notifications to BoxCommand. m_bDrawn links the two halves of painting: while it is
// false, the next DrawBoxes shows the edit windows.
std::u16string TextOf(int n) {
    const CRefString& s = Text(n);
    return std::u16string(s.c_str(), static_cast<std::size_t>(s.GetLength()));
}

CFormPage::~CFormPage() {
    for (CNumberBox* b : m_boxes) delete b;
    m_boxes.clear();
}

// Boxes are hidden first, and their windows destroyed before the objects go. Clearing the list
// keeps the destructor from deleting them a second time.
int CFormPage::Release(int next) {
    HideBoxes();
    m_bDrawn = false;
    CPageBase::Release(next);
    for (CNumberBox* b : m_boxes) {
        b->Destroy();
        delete b;
    }
    m_boxes.clear();
    return 1;
}

CNumberBox* CFormPage::AddBox(int kind, int id, const RECT& rc, const std::u16string& placeholder,
                              const std::u16string& initial, int maxLength) {
    auto* b = new CNumberBox;
    b->Create(kind, id, rc, m_hOwner, placeholder, initial, maxLength);
    m_boxes.push_back(b);
    return b;
}

CNumberBox* CFormPage::AddIntBox(int kind, int id, const RECT& rc, const std::u16string& placeholder, int value,
                                 int maxLength) {
    auto* b = new CNumberBox;
    b->CreateInt(kind, id, rc, m_hOwner, placeholder, value, maxLength);
    m_boxes.push_back(b);
    return b;
}

CNumberBox* CFormPage::Box(int id) const {
    for (CNumberBox* b : m_boxes)
        if (b->Id() == id) return b;
    return nullptr;
}

CNumberBox* CFormPage::EditingBox() const {
    HWND f = GetFocus();
    for (CNumberBox* b : m_boxes)
        if (b->Edit() && b->Edit() == f) return b;
    return nullptr;
}

HWND CFormPage::BoxWindow(int id) const {
    CNumberBox* b = Box(id);
    return b ? b->Edit() : nullptr;
}

// The first box that returns a brush for this edit window decides its colours; 0 means that no box
// did.
LRESULT CFormPage::OnCtlColor(WPARAM wParam, LPARAM lParam) {
    for (CNumberBox* b : m_boxes)
        if (HBRUSH br = b->OnCtlColorEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(br);
    return 0;
}

int CFormPage::OnLButtonDown(int x, int y) {
    TakeKeyboardFocus();
    return CPageBase::OnLButtonDown(x, y);
}

void CFormPage::DrawBoxes(HDC hdc, bool (*shown)(const CFormPage*, int)) {
    // A page that hides its boxes for a pop-up must also reset m_bDrawn, or the edit windows stay
    // hidden on the next paint.
    if (!m_bDrawn) {
        for (CNumberBox* b : m_boxes)
            if (!shown || shown(this, b->Id())) b->ShowEdit(true);
        m_bDrawn = true;
        return;
    }
    for (CNumberBox* b : m_boxes)
        if (!shown || shown(this, b->Id())) b->Draw(hdc);
}

void CFormPage::HideBoxes() {
    for (CNumberBox* b : m_boxes) b->ShowEdit(false);
}

void CFormPage::EnterBox(int id) {
    if (HWND h = BoxWindow(id)) SetFocus(h);
}

bool CFormPage::BoxCommand(WPARAM wParam) {
    CNumberBox* box = Box(LOWORD(wParam));
    if (!box) return false;
    const bool setFocus = HIWORD(wParam) == EN_SETFOCUS;
    if (setFocus) {
        // The old highlight is cleared before m_nFocus changes, since afterwards its id would be
        // lost.
        if (m_nFocus != -1 && m_nFocus != box->Id()) ClearFocusItem(m_nFocus);
        PostOwner(WM_ODOLINE_CLEAR_MENU_FOCUS, 0, 0);
    }
    box->OnCommand(wParam);
    // A read-only box still gets its notification but never becomes the page's focus item here.
    if (setFocus && box->Kind() != NBK_READONLY) m_nFocus = box->Id();
    return true;
}
