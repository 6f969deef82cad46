// Quorlin's command line: --headless, --verbose, --help, --version.
#pragma once

#include <string>
#include <vector>

namespace quorlin {

inline constexpr const char* version_text = "0.1.0";

struct options {
    bool headless = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    // Set for an argument Quorlin does not know: what to tell the user.
    std::string error;
};

options parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace quorlin
