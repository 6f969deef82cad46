// Local shared items: when setters announce a change of the shared set,
// what a changed item sends its subscribers, and the linking of
// application actions.
#include <gtest/gtest.h>

#include "tests/tether/app_profile/app_fixture.h"

namespace {

using namespace tether;
using namespace app_test;

// Profile identifiers for connected peers. Every sent message starts with its target profile id,
// so the tests tell recipients apart by these strings.
const std::string P1 = "{11111111-1111-1111-1111-111111111111}";
const std::string P2 = "{22222222-2222-2222-2222-222222222222}";

// A profile to which one phone profile (P1) has connected.
struct local : ::testing::Test {
    side self{"Self"};
    side phone{"Phone", "", false};

    // The phone's manager is paired before the connect command is fed in. Setup traffic is cleared
    // so each test counts only the messages it causes.
    void SetUp() override {
        self.manager->DoPairedFromLocal(self.manager_info_of(phone));
        connect(P1);
        hub::get().clear_sent();
    }
    // Feeds a CON_PROFIL command straight to OnCommand, carrying the phone's manager id and the
    // given profile id, as if it arrived from 127.0.0.1. The replies are discarded.
    void connect(const std::string& profile) {
        std::vector<TTetheringCommand> replies;
        self.profile->OnCommand(nullptr, TTetheringCommand::Create("CON_PROFIL", {phone.manager_id(), profile}),
                                replies, {"127.0.0.1", 1});
    }
    // Feeds a SUB_RESOUR command for the named item with the given profile as subscriber. Its
    // replies are also discarded.
    void subscribe(const std::string& name, const std::string& profile) {
        std::vector<TTetheringCommand> replies;
        self.profile->OnCommand(nullptr, TTetheringCommand::Create("SUB_RESOUR", {name, "1", profile}), replies,
                                {"127.0.0.1", 1});
    }
    // Counts sent messages with the word between spaces, matching the "<profile> WORD <data>" form
    // the expectations use.
    size_t sent(const std::string& notification) {
        size_t n = 0;
        for (const auto& s : hub::get().sent_copy()) n += s.find(" " + notification + " ") != std::string::npos;
        return n;
    }
};

// Creating a public resource already announces NOT_UPDPRO to the one connected profile. The cases
// show which setters announce: renaming to the same name does, setting the same kind does not. A
// change made while the item is private does not, and nor does a value change. With profile
// notifications switched off nothing is sent, even for changes that would otherwise announce.
TEST_F(local, SettersAnnounceChangesOfTheSharedSet) {
    auto* r = self.profile->CreateResource("Temp", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    EXPECT_EQ(hub::get().sent_copy(), std::vector<std::string>{P1 + " NOT_UPDPRO " + self.id()});
    const struct {
        const char* what;
        std::function<void()> change;
        size_t announcements;
    } cases[] = {
        {"same name again", [&] { r->SetName("Temp"); }, 1},
        {"same kind", [&] { r->SetKind(TTetheringRemoteKind::Shared); }, 0},
        {"new kind", [&] { r->SetKind(TTetheringRemoteKind::Mirror); }, 1},
        {"new type", [&] { r->SetResType(TRemoteResourceType::Stream); }, 1},
        {"public to private", [&] { r->SetIsPublic(false); }, 0},
        {"rename while private", [&] { r->SetName("Other"); }, 0},
        {"private to public", [&] { r->SetIsPublic(true); }, 1},
        {"value", [&] { r->SetValue(TResourceValue(std::int32_t{2})); }, 0},
        {"switched off", [&] {
             self.profile->SetNotifyProfileUpdates(false);
             r->SetName("Temp");
             r->SetIsPublic(false);
             r->SetIsPublic(true);
             self.profile->SetNotifyProfileUpdates(true);
         }, 0},
    };
    for (const auto& c : cases) {
        hub::get().clear_sent();
        c.change();
        EXPECT_EQ(sent("NOT_UPDPRO"), c.announcements) << c.what;
    }
    // Every connected pair hears it, repetitions included.
    connect(P2);
    connect(P2);
    hub::get().clear_sent();
    r->SetName("Temp");
    EXPECT_EQ(hub::get().sent_copy(),
              (std::vector<std::string>{P1 + " NOT_UPDPRO " + self.id(), P2 + " NOT_UPDPRO " + self.id(),
                                        P2 + " NOT_UPDPRO " + self.id()}));
}

// A value change with no subscribers sends nothing. Setting the same value 5 again still notifies,
// so sending does not depend on the value differing.
TEST_F(local, AChangedValueGoesToEachSubscriberInOrder) {
    auto* r = self.profile->CreateResource("Temp", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    hub::get().clear_sent();
    r->SetValue(TResourceValue(std::int32_t{5}));
    EXPECT_TRUE(hub::get().sent_copy().empty());
    connect(P2);
    subscribe("Temp", P2);
    subscribe("Temp", P1);
    hub::get().clear_sent();
    r->SetValue(TResourceValue(std::int32_t{5}));
    // The notification data is the profile id, the item name and the value's JSON, joined by
    // "#*#".
    const std::string data = self.id() + "#*#Temp#*#{\"ResourceType\":0,\"DataType\":0,\"Value\":5}";
    EXPECT_EQ(hub::get().sent_copy(),
              (std::vector<std::string>{P2 + " NOT_UPDRES " + data, P1 + " NOT_UPDRES " + data}));
    // Lookup by name ignores case: "TEMP" finds the item created as "Temp".
    EXPECT_EQ(self.profile->FindResourceByName("TEMP", self.profile->Resources()), r);
}

TEST_F(local, LinkedActionsKeepTheApplicationsHandlers) {
    action_object a;
    a.set_name("Scan");
    int updates = 0, executes = 0;
    a.OnUpdate = [&](platform::component*) { ++updates; };
    a.OnExecute = [&](platform::component*) { ++executes; };
    self.profile->RegisterAction(&a, "");
    // Actions are also found case-insensitively, while Name keeps the case of the registered
    // action.
    TLocalAction* item = self.profile->FindActionByName("scan");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Name(), "Scan");
    subscribe("Scan", P1);  // actions cannot be subscribed to: nothing is sent below
    hub::get().clear_sent();

    // NotifyUpdates off: no broadcast when the state changes, the
    // application's handler still runs.
    a.SetEnabled(false);
    a.Update();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(sent("NOT_UPDRES"), 0u);

    // A mirror in a profile without a group runs nothing remotely; the
    // application's own handler runs.
    item->SetKind(TTetheringRemoteKind::Mirror);
    a.Execute();
    EXPECT_EQ(executes, 1);

    // The linked action goes away: the item forgets it.
    {
        action_object b;
        self.profile->RegisterAction(&b, "Other");
        EXPECT_EQ(self.profile->FindActionByName("Other")->Action(), &b);
    }
    EXPECT_EQ(self.profile->FindActionByName("Other")->Action(), nullptr);

    // The profile goes away: the application's handlers are back.
    self.profile.reset();
    a.Execute();
    a.Update();
    EXPECT_EQ(executes, 2);
    EXPECT_EQ(updates, 2);
}

// Assign copies name, hint and value into the other profile. Kind comes back as Shared, not
// Mirror, so kind is not part of the copy.
TEST_F(local, CollectionsCopyItemsOnAssignment) {
    TTetheringAppProfile other(nullptr);
    auto* r = self.profile->CreateResource("Temp", TRemoteResourceType::Data, TResourceValue("v"));
    r->SetHint("h");
    r->SetKind(TTetheringRemoteKind::Mirror);
    other.Resources().Assign(self.profile->Resources());
    ASSERT_EQ(other.Resources().Count(), 1u);
    TLocalResource* copy = other.Resources().Items(0);
    EXPECT_EQ(copy->Name(), "Temp");
    EXPECT_EQ(copy->Hint(), "h");
    EXPECT_EQ(copy->Value().GetString(), "v");
    EXPECT_EQ(copy->Kind(), TTetheringRemoteKind::Shared);
    // An item copied without a display name reports "Resource" followed by the index passed in.
    EXPECT_EQ(copy->DisplayName(0), "Resource 0");
    // An index past the end yields nullptr rather than throwing.
    EXPECT_EQ(other.Resources().Items(1), nullptr);
}

}  // namespace
