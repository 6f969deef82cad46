// The pairing state machine without sockets: (state, datagram) in, reply,
// new state and reports out; and the datagram handler's gatekeeping.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "tether/manager/hash.h"
#include "tether/network/log.h"
#include "tests/tether/network/machine.h"

namespace {

using namespace tether;
using net_test::machine;
using S = TPairingState;

// Manager identifiers for the peer. P is the usual peer and the one recorded as paired on C; Q is
// a second manager that turns up on a connection already taken by P or answers a discovery from
// elsewhere.
const std::string P = "{22222222-2222-2222-2222-222222222222}";
const std::string Q = "{33333333-3333-3333-3333-333333333333}";
const std::string C = "10.0.0.2$2020";       // the peer's connection
const std::string OTHER = "10.0.0.2$2030";   // the same peer on another port

// Placeholders in the table: {ME} {NAME} {TEXT} are this manager's, {SEED}
// the seed recorded for C after the message, {HASH} the hash of the
// password "pw" and the seed recorded before it, {PEERSEED} a fixed seed.
struct row {
    // Turned into the gtest case name by the generator at the end of the suite; it needs no
    // particular form.
    const char* name;
    // The state set on C before the datagram arrives. Paired also records P as C's manager.
    S before;
    bool password;      // this manager has the password "pw"
    // The incoming datagram. Only {ME} and {HASH} are filled in, because the other placeholders
    // are known only after the message has been handled.
    std::string in;
    std::string reply;
    // The state C must be in afterwards.
    S after;
    // The adapter's reports in the order they must have been made. An empty list means none.
    std::vector<std::string> reports;
};

// Replaces every occurrence of each key, key by key. For example, fill("A|{ME}|{ME}", {{"{ME}",
// "x"}}) gives "A|x|x". A key that is not in the map stays as written.
std::string fill(std::string s, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        // Searches again from the start after each replacement, so a value that holds the text of
        // a later key would also have that key replaced.
        for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    }
    return s;
}

// The seed the peer sends in password and token requests. For those rows {HASH} is the hash of
// "pw" followed by this seed.
const std::string PEERSEED = "AbCdEfGhIj";

