// A seekable in-memory stream with its own lock: the stream type that
// counted streams are read into and sent from, and that Stream resources
// hold. Shared between threads through stream_ptr; whoever copies or
// changes it from several threads holds lock() while doing so.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/thread_annotations.h"

namespace tether {

class memory_stream {
public:
    memory_stream() = default;
    explicit memory_stream(std::string_view bytes) : data_(bytes) {}

    // The stream's own lock, taken by readers that copy it for sending.
    platform::mutex& lock() { return lock_; }

    size_t size() const { return data_.size(); }
    size_t position() const { return position_; }
    void set_position(size_t p) { position_ = std::min(p, data_.size()); }

    // Reads up to `count` bytes from the position; returns how many.
    size_t read(void* out, size_t count) {
        const size_t n = std::min(count, data_.size() - position_);
        if (n) std::memcpy(out, data_.data() + position_, n);
        position_ += n;
        return n;
    }
    // Writes at the position, growing the stream as needed.
    void write(const void* in, size_t count) {
        if (position_ + count > data_.size()) data_.resize(position_ + count);
        if (count) std::memcpy(data_.data() + position_, in, count);
        position_ += count;
    }
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void clear() {
        data_.clear();
        position_ = 0;
    }

    // The whole content, whatever the position.
    const std::string& bytes() const { return data_; }

private:
    platform::mutex lock_;
    std::string data_;
    size_t position_ = 0;
};

using stream_ptr = std::shared_ptr<memory_stream>;

}  // namespace tether
