// CNumberBox: the program's one input field, a skinned frame around a child "edit" window whose
// procedure is replaced, with a kind that decides what may be typed and which keyboard appears.
#pragma once

#include <string>

#include "platform/afx/afxdefs.h"
#include "platform/windowing/winuser.h"

// Kinds: 0 text, 1 multi-line text, 2 decimal, 3 integer, 4 integer with separators, 5 digits,
// spaces and non-ASCII letters, 6 integer with separators where 0 counts, 7 read-only text.
enum NumberBoxKind { NBK_TEXT = 0, NBK_MULTILINE, NBK_DECIMAL, NBK_INT, NBK_GROUPED, NBK_DIGITS, NBK_GROUPED_ZERO,
                     NBK_READONLY };

// The decimal reading of a string of digits and points; 0 for any other character.
double ParseDecimal(const std::u16string& s);
// Inserts thousands separators into a digit string of 4 to 12 characters.
std::u16string GroupThousands(const std::u16string& digits);
// Registers the layer's stock control classes (the "edit" class) once.
void RegisterEditClass();
// Shows (raised above every window, without taking the activation) or hides the "NUMPAD" window.
void ShowNumPad(int show);
// WM_NUMPAD_DOT_KEY with the flag to the "NUMPAD" window when it exists.
void SetNumpadDotKey(int flag);

class CNumberBox {
public:
    CNumberBox() = default;
    virtual ~CNumberBox();
    CNumberBox(const CNumberBox&) = delete;
    CNumberBox& operator=(const CNumberBox&) = delete;

    // 1, or 0 when the id is -1, the parent is none or the program instance is not known yet.
    int Create(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder,
               const std::u16string& initial, int maxLength);
    int CreateInt(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder, int value,
                  int maxLength);
    int CreateFloat(int kind, int id, const RECT& rc, HWND parent, const std::u16string& placeholder, float value,
                    int maxLength);
    int Destroy();

    void SetText(const std::u16string& text, BOOL redraw);
    void SetInt(int value, BOOL redraw);
    void SetFloat(float value, BOOL redraw, int decimals);
    int GetInt() const;
    float GetFloat() const;
    const std::u16string& Value() const { return m_value; }
    bool HasBuffer() const { return m_hEdit != nullptr; }

    void Draw(HDC hdc);
    HBRUSH OnCtlColorEdit(HDC hdc, HWND hwnd);
    // 1 when the command is this box's (and acts on its notification).
    int OnCommand(WPARAM wParam);

    HWND Edit() const { return m_hEdit; }
    int Id() const { return m_nId; }
    int Kind() const { return m_nKind; }
    bool Focused() const { return m_bFocused != 0; }
    const RECT& Rect() const { return m_rc; }
    void ShowEdit(bool show) const;

    static LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT DigitEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    static std::u16string Digits(const std::u16string& s);
    std::u16string WindowText() const;
    void SetWindowTextQuiet(const std::u16string& s);
    void StoreValue(const std::u16string& s);

    RECT m_rc{};
    HWND m_hParent = nullptr;
    HWND m_hEdit = nullptr;
    HFONT m_hFont = nullptr;  // the box's own smaller font when its placeholder is too wide for the default
    int m_nId = -1;
    int m_bFocused = 0;
    std::u16string m_value;
    std::size_t m_nCapacity = 0;
    int m_nKind = 0;
    std::u16string m_placeholder;
    bool m_bSetting = false;  // the window text is being set by the box itself
};
