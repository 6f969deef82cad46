// The JSON values that resource texts and resource lists are made of, as our
// own reader produces them and our own writer consumes them. Strings are
// kept as UTF-16 code units because the wire escapes count those units and a
// peer may send any unit, paired or not; number texts are kept unchanged as
// they were read or formatted. A plain value with no lock: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tether::json {

class value {
public:
    enum class kind : std::uint8_t { null, true_value, false_value, number, string, array, object };

    value() = default;  // null

    static value make_object() { return value(kind::object); }
    static value make_array() { return value(kind::array); }
    static value make_true() { return value(kind::true_value); }
    static value make_false() { return value(kind::false_value); }
    // `text` is written as it is; the caller makes it a valid number text
    // (our own writer passes the floating texts "NAN" and "INF" too).
    static value make_number(std::string text);
    static value make_string(std::u16string units);
    // Throws platform::text::encoding_error when `utf8` is not valid UTF-8.
    static value make_string_utf8(std::string_view utf8);

    kind type() const { return kind_; }
    bool is_object() const { return kind_ == kind::object; }
    bool is_array() const { return kind_ == kind::array; }
    bool is_number() const { return kind_ == kind::number; }
    bool is_string() const { return kind_ == kind::string; }

    // Empty unless the value is of that kind.
    const std::string& number_text() const { return number_; }
    const std::u16string& string_units() const { return string_; }

    // Arrays and objects: the number of elements or pairs, in order.
    std::size_t size() const { return items_.size(); }
    // The element, or the pair's value; `i` below size().
    const value& at(std::size_t i) const { return items_.at(i); }
    value& at(std::size_t i) { return items_.at(i); }
    // Objects: the name of pair `i`.
    const std::u16string& name_at(std::size_t i) const { return names_.at(i); }

    // Objects: the value of the first pair with exactly this name, or null
    // when there is none (later pairs of the same name are never seen).
    const value* find(std::u16string_view name) const;
    // The same for an ASCII name such as "DataType".
    const value* find_ascii(std::string_view name) const;

    // Appends an element to an array.
    void append(value element);
    // Appends a pair to an object; names may repeat.
    void add(std::u16string name, value pair_value);
    void add_ascii(std::string_view name, value pair_value);

private:
    explicit value(kind k) : kind_(k) {}

    kind kind_ = kind::null;
    std::string number_;
    std::u16string string_;
    std::vector<std::u16string> names_;  // objects: one per item, in order
    std::vector<value> items_;           // array elements or pair values
};

}  // namespace tether::json
