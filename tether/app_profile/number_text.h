// Number texts of resource values: the general floating format the JSON
// writer uses, and the strict conversions of JSON number texts the reader
// stored. Identical on every platform (no locale, no printf). Pure
// functions, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tether {

// At most 15 significant digits, no trailing fraction zeros, "." as the
// point; plain notation for zero and for magnitudes from 0.0001 up to 15
// digits before the point, else d.dddE[-]x. Not-a-number is "NAN", an
// infinity "INF" or "-INF".
std::string format_float_general(double v);

// Each throws EConvertError unless the whole text is a number of the kind:
// an integer text ("-" and digits) within range for the integer forms, a
// decimal text with "." and an optional exponent for the floating forms.
// A floating text too large for the type fails; one too small gives zero.
std::int32_t text_to_int32(std::string_view text);
std::int64_t text_to_int64(std::string_view text);
float text_to_single(std::string_view text);
double text_to_double(std::string_view text);

}  // namespace tether
