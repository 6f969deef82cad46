// The settings file on Windows: under %APPDATA%\Quorlin, checked on the open
// handle: the owner must be the user, and no access entry may let anyone
// but the user, SYSTEM or the administrators read or change it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>

#include "app/settings.h"
#include "platform/text.h"

namespace quorlin::detail {

namespace {

// Converts UTF-8 to the wide string that the W functions take.
std::wstring wide(const std::string& s) {
    const auto u16 = platform::text::from_utf8(s);
    return std::wstring(u16.begin(), u16.end());
}

std::string narrow(const wchar_t* s) {
    return platform::text::to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(s), wcslen(s)));
}

// The current user's SID, or null.
std::unique_ptr<char[]> current_user() {
    // Queries the token twice: the first call only reports the size, the second fills a buffer
    // that holds a TOKEN_USER followed by the SID it points to.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // At least one byte is allocated; when the size came back 0, the second call fails and null is
    // returned.
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    const BOOL ok = GetTokenInformation(token, TokenUser, buf.get(), size, &size);
    CloseHandle(token);
    return ok ? std::move(buf) : nullptr;
}

// Trusted means the user, LocalSystem, the built-in Administrators or CREATOR OWNER; any other SID
// is untrusted.
bool is_trusted(PSID sid, PSID user) {
    if (EqualSid(sid, user)) return true;
    for (auto type : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
        BYTE buf[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof buf;
        if (CreateWellKnownSid(type, nullptr, buf, &size) && EqualSid(sid, buf)) return true;
    }
    return false;
}

}  // namespace

std::string config_folder() {
    // An unset or empty APPDATA gives an empty folder, and so the defaults.
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (!appdata || !*appdata) return {};
    return narrow(appdata) + "\\Quorlin\\";
}

std::optional<std::string> read_private_file(const std::string& path, std::string& error) {
    // READ_CONTROL lets GetSecurityInfo read the owner and DACL from this handle. Sharing only for
    // reading makes other opens for writing fail while the file is open, so the checks and the
    // read see the same content.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // A missing file or a missing Quorlin folder both mean "no settings", not an error.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return std::nullopt;
        error = "cannot read " + path + " (error " + std::to_string(e) + "); fix it or remove it";
        return std::nullopt;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const auto user_info = current_user();
    const DWORD rc = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &owner, nullptr, &dacl, nullptr, &sd);
    std::string refusal;
    // When the security data or the user's SID cannot be read, the file is refused.
    if (rc != ERROR_SUCCESS || !user_info) {
        refusal = "cannot check who may read " + path + "; remove it";
    } else {
        PSID user = reinterpret_cast<TOKEN_USER*>(user_info.get())->User.Sid;
        if (!owner || !is_trusted(owner, user)) {
            refusal = path + " belongs to another user, so its password is not used; take ownership of it or remove it";
        } else if (!dacl) {
            refusal = path + " can be read by everyone, so its password is not used; make it private to you";
        } else {
            // Stops at the first refusal. Only access-allowed entries are examined; deny entries
            // and other types are skipped.
            for (DWORD i = 0; i < dacl->AceCount && refusal.empty(); ++i) {
                ACE_HEADER* ace = nullptr;
                if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
                auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
                // An entry for another SID that grants only rights outside this mask, such as
                // READ_CONTROL, does not refuse the file.
                const ACCESS_MASK risky = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                                          GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
                if ((allowed->Mask & risky) && !is_trusted(reinterpret_cast<PSID>(&allowed->SidStart), user)) {
                    refusal = path + " can be read or changed by other users, so its password is not used; make it private to you";
                }
            }
        }
    }
    // owner and dacl point into sd, so neither may be used after this.
    if (sd) LocalFree(sd);
    if (!refusal.empty()) {
        CloseHandle(file);
        error = refusal;
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    DWORD n = 0;
    // Ends when ReadFile reports 0 bytes at end of file, or when it fails.
    while (ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0) {
        text.append(buf, n);
        // Same 1 MiB limit as on POSIX: checked after each append.
        if (text.size() > (1u << 20)) {
            CloseHandle(file);
            error = path + " is too large for a settings file";
            return std::nullopt;
        }
    }
    CloseHandle(file);
    return text;
}

}  // namespace quorlin::detail