// Grouped by the state C is in before the datagram. Each row runs on a fresh machine, so rows
// cannot affect one another.
const std::vector<row> table = {
    // Waiting
    {"new manager is reported with the announced port", S::Waiting, false,
     "TetheringNewManager|" + P + "|pn|pt|2021", "", S::Waiting, {"DoNewManager " + P + " pn pt 10.0.0.2$2021"}},
    {"own announcement is ignored", S::Waiting, false, "TetheringNewManager|{ME}|n|t|2020", "", S::Waiting, {}},
    {"shutdown of another manager is reported", S::Waiting, false, "TetheringShutdown|" + P, "", S::Waiting,
     {"DoRemoteManagerShutdown " + P}},
    {"own shutdown while waiting changes nothing", S::Waiting, false, "TetheringShutdown|{ME}", "", S::Waiting, {}},
    {"discovery is answered with the requester's connection", S::Waiting, false, "TetheringDiscoverManagers",
     "TetheringServerDiscovered|{ME}|{NAME}|{TEXT}|" + C, S::Waiting, {}},
    {"discovery with an extra field is not", S::Waiting, false, "TetheringDiscoverManagers|x", "", S::Waiting, {}},
    {"pair request without password is accepted", S::Waiting, false,
     "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020", "TetheringPairAccepted|{ME}|{NAME}|{TEXT}|EMPTYTOKEN",
     S::Paired, {"DoPairedFromLocal " + P + " pn pt " + C, "StartProfilesDiscovery " + C + " 5000"}},
    {"pair request of an unknown manager asks for the password", S::Waiting, true,
     "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020", "TetheringRequestPassword|{ME}|{SEED}", S::WaitingPassword,
     {}},
    {"pair request with a missing last field is ignored", S::Waiting, false,
     "TetheringRequestPair|" + P + "|pn|pt|", "", S::Waiting, {}},
    {"answer nobody asked for is ignored", S::Waiting, false, "TetheringPairAccepted|" + P + "|pn|pt|EMPTYTOKEN", "",
     S::Waiting, {}},
    {"notification from an unpaired peer is ignored", S::Waiting, false, "TetheringNotification|prof|NOT_SNDRES|d",
     "", S::Waiting, {}},
    {"unknown message is ignored", S::Waiting, false, "Hello|world", "", S::Waiting, {}},

    // WaitingPairResponse
    {"acceptance pairs to remote", S::WaitingPairResponse, false, "TetheringPairAccepted|" + P + "|pn|pt|EMPTYTOKEN",
     "", S::Paired, {"DoPairedToRemote " + P + " pn pt " + C, "StartProfilesDiscovery " + C + " 5000"}},
    {"acceptance with an empty last field drops back", S::WaitingPairResponse, false,
     "TetheringPairAccepted|" + P + "|pn|pt|", "", S::Waiting, {}},
    {"denial is reported", S::WaitingPairResponse, false, "TetheringPairDenied|" + P, "", S::Waiting,
     {"DoAuthErrorFromRemote " + P}},
    {"password request is answered with the hash", S::WaitingPairResponse, false,
     "TetheringRequestPassword|" + P + "|" + PEERSEED, "TetheringPassword|{HASH}|{ME}|{NAME}|{TEXT}",
     S::WaitingPairResponse, {"DoRequestManagerPassword " + P}},
    {"token request without a stored token falls back to the password", S::WaitingPairResponse, false,
     "TetheringPairingToken|" + P + "|" + PEERSEED, "TetheringPassword|{HASH}|{ME}|{NAME}|{TEXT}",
     S::WaitingPairResponse, {"DoRequestManagerPassword " + P}},
    {"anything else ends the wait", S::WaitingPairResponse, false, "TetheringDiscoverManagers", "", S::Waiting, {}},

    // Paired (with P on C)
    {"profile request is answered with the current list", S::Paired, false, "TetheringDiscoverProfiles",
     "TetheringBeginProfiles\nTetheringEndProfiles", S::Paired, {}},
    {"profile request with an extra field too", S::Paired, false, "TetheringDiscoverProfiles|x",
     "TetheringBeginProfiles\nTetheringEndProfiles", S::Paired, {}},
    {"notification goes to the manager", S::Paired, false, "TetheringNotification|prof|NOT_SNDRES|data", "",
     S::Paired, {"DoLaunchNotification prof NOT_SNDRES data"}},
    {"notification whose data holds a separator unpairs", S::Paired, false,
     "TetheringNotification|prof|NOT_SNDRES|da|ta", "", S::Waiting, {}},
    {"unpair request is reported with the announced port", S::Paired, false,
     "TetheringRequestUnPair|" + P + "|pn|pt|2022", "", S::Waiting, {"DoUnPairManager " + P + " pn pt 10.0.0.2$2022"}},
    {"shutdown of the paired manager", S::Paired, false, "TetheringShutdown|" + P, "", S::Waiting,
     {"DoRemoteManagerShutdown " + P}},
    {"repeated pair request on the same connection gets no reply", S::Paired, false,
     "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020", "", S::Paired, {}},
    {"pair request of another manager on this connection is answered afresh", S::Paired, false,
     "TetheringRequestPair|" + Q + "|qn|qt|10.0.0.1$2020", "TetheringPairAccepted|{ME}|{NAME}|{TEXT}|EMPTYTOKEN",
     S::Paired, {"DoPairedFromLocal " + Q + " qn qt " + C, "StartProfilesDiscovery " + C + " 5000"}},
    {"discovery is still answered", S::Paired, false, "TetheringDiscoverManagers",
     "TetheringServerDiscovered|{ME}|{NAME}|{TEXT}|" + C, S::Paired, {}},
    {"wrong field count drops back and is processed again", S::Paired, false, "TetheringDiscoverManagers|x", "",
     S::Waiting, {}},

    // WaitingPassword (the seed sent before is recorded for C)
    {"right password pairs and hands out a new seed", S::WaitingPassword, true,
     "TetheringPassword|{HASH}|" + P + "|pn|pt", "TetheringPairAccepted|{ME}|{NAME}|{TEXT}|{SEED}", S::Paired,
     {"DoPairedFromLocal " + P + " pn pt " + C, "StartProfilesDiscovery " + C + " 5000"}},
    {"wrong password is denied", S::WaitingPassword, true,
     "TetheringPassword|0000000000000000000000000000000000000000|" + P + "|pn|pt", "TetheringPairDenied|{ME}",
     S::Waiting, {"DoAuthErrorFromLocal " + P}},
    {"wrong token is left waiting", S::WaitingPassword, true,
     "TetheringGeneratedToken|" + P + "|pn|pt|0000000000000000000000000000000000000000", "", S::WaitingPassword, {}},
    {"anything else ends the wait", S::WaitingPassword, true, "TetheringDiscoverManagers", "", S::Waiting, {}},
};

