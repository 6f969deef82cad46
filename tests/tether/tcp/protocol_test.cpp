// TTetheringTCPProtocol on real loopback connections: the accepting role
// serving raw clients and the connecting role, its connection strings,
// reply execution, the connection map and the bounded waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/socket_error.h"
#include "platform/net/tcp_connection.h"
#include "platform/net/tcp_listener.h"
#include "platform/thread.h"
#include "tests/platform/net/mailbox.h"
#include "tests/tether/tcp/tcp_adapter.h"
#include "tether/errors.h"
#include "tether/manager/registries.h"
#include "tether/tcp/framing.h"
#include "tether/tcp/limits.h"
#include "tether/tcp/protocol.h"
#include "tether/tcp/tcp_peers.h"

namespace {

using namespace std::chrono_literals;
using namespace tether;
using platform::net::endpoint;
using platform::net::receive_status;
using platform::net::tcp_connection;
using raw_client = std::shared_ptr<tcp_connection>;

using tether::test_support::tcp_adapter;

// One OnCommand call as the server saw it: the parsed command and the remote endpoint it came
// from, so a test can check both after it has read the reply.
struct request_seen {
    TTetheringCommand command;
    endpoint peer;
};

// One OnStreamReceived call: the profile id, the stream's bytes copied out while the handler runs,
// and the description.
struct stream_seen {
    std::string profile_id;
    std::string bytes;
    std::string description;
};

using reply_script = std::function<std::vector<TTetheringCommand>(const TTetheringCommand&)>;

// Builds a reply of the given type: Create sets the type and word, then the parameters replace
// whatever Create left, so the default gives a reply with no parameters.
TTetheringCommand reply(TTetheringCommandType type, std::string word, std::vector<std::string> parameters = {}) {
    TTetheringCommand c = TTetheringCommand::Create(type, std::move(word));
    c.Parameters = std::move(parameters);
    return c;
}

// The accepting role on an ephemeral port, answering each request with what
// the script gives and reporting requests and streams to mailboxes.
struct server {
    // Before the protocol, so that they outlive its connection threads.
    net_test::mailbox<request_seen> requests;
    net_test::mailbox<stream_seen> streams;
    // The protocol keeps a pointer to this adapter, so it is declared before the protocol and
    // destroyed after it.
    tcp_adapter adapter;
    // false picks the accepting role; the connecting-role tests pass true.
    TTetheringTCPProtocol protocol{&adapter, false};

    // The handler is set before StartCommunication, so no accepted connection can deliver a
    // request while OnCommand is still empty; the script is copied into the lambda, so the server
    // owns it.
    explicit server(reply_script script) {
        protocol.OnCommand = [this, script](TTetheringProtocol* sender, const TTetheringCommand& c,
                                            std::vector<TTetheringCommand>& replies, const endpoint& peer) {
            EXPECT_EQ(sender, &protocol);
            requests.put({c, peer});
            // The script's result replaces the whole vector, so anything already in replies is
            // discarded.
            replies = script(c);
        };
        // Listening on the range 0..0 gives an ephemeral port; ActivePort then reports the port
        // actually bound.
        protocol.set_listen_ports(0, 0);
        protocol.StartCommunication();
    }

