/*
 * Wraps one connected native socket as a byte stream: connect() resolves the host and hands the
 * connected socket to the constructor, which turns on no-delay and records the peer and local
 * port. write() sends everything or closes, and receive() appends to input(). open_ and
 * socket_.stop() together end the connection, and stop() also wakes a receive waiting on another
 * thread. A socket_error during receive closes the connection and is reported as closed, not
 * thrown.
 */
#include "platform/net/tcp_connection.h"

#include "platform/net/socket_error.h"

namespace platform::net {

std::shared_ptr<tcp_connection> tcp_connection::connect(std::string_view host, uint16_t port,
                                                        std::chrono::milliseconds limit) {
    ipv4_address to{resolve_ipv4(host), port};
    return std::make_shared<tcp_connection>(native_socket::connect(to, limit));
}

tcp_connection::tcp_connection(native_socket connected) : socket_(std::move(connected)) {
    socket_.set_no_delay();
    peer_ = socket_.peer();
    local_port_ = socket_.local_port();
}

tcp_connection::~tcp_connection() { close(); }

void tcp_connection::write(std::string_view bytes) {
    if (!open_.load()) throw socket_error(socket_errc::not_open, 0, "send: the connection is closed");
    try {
        socket_.send_all(bytes);
    } catch (const socket_error&) {
        close();
        throw;
    }
}

receive_status tcp_connection::receive(std::chrono::milliseconds limit) { return receive_within(limit); }

receive_status tcp_connection::receive() { return receive_within(std::nullopt); }

receive_status tcp_connection::receive_within(std::optional<std::chrono::milliseconds> limit) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto& in = input();
    for (;;) {
        if (!open_.load()) return receive_status::closed;
        std::optional<std::chrono::milliseconds> left;
        if (limit) {
            auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
            // Once the limit is spent, the wait is a zero-length poll rather than a fresh wait.
            // For example, with a 100 ms limit and 120 ms already spent after an empty read, the
            // next wait gets 0 ms.
            left = spent >= *limit ? std::chrono::milliseconds::zero() : *limit - spent;
        }
        try {
            switch (socket_.wait_readable(left)) {
                case wait_result::stopped: close(); return receive_status::closed;
                case wait_result::timed_out: return receive_status::timed_out;
                case wait_result::ready: break;
            }
            const size_t old_size = in.size();
            // Grows input() so recv writes straight behind the bytes already there; on a throw it
            // is shrunk back so no unwritten bytes remain.
            in.resize(old_size + max_receive);
            std::optional<size_t> got;
            try {
                got = socket_.receive(in.data() + old_size, max_receive);
            } catch (...) {
                in.resize(old_size);
                throw;
            }
            in.resize(old_size + got.value_or(0));
            if (!got) continue;  // readable, but nothing there after all: wait again
            // A read of zero bytes after readiness is the peer's orderly close.
            if (*got == 0) {
                close();
                return receive_status::closed;
            }
            return receive_status::data;
        } catch (const socket_error&) {
            close();
            return receive_status::closed;
        }
    }
}

void tcp_connection::close() {
    // open_ is cleared before stop(), so a receive woken by the stop already sees the connection
    // as closed.
    open_.store(false);
    socket_.stop();
}

}  // namespace platform::net
