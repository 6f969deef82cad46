/*
 * Turns doubles into the general number text of resource values, and parses JSON number texts
 * strictly back into 32- and 64-bit integers, floats and doubles. format_float_general lets
 * to_chars write a 15-digit scientific form, pulls out its digits and exponent, and rebuilds plain
 * or E notation from them. The parsers screen the characters, run from_chars, demand that it
 * consume the whole text, and send every rejection through invalid as an EConvertError.
 */
#include "tether/app_profile/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "tether/errors.h"

namespace tether {

namespace {

// The count of significant digits written; to_chars is asked for one fewer, as digits after the
// point.
constexpr int significant_digits = 15;

[[noreturn]] void invalid(std::string_view text, std::string_view message) {
    throw EConvertError(consts::format_message(message, text));
}

template <class T>
T text_to_integer(std::string_view text) {
    T v{};
    // from_chars takes no "+" and no spaces, as wanted; the digits check
    // keeps out anything else it might grow to accept.
    const bool plain = !text.empty() && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // A trailing character or a value outside T fails: "12x" stops from_chars at 'x', and
    // "3000000000" gives result_out_of_range for int32.
    if (!plain || r.ec != std::errc() || r.ptr != text.data() + text.size())
        invalid(text, consts::invalid_integer);
    return v;
}

// Checks only which characters appear, not their order; "1e-" passes here and is refused later
// when from_chars stops before the 'e'.
bool is_decimal_text(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    return true;
}

// Whether an out-of-range decimal text lies below 1 in magnitude: the
// position of its first non-zero digit against the point, plus the exponent.
bool is_tiny(std::string_view text) {
    // For "123.4e-5", three digits before the point give magnitude 3 and the exponent adds -5, so
    // -2 means below 1. For "0.00123", each zero between the point and the first non-zero digit
    // subtracts one, giving -2.
    long long magnitude = 0;
    bool seen_point = false;
    bool seen_nonzero = false;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            seen_point = true;
        } else if (!seen_nonzero) {
            if (text[i] != '0') {
                seen_nonzero = true;
                if (!seen_point) ++magnitude;
            } else if (seen_point) {
                --magnitude;
            }
        } else if (!seen_point) {
            ++magnitude;
        }
    }
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        for (; i < text.size(); ++i) {
            // Far beyond any floating range; stop before the sum can overflow.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent <= 0;
}

template <class T>
T text_to_floating(std::string_view text) {
    // '+' is allowed only as an exponent sign, so a leading one is refused.
    if (!is_decimal_text(text) || text[0] == '+') invalid(text, consts::invalid_float);
    T v{};
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ptr != text.data() + text.size()) invalid(text, consts::invalid_float);
    // An underflowing text becomes zero carrying the text's sign; a too-large one falls through
    // and fails below.
    if (r.ec == std::errc::result_out_of_range && is_tiny(text)) return text[0] == '-' ? -T(0) : T(0);
    if (r.ec != std::errc()) invalid(text, consts::invalid_float);
    return v;
}

}  // namespace

std::string format_float_general(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    // Negative zero also compares equal and prints as "0".
    if (v == 0) return "0";

    // d.dddddddddddddde[+-]x, rounded to 15 significant digits.
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                                 significant_digits - 1);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    std::size_t i = 0;
    const bool negative = sci[0] == '-';
    if (negative) ++i;
    std::string digits;
    for (; sci[i] != 'e'; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    int exponent = 0;
    // Skips the '+' before the exponent, which from_chars for integers does not accept.
    std::from_chars(sci.data() + i + 1 + (sci[i + 1] == '+'), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out;
    if (negative) out.push_back('-');
    // Exponents -4 to 14 print plainly: 1234.5 gives digits "12345" and exponent 3, so "1234.5";
    // 0.00012 gives "0.", three zeros and "12"; 1e15 gives "1E15".
    if (exponent >= -4 && exponent < significant_digits) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            // Fewer digits than whole places are padded with zeros: 1200 has digits "12" and four
            // places, so "1200".
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
            } else {
                out.append(digits, 0, whole);
                out.push_back('.');
                out.append(digits, whole);
            }
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('E');
        out += std::to_string(exponent);
    }
    return out;
}

std::int32_t text_to_int32(std::string_view text) { return text_to_integer<std::int32_t>(text); }
std::int64_t text_to_int64(std::string_view text) { return text_to_integer<std::int64_t>(text); }
float text_to_single(std::string_view text) { return text_to_floating<float>(text); }
double text_to_double(std::string_view text) { return text_to_floating<double>(text); }

}  // namespace tether
