// An adapter that hands out TCP peers (or none, for an adapter without
// TCP) and does nothing else: enough for a TCP protocol or an application
// profile on loopback, without the network adapter's broadcasts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tether/manager/adapter.h"
#include "tether/tcp/tcp_peers.h"

namespace tether::test_support {

class tcp_adapter : public TTetheringAdapter {
public:
    explicit tcp_adapter(bool carries_tcp = true) : carries_tcp_(carries_tcp) {}
    std::string GetAdapterType() const override { return "Network"; }
    void DoStartListening() override {}
    void DoStopListening() override {}
    std::unique_ptr<transport_peer> GetClientPeer(const std::string& id) override {
        if (!carries_tcp_ || id != "TCP") return nullptr;
        return std::make_unique<tcp_client_peer>();
    }
    std::unique_ptr<transport_peer> GetServerPeer(const std::string& id) override {
        if (!carries_tcp_ || id != "TCP") return nullptr;
        return std::make_unique<tcp_server_peer>();
    }
    void PairManager(const TTetheringManagerInfo&) override {}
    void UnPairManager(const TTetheringManagerInfo&) override {}
    void SendNotification(const TTetheringManagerInfo&, const std::string&, const std::string&,
                          const std::string&) override {}
    void NotifyShutdown() override {}
    void StartProfilesDiscovery(const TTetheringManagerInfo&, std::uint32_t) override {}
    void CancelProfilesDiscovery() override {}

private:
    bool carries_tcp_;
};

}  // namespace tether::test_support
