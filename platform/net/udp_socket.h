// A UDP socket bound to one port on all local IPv4 addresses, with an
// optional receive thread that reports every datagram with its sender.
// What the manager's listening socket and its announcement socket are made
// of: datagrams, sending to a host by name or address, and broadcasting.
//
// Threads: open() and close() on the owning thread (usually the main
// thread). send_to() and broadcast() on the owning thread or inside the
// receive handler, while the socket is open. The handler runs on the
// socket's own receive thread, one datagram at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/net/endpoint.h"
#include "platform/net/native_socket.h"
#include "platform/thread.h"
#include "platform/thread_annotations.h"

namespace platform::net {

class udp_socket {
public:
    // The longest datagram reported; longer ones are dropped whole rather
    // than handed on cut short.
    static constexpr size_t max_datagram = 8192;

    // payload is valid for the call only.
    using receive_handler = std::function<void(std::string_view payload, const endpoint& sender)>;

    udp_socket() = default;
    // Closes (see close()).
    ~udp_socket();
    udp_socket(const udp_socket&) = delete;
    udp_socket& operator=(const udp_socket&) = delete;

    // Binds to `port` on all IPv4 addresses, without address reuse (and
    // exclusively on Windows, so no other program can share it); 0 takes an
    // ephemeral port. With a handler, starts the receive thread, which
    // calls it for each datagram in arrival order; an exception escaping
    // the handler ends the handling of that datagram only. Throws
    // bind_error when the port is taken and socket_error for anything
    // else (also when already open); the socket is then left closed.
    void open(uint16_t port, receive_handler on_datagram = {});

    // Wakes the receive thread at once, waits for it to end (running the
    // main thread's hand-overs meanwhile when called there, so a handler
    // blocked in main_thread::synchronize finishes), then releases the
    // port. Does nothing when closed. Never from the receive handler.
    void close();

    bool is_open() const { return socket_.valid(); }
    // The bound port; 0 when closed.
    uint16_t port() const { return port_; }

    // Sends one datagram to a host name or dotted IPv4 address. Throws
    // socket_error (not_open when closed, host_not_found, ...).
    void send_to(std::string_view host, uint16_t port, std::string_view payload);
    // Sends one datagram to 255.255.255.255:port. Broadcasting is allowed on
    // the socket for this one send only.
    void broadcast(uint16_t port, std::string_view payload);

private:
    void receive_loop();
    void require_open(std::string_view what) const;

    native_socket socket_;
    uint16_t port_ = 0;
    receive_handler on_datagram_;
    worker_thread receiver_;
    // Broadcast permission is a property of the whole socket; two
    // broadcasting threads must not switch it off under each other.
    mutex broadcast_mutex_;
};

}  // namespace platform::net
