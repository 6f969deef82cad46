// Sockets on Windows (Winsock 2). Each socket reports its network events
// through WSAEventSelect to an event of its own; a waiting thread sleeps in
// WSAWaitForMultipleEvents on that event and on a stop event, which stop()
// sets and nobody resets. WSAEventSelect makes the socket non-blocking, so
// a send that finds no room waits for FD_WRITE the same way. Winsock is
// started once, on first use, and Winsock codes are translated here and
// nowhere else.
#include "platform/net/native_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/net/socket_error.h"
#include "platform/text.h"

namespace platform::net {

namespace {

using clock = std::chrono::steady_clock;

std::string describe(int code) {
    wchar_t* text = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text != nullptr) {
        result = platform::text::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length))
                     .value_or(std::string());
        while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                                   result.back() == '.'))
            result.pop_back();
    }
    if (text != nullptr) ::LocalFree(text);
    if (result.empty()) result = "Winsock error " + std::to_string(code);
    return result;
}

[[noreturn]] void fail(int code, std::string_view what) {
    std::string message = std::string(what) + ": " + describe(code);
    switch (code) {
        case WSAEADDRINUSE: throw bind_error(code, message);
        case WSAECONNREFUSED: throw socket_error(socket_errc::connection_refused, code, message);
        case WSAETIMEDOUT: throw socket_error(socket_errc::timed_out, code, message);
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAENETDOWN:
        case WSAEHOSTDOWN: throw socket_error(socket_errc::unreachable, code, message);
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENETRESET:
        case WSAESHUTDOWN: throw socket_error(socket_errc::connection_reset, code, message);
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
        case WSATRY_AGAIN: throw socket_error(socket_errc::host_not_found, code, message);
        default: throw socket_error(socket_errc::other, code, message);
    }
}

[[noreturn]] void fail_last(std::string_view what) { fail(::WSAGetLastError(), what); }

[[noreturn]] void fail_stopped(std::string_view what) {
    throw socket_error(socket_errc::not_open, 0, std::string(what) + ": the socket is closed");
}

void startup() {
    static const int rc = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (rc != 0) fail(rc, "WSAStartup");
}

sockaddr_in to_sockaddr(const ipv4_address& a) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(a.host);
    sa.sin_port = htons(a.port);
    return sa;
}

endpoint from_sockaddr(const sockaddr_in& sa) { return {to_dotted(ntohl(sa.sin_addr.s_addr)), ntohs(sa.sin_port)}; }

std::optional<clock::time_point> deadline_of(std::optional<std::chrono::milliseconds> limit) {
    if (!limit || *limit > std::chrono::hours(24 * 365)) return std::nullopt;
    return clock::now() + *limit;
}

// Never rounded down, so a wait does not end a fraction early and spin.
DWORD wait_timeout(const std::optional<clock::time_point>& deadline) {
    if (!deadline) return WSA_INFINITE;
    auto left = *deadline - clock::now();
    if (left <= clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<DWORD>(std::min<long long>(ms, WSA_INFINITE - 1));
}

int clamp_int(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX)); }

constexpr long connection_events = FD_READ | FD_WRITE | FD_CLOSE;

}  // namespace

struct native_socket::state {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT socket_event = WSA_INVALID_EVENT;
    WSAEVENT stop_event = WSA_INVALID_EVENT;
    bool stream = false;
    std::atomic<bool> stopped{false};
    // Network events recorded but not yet acted on; the using thread's only.
    long pending = 0;
    int connect_error = 0;

    // Takes ownership of s, also when it throws.
    state(SOCKET s, bool is_stream, long events) : socket(s), stream(is_stream) {
        socket_event = ::WSACreateEvent();
        stop_event = ::WSACreateEvent();
        if (socket_event == WSA_INVALID_EVENT || stop_event == WSA_INVALID_EVENT) {
            int code = ::WSAGetLastError();
            release();
            fail(code, "WSACreateEvent");
        }
        if (::WSAEventSelect(socket, socket_event, events) != 0) {
            int code = ::WSAGetLastError();
            release();
            fail(code, "WSAEventSelect");
        }
    }
    ~state() { release(); }
    state(const state&) = delete;
    state& operator=(const state&) = delete;

