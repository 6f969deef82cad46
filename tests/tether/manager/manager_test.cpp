/*
 * Tests TTetheringManager and the TTetheringProfile base against the fakes, without a network.
 * Tests act through the fake adapter's Do… entry points or the manager's own methods, then read
 * the shared log, the events and the manager's lists. The ManagerTest fixture builds one manager
 * and one profile under a component owner; registering the profile gives the manager its
 * identifier and adapter. The credential tests run two managers side by side, passing seeds and
 * proofs between them as the pairing exchange would.
 */
#include "tether/manager/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "fakes.h"
#include "platform/guid.h"
#include "platform/main_thread.h"
#include "tether/errors.h"
#include "tether/manager/hash.h"

namespace {

using namespace tether;
using namespace std::chrono_literals;
namespace mt = platform::main_thread;
using fakes::log;

// Fixed identifiers in braced GUID text, used as remote managers.
const std::string M1 = "{11111111-1111-1111-1111-111111111111}";
const std::string M2 = "{22222222-2222-2222-2222-222222222222}";

// Builds remote profile info; text defaults to "t" and the group to empty.
TTetheringProfileInfo remote_profile(const std::string& manager, const std::string& id, const std::string& text = "t",
                                     const std::string& group = "") {
    TTetheringProfileInfo p;
    p.ManagerIdentifier = manager;
    p.ProfileIdentifier = id;
    p.ProfileText = text;
    p.ProfileGroup = group;
    return p;
}

// A manager with one fake profile, and thereby one fake adapter.
class ManagerTest : public ::testing::Test {
protected:
    // SetManager registers the profile, which is what makes the manager build its adapters and
    // identifier; only Fake is registered, so the front adapter is the fake one. Clearing
    // afterwards drops the setup's entries.
    ManagerTest() {
        profile = new fakes::FakeProfile(&owner, "p1");
        manager = new TTetheringManager(&owner);
        profile->SetManager(manager);
        adapter = manager->Adapters().front().get();
        log().clear();
    }
    // Remote manager info bound to the fixture's adapter, used for PairManager and
    // DoUnPairManager.
    TTetheringManagerInfo remote(const std::string& id) { return {id, "name", "text", "10.0.0.9$2020", adapter}; }

