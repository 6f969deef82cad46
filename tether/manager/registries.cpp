/*
 * Keeps four name-keyed registries in function-local std::map statics: adapter factories, protocol
 * factories, profile factories, and each profile type's protocol-adapter pairs. Static register,
 * unregister and lookup calls give access to them. Duplicates are handled in different ways: an
 * adapter type silently keeps its first factory, while a repeated protocol or profile type throws.
 * A profile type must be registered before pairs can be attached to it, and
 * GetProfileProtocolAdapters requires at least one pair. Lookups of unknown types return null
 * rather than throwing.
 */
#include "tether/manager/registries.h"

#include <algorithm>
#include <map>

#include "tether/errors.h"
#include "tether/manager/adapter.h"
#include "tether/manager/protocol.h"

namespace tether {

namespace {

// Function-local statics: made on first use, before the first registration.
std::map<std::string, TTetheringAdapterClass>& adapters() {
    static std::map<std::string, TTetheringAdapterClass> m;
    return m;
}
std::map<std::string, TTetheringProtocolClass>& protocols() {
    static std::map<std::string, TTetheringProtocolClass> m;
    return m;
}
std::map<std::string, TTetheringProfileClass>& profiles() {
    static std::map<std::string, TTetheringProfileClass> m;
    return m;
}
std::map<std::string, TTetheringProtocolAdapters>& profile_pairs() {
    static std::map<std::string, TTetheringProtocolAdapters> m;
    return m;
}

}  // namespace

void TTetheringAdapters::RegisterAdapter(TTetheringAdapterClass AnAdapter, const std::string& AType) {
    adapters().emplace(AType, AnAdapter);  // keeps an existing entry
}

// Erasing an unknown type does nothing, and the other UnRegister calls below behave the same way.
void TTetheringAdapters::UnRegisterAdapter(const std::string& AType) { adapters().erase(AType); }

std::unique_ptr<TTetheringAdapter> TTetheringAdapters::GetAdapterInstance(const std::string& AType) {
    auto it = adapters().find(AType);
    if (it == adapters().end()) return nullptr;
    return it->second();
}

std::vector<std::string> TTetheringAdapters::GetAdapterTypes() {
    std::vector<std::string> types;
    // std::map iterates its keys in ascending order, so the types come back sorted rather than in
    // registration order.
    for (const auto& entry : adapters()) types.push_back(entry.first);
    return types;
}

void TTetheringProtocols::RegisterProtocol(TTetheringProtocolClass AProtocol, const std::string& AProtocolType) {
    // emplace reports false when the key already exists and leaves the first factory in place
    // before the throw.
    if (!protocols().emplace(AProtocolType, AProtocol).second) throw EListError(consts::duplicates_not_allowed);
}

void TTetheringProtocols::UnRegisterProtocol(const std::string& AProtocolType) { protocols().erase(AProtocolType); }

std::unique_ptr<TTetheringProtocol> TTetheringProtocols::GetProtocolInstance(const std::string& AProtocolType,
                                                                             TTetheringAdapter* AnAdapter,
                                                                             bool AsClient, bool Started) {
    auto it = protocols().find(AProtocolType);
    if (it == protocols().end()) return nullptr;
    auto protocol = it->second(AnAdapter, AsClient);
    // Only a non-null instance is started; with Started false the caller has to start it.
    if (protocol && Started) protocol->StartCommunication();
    return protocol;
}

void TTetheringProfiles::RegisterProfile(TTetheringProfileClass AProfile, const std::string& AType) {
    if (!profiles().emplace(AType, AProfile).second) throw ETetheringException(consts::profile_already_registered, AType);
}

// The type's pairs stay in profile_pairs, so registering the type again finds them.
void TTetheringProfiles::UnRegisterProfile(const std::string& AType) { profiles().erase(AType); }

void TTetheringProfiles::RegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                                        const std::string& AnAdapter) {
    if (!profiles().count(AProfileType)) throw ETetheringException(consts::profile_not_registered, AProfileType);
    // operator[] creates the list on first use, and the same pair can be appended twice:
    // registering (tcp, net) twice gives two entries.
    profile_pairs()[AProfileType].emplace_back(AProtocol, AnAdapter);
}

void TTetheringProfiles::UnRegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                                          const std::string& AnAdapter) {
    auto it = profile_pairs().find(AProfileType);
    if (it == profile_pairs().end()) return;
    auto& pairs = it->second;
    // Removes only the first equal pair, so one of two duplicate entries survives.
    auto pair = std::find(pairs.begin(), pairs.end(), TTetheringProtocolAdapter(AProtocol, AnAdapter));
    if (pair == pairs.end()) return;
    pairs.erase(pair);
    // Dropping the last pair erases the key, so GetProfileProtocolAdapters then throws instead of
    // returning an empty list.
    if (pairs.empty()) profile_pairs().erase(it);
}

TTetheringProtocolAdapters TTetheringProfiles::GetProfileProtocolAdapters(const std::string& AProfileType) {
    if (!profiles().count(AProfileType)) throw ETetheringException(consts::profile_not_registered, AProfileType);
    auto it = profile_pairs().find(AProfileType);
    if (it == profile_pairs().end()) throw ETetheringException(consts::profile_without_protocol_adapters, AProfileType);
    return it->second;
}

TTetheringProfile* TTetheringProfiles::GetProfileInstance(const std::string& AType, TTetheringManager* AOwnerManager) {
    auto it = profiles().find(AType);
    if (it == profiles().end()) return nullptr;
    return it->second(AOwnerManager);
}

}  // namespace tether
