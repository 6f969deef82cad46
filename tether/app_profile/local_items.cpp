/*
 * Implements the local items a tethering profile shares: resources that hold a value, actions that
 * wrap an application action, and the collection that owns them. Each item guards its fields with
 * FMonitor and releases it before calling into the profile. Setters that change an item's identity
 * or visibility announce a profile update, while value and enabled-state changes Broadcast the
 * item's JSON text. item_collection keeps shared pointers under its own lock and tells its owner
 * to forget an item before dropping it.
 */
#include "tether/app_profile/local_items.h"

#include <algorithm>
#include <utility>

#include "platform/main_thread.h"
#include "platform/text.h"
#include "tether/app_profile/app_profile.h"
#include "tether/app_profile/json_writer.h"

namespace tether {

// ---- TCustomLocalItem -----------------------------------------------------

void TCustomLocalItem::Broadcast() {
    // With no profile, nothing is sent. NotifyUpdates is not consulted here; UpdateActionStatus
    // checks it for actions.
    TTetheringAppProfile* profile = Profile();
    if (profile) profile->NotifyUpdate(this, ToJsonString());
}

std::string TCustomLocalItem::Name() const {
    platform::lock_guard g(FMonitor);
    return FName;
}

void TCustomLocalItem::SetName(const std::string& Value) {
    {
        platform::lock_guard g(FMonitor);
        FName = Value;
    }
    // Announces even when the name is unchanged, but announce stays silent for an unnamed or
    // non-public item.
    announce(true);
}

std::string TCustomLocalItem::Hint() const {
    platform::lock_guard g(FMonitor);
    return FHint;
}

void TCustomLocalItem::SetHint(const std::string& Value) {
    platform::lock_guard g(FMonitor);
    // Hint changes are never announced.
    FHint = Value;
}

TTetheringAppProfile* TCustomLocalItem::Profile() const {
    platform::lock_guard g(FMonitor);
    return FProfile;
}

void TCustomLocalItem::SetProfile(TTetheringAppProfile* Value) {
    {
        platform::lock_guard g(FMonitor);
        if (FProfile == Value) return;
        FProfile = Value;
    }
    announce(true);
}

bool TCustomLocalItem::NotifyUpdates() const {
    platform::lock_guard g(FMonitor);
    return FNotifyUpdates;
}

void TCustomLocalItem::SetNotifyUpdates(bool Value) {
    platform::lock_guard g(FMonitor);
    FNotifyUpdates = Value;
}

bool TCustomLocalItem::IsPublic() const {
    platform::lock_guard g(FMonitor);
    return FIsPublic;
}

void TCustomLocalItem::SetIsPublic(bool Value) {
    {
        platform::lock_guard g(FMonitor);
        if (FIsPublic == Value) return;
        FIsPublic = Value;
    }
    // Only becoming public announces, passing false because the item is public by now; going
    // private sends nothing.
    if (Value) announce(false);
}

bool TCustomLocalItem::IsTemp() const {
    platform::lock_guard g(FMonitor);
    return FIsTemp;
}

void TCustomLocalItem::SetIsTemp(bool Value) {
    platform::lock_guard g(FMonitor);
    FIsTemp = Value;
}

TTetheringRemoteKind TCustomLocalItem::Kind() const {
    platform::lock_guard g(FMonitor);
    return FKind;
}

void TCustomLocalItem::SetKind(TTetheringRemoteKind Value) {
    {
        platform::lock_guard g(FMonitor);
        if (FKind == Value) return;
        FKind = Value;
    }
    announce(true);
}

std::string TCustomLocalItem::DisplayName(std::size_t index) const {
    return "Custom Local Item " + std::to_string(index);
}

// The SetIsPublic path passes false and every other caller here passes true. The profile pointer
// is copied under the lock and used after it is released, so NotifyProfileUpdate runs without
// FMonitor held.
void TCustomLocalItem::announce(bool when_public_only) {
    TTetheringAppProfile* profile = nullptr;
    {
        platform::lock_guard g(FMonitor);
        if (FName.empty() || (when_public_only && !FIsPublic)) return;
        profile = FProfile;
    }
    if (profile && profile->NotifyProfileUpdates()) profile->NotifyProfileUpdate();
}

// Copies name, hint and profile but not the public, temporary, kind or notify flags, and announces
// nothing. Source's lock is released before this item's lock is taken, so the two monitors are
// never held together.
void TCustomLocalItem::assign_base(const TCustomLocalItem& Source) {
    if (&Source == this) return;
    std::string name, hint;
    TTetheringAppProfile* profile = nullptr;
    {
        platform::lock_guard g(Source.FMonitor);
        name = Source.FName;
        hint = Source.FHint;
        profile = Source.FProfile;
    }
    platform::lock_guard g(FMonitor);
    FName = std::move(name);
    FHint = std::move(hint);
    FProfile = profile;
}

// ---- TLocalResource -------------------------------------------------------

std::string TLocalResource::ToJsonString() const {
    // ResourceType is added first, then whatever fields the value adds. Both are read under
    // FMonitor, so type and value come from one moment.
    json::value obj = json::value::make_object();
    platform::lock_guard g(FMonitor);
    obj.add_ascii("ResourceType", json::value::make_number(std::to_string(static_cast<int>(FResType))));
    FResValue.AddToJsonObject(obj);
    return json::write(obj);
}

std::string TLocalResource::DisplayName(std::size_t index) const { return "Resource " + std::to_string(index); }

TRemoteResourceType TLocalResource::ResType() const {
    platform::lock_guard g(FMonitor);
    return FResType;
}

void TLocalResource::SetResType(TRemoteResourceType Value) {
    {
        platform::lock_guard g(FMonitor);
        if (FResType == Value) return;
        FResType = Value;
    }
    announce(true);
}

TResourceValue TLocalResource::Value() const {
    platform::lock_guard g(FMonitor);
    return FResValue;
}

void TLocalResource::SetValue(const TResourceValue& Value) {
    {
        // Unlike the original design the value is copied under the monitor:
        // a connection thread may be writing the JSON text of it right now.
        platform::lock_guard g(FMonitor);
        FResValue = Value;
    }
    Broadcast();
}

// Sets type and value together without announcing or broadcasting, unlike SetResType and SetValue.
void TLocalResource::store(TRemoteResourceType AResType, const TResourceValue& AValue) {
    platform::lock_guard g(FMonitor);
    FResType = AResType;
    FResValue = AValue;
}

void TLocalResource::DoResourceReceived(TRemoteResource* AResource) {
    if (!OnResourceReceived) return;
    // Returns at once when no handler is set; otherwise the call is handed to
    // platform::main_thread::synchronize.
    platform::main_thread::synchronize([&] { OnResourceReceived(this, AResource); });
}

// Copies the base fields first, then type and value read under Source's lock; no announcement or
// broadcast follows.
void TLocalResource::Assign(const TLocalResource& Source) {
    if (&Source == this) return;
    assign_base(Source);
    TRemoteResourceType type;
    TResourceValue value;
    {
        platform::lock_guard g(Source.FMonitor);
        type = Source.FResType;
        value = Source.FResValue;
    }
    store(type, value);
}

// ---- TLocalAction ---------------------------------------------------------

TLocalAction::~TLocalAction() {
    // Handlers go back onto the action before the profile stops watching it. After forget_action,
    // neither happens.
    if (FAction) {
        restore_handlers();
        TTetheringAppProfile* profile = Profile();
        if (profile) profile->stop_watching_action(FAction, this);
        FAction = nullptr;
    }
}

std::string TLocalAction::DisplayName(std::size_t index) const { return "Action " + std::to_string(index); }

// Moves the saved handlers back and clears the copies, so a second call restores nothing more.
void TLocalAction::restore_handlers() {
    if (!FAction) return;
    FAction->OnUpdate = std::move(FOldUpdate);
    FAction->OnExecute = std::move(FOldExecute);
    FOldUpdate = nullptr;
    FOldExecute = nullptr;
}

void TLocalAction::SetAction(action_object* Value) {
    TTetheringAppProfile* profile = Profile();
    // The old action is unwatched and its handlers restored while FAction still points to it. Only
    // then are the new action's own handlers saved and replaced by lambdas that capture this.
    if (Value != FAction && FAction && profile) profile->stop_watching_action(FAction, this);
    restore_handlers();
    if (Value != FAction) {
        FAction = Value;
        if (FAction) {
            FOldUpdate = FAction->OnUpdate;
            FOldExecute = FAction->OnExecute;
            FAction->OnUpdate = [this](platform::component* Sender) { UpdateActionStatus(Sender); };
            FAction->OnExecute = [this](platform::component* Sender) { DoExecute(Sender); };
            // Records the enabled state so that UpdateActionStatus broadcasts only on a later
            // change.
            FActionEnabled = FAction->Enabled();
            announce(true);
        }
    }
    if (FAction && profile) profile->watch_action(FAction);
    // An unnamed item takes the action's name, written directly so that no announcement fires.
    if (Value && Name().empty()) {
        platform::lock_guard g(FMonitor);
        FName = Value->name();
    }
}

// Drops the link without touching the action or the profile, so the destructor skips both
// restoring handlers and stop_watching_action.
void TLocalAction::forget_action() {
    FAction = nullptr;
    FOldUpdate = nullptr;
    FOldExecute = nullptr;
}

void TLocalAction::UpdateActionStatus(platform::component* Sender) {
    // Broadcasts only when updates are wanted and the enabled state differs from the one last
    // recorded. A disabled action becoming enabled sends one update, and repeated update calls
    // send nothing more; the saved handler still runs afterwards.
    if (FAction && NotifyUpdates() && FAction->Enabled() != FActionEnabled) {
        FActionEnabled = FAction->Enabled();
        Broadcast();
    }
    if (FOldUpdate) FOldUpdate(Sender);
}

void TLocalAction::DoExecute(platform::component* Sender) {
    TTetheringAppProfile* profile = Profile();
    // Mirror items pass their name to run_mirrored_action before the saved handler runs.
    if (Kind() == TTetheringRemoteKind::Mirror && profile) profile->run_mirrored_action(Name());
    if (FOldExecute) FOldExecute(Sender);
}

void TLocalAction::execute_linked() {
    if (FAction) FAction->Execute();
}

void TLocalAction::Assign(const TLocalAction& Source) {
    if (&Source == this) return;
    {
        TTetheringAppProfile* profile = Source.Profile();
        platform::lock_guard g(FMonitor);
        FProfile = profile;
    }
    if (!FAction) return;
    if (Source.FAction) {
        // Copies the linked action's name and enabled state across, not the link itself.
        FAction->set_name(Source.FAction->name());
        FAction->SetEnabled(Source.FAction->Enabled());
    }
    FOldUpdate = Source.FOldUpdate;
    FOldExecute = Source.FOldExecute;
}

// ---- item_collection ------------------------------------------------------

template <class T>
std::shared_ptr<T> item_collection<T>::make() {
    // Each item is constructed with the collection's owner.
    return std::make_shared<T>(owner_);
}

template <class T>
T* item_collection<T>::Add() {
    // The item is built before lock_ is taken, so its constructor runs unlocked.
    auto item = make();
    platform::lock_guard g(lock_);
    items_.push_back(item);
    return item.get();
}

template <class T>
T* item_collection<T>::Insert(std::size_t Index) {
    auto item = make();
    platform::lock_guard g(lock_);
    // An index past the end appends, so Insert(9) on three items places the new one at index 3.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(Index, items_.size())), item);
    return item.get();
}

template <class T>
T* item_collection<T>::Items(std::size_t Index) const {
    platform::lock_guard g(lock_);
    // The raw pointer stays valid only while the collection or another shared owner still holds
    // the item.
    return Index < items_.size() ? items_[Index].get() : nullptr;
}

template <class T>
void item_collection<T>::SetItems(std::size_t Index, const T& Source) {
    // An index out of range does nothing.
    if (T* item = Items(Index)) item->Assign(Source);
}

template <class T>
std::size_t item_collection<T>::Count() const {
    platform::lock_guard g(lock_);
    return items_.size();
}

template <class T>
std::shared_ptr<T> item_collection<T>::find_locked(const std::string& Name) const {
    // The caller holds lock_. Each Name() call takes the item's monitor inside lock_, which fixes
    // that lock order, and the first match under equals_locale_ci wins.
    for (const auto& item : items_) {
        if (platform::text::equals_locale_ci(item->Name(), Name)) return item;
    }
    return nullptr;
}

template <class T>
T* item_collection<T>::FindByName(const std::string& Name) const {
    // The returned shared_ptr is released on return, so the pointer relies on the collection still
    // holding the item.
    return find_shared(Name).get();
}

template <class T>
std::shared_ptr<T> item_collection<T>::find_shared(const std::string& Name) const {
    platform::lock_guard g(lock_);
    return find_locked(Name);
}

template <class T>
std::vector<std::shared_ptr<T>> item_collection<T>::snapshot() const {
    platform::lock_guard g(lock_);
    // Copies the shared pointers, so the caller's items stay alive even if they are removed
    // meanwhile.
    return items_;
}

template <class T>
bool item_collection<T>::remove_locked(const T* AItem) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& p) { return p.get() == AItem; });
    if (it == items_.end()) return false;
    // The owner is told while lock_ is held and before the entry is erased.
    owner_->forget_local_item_locked(AItem);
    items_.erase(it);
    return true;
}

