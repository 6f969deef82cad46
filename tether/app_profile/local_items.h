// The items a profile shares with remote profiles: named resources
// (TLocalResource) and named actions linked to an application action
// (TLocalAction), and the two collections the profile owns them in. The
// setters tell connected profiles when the shared set changes
// ("NOT_UPDPRO") and subscribers when an item changes ("NOT_UPDRES").
//
// Threads: the application changes items on the main thread; the profile's
// connection threads read them while serving requests, and the receive
// thread sets a mirror resource's value. So each item guards its fields
// with its own monitor, held only while fields are copied (and while a
// resource's JSON text is written), never while a notification is sent.
// A collection's list is guarded by the profile's lock. Linking actions
// (SetAction, the action hooks) is main-thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/thread_annotations.h"
#include "tether/app_profile/action_object.h"
#include "tether/app_profile/remote_item.h"
#include "tether/app_profile/remote_resource.h"
#include "tether/app_profile/resource_value.h"

namespace tether {

class TTetheringAppProfile;

class TCustomLocalItem {
public:
    explicit TCustomLocalItem(TTetheringAppProfile* AProfile) : FProfile(AProfile) {}
    TCustomLocalItem(const TCustomLocalItem&) = delete;
    TCustomLocalItem& operator=(const TCustomLocalItem&) = delete;
    virtual ~TCustomLocalItem() = default;

    // The item's JSON text; empty for the base and for actions.
    virtual std::string ToJsonString() const { return {}; }
    // Passes a change to the subscribers: the profile's NotifyUpdate with
    // ToJsonString. Nothing without a profile.
    virtual void Broadcast();

    std::string Name() const EXCLUDES(FMonitor);
    // Stores the name; announces when public (even for the same name).
    void SetName(const std::string& Value) EXCLUDES(FMonitor);
    std::string Hint() const EXCLUDES(FMonitor);
    void SetHint(const std::string& Value) EXCLUDES(FMonitor);
    TTetheringAppProfile* Profile() const EXCLUDES(FMonitor);
    void SetProfile(TTetheringAppProfile* Value) EXCLUDES(FMonitor);
    bool NotifyUpdates() const EXCLUDES(FMonitor);
    void SetNotifyUpdates(bool Value) EXCLUDES(FMonitor);
    bool IsPublic() const EXCLUDES(FMonitor);
    // Announces only when it becomes public.
    void SetIsPublic(bool Value) EXCLUDES(FMonitor);
    bool IsTemp() const EXCLUDES(FMonitor);
    void SetIsTemp(bool Value) EXCLUDES(FMonitor);
    TTetheringRemoteKind Kind() const EXCLUDES(FMonitor);
    void SetKind(TTetheringRemoteKind Value) EXCLUDES(FMonitor);

    // The name a designer shows for the item at `index` of its collection.
    virtual std::string DisplayName(std::size_t index) const;

protected:
    // NotifyProfileUpdate through the profile when the item has a name and
    // the profile announces changes. Call without the monitor held.
    void announce(bool when_public_only) EXCLUDES(FMonitor);
    // Copies the base fields of Source (profile, name, hint), without
    // announcing.
    void assign_base(const TCustomLocalItem& Source) EXCLUDES(FMonitor);

    mutable platform::mutex FMonitor;
    std::string FName GUARDED_BY(FMonitor);
    std::string FHint GUARDED_BY(FMonitor);
    TTetheringAppProfile* FProfile GUARDED_BY(FMonitor);  // not owned
    bool FNotifyUpdates GUARDED_BY(FMonitor) = false;
    bool FIsPublic GUARDED_BY(FMonitor) = true;
    bool FIsTemp GUARDED_BY(FMonitor) = false;
    TTetheringRemoteKind FKind GUARDED_BY(FMonitor) = TTetheringRemoteKind::Shared;
};

class TLocalResource : public TCustomLocalItem {
public:
    // Sender is the local resource; runs on the main thread.
    using TResourceUpdatedEvent = std::function<void(TLocalResource* Sender, TRemoteResource* AResource)>;

    explicit TLocalResource(TTetheringAppProfile* AProfile) : TCustomLocalItem(AProfile) {}

    // The value's JSON text, written under the monitor. Throws
    // ETetheringException "No resource value" for a tag past String and
    // platform::text::encoding_error for a String that is not UTF-8.
    std::string ToJsonString() const override EXCLUDES(FMonitor);
    std::string DisplayName(std::size_t index) const override;

