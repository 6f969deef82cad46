// Two (or more) application profiles talking over loopback TCP: the main
// road of a string, connecting and connecting back within a group, lists
// and values, actions, subscriptions with mirrors, profile refreshes,
// streams both ways, refusals, and several peers at once.
#include <gtest/gtest.h>

#include <thread>

#include "platform/net/tcp_listener.h"
#include "tether/errors.h"
#include "tether/tcp/framing.h"
#include "tests/tether/app_profile/app_fixture.h"

namespace {

using namespace tether;
using namespace app_test;

// What P's application saw, written on the main thread.
struct received {
    // Values of non-stream resources, in arrival order; streams go to `streams` instead, and
    // `descriptions` gets one hint per arrival of either kind.
    std::vector<std::string> strings;
    std::vector<std::string> descriptions;
    std::vector<std::string> streams;
    std::vector<std::string> updated;
    std::vector<std::string> profile_updates;
    // Sticky: once any callback runs off the main thread it stays true, so one check at the end of
    // a test covers every callback that fired.
    bool off_main = false;

    // Replaces the profile's three callbacks with lambdas that capture this object, so it must
    // stay alive for as long as they can be raised.
    void watch(TTetheringAppProfile& p) {
        p.OnResourceReceived = [this](TTetheringAppProfile*, TRemoteResource* r) {
            off_main = off_main || !platform::main_thread::is_current();
            descriptions.push_back(r->Hint());
            if (r->ResType() == TRemoteResourceType::Stream) {
                // A stream resource with no stream still records "(none)", so a missing stream
                // counts as an arrival rather than going unnoticed.
                streams.push_back(r->Value().GetStream() ? r->Value().GetStream()->bytes() : "(none)");
            } else {
                strings.push_back(r->Value().GetString());
            }
        };
        p.OnResourceUpdated = [this](TTetheringAppProfile*, TRemoteResource* r) {
            off_main = off_main || !platform::main_thread::is_current();
            // Name and integer value are joined as "Name=value", so one string comparison checks
            // both, e.g. "Level=42".
            updated.push_back(r->Name() + "=" + std::to_string(r->Value().GetInteger()));
        };
        p.OnRemoteProfileUpdate = [this](TTetheringAppProfile*, const std::string& id) {
            off_main = off_main || !platform::main_thread::is_current();
            profile_updates.push_back(id);
        };
    }
};

TEST(AppClient, SendStringArrivesWhole) {
    side f("Phone", "Scanner"), p("BarcodeReceiver", "Scanner");
    pair_both(f, p);
    received got;
    got.watch(*p.profile);
    // Plain digits, a two-byte non-ASCII sequence, an empty value and a 5000-byte run ending in a
    // three-byte sequence: each must arrive byte for byte, and the empty one must still raise
    // OnResourceReceived.
    const std::string codes[] = {"4006381333931", "\xC3\xA9", "", std::string(5000, 'x') + "\xE2\x82\xAC"};
    for (const std::string& code : codes) {
        f.profile->SendString(p.info(), "Scan", code);
        // The target count is taken before waiting, so each pass waits for its own arrival and not
        // an earlier one.
        const size_t want = got.strings.size() + 1;
        // On failure this prints only the length, not a 5000-character value.
        ASSERT_TRUE(eventually([&] { return got.strings.size() == want; })) << code.size();
        EXPECT_EQ(got.strings.back(), code);
        EXPECT_EQ(got.descriptions.back(), "Scan");
        // F's temporary resource went with the fetch.
        EXPECT_TRUE(eventually([&] { return f.profile->Resources().Count() == 0; }));
    }
    // Arrivals were handed over to the main thread even though they were fetched over TCP.
    EXPECT_FALSE(got.off_main);
    // Fetching opened a connection without connecting as a profile.
    EXPECT_TRUE(p.profile->GetConnectedProfiles().empty());
    EXPECT_TRUE(f.profile->ConnectedManagerProfileIds().empty());
}

TEST(AppClient, RefusedOrUnacceptedStringsRaiseNothing) {
    side f("Phone"), p("Receiver");
    pair_both(f, p);
    received got;
    got.watch(*p.profile);
    // Unknown to F's manager: an error before anything is sent.
    TTetheringProfileInfo stranger = p.info();
    stranger.ProfileIdentifier = "{00000000-0000-0000-0000-000000000000}";
    // Throws synchronously, before any notification goes out.
    EXPECT_THROW(f.profile->SendString(stranger, "Scan", "x"), ETetheringException);

    // Declined by P's application: no request, F's resource stays.
    std::atomic<int> asked{0};
    // Counts only offers from F and refuses every one, so P never fetches the value.
    p.profile->OnAcceptResource = [&](TTetheringAppProfile*, const std::string& from, TCustomRemoteItem*, bool& ok) {
        if (from == f.id()) ++asked;
        ok = false;
    };
    f.profile->SendString(p.info(), "Scan", "declined");
    ASSERT_TRUE(eventually([&] { return asked.load() == 1; }));
    // The temporary resource is removed only when fetched; with the fetch refused, it stays.
    EXPECT_EQ(f.profile->Resources().Count(), 1u);

    // Odd type fields: "x" counts as Data, 7 is ignored.
    p.profile->OnAcceptResource = nullptr;
    // Raw notifications with made-up fields; the word is sent in both letter cases, with type 7
    // and type "x".
    f.manager->SendNotification(p.manager_id(), p.id(), "NOT_SNDRES", f.id() + "#*#NOPE#*#d#*#7#*#v");
    f.manager->SendNotification(p.manager_id(), p.id(), "not_sndres", f.id() + "#*#NOPE#*#d#*#x#*#v");
    f.profile->SendString(p.info(), "Scan", "last");
    // The fixture's receive thread runs notifications in the order sent, so both odd ones were
    // handled first; had either raised an arrival, strings[0] would not be "last".
    ASSERT_TRUE(eventually([&] { return got.strings.size() == 1; }));
    EXPECT_EQ(got.strings[0], "last");
}

TEST(AppClient, ConnectWithinAGroupConnectsBackAndKeepsTheItems) {
    // Group names differ only in letter case, yet P still connects back below.
    side f("Phone", "Scanner"), p("Receiver", "scanner");
    pair_both(f, p);
    p.profile->CreateResource("A", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}))->SetHint("first");
    p.profile->CreateResource("B", TRemoteResourceType::Stream, TResourceValue(std::make_shared<memory_stream>("b")));
    action_object x;
    p.profile->RegisterAction(&x, "X");
    f.profile->CreateResource("FromF", TRemoteResourceType::Data, TResourceValue(std::int32_t{2}));

    // Connect blocks on the network, so it runs on a worker while this thread keeps running the
    // hand-overs that both sides queue meanwhile.
    ASSERT_TRUE(off_main([&] { return f.profile->Connect(p.info(), "", ""); }));
    // F sees P's items: resources after actions.
    const auto resources = f.profile->GetRemoteProfileResources(p.info());
    const auto actions = f.profile->GetRemoteProfileActions(p.info());
    ASSERT_TRUE(resources && actions);
    // Two resources, in creation order: A with its hint, then the stream B.
    ASSERT_EQ(resources->size(), 2u);
    EXPECT_EQ((*resources)[0]->Name(), "A");
    EXPECT_EQ((*resources)[0]->Hint(), "first");
    EXPECT_EQ((*resources)[1]->ResType(), TRemoteResourceType::Stream);
    ASSERT_EQ(actions->size(), 1u);
    EXPECT_EQ((*actions)[0]->Name(), "X");
    // P connected back and sees F's items.
    ASSERT_EQ(p.profile->GetConnectedProfiles().size(), 1u);
    EXPECT_EQ(p.profile->GetConnectedProfiles()[0].ProfileIdentifier, f.id());
    const auto back = p.profile->GetRemoteProfileResources(f.info());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    // Each entry pairs a profile identifier with its manager's identifier.
    EXPECT_EQ(p.profile->ConnectedManagerProfileIds(),
              (std::vector<std::pair<std::string, std::string>>{{f.id(), f.manager_id()}}));

    // A second GetRemoteResources with other resources replaces only them.
    p.profile->Resources().Clear();
    p.profile->CreateResource("C", TRemoteResourceType::Data, TResourceValue(std::int32_t{3}));
    f.profile->GetRemoteResources(p.info());
    EXPECT_EQ(f.profile->GetRemoteProfileResources(p.info())->size(), 1u);
    EXPECT_EQ(f.profile->GetRemoteProfileActions(p.info())->size(), 1u);
    // F keeps no list for its own profile.
    EXPECT_FALSE(f.profile->GetRemoteProfileResources(f.info()));

    // Values: Data and Stream, by name and by object.
    auto c = f.profile->GetRemoteResourceValue(p.info(), "c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Value().GetInteger(), 3);
    p.profile->CreateResource("Pic", TRemoteResourceType::Stream,
                              TResourceValue(std::make_shared<memory_stream>(std::string(100000, 'p'))));
    // F must read P's list again to learn of Pic before fetching it by name.
    f.profile->GetRemoteResources(p.info());
    auto pic = f.profile->GetRemoteResourceValue(p.info(), "Pic");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Value().GetStream()->bytes(), std::string(100000, 'p'));
    // Fetching through the remote resource object also succeeds.
    EXPECT_TRUE(f.profile->GetRemoteResourceValue(pic.get()));
    // A name absent from P's list throws instead of returning null.
    EXPECT_THROW(f.profile->GetRemoteResourceValue(p.info(), "Nope"), ETetheringException);
    // Disconnecting keeps the items.
    f.profile->Disconnect(p.info());
    // The connection is gone, but the copies read through it remain.
    EXPECT_FALSE(f.profile->FindConnection(p.info()));
    EXPECT_TRUE(f.profile->GetRemoteProfileResources(p.info()));
}

