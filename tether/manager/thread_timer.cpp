#include "tether/manager/thread_timer.h"

#include <atomic>
#include <chrono>

#include "platform/main_thread.h"
#include "platform/thread_annotations.h"

namespace tether {

struct TThreadTimer::shared_state {
    platform::mutex lock;
    TNotifyEvent FOnTimer GUARDED_BY(lock);
    platform::manual_reset_event FEvent;
    std::atomic<bool> terminated{false};
    // Set on the main thread while the callback runs, so that destroying
    // the timer from inside it does not wait for the thread that waits for
    // the callback.
    std::atomic<bool> in_callback{false};

    TNotifyEvent callback() {
        platform::lock_guard g(lock);
        return FOnTimer;
    }
};

TThreadTimer::TThreadTimer(TNotifyEvent AEvent, std::uint32_t Timeout)
    : FTimeout(Timeout), state_(std::make_shared<shared_state>()) {
    platform::lock_guard g(state_->lock);
    state_->FOnTimer = std::move(AEvent);
}

TThreadTimer::~TThreadTimer() {
    Cancel();
    if (!thread_.joinable()) return;
    if (state_->in_callback.load() && platform::main_thread::is_current()) {
        // We are inside our own callback: the timer thread is waiting for
        // it to return and will end right after, touching only the shared
        // state it holds.
        thread_.detach();
    } else {
        thread_.join();
    }
}

void TThreadTimer::Start() {
    if (thread_.joinable() || state_->terminated.load()) return;
    auto state = state_;
    const auto timeout = std::chrono::milliseconds(FTimeout);
    thread_ = platform::worker_thread([state, timeout] {
        state->FEvent.wait_for(timeout);
        if (state->terminated.load() || !state->callback()) return;
        try {
            platform::main_thread::synchronize([state] {
                // Checked again here: a Cancel between the wake-up and this
                // hand-over must win.
                auto cb = state->callback();
                if (!cb || state->terminated.load()) return;
                struct flag_guard {
                    std::atomic<bool>& f;
                    ~flag_guard() { f.store(false); }
                } guard{state->in_callback};
                state->in_callback.store(true);
                cb(nullptr);
            });
        } catch (...) {
            // A failing handler ends this timer only; nobody waits for it.
        }
    });
}

void TThreadTimer::Cancel() {
    state_->terminated.store(true);
    bool had_callback;
    {
        platform::lock_guard g(state_->lock);
        had_callback = static_cast<bool>(state_->FOnTimer);
        state_->FOnTimer = nullptr;
    }
    if (had_callback) state_->FEvent.set();
}

}  // namespace tether
