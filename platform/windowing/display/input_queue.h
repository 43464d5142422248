// A thread-safe queue of input events with a descriptor that is readable while events are pending.
#pragma once

#include <deque>
#include <mutex>

#include "platform/windowing/display/display.h"

namespace wce::display {

class InputQueue {
public:
    InputQueue();
    ~InputQueue();
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    void Push(const InputEvent& ev);
    // Takes the oldest event, waiting up to timeoutMs (< 0 = forever); false on time-out.
    bool Pop(InputEvent* ev, int timeoutMs);
    int Fd() const { return fd_; }

private:
    std::mutex mu_;
    std::deque<InputEvent> events_;
    int fd_ = -1;  // eventfd: non-zero while events_ is not empty
};

}  // namespace wce::display
