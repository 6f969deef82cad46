// TTetheringAppProfile: the items kept for remote profiles and this
// profile's subscriptions to them, including the automatic subscription of
// mirrors within the group.
#include <string>
#include <vector>

#include "platform/guid.h"
#include "platform/text.h"
#include "tether/app_profile/app_profile.h"

namespace tether {

// Returns nullopt when nothing is kept for the profile at all, but an empty vector when the
// profile is known and has no items of this kind. The static_pointer_cast relies on each item's
// ItemType tag matching its concrete class. The list is copied under FLock, so later changes to
// FRemoteItems do not affect it.
template <class Item>
std::optional<std::vector<std::shared_ptr<Item>>> TTetheringAppProfile::kept_items_of(
    const TTetheringProfileInfo& AProfile, TTetheringRemoteItemType AType) const {
    platform::lock_guard g(FLock);
    auto it = FRemoteItems.find(AProfile);
    if (it == FRemoteItems.end()) return std::nullopt;
    std::vector<std::shared_ptr<Item>> list;
    for (const auto& item : it->second) {
        if (item->ItemType() == AType) list.push_back(std::static_pointer_cast<Item>(item));
    }
    return list;
}

std::optional<std::vector<std::shared_ptr<TRemoteAction>>> TTetheringAppProfile::GetRemoteProfileActions(
    const TTetheringProfileInfo& AProfile) const {
    return kept_items_of<TRemoteAction>(AProfile, TTetheringRemoteItemType::Action);
}

std::optional<std::vector<std::shared_ptr<TRemoteResource>>> TTetheringAppProfile::GetRemoteProfileResources(
    const TTetheringProfileInfo& AProfile) const {
    return kept_items_of<TRemoteResource>(AProfile, TTetheringRemoteItemType::Resource);
}

// Linear scan that returns the first item whose name matches under the locale's case-insensitive
// comparison, or nullptr. It takes no lock, so callers that pass a list from FRemoteItems hold
// FLock around the call.
remote_item_ptr TTetheringAppProfile::FindRemoteItemByName(const std::string& AItemName,
                                                           const remote_item_list& ResList) {
    for (const auto& item : ResList) {
        if (platform::text::equals_locale_ci(item->Name(), AItemName)) return item;
    }
    return nullptr;
}

// The owner is found by pointer identity rather than by name, so two profiles that keep items with
// the same name are told apart. Profile is written only when a match is found; a null item or an
// unknown one returns false and leaves it unchanged.
bool TTetheringAppProfile::FindProfileFromRemoteItem(const TCustomRemoteItem* ARemoteItem,
                                                     TTetheringProfileInfo& Profile) const {
    if (!ARemoteItem) return false;
    platform::lock_guard g(FLock);
    for (const auto& [p, items] : FRemoteItems) {
        for (const auto& item : items) {
            if (item.get() == ARemoteItem) {
                Profile = p;
                return true;
            }
        }
    }
    return false;
}

void TTetheringAppProfile::DeleteRemoteItemsOfType(TTetheringRemoteItemType ARemoteItemType, remote_item_list& AList) {
    // Walking from the end means an erase never shifts an element that is still to be visited. For
    // example, removing Resources from [Action, Resource, Resource] erases index 2, then index 1,
    // and keeps index 0.
    for (std::size_t i = AList.size(); i-- > 0;) {
        if (AList[i]->ItemType() == ARemoteItemType) AList.erase(AList.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// A value is set only for Stream or Data; any other type gets no value. The fresh GUID name keeps
// each temporary resource distinct from every other one. The caller owns the result.
std::unique_ptr<TRemoteResource> TTetheringAppProfile::CreateRemoteTempResource(TRemoteResourceType AResourceType,
                                                                                const std::string& Description,
                                                                                const std::string& Data,
                                                                                stream_ptr AStream) {
    auto resource = std::make_unique<TRemoteResource>();
    if (AResourceType == TRemoteResourceType::Stream) {
        resource->SetValue(TResourceValue(std::move(AStream)));
    } else if (AResourceType == TRemoteResourceType::Data) {
        resource->SetValue(TResourceValue(Data));
    }
    resource->SetName(platform::new_guid());
    resource->SetResType(AResourceType);
    resource->SetHint(Description);
    resource->SetIsPublic(false);
    resource->SetIsTemp(true);
    return resource;
}

// FRemoteItems and FSubscribedRemoteProfiles are used here without taking FLock, so the caller
// must already hold it.
void TTetheringAppProfile::repoint_subscriptions_locked(const TTetheringProfileInfo& AProfile,
                                                        TTetheringRemoteItemType AType) {
    // A refresh replaced the items of one kind: a subscription follows the
    // new item of the same name (the remote side still counts us as its
    // subscriber), or goes when there is none.
    const auto kept = FRemoteItems.find(AProfile);
    for (auto it = FSubscribedRemoteProfiles.begin(); it != FSubscribedRemoteProfiles.end();) {
        if (!same_profile(it->first, AProfile) || it->second->ItemType() != AType) {
            ++it;
            continue;
        }
        remote_item_ptr replacement;
        if (kept != FRemoteItems.end()) {
            for (const auto& item : kept->second) {
                if (item->ItemType() == AType && platform::text::equals_locale_ci(item->Name(), it->second->Name())) {
                    replacement = item;
                    break;
                }
            }
        }
        if (replacement) {
            it->second = std::move(replacement);
            ++it;
        } else {
            // erase returns the next iterator, so the loop neither skips an entry nor advances
            // past the end.
            it = FSubscribedRemoteProfiles.erase(it);
        }
    }
}

// The three parameters are the item name, the item type as an int and our identifier. They match
// the server's check for exactly three parameters and its use of Parameters[2] as the subscriber
// id. Callers compare the returned reply word against the expected acknowledgement.
std::string TTetheringAppProfile::subscription_exchange(const TTetheringProfileInfo& AProfile,
                                                       const TCustomRemoteItem& AItem, std::string_view AWord) {
    TTetheringCommand reply;
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(AWord), std::vector<std::string>{AItem.Name(),
                                                                   std::to_string(static_cast<int>(AItem.ItemType())),
                                                                   Identifier()});
        p.ReadCommand(reply);
    });
    return reply.Command;
}

// The remote side must acknowledge before anything is recorded, and the network exchange runs
// outside FLock. No duplicate check is made, so subscribing twice to the same item records two
// entries.
bool TTetheringAppProfile::SubscribeToRemoteItem(const TTetheringProfileInfo& AProfile,
                                                 const remote_item_ptr& ARemoteItem) {
    if (!ARemoteItem) return false;
    if (subscription_exchange(AProfile, *ARemoteItem, app_words::subscribe) != app_words::subscribed) return false;
    platform::lock_guard g(FLock);
    FSubscribedRemoteProfiles.emplace_back(AProfile, ARemoteItem);
    return true;
}

bool TTetheringAppProfile::SubscribeToRemoteItem(const TTetheringProfileInfo& AProfile,
                                                 const std::string& ARemoteItemName) {
    // The lookup holds FLock only briefly. The lock is released before the overload below does its
    // network exchange and takes FLock again.
    remote_item_ptr item;
    {
        platform::lock_guard g(FLock);
        auto it = FRemoteItems.find(AProfile);
        if (it == FRemoteItems.end()) return false;
        item = FindRemoteItemByName(ARemoteItemName, it->second);
    }
    if (!item) return false;
    const bool subscribed = SubscribeToRemoteItem(AProfile, item);
    // A resource's current value is fetched straight after a successful subscription, so the local
    // copy starts out current rather than waiting for the next update.
    if (subscribed && item->ItemType() == TTetheringRemoteItemType::Resource)
        InternalGetRemoteResourceValue(static_cast<TRemoteResource*>(item.get()), AProfile);
    return subscribed;
}

bool TTetheringAppProfile::UnSubscribeFromRemoteItem(const TTetheringProfileInfo& AProfile,
                                                     const remote_item_ptr& ARemoteItem) {
    if (!ARemoteItem) return false;
    if (subscription_exchange(AProfile, *ARemoteItem, app_words::unsubscribe) != app_words::unsubscribed) return false;
    platform::lock_guard g(FLock);
    // Only the first entry that matches is removed. The profile is matched by ProfileIdentifier
    // using an ASCII comparison, the item by name using a locale comparison, and the item type is
    // not compared. The result is false if the remote side agreed but no local entry matched.
    for (auto it = FSubscribedRemoteProfiles.begin(); it != FSubscribedRemoteProfiles.end(); ++it) {
        if (platform::text::equals_ascii_ci(it->first.ProfileIdentifier, AProfile.ProfileIdentifier) &&
            platform::text::equals_locale_ci(it->second->Name(), ARemoteItem->Name())) {
            FSubscribedRemoteProfiles.erase(it);
            return true;
        }
    }
    return false;
}

bool TTetheringAppProfile::UnSubscribeFromRemoteItem(const TTetheringProfileInfo& AProfile,
                                                     const std::string& ARemoteItemName) {
    remote_item_ptr item;
    {
        platform::lock_guard g(FLock);
        auto it = FRemoteItems.find(AProfile);
        if (it == FRemoteItems.end()) return false;
        item = FindRemoteItemByName(ARemoteItemName, it->second);
    }
    // Short-circuits, so an unknown name never reaches the remote side.
    return item && UnSubscribeFromRemoteItem(AProfile, item);
}

void TTetheringAppProfile::AutoSubscribeGroup(const TTetheringProfileInfo& AProfile) {
    const std::string group = Group();
    // Works only when this profile has a non-empty group that equals the remote profile's group,
    // ignoring case.
    if (group.empty() || !platform::text::equals_locale_ci(group, AProfile.ProfileGroup)) return;
    remote_item_list kept;
    {
        platform::lock_guard g(FLock);
        auto it = FRemoteItems.find(AProfile);
        if (it == FRemoteItems.end()) return;
        // The kept list is copied under FLock and the subscriptions are made after the lock is
        // released, because each SubscribeToRemoteItem does a network exchange and takes FLock
        // itself.
        kept = it->second;
    }
    auto subscribe_mirrors = [&](const std::string& name, TTetheringRemoteItemType type) {
        for (const auto& item : kept) {
            if (item->ItemType() == type && item->Kind() == TTetheringRemoteKind::Shared &&
                platform::text::equals_locale_ci(item->Name(), name))
                SubscribeToRemoteItem(AProfile, item);
        }
    };
    // Each local Mirror item subscribes to every remote Shared item of the same kind and name, one
    // exchange per match.
    for (const auto& resource : FSharedResources.snapshot()) {
        if (resource->Kind() == TTetheringRemoteKind::Mirror)
            subscribe_mirrors(resource->Name(), TTetheringRemoteItemType::Resource);
    }
    for (const auto& action : FSharedActions.snapshot()) {
        if (action->Kind() == TTetheringRemoteKind::Mirror)
            subscribe_mirrors(action->Name(), TTetheringRemoteItemType::Action);
    }
}

}  // namespace tether
