/*
 * Defines the remote item destructor, which clears the profile pointer.
 */
#include "tether/app_profile/remote_item.h"

namespace tether {

TCustomRemoteItem::~TCustomRemoteItem() { FProfile = nullptr; }

}  // namespace tether