    void release() {
        if (socket != INVALID_SOCKET) ::closesocket(socket);
        if (socket_event != WSA_INVALID_EVENT) ::WSACloseEvent(socket_event);
        if (stop_event != WSA_INVALID_EVENT) ::WSACloseEvent(stop_event);
        socket = INVALID_SOCKET;
        socket_event = stop_event = WSA_INVALID_EVENT;
    }

    // Waits until one of `wanted` has been recorded, stop, or the deadline.
    wait_result wait_for(long wanted, const std::optional<clock::time_point>& deadline) {
        for (;;) {
            if (stopped.load()) return wait_result::stopped;
            if ((pending & wanted) != 0) return wait_result::ready;
            WSAEVENT events[2] = {stop_event, socket_event};
            DWORD r = ::WSAWaitForMultipleEvents(2, events, FALSE, wait_timeout(deadline), FALSE);
            if (r == WSA_WAIT_FAILED) fail_last("WSAWaitForMultipleEvents");
            if (r == WSA_WAIT_EVENT_0) return wait_result::stopped;
            if (r == WSA_WAIT_EVENT_0 + 1) {
                WSANETWORKEVENTS recorded{};
                if (::WSAEnumNetworkEvents(socket, socket_event, &recorded) != 0) fail_last("WSAEnumNetworkEvents");
                pending |= recorded.lNetworkEvents;
                if ((recorded.lNetworkEvents & FD_CONNECT) != 0) connect_error = recorded.iErrorCode[FD_CONNECT_BIT];
                continue;
            }
            if (deadline && clock::now() >= *deadline) return wait_result::timed_out;
        }
    }
};

uint32_t resolve_ipv4(std::string_view host) {
    startup();
    const std::string name(host);
    if (name.empty()) throw socket_error(socket_errc::host_not_found, 0, "resolve: empty host name");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr)
        throw socket_error(socket_errc::host_not_found, rc, "resolve " + name + ": " + describe(rc));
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
    startup();
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) fail_last("socket");
    native_socket result(std::make_unique<state>(s, false, FD_READ));
    // Without this, an ICMP "port unreachable" for a datagram we sent makes
    // the next receive fail with WSAECONNRESET; receive_from skips it anyway.
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    return result;
}

native_socket native_socket::tcp() {
    startup();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) fail_last("socket");
    return native_socket(std::make_unique<state>(s, true, FD_ACCEPT));
}

native_socket native_socket::connect(const ipv4_address& to, std::chrono::milliseconds limit) {
    startup();
    const auto deadline = deadline_of(limit);
    const std::string what = "connect to " + to_dotted(to.host) + ":" + std::to_string(to.port);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) fail_last("socket");
    native_socket result(std::make_unique<state>(s, true, FD_CONNECT | connection_events));
    sockaddr_in sa = to_sockaddr(to);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) fail_last(what);
        if (result.state_->wait_for(FD_CONNECT, deadline) == wait_result::timed_out)
            fail(WSAETIMEDOUT, what);
        if (result.state_->connect_error != 0) fail(result.state_->connect_error, what);
    }
    return result;
}

void native_socket::bind_any(uint16_t port) {
    // Without this, another program could bind the same port with
    // SO_REUSEADDR and take our datagrams or connections.
    BOOL exclusive = TRUE;
    if (::setsockopt(state_->socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive) != 0)
        fail_last("SO_EXCLUSIVEADDRUSE");
    sockaddr_in sa = to_sockaddr({INADDR_ANY, port});
    if (::bind(state_->socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        int code = ::WSAGetLastError();
        const std::string what = "bind to port " + std::to_string(port);
        // A port held exclusively by another socket is refused as access
        // denied; for us that is "taken" as well.
        if (code == WSAEACCES) throw bind_error(code, what + ": " + describe(code));
        fail(code, what);
    }
}

void native_socket::listen(int backlog) {
    if (::listen(state_->socket, backlog) != 0) fail_last("listen");
}

uint16_t native_socket::local_port() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(state_->socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) fail_last("getsockname");
    return ntohs(sa.sin_port);
}

endpoint native_socket::peer() const {
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getpeername(state_->socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) fail_last("getpeername");
    return from_sockaddr(sa);
}

void native_socket::set_no_delay() {
    BOOL on = TRUE;
    if (::setsockopt(state_->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on) != 0)
        fail_last("TCP_NODELAY");
}

