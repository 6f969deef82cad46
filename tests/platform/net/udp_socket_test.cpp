/*
 * Tests udp_socket over loopback: bind errors and probing for a free port, datagrams arriving with
 * their sender endpoint, answering from the receive handler, dropping oversized datagrams, handler
 * exceptions, broadcast and closing. A socket opened with a handler calls it from its own receive
 * thread. Results therefore come back through a mailbox that the test waits on with a limit.
 * Closing joins that thread, and the join pumps main-thread hand-overs so a handler waiting in
 * synchronize can finish.
 */
#include "platform/net/udp_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/main_thread.h"
#include "platform/net/socket_error.h"
#include "platform/thread.h"
#include "tests/platform/net/broadcast_route.h"
#include "tests/platform/net/mailbox.h"

namespace {

using namespace std::chrono_literals;
using platform::net::endpoint;
using platform::net::udp_socket;

// One received datagram, copied out of the handler's string_view so it outlives the call.
struct datagram {
    std::string payload;
    endpoint sender;
};

// A socket on an ephemeral port that files every datagram it receives.
struct listening_socket {
    // Declared before socket, so it is built first and outlives the socket whose handler fills it.
    net_test::mailbox<datagram> received;
    udp_socket socket;

    listening_socket() {
        socket.open(0, [this](std::string_view payload, const endpoint& from) {
            received.put({std::string(payload), from});
        });
    }
};

TEST(UdpSocket, ATakenPortGivesBindErrorAndProbingMovesToTheNextPort) {
    udp_socket first;
    first.open(0);
    const uint16_t taken = first.port();

    udp_socket second;
    EXPECT_THROW(second.open(taken), platform::net::bind_error);
    EXPECT_FALSE(second.is_open());

    // What the manager does: try port after port until one binds.
    uint16_t bound = 0;
    // The first try repeats the taken port and fails. After 20 failures bound stays 0 and the test
    // fails.
    for (uint16_t p = taken; p < taken + 20 && bound == 0; ++p) {
        try {
            second.open(p);
            bound = second.port();
        } catch (const platform::net::bind_error&) {
        }
    }
    EXPECT_NE(bound, 0);
    EXPECT_NE(bound, taken);
}

TEST(UdpSocket, DatagramToLocalhostArrivesWithSenderAddressAndPortAndCanBeAnswered) {
    listening_socket server;
    // The server answers from its receive thread, as the manager does.
    udp_socket echo;
    // The handler answers through echo itself, captured by reference, to the address and port it
    // was sent from.
    echo.open(0, [&](std::string_view payload, const endpoint& from) {
        echo.send_to(from.address, from.port, "re:" + std::string(payload));
    });

    server.socket.send_to("localhost", echo.port(), "hello");
    auto answer = server.received.take();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->payload, "re:hello");
    // The name "localhost" was resolved on sending, so the sender is reported as 127.0.0.1.
    EXPECT_EQ(answer->sender, (endpoint{"127.0.0.1", echo.port()}));

    udp_socket sender;
    sender.open(0);
    // The explicit length keeps the embedded NUL; from a plain C string only "a" would be sent.
    sender.send_to("127.0.0.1", server.socket.port(), std::string("a\0b", 3));
    auto got = server.received.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->payload, std::string("a\0b", 3));
    EXPECT_EQ(got->sender, (endpoint{"127.0.0.1", sender.port()}));
}

TEST(UdpSocket, OversizedDatagramIsDroppedWholeAndTheNextOneStillArrives) {
    listening_socket server;
    udp_socket sender;
    sender.open(0);
    // Only the max_datagram-sized datagram and "next" are expected, so this one must be dropped as
    // well as the one a byte over the limit.
    sender.send_to("127.0.0.1", server.socket.port(), std::string(9000, 'x'));
    sender.send_to("127.0.0.1", server.socket.port(), std::string(udp_socket::max_datagram + 1, 'y'));
    sender.send_to("127.0.0.1", server.socket.port(), std::string(udp_socket::max_datagram, 'z'));
    sender.send_to("127.0.0.1", server.socket.port(), "next");

    auto first = server.received.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->payload, std::string(udp_socket::max_datagram, 'z'));
    auto second = server.received.take();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload, "next");
}

// The handler throws for "bad"; the receive thread must carry on and deliver "good".
TEST(UdpSocket, HandlerErrorEndsThatDatagramOnly) {
    net_test::mailbox<std::string> handled;
    udp_socket server;
    server.open(0, [&](std::string_view payload, const endpoint&) {
        if (payload == "bad") throw std::runtime_error("cannot handle");
        handled.put(std::string(payload));
    });
    udp_socket sender;
    sender.open(0);
    sender.send_to("localhost", server.port(), "bad");
    sender.send_to("localhost", server.port(), "good");
    EXPECT_EQ(handled.take(), "good");
}

// Skipped unless broadcasts are routed to loopback, so the test never sends onto a real network.
TEST(UdpSocket, BroadcastReachesAListenerOnThatPort) {
    if (!net_test::broadcast_stays_on_loopback())
        GTEST_SKIP() << "255.255.255.255 is not routed to loopback here; run under scripts/netns-run";
    listening_socket server;
    udp_socket sender;
    sender.open(0);
    sender.broadcast(server.socket.port(), "TetheringNewManager");
    auto got = server.received.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->payload, "TetheringNewManager");
    EXPECT_EQ(got->sender.port, sender.port());
    // Broadcasting is switched on for that one send only.
    EXPECT_THROW(sender.send_to("255.255.255.255", server.socket.port(), "x"), platform::net::socket_error);
}

// With nothing arriving, the receive thread sits idle. close must wake it and free the port, which
// the second open on that port proves.
TEST(UdpSocket, CloseWakesTheIdleReceiveThreadAndReleasesThePort) {
    udp_socket server;
    server.open(0, [](std::string_view, const endpoint&) {});
    const uint16_t port = server.port();
    server.close();  // hangs here if the receive thread is not woken
    EXPECT_FALSE(server.is_open());
    EXPECT_EQ(server.port(), 0);
    udp_socket again;
    EXPECT_NO_THROW(again.open(port));
}

TEST(UdpSocket, CloseOnTheMainThreadRunsTheHandOverAHandlerWaitsFor) {
    platform::manual_reset_event entered;
    std::atomic<bool> ran_on_main{false};
    udp_socket server;
    server.open(0, [&](std::string_view, const endpoint&) {
        entered.set();
        // The handler blocks here until the main thread serves it, which the main thread can only
        // do while it is in close.
        platform::main_thread::synchronize([&] { ran_on_main = true; });
    });
    udp_socket sender;
    sender.open(0);
    sender.send_to("localhost", server.port(), "x");
    // Waiting until the handler has entered makes close run while the handler is blocked.
    ASSERT_TRUE(entered.wait_for(10s));
    server.close();  // deadlocks unless the join pumps
    EXPECT_TRUE(ran_on_main);
}

// A socket that was never opened: send_to fails with not_open and broadcast fails too.
TEST(UdpSocket, SendingOnAClosedSocketFailsAsNotOpen) {
    udp_socket s;
    try {
        s.send_to("localhost", 9, "x");
        FAIL() << "no error";
    } catch (const platform::net::socket_error& e) {
        EXPECT_EQ(e.kind(), platform::net::socket_errc::not_open);
    }
    EXPECT_THROW(s.broadcast(9, "x"), platform::net::socket_error);
}

}  // namespace
