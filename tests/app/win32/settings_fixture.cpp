/*
 * Creates scratch settings files in the Windows temp directory with an explicit access list: the
 * current user alone, or the user plus read access for everyone.
 */
#include "../settings_fixture.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>

namespace test_settings {

namespace {

// Creates the file with an access list of its own: the user alone, or the
// user and everyone (read).
bool create_with_access(const std::string& path, const std::string& text, bool shared) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    // This first call only reports the buffer size that the TokenUser record needs.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<char[]> user(new char[size]);
    const BOOL ok = GetTokenInformation(token, TokenUser, user.get(), size, &size);
    CloseHandle(token);
    if (!ok) return false;

    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD everyone_size = sizeof everyone;
    CreateWellKnownSid(WinWorldSid, nullptr, everyone, &everyone_size);

    EXPLICIT_ACCESSW entries[2] = {};
    entries[0].grfAccessPermissions = GENERIC_ALL;
    entries[0].grfAccessMode = SET_ACCESS;
    entries[0].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[0].Trustee.ptstrName = reinterpret_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid);
    entries[1].grfAccessPermissions = GENERIC_READ;
    entries[1].grfAccessMode = SET_ACCESS;
    entries[1].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[1].Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    // When shared is false, only the first entry, the user's, goes into the list.
    if (SetEntriesInAclW(shared ? 2 : 1, entries, nullptr, &acl) != ERROR_SUCCESS) return false;
    SECURITY_DESCRIPTOR sd;
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
    // A protected list takes no entries inherited from the temp directory, so the file's access is
    // exactly these entries.
    SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
    std::wstring wpath(path.begin(), path.end());
    // Any old file is removed first, since CREATE_NEW fails when the path already exists.
    DeleteFileW(wpath.c_str());
    HANDLE f = CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The list can be freed here because it was only needed for the create.
    LocalFree(acl);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
    return true;
}

}  // namespace

std::string scratch_path(const std::string& name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA's result ends in a backslash, so the name is appended directly; the process id
    // keeps concurrent test processes apart.
    return std::string(dir) + "quorlin-settings-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

std::string write_file(const std::string& name, const std::string& text, bool shared) {
    const std::string path = scratch_path(name);
    create_with_access(path, text, shared);
    return path;
}

bool can_share() { return true; }

}  // namespace test_settings
