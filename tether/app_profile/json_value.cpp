/*
 * Builds json::value trees. Each factory sets the kind and its single payload. Objects keep names
 * and values in two parallel vectors that add extends together, so index i of one matches index i
 * of the other.
 */
#include "tether/app_profile/json_value.h"

#include <cassert>
#include <utility>

#include "platform/text.h"

namespace tether::json {

namespace {

// Widens byte by byte, so only ASCII names map to the matching UTF-16 units.
std::u16string widen_ascii(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace

value value::make_number(std::string text) {
    value v(kind::number);
    v.number_ = std::move(text);
    return v;
}

value value::make_string(std::u16string units) {
    value v(kind::string);
    v.string_ = std::move(units);
    return v;
}

value value::make_string_utf8(std::string_view utf8) {
    return make_string(platform::text::from_utf8(utf8));
}

// A linear search in insertion order, so the first of several duplicate names wins.
const value* value::find(std::u16string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return &items_[i];
    return nullptr;
}

const value* value::find_ascii(std::string_view name) const {
    return find(widen_ascii(name));
}

void value::append(value element) {
    assert(kind_ == kind::array);
    items_.push_back(std::move(element));
}

void value::add(std::u16string name, value pair_value) {
    assert(kind_ == kind::object);
    names_.push_back(std::move(name));
    items_.push_back(std::move(pair_value));
}

void value::add_ascii(std::string_view name, value pair_value) {
    add(widen_ascii(name), std::move(pair_value));
}

}  // namespace tether::json
