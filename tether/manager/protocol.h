// TTetheringProtocol: the abstract channel between two profiles. A protocol
// plays one role for its whole life: accepting (the profile's own listener)
// or connecting (one per connection to a remote profile). The connecting
// role is used by one thread at a time; the accepting role calls OnCommand
// and OnStreamReceived on the thread of each accepted connection.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/net/endpoint.h"
#include "tether/manager/records.h"
#include "tether/stream.h"
#include "tether/tcp/command.h"

namespace tether {

class TTetheringAdapter;
class TTetheringProtocol;

// APeer is the address and port the request came from, so that the
// handler can check who is asking.
using TProtocolCommandEvent =
    std::function<void(TTetheringProtocol* Sender, const TTetheringCommand& ACommand,
                       std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer)>;
// The handler takes over the stream.
using TStreamReceivedEvent = std::function<void(TTetheringProtocol* Sender, const std::string& AProfileId,
                                                stream_ptr AStream, const std::string& ADescription)>;

class TTetheringProtocol {
public:
    TTetheringProtocol(TTetheringAdapter* AnAdapter, bool AsClient) : FAdapter(AnAdapter), FAsClient(AsClient) {}
    virtual ~TTetheringProtocol() = default;
    TTetheringProtocol(const TTetheringProtocol&) = delete;
    TTetheringProtocol& operator=(const TTetheringProtocol&) = delete;

    virtual std::string GetProtocolType() const = 0;
    virtual bool GetIsConnected() = 0;
    virtual void StopCommunication() = 0;
    virtual void StartCommunication() = 0;
    virtual bool Connect(TTetheringConnection& AProfile) = 0;
    virtual void Disconnect() = 0;
    virtual void SendCommand(const TTetheringCommand& ACommand) = 0;
    virtual void SendCommand(const std::string& ACommand) = 0;
    virtual void SendCommand(const std::string& ACommand, const std::string& APar) = 0;
    virtual void SendCommand(const std::string& ACommand, const std::vector<std::string>& Parameters) = 0;
    virtual void SendData(const std::string& AData) = 0;  // bytes or UTF-8 text: written unchanged
    virtual std::string ReadStringData() = 0;
    virtual std::string ReadData() = 0;
    // Leaves ACommand unchanged when nothing arrived.
    virtual void ReadCommand(TTetheringCommand& ACommand) = 0;
    virtual bool ReadStream(memory_stream& AStream) = 0;
    virtual bool TransferStream(memory_stream& AStream) = 0;
    virtual std::string GetConnectionString(const std::string& ManagerConnectionString) = 0;

    std::string ProtocolType() const { return GetProtocolType(); }
    bool IsConnected() { return GetIsConnected(); }
    TTetheringAdapter* Adapter() const { return FAdapter; }
    bool AsClient() const { return FAsClient; }

    // Calls OnCommand when it is set.
    void DoOnCommand(TTetheringProtocol* Sender, const TTetheringCommand& ACommand,
                     std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer) {
        if (OnCommand) OnCommand(Sender, ACommand, Response, APeer);
    }

    TProtocolCommandEvent OnCommand;
    TStreamReceivedEvent OnStreamReceived;

protected:
    bool FIsConnected = false;
    TTetheringAdapter* FAdapter;  // not owned
    bool FAsClient;
};

}  // namespace tether
