// The operating system's sockets behind one small interface, for the
// classes of platform/net only (udp_socket, tcp_connection, tcp_listener).
// posix/native_socket.cpp and win32/native_socket.cpp implement it; CMake
// picks one. Every OS error leaves here as socket_error or bind_error.
//
// A native_socket is used by one thread at a time, except stop(), which any
// thread may call to wake that thread (waits then return stopped, and a
// blocked send fails), and a UDP socket's send_to() and set_broadcast(),
// which may run while another thread waits on it. The handle itself is released only by the destructor,
// so a stop() racing with a wait never touches a reused descriptor.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/endpoint.h"

namespace platform::net {

struct ipv4_address {
    uint32_t host = 0;  // host byte order; 0x7f000001 is 127.0.0.1
    uint16_t port = 0;
};

inline std::string to_dotted(uint32_t host) {
    return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xff) + "." +
           std::to_string((host >> 8) & 0xff) + "." + std::to_string(host & 0xff);
}

// The first IPv4 address of a host name or dotted address ("localhost",
// "127.0.0.1"). Throws socket_error (host_not_found) when there is none.
uint32_t resolve_ipv4(std::string_view host);

enum class wait_result {
    ready,      // readable: data, a datagram, a pending connection, or the peer's close
    stopped,    // stop() was called, now or earlier
    timed_out,
};

struct datagram_info {
    size_t size = 0;
    bool truncated = false;  // longer than the buffer; its bytes are not to be used
    endpoint sender;
};

class native_socket {
public:
    native_socket();
    native_socket(native_socket&&) noexcept;
    native_socket& operator=(native_socket&&) noexcept;
    ~native_socket();

    // A UDP socket, not bound yet.
    static native_socket udp();
    // A TCP socket, not bound yet (for listening). On POSIX a port whose
    // old connections linger in TIME_WAIT can be bound again; a port with a
    // live listener cannot.
    static native_socket tcp();
    // A TCP connection to `to`, made within `limit`. Throws socket_error:
    // connection_refused, unreachable, timed_out, or another kind.
    static native_socket connect(const ipv4_address& to, std::chrono::milliseconds limit);

    bool valid() const { return state_ != nullptr; }

    // Binds to `port` (0: an ephemeral one) on all IPv4 addresses, without
    // address reuse and, on Windows, exclusively. Throws bind_error when the
    // port is taken.
    void bind_any(uint16_t port);
    void listen(int backlog);
    uint16_t local_port() const;
    endpoint peer() const;
    void set_no_delay();
    void set_broadcast(bool on);

    // Blocks until the socket is readable, stop() is called, or the limit
    // passes (none: no limit). Never returns before the limit unless ready
    // or stopped.
    wait_result wait_readable(std::optional<std::chrono::milliseconds> limit);
    // Any thread. Wakes every present and future wait; on a TCP connection
    // also shuts it down both ways, which fails a blocked send and tells
    // the peer. Sticky: the socket stays stopped.
    void stop();
    bool stopped() const;

    // A pending connection of a listening socket, or nullopt when none is
    // pending after all. Throws socket_error.
    std::optional<native_socket> accept();
    // One receive of at most `capacity` bytes on a connection: nullopt when
    // nothing is there after all, 0 when the peer has closed. Throws
    // socket_error when the connection broke.
    std::optional<size_t> receive(char* buffer, size_t capacity);
    // One datagram: nullopt when there is none after all, or when the
    // system reports a stale error of an earlier send (ICMP) that says
    // nothing about this socket. Throws socket_error otherwise.
    std::optional<datagram_info> receive_from(char* buffer, size_t capacity);
    // Writes every byte, blocking as long as it takes; throws socket_error
    // (not_open once stopped).
    void send_all(std::string_view bytes);
    void send_to(const ipv4_address& to, std::string_view payload);

private:
    struct state;  // per platform: the handle and what wakes a waiting thread
    explicit native_socket(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

}  // namespace platform::net
