#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_thread.h"
#include "platform/net/native_socket.h"
#include "platform/net/socket_error.h"
#include "platform/net/tcp_connection.h"
#include "platform/net/tcp_listener.h"
#include "platform/thread.h"
#include "tests/platform/net/mailbox.h"

namespace {

using namespace std::chrono_literals;
using platform::net::endpoint;
using platform::net::receive_status;
using platform::net::socket_errc;
using platform::net::tcp_connection;
using platform::net::tcp_listener;
using connection_ptr = std::shared_ptr<tcp_connection>;

// A listener on an ephemeral port whose handlers report to mailboxes; the
// execute handler is the test's own.
struct server {
    net_test::mailbox<connection_ptr> connected;
    net_test::mailbox<connection_ptr> disconnected;
    tcp_listener listener;

    explicit server(tcp_listener::handler execute)
        : listener({[this](const connection_ptr& c) { connected.put(c); }, std::move(execute),
                    [this](const connection_ptr& c) { disconnected.put(c); }}) {
        listener.open(0);
    }

    connection_ptr connect() { return tcp_connection::connect("localhost", listener.port(), 10s); }
};

void echo(const connection_ptr& c) {
    std::string request;
    request.swap(c->input());
    c->write(request);
}

// Receives until `size` bytes are in input(), checking that no single
// receive takes more than one receive may.
bool receive_exactly(tcp_connection& c, size_t size) {
    while (c.input().size() < size) {
        const size_t before = c.input().size();
        if (c.receive(10s) != receive_status::data) return false;
        if (c.input().size() - before > platform::net::max_receive) return false;
    }
    return c.input().size() == size;
}

TEST(TcpListener, ATakenPortGivesBindError) {
    server first(echo);
    tcp_listener second({});
    EXPECT_THROW(second.open(first.listener.port()), platform::net::bind_error);
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.port(), 0);
}

TEST(TcpConnection, ClientAndServerExchangeBytesBothWaysOnOneStableHandle) {
    server s(echo);
    auto client = s.connect();
    ASSERT_TRUE(client->is_open());
    EXPECT_EQ(client->peer(), (endpoint{"127.0.0.1", s.listener.port()}));

    auto accepted = s.connected.take();
    ASSERT_TRUE(accepted);
    EXPECT_EQ((*accepted)->peer(), (endpoint{"127.0.0.1", client->local_port()}));

    for (std::string request : {"CON_PROFIL$a#**#b", "GET_RESVAL$x"}) {
        client->write(request);
        ASSERT_TRUE(receive_exactly(*client, request.size()));
        EXPECT_EQ(client->input(), request);
        client->input().clear();
    }

    client->close();
    auto gone = s.disconnected.take();
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, *accepted);  // the same handle in every handler
    EXPECT_FALSE((*gone)->is_open());
}

TEST(TcpConnection, LargeTransfersArriveWholeInReceivesOfAtMost32768Bytes) {
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
    // The server echoes a megabyte as it comes, so both sides' writes fill
    // the peer's buffers and must wait for room.
    server s(echo);
    auto client = s.connect();
    platform::worker_thread writer([&] { client->write(block); });
    EXPECT_TRUE(receive_exactly(*client, block.size()));
    writer.join();
    EXPECT_TRUE(client->input() == block);
}

TEST(TcpConnection, ReceiveReturnsOnDataAtOnceAndOnlyAfterTheLimitWhenIdle) {
    server s(echo);
    auto client = s.connect();

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client->receive(150ms), receive_status::timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_TRUE(client->input().empty());

    // With a limit far beyond the test's own, only returning on arrival
    // passes.
    client->write("ping");
    EXPECT_EQ(client->receive(1h), receive_status::data);
    EXPECT_EQ(client->input(), "ping");
}

TEST(TcpConnection, CloseFromAnotherThreadWakesABlockedReceive) {
    server s(echo);
    auto client = s.connect();
    std::atomic<receive_status> status{receive_status::data};
    platform::worker_thread reader([&] { status = client->receive(1h); });
    std::this_thread::sleep_for(50ms);  // let the reader block first; it passes either way
    client->close();
    reader.join();
    EXPECT_EQ(status.load(), receive_status::closed);
    EXPECT_FALSE(client->is_open());
    EXPECT_TRUE(s.disconnected.take());  // the server saw the close as well

    try {
        client->write("x");
        FAIL() << "no error";
    } catch (const platform::net::socket_error& e) {
        EXPECT_EQ(e.kind(), socket_errc::not_open);
    }
}

