/*
 * Checks TThreadTimer, which takes a callback receiving a void* and a delay in milliseconds. After
 * Start, it calls the callback once on the main thread, through the queue that mt::wait_pumping
 * and mt::run_pending drain. The tests cover one-shot delivery, that Cancel and destruction stop a
 * waiting timer without blocking, and that cancelling or destroying the timer from its own
 * callback, or while its expiry is queued, neither deadlocks nor calls again.
 */
#include "tether/manager/thread_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/main_thread.h"

namespace mt = platform::main_thread;
using namespace std::chrono_literals;
using tether::TThreadTimer;

namespace {

TEST(ThreadTimer, ZeroTimeoutFiresOnTheMainThread) {
    const auto main_id = std::this_thread::get_id();
    int fired = 0;
    bool on_main = false;
    // Starts non-null, so the check after firing shows the timer passes nullptr as the sender.
    void* sender = reinterpret_cast<void*>(1);
    TThreadTimer timer(
        [&](void* s) {
            ++fired;
            sender = s;
            on_main = std::this_thread::get_id() == main_id;
        },
        0);
    timer.Start();
    ASSERT_TRUE(mt::wait_pumping([&] { return fired > 0; }, 10s));
    EXPECT_TRUE(on_main);
    EXPECT_EQ(sender, nullptr);
    // Pumps for another 50 ms with no exit condition, giving a second call time to arrive.
    mt::wait_pumping([] { return false; }, 50ms);
    EXPECT_EQ(fired, 1);  // one-shot
}

TEST(ThreadTimer, CancelledWaitingTimerNeverFires) {
    std::atomic<int> fired{0};
    TThreadTimer timer([&](void*) { ++fired; }, 60000);
    timer.Start();
    const auto start = std::chrono::steady_clock::now();
    timer.Cancel();
    mt::wait_pumping([] { return false; }, 50ms);
    EXPECT_EQ(fired.load(), 0);
    // Cancel must not wait out the 60-second delay.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ThreadTimer, DestroyingAWaitingTimerReturnsPromptly) {
    std::atomic<int> fired{0};
    const auto start = std::chrono::steady_clock::now();
    {
        TThreadTimer timer([&](void*) { ++fired; }, 60000);
        timer.Start();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    mt::run_pending();
    EXPECT_EQ(fired.load(), 0);
}

TEST(ThreadTimer, CancelInsideItsOwnCallbackThenDestroyLater) {
    int fired = 0;
    // This first timer has a null callback and is never started; the assignment below destroys it.
    // raw is set before Start, so the callback can cancel its own timer.
    auto timer = std::make_unique<TThreadTimer>(nullptr, 0);
    TThreadTimer* raw = nullptr;
    timer = std::make_unique<TThreadTimer>(
        [&](void*) {
            ++fired;
            raw->Cancel();
        },
        0);
    raw = timer.get();
    timer->Start();
    ASSERT_TRUE(mt::wait_pumping([&] { return fired > 0; }, 10s));
    timer.reset();  // must not block or fire again
    mt::run_pending();
    EXPECT_EQ(fired, 1);
}

TEST(ThreadTimer, DestroyingTheTimerFromInsideItsCallbackDoesNotDeadlock) {
    // A discovery handler that starts the next discovery destroys the timer
    // that is delivering to it.
    std::unique_ptr<TThreadTimer> timer;
    bool fired = false;
    timer = std::make_unique<TThreadTimer>(
        [&](void*) {
            fired = true;
            timer.reset();
        },
        0);
    timer->Start();
    ASSERT_TRUE(mt::wait_pumping([&] { return fired && !timer; }, 10s));
}

TEST(ThreadTimer, CancelOnTheMainThreadBeatsAQueuedExpiry) {
    // The expiry may already be waiting in the main thread's queue when the
    // main thread cancels; it must then find nothing to call.
    for (int i = 0; i < 200; ++i) {
        int fired = 0;
        TThreadTimer timer([&](void*) { ++fired; }, 0);
        timer.Start();
        // The sleep grows by 5 microseconds per pass, up to 995, so Cancel lands before, during
        // and after the expiry is queued. The queue is pumped only afterwards, so any queued
        // expiry must find the timer cancelled.
        std::this_thread::sleep_for(std::chrono::microseconds(i * 5));
        timer.Cancel();
        mt::wait_pumping([] { return false; }, 1ms);
        EXPECT_EQ(fired, 0) << "iteration " << i;
    }
}

}  // namespace
