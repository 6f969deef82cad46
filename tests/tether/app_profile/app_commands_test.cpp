// The serving side of the application profile, fed requests directly: the
// command words, who may ask, and each command's replies and effects.
#include <gtest/gtest.h>

#include "tests/tether/app_profile/app_fixture.h"

namespace {

using namespace tether;
using namespace app_test;

// The requesting phone profile's identifier as sent in requests; no manager has it registered.
const std::string P_ID = "{50505050-5050-5050-5050-505050505050}";

// Renders each reply as "type:text " with the numeric command type, so one string checks both,
// e.g. a refusal is "1:RES_ERCON$ 2:$ ".
std::string texts(const std::vector<TTetheringCommand>& replies) {
    std::string s;
    for (const auto& r : replies) {
        s += std::to_string(static_cast<int>(r.CommandType)) + ":" + r.CommandToString() + " ";
    }
    return s;
}

// A profile whose manager has paired with "the phone" at 127.0.0.1.
struct served : ::testing::Test {
    side self{"Self", "Scanner"};
    // Not listening: only its manager's identifier and connection string are used.
    side phone{"Phone", "Scanner", false};
    // Same host as the phone's paired record, so requests from here count as the phone's.
    platform::net::endpoint from_phone{"127.0.0.1", 40000};

    void SetUp() override { self.manager->DoPairedFromLocal(self.manager_info_of(phone)); }

