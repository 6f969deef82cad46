/*
 * Parses a byte view into a json::value tree by recursive descent, and tolerates text that stops
 * early. read_object picks the byte decoding from an optional UTF-8 byte order mark, then hands a
 * parser to top_object, which reads only one outer object. parse_value dispatches on the first
 * byte, and parse_object and parse_array call it back for each member, passing the depth on so
 * that nesting is capped by max_depth. Every step returns a status. A container uses it to decide
 * whether a member cut by the end of the bytes is kept, and an error unwinds the whole parse.
 */
#include "tether/app_profile/json_reader.h"

#include <string>
#include <utility>

#include "tether/errors.h"

namespace tether::json {

namespace {

// How far a value got. `cut_kept`: the bytes ended inside it, and what was
// read of it stays; `cut_dropped`: the bytes ended before anything usable.
enum class status { ok, cut_kept, cut_dropped, error };

// This is the one syntax problem that throws; every other one ends in a status.
[[noreturn]] void bad_utf8() { throw EConvertError(std::string(consts::json_bad_utf8)); }

// Gives the value of one hex digit of either case, or -1 for any other byte, which parse_string
// treats as an error.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Moves forward from pos_ over a borrowed view, so bytes_ must outlive the parser. Nothing is
// re-read, and each method leaves pos_ just past what it consumed.
class parser {
public:
    parser(std::string_view bytes, std::size_t start, bool utf8)
        : bytes_(bytes), pos_(start), utf8_(utf8) {}

    // Anything other than whitespace before a '{', such as a '[' or a number, yields an empty
    // object. The status of parse_object is dropped, so a cut or an error leaves obj with the
    // pairs it completed. Depth 1 is the outer object itself.
    value top_object() {
        value obj = value::make_object();
        skip_whitespace();
        if (at_end() || peek() != '{') return obj;
        ++pos_;
        parse_object(obj, 1);
        return obj;
    }

private:
    bool at_end() const { return pos_ >= bytes_.size(); }
    // Both read past the end if called at the end, so their callers check at_end() first.
    unsigned char peek() const { return static_cast<unsigned char>(bytes_[pos_]); }
    unsigned char next() { return static_cast<unsigned char>(bytes_[pos_++]); }

