// A manager whose network adapter's communication thread is driven by hand:
// no socket, no thread. Datagrams go in through DoUDPRead / ProcessResponse
// on the test's (main) thread; what the thread sends and what the adapter
// reports is recorded in order.
#pragma once

#include <string>
#include <vector>

#include "tether/manager/manager.h"
#include "tether/network/communication_thread.h"
#include "tether/network/network_adapter.h"

namespace net_test {

using namespace tether;

// Records every report in the form "DoX arg arg ...", then passes it on to
// the manager as the real adapter does. Never listens.
class recording_adapter : public TTetheringNetworkAdapter {
public:
    std::vector<std::string> reports;

    void DoStartListening() override {}
    void DoStopListening() override {}
    void NotifyShutdown() override {}
    void StartProfilesDiscovery(const TTetheringManagerInfo& m, std::uint32_t t) override {
        reports.push_back("StartProfilesDiscovery " + m.ConnectionString + " " + std::to_string(t));
    }
    void DoNewManager(const TTetheringManagerInfo& m) override {
        reports.push_back("DoNewManager " + describe(m));
        TTetheringAdapter::DoNewManager(m);
    }
    void DoUnPairManager(const TTetheringManagerInfo& m) override {
        reports.push_back("DoUnPairManager " + describe(m));
        TTetheringAdapter::DoUnPairManager(m);
    }
    void DoPairedFromLocal(const std::string& id, const std::string& name, const std::string& text,
                           const std::string& conn) override {
        reports.push_back("DoPairedFromLocal " + id + " " + name + " " + text + " " + conn);
        TTetheringAdapter::DoPairedFromLocal(id, name, text, conn);
    }
    void DoPairedToRemote(const std::string& id, const std::string& name, const std::string& text,
                          const std::string& conn) override {
        reports.push_back("DoPairedToRemote " + id + " " + name + " " + text + " " + conn);
        TTetheringAdapter::DoPairedToRemote(id, name, text, conn);
    }
    void DoAuthErrorFromLocal(const std::string& id) override {
        reports.push_back("DoAuthErrorFromLocal " + id);
        TTetheringAdapter::DoAuthErrorFromLocal(id);
    }
    void DoAuthErrorFromRemote(const std::string& id) override {
        reports.push_back("DoAuthErrorFromRemote " + id);
        TTetheringAdapter::DoAuthErrorFromRemote(id);
    }
    void DoRemoteManagerShutdown(const std::string& id) override {
        reports.push_back("DoRemoteManagerShutdown " + id);
        TTetheringAdapter::DoRemoteManagerShutdown(id);
    }
    void DoRequestManagerPassword(const std::string& id, std::string& password) override {
        reports.push_back("DoRequestManagerPassword " + id);
        TTetheringAdapter::DoRequestManagerPassword(id, password);
    }
    void DoLaunchNotification(const std::string& profile, const std::string& n, const std::string& data) override {
        reports.push_back("DoLaunchNotification " + profile + " " + n + " " + data);
    }
    std::vector<std::string> discovered() {
        platform::lock_guard g(FRemoteManagersLock);
        std::vector<std::string> out;
        for (const auto& m : FRemoteManagers) out.push_back(describe(m));
        return out;
    }

    static std::string describe(const TTetheringManagerInfo& m) {
        return m.ManagerIdentifier + " " + m.ManagerName + " " + m.ManagerText + " " + m.ConnectionString;
    }
};

// The communication thread with its sockets replaced by a record of what
// it would have sent.
class recording_thread : public TTetheringNetworkManagerCommunicationThread {
public:
    using TTetheringNetworkManagerCommunicationThread::TTetheringNetworkManagerCommunicationThread;
    std::vector<std::string> sent;

protected:
    void send_datagram(const std::string& host, std::uint16_t port, const std::string& payload) override {
        sent.push_back("to " + host + ":" + std::to_string(port) + " " + payload);
    }
    void broadcast_datagram(const std::string& payload) override { sent.push_back("broadcast " + payload); }
};

// A manager "TetheringManager1" / "BarcodeReceiverManager" with a recording
// adapter and a hand-driven thread.
struct machine {
    TTetheringManager manager;
    recording_adapter* adapter;
    recording_thread thread;
    std::vector<const TTetheringProfileInfoList*> profile_lists;
    std::vector<TTetheringProfileInfoList> received_lists;

    machine() : adapter(make_adapter(manager)), thread(adapter, nullptr) {
        thread.FNotifyEndProfileDiscovery = [this](const TTetheringProfileInfoList* l) {
            received_lists.push_back(l ? *l : TTetheringProfileInfoList{});
        };
    }
    const std::string& id() const { return manager.Identifier(); }
    // A datagram from address:port.
    void from(const std::string& address, std::uint16_t port, const std::string& payload) {
        thread.DoUDPRead(payload, platform::net::endpoint{address, port});
    }

private:
    static recording_adapter* make_adapter(TTetheringManager& m) {
        m.SetName("TetheringManager1");
        m.SetText("BarcodeReceiverManager");
        auto a = std::make_unique<recording_adapter>();
        recording_adapter* raw = a.get();
        m.RegisterAdapter(std::move(a));
        return raw;
    }
};

}  // namespace net_test
