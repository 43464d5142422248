// The frame's two locks taken for one step at a time (never held across messages). A lock the
// close has already released (or the start-up not yet made) is skipped.
#pragma once

#include "platform/core/sync.h"

class FrameSectionLock {
public:
    explicit FrameSectionLock(CRITICAL_SECTION* cs) : m_cs(cs && cs->impl ? cs : nullptr) {
        if (m_cs) ::EnterCriticalSection(m_cs);
    }
    ~FrameSectionLock() {
        if (m_cs) ::LeaveCriticalSection(m_cs);
    }
    FrameSectionLock(const FrameSectionLock&) = delete;
    FrameSectionLock& operator=(const FrameSectionLock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};
