/*
 * Runs a remote action through the profile that keeps it.
 */
#include "tether/app_profile/remote_action.h"

#include "tether/app_profile/app_profile.h"

namespace tether {

bool TRemoteAction::Execute() { return FProfile != nullptr && FProfile->RunRemoteAction(this); }

}  // namespace tether
