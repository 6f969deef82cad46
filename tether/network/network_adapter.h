// TTetheringNetworkAdapter ("Network"): how a manager works over the local
// IPv4 network. It owns the communication thread, which owns the listening
// socket and does all pairing; every request of the manager becomes an
// internal-command datagram sent from the adapter's announcement socket to
// the listening port on 127.0.0.1, so the receive thread is the only thread
// that ever changes pairing state. The adapter itself only broadcasts the
// two announcements ("TetheringNewManager", "TetheringShutdown").
//
// Threads: every operation on the main thread (the manager calls them).
// The base's reports arrive from the receive thread as described in
// communication_thread.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/udp_socket.h"
#include "platform/thread.h"
#include "tether/manager/adapter.h"
#include "tether/network/communication_thread.h"
#include "tether/network/log.h"

namespace tether {

class TTetheringNetworkAdapter : public TTetheringAdapter {
public:
    TTetheringNetworkAdapter();
    // Ends a remaining communication thread without announcing a shutdown
    // (the manager announces it before destroying its adapters).
    ~TTetheringNetworkAdapter() override;

    static std::unique_ptr<TTetheringAdapter> CreateInstance();

    std::string GetAdapterType() const override { return "Network"; }

    // Starts the communication thread, waits until it has tried to bind,
    // opens the announcement socket and broadcasts "TetheringNewManager".
    // Does nothing when already listening. When no port from 2020 to 2040
    // is free it throws ETetheringException "no free UDP port from 2020 to
    // 2040" and stays not listening, having sent nothing; any other socket
    // error while binding or opening passes through, also leaving the
    // adapter not listening. An error while announcing passes through with
    // the adapter listening.
    void DoStartListening() override;
    // Broadcasts "TetheringShutdown", ends the thread, closes the
    // announcement socket. Does nothing when not listening.
    void DoStopListening() override;

    std::unique_ptr<transport_peer> GetClientPeer(const std::string& ProtocolId) override;
    std::unique_ptr<transport_peer> GetServerPeer(const std::string& ProtocolId) override;

    // The requests below go to the communication thread as internal
    // commands. While not listening there is no thread to address: they
    // send nothing (a discovery then simply finds nobody).
    void PairManager(const TTetheringManagerInfo& ARemoteManager) override;
    void UnPairManager(const TTetheringManagerInfo& ARemoteManager) override;
    void SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                          const std::string& ANotification, const std::string& Data) override;
    // 21 "TetheringShutdown" datagrams. Called by the manager's destructor
    // too, so it never throws: a failed send is dropped. Nothing when not
    // listening.
    void NotifyShutdown() override;
    void StartManagersDiscovery(std::uint32_t TimeOut) override;
    void StartManagersAutoConnect(std::uint32_t TimeOut) override;
    void StartProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager, std::uint32_t TimeOut) override;
    // A running profile-discovery timer ends by itself or when the list
    // arrives.
    void CancelProfilesDiscovery() override {}

    static void Log(const std::string& AMessage) { TTetheringLog::Log(AMessage); }
    static void RegisterLog(TTetheringLog::TTetheringDoLog ALog) { TTetheringLog::RegisterLog(std::move(ALog)); }

    bool Listening() const { return FCommunicationThread != nullptr; }
    // The communication thread's listening port; 0 when not listening.
    std::uint16_t UDPPort() const;
    // The communication thread, while listening; for tests and diagnostics.
    TTetheringNetworkManagerCommunicationThread* CommunicationThread() const { return FCommunicationThread.get(); }

protected:
    // One internal command to the own listening port; nothing when not
    // listening. Socket errors pass through.
    void send_internal(const std::string& AText, bool seven_bit);
    // Ends the communication thread (and with it every call from the
    // receive thread). A subclass that overrides anything the receive
    // thread calls ends the thread in its own destructor, before its part
    // of the object is gone.
    void end_thread();

private:
    std::string own_identifier() const;
    std::string own_name() const;
    std::string own_text() const;

    std::shared_ptr<platform::net::udp_socket> FUDPClient;
    std::unique_ptr<TTetheringNetworkManagerCommunicationThread> FCommunicationThread;
    platform::manual_reset_event FEvent;
};

// Program start and end: the adapter type "Network" in the adapter registry.
void RegisterNetworkAdapter();
void UnRegisterNetworkAdapter();

}  // namespace tether
