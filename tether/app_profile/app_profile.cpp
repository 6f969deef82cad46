// TTetheringAppProfile: construction, registration, notifications, events
// and the local shared items. The serving side is in
// app_profile_server.cpp, the requesting side in app_profile_client.cpp,
// kept remote items and subscriptions in app_profile_remote.cpp.
#include "tether/app_profile/app_profile.h"

#include <algorithm>
#include <utility>

#include "platform/guid.h"
#include "platform/main_thread.h"
#include "platform/text.h"
#include "tether/app_profile/number_text.h"
#include "tether/errors.h"
#include "tether/manager/manager.h"
#include "tether/manager/registries.h"
#include "tether/network/log.h"

namespace tether {

namespace {

// The profile type word: GetProfileType, GetAllowedProtocolsAdapters and both registration
// functions copy it into a std::string, so the factory, the adapter pair and lookups all use the
// same key.
constexpr std::string_view profile_type = "APPLICATION";

}  // namespace

// busy_ is raised before closing_ is read. A destructor that sets closing_ and then waits for
// busy_ to reach zero therefore either counts this call or is seen by it. A call made after
// closing began is counted and uncounted all the same, but reports inactive.
TTetheringAppProfile::worker_call::worker_call(TTetheringAppProfile& p) : p_(p) {
    ++p_.busy_;
    active_ = !p_.closing_.load();
}

// An inactive call still decrements, because the constructor always incremented. The last call to
// leave after closing began wakes the main thread, so its wait in the destructor checks busy_
// again.
TTetheringAppProfile::worker_call::~worker_call() {
    if (--p_.busy_ == 0 && p_.closing_.load()) platform::main_thread::wake();
}

// Both shared collections get this profile and FLock, the same lock that guards the maps below.
TTetheringAppProfile::TTetheringAppProfile(platform::component* AOwner)
    : TTetheringProfile(AOwner, GetAllowedProtocolsAdapters()),
      FSharedActions(this, FLock),
      FSharedResources(this, FLock) {}

TTetheringAppProfile::~TTetheringAppProfile() {
    // Set first, so that every worker_call made from now on reports inactive and its handler
    // returns at once.
    closing_.store(true);
    // The listener's threads call into this object: they end first (the
    // wait runs the main-thread hand-overs they may be waiting for).
    ClearProtocols();
    // Returns only when no counted handler is still running. Only then can the maps be emptied
    // without a handler reading them.
    platform::main_thread::wait_pumping([this] { return busy_.load() == 0; });
    decltype(FConnections) connections;
    {
        platform::lock_guard g(FLock);
        // The map is swapped out under FLock and the connections are closed after the lock is
        // released. Each close takes the connection's own lock and may wait for an exchange in
        // progress.
        connections.swap(FConnections);
    }
    for (auto& [profile, entry] : connections) {
        platform::lock_guard g(entry->lock);
        if (entry->connection.Protocol) entry->connection.Protocol->Disconnect();
    }
    connections.clear();
    FSharedActions.Clear();
    FSharedResources.Clear();
    // No worker runs any more, but the guarded containers are still cleared under FLock.
    platform::lock_guard g(FLock);
    FSubscribedRemoteProfiles.clear();
    FSubscribedProfiles.clear();
    FConnectedManagerProfileIds.clear();
    FRemoteItems.clear();
}

// With a null manager the profile gets no owner and is neither registered nor attached. Otherwise
// it is registered before SetManager is called.
TTetheringProfile* TTetheringAppProfile::CreateInstance(TTetheringManager* AManager) {
    auto* profile = new TTetheringAppProfile(AManager ? AManager->owner() : nullptr);
    if (AManager) {
        AManager->RegisterProfile(profile);
        profile->SetManager(AManager);
    }
    return profile;
}

TTetheringProtocolAdapters TTetheringAppProfile::GetAllowedProtocolsAdapters() {
    return TTetheringProfiles::GetProfileProtocolAdapters(std::string(profile_type));
}

std::string TTetheringAppProfile::GetProfileType() const { return std::string(profile_type); }

// AResponse is replaced by exactly one command. An empty AParameter adds no parameter, so the
// reply then carries only the command word and AData, which is null by default.
void TTetheringAppProfile::CreateResponse(TTetheringCommandType ACommandType, const std::string& ACommand,
                                          const std::string& AParameter, std::vector<TTetheringCommand>& AResponse,
                                          stream_ptr AData) {
    TTetheringCommand reply = TTetheringCommand::Create(ACommandType, ACommand);
    if (!AParameter.empty()) reply.Parameters.push_back(AParameter);
    reply.Data = std::move(AData);
    AResponse.assign(1, std::move(reply));
}

// When a component is removed, every shared action that links it drops the link, so no shared
// action keeps a pointer to a freed action_object. A snapshot is iterated, not the live
// collection.
void TTetheringAppProfile::notification(platform::component* c, operation op) {
    TTetheringProfile::notification(c, op);
    if (op != operation::remove) return;
    for (const auto& action : FSharedActions.snapshot()) {
        if (action->Action() == c) action->forget_action();
    }
}

// ---- events -----------------------------------------------------------------

void TTetheringAppProfile::DoResourceReceived(TRemoteResource* AResource) {
    // synchronize blocks this thread until the handler returns, so capturing AResource by
    // reference is sound even when it is a temporary the caller frees right after.
    if (!OnResourceReceived) return;
    platform::main_thread::synchronize([&] { OnResourceReceived(this, AResource); });
}

void TTetheringAppProfile::DoAcceptResource(const std::string& AProfileId, TCustomRemoteItem* AResource,
                                            bool& AcceptResource) {
    // Without a handler AcceptResource keeps the caller's value. notify_send_resource starts it at
    // true, so an unset handler accepts.
    if (OnAcceptResource) OnAcceptResource(this, AProfileId, AResource, AcceptResource);
}

// For a known profile, its actions and resources are asked for again and group mirrors
// resubscribed before the application hears; each of these is a network exchange on the calling
// thread. The event is raised even when the profile is unknown.
void TTetheringAppProfile::DoRemoteProfileUpdate(const std::string& AProfileId) {
    TTetheringProfileInfo profile;
    if (FindProfile(AProfileId, profile)) {
        GetRemoteActions(profile);
        GetRemoteResources(profile);
        AutoSubscribeGroup(profile);
    }
    if (OnRemoteProfileUpdate) platform::main_thread::synchronize([&] { OnRemoteProfileUpdate(this, AProfileId); });
}

void TTetheringAppProfile::DoResourceUpdated(TRemoteResource* AResource) {
    TTetheringProfileInfo remote;
    const std::string group = Group();
    // Takes the mirror path only when this profile's group is non-empty, the sender is in the same
    // group and a local Mirror resource has the same name (locale, case-insensitive). The value
    // then goes into that mirror, the mirror raises its own event, and OnResourceUpdated is not
    // raised.
    if (!group.empty() && FindProfile(AResource->RemoteProfileId(), remote) &&
        platform::text::equals_locale_ci(remote.ProfileGroup, group)) {
        std::shared_ptr<TLocalResource> mirror;
        for (const auto& local : FSharedResources.snapshot()) {
            if (local->Kind() == TTetheringRemoteKind::Mirror &&
                platform::text::equals_locale_ci(local->Name(), AResource->Name())) {
                mirror = local;
                break;
            }
        }
        if (mirror) {
            // notify_update_resource brings no value for a Stream, so its content is fetched over
            // the network first. Whether or not that fetch succeeds, the mirror takes the
            // resource's current value.
            if (AResource->ResType() == TRemoteResourceType::Stream) InternalGetRemoteResourceValue(AResource, remote);
            mirror->SetValue(AResource->Value());
            mirror->DoResourceReceived(AResource);
            return;
        }
    }
    if (OnResourceUpdated) platform::main_thread::synchronize([&] { OnResourceUpdated(this, AResource); });
}

// ---- notifications (receive thread) ------------------------------------------

void TTetheringAppProfile::Notify(const std::string& ANotification, const std::string& Data) {
    // Runs counted so that the destructor waits for it. Once closing has begun, the notification
    // is dropped.
    worker_call call(*this);
    if (!call) return;
    const auto fields = platform::text::split(Data, app_words::field_separator);
    // Notification names compare ASCII case-insensitively. An unknown name is ignored.
    if (platform::text::equals_ascii_ci(ANotification, app_words::send_resource)) {
        notify_send_resource(fields);
    } else if (platform::text::equals_ascii_ci(ANotification, app_words::update_resource)) {
        notify_update_resource(fields);
    } else if (platform::text::equals_ascii_ci(ANotification, app_words::update_profile)) {
        TTetheringProfileInfo profile;
        // fields[0] is the sender's profile identifier. A profile the manager does not list is
        // ignored.
        if (!fields.empty() && FindProfile(fields[0], profile)) DoRemoteProfileUpdate(fields[0]);
    }
}

// Fields as SendString builds them: sender identifier, resource name, hint, type number, then the
// string. The string is not read from here; the value is fetched from the sender by name.
void TTetheringAppProfile::notify_send_resource(const std::vector<std::string>& fields) {
    if (fields.size() < 4) return;
    int type = 0;
    try {
        // Only the low byte of the number is kept. Text that does not convert gives 0.
        type = text_to_int32(fields[3]) & 0xFF;
    } catch (const EConvertError&) {
        type = 0;
    }
    // Only Data and Stream have a reply we know how to read; a request
    // whose reply stays unread would put every later reply on this
    // connection out of step.
    if (type != static_cast<int>(TRemoteResourceType::Data) && type != static_cast<int>(TRemoteResourceType::Stream))
        return;
    // fields[2] becomes the temporary resource's description and no data is set; the value comes
    // from the fetch below.
    std::unique_ptr<TRemoteResource> resource =
        CreateRemoteTempResource(static_cast<TRemoteResourceType>(type), fields[2], std::string(), nullptr);
    resource->SetName(fields[1]);
    bool accepted = true;
    // The application may refuse before any network traffic takes place. A sender the manager does
    // not list is dropped as well.
    DoAcceptResource(fields[0], resource.get(), accepted);
    TTetheringProfileInfo sender;
    if (!accepted || !FindProfile(fields[0], sender)) return;
    // Asks the sender's listener for the temporary resource SendString made there. The unique_ptr
    // frees it when this returns, so handlers must not keep the pointer.
    if (InternalGetRemoteResourceValue(resource.get(), sender)) {
        DoResourceReceived(resource.get());
    } else {
        TTetheringLog::Log("No value for resource " + fields[1] + " of profile " + fields[0]);
    }
}

void TTetheringAppProfile::notify_update_resource(const std::vector<std::string>& fields) {
    // Fields as NotifyUpdate builds them: owner profile identifier, item name, and an optional
    // third field holding an action's enabled state or a Data resource's JSON value.
    if (fields.size() < 2) return;
    remote_item_ptr item;
    {
        // Only items this profile subscribed to are matched. The shared_ptr copy keeps the item
        // alive after the lock is released, even if the kept lists are replaced meanwhile.
        platform::lock_guard g(FLock);
        for (const auto& [profile, subscribed] : FSubscribedRemoteProfiles) {
            if (platform::text::equals_ascii_ci(profile.ProfileIdentifier, fields[0]) &&
                platform::text::equals_locale_ci(subscribed->Name(), fields[1])) {
                item = subscribed;
                break;
            }
        }
    }
    if (!item) return;
    if (auto* action = dynamic_cast<TRemoteAction*>(item.get())) {
        // With three fields: "False" in any case disables, "True" enables, a number enables when
        // non-zero, and text that does not convert enables. For example "0" disables, "2" enables
        // and "yes" enables. With two fields the enabled state stays as it was.
        if (fields.size() == 3) {
            bool enabled = true;
            if (platform::text::equals_ascii_ci(fields[2], "False")) {
                enabled = false;
            } else if (!platform::text::equals_ascii_ci(fields[2], "True")) {
                try {
                    enabled = text_to_int32(fields[2]) != 0;
                } catch (const EConvertError&) {
                    enabled = true;
                }
            }
            action->SetEnabled(enabled);
        }
        // Both handlers run on this receive thread, with no hand-over to the main thread.
        if (OnActionUpdated) OnActionUpdated(this, action);
        if (action->OnUpdate) action->OnUpdate(action);
        return;
    }
    auto* resource = dynamic_cast<TRemoteResource*>(item.get());
    if (!resource) return;
    // A Data resource needs its JSON value at offset 0, since the notification carries no reply
    // word. A missing or unreadable value drops the notification with no event. Other types raise
    // the update with their value unchanged.
    if (resource->ResType() == TRemoteResourceType::Data) {
        if (fields.size() < 3) return;
        if (!UpdateResourceFromJSON(resource, fields[2], 0)) return;
    }
    DoResourceUpdated(resource);
}

// ---- local shared items -------------------------------------------------------

void TTetheringAppProfile::RegisterAction(action_object* AnAction, const std::string& AName) {
    TLocalAction* item = FSharedActions.Add();
    item->SetProfile(this);
    item->SetAction(AnAction);
    item->SetIsPublic(true);
    item->SetIsTemp(false);
    // An empty AName takes the action_object's name. An empty AName with a null action leaves the
    // name empty.
    item->SetName(AName.empty() && AnAction ? AnAction->name() : AName);
}

TLocalResource* TTetheringAppProfile::CreateResource(const std::string& AName, TRemoteResourceType AResType,
                                                     const TResourceValue& AValue) {
    TLocalResource* item = FSharedResources.Add();
    item->store(AResType, AValue);
    item->SetIsPublic(true);
    item->SetIsTemp(false);
    item->SetName(AName);
    return item;
}

TLocalResource* TTetheringAppProfile::CreateLocalTempResource(TRemoteResourceType AResourceType,
                                                              const std::string& Description, const std::string& Data,
                                                              stream_ptr AStream) {
    // The name is a fresh GUID, so each temporary resource is unique and a peer fetches it by that
    // name. It starts out public with a null stream, and is then given the string or the stream
    // according to AResourceType, and made private and temporary.
    TLocalResource* item = CreateResource(platform::new_guid(), AResourceType, TResourceValue(stream_ptr()));
    if (AResourceType == TRemoteResourceType::Stream) {
        item->SetValue(TResourceValue(std::move(AStream)));
    } else {
        item->SetValue(TResourceValue(Data));
    }
    item->SetHint(Description);
    item->SetIsPublic(false);
    item->SetIsTemp(true);
    return item;
}

TLocalResource* TTetheringAppProfile::FindResourceByName(const std::string& AResName,
                                                         const TResourceCollection& ResList) const {
    // Searches the collection it is given, which need not be this profile's.
    return ResList.FindByName(AResName);
}

TLocalAction* TTetheringAppProfile::FindActionByName(const std::string& AnActionName) const {
    return FSharedActions.FindByName(AnActionName);
}

void TTetheringAppProfile::NotifyProfileUpdate() {
    if (!FManager) return;
    // The pairs are copied under FLock and sent outside it, since SendNotification goes to the
    // network. Each connected pair is told this profile's identifier.
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        platform::lock_guard g(FLock);
        pairs = FConnectedManagerProfileIds;
    }
    for (const auto& [profile, manager] : pairs)
        FManager->SendNotification(manager, profile, std::string(app_words::update_profile), Identifier());
}

