// TTetheringAppProfile ("APPLICATION"): the profile that shares resources
// and actions between applications. It serves the profile commands that
// remote profiles send over its TCP listener, handles the three
// notifications the manager passes on, shares its local items, talks to
// remote profiles through one outgoing connection each, keeps their
// shared items, and subscribes to them (automatically for mirrors within
// its group).
//
// Threads. Public operations run on the thread that calls them, usually
// the main thread; the command and stream handlers run on the listener's
// connection threads, Notify on the network's receive thread, and the
// serving side connects back from a connection thread. The events the
// application sees run on the main thread (the raising thread waits),
// except OnAcceptResource, OnActionUpdated and a remote action's OnUpdate,
// which run on the raising thread. One lock (FLock) guards the maps, lists
// and collections; it is never held while waiting for the network or for
// the main thread. Each outgoing connection has a lock of its own, held
// for one request and its reply. Destruction on the main thread.
//
// Who may ask: a request is served only when it comes from the address of
// a paired manager (for "CON_PROFIL", the manager it names); any other is
// answered "RES_ERCON" and the connection closed.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/endpoint.h"
#include "platform/thread_annotations.h"
#include "tether/app_profile/action_object.h"
#include "tether/app_profile/app_command.h"
#include "tether/app_profile/local_items.h"
#include "tether/app_profile/remote_action.h"
#include "tether/app_profile/remote_item.h"
#include "tether/app_profile/remote_resource.h"
#include "tether/manager/profile.h"
#include "tether/manager/records.h"
#include "tether/tcp/command.h"

namespace tether {

// One outgoing connection to a remote profile and the lock that keeps one
// request and its reply at a time on it.
struct profile_connection {
    platform::mutex lock;
    TTetheringConnection connection GUARDED_BY(lock);
};

using remote_item_ptr = std::shared_ptr<TCustomRemoteItem>;
using remote_item_list = std::vector<remote_item_ptr>;

class TTetheringAppProfile : public TTetheringProfile {
public:
    using TAcceptResourceEvent = std::function<void(TTetheringAppProfile* Sender, const std::string& AProfileId,
                                                    TCustomRemoteItem* AResource, bool& AcceptResource)>;
    using TResourceUpdatedEvent = std::function<void(TTetheringAppProfile* Sender, TRemoteResource* AResource)>;
    using TActionUpdatedEvent = std::function<void(TTetheringAppProfile* Sender, TRemoteAction* AResource)>;
    using TRemoteProfileUpdateEvent = std::function<void(TTetheringAppProfile* Sender, const std::string& AProfileId)>;

    explicit TTetheringAppProfile(platform::component* AOwner);
    // Closes the listener (waiting for its connections), waits for a
    // notification being handled, then frees connections, actions,
    // resources, subscriptions and kept items. Main thread.
    ~TTetheringAppProfile() override;

    // A profile owned by the manager's owner, registered with the manager.
    static TTetheringProfile* CreateInstance(TTetheringManager* AManager);
    // The pairs registered for "APPLICATION".
    static TTetheringProtocolAdapters GetAllowedProtocolsAdapters();

    // ---- serving side (connection threads, receive thread) ----
    std::string GetProfileType() const override;
    void OnCommand(TTetheringProtocol* Sender, const TTetheringCommand& ACommand,
                   std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer) override;
    void OnStreamReceived(TTetheringProtocol* Sender, const std::string& AProfileId, stream_ptr AStream,
                          const std::string& ADescription) override;
    void Notify(const std::string& ANotification, const std::string& Data) override;
    static void CreateResponse(TTetheringCommandType ACommandType, const std::string& ACommand,
                               const std::string& AParameter, std::vector<TTetheringCommand>& AResponse,
                               stream_ptr AData = nullptr);

    virtual void DoResourceReceived(TRemoteResource* AResource);
    virtual void DoAcceptResource(const std::string& AProfileId, TCustomRemoteItem* AResource, bool& AcceptResource);
    virtual void DoRemoteProfileUpdate(const std::string& AProfileId);
    virtual void DoResourceUpdated(TRemoteResource* AResource);

    // ---- local shared items ----
    TResourceCollection& Resources() { return FSharedResources; }
    TActionCollection& Actions() { return FSharedActions; }
    void RegisterAction(action_object* AnAction, const std::string& AName);
    TLocalResource* CreateResource(const std::string& AName, TRemoteResourceType AResType,
                                   const TResourceValue& AValue);
    TLocalResource* CreateLocalTempResource(TRemoteResourceType AResourceType, const std::string& Description,
                                            const std::string& Data, stream_ptr AStream);
    TLocalResource* FindResourceByName(const std::string& AResName, const TResourceCollection& ResList) const;
    TLocalAction* FindActionByName(const std::string& AnActionName) const;
    void NotifyProfileUpdate() EXCLUDES(FLock);
    void NotifyUpdate(TCustomLocalItem* ALocalItem, const std::string& Data) EXCLUDES(FLock);
    std::string FindProfileManager(const std::string& AProfileId) const EXCLUDES(FLock);
    bool NotifyProfileUpdates() const { return FNotifyProfileUpdates.load(); }
    void SetNotifyProfileUpdates(bool Value) { FNotifyProfileUpdates.store(Value); }

