/*
 * Builds and takes apart the text of UDP messages. Fields are joined and cut at "|", the profiles
 * reply is wrapped in its markers, a payload is checked before anyone looks at it, and connection
 * strings are built and split at "$". Strict decimal parsing for ports and timeouts throws instead
 * of returning partial values.
 */
#include "tether/network/messages.h"

#include <charconv>
#include <limits>

#include "platform/text.h"
#include "tether/errors.h"

namespace tether::udp {

std::string message(std::string_view name, std::initializer_list<std::string_view> fields) {
    std::string out(name);
    for (std::string_view f : fields) {
        out += field_separator;
        out += f;
    }
    return out;
}

std::string profiles_reply(std::string_view profiles_list) {
    std::string out(begin_profiles);
    out += '\n';
    out += profiles_list;
    out += end_profiles;
    return out;
}

std::optional<std::string> profiles_body(std::string_view text) {
    const auto fields = split_fields(text);
    // Markers are compared as whole fields, so an empty text or one missing either marker gives
    // nullopt.
    if (fields.empty() || fields.front() != begin_profiles || fields.back() != end_profiles) return std::nullopt;
    // The begin marker with its separator, and the final line feed of the
    // list with the end marker. Both cuts fall next to ASCII separators, so
    // counting bytes of the UTF-8 text cuts where counting characters would.
    const std::size_t head = begin_profiles.size() + 1;
    const std::size_t tail = end_profiles.size() + 1;
    // Example: an empty list gives "TetheringBeginProfiles\nTetheringEndProfiles". That is 43
    // bytes, below 23 + 21, so the result is the empty string. The list "P1\nP2\n" gives "P1\nP2".
    if (text.size() <= head + tail) return std::string();
    return std::string(text.substr(head, text.size() - head - tail));
}

std::vector<std::string> split_fields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "a||b\n" gives "a", "" and "b". The line feed ends "b" and leaves no trailing
        // piece. A leading "|" gives an empty first field.
        if (text[i] == field_separator || text[i] == '\n') {
            fields.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // Only a non-empty remainder after the last separator becomes a field.
    if (start < text.size()) fields.emplace_back(text.substr(start));
    return fields;
}

std::string encode(std::string_view text, encoding enc) {
    if (enc == encoding::seven_bit) return platform::text::to_7bit(text);
    return std::string(text);
}

payload_fault check_payload(std::string_view payload) {
    // The checks run in this order, so an empty payload is reported as empty and an oversized one
    // is never scanned for UTF-8.
    if (payload.empty()) return payload_fault::empty;
    if (payload.size() > max_payload) return payload_fault::oversized;
    if (!platform::text::is_valid_utf8(payload)) return payload_fault::not_utf8;
    return payload_fault::none;
}

std::string_view payload_fault_text(payload_fault fault) {
    switch (fault) {
        case payload_fault::none: return "";
        case payload_fault::empty: return "empty datagram";
        case payload_fault::oversized: return "datagram longer than 8192 bytes";
        case payload_fault::not_utf8: return "datagram is not UTF-8";
    }
    return "";
}

std::string connection_string(const platform::net::endpoint& e) {
    return e.address + "$" + std::to_string(e.port);
}

std::string connection_string(std::string_view address, std::string_view port) {
    std::string out(address);
    out += '$';
    out += port;
    return out;
}

std::string connection_address(std::string_view connection) {
    return std::string(connection.substr(0, connection.find('$')));
}

std::optional<std::pair<std::string, std::string>> split_connection(std::string_view connection) {
    auto pieces = platform::text::split(connection, "$");
    // "a$b$c" and a text without "$" both give nullopt.
    if (pieces.size() != 2) return std::nullopt;
    return std::make_pair(std::move(pieces[0]), std::move(pieces[1]));
}

namespace {

template <class T>
T parse_decimal(std::string_view text) {
    T value{};
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars would accept a leading "-" for the type and stop at the first non-digit, so the
    // digits-only test rejects signs, blanks and empty text first.
    const bool digits_only = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Example: "65536" for a port is all digits, but from_chars reports result_out_of_range, so it
    // throws. "80x" fails the digits-only test.
    if (!digits_only || ec != std::errc() || end != last) {
        throw EConvertError(consts::format_message(consts::invalid_integer, text));
    }
    return value;
}

}  // namespace

std::uint16_t parse_port(std::string_view text) { return parse_decimal<std::uint16_t>(text); }

std::uint32_t parse_timeout(std::string_view text) { return parse_decimal<std::uint32_t>(text); }

}  // namespace tether::udp
