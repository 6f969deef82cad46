// What idle accepted connections cost: the accepting TCP protocol holds N
// connected peers that have each made one request and then gone quiet, and
// each iteration sleeps one second while the process's CPU time is counted.
// A connection thread that sleeps until data, close or stop shows as about
// 0% however many connections there are; one that polls does not.
//
//   build/bench/bench/tcp_idle_connections_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_connection.h"
#include "tests/tether/tcp/tcp_adapter.h"
#include "tether/tcp/framing.h"
#include "tether/tcp/protocol.h"
#include "tether/tcp/tcp_peers.h"

namespace {

using namespace std::chrono_literals;
using namespace tether;

using tether::test_support::tcp_adapter;

void IdleAcceptedConnections(benchmark::State& state) {
    tcp_adapter adapter;
    TTetheringTCPProtocol protocol(&adapter, false);
    protocol.OnCommand = [](TTetheringProtocol*, const TTetheringCommand&, std::vector<TTetheringCommand>& replies,
                            const platform::net::endpoint&) {
        replies.push_back(TTetheringCommand::Create(TTetheringCommandType::SendResponse, "RES_OKCON"));
    };
    protocol.set_listen_ports(0, 0);
    protocol.StartCommunication();
    const auto port = static_cast<std::uint16_t>(protocol.ActivePort());

    // One answered request per peer: its connection is accepted and its
    // thread has run before the measuring starts.
    std::vector<std::shared_ptr<platform::net::tcp_connection>> peers;
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto c = platform::net::tcp_connection::connect("127.0.0.1", port, 10s);
        c->write("CON_PROFIL$M#**#P");
        if (tcp::read_data(*c, 10s) != "RES_OKCON$") {
            state.SkipWithError("a peer got no answer");
            return;
        }
        peers.push_back(std::move(c));
    }

    double cpu_seconds = 0;
    double wall_seconds = 0;
    for (auto _ : state) {
        const std::clock_t cpu0 = std::clock();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        cpu_seconds += static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    }
    state.counters["connections"] = static_cast<double>(peers.size());
    state.counters["cpu_percent"] = wall_seconds > 0 ? 100.0 * cpu_seconds / wall_seconds : 0;
    for (auto& c : peers) c->close();
    protocol.StopCommunication();
}

BENCHMARK(IdleAcceptedConnections)
    ->Arg(0)
    ->Arg(200)
    ->Iterations(5)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
