// TTetheringTCPProtocol: the protocol through which profiles of different
// managers talk, registered as "TCP". An instance keeps one role for its
// life. Accepting: the profile's own listener on the first free port of
// 2035-2100, serving every accepted connection on a thread of its own
// (decode the request, ask OnCommand for replies, carry them out) and
// remembering which remote profile each connection serves. Connecting: one
// outgoing connection to a remote profile's listener, one request and its
// reply at a time.
//
// Threads: construction, Start/StopCommunication and destruction on the
// owning (main) thread, never from a handler. The connecting role's
// operations from one thread at a time. The listener handlers, OnCommand
// and OnStreamReceived run on the accepted connections' threads, several at
// once; the connection map is locked. GetConnectionString from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/tcp_connection.h"
#include "platform/net/tcp_listener.h"
#include "platform/thread_annotations.h"
#include "tether/manager/adapter.h"
#include "tether/manager/protocol.h"

namespace tether {

class TTetheringTCPProtocol : public TTetheringProtocol {
public:
    // The handle of one accepted connection, the same in all three
    // listener handlers.
    using connection_handle = std::shared_ptr<platform::net::tcp_connection>;

    // The ports the accepting role tries, in rising order.
    static constexpr std::uint16_t first_port = 2035;
    static constexpr std::uint16_t last_port = 2100;

    // Stores the adapter and the role; opens nothing.
    TTetheringTCPProtocol(TTetheringAdapter* AnAdapter, bool AsClient);
    // Closes the client connection and the listener (which ends every
    // accepted connection and waits for its thread). Owning thread.
    ~TTetheringTCPProtocol() override;

    static std::unique_ptr<TTetheringProtocol> CreateInstance(TTetheringAdapter* AnAdapter, bool AsClient);

    std::string GetProtocolType() const override;
    // Only the outgoing connection counts, in both roles.
    bool GetIsConnected() override;
    // Closes the outgoing connection; in the accepting role also closes the
    // listener with every accepted connection and empties the map. The
    // client handle stays; a later start probes the ports again from 2035.
    void StopCommunication() override;
    // Takes the client handle from the adapter; in the accepting role also
    // opens the listener. Throws ETetheringException "Error Opening TCP
    // Server" when no port is free (or the adapter carries no TCP), and
    // passes on every socket error other than a taken port.
    void StartCommunication() override;

    // Opens the connection named by AProfile's connection string, host "$"
    // port. False without an attempt when the text has no "$" or starts
    // with it, or when the adapter gave no client handle. The whole text
    // after the first "$" is the port (EConvertError when it is not an
    // integer; only its low 16 bits count). An open connection is closed
    // first. Gives up after tcp::connect_limit; socket errors (refused,
    // unreachable, timed out, unknown host) pass to the caller.
    bool Connect(TTetheringConnection& AProfile) override;
    void Disconnect() override;

    // The writes of the connecting role, one write each. They throw
    // socket_error when there is no open connection or it breaks.
    void SendCommand(const TTetheringCommand& ACommand) override;
    void SendCommand(const std::string& ACommand) override;
    void SendCommand(const std::string& ACommand, const std::string& APar) override;
    void SendCommand(const std::string& ACommand, const std::vector<std::string>& Parameters) override;
    void SendData(const std::string& AData) override;

    // The reads of the connecting role: whatever arrived within
    // tcp::reply_wait; empty (ReadCommand: ACommand unchanged) when nothing
    // came, the peer has closed, or there is no connection.
    std::string ReadStringData() override;
    std::string ReadData() override;
    void ReadCommand(TTetheringCommand& ACommand) override;
    // A counted stream into AStream, position 0 afterwards. False on any
    // failure, also when the peer goes tcp::stream_stall_limit without
    // sending a byte in the middle of it.
    bool ReadStream(memory_stream& AStream) override;
    // AStream's whole content as a counted stream; its position is kept.
    // False on any failure.
    bool TransferStream(memory_stream& AStream) override;

    // The host part of ManagerConnectionString (before its first "$"; empty
    // without one), "$", and the listening port. Any thread.
    std::string GetConnectionString(const std::string& ManagerConnectionString) override;

    // ---- Accepting role: the listener's handlers (connection threads) ----
    void DoOnConnect(const connection_handle& AContext);
    // Takes every buffered byte as one request and carries out the replies
    // in order. Throws what ends the connection: a request that cannot be
    // decoded, an error of the command handler, "Can't send resource %s",
    // a broken connection.
    void DoOnExecute(const connection_handle& AContext);
    // Forgets the connection under every identifier it was stored under.
    void DoOnDisconnect(const connection_handle& AContext);

    // Remembers AContext as the connection of AProfileId. A different,
    // still open connection stored under AProfileId before is closed: the
    // remote profile connected again. Any thread.
    void StoreNewConnection(const std::string& AProfileId, const connection_handle& AContext)
        EXCLUDES(FConnectionsLock);
    // The first identifier stored for AContext, or empty. Any thread.
    std::string FindIDForConnection(const connection_handle& AContext) EXCLUDES(FConnectionsLock);

    // The listening port (the last one tried); 0 before the first start.
    std::int32_t ActivePort() const { return FActivePort.load(); }
    // Whether the accepting role's listener is open. Owning thread.
    bool listening() const;

    // The ports the accepting role tries, both included (first 0: one
    // ephemeral port). Tests use it to stay off the real range; call it
    // before StartCommunication.
    void set_listen_ports(std::uint16_t first, std::uint16_t last);

private:
    void StartServerSide();
    void execute_reply(TTetheringCommand& AReply, const connection_handle& AContext);
    void execute_read_stream(TTetheringCommand& AReply, const connection_handle& AContext);
    // The open outgoing connection, or socket_error not_open.
    platform::net::tcp_connection& client();

    std::unique_ptr<transport_peer> FTCPClient;    // the adapter's TCP client handle
    std::unique_ptr<transport_peer> server_peer_;  // the adapter's TCP listener handle
    std::shared_ptr<platform::net::tcp_connection> client_connection_;
    std::unique_ptr<platform::net::tcp_listener> FTCPServer;
    std::atomic<std::int32_t> FActivePort{0};
    std::uint16_t first_port_ = first_port;
    std::uint16_t last_port_ = last_port;

    platform::mutex FConnectionsLock;
    // Remote profile identifier -> the accepted connection serving it.
    std::map<std::string, connection_handle> FConnections GUARDED_BY(FConnectionsLock);
};

// Registers the class as protocol type "TCP" (program start), and removes
// it (program end).
void RegisterTCPProtocol();
void UnRegisterTCPProtocol();

}  // namespace tether