void TTetheringAppProfile::NotifyUpdate(TCustomLocalItem* ALocalItem, const std::string& Data) {
    if (!FManager) return;
    std::vector<std::pair<std::string, std::string>> targets;  // (profile, manager)
    {
        platform::lock_guard g(FLock);
        // An item with no subscribers sends nothing. Each subscriber's manager is taken from the
        // accepted connects; a subscriber with none is still sent to, with an empty manager
        // identifier.
        auto it = FSubscribedProfiles.find(ALocalItem);
        if (it == FSubscribedProfiles.end()) return;
        for (const std::string& subscriber : it->second) {
            std::string manager;
            for (const auto& [p, m] : FConnectedManagerProfileIds) {
                if (platform::text::equals_ascii_ci(p, subscriber)) {
                    manager = m;
                    break;
                }
            }
            targets.emplace_back(subscriber, manager);
        }
    }
    // Identifier, separator and item name, then Data only when it is non-empty: the layout
    // notify_update_resource reads on the other side.
    std::string text = Identifier() + std::string(app_words::field_separator) + ALocalItem->Name();
    if (!Data.empty()) text += std::string(app_words::field_separator) + Data;
    for (const auto& [profile, manager] : targets)
        FManager->SendNotification(manager, profile, std::string(app_words::update_resource), text);
}