    // ---- client operations (calling thread; they block on the network) ----
    // The manager's remote profile list is the main thread's: other threads
    // read a copy made there.
    bool FindProfile(const std::string& AProfileId, TTetheringProfileInfo& AProfileInfo) const;
    std::shared_ptr<profile_connection> FindConnection(const TTetheringProfileInfo& AProfile) const EXCLUDES(FLock);
    std::shared_ptr<profile_connection> GetConnectionTo(const TTetheringProfileInfo& AProfile,
                                                        const std::string& AProtocolType,
                                                        const std::string& AnAdapterType, bool Connect)
        EXCLUDES(FLock);
    bool Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType,
                 const std::string& AnAdapterType) override;
    void Disconnect(const TTetheringProfileInfo& AProfile) override;
    void DisconnectFromManager(const std::string& AManagerId) override;
    void AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo) override EXCLUDES(FLock);
    TTetheringProfileInfoList GetConnectedProfiles() const override EXCLUDES(FLock);
    bool GetRemoteActions(const TTetheringProfileInfo& AProfile);
    void GetRemoteResources(const TTetheringProfileInfo& AProfile);
    std::shared_ptr<TRemoteResource> GetRemoteResourceValue(const TTetheringProfileInfo& AProfile,
                                                            const std::string& ARemoteResName);
    std::shared_ptr<TRemoteResource> GetRemoteResourceValue(TRemoteResource* ARemoteRes);
    // ARemoteRes when a value arrived, null otherwise.
    TRemoteResource* InternalGetRemoteResourceValue(TRemoteResource* ARemoteRes, const TTetheringProfileInfo& AProfile);
    bool RunRemoteAction(const TTetheringProfileInfo& AProfile, const std::string& AnActionName);
    bool RunRemoteAction(TRemoteAction* AnAction);
    bool InternalRunRemoteAction(const TTetheringProfileInfo& AProfile, const std::string& AnActionName);
    void SendString(const TTetheringProfileInfo& AProfile, const std::string& Description, const std::string& AString);
    bool SendStream(const TTetheringProfileInfo& AProfile, const std::string& Description, stream_ptr AStream);

    // ---- remote items and subscriptions ----
    // Copies of the kept lists (the items are shared); none when AProfile
    // was never asked.
    std::optional<std::vector<std::shared_ptr<TRemoteAction>>> GetRemoteProfileActions(
        const TTetheringProfileInfo& AProfile) const EXCLUDES(FLock);
    std::optional<std::vector<std::shared_ptr<TRemoteResource>>> GetRemoteProfileResources(
        const TTetheringProfileInfo& AProfile) const EXCLUDES(FLock);
    static remote_item_ptr FindRemoteItemByName(const std::string& AItemName, const remote_item_list& ResList);
    bool FindProfileFromRemoteItem(const TCustomRemoteItem* ARemoteItem, TTetheringProfileInfo& Profile) const
        EXCLUDES(FLock);
    static void DeleteRemoteItemsOfType(TTetheringRemoteItemType ARemoteItemType, remote_item_list& AList);
    static std::unique_ptr<TRemoteResource> CreateRemoteTempResource(TRemoteResourceType AResourceType,
                                                                     const std::string& Description,
                                                                     const std::string& Data, stream_ptr AStream);
    bool SubscribeToRemoteItem(const TTetheringProfileInfo& AProfile, const remote_item_ptr& ARemoteItem);
    bool SubscribeToRemoteItem(const TTetheringProfileInfo& AProfile, const std::string& ARemoteItemName);
    bool UnSubscribeFromRemoteItem(const TTetheringProfileInfo& AProfile, const remote_item_ptr& ARemoteItem);
    bool UnSubscribeFromRemoteItem(const TTetheringProfileInfo& AProfile, const std::string& ARemoteItemName);
    void AutoSubscribeGroup(const TTetheringProfileInfo& AProfile);

    // ---- inspection (copies, any thread) ----
    std::vector<std::pair<std::string, std::string>> ConnectedManagerProfileIds() const EXCLUDES(FLock);
    // The subscriber identifiers of a local item; empty when none.
    std::vector<std::string> Subscribers(const TCustomLocalItem* AItem) const EXCLUDES(FLock);
    std::vector<std::pair<TTetheringProfileInfo, remote_item_ptr>> SubscribedRemoteProfiles() const EXCLUDES(FLock);

    // ---- for the local items (not for the application) ----
    void watch_action(action_object* AnAction);
    void stop_watching_action(action_object* AnAction, const TLocalAction* ALeaving);
    void run_mirrored_action(const std::string& AName);
    void forget_local_item_locked(const TCustomLocalItem* AItem) REQUIRES(FLock);

    TResourceUpdatedEvent OnResourceUpdated;
    TActionUpdatedEvent OnActionUpdated;
    TAcceptResourceEvent OnAcceptResource;
    TResourceUpdatedEvent OnResourceReceived;
    TRemoteProfileUpdateEvent OnRemoteProfileUpdate;
    // Called on the connection thread each time a peer has fetched one of
    // the temporary resources SendString makes (its reply is being sent):
    // how a sender learns that a string arrived. Set before sending.
    std::function<void()> on_temp_resource_served;

