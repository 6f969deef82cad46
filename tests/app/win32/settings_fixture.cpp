#include "../settings_fixture.h"

#include <windows.h>

#include <fstream>

namespace test_settings {

std::string scratch_path(const std::string& name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "quorlin-settings-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

std::string write_file(const std::string& name, const std::string& text, bool) {
    const std::string path = scratch_path(name);
    std::ofstream(path) << text;
    return path;
}

// Widening an access list needs more machinery than this test is worth.
bool can_share() { return false; }

}  // namespace test_settings
