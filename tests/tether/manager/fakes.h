// Fake adapter, protocol and profile for testing the manager and the profile
// base without a network. Each records what was asked of it in a shared log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tether/manager/adapter.h"
#include "tether/manager/manager.h"
#include "tether/manager/profile.h"
#include "tether/manager/protocol.h"
#include "tether/manager/registries.h"

namespace fakes {

using namespace tether;

// What the fakes did, in order; tests compare slices of it.
inline std::vector<std::string>& log() {
    // A function-local static, so every fake and every test in the process appends to one list,
    // created on first use; Registration empties it before each test.
    static std::vector<std::string> entries;
    return entries;
}

class FakeAdapter : public TTetheringAdapter {
public:
    // Counts destructions across all instances, including OtherFakeAdapter ones, since their
    // destructor runs this one too; Registration resets it to zero.
    static inline int destroyed = 0;
    // Shared by every FakeAdapter instance, so changing it changes what each of them reports as
    // its type.
    static inline std::string type_name = "Fake";

    ~FakeAdapter() override { ++destroyed; }
    // The factory Registration hands to TTetheringAdapters under "Fake"; each call yields a fresh
    // adapter.
    static std::unique_ptr<TTetheringAdapter> CreateInstance() { return std::make_unique<FakeAdapter>(); }

    std::string GetAdapterType() const override { return type_name; }
    void DoStartListening() override { log().push_back("listen"); }
    void DoStopListening() override { log().push_back("stop listening"); }
    // No transport exists, so both peer lookups give null.
    std::unique_ptr<transport_peer> GetClientPeer(const std::string&) override { return nullptr; }
    std::unique_ptr<transport_peer> GetServerPeer(const std::string&) override { return nullptr; }
    void PairManager(const TTetheringManagerInfo& m) override { log().push_back("pair " + m.ManagerIdentifier); }
    void UnPairManager(const TTetheringManagerInfo& m) override { log().push_back("unpair " + m.ManagerIdentifier); }
    void SendNotification(const TTetheringManagerInfo& m, const std::string& profile, const std::string& n,
                          const std::string& data) override {
        // Logs the connection string rather than the identifier, so a test can see which address a
        // notification was sent to.
        log().push_back("notify " + m.ConnectionString + " " + profile + " " + n + " " + data);
    }
    void NotifyShutdown() override { log().push_back("shutdown"); }
    void StartProfilesDiscovery(const TTetheringManagerInfo& m, std::uint32_t t) override {
        // Logs the manager identifier and the timeout, for example "discover profiles {…} 5000"
        // after a pairing.
        log().push_back("discover profiles " + m.ManagerIdentifier + " " + std::to_string(t));
    }
    void CancelProfilesDiscovery() override { log().push_back("cancel profiles"); }
};

// A second adapter type, to show that every registered type gets an adapter.
class OtherFakeAdapter : public FakeAdapter {
public:
    // Inherits every logging override and the shared destroyed counter, so two adapters produce
    // two "shutdown" entries and a count of 2.
    static std::unique_ptr<TTetheringAdapter> CreateInstance() { return std::make_unique<OtherFakeAdapter>(); }
    std::string GetAdapterType() const override { return "OtherFake"; }
};

class FakeProtocol : public TTetheringProtocol {
public:
    // Both counters are reset by Registration; a rebuild of a profile's protocols shows as one
    // more created and one more destroyed.
    static inline int created = 0;
    static inline int destroyed = 0;

    FakeProtocol(TTetheringAdapter* a, bool as_client) : TTetheringProtocol(a, as_client) { ++created; }
    ~FakeProtocol() override { ++destroyed; }
    static std::unique_ptr<TTetheringProtocol> CreateInstance(TTetheringAdapter* a, bool as_client) {
        return std::make_unique<FakeProtocol>(a, as_client);
    }

    // Set by StartCommunication and cleared by StopCommunication; tests read it to see whether
    // enabling or disabling reached the protocol.
    bool started = false;
    std::string GetProtocolType() const override { return "FAKEPROTO"; }
    bool GetIsConnected() override { return FIsConnected; }
    void StopCommunication() override { started = false; }
    void StartCommunication() override { started = true; }
    bool Connect(TTetheringConnection&) override { return false; }
    void Disconnect() override {}
    void SendCommand(const TTetheringCommand&) override {}
    void SendCommand(const std::string&) override {}
    void SendCommand(const std::string&, const std::string&) override {}
    void SendCommand(const std::string&, const std::vector<std::string>&) override {}
    void SendData(const std::string&) override {}
    std::string ReadStringData() override { return {}; }
    std::string ReadData() override { return {}; }
    void ReadCommand(TTetheringCommand&) override {}
    bool ReadStream(memory_stream&) override { return false; }
    bool TransferStream(memory_stream&) override { return false; }
    std::string GetConnectionString(const std::string& manager) override {
        return manager.substr(0, manager.find('$')) + "$7777";
    }
};

class FakeProfile : public TTetheringProfile {
public:
    // Declares one implemented pair, protocol FAKEPROTO over adapter type Fake; the tag prefixes
    // each log line so tests can tell several profiles apart.
    explicit FakeProfile(platform::component* owner, std::string tag = "p")
        : TTetheringProfile(owner, {{"FAKEPROTO", "Fake"}}), tag_(std::move(tag)) {}

    std::string GetProfileType() const override { return "FAKEPROFILE"; }
    void OnCommand(TTetheringProtocol*, const TTetheringCommand&, std::vector<TTetheringCommand>&,
                   const platform::net::endpoint&) override {}
    void OnStreamReceived(TTetheringProtocol*, const std::string&, stream_ptr, const std::string&) override {}
    void DisconnectFromManager(const std::string& id) override { log().push_back(tag_ + " disconnect from " + id); }
    bool Connect(const TTetheringProfileInfo& p, const std::string&, const std::string&) override {
        log().push_back(tag_ + " connect " + p.ProfileIdentifier);
        return true;
    }
    // Logs first, then calls the base so its own handling of the disconnect still runs.
    void Disconnect(const TTetheringProfileInfo& p) override {
        log().push_back(tag_ + " disconnect " + p.ProfileIdentifier);
        TTetheringProfile::Disconnect(p);
    }
    void Notify(const std::string& n, const std::string& data) override { log().push_back(tag_ + " notified " + n + " " + data); }

private:
    std::string tag_;
};

// Registers the fake types for one test and removes them afterwards.
struct Registration {
    // Clears the log and all counters so each test counts only its own work, then registers the
    // Fake adapter and FAKEPROTO protocol factories.
    Registration() {
        log().clear();
        FakeAdapter::destroyed = 0;
        FakeProtocol::created = FakeProtocol::destroyed = 0;
        TTetheringAdapters::RegisterAdapter(&FakeAdapter::CreateInstance, "Fake");
        TTetheringProtocols::RegisterProtocol(&FakeProtocol::CreateInstance, "FAKEPROTO");
    }
    ~Registration() {
        // Also unregisters OtherFake, which some tests register themselves, so it does not leak
        // into later tests.
        TTetheringAdapters::UnRegisterAdapter("Fake");
        TTetheringAdapters::UnRegisterAdapter("OtherFake");
        TTetheringProtocols::UnRegisterProtocol("FAKEPROTO");
    }
};

}  // namespace fakes
