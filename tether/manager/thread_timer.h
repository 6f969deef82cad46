// TThreadTimer: the stack's one-shot timer. It waits on a thread of its own
// and delivers its expiry on the main thread, waiting there until the
// callback has returned. Cancel may be called from any thread, also from
// inside the callback; after Cancel returns the callback is never called.
// The owner destroys the timer; destroying it cuts a pending wait short and
// is safe even from inside the timer's own callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/thread.h"

namespace tether {

class TThreadTimer {
public:
    // The callback's argument is the sender, always null for a timer.
    using TNotifyEvent = std::function<void(void* Sender)>;

    // Created suspended: nothing happens until Start.
    TThreadTimer(TNotifyEvent AEvent, std::uint32_t Timeout);
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    // Begins the wait. A timer starts once; later calls do nothing.
    void Start();
    void Cancel();

    std::uint32_t Timeout() const { return FTimeout; }

private:
    struct shared_state;

    std::uint32_t FTimeout;
    // Shared with the timer thread, which may outlive this object when the
    // timer is destroyed from inside its own callback.
    std::shared_ptr<shared_state> state_;
    platform::worker_thread thread_;
};

}  // namespace tether
