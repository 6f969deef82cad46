// The transport objects a network adapter hands a TCP protocol
// (GetClientPeer / GetServerPeer for the type "TCP"). They say that the
// adapter's transport carries TCP; the protocol opens its sockets through
// platform::net itself.
#pragma once

#include "tether/manager/adapter.h"

namespace tether {

class tcp_client_peer : public transport_peer {};
class tcp_server_peer : public transport_peer {};

}  // namespace tether
