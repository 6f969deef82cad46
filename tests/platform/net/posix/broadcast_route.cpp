#include "tests/platform/net/broadcast_route.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net_test {

bool broadcast_stays_on_loopback() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    int on = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    // Nothing is sent, so the port number only has to be valid.
    to.sin_port = htons(9);
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // Any failing step gives false. SO_BROADCAST must be on before connecting to a broadcast
    // address.
    bool loopback = ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                    ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                    local.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    ::close(fd);
    return loopback;
}

}  // namespace net_test