std::string TTetheringAppProfile::FindProfileManager(const std::string& AProfileId) const {
    platform::lock_guard g(FLock);
    // The first case-insensitive match wins. The result is empty when the profile never connected.
    for (const auto& [p, m] : FConnectedManagerProfileIds) {
        if (platform::text::equals_ascii_ci(p, AProfileId)) return m;
    }
    return {};
}

void TTetheringAppProfile::watch_action(action_object* AnAction) { free_notification(AnAction); }

void TTetheringAppProfile::stop_watching_action(action_object* AnAction, const TLocalAction* ALeaving) {
    // Several shared actions may link the same application action.
    for (const auto& other : FSharedActions.snapshot()) {
        if (other.get() != ALeaving && other->Action() == AnAction) return;
    }
    remove_free_notification(AnAction);
}

// Runs the named action on every connected profile of this profile's non-empty group that has a
// kept Shared action of that name. The items are copied under FLock and RunRemoteAction is called
// outside it, because it blocks on the network.
void TTetheringAppProfile::run_mirrored_action(const std::string& AName) {
    const std::string group = Group();
    if (group.empty()) return;
    for (const auto& remote : GetConnectedProfiles()) {
        if (!platform::text::equals_locale_ci(remote.ProfileGroup, group)) continue;
        remote_item_list items;
        {
            platform::lock_guard g(FLock);
            auto it = FRemoteItems.find(remote);
            if (it != FRemoteItems.end()) items = it->second;
        }
        for (const auto& item : items) {
            if (item->ItemType() == TTetheringRemoteItemType::Action && item->Kind() == TTetheringRemoteKind::Shared &&
                platform::text::equals_locale_ci(item->Name(), AName))
                RunRemoteAction(remote, AName);
        }
    }
}

