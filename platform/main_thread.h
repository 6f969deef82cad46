// The one place that knows how work reaches the main thread. Worker threads
// hand functions over with synchronize (wait for the result) or queue (no
// wait); the main thread runs them from its loop: the Win32 message loop,
// the desktop toolkit's loop, or run() here in headless mode and in tests.
// A desktop backend installs a waker so that a hand-over wakes its loop,
// which then calls run_pending().
#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace platform::main_thread {

// Makes the calling thread the main thread. Called once, first thing in
// main() (and in the test runner).
void attach();
// True on the main thread. With no main thread attached every thread counts
// as the main thread, so a program without a loop runs hand-overs inline.
bool is_current();
// Aborts when called off the main thread; the cheap check behind the
// "main thread only" rules of the stack.
void assert_here();

// Runs fn on the main thread and waits until it has run. Runs inline on the
// main thread. An exception thrown by fn is rethrown here. Any thread.
void synchronize(std::function<void()> fn);
// Hands fn to the main thread without waiting. Any thread. Exceptions thrown
// by a queued function are swallowed, as nobody waits for them.
void queue(std::function<void()> fn);

// Runs every hand-over waiting now (not those they add). Main thread only.
// Returns how many ran.
size_t run_pending();

// Headless main loop: sleeps until a hand-over or quit(); runs hand-overs.
// Returns after quit(). Main thread only.
void run();
// Ends run() (also one that has not started yet). Any thread.
void quit();

// Main thread only: waits until done() is true, running the hand-overs that
// arrive meanwhile, so a worker that synchronizes while we wait for it does
// not deadlock. done() is checked after every wake-up; wake() forces one.
// Returns false if `limit` passed first.
bool wait_pumping(const std::function<bool()>& done,
                  std::optional<std::chrono::milliseconds> limit = std::nullopt);
// Wakes the main thread's wait (wait_pumping, run). Any thread.
void wake();

// How a desktop loop is woken when a hand-over arrives; the loop answers by
// calling run_pending() on the main thread. Null restores the built-in
// condition variable (headless). Set before worker threads start.
class waker {
public:
    virtual ~waker() = default;
    virtual void wake() = 0;
};
void set_waker(waker* w);

}  // namespace platform::main_thread
