// An IPv4 endpoint as the stack shows it to peers and in connection
// strings: the dotted address and the port. Plain value, any thread.
#pragma once

#include <cstdint>
#include <string>

namespace platform::net {

struct endpoint {
    std::string address;  // dotted IPv4, such as "127.0.0.1"
    uint16_t port = 0;

    friend bool operator==(const endpoint&, const endpoint&) = default;
};

}  // namespace platform::net
