// Our JSON writer: the exact bytes peers expect for resource values and
// resource lists. No whitespace, pairs in the order they were added, every
// UTF-16 unit outside 32..127 and the slash escaped, so the text is pure
// ASCII. Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>

#include "tether/app_profile/json_value.h"

namespace tether::json {

// The text of `v`. The buffer is reserved once for the worst case, so the
// text is produced in one pass without growing it.
std::string write(const value& v);

// The most bytes write(v) can produce: six per string unit plus the
// quotes, each number text, one byte per separator and bracket.
std::size_t worst_case_size(const value& v);

}  // namespace tether::json
