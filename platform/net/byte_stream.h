// A connected stream of bytes with its input buffer: what the command
// framing reads and writes, whether it sits on a TCP connection or, in
// tests, on memory. One thread uses a stream at a time, except close(),
// which any thread may call to wake a blocked receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform::net {

// One receive never takes more than this from the connection.
inline constexpr size_t max_receive = 32768;

enum class receive_status {
    data,       // at least one byte was appended to input()
    timed_out,  // nothing arrived within the limit
    closed,     // the peer closed, the connection broke, or close() was called
};

class byte_stream {
public:
    virtual ~byte_stream() = default;

    // Writes every byte or throws socket_error (a broken connection).
    virtual void write(std::string_view bytes) = 0;

    // Waits at most `limit` for data and appends what one receive brings
    // (at most max_receive bytes) to input(). Returns as soon as data
    // arrives; never polls.
    virtual receive_status receive(std::chrono::milliseconds limit) = 0;

    // Closes the stream; a receive blocked in another thread returns closed.
    virtual void close() = 0;
    virtual bool is_open() const = 0;

    // Bytes received and not yet consumed. Readers erase what they take, so
    // that bytes past the end of one message stay for the next read.
    std::string& input() { return input_; }

private:
    std::string input_;
};

}  // namespace platform::net