void native_socket::set_broadcast(bool on) {
    BOOL value = on ? TRUE : FALSE;
    if (::setsockopt(state_->socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value),
                     sizeof value) != 0)
        fail_last("SO_BROADCAST");
}

wait_result native_socket::wait_readable(std::optional<std::chrono::milliseconds> limit) {
    wait_result r = state_->wait_for(FD_READ | FD_ACCEPT | FD_CLOSE, deadline_of(limit));
    // FD_READ and FD_ACCEPT are recorded again after the next receive or
    // accept if more is waiting; FD_CLOSE stays, as the close does.
    if (r == wait_result::ready) state_->pending &= ~(FD_READ | FD_ACCEPT);
    return r;
}

void native_socket::stop() {
    if (state_->stopped.exchange(true)) return;
    ::WSASetEvent(state_->stop_event);
    if (state_->stream) ::shutdown(state_->socket, SD_BOTH);
}

bool native_socket::stopped() const { return state_->stopped.load(); }

std::optional<native_socket> native_socket::accept() {
    sockaddr_in sa{};
    int len = sizeof sa;
    SOCKET s = ::accept(state_->socket, reinterpret_cast<sockaddr*>(&sa), &len);
    if (s == INVALID_SOCKET) {
        switch (int code = ::WSAGetLastError()) {
            case WSAEWOULDBLOCK:
            case WSAECONNRESET:
            case WSAEINTR: return std::nullopt;  // the peer gave up before we took it
            default: fail(code, "accept");
        }
    }
    // The accepted socket inherits the listener's event selection; it gets
    // its own event here before anybody waits on it.
    return native_socket(std::make_unique<state>(s, true, connection_events));
}

std::optional<size_t> native_socket::receive(char* buffer, size_t capacity) {
    int n = ::recv(state_->socket, buffer, clamp_int(capacity), 0);
    if (n >= 0) return static_cast<size_t>(n);
    int code = ::WSAGetLastError();
    if (code == WSAEWOULDBLOCK) return std::nullopt;
    fail(code, "recv");
}

std::optional<datagram_info> native_socket::receive_from(char* buffer, size_t capacity) {
    sockaddr_in from{};
    int len = sizeof from;
    int n = ::recvfrom(state_->socket, buffer, clamp_int(capacity), 0, reinterpret_cast<sockaddr*>(&from), &len);
    datagram_info info;
    if (n >= 0) {
        info.size = static_cast<size_t>(n);
    } else {
        switch (int code = ::WSAGetLastError()) {
            case WSAEMSGSIZE:  // the datagram was longer than the buffer and is gone
                info.size = capacity;
                info.truncated = true;
                break;
            case WSAEWOULDBLOCK:
            case WSAECONNRESET:  // an ICMP answer to an earlier datagram we sent
            case WSAENETRESET:
            case WSAEINTR: return std::nullopt;
            default: fail(code, "recvfrom");
        }
    }
    info.sender = from_sockaddr(from);
    return info;
}

void native_socket::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        if (state_->stopped.load()) fail_stopped("send");
        int n = ::send(state_->socket, bytes.data(), clamp_int(bytes.size()), 0);
        if (n == SOCKET_ERROR) {
            int code = ::WSAGetLastError();
            if (code == WSAEWOULDBLOCK) {
                // FD_WRITE is recorded again once there is room after this
                // failed send; an older record says nothing.
                state_->pending &= ~FD_WRITE;
                if (state_->wait_for(FD_WRITE | FD_CLOSE, std::nullopt) == wait_result::stopped) fail_stopped("send");
                if ((state_->pending & FD_WRITE) == 0) fail(WSAECONNRESET, "send");  // closed while we waited
                continue;
            }
            if (state_->stopped.load()) fail_stopped("send");
            fail(code, "send");
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void native_socket::send_to(const ipv4_address& to, std::string_view payload) {
    sockaddr_in sa = to_sockaddr(to);
    if (::sendto(state_->socket, payload.data(), clamp_int(payload.size()), 0, reinterpret_cast<const sockaddr*>(&sa),
                 sizeof sa) == SOCKET_ERROR)
        fail_last("send to " + to_dotted(to.host) + ":" + std::to_string(to.port));
}

}  // namespace platform::net