    // Read again on each call, so after a stop and restart it follows the new port.
    std::uint16_t port() const { return static_cast<std::uint16_t>(protocol.ActivePort()); }
    // A raw client writes frames by hand and sees every byte the server sends.
    raw_client connect() { return tcp_connection::connect("127.0.0.1", port(), 10s); }
};

// Remembers a connection under the profile id in the request's second
// parameter, as a profile that accepts "CON_PROFIL$M#**#P" does.
std::vector<TTetheringCommand> accept_profiles(const TTetheringCommand& c) {
    // Only a request with exactly two parameters is accepted: the OK reply goes out first, then
    // CreateConnection stores this connection under the second parameter. Any other parameter
    // count falls through to the generic reply.
    if (c.Command == "CON_PROFIL" && c.Parameters.size() == 2)
        return {reply(TTetheringCommandType::SendResponse, "RES_OKCON"),
                reply(TTetheringCommandType::CreateConnection, c.Parameters[1])};
    // The request's parameters come back with the reply word, so "SND_STREAM$d" is answered
    // "SND_STROK$d", and the ReadStream type makes the server then read a stream on this
    // connection.
    if (c.Command == "SND_STREAM")
        return {reply(TTetheringCommandType::ReadStream, "SND_STROK", c.Parameters)};
    // The first six characters of the word after "RES_": GET_RESVAL gives "RES_GET_RE", ten
    // characters, which with its "$" is the 11 bytes many tests wait for.
    return {reply(TTetheringCommandType::SendResponse, "RES_" + c.Command.substr(0, 6))};
}

// Receives until exactly `size` bytes are buffered; returns them, or what
// came when the peer closed or went quiet for the limit.
std::string read_exactly(tcp_connection& c, size_t size, std::chrono::milliseconds limit = 10s) {
    // One receive may bring only part of a reply, hence the loop; a close or a timeout ends it
    // early, so a short result makes the comparison fail instead of hanging.
    while (c.input().size() < size)
        if (c.receive(limit) != receive_status::data) break;
    return tcp::take_input(c);
}

// True once the peer has closed the connection (bytes before the close are
// dropped).
bool closed_by_peer(tcp_connection& c) {
    // Keeps receiving until a close or ten quiet seconds; a peer that kept writing would keep this
    // loop going.
    for (;;) {
        switch (c.receive(10s)) {
            // Dropped so the buffer does not grow while waiting for the close.
            case receive_status::data: c.input().clear(); break;
            case receive_status::closed: return true;
            case receive_status::timed_out: return false;
        }
    }
}

// reply_size counts the final "$", e.g. 10 for "RES_OKCON$".
std::string request(tcp_connection& c, const std::string& bytes, size_t reply_size) {
    c.write(bytes);
    return read_exactly(c, reply_size);
}

// The true flags give the connecting role, which must not be listening. A second registration
// throws EListError, and after UnRegisterTCPProtocol the lookup yields nothing, so this test ends
// with TCP unregistered.
TEST(TcpProtocol, RegistersAsTcpAndStartsInTheRoleAskedFor) {
    RegisterTCPProtocol();
    tcp_adapter adapter;
    auto client = TTetheringProtocols::GetProtocolInstance("TCP", &adapter, true, true);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->ProtocolType(), "TCP");
    EXPECT_TRUE(client->AsClient());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(static_cast<TTetheringTCPProtocol&>(*client).listening());
    EXPECT_THROW(RegisterTCPProtocol(), EListError);
    UnRegisterTCPProtocol();
    EXPECT_FALSE(TTetheringProtocols::GetProtocolInstance("TCP", &adapter, true, true));
}

// The host is the text before the manager string's first '$', or empty when there is none; the
// port is always this server's listening port, whatever the manager string holds.
TEST(TcpProtocol, ConnectionStringIsTheManagersHostAndTheListeningPort) {
    server s(accept_profiles);
    const std::string port = std::to_string(s.port());
    // Port 0 would mean StartCommunication bound nothing.
    ASSERT_NE(s.port(), 0);
    const struct {
        const char* manager;
        std::string expected;
    } cases[] = {
        {"192.0.2.10$2020", "192.0.2.10$" + port},
        {"host$1$2", "host$" + port},
        {"no separator", "$" + port},
        {"", "$" + port},
        {"$2020", "$" + port},
    };
    // Streaming the manager string names the failing case.
    for (const auto& c : cases) EXPECT_EQ(s.protocol.GetConnectionString(c.manager), c.expected) << c.manager;
}

