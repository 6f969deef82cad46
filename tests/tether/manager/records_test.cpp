/*
 * Checks the text form of tethering profile records and the ownership rules of a connection.
 * write_profile_info joins the six fields with '|' and ends them with '|', writing each allowed
 * connection as "protocol,adapter,connection;". read_profile_info splits the same way, drops one
 * trailing empty piece at every level, and yields an all-empty record when the field count is not
 * six. write_profiles_list and read_profiles_list add one line feed per profile. profile_key_less
 * and same_profile look only at the first two fields, and a connection's Protocol is an owning
 * pointer whose deleter is counted here.
 */
#include "tether/manager/records.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using tether::TTetheringAllowedConnection;
using tether::TTetheringConnection;
using tether::TTetheringProfileInfo;
using tether::TTetheringProfileInfoList;

// Builds a profile with M, P, T, G and Y in declaration order, so T lands in ProfileText, plus the
// given allowed connections; most expectations below compare against it.
TTetheringProfileInfo mptgy(std::vector<TTetheringAllowedConnection> allowed = {}) {
    return {"M", "P", "T", "G", "Y", std::move(allowed)};
}

// A default entry: what a connection entry reads back as when it does not split into exactly three
// comma pieces.
const TTetheringAllowedConnection empty_entry{};

TEST(ProfileInfoText, WritesTheFieldsInOrder) {
    EXPECT_EQ(tether::write_profile_info(mptgy({{"TCP", "Network", "C1"}, {"TCP", "Network", "C2"}})),
              "M|P|T|G|Y|TCP,Network,C1;TCP,Network,C2;|");
    EXPECT_EQ(tether::write_profile_info(mptgy()), "M|P|T|G|Y||");
    // A default record still writes all six separators, the last one closing the empty connection
    // list.
    EXPECT_EQ(tether::write_profile_info(TTetheringProfileInfo{}), "||||||");

    // What this program announces for its own profile: identifiers, text,
    // group, type and its one TCP listener.
    const TTetheringProfileInfo barcode{"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}",
                                        "{11111111-2222-3333-4444-555555555555}",
                                        "BarcodeReceiver",
                                        "Scanner",
                                        "APPLICATION",
                                        {{"TCP", "Network", "192.168.1.20$2035"}}};
    EXPECT_EQ(tether::write_profile_info(barcode),
              "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}|{11111111-2222-3333-4444-555555555555}|BarcodeReceiver|Scanner|"
              "APPLICATION|TCP,Network,192.168.1.20$2035;|");
    // The record holds no '|' and its one entry splits into three non-empty comma pieces, so
    // reading the written text returns it unchanged.
    EXPECT_EQ(tether::read_profile_info(tether::write_profile_info(barcode)), barcode);
}

