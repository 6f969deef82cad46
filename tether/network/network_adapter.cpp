#include "tether/network/network_adapter.h"

#include "platform/main_thread.h"
#include "tether/errors.h"
#include "tether/manager/manager.h"
#include "tether/manager/registries.h"
#include "tether/network/messages.h"
#include "tether/tcp/tcp_peers.h"

namespace tether {

TTetheringNetworkAdapter::TTetheringNetworkAdapter() : FUDPClient(std::make_shared<platform::net::udp_socket>()) {}

TTetheringNetworkAdapter::~TTetheringNetworkAdapter() {
    // The thread goes first, so the receive thread's calls into this adapter and its socket have
    // finished before the members are released.
    end_thread();
    FUDPClient.reset();
}

std::unique_ptr<TTetheringAdapter> TTetheringNetworkAdapter::CreateInstance() {
    return std::make_unique<TTetheringNetworkAdapter>();
}

std::string TTetheringNetworkAdapter::own_identifier() const { return FManager ? FManager->Identifier() : std::string(); }
std::string TTetheringNetworkAdapter::own_name() const { return FManager ? FManager->name() : std::string(); }
std::string TTetheringNetworkAdapter::own_text() const { return FManager ? FManager->Text() : std::string(); }

std::uint16_t TTetheringNetworkAdapter::UDPPort() const {
    return FCommunicationThread ? FCommunicationThread->UDPPort() : std::uint16_t{0};
}

void TTetheringNetworkAdapter::end_thread() {
    // Destroying the thread object waits for the receive thread, which may
    // be waiting for a report on this (the main) thread; the socket's close
    // keeps running those meanwhile.
    FCommunicationThread.reset();
}

void TTetheringNetworkAdapter::DoStartListening() {
    if (FCommunicationThread) return;
    auto thread = std::make_unique<TTetheringNetworkManagerCommunicationThread>(this, &FEvent);
    // This captures this. It stays valid because the thread is always ended before the adapter is
    // gone.
    thread->FNotifyEndProfileDiscovery = [this](const TTetheringProfileInfoList* Sender) { EndProfilesTimer(Sender); };
    thread->Start();
    // Binding needs nothing from the main thread, so a plain wait is safe.
    FEvent.wait();
    // Reset so that the next start waits for a fresh bind signal.
    FEvent.reset();
    // Example: the thread failed with an ETetheringException, so it is replaced by the
    // no-free-port message. With no stored failure the same message is thrown after the try. Any
    // other exception type passes through unchanged.
    if (!thread->Bound()) {
        const std::exception_ptr failure = thread->Failure();
        thread.reset();
        // Announcing or addressing port 2040 now would reach whatever else
        // listens there: stay quiet and tell the caller.
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const ETetheringException&) {
            throw ETetheringException(std::string(consts::no_free_udp_port));
        }
        throw ETetheringException(std::string(consts::no_free_udp_port));
    }
    // Stored only after a successful bind, so Listening() stays false after each failure above.
    FCommunicationThread = std::move(thread);
    try {
        FUDPClient->open(0);
    } catch (...) {
        // The thread bound but the announcement socket failed. Ending the thread leaves the
        // adapter not listening before the error passes through.
        end_thread();
        throw;
    }
    // Fields are identifier, name, text and own listening port, in the 7-bit encoding. The message
    // is built after the thread is stored, so UDPPort() is the bound port.
    const std::string announcement = udp::encode(
        udp::message(udp::new_manager, {own_identifier(), own_name(), own_text(), std::to_string(UDPPort())}),
        udp::encoding::seven_bit);
    // 21 broadcasts, ports 2020 to 2040, including the adapter's own listening port.
    for (int i = 0; i < udp::port_count; ++i) {
        FUDPClient->broadcast(static_cast<std::uint16_t>(udp::first_port + i), announcement);
    }
}

void TTetheringNetworkAdapter::DoStopListening() {
    if (!FCommunicationThread) return;
    // Announced while the thread and socket still exist; NotifyShutdown needs both.
    NotifyShutdown();
    end_thread();
    FUDPClient->close();
}

