// Two connected in-memory byte streams for framing tests: what one end
// writes, the other receives, with no network. A receive waits on a
// condition variable until data comes, either end closes, or the limit
// passes. Each end may be used by its own thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/byte_stream.h"

namespace tether::tcp::testing {

class memory_pipe_end : public platform::net::byte_stream {
public:
    // Both ends of one connection share this.
    struct shared {
        std::mutex m;
        std::condition_variable cv;
        std::string to_end[2];  // bytes in flight towards end 0 and end 1
        bool closed = false;
        std::vector<size_t> write_sizes[2];  // sizes of the writes each end made
    };

    memory_pipe_end(std::shared_ptr<shared> s, int side) : s_(std::move(s)), side_(side) {}

    void write(std::string_view bytes) override {
        std::lock_guard lock(s_->m);
        if (s_->closed) throw std::runtime_error("connection closed");
        s_->to_end[1 - side_].append(bytes);
        s_->write_sizes[side_].push_back(bytes.size());
        s_->cv.notify_all();
    }

    platform::net::receive_status receive(std::chrono::milliseconds limit) override {
        std::unique_lock lock(s_->m);
        auto& pending = s_->to_end[side_];
        s_->cv.wait_for(lock, limit, [&] { return !pending.empty() || s_->closed; });
        // Bytes sent before a close are still delivered, as TCP does.
        if (!pending.empty()) {
            const size_t n = std::min(pending.size(), platform::net::max_receive);
            input().append(pending, 0, n);
            pending.erase(0, n);
            return platform::net::receive_status::data;
        }
        return s_->closed ? platform::net::receive_status::closed : platform::net::receive_status::timed_out;
    }

    void close() override {
        std::lock_guard lock(s_->m);
        s_->closed = true;
        s_->cv.notify_all();
    }

    bool is_open() const override {
        std::lock_guard lock(s_->m);
        return !s_->closed;
    }

    // The sizes of this end's writes so far.
    std::vector<size_t> write_sizes() const {
        std::lock_guard lock(s_->m);
        return s_->write_sizes[side_];
    }

private:
    std::shared_ptr<shared> s_;
    int side_;
};

struct memory_pipe {
    memory_pipe() : state(std::make_shared<memory_pipe_end::shared>()), a(state, 0), b(state, 1) {}
    std::shared_ptr<memory_pipe_end::shared> state;
    memory_pipe_end a;
    memory_pipe_end b;
};

}  // namespace tether::tcp::testing