    // Only the four JSON whitespace bytes are skipped; a form feed or any other control byte stops
    // here and then fails as an unexpected byte.
    void skip_whitespace() {
        while (!at_end()) {
            const unsigned char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    // A literal cut short gives cut_dropped, while a cut string or number comes back with what was
    // read and cut_kept. An opening bracket is refused before it is consumed once depth reaches
    // max_depth. With 256, the outer object is level 1 and the 257th nested bracket is an error.
    status parse_value(value& out, int depth) {
        skip_whitespace();
        if (at_end()) return status::cut_dropped;
        const unsigned char c = peek();
        if (c == '{' || c == '[') {
            if (depth >= max_depth) return status::error;
            ++pos_;
            if (c == '{') {
                out = value::make_object();
                return parse_object(out, depth + 1);
            }
            out = value::make_array();
            return parse_array(out, depth + 1);
        }
        if (c == '"') {
            ++pos_;
            std::u16string units;
            const status s = parse_string(units);
            // The string is stored even when it was cut, so its pair survives; on error the caller
            // discards out.
            out = value::make_string(std::move(units));
            return s;
        }
        // Only the lead byte is checked here. parse_number validates the rest, and a leading '+'
        // or '.' falls through to error.
        if (c == '-' || is_digit(c)) return parse_number(out);
        if (c == 't') return parse_literal("true", value::make_true(), out);
        if (c == 'f') return parse_literal("false", value::make_false(), out);
        if (c == 'n') return parse_literal("null", value(), out);
        return status::error;
    }

    // After the "{". The object holds every pair completed so far, whatever
    // the outcome.
    status parse_object(value& obj, int depth) {
        skip_whitespace();
        if (at_end()) return status::cut_kept;
        if (peek() == '}') {
            ++pos_;
            return status::ok;
        }
        for (;;) {
            skip_whitespace();
            if (at_end()) return status::cut_kept;
            // Names must be double-quoted strings; a bare or single-quoted name is an error.
            if (next() != '"') return status::error;
            std::u16string name;
            const status ns = parse_string(name);
            if (ns == status::error) return status::error;
            if (ns != status::ok) return status::cut_kept;  // a name alone is no pair
            skip_whitespace();
            if (at_end()) return status::cut_kept;
            if (next() != ':') return status::error;
            value v;
            // The value parses at this object's own depth; parse_value adds one only when it opens
            // another container.
            const status vs = parse_value(v, depth);
            if (vs == status::error) return status::error;
            // A value cut before it yields anything, such as a bare "tru", drops its pair, but the
            // object still counts as kept.
            if (vs == status::cut_dropped) return status::cut_kept;
            obj.add(std::move(name), std::move(v));
            // A member cut partway is added first and only then ends the parse. For example, the
            // bytes {"a":"he give an object whose pair a holds "he".
            if (vs == status::cut_kept) return status::cut_kept;
            skip_whitespace();
            if (at_end()) return status::cut_kept;
            const unsigned char sep = next();
            if (sep == '}') return status::ok;
            // A trailing comma before '}' is an error, because the loop then demands a quoted
            // name.
            if (sep != ',') return status::error;
        }
    }

    // After the "[", with the same keeping rule as objects.
    status parse_array(value& arr, int depth) {
        skip_whitespace();
        if (at_end()) return status::cut_kept;
        if (peek() == ']') {
            ++pos_;
            return status::ok;
        }
        for (;;) {
            value v;
            const status vs = parse_value(v, depth);
            if (vs == status::error) return status::error;
            // For example, the bytes [1,tr keep the array [1]: the literal is dropped but the
            // array is not.
            if (vs == status::cut_dropped) return status::cut_kept;
            arr.append(std::move(v));
            if (vs == status::cut_kept) return status::cut_kept;
            skip_whitespace();
            if (at_end()) return status::cut_kept;
            const unsigned char sep = next();
            if (sep == ']') return status::ok;
            if (sep != ',') return status::error;
        }
    }

    // After the opening quote; `units` holds what was decoded, also when the
    // bytes end first (an escape or character cut in half is left out).
    status parse_string(std::u16string& units) {
        for (;;) {
            if (at_end()) return status::cut_kept;
            const unsigned char c = next();
            if (c == '"') return status::ok;
            if (c == '\\') {
                if (at_end()) return status::cut_kept;
                switch (next()) {
                    case '"': units.push_back(u'"'); break;
                    case '\\': units.push_back(u'\\'); break;
                    case '/': units.push_back(u'/'); break;
                    case 'b': units.push_back(u'\b'); break;
                    case 'f': units.push_back(u'\f'); break;
                    case 'n': units.push_back(u'\n'); break;
                    case 'r': units.push_back(u'\r'); break;
                    case 't': units.push_back(u'\t'); break;
                    case 'u': {
                        unsigned unit = 0;
                        for (int i = 0; i < 4; ++i) {
                            // A cut inside the four digits drops the whole escape; units decoded
                            // before it stay.
                            if (at_end()) return status::cut_kept;
                            const int h = hex_value(next());
                            if (h < 0) return status::error;
                            unit = unit * 16 + static_cast<unsigned>(h);
                        }
                        units.push_back(static_cast<char16_t>(unit));
                        break;
                    }
                    // Any escape letter other than the nine above is an error.
                    default: return status::error;
                }
            } else if (c < 0x80 || !utf8_) {
                units.push_back(static_cast<char16_t>(c));
            } else if (!decode_utf8(c, units)) {
                return status::cut_kept;
            }
        }
    }

    // Decodes the sequence that `lead` begins. False when the bytes end
    // inside it; throws when it is malformed.
    bool decode_utf8(unsigned char lead, std::u16string& units) {
        int follow;
        char32_t cp;
        char32_t min;
        // Each branch keeps the payload bits of the lead and the smallest code point that needs
        // this length. Leads 0x80 to 0xC1 and 0xF5 and above reach bad_utf8.
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1, cp = lead & 0x1Fu, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2, cp = lead & 0x0Fu, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3, cp = lead & 0x07u, min = 0x10000;
        } else {
            bad_utf8();
        }
        for (int i = 0; i < follow; ++i) {
            if (at_end()) return false;
            const unsigned char c = next();
            // A byte that is not a continuation throws even if it could start a new character;
            // decoding never resynchronises.
            if ((c & 0xC0) != 0x80) bad_utf8();
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Rejects overlong forms, values above U+10FFFF and encoded surrogates. For example, E0 80
        // 80 decodes to 0, which is below min 0x800, so it throws.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) bad_utf8();
        // Example: F0 9F 98 80 decodes to 0x1F600, and minus 0x10000 that is 0xF600. The units are
        // therefore 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
        return true;
    }

    // The text is kept as it stands; one cut short at the end of the bytes
    // (such as "12." or "-") is kept too and fails only when converted.
    status parse_number(value& out) {
        const std::size_t start = pos_;
        const auto done = [&](status s) {
            // The text spans from the sign through the last byte consumed, so a number is stored
            // exactly as written, exponent sign included.
            out = value::make_number(std::string(bytes_.substr(start, pos_ - start)));
            return s;
        };
        const auto digits = [&] {
            while (!at_end() && is_digit(peek())) ++pos_;
        };
        // Follows the JSON number grammar: a lone leading zero, digits required after '.', and
        // digits required after e and its optional sign. For example, "0123" reads as "0", and the
        // '1' that follows then fails as a separator.
        if (peek() == '-') ++pos_;
        if (at_end()) return done(status::cut_kept);
        if (peek() == '0') {
            ++pos_;
        } else if (is_digit(peek())) {
            digits();
        } else {
            // A sign with no digit after it, as in "-x", is an error rather than a cut.
            return status::error;
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            if (at_end()) return done(status::cut_kept);
            if (!is_digit(peek())) return status::error;
            digits();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
            if (at_end()) return done(status::cut_kept);
            if (!is_digit(peek())) return status::error;
            digits();
        }
        return done(status::ok);
    }

    // Matches the word byte by byte, and a cut before its last byte gives cut_dropped, so a
    // partial "tr" never becomes a value. The byte after the word is not checked here, so "nullx"
    // fails later as a bad separator.
    status parse_literal(std::string_view word, value v, value& out) {
        for (const char expected : word) {
            if (at_end()) return status::cut_dropped;
            if (next() != static_cast<unsigned char>(expected)) return status::error;
        }
        out = std::move(v);
        return status::ok;
    }

    std::string_view bytes_;
    std::size_t pos_;
    bool utf8_;
};

}  // namespace

value read_object(std::string_view bytes, std::size_t start) {
    if (start >= bytes.size()) return value::make_object();
    bool utf8 = false;
    // The mark is consumed only when more than three bytes follow start. A text holding just the
    // mark is parsed from its first byte and so gives an empty object.
    if (bytes.size() - start > 3 && bytes.substr(start, 3) == "\xEF\xBB\xBF") {
        utf8 = true;
        start += 3;
    }
    return parser(bytes, start, utf8).top_object();
}

}  // namespace tether::json
