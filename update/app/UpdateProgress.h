// The progress pacing of an update: the values the sequence, the library and the pacing thread share,
// and one pass of the pacing thread over them.
#pragma once

#include <atomic>
#include <functional>

#include "update/app/UpdateContext.h"

namespace hu::update {

struct ProgressState {
    std::atomic<int>& m_nProgress;  // the document's progress value (the package reader moves it too)
    std::atomic<int> m_nProgressMax{1000};
    std::atomic<int> m_nMicomProgressSize{0};
    std::atomic<int> m_bAppUpdateSuccess{0};
    std::atomic<int> m_nOSUpdateCompleteProgress{0};
    std::atomic<int> m_nOSUpdateStartProgress{0};
    std::atomic<int> m_nMICOMUpdateStartProgress{0};
    int m_dwOSProgress = 0;     // written by the library through a pointer, read with atomic_ref
    int m_dwMICOMProgress = 0;  // likewise
    std::atomic<int> m_bTouchUpdate{0};
    std::atomic<int> m_bThreadStop{0};

    explicit ProgressState(std::atomic<int>& progress) : m_nProgress(progress) {}
};

// What a pass remembers between passes.
struct PacerLocals {
    int last = 0;
    int micomBase = 0;
    bool micomBaseTaken = false;
};

// One pass of ThreadProgress: the first matching rule moves m_nProgress, calls draw() for each
// drawing and sleep(ms) for each pause.
void PacingPass(ProgressState& s, PacerLocals& l, const std::function<void()>& draw,
                const std::function<void(int)>& sleep);

// The units a micro-controller firmware file of the given size reserves on the bar.
int MicomProgressSize(std::uint32_t micomSize);

}  // namespace hu::update
