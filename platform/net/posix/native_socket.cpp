// Sockets on POSIX systems. A thread waits in poll() on its socket and on
// the read end of a wake pipe; stop() writes one byte into the pipe and
// nobody ever reads it, so every later wait returns at once as well.
// errno values are translated here and nowhere else.
#include "platform/net/native_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/net/socket_error.h"

namespace platform::net {

namespace {

using clock = std::chrono::steady_clock;

// Turns an errno value into the system's message text for every failure message here.
std::string describe(int code) { return std::error_code(code, std::system_category()).message(); }

// Maps each errno to the stack's kinds: EADDRINUSE alone becomes bind_error, the rest socket_error
// with a socket_errc, anything unlisted other; the message is the operation, a colon and the
// system text, as in "bind to port 5000: " followed by that text.
[[noreturn]] void fail(int code, std::string_view what) {
    std::string message = std::string(what) + ": " + describe(code);
    switch (code) {
        case EADDRINUSE: throw bind_error(code, message);
        case ECONNREFUSED: throw socket_error(socket_errc::connection_refused, code, message);
        case ETIMEDOUT: throw socket_error(socket_errc::timed_out, code, message);
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN: throw socket_error(socket_errc::unreachable, code, message);
        case ECONNRESET:
        case ECONNABORTED:
        case EPIPE: throw socket_error(socket_errc::connection_reset, code, message);
        default: throw socket_error(socket_errc::other, code, message);
    }
}

// errno is passed by value here, before building the message can change it.
[[noreturn]] void fail_last(std::string_view what) { fail(errno, what); }

// Code 0 marks a failure caused by stop(), not by the system.
[[noreturn]] void fail_stopped(std::string_view what) {
    throw socket_error(socket_errc::not_open, 0, std::string(what) + ": the socket is closed");
}

sockaddr_in to_sockaddr(const ipv4_address& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.host);
    sa.sin_port = htons(a.port);
    return sa;
}

endpoint from_sockaddr(const sockaddr_in& sa) { return {to_dotted(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port)}; }

// Milliseconds for poll(): -1 without a deadline, never rounded down, so a
// wait does not end a fraction of a millisecond early and spin once more.
int poll_timeout(const std::optional<clock::time_point>& deadline) {
    // Example: 2.3 ms left gives 3, so poll does not return at 2 ms and loop once more; a
    // remainder above INT_MAX ms is clamped.
    if (!deadline) return -1;
    auto left = *deadline - clock::now();
    if (left <= clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Limits longer than this are taken as none, which also keeps the deadline
// arithmetic from overflowing for milliseconds::max().
std::optional<clock::time_point> deadline_of(std::optional<std::chrono::milliseconds> limit) {
    // A year is the cut-off, far below where now() + limit could overflow.
    if (!limit || *limit > std::chrono::hours(24 * 365)) return std::nullopt;
    return clock::now() + *limit;
}

void set_blocking(int fd, bool blocking) {
    // The flags are read first so that only O_NONBLOCK changes and every other flag stays.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) fail_last("fcntl");
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) < 0) fail_last("fcntl");
}

}  // namespace

// Owns three descriptors, the socket and both ends of the wake pipe; stopped is atomic because
// stop() may run on a thread other than the waiting one.
struct native_socket::state {
    int fd = -1;
    int wake_read = -1;
    int wake_write = -1;
    bool stream = false;
    std::atomic<bool> stopped{false};

    // Takes ownership of fd, also when it throws.
    state(int socket_fd, bool is_stream) : fd(socket_fd), stream(is_stream) {
        int pipe_fds[2];
        // Non-blocking pipe ends let stop()'s single write never block; close-on-exec matches the
        // sockets.
        if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            int code = errno;
            ::close(fd);
            fail(code, "pipe2");
        }
        wake_read = pipe_fds[0];
        wake_write = pipe_fds[1];
    }
    ~state() {
        ::close(fd);
        ::close(wake_read);
        ::close(wake_write);
    }
    state(const state&) = delete;
    state& operator=(const state&) = delete;
};