// With carries_tcp false the adapter gives no TCP peers. The accepting role throws with that
// message; the connecting role still starts, and Connect returns false rather than throwing.
TEST(TcpProtocol, AnAdapterWithoutTcpCannotOpenTheServer) {
    tcp_adapter adapter(false);
    TTetheringTCPProtocol accepting(&adapter, false);
    accepting.set_listen_ports(0, 0);
    try {
        accepting.StartCommunication();
        FAIL() << "started without a TCP listener";
    } catch (const ETetheringException& e) {
        EXPECT_STREQ(e.what(), "Error Opening TCP Server");
    }
    TTetheringTCPProtocol connecting(&adapter, true);
    connecting.StartCommunication();
    TTetheringConnection to("127.0.0.1$1", "TCP");
    EXPECT_FALSE(connecting.Connect(to));
}

// The connection string rules of the connecting role, on a port that is
// surely closed (it was just released) and on an open one.
TEST(TcpProtocol, ConnectReadsHostAndPortFromTheConnectionString) {
    server s(accept_profiles);
    tcp_adapter adapter;
    TTetheringTCPProtocol client(&adapter, true);
    client.StartCommunication();

    // The listener is opened on a free port and destroyed at the end of the block, so the port is
    // released and a connection to it should be refused.
    std::uint16_t closed_port;
    {
        platform::net::tcp_listener l({});
        l.open(0);
        closed_port = l.port();
    }

    // With no '$', or nothing before it, Connect returns false and does not throw; ':' is not a
    // separator.
    for (const char* text : {"$2035", "", "127.0.0.1", "127.0.0.1:2035"}) {
        TTetheringConnection to(text, "TCP");
        EXPECT_FALSE(client.Connect(to)) << text;
        EXPECT_FALSE(client.IsConnected()) << text;
    }
    // Everything after the first '$' must convert as a whole, so a second '$', an empty port, a
    // leading space or a hex prefix all throw EConvertError.
    for (const char* text : {"host$2035$x", "127.0.0.1$", "127.0.0.1$ 2035", "127.0.0.1$0x7F3"}) {
        TTetheringConnection to(text, "TCP");
        // For "host$2035$x" this is "2035$x", quoted in the expected message.
        const std::string port_text = std::string(text).substr(std::string(text).find('$') + 1);
        try {
            client.Connect(to);
            ADD_FAILURE() << text << " connected";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + port_text + "' is not a valid integer value");
        }
    }
    // A well-formed string to the released port: the socket error propagates out of Connect, not a
    // false result.
    TTetheringConnection refused("127.0.0.1$" + std::to_string(closed_port), "TCP");
    try {
        client.Connect(refused);
        ADD_FAILURE() << "connected to a closed port";
    } catch (const platform::net::socket_error& e) {
        EXPECT_EQ(e.kind(), platform::net::socket_errc::connection_refused);
    }
    // None of the failed attempts reached the server's handler.
    EXPECT_EQ(s.requests.size(), 0u);

    // Only the low 16 bits of the number count.
    for (const std::string& text : {"localhost$" + std::to_string(s.port()),
                                    "127.0.0.1$" + std::to_string(s.port() + 65536)}) {
        TTetheringConnection to(text, "TCP");
        // "localhost" is resolved, not only numeric addresses.
        ASSERT_TRUE(client.Connect(to)) << text;
        EXPECT_TRUE(client.IsConnected());
        client.SendCommand("GET_RESVAL", "x");
        TTetheringCommand answer;
        client.ReadCommand(answer);
        EXPECT_EQ(answer.Command, "RES_GET_RE") << text;
        // Disconnect before the next iteration, so each text opens a fresh connection.
        client.Disconnect();
        EXPECT_FALSE(client.IsConnected());
    }
}

