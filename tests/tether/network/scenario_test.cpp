// Managers on real sockets on one host, inside a private network namespace
// (scripts/netns-run sets QUORLIN_NETNS): announcement, discovery, pairing
// without and with a password and then by token, profile lists,
// notifications, unpairing, shutdown, port probing, and a raw peer that
// sends what a well-behaved manager never would.
#include <gtest/gtest.h>

#include <list>

#include "tether/errors.h"
#include "tether/manager/hash.h"
#include "tests/tether/network/scenario.h"

namespace {

using namespace tether;
using namespace net_test;

#define REQUIRE_NAMESPACE()                                                                          \
    if (!in_private_namespace()) GTEST_SKIP() << "broadcasts: run under scripts/netns-run (QUORLIN_NETNS=1)"

const std::string R_ID = "{52525252-5252-5252-5252-525252525252}";

TEST(NetworkScenario, TwoManagersAnnounceDiscoverPairNotifyUnpairAndShutDown) {
    REQUIRE_NAMESPACE();
    node a("TetheringManager1", "BarcodeReceiverManager");
    ASSERT_EQ(a.adapter->UDPPort(), 2020);
    auto b = std::make_unique<node>("PhoneManager", "Phone");
    ASSERT_EQ(b->adapter->UDPPort(), 2021);
    const std::string b_id = b->id();

    // Announcement: a hears b start, with b's listening port.
    ASSERT_TRUE(eventually([&] { return contains(a.new_managers, b_id + " 127.0.0.1$2021"); }));

    // Discovery by b: a answers; b learns its own connection string and does
    // not list itself. (Whether b's own broadcast reaches b before a's answer
    // depends on the scheduler; a lone manager's self-answer is shown below.)
    log_lines log;
    b->manager->DiscoverManagers(1500);
    ASSERT_TRUE(eventually([&] { return !b->discoveries.empty(); }));
    ASSERT_EQ(b->discoveries[0].size(), 1u);
    EXPECT_EQ(b->discoveries[0][0].ManagerIdentifier, a.id());
    EXPECT_EQ(b->discoveries[0][0].ManagerName, "TetheringManager1");
    EXPECT_EQ(b->discoveries[0][0].ManagerText, "BarcodeReceiverManager");
    EXPECT_EQ(b->discoveries[0][0].ConnectionString, "127.0.0.1$2020");
    EXPECT_EQ(b->manager->LocalConnectionString(), "127.0.0.1$2021");

    // A second discovery: b's own datagrams are no longer looked at.
    const size_t lines_before = log.lines.size();
    b->manager->DiscoverManagers(500);
    ASSERT_TRUE(eventually([&] { return b->discoveries.size() == 2; }));
    EXPECT_EQ(b->discoveries[1].size(), 1u);
    for (size_t i = lines_before; i < log.lines.size(); ++i) {
        EXPECT_NE(log.lines[i].rfind("In(127.0.0.1$2021): Phone:", 0), 0u) << log.lines[i];
    }

    // Pairing without a password, then each side's profile list (empty).
    b->manager->PairManager(b->discoveries[0][0]);
    ASSERT_TRUE(eventually([&] { return !b->paired_to_remote.empty() && !a.paired_from_local.empty(); }));
    EXPECT_EQ(b->paired_to_remote[0], a.id() + " 127.0.0.1$2020");
    EXPECT_EQ(a.paired_from_local[0], b_id + " 127.0.0.1$2021");
    EXPECT_EQ(a.manager->LocalConnectionString(), "127.0.0.1$2020");
    ASSERT_TRUE(eventually([&] { return !a.profile_lists.empty() && !b->profile_lists.empty(); }));
    ASSERT_TRUE(a.profile_lists[0].has_value());
    EXPECT_TRUE(a.profile_lists[0]->empty());
    ASSERT_TRUE(b->profile_lists[0].has_value());

    // A notification to a's profile.
    b->manager->SendNotification(a.id(), "{PROFILE}", "NOT_SNDRES", "some data");
    ASSERT_TRUE(eventually([&] { return !a.adapter->notifications().empty(); }));
    EXPECT_EQ(a.adapter->notifications()[0], "{PROFILE} NOT_SNDRES some data");

    // A notification whose data holds "|" cannot be sent; nothing reports it.
    b->manager->SendNotification(a.id(), "{PROFILE}", "NOT_SNDRES", "a|b");
    b->manager->SendNotification(a.id(), "{PROFILE}", "NOT_SNDRES", "after");
    ASSERT_TRUE(eventually([&] { return a.adapter->notifications().size() == 2; }));
    EXPECT_EQ(a.adapter->notifications()[1], "{PROFILE} NOT_SNDRES after");

    // Unpairing by b.
    b->manager->UnPairManager(a.id());
    ASSERT_TRUE(eventually([&] { return !a.unpaired.empty(); }));
    EXPECT_EQ(a.unpaired[0], b_id + " 127.0.0.1$2021");
    EXPECT_FALSE(a.manager->IsPaired(b_id));

    // Paired again, b shuts down: a hears it.
    b->manager->PairManager(b->discoveries[0][0]);
    ASSERT_TRUE(eventually([&] { return a.paired_from_local.size() == 2; }));
    b.reset();
    ASSERT_TRUE(eventually([&] { return !a.shutdowns.empty(); }));
    EXPECT_EQ(a.shutdowns[0], b_id);
    EXPECT_FALSE(a.manager->IsPaired(b_id));
}

TEST(NetworkScenario, ALoneManagerAnswersItsOwnDiscoveryAndLearnsItsAddress) {
    REQUIRE_NAMESPACE();
    log_lines log;
    node a("TetheringManager1", "BarcodeReceiverManager");
    a.manager->DiscoverManagers(300);
    ASSERT_TRUE(eventually([&] { return !a.discoveries.empty(); }));
    EXPECT_TRUE(a.discoveries[0].empty());
    EXPECT_EQ(a.manager->LocalConnectionString(), "127.0.0.1$2020");
    EXPECT_TRUE(log.has("In(127.0.0.1$2020): BarcodeReceiverManager: Waiting -> TetheringDiscoverManagers"));
}

TEST(NetworkScenario, PasswordIsDeniedWhenWrongAcceptedWhenRightAndReplacedByATokenNextTime) {
    REQUIRE_NAMESPACE();
    node a("TetheringManager1", "BarcodeReceiverManager");
    a.manager->SetPassword("secret");
    node c("Phone", "Phone");
    const TTetheringManagerInfo a_info = c.info_for(a);

    c.give_password("wrong");
    c.manager->PairManager(a_info);
    ASSERT_TRUE(eventually([&] { return !c.auth_remote.empty() && !a.auth_local.empty(); }));
    EXPECT_EQ(c.auth_remote[0], a.id());
    EXPECT_EQ(a.auth_local[0], c.id());
    EXPECT_FALSE(a.manager->IsPaired(c.id()));

    c.give_password("secret");
    c.manager->PairManager(a_info);
    ASSERT_TRUE(eventually([&] { return !c.paired_to_remote.empty() && !a.paired_from_local.empty(); }));
    EXPECT_EQ(c.password_requests.load(), 2);
    EXPECT_TRUE(a.manager->HasKnownManager(c.id()));
    EXPECT_TRUE(c.manager->HasKnownManager(a.id()));

    // a goes away and comes back on the same port; c pairs again by token.
    a.manager->SetEnabled(false);
    ASSERT_TRUE(eventually([&] { return !c.shutdowns.empty(); }));
    a.manager->SetEnabled(true);
    ASSERT_EQ(a.adapter->UDPPort(), 2020);
    c.manager->PairManager(a_info);
    ASSERT_TRUE(eventually([&] { return c.paired_to_remote.size() == 2 && a.paired_from_local.size() == 2; }));
    EXPECT_EQ(c.password_requests.load(), 2);
}

TEST(NetworkScenario, RawPeerJunkRepeatsAndMovesAreHandledAsTheStateMachineSays) {
    REQUIRE_NAMESPACE();
    node a("TetheringManager1", "BarcodeReceiverManager");
    const std::string me = a.id();
    const std::string accepted = "TetheringPairAccepted|" + me + "|TetheringManager1|BarcodeReceiverManager|EMPTYTOKEN";
    const std::string empty_list = "TetheringBeginProfiles\nTetheringEndProfiles";
    log_lines log;

    raw_peer r;
    r.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    EXPECT_EQ(r.next(), accepted);

    // Invalid UTF-8, empty and oversized datagrams: no reaction, still paired.
    r.send(2020, "TetheringDiscoverProfiles\xff");
    r.send(2020, "");
    r.send(2020, std::string(9000, 'x'));
    r.send(2020, "TetheringDiscoverProfiles");
    EXPECT_EQ(r.next(), empty_list);

    // The same manager asking again on the same connection: no reply.
    r.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    r.send(2020, "TetheringDiscoverProfiles");
    EXPECT_EQ(r.next(), empty_list);

    // The same manager from another connection that is paired already (with
    // whoever was there before): unpaired there, paired afresh here.
    raw_peer moved;
    moved.send(2020, "TetheringRequestPair|{60606060-6060-6060-6060-606060606060}|s|st|127.0.0.1$2020");
    EXPECT_EQ(moved.next(), accepted);
    moved.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    EXPECT_EQ(moved.next(), accepted);
    ASSERT_TRUE(eventually([&] { return !a.unpaired.empty(); }));
    EXPECT_EQ(a.unpaired[0], R_ID + " " + r.conn());
    r.send(2020, "TetheringDiscoverProfiles");  // r is no longer paired: ignored
    moved.send(2020, "TetheringDiscoverProfiles");
    EXPECT_EQ(moved.next(), empty_list);
    EXPECT_EQ(r.got.size(), 0u);

    // A notification with "|" in its data drops the peer back to Waiting;
    // the next notification is then ignored.
    const std::string c = moved.conn();
    moved.send(2020, "TetheringNotification|{P}|NOT_SNDRES|da|ta");
    moved.send(2020, "TetheringNotification|{P}|NOT_SNDRES|data");
    ASSERT_TRUE(eventually([&] { return log.has("Out(" + c + "): state: Waiting; Resp: ") && log.lines.size() > 0 &&
                                        log.lines.back().rfind("Out(" + c + ")", 0) == 0 &&
                                        contains(log.lines, "In(" + c +
                                                                "): BarcodeReceiverManager: Waiting -> "
                                                                "TetheringNotification|{P}|NOT_SNDRES|data"); }));
    EXPECT_TRUE(a.adapter->notifications().empty());
    // In order: both passes of the bad one, the unpairing line, the outer Out.
    const std::string bad = "TetheringNotification|{P}|NOT_SNDRES|da|ta";
    std::vector<std::string> mine;
    for (const auto& l : log.lines) {
        if (l.find(c) != std::string::npos || l.rfind("Unpairing", 0) == 0) mine.push_back(l);
    }
    const std::vector<std::string> expected_tail = {
        "In(" + c + "): BarcodeReceiverManager: Paired -> " + bad,
        "In(" + c + "): BarcodeReceiverManager: Waiting -> " + bad,
        "Out(" + c + "): state: Waiting; Resp: ",
        "Unpairing unexcepted command: TetheringNotification",
        "Out(" + c + "): state: Waiting; Resp: ",
        "In(" + c + "): BarcodeReceiverManager: Waiting -> TetheringNotification|{P}|NOT_SNDRES|data",
        "Out(" + c + "): state: Waiting; Resp: ",
    };
    ASSERT_GE(mine.size(), expected_tail.size());
    EXPECT_EQ(std::vector<std::string>(mine.end() - static_cast<long>(expected_tail.size()), mine.end()), expected_tail);
}

TEST(NetworkScenario, RawPeerWithPasswordWrongPasswordDeniedWrongTokenLeftWaiting) {
    REQUIRE_NAMESPACE();
    node a("TetheringManager1", "BarcodeReceiverManager");
    a.manager->SetPassword("pw");
    const std::string me = a.id();
    auto field = [](const std::string& d, size_t i) {
        size_t start = 0;
        for (size_t k = 0; k < i; ++k) start = d.find('|', start) + 1;
        return d.substr(start, d.find('|', start) - start);
    };

    raw_peer r;
    r.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    auto ask = r.next();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->rfind("TetheringRequestPassword|" + me + "|", 0), 0u) << *ask;
    r.send(2020, "TetheringPassword|" + TTetheringHash::GetHash("nope" + field(*ask, 2)) + "|" + R_ID + "|r|rt");
    EXPECT_EQ(r.next(), "TetheringPairDenied|" + me);
    ASSERT_TRUE(eventually([&] { return !a.auth_local.empty(); }));
    EXPECT_EQ(a.auth_local[0], R_ID);

