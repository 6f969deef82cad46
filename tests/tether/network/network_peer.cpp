// One side of the two-host scenario (tests/e2e/two_hosts.sh): run as
// "server" on host A (10.199.0.1) and as "phone" on host B (10.199.0.2) of
// scripts/netns-pair. The phone finds the server by broadcast, pairs, asks
// for profiles, notifies, checks that its own internal commands are not
// honoured from another host, unpairs, pairs again and shuts down; the
// server checks what it saw of all that. Exit 0 when all held.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "tests/tether/network/scenario.h"

namespace {

using namespace tether;
using namespace net_test;

const std::string server_address = "10.199.0.1";
const std::string phone_address = "10.199.0.2";

int failures = 0;

bool check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    if (!ok) ++failures;
    return ok;
}

bool eventually_long(const std::function<bool()>& pred) { return eventually(pred, std::chrono::seconds(30)); }

int run_server() {
    node a("TetheringManager1", "BarcodeReceiverManager");
    check(a.adapter->UDPPort() == 2020, "server listens on 2020");
    if (!check(eventually_long([&] { return !a.paired_from_local.empty(); }), "phone paired")) return 1;
    const std::string phone = a.paired_from_local[0].substr(0, a.paired_from_local[0].find(' '));
    check(a.paired_from_local[0] == phone + " " + phone_address + "$2020", "phone paired from its listening port");
    check(a.manager->LocalConnectionString() == server_address + "$2020", "server learned how the phone sees it");
    check(eventually_long([&] { return !a.profile_lists.empty() && a.profile_lists[0].has_value(); }),
          "phone's profile list arrived");
    check(eventually_long([&] { return !a.adapter->notifications().empty(); }), "notification arrived");
    check(!a.adapter->notifications().empty() && a.adapter->notifications()[0] == "{PROFILE} NOT_SNDRES code-123",
          "notification fields");
    check(eventually_long([&] { return !a.unpaired.empty(); }), "phone unpaired");
    check(!a.unpaired.empty() && a.unpaired[0] == phone + " " + phone_address + "$2020", "unpairing names the phone");
    check(eventually_long([&] { return a.paired_from_local.size() == 2; }), "phone paired again");
    check(eventually_long([&] { return !a.shutdowns.empty(); }), "phone shutdown heard");
    check(!a.shutdowns.empty() && a.shutdowns[0] == phone, "shutdown names the phone");
    check(!a.manager->IsPaired(phone), "phone no longer paired");
    return failures == 0 ? 0 : 1;
}

int run_phone() {
    node b("PhoneManager", "Phone");
    check(b.adapter->UDPPort() == 2020, "phone listens on 2020");
    // The server may start a moment later: discover until it answers.
    std::optional<TTetheringManagerInfo> server;
    for (int attempt = 0; attempt < 20 && !server; ++attempt) {
        const size_t before = b.discoveries.size();
        b.manager->DiscoverManagers(1000);
        eventually_long([&] { return b.discoveries.size() > before; });
        for (const auto& m : b.discoveries.back()) {
            if (m.ManagerText == "BarcodeReceiverManager") server = m;
        }
    }
    if (!check(server.has_value(), "server discovered by broadcast")) return 1;
    check(server->ConnectionString == server_address + "$2020", "server's connection string");
    check(b.discoveries.back().size() == 1, "phone does not list itself");
    check(b.manager->LocalConnectionString() == phone_address + "$2020", "phone learned its own connection string");

    b.manager->PairManager(*server);
    if (!check(eventually_long([&] { return !b.paired_to_remote.empty(); }), "paired to the server")) return 1;
    check(eventually_long([&] { return !b.profile_lists.empty() && b.profile_lists[0].has_value(); }),
          "server's profile list arrived");

    b.manager->SendNotification(server->ManagerIdentifier, "{PROFILE}", "NOT_SNDRES", "code-123");

    // Internal commands sent from this host must be ignored by the server:
    // had it obeyed, its notification would come before the discovery reply.
    raw_peer raw;
    raw.socket.send_to(server_address, 2020,
                       "TetheringStartNotification|" + phone_address + "$" + std::to_string(raw.socket.port()) +
                           "|x|y|z");
    raw.socket.send_to(server_address, 2020, "TetheringStartDiscoverManagers");
    raw.socket.send_to(server_address, 2020, "TetheringDiscoverManagers");
    const auto first = raw.next(false);
    check(first && first->rfind("TetheringServerDiscovered|", 0) == 0, "internal commands from another host ignored");

    b.manager->UnPairManager(server->ManagerIdentifier);
    b.manager->PairManager(*server);
    check(eventually_long([&] { return b.paired_to_remote.size() == 2; }), "paired again");
    return failures == 0 ? 0 : 1;  // the manager's destruction broadcasts the shutdown
}

}  // namespace

int main(int argc, char** argv) {
    platform::main_thread::attach();
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "server") return run_server();
    if (role == "phone") return run_phone();
    std::fprintf(stderr, "usage: network_peer server|phone\n");
    return 2;
}
