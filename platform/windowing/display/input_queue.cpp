// The input event queue shared by the display backends.
#include "platform/windowing/display/input_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace wce::display {

// Pairs a mutex-guarded deque with an eventfd, so a consumer can block in Pop or watch the
// descriptor itself. Push appends and raises the counter; Pop takes from the front or sleeps in
// poll. Both touch deque and counter under one lock, which keeps them in step.
InputQueue::InputQueue() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

InputQueue::~InputQueue() {
    if (fd_ >= 0) close(fd_);
}

void InputQueue::Push(const InputEvent& ev) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(ev);
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
    }
}

bool InputQueue::Pop(InputEvent* ev, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (!events_.empty()) {
                *ev = events_.front();
                events_.pop_front();
                // One read zeroes the whole counter, even after three pushes, so it is left until
                // the last event is gone.
                if (events_.empty() && fd_ >= 0) {
                    std::uint64_t v;
                    [[maybe_unused]] ssize_t n = read(fd_, &v, sizeof v);
                }
                return true;
            }
        }
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            wait = static_cast<int>(left);
        }
        pollfd p{fd_, POLLIN, 0};
        // Another thread may take the event first, so waking only leads back to the queue check; a
        // signal retries with the time left.
        if (poll(&p, 1, wait) < 0 && errno != EINTR) return false;
    }
}

}  // namespace wce::display
