/*
 * Hands functions from any thread to the one thread recorded by attach, through a single
 * never-destroyed dispatcher whose mutex guards the pending queue, the wake counter, the quit flag
 * and the main thread's id. post appends under the lock, then signals both the condition variable
 * and the installed waker, if any, so headless waits and a desktop loop are both woken.
 * synchronize blocks its caller on a stack-held waiter until the main thread has run the function;
 * queue discards exceptions instead. The main thread drains the queue in batches through
 * run_pending, called from run, wait_pumping or a desktop loop.
 */
#include "platform/main_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform::main_thread {

namespace {

struct dispatcher {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> pending;
    // Counts wake() calls; wait_pumping compares it with the value read before its last
    // run_pending, so a wake between that check and the sleep still ends the sleep.
    unsigned long wake_count = 0;
    bool quit_requested = false;
    // Read without the lock so that is_current is a single load before attach; main_id itself is
    // read under the mutex.
    std::atomic<bool> attached{false};
    std::thread::id main_id;
    std::atomic<waker*> loop_waker{nullptr};
};

// Never destroyed: a detached thread that ends after main() returns may
// still wake the main thread on its way out.
dispatcher& the() {
    static dispatcher* d = new dispatcher;
    return *d;
}

void post(std::function<void()> fn) {
    auto& d = the();
    {
        std::lock_guard lock(d.m);
        d.pending.push_back(std::move(fn));
    }
    d.cv.notify_all();
    // A null waker leaves the condition variable as the only signal, as in headless mode.
    if (waker* w = d.loop_waker.load()) w->wake();
}

}  // namespace

void attach() {
    auto& d = the();
    {
        std::lock_guard lock(d.m);
        d.main_id = std::this_thread::get_id();
    }
    d.attached.store(true);
}

bool is_current() {
    auto& d = the();
    if (!d.attached.load()) return true;
    std::lock_guard lock(d.m);
    return d.main_id == std::this_thread::get_id();
}

void assert_here() {
    if (!is_current()) {
        std::fputs("internal error: main-thread operation called from a worker thread\n", stderr);
        std::abort();
    }
}

void synchronize(std::function<void()> fn) {
    if (is_current()) {
        fn();
        return;
    }
    // The waiter lives on this stack; the main thread fills it in and we
    // return only after it has let go of it.
    struct waiter {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    } w;
    // Capturing w by reference holds because this thread stays blocked below until done is set
    // under w.m.
    post([&w, fn = std::move(fn)] {
        std::exception_ptr error;
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(w.m);
        w.error = std::move(error);  // the waiting thread alone releases it
        w.done = true;
        w.cv.notify_all();
    });
    std::unique_lock lock(w.m);
    // The predicate covers spurious wake-ups and a notify sent before this thread began to wait.
    w.cv.wait(lock, [&] { return w.done; });
    if (w.error) std::rethrow_exception(w.error);
}

void queue(std::function<void()> fn) {
    post([fn = std::move(fn)] {
        try {
            fn();
        } catch (...) {
        }
    });
}

size_t run_pending() {
    auto& d = the();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(d.m);
        // Swapping takes the whole queue at once and runs it unlocked, so a function that posts
        // more work neither deadlocks on d.m nor runs in this batch.
        batch.swap(d.pending);
    }
    for (auto& fn : batch) fn();
    return batch.size();
}

void run() {
    auto& d = the();
    for (;;) {
        run_pending();
        std::unique_lock lock(d.m);
        d.cv.wait(lock, [&] { return d.quit_requested || !d.pending.empty(); });
        // Quit takes effect only once the queue is empty; clearing the flag lets a later run()
        // start afresh, while a quit() made before run() stays set until run() sees it.
        if (d.quit_requested && d.pending.empty()) {
            d.quit_requested = false;
            return;
        }
    }
}

void quit() {
    auto& d = the();
    {
        std::lock_guard lock(d.m);
        d.quit_requested = true;
    }
    d.cv.notify_all();
    if (waker* w = d.loop_waker.load()) w->wake();
}

bool wait_pumping(const std::function<bool()>& done, std::optional<std::chrono::milliseconds> limit) {
    auto& d = the();
    // time_point::max stands for no deadline; it is only used when limit is set.
    const auto deadline = limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard lock(d.m);
            // Read before run_pending and done(), so a wake() that comes after done() returned
            // false changes the count and ends the wait below.
            seen = d.wake_count;
        }
        run_pending();
        if (done()) return true;
        std::unique_lock lock(d.m);
        const auto ready = [&] { return !d.pending.empty() || d.wake_count != seen; };
        if (limit) {
            // On timeout the queue is run once more and done() gets a last check, so a condition
            // met right at the deadline still returns true.
            if (!d.cv.wait_until(lock, deadline, ready)) {
                lock.unlock();
                run_pending();
                return done();
            }
        } else {
            d.cv.wait(lock, ready);
        }
    }
}

void wake() {
    auto& d = the();
    {
        std::lock_guard lock(d.m);
        ++d.wake_count;
    }
    d.cv.notify_all();
}

void set_waker(waker* w) { the().loop_waker.store(w); }

}  // namespace platform::main_thread
