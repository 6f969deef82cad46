/*
 * Checks the conversions between numbers and text. format_float_general writes a double rounded to
 * 15 significant digits, in fixed notation for decimal exponents from -4 to 14 and otherwise as
 * mantissa, uppercase E and an unpadded exponent, with NAN and INF spelled out. The text_to_
 * parsers accept only plain decimal text within their type's range. Any other input throws
 * EConvertError, whose message quotes the input.
 */
#include "tether/app_profile/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tether/errors.h"

namespace tether {
namespace {

TEST(FormatFloatGeneral, KnownAnswers) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-7.5, "-7.5"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-5"},
        {-0.00001, "-1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e20, "1E20"},
        {123456789012345.0, "123456789012345"},
        {100000000000000.0, "100000000000000"},
        {1e15, "1E15"},
        {1234567890123456.0, "1.23456789012346E15"},
        // Rounding to 15 digits decides the notation, not the raw value.
        {999999999999999.9, "1E15"},
        {0.000099999999999999999, "0.0001"},
        {1e100, "1E100"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::nan(""), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float_general(c.v), c.text) << c.text;
}

// The int32 limits read exactly, and 2147483648 needs text_to_int64. A leading plus sign, spaces,
// a fraction, an exponent or hex text all fail.
TEST(NumberText, IntegerConversions) {
    EXPECT_EQ(text_to_int32("0"), 0);
    EXPECT_EQ(text_to_int32("-0"), 0);
    EXPECT_EQ(text_to_int32("2147483647"), 2147483647);
    EXPECT_EQ(text_to_int32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(text_to_int64("2147483648"), 2147483648LL);
    EXPECT_EQ(text_to_int64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    for (const char* bad : {"", "-", "2147483648", "1.5", "1e3", "+1", " 1", "1 ", "0x10", "abc"})
        EXPECT_THROW(text_to_int32(bad), EConvertError) << bad;
    for (const char* bad : {"9223372036854775808", "1.0", ""})
        EXPECT_THROW(text_to_int64(bad), EConvertError) << bad;
}

// Decimal and exponent forms are both accepted.
TEST(NumberText, FloatingConversions) {
    EXPECT_EQ(text_to_double("1.5"), 1.5);
    EXPECT_EQ(text_to_double("-2.5E-3"), -0.0025);
    EXPECT_EQ(text_to_double("1e20"), 1e20);
    // The 15-digit text of 0.1f reads back to the same single, so a float survives a write and a
    // read.
    EXPECT_EQ(text_to_single("0.100000001490116"), 0.1f);
    EXPECT_EQ(text_to_double("7"), 7.0);
    // Below the smallest value: zero, keeping the sign.
    EXPECT_EQ(text_to_double("1e-400"), 0.0);
    EXPECT_TRUE(std::signbit(text_to_single("-1e-50")));
    EXPECT_EQ(text_to_single("-1e-50"), 0.0f);
    for (const char* bad : {"", "-", "1e", "1e400", "-1e400", "NAN", "INF", "inf", "nan", "0x1p3", "1,5", "+1"})
        EXPECT_THROW(text_to_double(bad), EConvertError) << bad;
    // 1e39 fits a double but exceeds the single range, so the single parser rejects it.
    EXPECT_THROW(text_to_single("1e39"), EConvertError);
}

TEST(NumberText, ConversionErrorNamesTheText) {
    try {
        text_to_int32("1.5");
        FAIL();
    } catch (const EConvertError& e) {
        // The message wraps the rejected text in single quotes.
        EXPECT_STREQ(e.what(), "'1.5' is not a valid integer value");
    }
}

}  // namespace
}  // namespace tether
