// The errors of the socket layer. Each platform translates its own error
// codes into these once (posix/ and win32/ native_socket.cpp), so nothing
// above platform/net ever sees an errno or a Winsock code. bind_error is
// its own type because callers probe port after port and must tell "this
// port is taken" from every other failure.
#pragma once

#include <stdexcept>
#include <string>

namespace platform::net {

// What went wrong, independent of the operating system.
enum class socket_errc {
    other,
    address_in_use,      // bind: the port is taken (always a bind_error)
    connection_refused,  // nobody listens there
    timed_out,           // the time limit of a connect passed
    unreachable,         // no route to the host or network
    host_not_found,      // name resolution gave no IPv4 address
    connection_reset,    // the peer broke the connection
    not_open,            // the object was closed, or never opened
};

class socket_error : public std::runtime_error {
public:
    // os_code is the platform's own code (errno, a Winsock or resolver
    // code), 0 where there is none; it is kept for messages and logs only.
    socket_error(socket_errc kind, int os_code, const std::string& message)
        : std::runtime_error(message), kind_(kind), os_code_(os_code) {}

    socket_errc kind() const { return kind_; }
    int os_code() const { return os_code_; }

private:
    socket_errc kind_;
    int os_code_;
};

// The port could not be bound because it is in use.
class bind_error : public socket_error {
public:
    bind_error(int os_code, const std::string& message)
        : socket_error(socket_errc::address_in_use, os_code, message) {}
};

}  // namespace platform::net
