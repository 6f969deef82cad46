// Remote items: this profile's picture of a resource or action shared by a
// remote profile. TCustomRemoteItem is the common base; its Broadcast does
// nothing, because a remote item never passes a change on. No lock: an item
// is filled on the thread that fetched it and read by the event handler
// while that thread waits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tether {

class TTetheringAppProfile;

enum class TTetheringRemoteItemType : std::uint8_t { Action = 0, Resource = 1 };

// Shared: offered to other profiles. Mirror: follows the item of the same
// name of remote profiles in the same group.
enum class TTetheringRemoteKind : std::uint8_t { Shared = 0, Mirror = 1 };

class TCustomRemoteItem {
public:
    TCustomRemoteItem() = default;
    TCustomRemoteItem(const TCustomRemoteItem&) = delete;
    TCustomRemoteItem& operator=(const TCustomRemoteItem&) = delete;
    virtual ~TCustomRemoteItem();

    virtual void Broadcast() {}

    const std::string& Name() const { return FName; }
    void SetName(std::string AName) { FName = std::move(AName); }
    const std::string& Hint() const { return FHint; }
    void SetHint(std::string AHint) { FHint = std::move(AHint); }
    // The local profile that keeps the item; not owned.
    TTetheringAppProfile* Profile() const { return FProfile; }
    void SetProfile(TTetheringAppProfile* Value) { FProfile = Value; }
    const std::string& RemoteProfileId() const { return FRemoteProfileId; }
    void SetRemoteProfileId(std::string Value) { FRemoteProfileId = std::move(Value); }
    bool NotifyUpdates() const { return FNotifyUpdates; }
    void SetNotifyUpdates(bool Value) { FNotifyUpdates = Value; }
    TTetheringRemoteItemType ItemType() const { return FItemType; }
    bool IsPublic() const { return FIsPublic; }
    void SetIsPublic(bool Value) { FIsPublic = Value; }
    bool IsTemp() const { return FIsTemp; }
    void SetIsTemp(bool Value) { FIsTemp = Value; }
    TTetheringRemoteKind Kind() const { return FKind; }
    void SetKind(TTetheringRemoteKind Value) { FKind = Value; }

protected:
    std::string FName;
    std::string FHint;
    TTetheringAppProfile* FProfile = nullptr;
    std::string FRemoteProfileId;  // empty for temporary items
    bool FNotifyUpdates = false;
    TTetheringRemoteItemType FItemType = TTetheringRemoteItemType::Action;
    bool FIsPublic = true;
    bool FIsTemp = false;
    TTetheringRemoteKind FKind = TTetheringRemoteKind::Shared;
};

}  // namespace tether
