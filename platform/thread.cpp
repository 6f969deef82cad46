/*
 * Runs a body on its own thread and lets the main thread join it while still pumping its
 * hand-overs, and adds an event built on a mutex and condition variable that stays set until
 * reset. The worker and its owner share one heap flag. The worker's exit guard sets the flag and
 * wakes the main thread. On the main thread, join pumps until the flag reads true and only then
 * makes the final std::thread join.
 */
#include "platform/thread.h"

#include "platform/main_thread.h"

namespace platform {

// The flag lives on the heap so that the running body can still set it after the object has been
// moved from or detached.
worker_thread::worker_thread(std::function<void()> body) : finished_(std::make_shared<std::atomic<bool>>(false)) {
    thread_ = std::thread([finished = finished_, body = std::move(body)] {
        // The flag is set and the main thread woken even when body throws,
        // which std::thread turns into terminate anyway; this keeps a
        // pumping join from sleeping forever in between.
        struct on_exit {
            const std::shared_ptr<std::atomic<bool>>& f;
            ~on_exit() {
                // The flag is stored before the wake, so the woken pump's check already sees true.
                f->store(true);
                main_thread::wake();
            }
        } guard{finished};
        body();
    });
}

worker_thread& worker_thread::operator=(worker_thread&& other) noexcept {
    if (this != &other) {
        if (thread_.joinable()) join();
        finished_ = std::move(other.finished_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

worker_thread::~worker_thread() {
    if (thread_.joinable()) join();
}

void worker_thread::join() {
    if (main_thread::is_current()) {
        auto finished = finished_;
        main_thread::wait_pumping([&] { return finished->load(); });
    }
    thread_.join();
}

void manual_reset_event::set() {
    {
        std::lock_guard lock(m_);
        set_ = true;
    }
    cv_.notify_all();
}

void manual_reset_event::reset() {
    std::lock_guard lock(m_);
    set_ = false;
}

bool manual_reset_event::is_set() const {
    std::lock_guard lock(m_);
    return set_;
}

void manual_reset_event::wait() const {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return set_; });
}

bool manual_reset_event::wait_for(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return set_; });
}

}  // namespace platform