// The connecting role against the accepting role: the request with its
// bytes and the peer's address, the reply word, a stream each way.
TEST(TcpProtocol, ConnectingRoleTalksToTheAcceptingRole) {
    // The length is given so the string keeps the NUL and the 0xff byte: the transfer must carry
    // arbitrary bytes.
    auto payload = std::make_shared<memory_stream>(std::string("value \x00\xff bytes", 14));
    // A SendStream reply's word is not written, as the ordering test shows, so "x" never reaches
    // the client.
    server s([&](const TTetheringCommand& c) -> std::vector<TTetheringCommand> {
        if (c.Command == "GET_STREAM") {
            auto r = reply(TTetheringCommandType::SendStream, "x");
            r.Data = payload;
            return {r};
        }
        return accept_profiles(c);
    });
    // Set after the server started but before any client connects, so no stream can arrive first.
    s.protocol.OnStreamReceived = [&](TTetheringProtocol*, const std::string& id, stream_ptr stream,
                                      const std::string& description) {
        s.streams.put({id, stream->bytes(), description});
    };
    tcp_adapter adapter;
    TTetheringTCPProtocol client(&adapter, true);
    client.StartCommunication();
    TTetheringConnection to("127.0.0.1$" + std::to_string(s.port()), "TCP");
    ASSERT_TRUE(client.Connect(to));

    // Both parameters must reach the handler unchanged.
    client.SendCommand("CON_PROFIL", std::vector<std::string>{"{M}", "{P}"});
    TTetheringCommand answer;
    client.ReadCommand(answer);
    EXPECT_EQ(answer.Command, "RES_OKCON");
    auto seen = s.requests.take();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->command.Command, "CON_PROFIL");
    EXPECT_EQ(seen->command.Parameters, (std::vector<std::string>{"{M}", "{P}"}));
    EXPECT_EQ(seen->peer.address, "127.0.0.1");
    // The peer is the client's side of the loopback connection, so its port is the client's
    // ephemeral port.
    EXPECT_NE(seen->peer.port, 0);

    client.SendCommand("GET_STREAM");
    memory_stream received;
    ASSERT_TRUE(client.ReadStream(received));
    EXPECT_EQ(received.bytes(), payload->bytes());
    // ReadStream leaves the received stream at position 0.
    EXPECT_EQ(received.position(), 0u);

    // 100000 bytes, more than one receive is likely to bring, with the position moved off 0.
    memory_stream outgoing(std::string(100000, 'z'));
    outgoing.set_position(7);
    // The stream handshake: request with description, SND_STROK, the stream itself, then
    // RES_STRCNT.
    client.SendCommand("SND_STREAM", "desc");
    client.ReadCommand(answer);
    EXPECT_EQ(answer.Command, "SND_STROK");
    ASSERT_TRUE(client.TransferStream(outgoing));
    // TransferStream sends from the start (the server gets all bytes, checked below) and puts the
    // position back.
    EXPECT_EQ(outgoing.position(), 7u);
    client.ReadCommand(answer);
    EXPECT_EQ(answer.Command, "RES_STRCNT");
    auto stream = s.streams.take();
    ASSERT_TRUE(stream);
    // "{P}" comes from the CON_PROFIL earlier on this connection, whose CreateConnection stored it
    // under that id.
    EXPECT_EQ(stream->profile_id, "{P}");
    EXPECT_EQ(stream->bytes, outgoing.bytes());
    EXPECT_EQ(stream->description, "desc");
}

// Replies are executed in vector order. Command writes word and parameters joined by "#**#",
// keeping the empty one. SendStream writes nothing without Data and otherwise the byte count then
// every byte despite position 3, never its word. CreateConnection writes nothing; None and
// SendResponse each write word and "$".
TEST(TcpProtocol, RepliesAreCarriedOutInOrder) {
    auto data = std::make_shared<memory_stream>("hello");
    data->set_position(3);
    server s([&](const TTetheringCommand&) -> std::vector<TTetheringCommand> {
        auto with_stream = reply(TTetheringCommandType::SendStream, "ignored", {"res"});
        with_stream.Data = data;
        return {reply(TTetheringCommandType::Command, "RES_A", {"x", "", "y"}),
                reply(TTetheringCommandType::SendStream, "no stream", {"res"}),
                with_stream,
                reply(TTetheringCommandType::CreateConnection, "{P}"),
                reply(TTetheringCommandType::None, "RES_B"),
                reply(TTetheringCommandType::SendResponse, "RES_C")};
    });
    auto c = s.connect();
    const std::string expected = "RES_A$x#**##**#y" + tcp::stream_count_bytes(5) + "hello" + "RES_B$" + "RES_C$";
    EXPECT_EQ(request(*c, "GET_RESVAL$", expected.size()), expected);
    auto seen = s.requests.take();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->command.Command, "GET_RESVAL");
    // "GET_RESVAL$" with nothing after the '$' parses to no parameters, not one empty parameter.
    EXPECT_TRUE(seen->command.Parameters.empty());
    // The peer reported to the handler is exactly the client's local endpoint.
    EXPECT_EQ(seen->peer, (endpoint{"127.0.0.1", c->local_port()}));
    // Nothing but the expected bytes came, and the connection is still served.
    EXPECT_EQ(request(*c, "GET_RESVAL$", expected.size()), expected);
}

