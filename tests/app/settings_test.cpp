/*
 * Checks that settings text yields the password and that loading refuses a file other users can
 * read, using scratch files made per platform.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "settings_fixture.h"

namespace {

using quorlin::parse_settings;

// Only the text after the first '=' counts, CR and LF are stripped but spaces are kept, the last
// password line wins, and a line with no '=' gives an empty password.
TEST(Settings, ParsesThePasswordLine) {
    EXPECT_EQ(parse_settings("").password, "");
    EXPECT_EQ(parse_settings("password=s3cret=x\n").password, "s3cret=x");
    EXPECT_EQ(parse_settings("# comment\r\n\r\nother=1\r\npassword= spaced \r\n").password, " spaced ");
    EXPECT_EQ(parse_settings("password=a\npassword=b").password, "b");
    EXPECT_EQ(parse_settings("password\n").password, "");
}

TEST(Settings, MissingFileGivesTheDefaults) {
    const auto r = quorlin::load_settings(test_settings::scratch_path("missing.conf"));
    // A missing file is not an error, and the defaults come back.
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.values.password, "");
}

TEST(Settings, PrivateFileIsRead) {
    const std::string path = test_settings::write_file("private.conf", "password=pw\n", /*shared=*/false);
    const auto r = quorlin::load_settings(path);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.values.password, "pw");
    std::remove(path.c_str());
}

TEST(Settings, FileOthersCanReadIsRefusedWithAHint) {
    if (!test_settings::can_share()) GTEST_SKIP() << "file permissions cannot be widened here";
    const std::string path = test_settings::write_file("shared.conf", "password=pw\n", /*shared=*/true);
    const auto r = quorlin::load_settings(path);
    EXPECT_EQ(r.values.password, "");
    // The refusal must name the file and mention other users.
    EXPECT_NE(r.error.find(path), std::string::npos);
    EXPECT_NE(r.error.find("other users"), std::string::npos) << r.error;
    std::remove(path.c_str());
}

}  // namespace