TEST(ProfileInfoText, ReadsByTheSplittingRule) {
    struct Case {
        const char* name;
        const char* text;
        TTetheringProfileInfo expected;
    };
    // Reading splits on '|', drops one trailing empty piece, then needs exactly six pieces.
    // "M|P|T|G|Y|" splits to M,P,T,G,Y,"" and has five after the drop, so the record comes back
    // empty. "|extra" or a trailing "\r" makes a seventh non-empty piece. The sixth piece splits
    // on ';' and each entry on ',' the same way, and an entry with other than three pieces becomes
    // empty_entry. For example, "TCP,Network,," gives TCP,Network,"","" and keeps three.
    const Case cases[] = {
        {"two entries", "M|P|T|G|Y|TCP,Network,C1;TCP,Network,C2;|",
         mptgy({{"TCP", "Network", "C1"}, {"TCP", "Network", "C2"}})},
        {"no protocol", "M|P|T|G|Y||", mptgy()},
        {"without the final |", "M|P|T|G|Y|TCP,Network,C1", mptgy({{"TCP", "Network", "C1"}})},
        {"entry without its ;", "M|P|T|G|Y|TCP,Network,C1|", mptgy({{"TCP", "Network", "C1"}})},
        {"sixth field missing", "M|P|T|G|Y|", {}},
        {"| inside the text", "M|P|T|x|y|G|Y||", {}},
        {"empty text", "", {}},
        {"no | at all", "MPTGY", {}},
        {"seven pieces", "M|P|T|G|Y|TCP,Network,C1;|extra", {}},
        {"empty fields are kept", "|||||TCP,Network,C1;|", {"", "", "", "", "", {{"TCP", "Network", "C1"}}}},
        {"two parts", "M|P|T|G|Y|A,B,C1;TCP,Network;A,B,C2;|",
         mptgy({{"A", "B", "C1"}, empty_entry, {"A", "B", "C2"}})},
        {"four parts", "M|P|T|G|Y|A,B,C1;TCP,Network,C,D;A,B,C2;|",
         mptgy({{"A", "B", "C1"}, empty_entry, {"A", "B", "C2"}})},
        {";; gives an empty entry", "M|P|T|G|Y|A,B,C1;;A,B,C2;|",
         mptgy({{"A", "B", "C1"}, empty_entry, {"A", "B", "C2"}})},
        {"leading ;", "M|P|T|G|Y|;A,B,C1;|", mptgy({empty_entry, {"A", "B", "C1"}})},
        {"empty middle part", "M|P|T|G|Y|TCP,,C1;|", mptgy({{"TCP", "", "C1"}})},
        // The last comma piece is dropped when empty, like every last piece.
        {"empty connection", "M|P|T|G|Y|TCP,Network,;|", mptgy({empty_entry})},
        {"empty connection, then a comma", "M|P|T|G|Y|TCP,Network,,;|", mptgy({{"TCP", "Network", ""}})},
        {"carriage return stays in the field", "M|P|T|G|Y|TCP,Network,C1;|\r", {}},
        {"non-ASCII text", "M|P|Caf\xC3\xA9|G|Y||", {"M", "P", "Caf\xC3\xA9", "G", "Y", {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tether::read_profile_info(c.text), c.expected) << c.name << ": " << c.text;
    }
}

TEST(ProfileInfoText, WhatDoesNotSurviveWritingAndReading) {
    auto info = mptgy({{"TCP", "Network", "C1"}});
    // The writer escapes nothing, so the '|' in this text adds a seventh piece. Reading then gives
    // an all-empty record rather than shifted fields.
    info.ProfileText = "left|right";
    const auto text = tether::write_profile_info(info);
    EXPECT_EQ(text, "M|P|left|right|G|Y|TCP,Network,C1;|");
    EXPECT_EQ(tether::read_profile_info(text), TTetheringProfileInfo{});

    // An empty connection string is written as "TCP,Network,;", whose last
    // empty piece is dropped on reading: the entry comes back all-empty.
    info = mptgy({{"TCP", "Network", ""}, {"TCP", "Network", "C2"}});
    EXPECT_EQ(tether::read_profile_info(tether::write_profile_info(info)),
              mptgy({empty_entry, {"TCP", "Network", "C2"}}));

    // A "," inside a connection string loses that entry only.
    info = mptgy({{"TCP", "Network", "a,b"}, {"TCP", "Network", "C2"}});
    EXPECT_EQ(tether::read_profile_info(tether::write_profile_info(info)),
              mptgy({empty_entry, {"TCP", "Network", "C2"}}));
}

TEST(ProfilesListText, OneLinePerProfileEachEndedByLineFeed) {
    // Two profiles, one with a connection and one without: the text holds one record per line,
    // each ending in '\n', and reads back to the same list.
    const TTetheringProfileInfoList list{mptgy({{"TCP", "Network", "C1"}}), {"M", "Q", "U", "H", "Z", {}}};
    const std::string text = "M|P|T|G|Y|TCP,Network,C1;|\nM|Q|U|H|Z||\n";
    EXPECT_EQ(tether::write_profiles_list(list), text);
    EXPECT_EQ(tether::read_profiles_list(text), list);

    // An empty list writes nothing. Empty text reads as no profiles, because the single empty
    // piece from splitting is the trailing one that gets dropped.
    EXPECT_EQ(tether::write_profiles_list({}), "");
    EXPECT_TRUE(tether::read_profiles_list("").empty());
}

TEST(ProfilesListText, ReadsEveryLineMalformedOrNot) {
    struct Case {
        const char* name;
        const char* text;
        TTetheringProfileInfoList expected;
    };
    // Lines split on '\n' with one trailing empty piece dropped, and each remaining line becomes
    // one entry. A blank or malformed line gives an empty record in its place, so positions match
    // the input lines. "\n" splits into two empty pieces and keeps one, hence one empty record. A
    // "\r" stays at the end of its line as a seventh '|' piece.
    const Case cases[] = {
        {"empty line between two", "M|P|T|G|Y||\n\nM|Q|T|G|Y||\n", {mptgy(), {}, {"M", "Q", "T", "G", "Y", {}}}},
        {"without the final line feed", "M|P|T|G|Y||\nM|Q|T|G|Y||", {mptgy(), {"M", "Q", "T", "G", "Y", {}}}},
        // The body the profile-list reader hands on: list text minus its last line feed.
        {"one line, no line feed", "M|P|T|G|Y||", {mptgy()}},
        {"malformed line", "garbage\nM|P|T|G|Y||\n", {{}, mptgy()}},
        {"a lone line feed", "\n", {{}}},
        {"carriage returns are not line ends", "M|P|T|G|Y||\r\nM|P|T|G|Y||\r\n", {{}, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tether::read_profiles_list(c.text), c.expected) << c.name;
    }
}

// The record holds its strings and connection vector by value, so changing a copy's entry, entry
// count or text leaves the original as built.
TEST(ProfileRecords, CopiesAreIndependentValues) {
    auto original = mptgy({{"TCP", "Network", "C1"}});
    auto copy = original;
    copy.AllowedConnections[0].Connection = "C9";
    copy.AllowedConnections.push_back({"TCP", "Network", "C2"});
    copy.ProfileText = "changed";
    EXPECT_EQ(original, mptgy({{"TCP", "Network", "C1"}}));
}

TEST(ProfileRecords, MapKeyIsManagerAndProfileIdentifier) {
    // profile_key_less orders by the first two fields only. Writing to key (M,P) twice overwrites
    // value 1 with 2 and keeps the first key; Q, N and lower-case m are new keys, giving four
    // entries.
    std::map<TTetheringProfileInfo, int, tether::profile_key_less> map;
    map[mptgy({{"TCP", "Network", "C1"}})] = 1;
    // Same identifiers, everything else different: the same remote profile.
    map[{"M", "P", "other text", "other group", "X", {}}] = 2;
    map[{"M", "Q", "T", "G", "Y", {}}] = 3;
    map[{"N", "P", "T", "G", "Y", {}}] = 4;
    map[{"m", "P", "T", "G", "Y", {}}] = 5;  // identifiers compare exactly
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(mptgy()), 2);
    // same_profile also compares only the first two fields, and does so case-sensitively.
    EXPECT_TRUE(tether::same_profile(mptgy(), {"M", "P", "", "", "", {}}));
    EXPECT_FALSE(tether::same_profile(mptgy(), {"M", "p", "T", "G", "Y", {}}));
}

// The protocol class is only declared here; a stand-in object and a deleter
// that records the destruction show what the connection owns.
int destroyed_protocols = 0;
int stand_in_protocol = 0;
// The deleter only increments a counter and never reads the int it is given, so each destruction
// the connection performs shows up as one increment.
void count_destruction(tether::TTetheringProtocol*) { ++destroyed_protocols; }

// Each call returns a new owner of the same address with the counting deleter; tests reset
// destroyed_protocols before using it.
tether::owned_protocol stand_in() {
    return tether::owned_protocol(reinterpret_cast<tether::TTetheringProtocol*>(&stand_in_protocol),
                                  tether::protocol_deleter{&count_destruction});
}

// Clone copies the two strings and leaves Protocol null, so only the original's destruction runs
// the deleter: the count stays 0 after the clone goes and becomes 1 when first goes.
TEST(TTetheringConnection, CloneCopiesTheAddressButNotTheProtocol) {
    destroyed_protocols = 0;
    auto first = std::make_unique<TTetheringConnection>("192.168.1.20$2035", "TCP");
    first->Protocol = stand_in();

    auto clone = first->Clone();
    EXPECT_EQ(clone->ConnectionString, "192.168.1.20$2035");
    EXPECT_EQ(clone->ProtocolType, "TCP");
    EXPECT_EQ(clone->Protocol, nullptr);

    clone.reset();
    EXPECT_EQ(destroyed_protocols, 0);
    EXPECT_NE(first->Protocol, nullptr);

    first.reset();
    EXPECT_EQ(destroyed_protocols, 1);
}

TEST(TTetheringConnection, ReplacingOrMovingTheProtocolDestroysItOnce) {
    destroyed_protocols = 0;
    {
        TTetheringConnection a("c", "TCP");
        a.Protocol = stand_in();
        a.Protocol = stand_in();  // the first one goes now
        EXPECT_EQ(destroyed_protocols, 1);
        // Moving leaves a's pointer empty and b owning it. Leaving the scope runs the deleter for
        // b's protocol and not for a's, for a total of 2.
        TTetheringConnection b = std::move(a);
        EXPECT_EQ(b.Protocol.get(), reinterpret_cast<tether::TTetheringProtocol*>(&stand_in_protocol));
    }
    EXPECT_EQ(destroyed_protocols, 2);
}

}  // namespace
