#include "tether/tcp/protocol.h"

#include <string_view>
#include <utility>

#include "platform/net/socket_error.h"
#include "tether/app_profile/number_text.h"
#include "tether/errors.h"
#include "tether/manager/registries.h"
#include "tether/tcp/framing.h"
#include "tether/tcp/limits.h"
#include "tether/tcp/tcp_peers.h"

namespace tether {

namespace net = platform::net;

namespace {

constexpr std::string_view protocol_type = "TCP";
// The confirmations of a stream the peer sent after a ReadStream reply.
constexpr std::string_view stream_received = "RES_STRCNT";
constexpr std::string_view stream_not_received = "RES_ERRSCN";

}  // namespace

TTetheringTCPProtocol::TTetheringTCPProtocol(TTetheringAdapter* AnAdapter, bool AsClient)
    : TTetheringProtocol(AnAdapter, AsClient) {}

TTetheringTCPProtocol::~TTetheringTCPProtocol() {
    if (client_connection_) client_connection_->close();
    // The listener's threads call back into this object: they must all have
    // ended before any member goes.
    if (FTCPServer) FTCPServer->close();
}

std::unique_ptr<TTetheringProtocol> TTetheringTCPProtocol::CreateInstance(TTetheringAdapter* AnAdapter,
                                                                         bool AsClient) {
    return std::make_unique<TTetheringTCPProtocol>(AnAdapter, AsClient);
}

std::string TTetheringTCPProtocol::GetProtocolType() const { return std::string(protocol_type); }

bool TTetheringTCPProtocol::GetIsConnected() {
    return FTCPClient && client_connection_ && client_connection_->is_open();
}

void TTetheringTCPProtocol::StartCommunication() {
    if (!FTCPClient && FAdapter) {
        auto peer = FAdapter->GetClientPeer(std::string(protocol_type));
        if (dynamic_cast<tcp_client_peer*>(peer.get())) FTCPClient = std::move(peer);
    }
    if (FAsClient) return;
    if (!FTCPServer || !FTCPServer->is_open()) StartServerSide();
}

void TTetheringTCPProtocol::StartServerSide() {
    if (!FTCPServer) {
        std::unique_ptr<transport_peer> peer;
        if (FAdapter) peer = FAdapter->GetServerPeer(std::string(protocol_type));
        if (!dynamic_cast<tcp_server_peer*>(peer.get()))
            throw ETetheringException(consts::error_opening_server, protocol_type);
        server_peer_ = std::move(peer);
        FTCPServer = std::make_unique<net::tcp_listener>(net::tcp_listener::handlers{
            [this](const connection_handle& c) { DoOnConnect(c); },
            [this](const connection_handle& c) { DoOnExecute(c); },
            [this](const connection_handle& c) { DoOnDisconnect(c); },
        });
    }
    FTCPServer->close();
    for (std::uint32_t port = first_port_; port <= last_port_; ++port) {
        FActivePort.store(static_cast<std::int32_t>(port));
        try {
            FTCPServer->open(static_cast<std::uint16_t>(port));
            break;
        } catch (const net::bind_error&) {
            // Taken by someone else: try the next one.
        }
    }
    if (!FTCPServer->is_open()) throw ETetheringException(consts::error_opening_server, protocol_type);
    // An ephemeral port is only known once bound.
    FActivePort.store(FTCPServer->port());
}

void TTetheringTCPProtocol::StopCommunication() {
    if (GetIsConnected()) Disconnect();
    if (FAsClient) return;
    if (FTCPServer) {
        // Closing ends every accepted connection and waits for its thread,
        // whose disconnect handler takes it out of the map.
        FTCPServer->close();
        FTCPServer.reset();
        server_peer_.reset();
    }
    platform::lock_guard lock(FConnectionsLock);
    FConnections.clear();
}

bool TTetheringTCPProtocol::listening() const { return FTCPServer && FTCPServer->is_open(); }

void TTetheringTCPProtocol::set_listen_ports(std::uint16_t first, std::uint16_t last) {
    first_port_ = first;
    last_port_ = first == 0 ? 0 : last;
}

std::string TTetheringTCPProtocol::GetConnectionString(const std::string& ManagerConnectionString) {
    const auto dollar = ManagerConnectionString.find('$');
    std::string host = dollar == std::string::npos ? std::string() : ManagerConnectionString.substr(0, dollar);
    return host + "$" + std::to_string(FActivePort.load());
}

// ---- Connecting role -----------------------------------------------------

bool TTetheringTCPProtocol::Connect(TTetheringConnection& AProfile) {
    const std::string_view text = AProfile.ConnectionString;
    const auto dollar = text.find('$');
    if (dollar == std::string_view::npos || dollar == 0) return false;
    const std::string host(text.substr(0, dollar));
    // Only the low 16 bits of the number name the port.
    const auto port = static_cast<std::uint16_t>(text_to_int32(text.substr(dollar + 1)));
    if (!FTCPClient) return false;
    if (client_connection_) {
        client_connection_->close();
        client_connection_.reset();
    }
    // Bounded: a phone that left the network must not hold the thread that
    // fetches a barcode for the system's minutes-long connect time-out.
    client_connection_ = net::tcp_connection::connect(host, port, tcp::connect_limit);
    return client_connection_->is_open();
}

void TTetheringTCPProtocol::Disconnect() {
    if (client_connection_) client_connection_->close();
}

net::tcp_connection& TTetheringTCPProtocol::client() {
    if (!client_connection_)
        throw net::socket_error(net::socket_errc::not_open, 0, "send: the TCP client is not connected");
    return *client_connection_;
}

void TTetheringTCPProtocol::SendCommand(const TTetheringCommand& ACommand) {
    client().write(tcp::command_bytes(ACommand));
}

void TTetheringTCPProtocol::SendCommand(const std::string& ACommand) { client().write(tcp::command_bytes(ACommand)); }

void TTetheringTCPProtocol::SendCommand(const std::string& ACommand, const std::string& APar) {
    client().write(tcp::command_bytes(ACommand, APar));
}

void TTetheringTCPProtocol::SendCommand(const std::string& ACommand, const std::vector<std::string>& Parameters) {
    client().write(tcp::command_bytes(ACommand, Parameters));
}

void TTetheringTCPProtocol::SendData(const std::string& AData) { client().write(AData); }

std::string TTetheringTCPProtocol::ReadData() {
    if (!client_connection_) return {};
    return tcp::read_data(*client_connection_, tcp::reply_wait);
}

std::string TTetheringTCPProtocol::ReadStringData() {
    if (!client_connection_) return {};
    return tcp::read_string_data(*client_connection_, tcp::reply_wait);
}

void TTetheringTCPProtocol::ReadCommand(TTetheringCommand& ACommand) {
    if (client_connection_) tcp::read_command(*client_connection_, ACommand, tcp::reply_wait);
}

bool TTetheringTCPProtocol::ReadStream(memory_stream& AStream) {
    return client_connection_ && tcp::read_counted_stream(*client_connection_, AStream, tcp::stream_stall_limit);
}

bool TTetheringTCPProtocol::TransferStream(memory_stream& AStream) {
    return client_connection_ && tcp::write_counted_stream(*client_connection_, AStream);
}

// ---- Accepting role ------------------------------------------------------

void TTetheringTCPProtocol::DoOnConnect(const connection_handle&) {}

void TTetheringTCPProtocol::DoOnExecute(const connection_handle& AContext) {
    // The listener calls only when bytes are waiting, so an idle connection
    // sleeps in its receive instead of polling here.
    if (AContext->input().empty()) return;
    const TTetheringCommand request = tcp::decode_request(tcp::take_input(*AContext));
    std::vector<TTetheringCommand> replies;
    DoOnCommand(this, request, replies, AContext->peer());
    for (auto& reply : replies) execute_reply(reply, AContext);
}

void TTetheringTCPProtocol::execute_reply(TTetheringCommand& AReply, const connection_handle& AContext) {
    switch (AReply.CommandType) {
        case TTetheringCommandType::CloseConnection:
            AContext->close();
            break;
        case TTetheringCommandType::CreateConnection:
            StoreNewConnection(AReply.Command, AContext);
            break;
        case TTetheringCommandType::SendStream:
            if (AReply.Data && !tcp::write_counted_stream(*AContext, *AReply.Data)) {
                throw ETetheringException(consts::cant_send_resource,
                                          AReply.Parameters.empty() ? std::string() : AReply.Parameters.front());
            }
            break;
        case TTetheringCommandType::ReadStream:
            execute_read_stream(AReply, AContext);
            break;
        case TTetheringCommandType::Command:
        case TTetheringCommandType::SendResponse:
        case TTetheringCommandType::None:
            AContext->write(AReply.CommandToString());
            break;
    }
}

void TTetheringTCPProtocol::execute_read_stream(TTetheringCommand& AReply, const connection_handle& AContext) {
    const std::string description = AReply.Parameters.empty() ? std::string() : AReply.Parameters.front();
    AContext->write(AReply.CommandToString());
    auto stream = std::make_shared<memory_stream>();
    // A sender that stalls mid-stream is given up after stream_stall_limit,
    // which frees this connection's thread; that counts as a failed read.
    const bool received = tcp::read_counted_stream(*AContext, *stream, tcp::stream_stall_limit);
    AReply.Parameters.clear();
    if (!received) {
        AReply.Command = std::string(stream_not_received);
        AContext->write(AReply.CommandToString());
        return;
    }
    // The peer hears that the stream arrived before the handler runs, so a
    // slow handler does not make it wait.
    AReply.Command = std::string(stream_received);
    AContext->write(AReply.CommandToString());
    if (OnStreamReceived) OnStreamReceived(this, FindIDForConnection(AContext), std::move(stream), description);
}

void TTetheringTCPProtocol::DoOnDisconnect(const connection_handle& AContext) {
    // Every entry goes, not just the first: a closed connection left in the
    // map would only be found and written to later.
    platform::lock_guard lock(FConnectionsLock);
    std::erase_if(FConnections, [&](const auto& entry) { return entry.second == AContext; });
}

void TTetheringTCPProtocol::StoreNewConnection(const std::string& AProfileId, const connection_handle& AContext) {
    connection_handle replaced;
    {
        platform::lock_guard lock(FConnectionsLock);
        auto it = FConnections.find(AProfileId);
        if (it != FConnections.end()) {
            replaced = std::move(it->second);
            FConnections.erase(it);
        }
        FConnections.emplace(AProfileId, AContext);
    }
    // The same connection stored again stays open: closing it would cut off
    // the peer that has just been told it is connected.
    if (replaced && replaced != AContext && replaced->is_open()) replaced->close();
}

std::string TTetheringTCPProtocol::FindIDForConnection(const connection_handle& AContext) {
    platform::lock_guard lock(FConnectionsLock);
    for (const auto& [id, connection] : FConnections)
        if (connection == AContext) return id;
    return {};
}

void RegisterTCPProtocol() {
    TTetheringProtocols::RegisterProtocol(&TTetheringTCPProtocol::CreateInstance, std::string(protocol_type));
}

void UnRegisterTCPProtocol() { TTetheringProtocols::UnRegisterProtocol(std::string(protocol_type)); }

}  // namespace tether
