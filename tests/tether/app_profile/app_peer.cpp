// One side of the two-host application profile scenario
// (tests/e2e/two_hosts.sh): "server" on host A (10.199.0.1) is the
// receiver, "phone" on host B (10.199.0.2) finds it, pairs, sends codes,
// connects as a profile and sends a stream. Exit 0 when all held.
#include <cstdio>
#include <string>

#include "tests/tether/app_profile/app_scenario.h"

namespace {

using namespace tether;
using namespace app_scenario;

int failures = 0;

bool check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    if (!ok) ++failures;
    return ok;
}

const std::string codes[] = {"4006381333931", "\xC3\xA9", "", std::string(5000, '7')};

int run_server() {
    station receiver("BarcodeReceiverManager", "BarcodeReceiver", "Scanner");
    if (!check(eventually([&] { return receiver.strings.size() == 4; }, std::chrono::seconds(60)), "four codes"))
        return 1;
    for (size_t i = 0; i < 4; ++i) check(receiver.strings[i] == codes[i], "code arrived exactly");
    check(eventually([&] { return receiver.profile->GetConnectedProfiles().size() == 1; }, std::chrono::seconds(30)),
          "connected back to the phone");
    check(eventually([&] { return receiver.streams.size() == 1; }, std::chrono::seconds(30)) &&
              receiver.streams[0] == "stream from B",
          "stream arrived");
    // Wait for the phone to go, so that it is not cut off mid-exchange.
    eventually([&] { return receiver.manager->PairedManagersSnapshot().empty(); }, std::chrono::seconds(30));
    return failures == 0 ? 0 : 1;
}

int run_phone() {
    station phone("PhoneManager", "PhoneScanner", "Scanner");
    if (!check(phone.pair_with("BarcodeReceiverManager"), "paired with the receiver")) return 1;
    TTetheringProfileInfo p;
    if (!check(eventually([&] { return phone.find("BarcodeReceiver", p); }), "receiver's profile known")) return 1;
    check(p.AllowedConnections.size() == 1 && p.AllowedConnections[0].Connection.rfind("10.199.0.1$", 0) == 0,
          "receiver reached on host A");
    // Connect first: a receiver that already fetched values holds a
    // connection to us and does not connect back. It connects back only once
    // its own profile discovery has told it about us; until it has, connect
    // again.
    const auto connected_back = [&] {
        for (const auto& ids : phone.profile->ConnectedManagerProfileIds()) {
            if (ids.first == p.ProfileIdentifier) return true;
        }
        return false;
    };
    bool back = false;
    for (int attempt = 0; attempt < 20 && !back; ++attempt) {
        if (attempt > 0) phone.profile->Disconnect(p);
        if (!phone.profile->Connect(p, "", "")) continue;
        for (int i = 0; i < 5 && !(back = connected_back()); ++i) {
            platform::main_thread::wait_pumping([] { return false; }, std::chrono::milliseconds(100));
        }
    }
    check(back, "connected as a profile, and connected back to");
    // The fetch happens on a connection thread; wake the waiting main thread.
    phone.profile->on_temp_resource_served = [] { platform::main_thread::wake(); };
    for (const std::string& code : codes) {
        phone.profile->SendString(p, "Scan", code);
        check(eventually([&] { return phone.profile->Resources().Count() == 0; }), "value fetched by the receiver");
    }
    check(phone.profile->SendStream(p, "Photo", std::make_shared<memory_stream>("stream from B")), "stream sent");
    return failures == 0 ? 0 : 1;  // the manager's destruction announces the shutdown
}

}  // namespace

int main(int argc, char** argv) {
    platform::main_thread::attach();
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "server") return run_server();
    if (role == "phone") return run_phone();
    std::fprintf(stderr, "usage: app_peer server|phone\n");
    return 2;
}
