#include "tether/app_profile/action_object.h"

namespace tether {

bool action_object::Execute() {
    if (!OnExecute) return false;
    // A copy: the handler may relink the action and replace the slot.
    const handler h = OnExecute;
    h(this);
    return true;
}

bool action_object::Update() {
    if (!OnUpdate) return false;
    const handler h = OnUpdate;
    h(this);
    return true;
}

}  // namespace tether
