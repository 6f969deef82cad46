/*
 * Tests the hand-over of work to the main thread. synchronize runs a callable there and waits,
 * rethrowing its exception in the caller, or runs it inline when already on the main thread. queue
 * posts without waiting, and run_pending, wait_pumping and run/quit do the pumping. Joining a
 * worker_thread pumps, so a worker's last synchronize cannot deadlock it.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace mt = platform::main_thread;
using namespace std::chrono_literals;

namespace {

TEST(MainThread, SynchronizeFromManyThreadsRunsEachOnTheMainThread) {
    const auto main_id = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<int> off_main{0};
    int unguarded = 0;  // only touched on the main thread, so no lock is needed
    std::vector<platform::worker_thread> workers;
    std::atomic<int> finished{0};
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                mt::synchronize([&] {
                    if (std::this_thread::get_id() != main_id) ++off_main;
                    ++unguarded;
                    ++ran;
                });
            }
            ++finished;
        });
    }
    // Each worker blocks in synchronize until the main thread serves it, so the wait must pump; 8
    // workers of 50 calls give 400.
    ASSERT_TRUE(mt::wait_pumping([&] { return finished.load() == 8; }, 20s));
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran.load(), 400);
    EXPECT_EQ(unguarded, 400);
    EXPECT_EQ(off_main.load(), 0);
}

TEST(MainThread, ExceptionsComeBackToTheWaitingThread) {
    std::string caught;
    platform::worker_thread w([&] {
        try {
            mt::synchronize([] { throw std::runtime_error("from main"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
    });
    w.join();
    EXPECT_EQ(caught, "from main");
}

TEST(MainThread, SynchronizeOnTheMainThreadRunsInline) {
    bool ran = false;
    mt::synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    // Inline on the main thread, the exception reaches the caller directly.
    EXPECT_THROW(mt::synchronize([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(MainThread, JoiningAWorkerWhoseLastActIsASynchronizeDoesNotDeadlock) {
    bool handed_over = false;
    platform::worker_thread w([&] {
        std::this_thread::sleep_for(20ms);  // let the main thread block in join first
        mt::synchronize([&] { handed_over = true; });
    });
    w.join();  // would hang forever if join did not pump
    EXPECT_TRUE(handed_over);
}

TEST(MainThread, QueueDoesNotWaitAndKeepsOrder) {
    std::vector<int> order;
    platform::manual_reset_event queued;
    platform::worker_thread w([&] {
        for (int i = 0; i < 5; ++i) mt::queue([&order, i] { order.push_back(i); });
        // A throwing queued callable must not stop the pumping of the rest.
        mt::queue([] { throw std::runtime_error("swallowed"); });
        queued.set();
    });
    ASSERT_TRUE(queued.wait_for(5s));  // returned without the main thread's help
    w.join();
    // Queued work runs only when the main thread pumps, here after the join.
    mt::run_pending();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainThread, RunReturnsAfterQuitFromAWorker) {
    int ran = 0;
    platform::worker_thread w([&] {
        mt::synchronize([&] { ++ran; });
        mt::quit();
    });
    // run pumps, serving the worker's synchronize, until the worker calls quit.
    mt::run();
    w.join();
    EXPECT_EQ(ran, 1);
}

TEST(MainThread, WaitPumpingHonoursItsLimit) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mt::wait_pumping([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(ManualResetEvent, StaysSetUntilReset) {
    platform::manual_reset_event e;
    EXPECT_FALSE(e.wait_for(10ms));
    platform::worker_thread w([&] { e.set(); });
    EXPECT_TRUE(e.wait_for(5s));
    // A set event stays set, so a zero limit still succeeds.
    EXPECT_TRUE(e.wait_for(0ms));
    e.reset();
    EXPECT_FALSE(e.is_set());
}

}  // namespace