    // Calls OnCommand directly with no connection object; replies are collected, not sent.
    std::vector<TTetheringCommand> ask(const std::string& word, std::vector<std::string> params = {},
                                       const platform::net::endpoint* peer = nullptr) {
        std::vector<TTetheringCommand> replies;
        self.profile->OnCommand(nullptr, TTetheringCommand::Create(word, std::move(params)), replies,
                                peer ? *peer : from_phone);
        return replies;
    }
};

TEST(AppCommand, WordsIgnoreAsciiCaseAndAnythingElseIsUnknown) {
    const struct {
        const char* word;
        TTetheringAppCommand expected;
    } cases[] = {
        {"CON_PROFIL", TTetheringAppCommand::Connect},   {"con_profil", TTetheringAppCommand::Connect},
        {"Run_Action", TTetheringAppCommand::Run},        {"GET_ACTION", TTetheringAppCommand::GetActions},
        {"get_resrcs", TTetheringAppCommand::GetResources}, {"GET_RESVAL", TTetheringAppCommand::GetResourceValue},
        {"SUB_RESOUR", TTetheringAppCommand::SubscribeResource},
        {"uns_resour", TTetheringAppCommand::UnSubscribeResource},
        {"SND_STREAM", TTetheringAppCommand::SendStream}, {"CON_PROFIX", TTetheringAppCommand::Unknown},
        {"CON_PROFI", TTetheringAppCommand::Unknown},     {"", TTetheringAppCommand::Unknown},
    };
    // Only the whole word matches: one letter more or less, or an empty word, is Unknown.
    for (const auto& c : cases) EXPECT_EQ(StringToCommandType(c.word), c.expected) << c.word;
}

TEST_F(served, StrangersAreRefusedWhateverTheyAsk) {
    // A second paired manager elsewhere: naming it from the phone's address
    // is not enough.
    side other("Other", "", false);
    self.manager->DoPairedFromLocal(self.manager_info_of(other, "127.0.0.2"));
    const platform::net::endpoint stranger{"127.0.0.3", 40000};
    const std::string refused = "1:RES_ERCON$ 2:$ ";
    EXPECT_EQ(texts(ask("GET_RESRCS", {}, &stranger)), refused);
    EXPECT_EQ(texts(ask("SND_STREAM", {"Scan"}, &stranger)), refused);
    EXPECT_EQ(texts(ask("BOGUS_WORD", {}, &stranger)), refused);
    // The phone's own identifier from an unpaired address is refused.
    EXPECT_EQ(texts(ask("CON_PROFIL", {phone.manager_id(), P_ID}, &stranger)), refused);
    // The other manager's identifier from the phone's address is refused as well.
    EXPECT_EQ(texts(ask("CON_PROFIL", {other.manager_id(), P_ID})), refused);
    EXPECT_EQ(texts(ask("CON_PROFIL", {"{00000000-0000-0000-0000-000000000000}", P_ID})), refused);
    EXPECT_TRUE(self.profile->ConnectedManagerProfileIds().empty());
    // From the phone's own address: served.
    EXPECT_EQ(texts(ask("BOGUS_WORD")), "1:RES_BADCOM$ ");
    // Accepted in lower case; the second reply (type 3) carries the requesting profile's
    // identifier.
    EXPECT_EQ(texts(ask("con_profil", {phone.manager_id(), P_ID})), "1:RES_OKCON$ 3:" + P_ID + "$ ");
}

TEST_F(served, ConnectRecordsEachAcceptedPairAndIgnoresTooFewParameters) {
    // With one parameter there is no reply at all.
    EXPECT_TRUE(ask("CON_PROFIL", {phone.manager_id()}).empty());
    // The phone's identifier in other letter case still names it.
    std::string lower = phone.manager_id();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ask("CON_PROFIL", {phone.manager_id(), P_ID});
    ask("CON_PROFIL", {lower, P_ID});
    const auto pairs = self.profile->ConnectedManagerProfileIds();
    // Both requests are recorded, even though the second names the same pair in other letter case.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(P_ID, phone.manager_id()));
    // Finds the manager of a profile that connected, by its identifier.
    EXPECT_EQ(self.profile->FindProfileManager("{50505050-5050-5050-5050-505050505050}"), phone.manager_id());
}

TEST_F(served, ResourcesAreListedWhenPublicAndReadByName) {
    // An empty list is still sent, as "{}".
    EXPECT_EQ(texts(ask("GET_RESRCS")), "1:RES_GETRES${} ");
    auto* temp = self.profile->CreateResource("Temp", TRemoteResourceType::Data, TResourceValue(std::int32_t{5}));
    temp->SetHint("Room");
    auto* hidden = self.profile->CreateResource("Hidden", TRemoteResourceType::Data, TResourceValue("é\"x"));
    hidden->SetIsPublic(false);
    // A resource with no name is left out of the list, like the non-public one.
    self.profile->CreateResource("", TRemoteResourceType::Data, TResourceValue(true));
    // Each listed entry maps the name to its hint and resource type.
    EXPECT_EQ(texts(ask("GET_RESRCS")), "1:RES_GETRES${\"Temp\":[\"Room\",0]} ");

    EXPECT_EQ(texts(ask("GET_RESVAL", {"temp"})), "1:RES_GETVAL${\"ResourceType\":0,\"DataType\":0,\"Value\":5} ");
    EXPECT_EQ(texts(ask("GET_RESVAL", {"Hidden"})),
              "1:RES_GETVAL${\"ResourceType\":0,\"DataType\":5,\"Value\":\"\\u00E9\\\"x\"} ");
    EXPECT_EQ(texts(ask("GET_RESVAL", {"Nothing"})), "1:RES_BADCOM$ ");
    // A missing parameter is a bad command, the same as an unknown name.
    EXPECT_EQ(texts(ask("GET_RESVAL")), "1:RES_BADCOM$ ");

    auto stream = std::make_shared<memory_stream>("bytes");
    self.profile->CreateResource("Pic", TRemoteResourceType::Stream, TResourceValue(stream));
    const auto replies = ask("GET_RESVAL", {"Pic"});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].CommandType, TTetheringCommandType::SendStream);
    EXPECT_EQ(replies[0].CommandToString(), "RES_GETVST$Pic");
    // A stream resource is answered by a SendStream reply naming the resource and carrying the
    // same stream object.
    EXPECT_EQ(replies[0].Data, stream);
}

TEST_F(served, ATemporaryResourceIsServedOnce) {
    auto* temp = self.profile->CreateLocalTempResource(TRemoteResourceType::Data, "Scan", "4006381333931", nullptr);
    const std::string name = temp->Name();
    // 38 characters, the length of a braced identifier such as P_ID.
    EXPECT_EQ(name.size(), 38u);
    EXPECT_FALSE(temp->IsPublic());
    EXPECT_EQ(texts(ask("GET_RESRCS")), "1:RES_GETRES${} ");
    EXPECT_EQ(texts(ask("GET_RESVAL", {name})),
              "1:RES_GETVAL${\"ResourceType\":0,\"DataType\":5,\"Value\":\"4006381333931\"} ");
    // One read removes it, so a second read finds nothing.
    EXPECT_EQ(self.profile->Resources().Count(), 0u);
    EXPECT_EQ(texts(ask("GET_RESVAL", {name})), "1:RES_BADCOM$ ");
}

