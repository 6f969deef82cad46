// One TCP connection, as a byte_stream: either opened here with connect()
// or accepted by a tcp_listener, which hands the same shared handle to all
// its handlers. TCP_NODELAY is on, since every message is one small write
// that the peer waits for.
//
// Threads: one thread at a time reads and writes (the connection's serving
// thread, or the thread that owns a client connection); close() and
// is_open() from any thread, and close() wakes a receive blocked in another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/net/byte_stream.h"
#include "platform/net/endpoint.h"
#include "platform/net/native_socket.h"

namespace platform::net {

class tcp_connection final : public byte_stream {
public:
    // Resolves host (a name such as "localhost" or a dotted IPv4 address)
    // and connects within `limit`. Throws socket_error: host_not_found,
    // connection_refused, unreachable, timed_out, other.
    static std::shared_ptr<tcp_connection> connect(std::string_view host, uint16_t port,
                                                   std::chrono::milliseconds limit);

    // Takes over a connected socket (the listener's accepted ones).
    explicit tcp_connection(native_socket connected);
    // Releases the socket; closes it first if still open.
    ~tcp_connection() override;

    // Throws socket_error: not_open after close(), connection_reset and
    // others when the connection broke (it is then closed).
    void write(std::string_view bytes) override;
    // Returns data as soon as one receive has appended to input(), closed
    // once the peer has closed, the connection broke or close() was called,
    // timed_out when the limit passed.
    receive_status receive(std::chrono::milliseconds limit) override;
    // The same without a time limit: sleeps until data or close.
    receive_status receive();
    void close() override;
    bool is_open() const override { return open_.load(); }

    // The peer's address and port, and our own port, as they were when the
    // connection was made (they stay readable after close).
    const endpoint& peer() const { return peer_; }
    uint16_t local_port() const { return local_port_; }

private:
    receive_status receive_within(std::optional<std::chrono::milliseconds> limit);

    native_socket socket_;
    std::atomic<bool> open_{true};
    endpoint peer_;
    uint16_t local_port_ = 0;
};

}  // namespace platform::net
