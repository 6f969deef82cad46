// The class registries: adapter, protocol and profile types by name, each
// with its class-level factory. Filled at program start before any
// component exists and emptied at the end; read without locks in between.
// Type names compare exactly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tether/manager/profile.h"

namespace tether {

class TTetheringAdapter;
class TTetheringManager;
class TTetheringProtocol;

// The class-level factories ("classes") the registries hold.
using TTetheringAdapterClass = std::unique_ptr<TTetheringAdapter> (*)();
using TTetheringProtocolClass = std::unique_ptr<TTetheringProtocol> (*)(TTetheringAdapter* AnAdapter, bool AsClient);
// The profile is a component owned by the manager it is made for.
using TTetheringProfileClass = TTetheringProfile* (*)(TTetheringManager* AOwnerManager);

class TTetheringAdapters {
public:
    // A type already registered keeps its first class.
    static void RegisterAdapter(TTetheringAdapterClass AnAdapter, const std::string& AType);
    static void UnRegisterAdapter(const std::string& AType);
    // Null when the type is not registered.
    static std::unique_ptr<TTetheringAdapter> GetAdapterInstance(const std::string& AType);
    static std::vector<std::string> GetAdapterTypes();
};

class TTetheringProtocols {
public:
    // Throws EListError "Duplicates not allowed" for a registered type.
    static void RegisterProtocol(TTetheringProtocolClass AProtocol, const std::string& AProtocolType);
    static void UnRegisterProtocol(const std::string& AProtocolType);
    // Null when the type is not registered; started when Started is true.
    static std::unique_ptr<TTetheringProtocol> GetProtocolInstance(const std::string& AProtocolType,
                                                                   TTetheringAdapter* AnAdapter, bool AsClient,
                                                                   bool Started);
};

class TTetheringProfiles {
public:
    static void RegisterProfile(TTetheringProfileClass AProfile, const std::string& AType);
    static void UnRegisterProfile(const std::string& AType);
    static void RegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                               const std::string& AnAdapter);
    static void UnRegisterProfileProtocolAdapter(const std::string& AProfileType, const std::string& AProtocol,
                                                 const std::string& AnAdapter);
    // AllowedProtocolAdapters[AProfileType]: a copy, in registration order.
    static TTetheringProtocolAdapters GetProfileProtocolAdapters(const std::string& AProfileType);
    static TTetheringProtocolAdapters AllowedProtocolAdapters(const std::string& AProfileType) {
        return GetProfileProtocolAdapters(AProfileType);
    }
    // Null when the type is not registered.
    static TTetheringProfile* GetProfileInstance(const std::string& AType, TTetheringManager* AOwnerManager);
};

}  // namespace tether
