// TTetheringProfile: the abstract base of every profile, the endpoint a
// remote profile connects to. It gives a profile its identity, binds it to
// a manager, creates and owns one protocol per protocol-adapter pair it
// implements, and keeps the remote profiles connected to it.
//
// Threads: main thread, except Notify (the network's receive thread) and
// the command and stream handlers (the connection threads).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "tether/manager/protocol.h"
#include "tether/manager/records.h"

namespace tether {

class TTetheringAdapter;
class TTetheringManager;

// (protocol type, adapter type)
using TTetheringProtocolAdapter = std::pair<std::string, std::string>;
using TTetheringProtocolAdapters = std::vector<TTetheringProtocolAdapter>;

class TTetheringProfile : public platform::component {
public:
    using TDisconnectEvent = std::function<void(TTetheringProfile* Sender, const TTetheringProfileInfo& AProfileInfo)>;

    // ImplementedProtocolAdapters starts as the class's allowed pairs, which
    // the concrete class passes here (its GetAllowedProtocolsAdapters).
    TTetheringProfile(platform::component* AOwner, TTetheringProtocolAdapters AllowedProtocolsAdapters);
    ~TTetheringProfile() override;

    virtual std::string GetProfileType() const = 0;
    virtual void DoOnDisconnect(const TTetheringProfileInfo& AProfileInfo);
    // APeer: where the request came from (see TProtocolCommandEvent).
    virtual void OnCommand(TTetheringProtocol* Sender, const TTetheringCommand& ACommand,
                           std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer) = 0;
    virtual void OnStreamReceived(TTetheringProtocol* Sender, const std::string& AProfileId, stream_ptr AStream,
                                  const std::string& ADescription) = 0;
    virtual void AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo);
    virtual void DisconnectFromManager(const std::string& AManagerId) = 0;
    virtual bool CheckProtocolAdapter(const std::string& AProtocolType, const std::string& AnAdapterType) const;
    virtual TTetheringAdapter* GetAdapter(const std::string& AnAdapterType) const;
    // Empty types mean any implemented pair.
    virtual bool Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType,
                         const std::string& AnAdapterType) = 0;
    virtual void Disconnect(const TTetheringProfileInfo& AProfile);
    virtual TTetheringProfileInfoList GetConnectedProfiles() const;
    // Receive thread.
    virtual void Notify(const std::string& ANotification, const std::string& Data) = 0;

    std::string ProfileType() const { return GetProfileType(); }
    const std::string& Identifier() const { return FIdentifier; }
    TTetheringManager* Manager() const { return FManager; }
    void SetManager(TTetheringManager* AManager);
    const TTetheringProtocolAdapters& ImplementedProtocolAdapters() const { return FImplementedProtocolAdapters; }
    void SetImplementedProtocols(TTetheringProtocolAdapters Value);
    const std::string& Text() const { return FText; }
    void SetText(std::string AText) { FText = std::move(AText); }
    const std::string& Group() const { return FGroup; }
    void SetGroup(std::string AGroup) { FGroup = std::move(AGroup); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    void SetName(const std::string& NewName);
    const std::vector<std::unique_ptr<TTetheringProtocol>>& Protocols() const { return FProtocols; }
    const TTetheringProfileInfoList& ConnectedProfiles() const { return FConnectedProfiles; }

    void SetupProtocols();
    void ClearProtocols();
    void StartCommunication();
    void StopCommunication();
    // True when the manager has paired with AManagerID (ASCII case ignored).
    bool CheckManager(const std::string& AManagerID) const;

    TDisconnectEvent OnDisconnect;

protected:
    void notification(platform::component* c, operation op) override;

    std::vector<std::unique_ptr<TTetheringProtocol>> FProtocols;
    std::string FIdentifier;
    TTetheringProtocolAdapters FImplementedProtocolAdapters;
    TTetheringManager* FManager = nullptr;  // not owned
    bool FVisible = true;
    std::string FText;
    std::string FGroup;
    bool FEnabled = true;
    TTetheringProfileInfoList FConnectedProfiles;

private:
    friend class TTetheringManager;
    // The manager is going away: forget it and leave its list.
    void manager_destroying(TTetheringManager* AManager);
};

}  // namespace tether
