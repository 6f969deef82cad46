// Collects what worker threads report, for a test to wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace net_test {

template <typename T>
class mailbox {
public:
    void put(T item) {
        {
            std::lock_guard lock(m_);
            items_.push_back(std::move(item));
        }
        cv_.notify_all();
    }

    // The oldest item, or nullopt when none came within the limit.
    std::optional<T> take(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, limit, [&] { return !items_.empty(); })) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    size_t size() const {
        std::lock_guard lock(m_);
        return items_.size();
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<T> items_;
};

}  // namespace net_test