TEST(AppClient, ActionsRunOnTheMainThreadWhenPublicAndMirrorsFollow) {
    side f("Phone", "Scanner"), p("Receiver", "Scanner");
    pair_both(f, p);
    action_object open, secret, mirror_here;
    std::atomic<int> opened{0};
    bool off = false;
    // Records whether any run happened off the main thread, since requests arrive from worker
    // threads.
    open.OnExecute = [&](platform::component*) {
        off = off || !platform::main_thread::is_current();
        ++opened;
    };
    p.profile->RegisterAction(&open, "Open");
    p.profile->RegisterAction(&secret, "Secret");
    p.profile->FindActionByName("Secret")->SetIsPublic(false);
    // F's mirror of "Open": executing it here runs P's.
    f.profile->RegisterAction(&mirror_here, "Open");
    f.profile->FindActionByName("Open")->SetKind(TTetheringRemoteKind::Mirror);

    ASSERT_TRUE(off_main([&] { return f.profile->Connect(p.info(), "", ""); }));
    // "open" in lower case still names P's "Open".
    EXPECT_TRUE(off_main([&] { return f.profile->RunRemoteAction(p.info(), "open"); }));
    // A known but non-public action returns false, while an unknown name throws.
    EXPECT_FALSE(off_main([&] { return f.profile->RunRemoteAction(p.info(), "Secret"); }));
    EXPECT_THROW(f.profile->RunRemoteAction(p.info(), "Missing"), ETetheringException);
    const auto actions = *f.profile->GetRemoteProfileActions(p.info());
    // actions[0] is F's copy of P's first registered action, "Open"; executing it runs P's, so the
    // count reaches 2.
    EXPECT_TRUE(off_main([&] { return actions[0]->Execute(); }));
    EXPECT_EQ(opened.load(), 2);
    // Executing the local mirror also runs P's "Open", bringing the count to 3.
    off_main([&] { mirror_here.Execute(); });
    EXPECT_EQ(opened.load(), 3);
    EXPECT_FALSE(off);
}

