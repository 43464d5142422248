// CWndBase: the object behind every window of the program, its window procedure WndThunk, window
// creation and the nested modal loop on which every pop-up rests.
#pragma once

#include "platform/windowing/winuser.h"

LRESULT WndThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class CWndBase {
public:
    CWndBase() = default;
    virtual ~CWndBase();
    CWndBase(const CWndBase&) = delete;
    CWndBase& operator=(const CWndBase&) = delete;

    virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return WindowProc(hwnd, msg, wParam, lParam); }

    // A window of a class registered here (a name registered before fails the call).
    BOOL CreateModeless(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance);
    // Registers the class (an empty name: "VxND%X" of the tick count) and runs the modal loop.
    int DoModal(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU menu, HINSTANCE instance);
    // The loop of DoModal: 0 when the class cannot be registered, 2 when the window cannot be made,
    // else the result EndModal set (2 unless set).
    int RunModal(const WNDCLASSW& wc, DWORD exStyle, const WCHAR* title, DWORD style, int x, int y, int width,
                 int height, HWND parent, HMENU menu, HINSTANCE instance);
    int EndModal(int result);

    HWND Handle() const { return m_hWnd; }
    HWND Parent() const { return m_hParent; }
    void SetIconId(int id) { m_nIconId = id; }
    int ModalResult() const { return m_nModalResult; }

protected:
    friend LRESULT WndThunk(HWND, UINT, WPARAM, LPARAM);
    HWND m_hWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    HWND m_hParent = nullptr;
    int m_nIconId = 0;
    int m_nModalResult = 2;
    HWND m_hModalOwner = nullptr;
};
