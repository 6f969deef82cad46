#include "tests/platform/net/broadcast_route.h"

#include <winsock2.h>

namespace net_test {

bool broadcast_stays_on_loopback() {
    WSADATA data;
    // On failure, return at once; WSACleanup is owed only after a successful WSAStartup.
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    bool loopback = false;
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        BOOL on = TRUE;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        to.sin_port = htons(9);
        sockaddr_in local{};
        int len = sizeof local;
        // Winsock's setsockopt takes a char pointer, hence the cast. Any failing step leaves
        // false.
        loopback = ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == 0 &&
                   ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                   ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                   local.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        ::closesocket(s);
    }
    ::WSACleanup();
    return loopback;
}

}  // namespace net_test
