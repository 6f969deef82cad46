/*
 * Checks the static registries of adapter, protocol and profile classes: what a second
 * registration of a name does, how instances are made, and which errors the profile registry
 * reports. In the first three tests a fakes::Registration is held, under which the names "Fake"
 * and "FAKEPROTO" resolve, as the lookups show.
 */
#include "tether/manager/registries.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "tether/errors.h"

namespace {

using namespace tether;

// A factory that returns nothing. Registering it again under "Fake" shows the first registration
// wins, since the lookup still yields a non-null adapter.
std::unique_ptr<TTetheringAdapter> second_class() { return nullptr; }

TEST(Registries, AdapterRegisteredTwiceKeepsTheFirstClass) {
    fakes::Registration reg;
    TTetheringAdapters::RegisterAdapter(&second_class, "Fake");  // ignored, no error
    auto adapter = TTetheringAdapters::GetAdapterInstance("Fake");
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(adapter->AdapterType(), "Fake");
    EXPECT_EQ(TTetheringAdapters::GetAdapterInstance("fake"), nullptr);  // names are exact
}

TEST(Registries, ProtocolRegisteredTwiceFails) {
    fakes::Registration reg;
    try {
        // A second registration of the same protocol name throws EListError, unlike adapters,
        // where it is ignored.
        TTetheringProtocols::RegisterProtocol(&fakes::FakeProtocol::CreateInstance, "FAKEPROTO");
        FAIL() << "no error";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Duplicates not allowed");
    }
}

TEST(Registries, ProtocolInstanceIsStartedOnlyWhenAsked) {
    fakes::Registration reg;
    // The fourth argument decides whether the instance is started. idle passes true as the third
    // and then reports AsClient, and an unknown name gives nullptr.
    auto idle = TTetheringProtocols::GetProtocolInstance("FAKEPROTO", nullptr, true, false);
    auto started = TTetheringProtocols::GetProtocolInstance("FAKEPROTO", nullptr, false, true);
    ASSERT_TRUE(idle && started);
    EXPECT_FALSE(static_cast<fakes::FakeProtocol*>(idle.get())->started);
    EXPECT_TRUE(static_cast<fakes::FakeProtocol*>(started.get())->started);
    EXPECT_TRUE(idle->AsClient());
    EXPECT_EQ(TTetheringProtocols::GetProtocolInstance("NOPE", nullptr, false, true), nullptr);
}

TTetheringProfile* make_none(TTetheringManager*) { return nullptr; }

TEST(Registries, ProfileRegistryMessages) {
    // Runs fn and returns the text of the ETetheringException it throws, or "no error"; other
    // exception types pass through.
    const auto message = [](auto&& fn) {
        try {
            fn();
        } catch (const ETetheringException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { TTetheringProfiles::GetProfileProtocolAdapters("GHOST"); }),
              "Profile \"GHOST\" is not registered");
    EXPECT_EQ(message([] { TTetheringProfiles::RegisterProfileProtocolAdapter("GHOST", "TCP", "Network"); }),
              "Profile \"GHOST\" is not registered");

    TTetheringProfiles::RegisterProfile(&make_none, "TESTPROFILE");
    // Once the class is registered, a second registration and a lookup with no pairs both fail
    // with their own messages.
    EXPECT_EQ(message([] { TTetheringProfiles::RegisterProfile(&make_none, "TESTPROFILE"); }),
              "Profile \"TESTPROFILE\" is already registered");
    EXPECT_EQ(message([] { TTetheringProfiles::GetProfileProtocolAdapters("TESTPROFILE"); }),
              "Profile \"TESTPROFILE\" without registered protocol-adapters");

    // The same pair twice is listed twice; unregistering it once leaves one.
    TTetheringProfiles::RegisterProfileProtocolAdapter("TESTPROFILE", "TCP", "Network");
    TTetheringProfiles::RegisterProfileProtocolAdapter("TESTPROFILE", "TCP", "Network");
    EXPECT_EQ(TTetheringProfiles::AllowedProtocolAdapters("TESTPROFILE").size(), 2u);
    TTetheringProfiles::UnRegisterProfileProtocolAdapter("TESTPROFILE", "TCP", "Network");
    EXPECT_EQ(TTetheringProfiles::AllowedProtocolAdapters("TESTPROFILE"),
              (TTetheringProtocolAdapters{{"TCP", "Network"}}));

    // Unregistering the class keeps the pairs.
    TTetheringProfiles::UnRegisterProfile("TESTPROFILE");
    EXPECT_EQ(TTetheringProfiles::GetProfileInstance("TESTPROFILE", nullptr), nullptr);
    // The class is gone but its pair is still registered, so this call removes the last
    // TESTPROFILE pair from the static registry.
    TTetheringProfiles::UnRegisterProfileProtocolAdapter("TESTPROFILE", "TCP", "Network");
}

}  // namespace
