/*
 * Serialises json::value trees to compact ASCII text. write sizes the output with worst_case_size
 * and reserves it once. write_value then walks the tree recursively, writing containers in stored
 * order and passing every string and object name through write_string for escaping. Number texts
 * are copied unchanged.
 */
#include "tether/app_profile/json_writer.h"

namespace tether::json {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

std::size_t worst_case_string(const std::u16string& units) {
    return 2 + 6 * units.size();
}

void write_string(const std::u16string& units, std::string& out) {
    out.push_back('"');
    for (const char16_t u : units) {
        switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'/': out += "\\/"; break;
            case u'\b': out += "\\b"; break;
            case u'\t': out += "\\t"; break;
            case u'\n': out += "\\n"; break;
            case u'\f': out += "\\f"; break;
            case u'\r': out += "\\r"; break;
            default:
                if (u < 32 || u > 127) {
                    out += "\\u";
                    out.push_back(hex_digits[(u >> 12) & 0xF]);
                    out.push_back(hex_digits[(u >> 8) & 0xF]);
                    out.push_back(hex_digits[(u >> 4) & 0xF]);
                    out.push_back(hex_digits[u & 0xF]);
                } else {
                    out.push_back(static_cast<char>(u));
                }
        }
    }
    out.push_back('"');
}

void write_value(const value& v, std::string& out) {
    switch (v.type()) {
        case value::kind::null: out += "null"; break;
        case value::kind::true_value: out += "true"; break;
        case value::kind::false_value: out += "false"; break;
        case value::kind::number: out += v.number_text(); break;
        case value::kind::string: write_string(v.string_units(), out); break;
        case value::kind::array:
            out.push_back('[');
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out.push_back(',');
                write_value(v.at(i), out);
            }
            out.push_back(']');
            break;
        case value::kind::object:
            out.push_back('{');
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out.push_back(',');
                write_string(v.name_at(i), out);
                out.push_back(':');
                write_value(v.at(i), out);
            }
            out.push_back('}');
            break;
    }
}

}  // namespace

std::size_t worst_case_size(const value& v) {
    switch (v.type()) {
        case value::kind::null: return 4;
        case value::kind::true_value: return 4;
        case value::kind::false_value: return 5;
        case value::kind::number: return v.number_text().size();
        case value::kind::string: return worst_case_string(v.string_units());
        case value::kind::array:
        case value::kind::object: {
            // Brackets, plus one separator (comma, or colon after a name) per item.
            std::size_t n = 2 + v.size();
            for (std::size_t i = 0; i < v.size(); ++i) {
                n += worst_case_size(v.at(i));
                // Objects add one more byte per name on top of the per-item separator, so the
                // bound overshoots. For example, {"a":1} reserves 3 + 1 + 9 = 13 bytes and writes
                // 7.
                if (v.is_object()) n += 1 + worst_case_string(v.name_at(i));
            }
            return n;
        }
    }
    // Reached only for a kind outside the enumeration.
    return 0;
}

std::string write(const value& v) {
    std::string out;
    out.reserve(worst_case_size(v));
    write_value(v, out);
    return out;
}

}  // namespace tether::json