TEST_F(served, ActionsAreListedAllAndRunOnlyWhenPublic) {
    EXPECT_EQ(texts(ask("GET_ACTION")), "1:RES_GETACT$ ");
    action_object next, prev;
    int runs = 0;
    next.OnExecute = [&](platform::component*) { ++runs; };
    prev.OnExecute = [&](platform::component*) { ++runs; };
    self.profile->RegisterAction(&next, "Next");
    self.profile->FindActionByName("next")->SetHint("Forward");
    self.profile->RegisterAction(&prev, "Prev");
    self.profile->FindActionByName("PREV")->SetKind(TTetheringRemoteKind::Mirror);
    self.profile->FindActionByName("Prev")->SetIsPublic(false);
    // All actions are listed, the non-public Prev too: name, kind (Prev is a Mirror) and hint,
    // each entry ending in "#*#".
    EXPECT_EQ(texts(ask("GET_ACTION")), "1:RES_GETACT$Next*_*0*_*Forward#*#Prev*_*1*_*#*# ");

    // "NEXT" runs Next regardless of letter case.
    EXPECT_EQ(texts(ask("RUN_ACTION", {"NEXT"})), "1:RES_RUNOKI$ ");
    EXPECT_EQ(runs, 1);
    // A non-public action gets the same error as a missing one and does not run.
    EXPECT_EQ(texts(ask("RUN_ACTION", {"Prev"})), "1:RES_RUNERR$ ");
    EXPECT_EQ(texts(ask("RUN_ACTION", {"Missing"})), "1:RES_RUNERR$ ");
    // An extra parameter makes it a bad command, so Next does not run.
    EXPECT_EQ(texts(ask("RUN_ACTION", {"Next", "x"})), "1:RES_BADCOM$ ");
    EXPECT_EQ(texts(ask("RUN_ACTION")), "1:RES_BADCOM$ ");
    EXPECT_EQ(runs, 1);
}

TEST_F(served, SubscribersAreKeptOnceAndRemoved) {
    auto* temp = self.profile->CreateResource("Temp", TRemoteResourceType::Data, TResourceValue(std::int32_t{1}));
    action_object a;
    self.profile->RegisterAction(&a, "Act");
    EXPECT_EQ(texts(ask("SUB_RESOUR", {"temp", "1", P_ID})), "1:RES_SUBSCR$ ");
    // The same profile subscribing again is kept only once.
    EXPECT_EQ(texts(ask("SUB_RESOUR", {"Temp", "0", "{50505050-5050-5050-5050-505050505050}"})), "1:RES_SUBSCR$ ");
    EXPECT_EQ(self.profile->Subscribers(temp), std::vector<std::string>{P_ID});
    // Subscribing to an action's name is answered as unknown.
    EXPECT_EQ(texts(ask("SUB_RESOUR", {"Act", "0", P_ID})), "1:RES_UNKNOWN$ ");
    // Without the profile identifier, both subscribe and unsubscribe are bad commands.
    EXPECT_EQ(texts(ask("SUB_RESOUR", {"Temp", "1"})), "1:RES_BADCOM$ ");
    EXPECT_EQ(texts(ask("UNS_RESOUR", {"Temp", "1"})), "1:RES_BADCOM$ ");
    // Unsubscribing from a resource that does not exist gets no reply.
    EXPECT_TRUE(ask("UNS_RESOUR", {"Missing", "1", P_ID}).empty());
    EXPECT_EQ(texts(ask("UNS_RESOUR", {"Temp", "1", P_ID})), "1:RES_UNSUBS$ ");
    EXPECT_TRUE(self.profile->Subscribers(temp).empty());
    // Unsubscribing a second time is still confirmed.
    EXPECT_EQ(texts(ask("UNS_RESOUR", {"Temp", "1", P_ID})), "1:RES_UNSUBS$ ");
}

TEST_F(served, StreamsAreAcceptedWithTheirDescription) {
    // The reply is type 5 and echoes the description, even when it is empty.
    EXPECT_EQ(texts(ask("SND_STREAM")), "5:SND_STROK$ ");
    EXPECT_EQ(texts(ask("SND_STREAM", {"Photo"})), "5:SND_STROK$Photo ");
}

}  // namespace
