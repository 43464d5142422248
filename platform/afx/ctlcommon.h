// Shared pieces of the stock controls: per-window state, notifications and colours from the parent.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/afxwnd.h"

namespace afx_ctl {

// The state of each control window of one kind, kept for the window's lifetime.
template <class State>
class StateMap {
public:
    State* Get(HWND h) {
        std::lock_guard lk(m_mu);
        auto it = m_map.find(h);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    State* Make(HWND h) {
        std::lock_guard lk(m_mu);
        auto& s = m_map[h];
        s = std::make_unique<State>();
        return s.get();
    }
    void Drop(HWND h) {
        std::unique_ptr<State> gone;
        std::lock_guard lk(m_mu);
        auto it = m_map.find(h);
        if (it == m_map.end()) return;
        gone = std::move(it->second);
        m_map.erase(it);
    }

private:
    std::mutex m_mu;
    std::map<HWND, std::unique_ptr<State>> m_map;
};

// Sends WM_COMMAND (id, code) from the control to its parent.
inline void Notify(HWND h, UINT code) {
    HWND parent = ::GetParent(h);
    if (parent) ::SendMessageW(parent, WM_COMMAND, MAKELONG(::GetDlgCtrlID(h), code), reinterpret_cast<LPARAM>(h));
}

// Asks the parent for the control's colours (WM_CTLCOLOR*); the given brush when it gives none.
inline HBRUSH ParentBrush(HWND h, HDC dc, UINT msg, HBRUSH fallback) {
    HWND parent = ::GetParent(h);
    HBRUSH b = parent ? reinterpret_cast<HBRUSH>(::SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(h)))
                      : nullptr;
    return b ? b : fallback;
}

}  // namespace afx_ctl