protected:
    void notification(platform::component* c, operation op) override;

private:
    // Counts a handler running on a worker thread, so that destruction can
    // wait for it; false (nothing counted) once destruction has begun.
    class worker_call {
    public:
        explicit worker_call(TTetheringAppProfile& p);
        ~worker_call();
        worker_call(const worker_call&) = delete;
        worker_call& operator=(const worker_call&) = delete;
        explicit operator bool() const { return active_; }

    private:
        TTetheringAppProfile& p_;
        bool active_;
    };

    // Serving side.
    bool peer_may_ask(TTetheringAppCommand ACommand, const TTetheringCommand& ARequest,
                      const platform::net::endpoint& APeer) const;
    void ProcessConnectCommand(const TTetheringCommand& ACommand, std::vector<TTetheringCommand>& AResponse);
    void GetLocalResourcesInfo(std::vector<TTetheringCommand>& AResponse);
    void GetLocalResourceValue(const TTetheringCommand& ACommand, std::vector<TTetheringCommand>& AResponse);
    void GetLocalActionsInfo(std::vector<TTetheringCommand>& AResponse);
    void RunLocalAction(const TTetheringCommand& ACommand, std::vector<TTetheringCommand>& AResponse);
    void ProcessSubscribeResourceCommand(const TTetheringCommand& ACommand, std::vector<TTetheringCommand>& AResponse);
    void ProcessUnsubscribeResourceCommand(const TTetheringCommand& ACommand,
                                           std::vector<TTetheringCommand>& AResponse);
    void ProcessSendStreamCommand(const TTetheringCommand& ACommand, std::vector<TTetheringCommand>& AResponse);
    void notify_send_resource(const std::vector<std::string>& fields);
    void notify_update_resource(const std::vector<std::string>& fields);

    // Opens the connection unless it is open; ETetheringException "Can't
    // connect to profile %s" when that fails.
    static void open_connection(profile_connection& AEntry, const std::string& AProfileId) REQUIRES(AEntry.lock);
    // Client side: runs `exchange` on the opened connection to AProfile
    // under that connection's lock.
    void with_connection(const TTetheringProfileInfo& AProfile, const std::function<void(TTetheringProtocol&)>& exchange);
    // Copies of AProfile's kept items of one type; none when it was never asked.
    template <class Item>
    std::optional<std::vector<std::shared_ptr<Item>>> kept_items_of(const TTetheringProfileInfo& AProfile,
                                                                    TTetheringRemoteItemType AType) const
        EXCLUDES(FLock);
    // Sends "SUB_RESOUR" or "UNS_RESOUR" for AItem and returns the reply
    // word (empty when none came).
    std::string subscription_exchange(const TTetheringProfileInfo& AProfile, const TCustomRemoteItem& AItem,
                                      std::string_view AWord);
    // Kept subscriptions of AProfile that named items of ARemoteItemType
    // follow the new items of the same name, or go.
    void repoint_subscriptions_locked(const TTetheringProfileInfo& AProfile, TTetheringRemoteItemType AType)
        REQUIRES(FLock);
    std::vector<TTetheringProfileInfo> remote_profiles() const;

    mutable platform::mutex FLock;
    TActionCollection FSharedActions;
    TResourceCollection FSharedResources;
    std::map<TTetheringProfileInfo, remote_item_list, profile_key_less> FRemoteItems GUARDED_BY(FLock);
    std::map<const TCustomLocalItem*, std::vector<std::string>> FSubscribedProfiles GUARDED_BY(FLock);
    std::vector<std::pair<TTetheringProfileInfo, remote_item_ptr>> FSubscribedRemoteProfiles GUARDED_BY(FLock);
    // (profile identifier, manager identifier), one per accepted connect.
    std::vector<std::pair<std::string, std::string>> FConnectedManagerProfileIds GUARDED_BY(FLock);
    std::map<TTetheringProfileInfo, std::shared_ptr<profile_connection>, profile_key_less> FConnections
        GUARDED_BY(FLock);
    std::atomic<bool> FNotifyProfileUpdates{true};

    std::atomic<int> busy_{0};
    std::atomic<bool> closing_{false};
};

// Program start and end: the profile type "APPLICATION" with its one pair
// ("TCP", "Network"); removed in the opposite order.
void RegisterAppProfile();
void UnRegisterAppProfile();

}  // namespace tether
