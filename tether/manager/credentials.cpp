// The manager's pairing credentials: password and token proofs, the known
// managers ("identifier=token" lines) and the passwords typed for remote
// managers. Called from the network's receive thread and from the main
// thread; every operation holds the credentials lock from its first read to
// its last write, the storage save included.
#include <algorithm>

#include "platform/text.h"
#include "tether/manager/hash.h"
#include "tether/manager/manager.h"

namespace tether {

namespace {

// The name is everything before the first '='; a line without '=' is all name.
std::string line_name(const std::string& line) { return line.substr(0, line.find('=')); }

}  // namespace

// Compares names ASCII case-insensitively and returns the first match, or -1.
int TTetheringManager::find_known_line(const std::string& AManager) const {
    for (size_t i = 0; i < FKnownManagers.size(); ++i) {
        if (platform::text::equals_ascii_ci(line_name(FKnownManagers[i]), AManager)) return static_cast<int>(i);
    }
    return -1;
}

// For "M1=ABC" the token is "ABC"; an unknown manager or a line without '=' gives an empty text.
std::string TTetheringManager::known_token(const std::string& AManager) const {
    const int i = find_known_line(AManager);
    if (i < 0) return {};
    const std::string& line = FKnownManagers[static_cast<size_t>(i)];
    const auto eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// With no storage, the list lives only in memory.
void TTetheringManager::save_known_managers() {
    if (FStorage) FStorage->SaveRemoteManagersGUIDs(FKnownManagers);
}

// Removes the first line for this name and appends the new one, so a re-paired manager moves to
// the end and keeps a single entry. Saved at once.
void TTetheringManager::save_known_line(const std::string& AManager, const std::string& Token) {
    const int i = find_known_line(AManager);
    if (i >= 0) FKnownManagers.erase(FKnownManagers.begin() + i);
    FKnownManagers.push_back(AManager + "=" + Token);
    save_known_managers();
}

// The peer proves the password by sending its hash joined with the seed; comparing under the lock
// keeps FPassword steady during the check.
bool TTetheringManager::CheckPassword(const std::string& APassword, const std::string& Seed) {
    platform::lock_guard g(FCredentialsLock);
    return TTetheringHash::GetHash(FPassword + Seed) == APassword;
}

std::string TTetheringManager::GenerateToken(const std::string& AManager, const std::string& Seed) {
    platform::lock_guard g(FCredentialsLock);
    // An unknown manager gets an empty token; a known one gets the hash of its stored token joined
    // with the seed.
    if (find_known_line(AManager) < 0) return {};
    return TTetheringHash::GetHash(known_token(AManager) + Seed);
}

bool TTetheringManager::CheckToken(const std::string& AManager, const std::string& Seed, const std::string& Token) {
    platform::lock_guard g(FCredentialsLock);
    // Same derivation as GenerateToken, so each side can check the other's token against its own
    // stored line.
    if (find_known_line(AManager) < 0) return false;
    return TTetheringHash::GetHash(known_token(AManager) + Seed) == Token;
}

// When this side's password was accepted, the token kept for the peer is the password hash with
// the seed.
void TTetheringManager::SaveTokenFromLocal(const std::string& AManager, const std::string& Seed) {
    platform::lock_guard g(FCredentialsLock);
    save_known_line(AManager, TTetheringHash::GetHash(FPassword + Seed));
}

// Uses the password typed for that remote; if none was typed, nothing is saved.
void TTetheringManager::SaveTokenFromRemote(const std::string& AManager, const std::string& Seed) {
    platform::lock_guard g(FCredentialsLock);
    auto it = FTempPasswords.find(AManager);
    if (it == FTempPasswords.end()) return;
    save_known_line(AManager, TTetheringHash::GetHash(it->second + Seed));
    // The typed password is forgotten once turned into a token.
    FTempPasswords.erase(it);
}

void TTetheringManager::DoRequestManagerPassword(const std::string& RemoteIdentifier, std::string& Password) {
    // The handler runs outside the lock: it may ask the user, which takes
    // as long as the user takes.
    if (!OnRequestManagerPassword) return;
    OnRequestManagerPassword(this, RemoteIdentifier, Password);
    platform::lock_guard g(FCredentialsLock);
    // Stored whatever the handler left in Password, overwriting an earlier entry for the same
    // remote.
    FTempPasswords[RemoteIdentifier] = Password;
}

// Cleared first, so without a handler, or with one that supplies nothing, the manager ends up with
// no storage.
void TTetheringManager::DoRequestStorage(std::unique_ptr<TTetheringCustomStorage>& AStorage) {
    AStorage.reset();
    if (OnRequestStorage) OnRequestStorage(this, AStorage);
}

// Unknown identifiers are ignored; a removal is saved straight away.
void TTetheringManager::remove_known_manager(const std::string& AManagerIdentifier) {
    platform::lock_guard g(FCredentialsLock);
    const int i = find_known_line(AManagerIdentifier);
    if (i < 0) return;
    FKnownManagers.erase(FKnownManagers.begin() + i);
    save_known_managers();
}

// Returns a copy, so callers iterate without holding the lock.
std::vector<std::string> TTetheringManager::KnownManagers() const {
    platform::lock_guard g(FCredentialsLock);
    return FKnownManagers;
}

bool TTetheringManager::HasKnownManager(const std::string& AManager) const {
    platform::lock_guard g(FCredentialsLock);
    return find_known_line(AManager) >= 0;
}

}  // namespace tether
