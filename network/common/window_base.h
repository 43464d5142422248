// CWindowBase: a hidden top-level window bound to an object with virtual message handlers.
#pragma once

#include <string>

#include "platform/windowing/winuser.h"

class CWindowBase {
public:
    CWindowBase() = default;
    virtual ~CWindowBase() = default;
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    virtual int OnCreate(CREATESTRUCTW* create);
    virtual void OnDestroy();
    virtual LRESULT OnCopyData(HWND sender, const COPYDATASTRUCT* data);
    virtual void OnTimer(UINT_PTR id);
    virtual LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    // Keeps the program's instance, command line and window class name; registers the class once.
    static BOOL RegisterClass(HINSTANCE instance, const char16_t* className, const char16_t* commandLine);
    // A window of the program's class with this object as its creation parameter. A left edge of
    // CW_USEDEFAULT means default position and size.
    BOOL Create(DWORD exStyle, const char16_t* title, DWORD style, const RECT& rect, HWND parent, HMENU menu);
    HWND GetWindow() const { return window_; }
    CWindowBase* Owner() const { return owner_; }

    // The object whose window's destruction ends the message loop.
    static void SetMainObject(CWindowBase* main);
    static CWindowBase* MainObject();
    static const std::u16string& CommandLine();
    // Gets, translates and dispatches messages until the quit message; returns its exit code.
    static int RunMessageLoop();

private:
    static LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    CWindowBase* owner_ = nullptr;
    HWND window_ = nullptr;
};
