// Whether a broadcast from this process would stay on this machine.
#pragma once

namespace net_test {

// True when a datagram to 255.255.255.255 would go out through loopback
// with 127.0.0.1 as its source, as inside scripts/netns-run. Asks the
// routing table only (a connected UDP socket); nothing is sent.
bool broadcast_stays_on_loopback();

}  // namespace net_test
