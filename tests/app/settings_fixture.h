// Scratch settings files for the tests, private or readable by others; one
// implementation per platform.
#pragma once

#include <string>

namespace test_settings {
std::string scratch_path(const std::string& name);
std::string write_file(const std::string& name, const std::string& text, bool shared);
bool can_share();
}  // namespace test_settings