// RES_ERCON still goes out because CloseConnection comes after it in the vector.
TEST(TcpProtocol, CloseConnectionReplyEndsTheConnectionAfterTheEarlierReplies) {
    server s([](const TTetheringCommand&) -> std::vector<TTetheringCommand> {
        return {reply(TTetheringCommandType::SendResponse, "RES_ERCON"),
                reply(TTetheringCommandType::CloseConnection, "")};
    });
    auto c = s.connect();
    // 10 is the length of "RES_ERCON$".
    EXPECT_EQ(request(*c, "CON_PROFIL$M#**#P", 10), "RES_ERCON$");
    EXPECT_TRUE(closed_by_peer(*c));
}

// The stream handler holds its thread until the test has read the
// confirmation: "RES_STRCNT" must be on the wire before the handler runs.
TEST(TcpProtocol, StreamIsConfirmedBeforeTheHandlerRuns) {
    // If the confirmation were written only after the handler, the read below would stall and the
    // handler's ten-second wait would time out, failing the test.
    platform::manual_reset_event confirmed;
    server s(accept_profiles);
    s.protocol.OnStreamReceived = [&](TTetheringProtocol*, const std::string& id, stream_ptr stream,
                                      const std::string& description) {
        EXPECT_TRUE(confirmed.wait_for(10s));
        s.streams.put({id, stream->bytes(), description});
    };
    auto c = s.connect();
    // A bare "SND_STREAM$" gives no parameters, so the reply is "SND_STROK$" with nothing after
    // it.
    EXPECT_EQ(request(*c, "SND_STREAM$", 10), "SND_STROK$");  // no description: no parameter
    // The byte count for 3 then "abc"; "RES_STRCNT$" is 11 bytes.
    EXPECT_EQ(request(*c, tcp::stream_count_bytes(3) + "abc", 11), "RES_STRCNT$");
    confirmed.set();
    auto stream = s.streams.take();
    ASSERT_TRUE(stream);
    // This connection never sent CON_PROFIL.
    EXPECT_EQ(stream->profile_id, "");  // never stored
    EXPECT_EQ(stream->bytes, "abc");
    EXPECT_EQ(stream->description, "");
}

// A sender that stops in the middle of a stream is given up after the
// stall bound: it hears "RES_ERRSCN", no handler runs, and the connection's
// thread is free for the next request.
TEST(TcpProtocol, StalledStreamIsGivenUpAndAnsweredWithError) {
    server s(accept_profiles);
    // A handler is set so that a stream wrongly delivered would show up in streams.
    s.protocol.OnStreamReceived = [&](TTetheringProtocol*, const std::string& id, stream_ptr stream,
                                      const std::string& description) {
        s.streams.put({id, stream->bytes(), description});
    };
    auto c = s.connect();
    EXPECT_EQ(request(*c, "SND_STREAM$d", 11), "SND_STROK$d");
    // Announces 100 bytes but sends only 10, then stays quiet with the connection open.
    c->write(tcp::stream_count_bytes(100) + "ten bytes.");
    // The read limit exceeds the stall bound by ten seconds, so the server's bound, not this read,
    // decides the outcome.
    EXPECT_EQ(read_exactly(*c, 11, tcp::stream_stall_limit + 10s), "RES_ERRSCN$");
    // Same connection answered again: the stalled receive released its thread.
    EXPECT_EQ(request(*c, "GET_RESVAL$r", 11), "RES_GET_RE$");
    EXPECT_EQ(s.streams.size(), 0u);
}