    r.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    ask = r.next();
    ASSERT_TRUE(ask);
    r.send(2020, "TetheringPassword|" + TTetheringHash::GetHash("pw" + field(*ask, 2)) + "|" + R_ID + "|r|rt");
    auto accepted = r.next();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(accepted->rfind("TetheringPairAccepted|" + me + "|TetheringManager1|BarcodeReceiverManager|", 0), 0u);
    const std::string token = TTetheringHash::GetHash("pw" + field(*accepted, 4));

    // Next pairing, from another port: by token. A wrong token gets no
    // reply and leaves the request open; the password still works then.
    raw_peer again;
    again.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    auto seed_msg = again.next();
    ASSERT_TRUE(seed_msg);
    ASSERT_EQ(seed_msg->rfind("TetheringPairingToken|" + me + "|", 0), 0u) << *seed_msg;
    const std::string seed = field(*seed_msg, 2);
    again.send(2020, "TetheringGeneratedToken|" + R_ID + "|r|rt|" + TTetheringHash::GetHash("wrong" + seed));
    again.send(2020, "TetheringPassword|" + TTetheringHash::GetHash("pw" + seed) + "|" + R_ID + "|r|rt");
    auto ok = again.next();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->rfind("TetheringPairAccepted|" + me + "|", 0), 0u) << *ok;

    // And a right token, on a third connection.
    raw_peer third;
    third.send(2020, "TetheringRequestPair|" + R_ID + "|r|rt|127.0.0.1$2020");
    seed_msg = third.next();
    ASSERT_TRUE(seed_msg);
    const std::string new_token = TTetheringHash::GetHash("pw" + field(*ok, 4));
    third.send(2020, "TetheringGeneratedToken|" + R_ID + "|r|rt|" + TTetheringHash::GetHash(new_token + field(*seed_msg, 2)));
    EXPECT_EQ(third.next(), "TetheringPairAccepted|" + me + "|TetheringManager1|BarcodeReceiverManager|EMPTYTOKEN");
    (void)token;
}

