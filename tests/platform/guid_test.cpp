/*
 * Checks that new_guid yields 38-character braced text with no lower-case letters, all distinct
 * over 1000 calls. Also checks that is_guid_text rejects short, wrongly bracketed or non-hex text,
 * and that random_below(10) stays below 10 while hitting every value.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Guid, IsBracedUpperCaseAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string g = platform::new_guid();
        // 38 is 32 hex digits, four hyphens and two braces.
        ASSERT_EQ(g.size(), 38u);
        ASSERT_TRUE(platform::is_guid_text(g)) << g;
        for (char c : g) ASSERT_FALSE(c >= 'a' && c <= 'z') << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 1000u);
    // The last group has 11 digits instead of 12.
    EXPECT_FALSE(platform::is_guid_text("{00000000-0000-0000-0000-00000000000}"));
    EXPECT_FALSE(platform::is_guid_text("(00000000-0000-0000-0000-000000000000)"));
    EXPECT_FALSE(platform::is_guid_text("{00000000-0000-0000-0000-00000000000G}"));
}

TEST(Random, StaysInRangeAndCoversIt) {
    int counts[10] = {};
    for (int i = 0; i < 10000; ++i) {
        const auto r = platform::random_below(10);
        ASSERT_LT(r, 10u);
        ++counts[r];
    }
    for (int c : counts) EXPECT_GT(c, 800);  // loose: uniform would give ~1000 each
}

}  // namespace