template <class T>
bool item_collection<T>::Delete(const T* AItem) {
    std::shared_ptr<T> doomed;  // destroyed after the lock is released
    platform::lock_guard g(lock_);
    // The item is kept in doomed so erasing does not destroy it inside the lock. g was declared
    // after doomed, so it is released first.
    for (const auto& p : items_) {
        if (p.get() == AItem) doomed = p;
    }
    return remove_locked(AItem);
}

template <class T>
void item_collection<T>::Clear() {
    std::vector<std::shared_ptr<T>> doomed;
    {
        platform::lock_guard g(lock_);
        // Every item is forgotten under the lock. The swap moves the pointers out, and they are
        // released when doomed leaves scope after the lock.
        for (const auto& p : items_) owner_->forget_local_item_locked(p.get());
        doomed.swap(items_);
    }
}

template <class T>
void item_collection<T>::Assign(const item_collection& Source) {
    if (&Source == this) return;
    std::vector<std::shared_ptr<T>> copies;
    // Copies are built from a snapshot before this collection is changed, so Source's lock is not
    // held while items are made and assigned.
    for (const auto& from : Source.snapshot()) {
        auto item = make();
        item->Assign(*from);
        copies.push_back(std::move(item));
    }
    Clear();
    platform::lock_guard g(lock_);
    items_ = std::move(copies);
}

// Explicit instantiations for the two item types the templates are defined for in this file.
template class item_collection<TLocalResource>;
template class item_collection<TLocalAction>;

}  // namespace tether