uint32_t resolve_ipv4(std::string_view host) {
    const std::string name(host);
    // An empty name is rejected with the same error kind as an unknown host.
    if (name.empty()) throw socket_error(socket_errc::host_not_found, 0, "resolve: empty host name");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // The socket type keeps the list to stream entries so duplicates per protocol drop out; only
    // the first result's address is used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        // EAI_SYSTEM means the reason is in errno; other codes get their text from gai_strerror.
        std::string why = rc == EAI_SYSTEM ? describe(errno) : ::gai_strerror(rc);
        throw socket_error(socket_errc::host_not_found, rc, "resolve " + name + ": " + why);
    }
    uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return address;
}

native_socket::native_socket() = default;
native_socket::native_socket(std::unique_ptr<state> s) : state_(std::move(s)) {}
native_socket::native_socket(native_socket&&) noexcept = default;
native_socket& native_socket::operator=(native_socket&&) noexcept = default;
native_socket::~native_socket() = default;

native_socket native_socket::udp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail_last("socket");
    return native_socket(std::make_unique<state>(fd, false));
}

native_socket native_socket::tcp() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail_last("socket");
    // Wrapped before setsockopt, so a throw there closes the descriptor through state's
    // destructor.
    native_socket s(std::make_unique<state>(fd, true));
    // A listening port whose last connections linger in TIME_WAIT (a peer
    // that just left) must be usable at once. On Linux this never lets two
    // listeners share a port, so a port in use is still refused.
    int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) fail_last("SO_REUSEADDR");
    return s;
}

native_socket native_socket::connect(const ipv4_address& to, std::chrono::milliseconds limit) {
    int fd0 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd0 < 0) fail_last("socket");
    // Wrapped at once, so every throw below closes the socket through state's destructor.
    native_socket s(std::make_unique<state>(fd0, true));
    const int fd = s.state_->fd;
    const auto deadline = deadline_of(limit);
    const std::string what = "connect to " + to_dotted(to.host) + ":" + std::to_string(to.port);
    // Non-blocking only while connecting, so poll can bound the attempt by the deadline; blocking
    // mode is restored before returning.
    set_blocking(fd, false);
    sockaddr_in sa = to_sockaddr(to);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect, and after EINTR the attempt
        // goes on in the background; both continue to poll for the outcome.
        if (errno != EINPROGRESS && errno != EINTR) fail_last(what);
        for (;;) {
            pollfd p{fd, POLLOUT, 0};
            int r = ::poll(&p, 1, poll_timeout(deadline));
            // An interrupted poll restarts, and poll_timeout recomputes what is left of the same
            // deadline.
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) fail_last(what);
            // Reported as timed_out with ETIMEDOUT's text, the same as a timeout the system
            // reports.
            if (r == 0) throw socket_error(socket_errc::timed_out, ETIMEDOUT, what + ": " + describe(ETIMEDOUT));
            break;
        }
        int error = 0;
        socklen_t len = sizeof error;
        // Writability only says the attempt has ended; SO_ERROR says how, so a refused connection
        // reaches fail as ECONNREFUSED and becomes connection_refused.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) fail_last(what);
        if (error != 0) fail(error, what);
    }
    set_blocking(fd, true);
    return s;
}

void native_socket::bind_any(uint16_t port) {
    // Port 0 lets the system pick one; local_port() reports which afterwards.
    sockaddr_in sa = to_sockaddr({INADDR_ANY, port});
    if (::bind(state_->fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        fail_last("bind to port " + std::to_string(port));
}

void native_socket::listen(int backlog) {
    if (::listen(state_->fd, backlog) != 0) fail_last("listen");
    // accept() after poll() must not block when the peer gave up meanwhile.
    set_blocking(state_->fd, false);
}

uint16_t native_socket::local_port() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(state_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) fail_last("getsockname");
    return ntohs(sa.sin_port);
}

endpoint native_socket::peer() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(state_->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) fail_last("getpeername");
    return from_sockaddr(sa);
}