void TTetheringNetworkAdapter::NotifyShutdown() {
    // Also silent when the socket is already closed.
    if (!FCommunicationThread || !FUDPClient->is_open()) return;
    try {
        const std::string text = udp::encode(udp::message(udp::shutdown, {own_identifier()}), udp::encoding::seven_bit);
        for (int i = 0; i < udp::port_count; ++i) {
            FUDPClient->broadcast(static_cast<std::uint16_t>(udp::first_port + i), text);
        }
    } catch (...) {
        // Peers that miss it keep us listed until they hear from us again;
        // a manager being destroyed must not fail over that.
    }
}

void TTetheringNetworkAdapter::send_internal(const std::string& AText, bool seven_bit) {
    if (!FCommunicationThread || !FUDPClient->is_open()) return;
    // The target is the thread's own port on the loopback address, so the command never leaves the
    // machine.
    FUDPClient->send_to("127.0.0.1", UDPPort(),
                        udp::encode(AText, seven_bit ? udp::encoding::seven_bit : udp::encoding::utf8));
}

void TTetheringNetworkAdapter::StartManagersDiscovery(std::uint32_t TimeOut) {
    // The base runs first, then the thread is asked to broadcast the discovery.
    TTetheringAdapter::StartManagersDiscovery(TimeOut);
    send_internal(std::string(udp::start_discover_managers), true);
}

void TTetheringNetworkAdapter::StartManagersAutoConnect(std::uint32_t TimeOut) {
    TTetheringAdapter::StartManagersAutoConnect(TimeOut);
    send_internal(std::string(udp::start_discover_managers), true);
}

void TTetheringNetworkAdapter::StartProfilesDiscovery(const TTetheringManagerInfo& ARemoteManager,
                                                      std::uint32_t TimeOut) {
    // Each internal command carries the target connection string as its first field. The timeout
    // follows as decimal text.
    send_internal(udp::message(udp::start_discover_profiles, {ARemoteManager.ConnectionString, std::to_string(TimeOut)}),
                  true);
}

void TTetheringNetworkAdapter::PairManager(const TTetheringManagerInfo& ARemoteManager) {
    // Sent in UTF-8 rather than 7-bit, so names and texts outside ASCII are not replaced by "?".
    send_internal(udp::message(udp::start_request_pair, {ARemoteManager.ConnectionString, own_identifier(), own_name(),
                                                         own_text(), ARemoteManager.ConnectionString}),
                  false);
}

void TTetheringNetworkAdapter::UnPairManager(const TTetheringManagerInfo& ARemoteManager) {
    send_internal(udp::message(udp::start_request_unpair, {ARemoteManager.ConnectionString, own_identifier(),
                                                           own_name(), own_text(), std::to_string(UDPPort())}),
                  false);
}

void TTetheringNetworkAdapter::SendNotification(const TTetheringManagerInfo& AManager, const std::string& AProfileId,
                                                const std::string& ANotification, const std::string& Data) {
    send_internal(udp::message(udp::start_notification, {AManager.ConnectionString, AProfileId, ANotification, Data}),
                  false);
}

std::unique_ptr<transport_peer> TTetheringNetworkAdapter::GetClientPeer(const std::string& ProtocolId) {
    // Only "TCP" has a peer; any other protocol gives nullptr.
    if (ProtocolId == "TCP") return std::make_unique<tcp_client_peer>();
    return nullptr;
}

std::unique_ptr<transport_peer> TTetheringNetworkAdapter::GetServerPeer(const std::string& ProtocolId) {
    if (ProtocolId == "TCP") return std::make_unique<tcp_server_peer>();
    return nullptr;
}

// The registry creates instances through CreateInstance under the name "Network".
void RegisterNetworkAdapter() { TTetheringAdapters::RegisterAdapter(&TTetheringNetworkAdapter::CreateInstance, "Network"); }

void UnRegisterNetworkAdapter() { TTetheringAdapters::UnRegisterAdapter("Network"); }

}  // namespace tether
