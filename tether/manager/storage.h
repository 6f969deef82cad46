// TTetheringCustomStorage: where an application keeps the manager's
// identifier and the known-manager lines across runs. The manager owns the
// storage it is given. Loads run on the main thread when the first adapter
// registers; saves run on whichever thread changed the known managers (the
// network's receive thread, too), under the manager's credentials lock.
#pragma once

#include <string>
#include <vector>

namespace tether {

class TTetheringCustomStorage {
public:
    virtual ~TTetheringCustomStorage() = default;

    virtual std::string LoadManagerGUID() = 0;
    virtual void SaveManagerGUID(const std::string& AIdentifier) = 0;
    // Replaces the list's lines with the stored "identifier=token" lines.
    virtual void LoadRemoteManagersGUIDs(std::vector<std::string>& AGUIDPassList) = 0;
    virtual void SaveRemoteManagersGUIDs(const std::vector<std::string>& AGUIDPassList) = 0;
};

}  // namespace tether