void native_socket::set_no_delay() {
    int on = 1;
    if (::setsockopt(state_->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) fail_last("TCP_NODELAY");
}

void native_socket::set_broadcast(bool on) {
    int value = on ? 1 : 0;
    if (::setsockopt(state_->fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) fail_last("SO_BROADCAST");
}

wait_result native_socket::wait_readable(std::optional<std::chrono::milliseconds> limit) {
    const auto deadline = deadline_of(limit);
    for (;;) {
        // An already stopped socket returns at once; this also covers a stop() made before the
        // first wait.
        if (state_->stopped.load()) return wait_result::stopped;
        // The pipe's read end becomes readable only through stop(), and since it is never read it
        // stays readable.
        pollfd fds[2] = {{state_->fd, POLLIN, 0}, {state_->wake_read, POLLIN, 0}};
        int r = ::poll(fds, 2, poll_timeout(deadline));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail_last("poll");
        }
        // Stop wins over readiness: with both set the result is stopped.
        if (fds[1].revents != 0) return wait_result::stopped;
        if (fds[0].revents != 0) return wait_result::ready;
        // Without events the loop ends only once the deadline has passed; since poll_timeout
        // rounds up, a poll that returns 0 normally lands past it.
        if (deadline && clock::now() >= *deadline) return wait_result::timed_out;
    }
}

void native_socket::stop() {
    // exchange lets only the first caller write the byte and shut down; later calls return at
    // once.
    if (state_->stopped.exchange(true)) return;
    const char byte = 1;
    // The pipe is empty and never read, so this write cannot block or fail
    // for want of room.
    [[maybe_unused]] auto written = ::write(state_->wake_write, &byte, 1);
    // Shutting a TCP connection both ways fails a send blocked in another thread and tells the
    // peer; a UDP socket relies on the pipe alone.
    if (state_->stream) ::shutdown(state_->fd, SHUT_RDWR);
}

bool native_socket::stopped() const { return state_->stopped.load(); }

std::optional<native_socket> native_socket::accept() {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // accept4 sets close-on-exec in the same call that creates the descriptor.
    int fd = ::accept4(state_->fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
            case EINTR:
            case ECONNABORTED:
            // Each of these leaves the listener intact, so the caller can wait for the next
            // connection.
            case EPROTO: return std::nullopt;  // the peer gave up before we took it
            default: fail_last("accept");
        }
    }
    // The accepted socket gets its own wake pipe, so stopping the listener leaves it running.
    native_socket accepted(std::make_unique<state>(fd, true));
    // Some systems hand the listener's O_NONBLOCK on; sends here block.
    set_blocking(fd, true);
    return accepted;
}

std::optional<size_t> native_socket::receive(char* buffer, size_t capacity) {
    for (;;) {
        // MSG_DONTWAIT makes this one call non-blocking on a blocking socket, so readiness that
        // vanished yields nullopt rather than a hang; a return of 0 is the peer's close.
        ssize_t n = ::recv(state_->fd, buffer, capacity, MSG_DONTWAIT);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        fail_last("recv");
    }
}

std::optional<datagram_info> native_socket::receive_from(char* buffer, size_t capacity) {
    sockaddr_in from{};
    iovec iov{buffer, capacity};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = ::recvmsg(state_->fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
        switch (errno) {
            case EAGAIN:
#if EWOULDBLOCK != EAGAIN
            case EWOULDBLOCK:
#endif
            case EINTR:
            case ECONNREFUSED:  // an ICMP answer to an earlier datagram we sent
                return std::nullopt;
            default: fail_last("recvmsg");
        }
    }
    datagram_info info;
    info.size = static_cast<size_t>(n);
    // MSG_TRUNC in msg_flags marks a datagram longer than capacity, whose bytes callers must not
    // use.
    info.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    info.sender = from_sockaddr(from);
    return info;
}

void native_socket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // Checked each round, so a stop() between partial sends ends the loop with not_open
        // instead of another send.
        if (state_->stopped.load()) fail_stopped("send");
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, hence connection_reset, instead
        // of a signal; send may take only part of the bytes, and the rest goes next round.
        ssize_t n = ::send(state_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A send that fails because stop() shut the connection down is reported as not_open,
            // not as the system's error.
            if (state_->stopped.load()) fail_stopped("send");
            fail_last("send");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void native_socket::send_to(const ipv4_address& to, std::string_view payload) {
    sockaddr_in sa = to_sockaddr(to);
    for (;;) {
        ssize_t n = ::sendto(state_->fd, payload.data(), payload.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        // A datagram is sent whole or fails, so unlike send_all there is no loop over partial
        // sends.
        if (n >= 0) return;
        if (errno == EINTR) continue;
        fail_last("send to " + to_dotted(to.host) + ":" + std::to_string(to.port));
    }
}

}  // namespace platform::net
