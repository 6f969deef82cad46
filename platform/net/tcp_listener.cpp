#include "platform/net/tcp_listener.h"

#include <utility>

#include "platform/net/socket_error.h"

namespace platform::net {

tcp_listener::tcp_listener(handlers h) : handlers_(std::move(h)) {}

tcp_listener::~tcp_listener() { close(); }

void tcp_listener::open(uint16_t port) {
    if (listening_.valid()) throw socket_error(socket_errc::other, 0, "open: the TCP listener is already open");
    native_socket s = native_socket::tcp();
    s.bind_any(port);
    s.listen(backlog);
    port_ = s.local_port();
    listening_ = std::move(s);
    acceptor_ = worker_thread([this] { accept_loop(); });
}

void tcp_listener::close() {
    if (!listening_.valid()) return;
    // The acceptor first, so no connection is added behind our back.
    listening_.stop();
    acceptor_.join();
    acceptor_ = worker_thread();

    std::vector<served> ending;
    {
        lock_guard lock(served_mutex_);
        ending.swap(served_);
    }
    for (auto& s : ending) s.connection->close();
    // Joined outside the lock: a disconnected handler may be waiting for
    // the main thread, which pumps inside join().
    for (auto& s : ending) s.thread.join();

    listening_ = native_socket();
    port_ = 0;
}

std::vector<std::shared_ptr<tcp_connection>> tcp_listener::connections() const {
    std::vector<std::shared_ptr<tcp_connection>> result;
    lock_guard lock(served_mutex_);
    for (const auto& s : served_)
        if (!s.thread.finished()) result.push_back(s.connection);
    return result;
}

void tcp_listener::accept_loop() {
    try {
        for (;;) {
            if (listening_.wait_readable(std::nullopt) == wait_result::stopped) return;
            auto accepted = listening_.accept();
            if (!accepted) continue;
            std::shared_ptr<tcp_connection> connection;
            try {
                connection = std::make_shared<tcp_connection>(std::move(*accepted));
            } catch (const socket_error&) {
                continue;  // gone again before we could look at it
            }
            // Threads of connections that have ended are joined here, so
            // they do not pile up while the listener runs.
            std::vector<served> finished;
            {
                lock_guard lock(served_mutex_);
                for (auto it = served_.begin(); it != served_.end();) {
                    if (it->thread.finished()) {
                        finished.push_back(std::move(*it));
                        it = served_.erase(it);
                    } else {
                        ++it;
                    }
                }
                served_.push_back({connection, worker_thread([this, connection] { serve(connection); })});
            }
            for (auto& s : finished) s.thread.join();
        }
    } catch (const socket_error&) {
        // The listening socket itself failed (out of descriptors, say);
        // accepting on would spin. close() still ends what is served.
    }
}

void tcp_listener::serve(const std::shared_ptr<tcp_connection>& connection) {
    try {
        if (handlers_.connected) handlers_.connected(connection);
        bool wait_for_more = true;
        while (connection->is_open()) {
            auto& in = connection->input();
            if (in.empty() || wait_for_more) {
                if (connection->receive() != receive_status::data) break;
            }
            const size_t before = in.size();
            if (handlers_.execute) {
                handlers_.execute(connection);
            } else {
                in.clear();  // nobody wants the bytes
            }
            wait_for_more = in.empty() || in.size() == before;
        }
    } catch (...) {
        // A failing handler ends this connection only.
    }
    connection->close();
    try {
        if (handlers_.disconnected) handlers_.disconnected(connection);
    } catch (...) {
    }
}

}  // namespace platform::net
