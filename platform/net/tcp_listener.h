// A TCP listener on one port of all local IPv4 addresses that serves every
// accepted connection on a thread of its own. Each connection gets one
// shared tcp_connection handle, and the handlers see that same handle:
// connected once, then execute whenever unread bytes are waiting, then
// disconnected once after the connection has closed.
//
// Threads: open() and close() on the owning thread (usually the main
// thread), never from a handler. The handlers run on the connection's
// thread; several connections run their handlers at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/native_socket.h"
#include "platform/net/tcp_connection.h"
#include "platform/thread.h"
#include "platform/thread_annotations.h"

namespace platform::net {

class tcp_listener {
public:
    // The listen backlog of every listener.
    static constexpr int backlog = 15;

    using handler = std::function<void(const std::shared_ptr<tcp_connection>&)>;
    struct handlers {
        handler connected;
        // Called when input() holds bytes: at once when they arrive, and
        // again straight away while a call leaves input() neither empty nor
        // at the size it found. A call that leaves the size alone is not
        // repeated until more bytes arrive, so a handler that waits for a
        // whole message never spins. Between calls the connection thread
        // sleeps in receive; nothing wakes it on a timer. The connection
        // ends when the peer closes, a handler closes it or throws.
        handler execute;
        handler disconnected;
    };

    explicit tcp_listener(handlers h);
    // Closes (see close()).
    ~tcp_listener();
    tcp_listener(const tcp_listener&) = delete;
    tcp_listener& operator=(const tcp_listener&) = delete;

    // Listens on `port` (0: an ephemeral one) on all IPv4 addresses with
    // the backlog above, without address reuse (exclusively on Windows),
    // and starts accepting. Throws bind_error when the port is taken,
    // socket_error for anything else (also when already open); the
    // listener then stays closed.
    void open(uint16_t port);

    // Closes the listening socket and every accepted connection, wakes
    // their threads and waits for all of them, running the main thread's
    // hand-overs meanwhile when called there. Each connection's
    // disconnected handler has run when this returns. Does nothing when
    // closed.
    void close();

    bool is_open() const { return listening_.valid(); }
    // The listening port; 0 when closed.
    uint16_t port() const { return port_; }

    // The connections being served now. Any thread.
    std::vector<std::shared_ptr<tcp_connection>> connections() const;

private:
    struct served {
        std::shared_ptr<tcp_connection> connection;
        worker_thread thread;
    };

    void accept_loop();
    void serve(const std::shared_ptr<tcp_connection>& connection);

    const handlers handlers_;
    native_socket listening_;
    uint16_t port_ = 0;
    worker_thread acceptor_;
    mutable mutex served_mutex_;
    std::vector<served> served_ GUARDED_BY(served_mutex_);
};

}  // namespace platform::net