// One gtest case per row, each named by the generator below.
class StateMachineTable : public ::testing::TestWithParam<row> {};

// Runs the steps for each row: set up the manager and C's state, fill the input, feed it from C,
// then compare the reply, the state and the reports.
TEST_P(StateMachineTable, ReplyStateAndReports) {
    const row& r = GetParam();
    machine m;
    // Only rows that expect a password challenge set one here. Without it a pair request is
    // accepted at once.
    if (r.password) m.manager.SetPassword("pw");
    // Set for every row so that, when this manager is the requester, a password or token request
    // from the peer is answered with the hash of "pw". This also produces the
    // DoRequestManagerPassword report.
    m.manager.OnRequestManagerPassword = [](TTetheringManager*, const std::string&, std::string& pw) { pw = "pw"; };
    m.thread.SetState(C, r.before);
    // Without a recorded manager, messages that name P, such as a shutdown or an unpair request,
    // would not match the pairing on C.
    if (r.before == S::Paired) m.thread.SetManagerId(C, P);
    std::string hash_seed = PEERSEED;
    // In WaitingPassword the peer's hash must be built from the seed this manager recorded for C.
    // Generating it here both records that seed and tells the test what it is. In every other
    // state the peer's own PEERSEED is used.
    if (r.before == S::WaitingPassword) hash_seed = m.thread.GenerateRandomString(C);
    const std::map<std::string, std::string> before{{"{ME}", m.id()}, {"{HASH}", TTetheringHash::GetHash("pw" + hash_seed)}};

    m.from("10.0.0.2", 2020, fill(r.in, before));

    // {SEED} is read only after the message is handled. In the "right password" row it must be the
    // new seed handed out in the acceptance, not the one used for the hash.
    const std::map<std::string, std::string> after{{"{ME}", m.id()},
                                                   {"{NAME}", "TetheringManager1"},
                                                   {"{TEXT}", "BarcodeReceiverManager"},
                                                   {"{SEED}", m.thread.GetRandomString(C)},
                                                   {"{HASH}", TTetheringHash::GetHash("pw" + hash_seed)}};
    const std::string expected = fill(r.reply, after);
    if (expected.empty()) {
        // The streamed message is built only when the expectation fails. That happens only when
        // sent is not empty, so front() then has an element to return.
        EXPECT_TRUE(m.thread.sent.empty()) << m.thread.sent.front();
    } else {
        ASSERT_EQ(m.thread.sent.size(), 1u);
        // Each recorded send has the form "to address:port payload".
        EXPECT_EQ(m.thread.sent[0], "to 10.0.0.2:2020 " + expected);
    }
    EXPECT_EQ(m.thread.GetState(C), r.after);
    EXPECT_EQ(m.adapter->reports, r.reports);
}

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_'. The index in front keeps the names unique. For example, row 0 is named
// "0_new_manager_is_reported_with_the_announced_port".
INSTANTIATE_TEST_SUITE_P(Cases, StateMachineTable, ::testing::ValuesIn(table), [](const auto& param_info) {
    std::string n = param_info.param.name;
    for (char& c : n) {
        // The cast to unsigned char keeps a byte above 127 inside the range that std::isalnum
        // accepts.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return std::to_string(param_info.index) + "_" + n;
});

TEST(StateMachine, ServerDiscoveredTeachesTheLocalConnectionOnlyWhileWaitingAndNeverListsItself) {
    machine m;
    // Our own answer to our own discovery: it teaches us how peers see us.
    m.from("10.0.0.1", 2020, "TetheringServerDiscovered|" + m.id() + "|me|mine|10.0.0.1$2020");
    // An answer from another manager is listed under the address it came from, C, and not under
    // the connection string written in its last field.
    m.from("10.0.0.2", 2020, "TetheringServerDiscovered|" + P + "|pn|pt|10.0.0.1$2020");
    EXPECT_EQ(m.thread.LocalConnection(), "10.0.0.1$2020");
    EXPECT_EQ(m.manager.LocalConnectionString(), "10.0.0.1$2020");
    // The answer from this manager's own identifier is not listed. Only P appears.
    EXPECT_EQ(m.adapter->discovered(), (std::vector<std::string>{P + " pn pt " + C}));

    // From now on datagrams from our own connection string are not looked at.
    m.from("10.0.0.1", 2020, "TetheringDiscoverManagers");
    EXPECT_TRUE(m.thread.sent.empty());

    // A paired peer's answer lists it but teaches nothing.
    m.thread.SetState("10.0.0.3$2020", S::Paired);
    m.from("10.0.0.3", 2020, "TetheringServerDiscovered|" + Q + "|qn|qt|10.0.0.9$2020");
    EXPECT_EQ(m.thread.LocalConnection(), "10.0.0.1$2020");
    EXPECT_EQ(m.adapter->discovered().back(), Q + " qn qt 10.0.0.3$2020");
}

TEST(StateMachine, PairRequestFromAManagerPairedUnderAnotherConnectionUnpairsItAndPairsAfresh) {
    machine m;
    // No password is set, so this first request pairs P on C at once.
    m.from("10.0.0.2", 2020, "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020");
    ASSERT_EQ(m.thread.GetState(C), S::Paired);
    ASSERT_TRUE(m.manager.IsPaired(P));
    // The peer moved to another port; the new connection is paired with
    // some other manager already, so the request goes the long way.
    m.thread.SetState(OTHER, S::Paired);
    m.thread.SetManagerId(OTHER, Q);
    // Cleared so that the checks below see only what the second request caused.
    m.adapter->reports.clear();
    m.thread.sent.clear();

    // Port 2030 makes this datagram arrive from OTHER.
    m.from("10.0.0.2", 2030, "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020");

    // The order matters: the old pairing on C is reported ended before the new pairing on OTHER
    // and its profile discovery, which uses a 5000 ms limit.
    EXPECT_EQ(m.adapter->reports,
              (std::vector<std::string>{"DoUnPairManager " + P + " pn pt " + C, "DoPairedFromLocal " + P + " pn pt " + OTHER,
                                        "StartProfilesDiscovery " + OTHER + " 5000"}));
    // C is left Waiting while OTHER, which Q held before, now belongs to P.
    EXPECT_EQ(m.thread.GetState(C), S::Waiting);
    EXPECT_EQ(m.thread.GetState(OTHER), S::Paired);
    ASSERT_EQ(m.thread.sent.size(), 1u);
    EXPECT_EQ(m.thread.sent[0], "to 10.0.0.2:2030 TetheringPairAccepted|" + m.id() +
                                    "|TetheringManager1|BarcodeReceiverManager|EMPTYTOKEN");
}

// Both ends of a password pairing and the token pairing after it, with the
// datagrams carried by hand between two machines.
TEST(StateMachine, PasswordPairingLeavesTokensThatTheNextPairingUses) {
    machine target, requester;
    target.manager.SetPassword("secret");
    int asked = 0;
    // Counts how often the requester has to ask for the password. The counts below show that a
    // token replaces it.
    requester.manager.OnRequestManagerPassword = [&](TTetheringManager*, const std::string&, std::string& pw) {
        ++asked;
        pw = "secret";
    };
    // T is the target's connection as the requester sees it, and R is the requester's connection
    // as the target sees it. Both use port 2020 because carry always delivers from that port.
    const std::string T = "10.0.0.1$2020", R = "10.0.0.2$2020";
    // Carries the one datagram `from` has sent to the other machine.
    auto carry = [](machine& from, machine& to, const std::string& address) {
        // Each step of the exchange must produce exactly one datagram. If there is none, the
        // exchange ends with an empty string.
        EXPECT_EQ(from.thread.sent.size(), 1u);
        if (from.thread.sent.empty()) return std::string();
        std::string d = from.thread.sent.back();
        from.thread.sent.clear();
        d = d.substr(d.find(' ', 3) + 1);
        to.from(address, 2020, d);
        return d;
    };
    auto pair = [&] {
        requester.from("127.0.0.1", 40000,
                       "TetheringStartRequestPair|" + T + "|" + requester.id() + "|r|rt|" + T);
        EXPECT_EQ(requester.thread.GetState(T), S::WaitingPairResponse);
        std::vector<std::string> names;
        machine* from = &requester;
        machine* to = &target;
        // Passes datagrams back and forth, swapping direction each time, until the side whose turn
        // it is has nothing to send.
        while (!from->thread.sent.empty()) {
            const std::string d = carry(*from, *to, from == &requester ? "10.0.0.2" : "10.0.0.1");
            // Only message names are kept, because seeds and hashes differ from run to run.
            names.push_back(d.substr(0, d.find('|')));
            std::swap(from, to);
        }
        return names;
    };

    EXPECT_EQ(pair(), (std::vector<std::string>{"TetheringRequestPair", "TetheringRequestPassword", "TetheringPassword",
                                                "TetheringPairAccepted"}));
    // The password was asked for once, when the target sent TetheringRequestPassword.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(target.thread.GetState(R), S::Paired);
    EXPECT_EQ(requester.thread.GetState(T), S::Paired);
    // Both sides keep a record of the other, and the second pairing relies on it.
    EXPECT_TRUE(target.manager.HasKnownManager(requester.id()));
    EXPECT_TRUE(requester.manager.HasKnownManager(target.id()));

    // The requester goes away and comes back: its shutdown, from its
    // announcement socket, ends the pairing but not the tokens.
    target.from("10.0.0.2", 50000, "TetheringShutdown|" + requester.id());
    EXPECT_EQ(target.thread.GetState(R), S::Waiting);

    // This time the target offers a token seed and the requester answers with a generated token,
    // so the password is not used.
    EXPECT_EQ(pair(), (std::vector<std::string>{"TetheringRequestPair", "TetheringPairingToken",
                                                "TetheringGeneratedToken", "TetheringPairAccepted"}));
    // Still 1: the token pairing did not call OnRequestManagerPassword.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(target.thread.GetState(R), S::Paired);
}

TEST(StateMachine, ProfileListIsHandedOnWithoutItsFinalLineFeedAndEndsTheTimer) {
    machine m;
    m.thread.SetState(C, S::Paired);
    // An internal command with a 60000 ms limit sends the request to C and starts a timer on C's
    // record.
    m.from("127.0.0.1", 40000, "TetheringStartDiscoverProfiles|" + C + "|60000");
    EXPECT_EQ(m.thread.sent, (std::vector<std::string>{"to 10.0.0.2:2020 TetheringDiscoverProfiles"}));
    ASSERT_TRUE(m.thread.GetNetworkInfo(C).Timer);
    const std::string line1 = P + "|{AAAAAAAA-0000-0000-0000-000000000001}|Barcode|Scanner|APPLICATION|TCP,Network,10.0.0.2$2035;|";
    const std::string line2 = P + "|{AAAAAAAA-0000-0000-0000-000000000002}|Other|G|APPLICATION||";
    // The list is framed by Begin and End lines joined with line feeds.
    m.from("10.0.0.2", 2020, "TetheringBeginProfiles\n" + line1 + "\n" + line2 + "\nTetheringEndProfiles");
    // An arriving list stops the timer, so no timeout end event follows.
    EXPECT_FALSE(m.thread.GetNetworkInfo(C).Timer);
    ASSERT_EQ(m.received_lists.size(), 1u);
    ASSERT_EQ(m.received_lists[0].size(), 2u);
    EXPECT_EQ(m.received_lists[0][0].ProfileText, "Barcode");
    EXPECT_EQ(m.received_lists[0][0].AllowedConnections.at(0).Connection, "10.0.0.2$2035");
    EXPECT_EQ(m.received_lists[0][1].ProfileText, "Other");

    // An empty list is still handed on, as an empty list and not as "no list".
    m.from("10.0.0.2", 2020, "TetheringBeginProfiles\nTetheringEndProfiles");
    ASSERT_EQ(m.received_lists.size(), 2u);
    EXPECT_TRUE(m.received_lists[1].empty());
}

TEST(StateMachine, InternalCommandsBecomeWireMessages) {
    // Each case gives the expected sends and the expected state of the target connection
    // afterwards.
    struct command_case {
        std::string command;
        std::vector<std::string> sent;
        S state_of_target;
    };
    const std::vector<command_case> cases = {
        {"TetheringStartDiscoverManagers", {"broadcast TetheringDiscoverManagers"}, S::Waiting},
        {"TetheringStartRequestPair|10.0.0.2$2020|" + P + "|n|t|10.0.0.2$2020",
         {"to 10.0.0.2:2020 TetheringRequestPair|" + P + "|n|t|10.0.0.2$2020"}, S::WaitingPairResponse},
        {"TetheringStartRequestUnPair|10.0.0.2$2020|" + P + "|n|t|2022",
         {"to 10.0.0.2:2020 TetheringRequestUnPair|" + P + "|n|t|2022"}, S::Waiting},
        {"TetheringStartNotification|10.0.0.2$2020|prof|NOT_SNDRES|data",
         {"to 10.0.0.2:2020 TetheringNotification|prof|NOT_SNDRES|data"}, S::Waiting},
        {"TetheringStartDiscoverProfiles|10.0.0.2$2020|5000", {"to 10.0.0.2:2020 TetheringDiscoverProfiles"}, S::Waiting},
        // Malformed: nothing sent, nothing changed.
        {"TetheringStartNotification|10.0.0.2$2020|prof|NOT_SNDRES|da|ta", {}, S::Waiting},
        {"TetheringStartRequestPair|10.0.0.2|" + P + "|n|t|10.0.0.2", {}, S::Waiting},
        {"TetheringStartRequestPair|10.0.0.2$2020$1|" + P + "|n|t|x", {}, S::Waiting},
        {"TetheringStartDiscoverProfiles|10.0.0.2$2020|soon", {}, S::Waiting},
        {"TetheringStartDiscoverProfiles", {}, S::Waiting},
        // A bad port after the state change: the state change stays.
        {"TetheringStartRequestPair|10.0.0.2$99999|" + P + "|n|t|x", {}, S::WaitingPairResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        machine m;
        // Internal commands are taken only from 127.0.0.1. Each case uses a fresh machine.
        m.from("127.0.0.1", 40000, c.command);
        EXPECT_EQ(m.thread.sent, c.sent);
        // The out-of-range-port case keeps its record under the connection string as written, so
        // its state is looked up there. Every other case targets C.
        const std::string target = c.command.find("99999") != std::string::npos ? "10.0.0.2$99999" : C;
        EXPECT_EQ(m.thread.GetState(target), c.state_of_target);
    }
}

TEST(StateMachine, InternalCommandsFromAnotherAddressAreIgnored) {
    for (const std::string address : {"10.0.0.2", "127.0.0.2", "0.0.0.0"}) {
        machine m;
        m.from(address, 40000, "TetheringStartDiscoverManagers");
        m.from(address, 40000, "TetheringStartRequestPair|10.0.0.2$2020|" + P + "|n|t|10.0.0.2$2020");
        m.from(address, 40000, "TetheringStartNotification|10.0.0.2$2020|prof|N|d");
        EXPECT_TRUE(m.thread.sent.empty()) << address;
        // None of these commands may even create a record.
        EXPECT_EQ(m.thread.RecordCount(), 0u);
    }
}

TEST(StateMachine, DatagramsThatAreNotMessagesChangeNothing) {
    machine m;
    // Pairs P on C first, so the checks can show that junk does not end a pairing.
    m.from("10.0.0.2", 2020, "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020");
    ASSERT_EQ(m.thread.GetState(C), S::Paired);
    m.thread.sent.clear();
    m.adapter->reports.clear();
    const std::vector<std::string> junk = {
        "",
        std::string("TetheringDiscoverProfiles\xff", 26),
        "\xc0\xaf",                                     // overlong "/"
        "Tethering\xed\xa0\x80Shutdown",                // a surrogate code point
        std::string(9000, 'x'),
        "TetheringDiscoverProfiles" + std::string(9000, '|'),
    };
    // Each item arrives from C while it is Paired. None of them counts as a message that would
    // unpair it.
    for (const auto& d : junk) m.from("10.0.0.2", 2020, d);
    EXPECT_TRUE(m.thread.sent.empty());
    EXPECT_TRUE(m.adapter->reports.empty());
    EXPECT_EQ(m.thread.GetState(C), S::Paired);
}

TEST(StateMachine, PeerRecordsStayBoundedWhateverConnectionsAPeerMakesUp) {
    machine m;
    m.manager.SetPassword("pw");  // each request leaves a record waiting for a password
    // Sends 50 requests more than the limit, each from a different connection.
    const size_t n = TTetheringNetworkManagerCommunicationThread::max_records + 50;
    for (size_t i = 0; i < n; ++i) {
        m.from("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), 2020,
               "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020");
    }
    EXPECT_LE(m.thread.RecordCount(), TTetheringNetworkManagerCommunicationThread::max_records);
    // One password request is sent per record, so the 50 requests beyond the limit get no reply.
    EXPECT_EQ(m.thread.sent.size(), TTetheringNetworkManagerCommunicationThread::max_records);

    // Records that hold nothing make room again.
    for (size_t i = 0; i < 10; ++i) m.thread.SetState("10.1.0." + std::to_string(i) + "$2020", S::Waiting);
    m.thread.sent.clear();
    // A new connection is now accepted and challenged again.
    m.from("10.2.0.1", 2020, "TetheringRequestPair|" + P + "|pn|pt|10.0.0.1$2020");
    EXPECT_EQ(m.thread.sent.size(), 1u);
    EXPECT_EQ(m.thread.GetState("10.2.0.1$2020"), S::WaitingPassword);
}

TEST(StateMachine, TimerOfARepeatedProfileDiscoveryReplacesTheRunningOne) {
    machine m;
    m.thread.SetState(C, S::Paired);
    m.from("127.0.0.1", 40000, "TetheringStartDiscoverProfiles|" + C + "|60000");
    // Kept only to show that a timer exists after the first start.
    const TThreadTimer* first = m.thread.GetNetworkInfo(C).Timer.get();
    ASSERT_NE(first, nullptr);
    m.from("127.0.0.1", 40000, "TetheringStartDiscoverProfiles|" + C + "|50");
    const TThreadTimer* second = m.thread.GetNetworkInfo(C).Timer.get();
    ASSERT_NE(second, nullptr);
    // The second start's 50 ms timer is the one now held on C's record.
    EXPECT_EQ(second->Timeout(), 50u);
    // Only the second one ends the discovery: one end event, with no list.
    std::vector<const TTetheringProfileInfoList*> ends;
    // Registered after both starts, so it sees only events from timers that fire from here on.
    m.manager.OnEndProfilesDiscovery = [&](TTetheringManager*, const TTetheringProfileInfoList* l) { ends.push_back(l); };
    // Timer events are delivered on the main thread, so it is pumped until one arrives, for at
    // most 10 seconds.
    ASSERT_TRUE(platform::main_thread::wait_pumping([&] { return !ends.empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(ends, (std::vector<const TTetheringProfileInfoList*>{nullptr}));

    // No record, no timer; the request goes out all the same.
    m.thread.sent.clear();
    m.from("127.0.0.1", 40000, "TetheringStartDiscoverProfiles|10.0.0.7$2020|60000");
    EXPECT_EQ(m.thread.RecordCount(), 1u);
    EXPECT_EQ(m.thread.sent.size(), 1u);
}

// Log lines, in order, on the main thread.
struct log_capture {
    std::vector<std::string> lines;
    log_capture() {
        TTetheringLog::RegisterLog([this](const std::string& l) {
            // Fails if a log line is delivered off the main thread.
            platform::main_thread::assert_here();
            lines.push_back(l);
        });
    }
    ~log_capture() {
        TTetheringLog::RegisterLog(nullptr);
        platform::main_thread::run_pending();
    }
};

TEST(StateMachineLog, UnexpectedMessageWhilePairedLogsBothPassesAndTheUnpairing) {
    machine m;
    m.thread.SetState(C, S::Paired);
    m.thread.SetManagerId(C, P);
    log_capture log;
    // The notification has one field too many and arrives while P is paired on C.
    m.from("10.0.0.2", 2020, "TetheringNotification|prof|NOT_SNDRES|a|b");
    EXPECT_TRUE(log.lines.empty());  // delivered through the main thread's queue
    // Runs the queued deliveries, so the lines below are in the order they were logged.
    platform::main_thread::run_pending();
    const std::string text = "TetheringNotification|prof|NOT_SNDRES|a|b";
    // The datagram is handled in Paired, dropped back to Waiting and handled again. The inner pass
    // logs its Out line first, then the unpairing line, then the outer Out line.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "In(" + C + "): BarcodeReceiverManager: Paired -> " + text,
                             "In(" + C + "): BarcodeReceiverManager: Waiting -> " + text,
                             "Out(" + C + "): state: Waiting; Resp: ",
                             "Unpairing unexcepted command: TetheringNotification",
                             "Out(" + C + "): state: Waiting; Resp: ",
                         }));
}

TEST(StateMachineLog, LinesAreOnlyKeptWhileACallbackIsRegistered) {
    machine m;
    // Sent before any callback is registered. Running the queue afterwards makes sure none of its
    // lines are captured.
    m.from("10.0.0.2", 2020, "TetheringDiscoverManagers");
    platform::main_thread::run_pending();
    log_capture log;
    m.from("10.0.0.2", 2020, "TetheringDiscoverManagers");
    // A single 0xff byte is not a message. It gives one Dropped line and no In or Out.
    m.from("10.0.0.2", 2020, std::string("\xff", 1));
    platform::main_thread::run_pending();
    // Two lines come from the second discovery, In and Out, and one from the dropped byte. Nothing
    // from the first exchange is kept.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "In(" + C + "): BarcodeReceiverManager: Waiting -> TetheringDiscoverManagers");
    EXPECT_EQ(log.lines[1], "Out(" + C + "): state: Waiting; Resp: TetheringServerDiscovered|" + m.id() +
                                "|TetheringManager1|BarcodeReceiverManager|" + C);
    EXPECT_EQ(log.lines[2].rfind("Dropped(" + C + "): ", 0), 0u) << log.lines[2];
}

}  // namespace