TEST(AppClient, SubscriptionsCarryUpdatesToKeptItemsAndMirrors) {
    // The loner's group differs from P's, so its connection below subscribes nothing by itself.
    side f("Phone", "Scanner"), p("Receiver", "Scanner"), loner("Loner", "Elsewhere");
    pair_both(f, p);
    pair_both(loner, p);
    auto* level = p.profile->CreateResource("Level", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    p.profile->CreateResource("Plain", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    // F mirrors Level: connecting subscribes it without being asked.
    auto* mirror = f.profile->CreateResource("level", TRemoteResourceType::Data, TResourceValue(std::int32_t{0}));
    mirror->SetKind(TTetheringRemoteKind::Mirror);
    std::vector<std::string> mirrored;
    mirror->OnResourceReceived = [&](TLocalResource*, TRemoteResource* r) {
        mirrored.push_back(std::to_string(r->Value().GetInteger()));
    };
    received got_f, got_loner;
    got_f.watch(*f.profile);
    got_loner.watch(*loner.profile);

    ASSERT_TRUE(off_main([&] { return f.profile->Connect(p.info(), "", ""); }));
    // Connecting subscribed F to P because of the mirror, with no explicit subscribe call.
    ASSERT_EQ(f.profile->SubscribedRemoteProfiles().size(), 1u);
    ASSERT_TRUE(off_main([&] { return loner.profile->Connect(p.info(), "", ""); }));
    EXPECT_TRUE(loner.profile->SubscribedRemoteProfiles().empty());
    ASSERT_TRUE(off_main([&] { return loner.profile->SubscribeToRemoteItem(p.info(), "LEVEL"); }));
    // Subscribing to a name P lacks returns false.
    EXPECT_FALSE(off_main([&] { return loner.profile->SubscribeToRemoteItem(p.info(), "Unknown"); }));
    // Subscribers are listed in the order they subscribed: F at connect, then the loner.
    EXPECT_EQ(p.profile->Subscribers(level), (std::vector<std::string>{f.id(), loner.id()}));

    level->SetValue(TResourceValue(std::int32_t{42}));
    ASSERT_TRUE(eventually([&] { return !mirrored.empty() && !got_loner.updated.empty(); }));
    EXPECT_EQ(mirrored, std::vector<std::string>{"42"});
    EXPECT_EQ(mirror->Value().GetInteger(), 42);
    // The mirror took F's update, so F's profile-level OnResourceUpdated was never raised.
    EXPECT_TRUE(got_f.updated.empty());  // the mirror took it instead
    EXPECT_EQ(got_loner.updated, std::vector<std::string>{"Level=42"});

    // Unsubscribed: no more updates for the loner.
    ASSERT_TRUE(off_main([&] { return loner.profile->UnSubscribeFromRemoteItem(p.info(), "Level"); }));
    EXPECT_TRUE(loner.profile->SubscribedRemoteProfiles().empty());
    level->SetValue(TResourceValue(std::int32_t{43}));
    // F's mirror still receives 43 while the loner's count stays at one.
    ASSERT_TRUE(eventually([&] { return mirrored.size() == 2; }));
    EXPECT_EQ(got_loner.updated.size(), 1u);
    EXPECT_FALSE(got_f.off_main || got_loner.off_main);
}

TEST(AppClient, AChangedProfileIsReadAgainAndSubscriptionsFollowTheNewItems) {
    side f("Phone", "Scanner"), p("Receiver", "Scanner");
    pair_both(f, p);
    auto* level = p.profile->CreateResource("Level", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    received got;
    got.watch(*f.profile);
    ASSERT_TRUE(off_main([&] { return f.profile->Connect(p.info(), "", ""); }));
    ASSERT_TRUE(off_main([&] { return f.profile->SubscribeToRemoteItem(p.info(), "Level"); }));

    // A new resource on P: F hears NOT_UPDPRO, reads P again, tells its application.
    p.profile->CreateResource("New", TRemoteResourceType::Data, TResourceValue(std::int32_t{7}));
    ASSERT_TRUE(eventually([&] { return !got.profile_updates.empty(); }));
    EXPECT_EQ(got.profile_updates[0], p.id());
    // Level and New after the re-read.
    EXPECT_EQ(f.profile->GetRemoteProfileResources(p.info())->size(), 2u);
    // The subscription now names the new Level object and still works.
    level->SetValue(TResourceValue(std::int32_t{9}));
    ASSERT_TRUE(eventually([&] { return !got.updated.empty(); }));
    EXPECT_EQ(got.updated[0], "Level=9");
    // front() is Level, created first, now holding the updated 9.
    EXPECT_EQ(f.profile->GetRemoteProfileResources(p.info())->front()->Value().GetInteger(), 9);
}

TEST(AppClient, StreamsTravelBothWays) {
    side f("Phone"), p("Receiver");
    pair_both(f, p);
    received got;
    got.watch(*p.profile);
    std::string big(300000, '\0');
    // Byte i is i*7 truncated to char, e.g. i=37 gives 259, stored as 3, and i=0 gives a zero
    // byte, so any dropped, shifted or cut byte changes the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(off_main([&] { return f.profile->SendStream(p.info(), "Photo", std::make_shared<memory_stream>(big)); }));
    ASSERT_TRUE(eventually([&] { return got.streams.size() == 1; }));
    EXPECT_EQ(got.streams[0], big);
    EXPECT_EQ(got.descriptions[0], "Photo");
    // An empty description with an empty stream still arrives, as an empty string.
    EXPECT_TRUE(off_main([&] { return f.profile->SendStream(p.info(), "", std::make_shared<memory_stream>()); }));
    ASSERT_TRUE(eventually([&] { return got.streams.size() == 2; }));
    EXPECT_EQ(got.streams[1], "");
}

TEST(AppClient, StrangersAreTurnedAway) {
    // P thinks F's manager lives at another address: F's requests come from
    // an address P has not paired with.
    side f("Phone", "Scanner"), p("Receiver", "Scanner");
    f.knows(p);
    p.knows(f);
    p.manager->DoUnPairManager(p.manager_info_of(f));
    p.manager->DoPairedFromLocal(p.manager_info_of(f, "127.0.0.9"));
    received got;
    got.watch(*p.profile);
    // Refusal makes Connect return false rather than throw.
    EXPECT_FALSE(off_main([&] { return f.profile->Connect(p.info(), "", ""); }));
    // The connection object stays, closed.
    ASSERT_TRUE(f.profile->FindConnection(p.info()));
    // Over the refused connection, sending fails and nothing reaches P's application.
    EXPECT_FALSE(off_main([&] { return f.profile->SendStream(p.info(), "x", std::make_shared<memory_stream>("y")); }));
    EXPECT_TRUE(got.streams.empty());

    // P does not know F's manager at all: refused too.
    side g("Other", "Scanner");
    g.knows(p);
    EXPECT_FALSE(off_main([&] { return g.profile->Connect(p.info(), "", ""); }));
    // Neither refusal recorded a connected pair on P.
    EXPECT_TRUE(p.profile->ConnectedManagerProfileIds().empty());

    // No way to reach a profile without connections, or through a pair we lack.
    TTetheringProfileInfo other = p.info();
    // A profile F's manager does not know, so every attempt below throws rather than returning
    // false.
    other.ProfileIdentifier = "{00000000-0000-0000-0000-000000000001}";
    TTetheringProfileInfo bare = other;
    bare.AllowedConnections.clear();
    EXPECT_THROW(f.profile->Connect(bare, "", ""), ETetheringException);
    EXPECT_THROW(f.profile->Connect(other, "TCP", ""), ETetheringException);
    EXPECT_THROW(f.profile->Connect(other, "UDP", "Network"), ETetheringException);
}

TEST(AppClient, AValueInPiecesIsReadWholeAndAnUnfinishedOneIsNoValue) {
    side p("Receiver");
    received got;
    got.watch(*p.profile);
    // A phone's profile that answers in pieces, or stops half-way.
    platform::net::tcp_listener phone({nullptr, [](const std::shared_ptr<platform::net::tcp_connection>& c) {
        const std::string request = tether::tcp::take_input(*c);
        // The request names the resource; "WHOLE" gets its reply in three writes 50 ms apart,
        // split inside the JSON string and inside an escape.
        if (request.find("WHOLE") != std::string::npos) {
            c->write("RES_GETVAL$");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c->write("{\"ResourceType\":0,\"DataType\":5,\"Value\":\"pie");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The value ends with an escaped quote and a brace inside the string, so a reader that
            // stops at the first closing brace would get it wrong.
            c->write("ces \\\"}\"}");
        } else {
            // Otherwise the reply stops mid-string and is never finished.
            c->write("RES_GETVAL${\"ResourceType\":0,\"DataType\":5,\"Value\":\"cut");
        }
    }, nullptr});
    phone.open(0);
    const std::string F = "{46464646-4646-4646-4646-464646464646}";
    // F's profile is registered directly, reachable only at the listener's port.
    const TTetheringProfileInfoList list{{"{4D4D4D4D-4D4D-4D4D-4D4D-4D4D4D4D4D4D}", F, "Phone", "", "APPLICATION",
                                          {{"TCP", "Network", "127.0.0.1$" + std::to_string(phone.port())}}}};
    p.manager->RegisterProfiles(&list);
    // Notify is called as if the notification had arrived: F's identifier, resource name,
    // description, type 0 and an empty value.
    off_main([&] { p.profile->Notify("NOT_SNDRES", F + "#*#WHOLE#*#Scan#*#0#*#"); });
    ASSERT_EQ(got.strings, std::vector<std::string>{"pieces \"}"});
    off_main([&] { p.profile->Notify("NOT_SNDRES", F + "#*#CUT#*#Scan#*#0#*#"); });
    // The unfinished reply raised no arrival.
    EXPECT_EQ(got.strings.size(), 1u);
}

TEST(AppClient, SeveralPeersAtOnce) {
    side p("Receiver", "Scanner");
    // Four phones sending five strings each: 20 arrivals in all.
    constexpr int peers = 4, each = 5;
    std::vector<std::unique_ptr<side>> phones;
    for (int i = 0; i < peers; ++i) {
        phones.push_back(std::make_unique<side>("Phone" + std::to_string(i), "Scanner"));
        pair_both(*phones.back(), p);
    }
    auto* level = p.profile->CreateResource("Level", TRemoteResourceType::Data, TResourceValue(std::int32_t{0}));
    received got;
    got.watch(*p.profile);
    std::atomic<int> connected{0};
    std::vector<platform::worker_thread> threads;
    for (auto& phone : phones) {
        // Each worker connects, subscribes to Level, then interleaves sends with value reads, so
        // requests from all phones overlap.
        threads.emplace_back([&, ph = phone.get()] {
            if (ph->profile->Connect(p.info(), "", "")) ++connected;
            ph->profile->SubscribeToRemoteItem(p.info(), "Level");
            for (int k = 0; k < each; ++k) {
                ph->profile->SendString(p.info(), "Scan", ph->profile->Text() + "-" + std::to_string(k));
                ph->profile->GetRemoteResourceValue(p.info(), "Level");
            }
            // Wakes the main thread so the wait below re-checks its condition.
            platform::main_thread::wake();
        });
    }
    // Updates go out to subscribers while the workers are still busy.
    for (int k = 1; k <= 3; ++k) level->SetValue(TResourceValue(std::int32_t{k}));
    ASSERT_TRUE(eventually([&] { return got.strings.size() == peers * each; }, std::chrono::seconds(30)));
    for (auto& t : threads) t.join();
    EXPECT_EQ(connected.load(), peers);
    // Every temporary resource was fetched, so none remains on any phone.
    for (auto& phone : phones) EXPECT_EQ(phone->profile->Resources().Count(), 0u);
    // Strings are "PhoneN-k", so after sorting the first is phone 0's first and the last is phone
    // 3's fifth.
    std::sort(got.strings.begin(), got.strings.end());
    EXPECT_EQ(got.strings.front(), "Phone0-0");
    EXPECT_EQ(got.strings.back(), "Phone3-4");
}

}  // namespace