// A profile id maps to one connection: re-registering on the same connection keeps it open,
// registering on another closes the first.
TEST(TcpProtocol, SameProfileOnANewConnectionClosesTheOldOne) {
    server s(accept_profiles);
    auto first = s.connect();
    // Both are connected before either registers, so both are live at once.
    auto second = s.connect();
    EXPECT_EQ(request(*first, "CON_PROFIL$M#**#{P}", 10), "RES_OKCON$");
    // The same connection asking again keeps its place and stays open.
    EXPECT_EQ(request(*first, "CON_PROFIL$M#**#{P}", 10), "RES_OKCON$");
    EXPECT_EQ(request(*first, "GET_RESVAL$r", 11), "RES_GET_RE$");

    EXPECT_EQ(request(*second, "CON_PROFIL$M#**#{P}", 10), "RES_OKCON$");
    EXPECT_TRUE(closed_by_peer(*first));
    EXPECT_EQ(request(*second, "GET_RESVAL$r", 11), "RES_GET_RE$");
}

// What goes wrong with one request ends its connection and nothing else.
TEST(TcpProtocol, AFailingRequestEndsOnlyItsConnection) {
    // BAD_STREAM puts CloseConnection before a 4 MiB SendStream, so the stream is written after
    // the connection was ended.
    server s([](const TTetheringCommand& c) -> std::vector<TTetheringCommand> {
        if (c.Command == "THROW_HERE") throw ETetheringException("handler failed");
        if (c.Command == "BAD_STREAM") {
            auto r = reply(TTetheringCommandType::SendStream, "", {"res"});
            auto big = std::make_shared<memory_stream>(std::string(4 * 1024 * 1024, 'b'));
            r.Data = big;
            return {reply(TTetheringCommandType::CloseConnection, ""), r};
        }
        return accept_profiles(c);
    });
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"under 11 bytes", "GET_A$abc"},
        {"not UTF-8", "GET_RESVAL$\xff"},
        {"handler throws", "THROW_HERE$"},
        {"stream to a closed connection", "BAD_STREAM$"},
    };
    // Opened before the loop and checked after each failure, so every case must leave it served.
    auto bystander = s.connect();
    for (const auto& c : cases) {
        // A new connection per case, since each is expected to be closed.
        auto failing = s.connect();
        failing->write(c.bytes);
        EXPECT_TRUE(closed_by_peer(*failing)) << c.name;
        EXPECT_EQ(request(*bystander, "GET_RESVAL$r", 11), "RES_GET_RE$") << c.name;
    }
    // The listener survived every failure.
    EXPECT_TRUE(s.protocol.listening());
}

TEST(TcpProtocol, StopClosesAcceptedConnectionsAndStartListensAgain) {
    server s(accept_profiles);
    auto c = s.connect();
    EXPECT_EQ(request(*c, "CON_PROFIL$M#**#{P}", 10), "RES_OKCON$");
    s.protocol.StopCommunication();
    EXPECT_FALSE(s.protocol.listening());
    EXPECT_TRUE(closed_by_peer(*c));

    s.protocol.StartCommunication();
    ASSERT_TRUE(s.protocol.listening());
    auto again = s.connect();
    EXPECT_EQ(request(*again, "GET_RESVAL$r", 11), "RES_GET_RE$");
}

