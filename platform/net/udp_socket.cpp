/*
 * Binds a UDP socket and, when given a handler, runs a receive thread that passes each datagram
 * and its sender to that handler. close() stops the socket to wake that thread and joins it before
 * dropping the handler and the socket. send_to resolves the host on every call. broadcast switches
 * broadcast permission on for a single send, under a mutex.
 */
#include "platform/net/udp_socket.h"

#include <string>
#include <vector>

#include "platform/net/socket_error.h"

namespace platform::net {

namespace {
// The all-ones IPv4 host, which is the limited broadcast address 255.255.255.255.
constexpr uint32_t limited_broadcast = 0xffffffffu;
}

udp_socket::~udp_socket() { close(); }

void udp_socket::open(uint16_t port, receive_handler on_datagram) {
    if (socket_.valid()) throw socket_error(socket_errc::other, 0, "open: the UDP socket is already open");
    native_socket s = native_socket::udp();
    s.bind_any(port);
    port_ = s.local_port();
    // socket_ is assigned only after bind succeeded, so a throwing bind leaves this object closed
    // and open() repeatable.
    socket_ = std::move(s);
    if (on_datagram) {
        // The handler is stored before the thread starts, because receive_loop reads on_datagram_.
        on_datagram_ = std::move(on_datagram);
        receiver_ = worker_thread([this] { receive_loop(); });
    }
}

void udp_socket::close() {
    if (!socket_.valid()) return;
    socket_.stop();
    // The join comes before the handler and socket are cleared, because the loop uses both until
    // it returns.
    if (receiver_.joinable()) receiver_.join();
    receiver_ = worker_thread();
    on_datagram_ = nullptr;
    socket_ = native_socket();
    port_ = 0;
}

void udp_socket::receive_loop() {
    // One byte more than we report, so that the system's truncation flag
    // is not the only thing telling an oversized datagram apart.
    std::vector<char> buffer(max_datagram + 1);
    try {
        for (;;) {
            if (socket_.wait_readable(std::nullopt) == wait_result::stopped) return;
            auto datagram = socket_.receive_from(buffer.data(), buffer.size());
            // A 9000-byte datagram fills the 8193-byte buffer and so exceeds max_datagram; it is
            // dropped.
            if (!datagram || datagram->truncated || datagram->size > max_datagram) continue;
            // Once stop() has been called, a datagram already read is not delivered.
            if (socket_.stopped()) return;
            try {
                on_datagram_(std::string_view(buffer.data(), datagram->size), datagram->sender);
            } catch (...) {
                // The handler's failure concerns that datagram only.
            }
        }
    } catch (const socket_error&) {
        // The socket itself failed; receiving on would spin on the error.
    }
}

void udp_socket::require_open(std::string_view what) const {
    if (!socket_.valid()) throw socket_error(socket_errc::not_open, 0, std::string(what) + ": the UDP socket is not open");
}

void udp_socket::send_to(std::string_view host, uint16_t port, std::string_view payload) {
    require_open("send");
    socket_.send_to({resolve_ipv4(host), port}, payload);
}

void udp_socket::broadcast(uint16_t port, std::string_view payload) {
    require_open("broadcast");
    lock_guard lock(broadcast_mutex_);
    socket_.set_broadcast(true);
    try {
        socket_.send_to({limited_broadcast, port}, payload);
    } catch (...) {
        // Permission is reset on failure as well, so it never outlasts this send.
        socket_.set_broadcast(false);
        throw;
    }
    socket_.set_broadcast(false);
}

}  // namespace platform::net