// The caller holds FLock. The item's subscriber list goes, so no later NotifyUpdate looks it up.
void TTetheringAppProfile::forget_local_item_locked(const TCustomLocalItem* AItem) {
    FSubscribedProfiles.erase(AItem);
}

// Each inspection method returns a copy taken under FLock, so callers can iterate it without
// holding the lock.
std::vector<std::pair<std::string, std::string>> TTetheringAppProfile::ConnectedManagerProfileIds() const {
    platform::lock_guard g(FLock);
    return FConnectedManagerProfileIds;
}

std::vector<std::string> TTetheringAppProfile::Subscribers(const TCustomLocalItem* AItem) const {
    platform::lock_guard g(FLock);
    auto it = FSubscribedProfiles.find(AItem);
    return it == FSubscribedProfiles.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::pair<TTetheringProfileInfo, remote_item_ptr>> TTetheringAppProfile::SubscribedRemoteProfiles() const {
    platform::lock_guard g(FLock);
    return FSubscribedRemoteProfiles;
}

// ---- registration ----------------------------------------------------------------

void RegisterAppProfile() {
    // The factory is registered first, then its adapter pair. UnRegisterAppProfile removes them in
    // the opposite order.
    TTetheringProfiles::RegisterProfile(&TTetheringAppProfile::CreateInstance, std::string(profile_type));
    TTetheringProfiles::RegisterProfileProtocolAdapter(std::string(profile_type), "TCP", "Network");
}

void UnRegisterAppProfile() {
    TTetheringProfiles::UnRegisterProfileProtocolAdapter(std::string(profile_type), "TCP", "Network");
    TTetheringProfiles::UnRegisterProfile(std::string(profile_type));
}

}  // namespace tether