TEST(NetworkScenario, TakenPortsAreSkippedAndTheBoundPortIsAnnouncedAndUsed) {
    REQUIRE_NAMESPACE();
    raw_peer p2020(2020), p2021(2021);
    node a("TetheringManager1", "BarcodeReceiverManager");
    EXPECT_EQ(a.adapter->UDPPort(), 2022);
    EXPECT_EQ(p2020.next(), "TetheringNewManager|" + a.id() + "|TetheringManager1|BarcodeReceiverManager|2022");

    // Unpairing a manager at 2021 names 2022 as our port.
    a.manager->UnPairManager(TTetheringManagerInfo{R_ID, "r", "rt", p2021.conn(), a.adapter});
    EXPECT_EQ(p2021.next(false), "TetheringNewManager|" + a.id() + "|TetheringManager1|BarcodeReceiverManager|2022");
    EXPECT_EQ(p2021.next(false), "TetheringRequestUnPair|" + a.id() + "|TetheringManager1|BarcodeReceiverManager|2022");

    // Non-ASCII names reach peers as "?" in the announcement, intact elsewhere.
    a.manager->SetText("Caf\xc3\xa9");
    a.manager->SetEnabled(false);
    EXPECT_EQ(p2020.next(), "TetheringShutdown|" + a.id());
    a.manager->SetEnabled(true);
    EXPECT_EQ(p2020.next(), "TetheringNewManager|" + a.id() + "|TetheringManager1|Caf?|2022");
    EXPECT_EQ(p2021.next(), "TetheringShutdown|" + a.id());
    EXPECT_EQ(p2021.next(), "TetheringNewManager|" + a.id() + "|TetheringManager1|Caf?|2022");
    p2021.send(2022, "TetheringDiscoverManagers");
    EXPECT_EQ(p2021.next(), "TetheringServerDiscovered|" + a.id() + "|TetheringManager1|Caf\xc3\xa9|" + p2021.conn());
}

TEST(NetworkScenario, NoFreePortIsAnErrorAndNothingIsSent) {
    REQUIRE_NAMESPACE();
    std::list<raw_peer> taken;
    for (std::uint16_t p = 2020; p <= 2040; ++p) taken.emplace_back(p);

    node a("TetheringManager1", "BarcodeReceiverManager", false);
    try {
        a.start();
        FAIL() << "started without a port";
    } catch (const ETetheringException& e) {
        EXPECT_STREQ(e.what(), "no free UDP port from 2020 to 2040");
    }
    EXPECT_FALSE(a.adapter->Listening());
    // Asking for things now sends nothing either.
    a.manager->DiscoverManagers(100);
    a.manager->PairManager(TTetheringManagerInfo{R_ID, "r", "rt", "127.0.0.1$2030", a.adapter});

    // A probe sent after all that is the first thing any of them gets.
    raw_peer probe;
    for (auto& t : taken) {
        probe.send(t.socket.port(), "probe");
        EXPECT_EQ(t.next(false), "probe") << t.socket.port();
    }
}

}  // namespace
