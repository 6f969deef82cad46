// Random identifiers and the uniform generator. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A random (version 4) GUID in its 38-character text form:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hexadecimal digits in upper case.
std::string new_guid();

// True for a text of exactly that shape (letter case of the digits ignored).
bool is_guid_text(std::string_view text);

// A uniformly distributed integer in [0, bound); bound must be positive.
std::uint32_t random_below(std::uint32_t bound);

// Fills `size` bytes with random data from the operating system's source.
void random_bytes(void* out, std::size_t size);

}  // namespace platform