    // Declared before owner so it is built first and destroyed last; the fake types stay
    // registered while owner tears down the manager and profile.
    fakes::Registration reg;
    platform::component owner;
    fakes::FakeProfile* profile;
    TTetheringManager* manager;
    TTetheringAdapter* adapter;
};

TEST(ManagerBasics, NoIdentifierOrAdapterUntilAProfileRegisters) {
    fakes::Registration reg;
    TTetheringManager manager;
    EXPECT_TRUE(manager.Identifier().empty());
    EXPECT_TRUE(manager.Adapters().empty());
    manager.SetEnabled(false);
    try {
        manager.DiscoverManagers(100);
        FAIL();
    } catch (const ETetheringException& e) {
        // The exact text, double space included, is compared.
        EXPECT_STREQ(e.what(), "Manager  is disabled");
    }
}

// Text follows the name until SetText; after that, renaming leaves the text alone.
TEST(ManagerBasics, TextFollowsTheNameUntilSet) {
    TTetheringManager manager;
    manager.SetName("TetheringManager1");
    EXPECT_EQ(manager.Text(), "TetheringManager1");
    manager.SetText("BarcodeReceiverManager");
    manager.SetName("Other");
    EXPECT_EQ(manager.Text(), "BarcodeReceiverManager");
}

TEST(ManagerBasics, SecondProfileKeepsAdaptersAndIdentifier) {
    fakes::Registration reg;
    // With two adapter types registered, the first profile makes the manager build one adapter of
    // each type.
    TTetheringAdapters::RegisterAdapter(&fakes::OtherFakeAdapter::CreateInstance, "OtherFake");
    {
        platform::component owner;
        auto* manager = new TTetheringManager(&owner);
        auto* p1 = new fakes::FakeProfile(&owner);
        p1->SetManager(manager);
        const std::string id = manager->Identifier();
        EXPECT_TRUE(platform::is_guid_text(id));
        EXPECT_EQ(manager->Adapters().size(), 2u);
        auto* p2 = new fakes::FakeProfile(&owner);
        p2->SetManager(manager);
        EXPECT_EQ(manager->Adapters().size(), 2u);
        EXPECT_EQ(manager->Identifier(), id);
        // Cleared so only entries made while the scope closes are counted below.
        log().clear();
    }
    // Destroying the manager told both adapters and destroyed them.
    EXPECT_EQ(std::count(log().begin(), log().end(), "shutdown"), 2);
    EXPECT_EQ(fakes::FakeAdapter::destroyed, 2);
}

TEST_F(ManagerTest, PairingInBothDirectionsLeavesOneRecordAndRaisesBothEvents) {
    std::vector<std::string> events;
    manager->OnPairedFromLocal = [&](TTetheringManager*, const TTetheringManagerInfo& m) { events.push_back("from local " + m.ManagerIdentifier); };
    manager->OnPairedToRemote = [&](TTetheringManager*, const TTetheringManagerInfo& m) { events.push_back("to remote " + m.ManagerIdentifier); };
    // Pairing M1 from both sides keeps one record, bound to the adapter that reported it.
    adapter->DoPairedFromLocal(M1, "n", "t", "10.0.0.9$2020");
    adapter->DoPairedToRemote(M1, "n", "t", "10.0.0.9$2020");
    ASSERT_EQ(manager->PairedManagers().size(), 1u);
    EXPECT_EQ(manager->PairedManagers()[0].Adapter, adapter);
    EXPECT_EQ(events, (std::vector<std::string>{"from local " + M1, "to remote " + M1}));
    // Each pairing starts profile discovery on M1 with 5000 as the timeout.
    EXPECT_EQ(std::count(log().begin(), log().end(), "discover profiles " + M1 + " 5000"), 2);

    log().clear();
    manager->PairManager(remote(M1));  // already paired: nothing is sent
    EXPECT_TRUE(log().empty());
    manager->PairManager(remote(M2));
    EXPECT_EQ(log(), (std::vector<std::string>{"pair " + M2}));
}

TEST_F(ManagerTest, ProfileDiscoveryResultDoesNotReplaceAKnownProfile) {
    const TTetheringProfileInfoList first{remote_profile(M1, "{P}", "old")};
    const TTetheringProfileInfoList second{remote_profile(M1, "{P}", "new"), remote_profile(M1, "{Q}")};
    std::vector<size_t> seen;
    // 99 stands for a null list, so the three calls show up as 1, 2, 99.
    manager->OnEndProfilesDiscovery = [&](TTetheringManager*, const TTetheringProfileInfoList* l) { seen.push_back(l ? l->size() : 99); };
    manager->DoEndProfilesDiscovery(&first);
    manager->DoEndProfilesDiscovery(&second);
    manager->DoEndProfilesDiscovery(nullptr);  // the wait ran out
    ASSERT_EQ(manager->RemoteProfiles().size(), 2u);
    // {P} keeps its first text "old"; only {Q} is new.
    EXPECT_EQ(manager->RemoteProfiles()[0].ProfileText, "old");
    EXPECT_EQ(seen, (std::vector<size_t>{1, 2, 99}));
}

TEST_F(ManagerTest, RemoteShutdownDisconnectsEveryProfileFirstAndKeepsTheToken) {
    auto* p2 = new fakes::FakeProfile(&owner, "p2");
    p2->SetManager(manager);
    adapter->DoPairedFromLocal(M1, "n", "t", "10.0.0.9$2020");
    adapter->DoPairedFromLocal(M2, "n", "t", "10.0.0.8$2020");
    // M1 has remote profiles {A} and {B}; M2 has {X}.
    const TTetheringProfileInfoList found{remote_profile(M1, "{A}"), remote_profile(M2, "{X}"), remote_profile(M1, "{B}")};
    manager->DoEndProfilesDiscovery(&found);
    manager->SaveTokenFromLocal(M1, "seed");
    manager->OnRemoteManagerShutdown = [&](TTetheringManager*, const std::string& id) { log().push_back("event " + id); };
    log().clear();

    manager->DoRemoteManagerShutdown(M1);

    // M1's remote profiles are taken from last to first, each disconnected on every local profile
    // in registration order, and the event comes last.
    EXPECT_EQ(log(), (std::vector<std::string>{"p1 disconnect {B}", "p2 disconnect {B}", "p1 disconnect {A}",
                                               "p2 disconnect {A}", "event " + M1}));
    ASSERT_EQ(manager->RemoteProfiles().size(), 1u);
    EXPECT_EQ(manager->RemoteProfiles()[0].ProfileIdentifier, "{X}");
    EXPECT_FALSE(manager->IsPaired(M1));
    EXPECT_TRUE(manager->IsPaired(M2));
    // The pairing is gone but the saved token stays.
    EXPECT_TRUE(manager->HasKnownManager(M1));

    // A shutdown from a manager that is not paired changes nothing.
    log().clear();
    manager->DoRemoteManagerShutdown(M1);
    EXPECT_TRUE(log().empty());
}

TEST_F(ManagerTest, UnpairingDisconnectsProfilesAndForgetsTheToken) {
    auto* p2 = new fakes::FakeProfile(&owner, "p2");
    p2->SetManager(manager);
    adapter->DoPairedToRemote(M1, "n", "t", "10.0.0.9$2020");
    const TTetheringProfileInfoList found{remote_profile(M1, "{A}")};
    manager->DoEndProfilesDiscovery(&found);
    manager->SaveTokenFromLocal(M1, "seed");
    log().clear();

    manager->UnPairManager(M1);

    // The unpair is sent first, then each local profile is told to disconnect from M1 in reverse
    // registration order, p2 before p1.
    EXPECT_EQ(log(), (std::vector<std::string>{"unpair " + M1, "p2 disconnect from " + M1, "p1 disconnect from " + M1}));
    EXPECT_TRUE(manager->PairedManagers().empty());
    EXPECT_TRUE(manager->RemoteProfiles().empty());
    // Unlike a remote shutdown, unpairing drops the saved token.
    EXPECT_FALSE(manager->HasKnownManager(M1));

    // The remote side unpairing raises the event and sends nothing.
    adapter->DoPairedToRemote(M2, "n", "t", "10.0.0.8$2020");
    std::string unpaired;
    manager->OnUnPairManager = [&](TTetheringManager*, const TTetheringManagerInfo& m) { unpaired = m.ManagerIdentifier; };
    log().clear();
    adapter->DoUnPairManager(remote(M2));
    EXPECT_EQ(unpaired, M2);
    // No "unpair" entry: nothing is sent back to the remote side.
    EXPECT_EQ(std::count_if(log().begin(), log().end(), [](const std::string& s) { return s.rfind("unpair ", 0) == 0; }), 0);
}

TEST_F(ManagerTest, NotificationsGoToPairedManagersOrThroughTheLocalEnd) {
    adapter->SetLocalConnectionString("127.0.0.1$2021");
    adapter->SetLocalConnectionString("");  // ignored
    // The empty string left the earlier value in place.
    EXPECT_EQ(manager->LocalConnectionString(), "127.0.0.1$2021");
    manager->SendNotification(M1, "{P}", "N", "d");  // not paired: nothing
    EXPECT_TRUE(log().empty());
    // The log entries from this call are discarded by the clear below.
    manager->SendNotification(manager->Identifier(), "{P}", "N", "d");
    adapter->DoPairedToRemote(M1, "n", "t", "10.0.0.9$2020");
    log().clear();
    manager->SendNotification(M1, "{P}", "N", "d");
    // Sent to the connection string recorded at pairing.
    EXPECT_EQ(log(), (std::vector<std::string>{"notify 10.0.0.9$2020 {P} N d"}));

    adapter->DoLaunchNotification(profile->Identifier(), "NOT_X", "data");
    adapter->DoLaunchNotification("{NOBODY}", "NOT_X", "data");
    // Only the profile whose identifier matches is notified; the unknown identifier adds nothing,
    // so the last entry is still p1's.
    EXPECT_EQ(log().back(), "p1 notified NOT_X data");
}

TEST_F(ManagerTest, ANewDiscoveryReplacesThePendingOne) {
    int ends = 0;
    size_t found = 0;
    manager->OnEndManagersDiscovery = [&](TTetheringManager*, const TTetheringManagerInfoList& l) {
        ++ends;
        found = l.size();
    };
    // The 60000 ms discovery is replaced by the 10 ms one, so M2, added before the replacement,
    // does not end up in RemoteManagers.
    manager->DiscoverManagers(60000);
    adapter->AddManagerInfo(M2, "stale", "", "");
    manager->DiscoverManagers(10);
    adapter->AddManagerInfo(M1, "n", "t", "a$1");
    adapter->AddManagerInfo(M1, "n", "t", "a$1");  // the manager filters by identifier
    ASSERT_TRUE(mt::wait_pumping([&] { return ends > 0; }, 10s));
    // Keeps pumping for a while to catch a late second end event.
    mt::wait_pumping([] { return false; }, 100ms);
    EXPECT_EQ(ends, 1);
    // The event's list had two entries, while RemoteManagers holds M1 once.
    EXPECT_EQ(found, 2u);
    ASSERT_EQ(manager->RemoteManagers().size(), 1u);
    EXPECT_EQ(manager->RemoteManagers()[0].ManagerIdentifier, M1);

    manager->DiscoverManagers(10);
    manager->CancelDiscoverManagers();
    mt::wait_pumping([] { return false; }, 100ms);
    // Cancelling raises no end event.
    EXPECT_EQ(ends, 1);
}

TEST_F(ManagerTest, EnablingTogglesListeningAndCommunication) {
    // The profile's single protocol was made by the FAKEPROTO factory, so the cast holds.
    auto* proto = static_cast<fakes::FakeProtocol*>(profile->Protocols().front().get());
    manager->SetEnabled(true);  // unchanged: nothing
    EXPECT_TRUE(log().empty());
    manager->SetEnabled(false);
    // Disabling stops listening and stops the protocol.
    EXPECT_EQ(log(), (std::vector<std::string>{"stop listening"}));
    EXPECT_FALSE(proto->started);
    manager->SetEnabled(true);
    EXPECT_TRUE(proto->started);
    EXPECT_EQ(log().back(), "listen");
}

// --- credentials ---

TEST(Credentials, PasswordPairingLeavesTheSameTokenOnBothSides) {
    // Two managers stand for the two ends; neither has a profile, so no adapter is involved.
    TTetheringManager accepting;
    TTetheringManager requesting;
    accepting.SetPassword("s3cret \xC3\xA9");
    const std::string A = M1, R = M2;
    requesting.OnRequestManagerPassword = [](TTetheringManager*, const std::string&, std::string& p) { p = "s3cret \xC3\xA9"; };

    // Password request with seed C1, proof, acceptance with seed C2.
    const std::string c1 = TTetheringHash::GetRandomString(10);
    std::string password;
    // Fills the password through the callback; the proof is the hash of that password followed by
    // the seed.
    requesting.DoRequestManagerPassword(A, password);
    const std::string proof = TTetheringHash::GetHash(password + c1);
    ASSERT_TRUE(accepting.CheckPassword(proof, c1));
    const std::string c2 = TTetheringHash::GetRandomString(10);
    accepting.SaveTokenFromLocal(R, c2);
    requesting.SaveTokenFromRemote(A, c2);

    const auto a_lines = accepting.KnownManagers();
    const auto r_lines = requesting.KnownManagers();
    ASSERT_EQ(a_lines.size(), 1u);
    ASSERT_EQ(r_lines.size(), 1u);
    // Lines read "identifier=token"; the parts from '=' match, so both sides hold the same token.
    EXPECT_EQ(a_lines[0].substr(a_lines[0].find('=')), r_lines[0].substr(r_lines[0].find('=')));

    // The next pairing proves the token instead; the temporary password is gone.
    const std::string c3 = TTetheringHash::GetRandomString(10);
    const std::string token_proof = requesting.GenerateToken(A, c3);
    // The token proof for seed c3 is accepted, and one extra character makes it fail.
    EXPECT_TRUE(accepting.CheckToken(R, c3, token_proof));
    EXPECT_FALSE(accepting.CheckToken(R, c3, token_proof + "0"));
    requesting.SaveTokenFromRemote(A, "EMPTYTOKEN");
    // Saving again leaves the requesting side's list unchanged.
    EXPECT_EQ(requesting.KnownManagers(), r_lines);
}

TEST(Credentials, ProofsCompareExactlyAndNamesIgnoreCase) {
    TTetheringManager m;
    m.SetPassword("pw");
    const std::string proof = TTetheringHash::GetHash("pwSEED");
    EXPECT_TRUE(m.CheckPassword(proof, "SEED"));
    std::string lower = proof;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    ASSERT_NE(lower, proof);
    // Proofs are compared exactly, so the lowercase hex form of a valid proof is refused.
    EXPECT_FALSE(m.CheckPassword(lower, "SEED"));

    TTetheringManager open;
    // With no password set, the expected proof is the hash of the seed alone.
    EXPECT_TRUE(open.CheckPassword(TTetheringHash::GetHash("SEED"), "SEED"));

    const std::string upper_id = "{ABCDEF00-0000-0000-0000-000000000000}";
    const std::string lower_id = "{abcdef00-0000-0000-0000-000000000000}";
    m.SaveTokenFromLocal(lower_id, "one");
    m.SaveTokenFromLocal(upper_id, "two");  // replaces the line, appended at the end
    ASSERT_EQ(m.KnownManagers().size(), 1u);
    // The token is the hash of password plus seed, here "pw" followed by "two".
    EXPECT_EQ(m.KnownManagers()[0], upper_id + "=" + TTetheringHash::GetHash("pwtwo"));
    // Lookup ignores case; an unknown manager yields an empty token and fails the check.
    EXPECT_FALSE(m.GenerateToken(lower_id, "x").empty());
    EXPECT_TRUE(m.GenerateToken(M1, "x").empty());
    EXPECT_FALSE(m.CheckToken(M1, "x", ""));

    // Without a typed password, a remote token is not saved.
    m.SaveTokenFromRemote(upper_id, "three");
    EXPECT_EQ(m.KnownManagers()[0], upper_id + "=" + TTetheringHash::GetHash("pwtwo"));
}

TEST(Credentials, StorageSuppliesIdentifierAndKeepsKnownManagers) {
    struct Storage : TTetheringCustomStorage {
        std::vector<std::string>* saved;
        explicit Storage(std::vector<std::string>* s) : saved(s) {}
        // Hands the manager M1 as its identifier and one known-manager line for M2.
        std::string LoadManagerGUID() override { return M1; }
        void SaveManagerGUID(const std::string&) override {}
        void LoadRemoteManagersGUIDs(std::vector<std::string>& l) override { l = {M2 + "=TOKEN"}; }
        void SaveRemoteManagersGUIDs(const std::vector<std::string>& l) override { *saved = l; }
    };
    fakes::Registration reg;
    std::vector<std::string> saved{"untouched"};
    platform::component owner;
    auto* manager = new TTetheringManager(&owner);
    manager->OnRequestStorage = [&](TTetheringManager*, std::unique_ptr<TTetheringCustomStorage>& s) {
        s = std::make_unique<Storage>(&saved);
    };
    (new fakes::FakeProfile(&owner))->SetManager(manager);
    // The identifier and the known managers come from the storage supplied when the profile
    // registered.
    EXPECT_EQ(manager->Identifier(), M1);
    EXPECT_TRUE(manager->HasKnownManager(M2));
    manager->DoAuthErrorFromRemote(M2);
    // The auth error removes M2's line and saves the now empty list over "untouched".
    EXPECT_TRUE(saved.empty());
}

// --- profile base ---

TEST_F(ManagerTest, ReassigningTheManagerRebuildsTheProtocols) {
    ASSERT_EQ(profile->Protocols().size(), 1u);
    auto* first = profile->Protocols().front().get();
    EXPECT_TRUE(static_cast<fakes::FakeProtocol*>(first)->started);
    EXPECT_EQ(first->Adapter(), adapter);
    profile->SetManager(manager);
    ASSERT_EQ(profile->Protocols().size(), 1u);
    // Reassigning destroys the one protocol and makes a new one, while the profile stays
    // registered once.
    EXPECT_EQ(fakes::FakeProtocol::destroyed, 1);
    EXPECT_EQ(fakes::FakeProtocol::created, 2);
    EXPECT_EQ(manager->RegisteredProfiles().size(), 1u);

    EXPECT_TRUE(profile->CheckProtocolAdapter("FAKEPROTO", "Fake"));
    // Protocol types are compared case-sensitively.
    EXPECT_FALSE(profile->CheckProtocolAdapter("fakeproto", "Fake"));
}

TEST_F(ManagerTest, ProfileIdentityAndListing) {
    EXPECT_TRUE(platform::is_guid_text(profile->Identifier()));
    auto* hidden = new fakes::FakeProfile(&owner, "hidden");
    hidden->SetManager(manager);
    hidden->SetVisible(false);
    EXPECT_NE(hidden->Identifier(), profile->Identifier());
    profile->SetText("BarcodeReceiver");
    profile->SetGroup("Scanner");
    adapter->SetLocalConnectionString("192.0.2.10$2020");
    EXPECT_EQ(adapter->ProfilesInfo(), manager->Identifier() + "|" + profile->Identifier() +
                                           "|BarcodeReceiver|Scanner|FAKEPROFILE|FAKEPROTO,Fake,192.0.2.10$7777;|\n");
}

TEST_F(ManagerTest, CheckManagerIgnoresAsciiCase) {
    adapter->DoPairedFromLocal("{ABCDEF00-0000-0000-0000-000000000000}", "n", "t", "c$1");
    EXPECT_TRUE(profile->CheckManager("{abcdef00-0000-0000-0000-000000000000}"));
    // Only a paired manager matches, compared without regard to ASCII case.
    EXPECT_FALSE(profile->CheckManager(M1));
}

TEST_F(ManagerTest, ConnectedProfilesAndDisconnectEvents) {
    std::vector<std::string> events;
    profile->OnDisconnect = [&](TTetheringProfile*, const TTetheringProfileInfo& p) { events.push_back(p.ProfileText); };
    profile->AddConnectedProfile(remote_profile(M1, "{A}", "a"));
    profile->AddConnectedProfile(remote_profile(M1, "{B}", "b"));
    profile->AddConnectedProfile(remote_profile(M1, "{A}", "a2"));  // moves to the end, refreshed
    ASSERT_EQ(profile->GetConnectedProfiles().size(), 2u);
    // Re-adding {A} replaces its entry at the end with the new text.
    EXPECT_EQ(profile->GetConnectedProfiles()[1].ProfileText, "a2");

    profile->Disconnect(remote_profile(M2, "{A}"));  // other manager: not connected
    EXPECT_TRUE(events.empty());
    profile->Disconnect(remote_profile(M1, "{A}", "rebuilt"));
    // The event carries the info passed to Disconnect, not the stored one.
    EXPECT_EQ(events, (std::vector<std::string>{"rebuilt"}));
    EXPECT_EQ(profile->GetConnectedProfiles().size(), 1u);

    profile->SetEnabled(false);  // stops protocols, keeps the list
    EXPECT_FALSE(static_cast<fakes::FakeProtocol*>(profile->Protocols().front().get())->started);
    EXPECT_EQ(profile->GetConnectedProfiles().size(), 1u);
}

TEST(ProfileBase, SetupWithoutManagerFails) {
    fakes::Registration reg;
    // A profile with no manager; setting its protocols throws.
    fakes::FakeProfile profile(nullptr);
    try {
        profile.SetImplementedProtocols({{"FAKEPROTO", "Fake"}});
        FAIL();
    } catch (const ETetheringException& e) {
        EXPECT_STREQ(e.what(), "Manager property not assigned");
    }
}

}  // namespace