    TRemoteResourceType ResType() const EXCLUDES(FMonitor);
    void SetResType(TRemoteResourceType Value) EXCLUDES(FMonitor);
    // A copy; the stream, if any, is shared.
    TResourceValue Value() const EXCLUDES(FMonitor);
    // Copies the value, then Broadcast (whatever NotifyUpdates holds).
    void SetValue(const TResourceValue& Value) EXCLUDES(FMonitor);
    // Stores type and value without announcing or broadcasting.
    void store(TRemoteResourceType AResType, const TResourceValue& AValue) EXCLUDES(FMonitor);

    // Runs OnResourceReceived on the main thread and waits; nothing when
    // it is not set. Errors of the handler pass back to the caller.
    virtual void DoResourceReceived(TRemoteResource* AResource);

    // Takes profile, name, ResType, value and hint of Source, silently.
    void Assign(const TLocalResource& Source) EXCLUDES(FMonitor);

    TResourceUpdatedEvent OnResourceReceived;

private:
    TRemoteResourceType FResType GUARDED_BY(FMonitor) = TRemoteResourceType::Data;
    TResourceValue FResValue GUARDED_BY(FMonitor);
};

class TLocalAction : public TCustomLocalItem {
public:
    explicit TLocalAction(TTetheringAppProfile* AProfile) : TCustomLocalItem(AProfile) {}
    // Gives the linked action its saved handlers back. Main thread.
    ~TLocalAction() override;

    std::string DisplayName(std::size_t index) const override;

    // Main thread, as the action framework is.
    action_object* Action() const { return FAction; }
    void SetAction(action_object* Value);
    // Installed as the linked action's update handler.
    void UpdateActionStatus(platform::component* Sender);
    // Installed as the linked action's execute handler.
    void DoExecute(platform::component* Sender);
    // The linked action is being destroyed: forget it without touching it.
    void forget_action();
    // Executes the linked action (nothing when none). Main thread.
    void execute_linked();

    // Takes the source's profile, copies its linked action's state into
    // this item's linked action and takes its saved handlers. Without a
    // linked action here only the profile is taken.
    void Assign(const TLocalAction& Source);

private:
    void restore_handlers();

    action_object::handler FOldUpdate;
    action_object::handler FOldExecute;
    action_object* FAction = nullptr;  // not owned
    bool FActionEnabled = false;
};

// An ordered collection of items owned by a profile; its list is guarded
// by the profile's lock. Items are shared pointers inside, so a thread
// that found an item keeps it alive after it has left the collection;
// the raw pointers handed to the application are valid while the item is
// in the collection.
template <class T>
class item_collection {
public:
    item_collection(TTetheringAppProfile* AOwner, platform::mutex& ALock) : owner_(AOwner), lock_(ALock) {}
    item_collection(const item_collection&) = delete;
    item_collection& operator=(const item_collection&) = delete;

    // Appends a new item whose profile is the owner.
    T* Add();
    // A new item at Index (clamped to the end).
    T* Insert(std::size_t Index);
    // Null when Index is out of range.
    T* Items(std::size_t Index) const;
    // Items[Index] := Source: the item at Index takes a copy of Source.
    void SetItems(std::size_t Index, const T& Source);
    std::size_t Count() const;
    // The first item whose name equals Name ignoring letter case (locale
    // rules), or null.
    T* FindByName(const std::string& Name) const;
    // Replaces the items with copies of Source's items.
    void Assign(const item_collection& Source);
    // Removes and destroys the item; false when it is not here.
    bool Delete(const T* AItem);
    void Clear() NO_THREAD_SAFETY_ANALYSIS;  // takes lock_, which is the profile's lock

    // For the profile: the items now, and the first item matching Name.
    std::vector<std::shared_ptr<T>> snapshot() const;
    std::shared_ptr<T> find_shared(const std::string& Name) const;
    // The caller holds the profile's lock, which is lock_ under another
    // name; the analysis cannot see that they are one mutex.
    std::shared_ptr<T> find_locked(const std::string& Name) const NO_THREAD_SAFETY_ANALYSIS;
    bool remove_locked(const T* AItem) NO_THREAD_SAFETY_ANALYSIS;

private:
    std::shared_ptr<T> make();

    TTetheringAppProfile* owner_;  // not owned
    platform::mutex& lock_;
    std::vector<std::shared_ptr<T>> items_ GUARDED_BY(lock_);
};

using TResourceCollection = item_collection<TLocalResource>;
using TActionCollection = item_collection<TLocalAction>;

extern template class item_collection<TLocalResource>;
extern template class item_collection<TLocalAction>;

}  // namespace tether
