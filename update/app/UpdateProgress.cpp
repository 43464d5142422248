// ThreadProgress's rules: a creep while a step gives no figures, the library's percentages during the
// micro-controller and OS writes, larger jumps smoothed into two steps.
#include "update/app/UpdateProgress.h"

#include <atomic>

#include "update/app/UpdateFiles.h"

namespace hu::update {

// Moves an update's progress bar in small timed steps. PacingPass is meant to be called in a loop:
// it reads the values that the sequence and the library publish and applies the first rule that
// fits, which holds, creeps or follows a percentage. PacerLocals carries the last drawn value from
// one pass to the next, so it has to outlive the loop. MicomProgressSize sets how many units the
// firmware phase gets.
int MicomProgressSize(std::uint32_t micomSize) {
    // The integer division drops the odd bytes before scaling: 64500 bytes give 64 * 66.6 =
    // 4262.4, kept as 4262. Below 1000 bytes the share is 0.
    return static_cast<int>(static_cast<double>(micomSize / 1000) * 66.6);
}

void PacingPass(ProgressState& s, PacerLocals& l, const std::function<void()>& draw,
                const std::function<void(int)>& sleep) {
    auto& p = s.m_nProgress;
    const int max = s.m_nProgressMax;
    if (s.m_bTouchUpdate) {
        sleep(280);
        return;
    }
    if (!s.m_bAppUpdateSuccess && p >= SIZE_APP_UPDATE_PROGRESS) {
        UpdTrace("m_bAppUpdateSuccess over SIZE_APP_UPDATE_PROGRESS");
        sleep(140);
        return;
    }
    // Until the completed value is set, the bar creeps freely. Afterwards it creeps only beyond
    // the application and firmware shares, so the firmware rule below gets its turn first.
    if (s.m_nOSUpdateStartProgress == 0 &&
        (s.m_nOSUpdateCompleteProgress == 0 || p >= s.m_nMicomProgressSize + SIZE_APP_UPDATE_PROGRESS) && p < max) {
        ++p;
        draw();
        sleep(70);
        l.last = p;
        return;
    }
    if (p >= max) {
        sleep(280);
        return;
    }
    // Both phases: v = last draws again slowly; below last creeps; a jump of more than 10 goes in two
    // halves; otherwise v is drawn.
    auto follow = [&](int v, bool micom) {
        if (v == l.last) {
            draw();
            sleep(280);
        } else if (v < l.last) {
            p = (micom ? v : static_cast<int>(p)) + 1;
            draw();
            sleep(280);
        } else if (v > l.last + 10) {
            p = (micom ? v : static_cast<int>(p)) + ((v - l.last) >> 1);
            draw();
            sleep(35);
            p = v;
            draw();
            sleep(35);
        } else {
            p = v;
            draw();
            sleep(70);
        }
        l.last = p;
    };
    if (s.m_nMICOMUpdateStartProgress > 0 && s.m_nOSUpdateStartProgress == 0) {
        if (!l.micomBaseTaken) {
            // Taken once, when the phase begins. Taking it again on each pass would add the share
            // on top of itself. With base 600, size 4262 and 50 percent, v is 600 + 2131 = 2731.
            l.micomBase = p;
            l.micomBaseTaken = true;
        }
        const int pct = std::atomic_ref<int>(s.m_dwMICOMProgress).load();
        const int v = l.micomBase + static_cast<int>(pct * 0.01 * s.m_nMicomProgressSize);
        p = v;
        UpdTrace("pThis->m_dwMICOMProgress[%d]", pct);
        follow(v, true);
        return;
    }
    if (s.m_nOSUpdateStartProgress > 0) {
        const int start = s.m_nOSUpdateStartProgress;
        const int pct = std::atomic_ref<int>(s.m_dwOSProgress).load();
        // Spreads the percentage over what is left of the bar: start 400, max 1000 and 50 percent
        // give 400 + 300 = 700.
        int v = start + static_cast<int>((max - start) * 0.01 * static_cast<unsigned>(pct));
        if (v > max) v = max;
        UpdTrace("pThis->m_dwOSProgress[%d]", pct);
        follow(v, false);
        return;
    }
    const int cur = p;
    if (cur == l.last) {
        p = cur + 1;
        draw();
        sleep(280);
    } else if (cur > l.last + 10) {
        p = cur + ((cur - l.last) >> 1);
        draw();
        sleep(35);
        p = cur;
        draw();
        sleep(35);
    } else {
        draw();
        sleep(70);
    }
    l.last = p;
}

}  // namespace hu::update