TEST(TcpConnection, ThePeersCloseEndsAReceiveAndLeavesItClosed) {
    server s([](const connection_ptr& c) { c->close(); });
    auto client = s.connect();
    client->write("CLOSE_PLZ$");
    EXPECT_EQ(client->receive(1h), receive_status::closed);
    EXPECT_FALSE(client->is_open());
    EXPECT_EQ(client->receive(1h), receive_status::closed);
}

TEST(TcpListener, ClosingEndsEveryAcceptedConnectionAndWaitsForItsHandlers) {
    std::atomic<int> disconnected_on_main{0};
    tcp_listener listener({nullptr, echo, [&](const connection_ptr&) {
                               // What a protocol does: hand the news to the main thread.
                               platform::main_thread::synchronize([&] { ++disconnected_on_main; });
                           }});
    listener.open(0);
    std::vector<connection_ptr> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(tcp_connection::connect("127.0.0.1", listener.port(), 10s));
        clients.back()->write("hi");
        ASSERT_TRUE(receive_exactly(*clients.back(), 2));
    }
    EXPECT_EQ(listener.connections().size(), 3u);

    listener.close();  // deadlocks unless the joins pump
    EXPECT_EQ(disconnected_on_main.load(), 3);
    EXPECT_FALSE(listener.is_open());
    EXPECT_TRUE(listener.connections().empty());
    for (auto& c : clients) EXPECT_EQ(c->receive(1h), receive_status::closed);
}

TEST(TcpListener, AFailingHandlerEndsItsOwnConnectionOnly) {
    server s([](const connection_ptr& c) {
        if (c->input() == "boom") throw std::runtime_error("cannot decode");
        echo(c);
    });
    auto failing = s.connect();
    auto healthy = s.connect();
    failing->write("boom");
    EXPECT_EQ(failing->receive(1h), receive_status::closed);
    EXPECT_TRUE(s.disconnected.take());

    healthy->write("still here");
    ASSERT_TRUE(receive_exactly(*healthy, 10));
    EXPECT_EQ(healthy->input(), "still here");
}

TEST(TcpListener, ExecuteIsRepeatedOnLeftoversButNotForAMessageStillIncomplete) {
    // Takes one line per call and answers it; leaves a partial line alone.
    std::atomic<int> calls{0};
    server s([&](const connection_ptr& c) {
        ++calls;
        auto& in = c->input();
        auto end = in.find('\n');
        if (end == std::string::npos) return;
        std::string line = in.substr(0, end + 1);
        in.erase(0, end + 1);
        c->write(line);
    });
    auto client = s.connect();
    client->write("one\ntwo\n");  // arrives as one read: two calls from one receive
    ASSERT_TRUE(receive_exactly(*client, 8));
    EXPECT_EQ(client->input(), "one\ntwo\n");
    client->input().clear();

    const int before = calls.load();
    client->write("thr");
    std::this_thread::sleep_for(100ms);  // a spinning loop would count thousands of calls here
    client->write("ee\n");
    ASSERT_TRUE(receive_exactly(*client, 6));
    EXPECT_EQ(client->input(), "three\n");
    EXPECT_LE(calls.load() - before, 3);
}

TEST(TcpConnect, APortWithoutListenerIsRefused) {
    uint16_t free_port;
    {
        tcp_listener probe({});
        probe.open(0);
        free_port = probe.port();
    }
    try {
        tcp_connection::connect("localhost", free_port, 10s);
        FAIL() << "connected to nobody";
    } catch (const platform::net::socket_error& e) {
        EXPECT_EQ(e.kind(), socket_errc::connection_refused) << e.what();
    }
}

TEST(TcpConnect, GivesUpAtItsLimitWhenTheListenerTakesNoMore) {
    // A listener that never accepts: once its queue is full, the system
    // drops further attempts and only the limit ends them.
    auto full = platform::net::native_socket::tcp();
    full.bind_any(0);
    full.listen(1);
    std::vector<connection_ptr> queued;
    for (int i = 0; i < 64; ++i) {
        try {
            queued.push_back(tcp_connection::connect("127.0.0.1", full.local_port(), 300ms));
        } catch (const platform::net::socket_error& e) {
            // Windows itself answers a full queue with a refusal.
            if (e.kind() == socket_errc::connection_refused) GTEST_SKIP() << "this system refuses instead";
            EXPECT_EQ(e.kind(), socket_errc::timed_out) << e.what();
            return;
        }
    }
    GTEST_SKIP() << "this system queued every attempt";
}

}  // namespace