// Before Connect: reads come back empty or false, while SendCommand throws a socket error.
TEST(TcpProtocol, ConnectingRoleWithoutAnAnswer) {
    tcp_adapter adapter;
    TTetheringTCPProtocol client(&adapter, true);
    client.StartCommunication();
    memory_stream stream("abc");
    // Not connected: reads are empty or false, writes fail.
    EXPECT_EQ(client.ReadData(), "");
    EXPECT_FALSE(client.ReadStream(stream));
    EXPECT_FALSE(client.TransferStream(stream));
    EXPECT_THROW(client.SendCommand("GET_RESVAL"), platform::net::socket_error);

    // A peer that closes: every read gives up at once, the record stays.
    server s([](const TTetheringCommand&) -> std::vector<TTetheringCommand> {
        return {reply(TTetheringCommandType::CloseConnection, "")};
    });
    TTetheringConnection to("127.0.0.1$" + std::to_string(s.port()), "TCP");
    ASSERT_TRUE(client.Connect(to));
    client.SendCommand("GET_RESVAL", "x");
    TTetheringCommand answer = TTetheringCommand::Create("unchanged");
    client.ReadCommand(answer);
    EXPECT_EQ(answer.Command, "unchanged");
    EXPECT_EQ(client.ReadStringData(), "");
    EXPECT_FALSE(client.ReadStream(stream));
    // The peer's close is noticed without a Disconnect call.
    EXPECT_FALSE(client.IsConnected());
}

// ---- The real port range: only inside a private network namespace -------

bool in_private_namespace() { return std::getenv("QUORLIN_NETNS") != nullptr; }

// Without set_listen_ports the range is 2035 to 2100 and the first free port is taken: 2037 with
// two held, none with all held. After the failure ActivePort still reports 2100, the last port
// tried.
TEST(TcpProtocolPorts, ProbesPastTakenPortsAndFailsWhenAllAreTaken) {
    // Skipped unless QUORLIN_NETNS is set, since these fixed ports could be held by other
    // processes.
    if (!in_private_namespace()) GTEST_SKIP() << "binds ports 2035-2100; runs under scripts/netns-run";
    tcp_adapter adapter;
    {
        // Nothing taken: 2035, reached also through 65536 + 2035.
        TTetheringTCPProtocol accepting(&adapter, false);
        accepting.OnCommand = [](TTetheringProtocol*, const TTetheringCommand&,
                                 std::vector<TTetheringCommand>& replies, const endpoint&) {
            replies.push_back(reply(TTetheringCommandType::SendResponse, "RES_OKCON"));
        };
        accepting.StartCommunication();
        EXPECT_EQ(accepting.ActivePort(), 2035);
        TTetheringTCPProtocol client(&adapter, true);
        client.StartCommunication();
        // 67571 is 65536 + 2035.
        TTetheringConnection to("127.0.0.1$67571", "TCP");
        ASSERT_TRUE(client.Connect(to));
        client.SendCommand("CON_PROFIL", std::vector<std::string>{"M", "P"});
        TTetheringCommand answer;
        client.ReadCommand(answer);
        EXPECT_EQ(answer.Command, "RES_OKCON");
    }

    // Kept in a vector so every taken port stays bound until the test ends.
    std::vector<std::unique_ptr<platform::net::tcp_listener>> taken;
    auto take = [&](std::uint16_t port) {
        // Empty handlers: the listener only occupies the port.
        taken.push_back(std::make_unique<platform::net::tcp_listener>(platform::net::tcp_listener::handlers{}));
        taken.back()->open(port);
    };
    take(2035);
    take(2036);
    {
        // Scoped so this protocol releases 2037 before the loop below takes it.
        TTetheringTCPProtocol accepting(&adapter, false);
        accepting.StartCommunication();
        EXPECT_EQ(accepting.ActivePort(), 2037);
        // The manager's host with the probed port.
        EXPECT_EQ(accepting.GetConnectionString("127.0.0.1$2020"), "127.0.0.1$2037");
    }

    // With 2035 and 2036 already held, this covers the whole range.
    for (std::uint16_t port = 2037; port <= 2100; ++port) take(port);
    TTetheringTCPProtocol accepting(&adapter, false);
    try {
        accepting.StartCommunication();
        FAIL() << "opened with every port taken";
    } catch (const ETetheringException& e) {
        EXPECT_STREQ(e.what(), "Error Opening TCP Server");
    }
    EXPECT_FALSE(accepting.listening());
    EXPECT_EQ(accepting.ActivePort(), 2100);
}

}  // namespace
