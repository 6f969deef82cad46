// Two managers and two application profiles on one host, with the real
// network adapter: found by broadcast, paired, profile lists exchanged,
// then the main road of a string, connect and connect-back, streams, and
// a manager that never paired turned away.
#include <gtest/gtest.h>

#include "tests/tether/app_profile/app_scenario.h"

namespace {

using namespace tether;
using namespace app_scenario;

TEST(AppScenario, PhoneAndReceiverOnOneHost) {
    if (!in_private_namespace()) GTEST_SKIP() << "broadcasts: run under scripts/netns-run (QUORLIN_NETNS=1)";
    station receiver("BarcodeReceiverManager", "BarcodeReceiver", "Scanner");
    station phone("PhoneManager", "PhoneScanner", "Scanner");
    ASSERT_TRUE(phone.pair_with("BarcodeReceiverManager"));
    TTetheringProfileInfo p, f;
    ASSERT_TRUE(eventually([&] { return phone.find("BarcodeReceiver", p) && receiver.find("PhoneScanner", f); }));

    // Connecting within the group: the receiver connects back (it would not
    // if it already had a connection to the phone, say from fetching a value).
    receiver.profile->CreateResource("Battery", TRemoteResourceType::Data, TResourceValue(std::int32_t{80}));
    ASSERT_TRUE(off_main([&] { return phone.profile->Connect(p, "", ""); }));
    EXPECT_EQ(receiver.profile->GetConnectedProfiles().size(), 1u);
    ASSERT_TRUE(phone.profile->GetRemoteProfileResources(p));
    EXPECT_EQ(phone.profile->GetRemoteProfileResources(p)->size(), 1u);


    const std::string codes[] = {"4006381333931", "\xC3\xA9", "", std::string(5000, '7')};
    for (const std::string& code : codes) {
        phone.profile->SendString(p, "Scan", code);
        const size_t want = receiver.strings.size() + 1;
        ASSERT_TRUE(eventually([&] { return receiver.strings.size() == want; }));
        EXPECT_EQ(receiver.strings.back(), code);
        EXPECT_TRUE(eventually([&] { return phone.profile->Resources().Count() == 0; }));
    }

    // Streams both ways.
    EXPECT_TRUE(off_main([&] { return phone.profile->SendStream(p, "Photo", std::make_shared<memory_stream>("abc")); }));
    ASSERT_TRUE(eventually([&] { return receiver.streams.size() == 1; }));
    EXPECT_EQ(receiver.streams[0], "abc");
    EXPECT_TRUE(off_main([&] { return receiver.profile->SendStream(f, "Back", std::make_shared<memory_stream>("de")); }));
    ASSERT_TRUE(eventually([&] { return phone.streams.size() == 1; }));
    EXPECT_EQ(phone.streams[0], "de");

    // A third manager that knows the receiver's profile but never paired.
    station stranger("StrangerManager", "Stranger", "Scanner");
    TTetheringProfileInfo p_seen_by_stranger = p;
    EXPECT_FALSE(off_main([&] { return stranger.profile->Connect(p_seen_by_stranger, "", ""); }));
    EXPECT_EQ(receiver.profile->GetConnectedProfiles().size(), 1u);
}

}  // namespace
