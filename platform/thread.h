// Worker threads and manual-reset events.
//
// worker_thread joins like std::thread, except that joining on the main
// thread keeps running the hand-overs the worker waits for, so a worker
// whose last act is a synchronize never deadlocks its owner.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class worker_thread {
public:
    worker_thread() = default;
    // Starts body on a new thread at once.
    explicit worker_thread(std::function<void()> body);
    worker_thread(worker_thread&&) noexcept = default;
    worker_thread& operator=(worker_thread&& other) noexcept;
    worker_thread(const worker_thread&) = delete;
    worker_thread& operator=(const worker_thread&) = delete;
    // Joins if still joinable.
    ~worker_thread();

    // Waits for the body to return; pumps main-thread hand-overs when called
    // on the main thread. Must not be called from the worker itself.
    void join();
    bool joinable() const { return thread_.joinable(); }
    // Lets the thread finish on its own. Only for a thread that touches
    // nothing but state it shares ownership of.
    void detach() { thread_.detach(); }
    // True once the body has returned. Any thread.
    bool finished() const { return finished_ && finished_->load(); }
    bool is_current() const { return thread_.get_id() == std::this_thread::get_id(); }

private:
    std::shared_ptr<std::atomic<bool>> finished_;
    std::thread thread_;
};

// An event that stays set until reset, with timed waits. Any thread.
class manual_reset_event {
public:
    explicit manual_reset_event(bool initially_set = false) : set_(initially_set) {}

    void set();
    void reset();
    bool is_set() const;
    void wait() const;
    // True if the event was set within the limit.
    bool wait_for(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    bool set_;
};

}  // namespace platform
