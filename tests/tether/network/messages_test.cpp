// The datagram texts: splitting, the two encodings, payload checks, the
// profiles reply and the number fields of internal commands.
#include "tether/network/messages.h"

#include <gtest/gtest.h>

#include "tether/errors.h"

namespace {

using namespace tether;
using strings = std::vector<std::string>;

TEST(UdpMessages, FieldsSplitAtBarAndLineFeedWithoutATrailingEmptyField) {
    // Only one trailing empty field is dropped: "\n" splits into two empty fields and keeps one,
    // and "a|b|" loses only its final one; '\n' separates fields like '|'.
    const std::vector<std::pair<std::string, strings>> cases = {
        {"", {}},
        {"a|b|", {"a", "b"}},
        {"a||b", {"a", "", "b"}},
        {"|a", {"", "a"}},
        {"a\nb|c", {"a", "b", "c"}},
        {"TetheringPairAccepted|id|n|t|", {"TetheringPairAccepted", "id", "n", "t"}},
        {"\n", {""}},
    };
    for (const auto& [text, fields] : cases) EXPECT_EQ(udp::split_fields(text), fields) << text;
}

TEST(UdpMessages, SevenBitPutsAQuestionMarkPerUtf16UnitAboveAscii) {
    // "é" is one unit, "😀" two.
    EXPECT_EQ(udp::encode("TetheringNewManager|id|Caf\xc3\xa9|\xf0\x9f\x98\x80|2020", udp::encoding::seven_bit),
              "TetheringNewManager|id|Caf?|??|2020");
    // The utf8 encoding passes bytes unchanged. message joins the command name and its fields with
    // '|' and adds no trailing bar.
    EXPECT_EQ(udp::encode("Caf\xc3\xa9", udp::encoding::utf8), "Caf\xc3\xa9");
    EXPECT_EQ(udp::message(udp::shutdown, {"{X}"}), "TetheringShutdown|{X}");
}

TEST(UdpMessages, PayloadChecks) {
    // The limit is 8192 bytes inclusive. A cut-off multi-byte sequence is rejected as not UTF-8,
    // while an embedded NUL byte passes.
    EXPECT_EQ(udp::check_payload(""), udp::payload_fault::empty);
    EXPECT_EQ(udp::check_payload(std::string(8192, 'a')), udp::payload_fault::none);
    EXPECT_EQ(udp::check_payload(std::string(8193, 'a')), udp::payload_fault::oversized);
    EXPECT_EQ(udp::check_payload("a\xe2\x82"), udp::payload_fault::not_utf8);
    EXPECT_EQ(udp::check_payload(std::string("a\0b", 3)), udp::payload_fault::none);
}

TEST(UdpMessages, ProfilesReplyAndItsBody) {
    const std::string list = "M|P|T|G|Y|TCP,Network,1.2.3.4$2035;|\nM|Q|U|G|Y||\n";
    const std::string reply = udp::profiles_reply(list);
    EXPECT_EQ(reply, "TetheringBeginProfiles\n" + list + "TetheringEndProfiles");
    // profiles_body returns the text between the two markers minus the list's last line feed. An
    // empty list gives "" in either the line-feed or the bar form, and a wrong marker gives
    // nullopt.
    EXPECT_EQ(udp::profiles_body(reply), list.substr(0, list.size() - 1));
    EXPECT_EQ(udp::profiles_reply(""), "TetheringBeginProfiles\nTetheringEndProfiles");
    EXPECT_EQ(udp::profiles_body("TetheringBeginProfiles\nTetheringEndProfiles"), "");
    EXPECT_EQ(udp::profiles_body("TetheringBeginProfiles|TetheringEndProfiles|"), "");
    // Non-ASCII inside the list is cut at the same places.
    EXPECT_EQ(udp::profiles_body(udp::profiles_reply("M|P|Caf\xc3\xa9|G|Y||\n")), "M|P|Caf\xc3\xa9|G|Y||");
    EXPECT_EQ(udp::profiles_body("TetheringBeginProfiles\nx\nTetheringEnd"), std::nullopt);
    EXPECT_EQ(udp::profiles_body("TetheringBeginProfilesX\nTetheringEndProfiles"), std::nullopt);
}

TEST(UdpMessages, ConnectionStrings) {
    // A connection string is host and port joined by '$'. split_connection needs exactly one '$'
    // and a non-empty port, while connection_address returns text without '$' as it is.
    EXPECT_EQ(udp::connection_string(platform::net::endpoint{"192.168.1.20", 2020}), "192.168.1.20$2020");
    EXPECT_EQ(udp::connection_address("192.168.1.20$2020"), "192.168.1.20");
    EXPECT_EQ(udp::connection_address("host"), "host");
    EXPECT_EQ(udp::split_connection("10.0.0.1$2020"), std::make_pair(std::string("10.0.0.1"), std::string("2020")));
    EXPECT_EQ(udp::split_connection("10.0.0.1$"), std::nullopt);
    EXPECT_EQ(udp::split_connection("10.0.0.1$20$20"), std::nullopt);
    EXPECT_EQ(udp::split_connection("10.0.0.1"), std::nullopt);
}

TEST(UdpMessages, NumberFieldsAreStrictDecimal) {
    EXPECT_EQ(udp::parse_port("2020"), 2020);
    EXPECT_EQ(udp::parse_port("65535"), 65535);
    EXPECT_EQ(udp::parse_timeout("4294967295"), 4294967295u);
    // Only plain ASCII digits within range are accepted. Signs, spaces, hex, exponents and
    // full-width digits throw EConvertError, as do 65536 for a port and 4294967296 for a timeout.
    for (const char* bad : {"", "-1", "+5", " 5", "5 ", "65536", "0x10", "2e3", "１２"}) {
        EXPECT_THROW(udp::parse_port(bad), EConvertError) << bad;
    }
    EXPECT_THROW(udp::parse_timeout("4294967296"), EConvertError);
}

}  // namespace
