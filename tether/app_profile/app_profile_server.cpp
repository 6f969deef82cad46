// TTetheringAppProfile: the serving side, the commands remote profiles send
// over the listener's connections. Each handler runs on the thread of the
// connection that carried the command and fills the replies the protocol
// then carries out.
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "platform/text.h"
#include "tether/app_profile/app_profile.h"
#include "tether/app_profile/json_writer.h"
#include "tether/manager/manager.h"

namespace tether {

namespace {

// Returns the text before the first '$', or the whole string when there is none, because find
// returns npos. For example, "h$p" gives "h".
std::string host_of(const std::string& connection_string) {
    return connection_string.substr(0, connection_string.find('$'));
}

}  // namespace

// With no manager, every command is refused. Otherwise the peer's address must equal the host of
// some paired manager's connection string. A Connect with at least two parameters narrows this to
// the manager named in Parameters[0].
bool TTetheringAppProfile::peer_may_ask(TTetheringAppCommand ACommand, const TTetheringCommand& ARequest,
                                        const platform::net::endpoint& APeer) const {
    if (!FManager) return false;
    // The manager a connect names must be the one asking: manager
    // identifiers are broadcast, so naming one proves nothing.
    const bool named = ACommand == TTetheringAppCommand::Connect && ARequest.Parameters.size() >= 2;
    for (const auto& m : FManager->PairedManagersSnapshot()) {
        if (named && !platform::text::equals_ascii_ci(m.ManagerIdentifier, ARequest.Parameters[0])) continue;
        if (host_of(m.ConnectionString) == APeer.address) return true;
    }
    return false;
}

void TTetheringAppProfile::OnCommand(TTetheringProtocol*, const TTetheringCommand& ACommand,
                                     std::vector<TTetheringCommand>& Response, const platform::net::endpoint& APeer) {
    // When the worker_call guard is false the command gets no reply at all, not even an error.
    worker_call call(*this);
    if (!call) return;
    const TTetheringAppCommand command = StringToCommandType(ACommand.Command);
    if (!peer_may_ask(command, ACommand, APeer)) {
        // Any reply already prepared is replaced by an error and a request to close the
        // connection.
        Response.clear();
        Response.push_back(TTetheringCommand::Create(TTetheringCommandType::SendResponse,
                                                     std::string(app_words::error_connect)));
        Response.push_back(TTetheringCommand::Create(TTetheringCommandType::CloseConnection, std::string()));
        return;
    }
    switch (command) {
        case TTetheringAppCommand::Connect: ProcessConnectCommand(ACommand, Response); break;
        case TTetheringAppCommand::Run: RunLocalAction(ACommand, Response); break;
        case TTetheringAppCommand::GetActions: GetLocalActionsInfo(Response); break;
        case TTetheringAppCommand::GetResources: GetLocalResourcesInfo(Response); break;
        case TTetheringAppCommand::GetResourceValue: GetLocalResourceValue(ACommand, Response); break;
        case TTetheringAppCommand::SubscribeResource: ProcessSubscribeResourceCommand(ACommand, Response); break;
        case TTetheringAppCommand::UnSubscribeResource: ProcessUnsubscribeResourceCommand(ACommand, Response); break;
        case TTetheringAppCommand::SendStream: ProcessSendStreamCommand(ACommand, Response); break;
        case TTetheringAppCommand::Unknown:
            CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::bad_command), "", Response);
            break;
    }
}

void TTetheringAppProfile::ProcessConnectCommand(const TTetheringCommand& ACommand,
                                                 std::vector<TTetheringCommand>& AResponse) {
    // With fewer than two parameters the method returns and leaves the response untouched.
    if (ACommand.Parameters.size() < 2) return;
    const std::string& manager = ACommand.Parameters[0];
    const std::string& profile = ACommand.Parameters[1];
    if (!CheckManager(manager)) {
        AResponse.clear();
        AResponse.push_back(TTetheringCommand::Create(TTetheringCommandType::SendResponse,
                                                      std::string(app_words::error_connect)));
        AResponse.push_back(TTetheringCommand::Create(TTetheringCommandType::CloseConnection, std::string()));
        return;
    }
    AResponse.clear();
    // The reply word is sent first, then a CreateConnection carrying the remote profile id. The
    // pair is then recorded as connected; repeated connects record it again, because no duplicate
    // check is made.
    AResponse.push_back(TTetheringCommand::Create(TTetheringCommandType::SendResponse, std::string(app_words::ok_connect)));
    AResponse.push_back(TTetheringCommand::Create(TTetheringCommandType::CreateConnection, profile));
    {
        platform::lock_guard g(FLock);
        FConnectedManagerProfileIds.emplace_back(profile, manager);
    }
    // Connect back to a profile of our group. Every entry that can match
    // names the same remote profile, so an existing connection to it ends
    // the search at once; that also spares the main thread, which may be
    // waiting for this very reply.
    const std::string group = Group();
    if (group.empty()) return;
    TTetheringProfileInfo key;
    key.ManagerIdentifier = manager;
    key.ProfileIdentifier = profile;
    if (FindConnection(key)) return;
    for (const auto& entry : remote_profiles()) {
        if (entry.ManagerIdentifier != manager || entry.ProfileIdentifier != profile) continue;
        if (!platform::text::equals_locale_ci(entry.ProfileGroup, group)) continue;
        if (FindConnection(entry)) continue;
        Connect(entry, "", "");
        break;
    }
}

void TTetheringAppProfile::GetLocalResourcesInfo(std::vector<TTetheringCommand>& AResponse) {
    // Only public resources with non-empty names are listed. The result is a JSON object keyed by
    // name, and each value is a two-element array holding the hint and the resource type as a
    // number.
    json::value list = json::value::make_object();
    for (const auto& resource : FSharedResources.snapshot()) {
        if (!resource->IsPublic()) continue;
        const std::string name = resource->Name();
        if (name.empty()) continue;
        json::value pair = json::value::make_array();
        pair.append(json::value::make_string_utf8(resource->Hint()));
        pair.append(json::value::make_number(std::to_string(static_cast<int>(resource->ResType()))));
        list.add(platform::text::from_utf8(name), std::move(pair));
    }
    CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::resources_list), json::write(list),
                   AResponse);
}

void TTetheringAppProfile::GetLocalResourceValue(const TTetheringCommand& ACommand,
                                                 std::vector<TTetheringCommand>& AResponse) {
    std::shared_ptr<TLocalResource> resource;
    bool temporary = false;
    // A missing parameter leaves resource null, which produces bad_command below.
    if (!ACommand.Parameters.empty()) {
        platform::lock_guard g(FLock);
        resource = FSharedResources.find_locked(ACommand.Parameters[0]);
        // A temporary resource is served once: taking it out under the same
        // lock keeps two requests from both getting it.
        temporary = resource && resource->IsTemp();
        if (temporary) FSharedResources.remove_locked(resource.get());
    }
    // The callback runs after FLock has been released, and only when a temporary resource was
    // actually taken out.
    if (temporary && on_temp_resource_served) on_temp_resource_served();
    if (!resource) {
        CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::bad_command), "", AResponse);
        return;
    }
    if (resource->ResType() == TRemoteResourceType::Stream) {
        stream_ptr stream = resource->Value().GetStream();
        // A stream resource without a stream sends an empty one rather than
        // nothing, which would leave the requester waiting for the count.
        if (!stream) stream = std::make_shared<memory_stream>();
        CreateResponse(TTetheringCommandType::SendStream, std::string(app_words::resource_value_stream),
                       resource->Name(), AResponse, std::move(stream));
        return;
    }
    // Every non-stream resource is sent as its JSON text in a normal response.
    CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::resource_value),
                   resource->ToJsonString(), AResponse);
}

void TTetheringAppProfile::GetLocalActionsInfo(std::vector<TTetheringCommand>& AResponse) {
    // Each action contributes its name, its kind as a number and its hint, separated by
    // action_field_separator. field_separator follows every action, including the last, so an
    // empty list gives empty text.
    std::string text;
    for (const auto& action : FSharedActions.snapshot()) {
        text += action->Name();
        text += app_words::action_field_separator;
        text += std::to_string(static_cast<int>(action->Kind()));
        text += app_words::action_field_separator;
        text += action->Hint();
        text += app_words::field_separator;
    }
    CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::actions_list), text, AResponse);
}

void TTetheringAppProfile::RunLocalAction(const TTetheringCommand& ACommand,
                                          std::vector<TTetheringCommand>& AResponse) {
    // Exactly one parameter, the action name, is accepted.
    if (ACommand.Parameters.size() != 1) {
        CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::bad_command), "", AResponse);
        return;
    }
    const std::shared_ptr<TLocalAction> action = FSharedActions.find_shared(ACommand.Parameters[0]);
    if (!action || !action->IsPublic()) {
        CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::run_error), "", AResponse);
        return;
    }
    // The linked handler runs through the main thread, and run_ok is built only after synchronize
    // returns.
    platform::main_thread::synchronize([&] { action->execute_linked(); });
    CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::run_ok), "", AResponse);
}

void TTetheringAppProfile::ProcessSubscribeResourceCommand(const TTetheringCommand& ACommand,
                                                           std::vector<TTetheringCommand>& AResponse) {
    // The three parameters follow subscription_exchange: [0] is the resource name, [1] the item
    // type (unused here) and [2] the subscriber id.
    if (ACommand.Parameters.size() != 3) {
        CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::bad_command), "", AResponse);
        return;
    }
    bool found = false;
    {
        platform::lock_guard g(FLock);
        const std::shared_ptr<TLocalResource> resource = FSharedResources.find_locked(ACommand.Parameters[0]);
        if (resource) {
            found = true;
            // Subscribers are keyed by the resource's raw pointer, and operator[] creates an empty
            // list on the first subscription.
            auto& subscribers = FSubscribedProfiles[resource.get()];
            const std::string& id = ACommand.Parameters[2];
            bool known = false;
            // Ids are compared ignoring ASCII case, so the same subscriber is never listed twice
            // for one resource.
            for (const auto& s : subscribers) known = known || platform::text::equals_ascii_ci(s, id);
            if (!known) subscribers.push_back(id);
        }
    }
    CreateResponse(TTetheringCommandType::SendResponse,
                   std::string(found ? app_words::subscribed : app_words::unknown_item), "", AResponse);
}

void TTetheringAppProfile::ProcessUnsubscribeResourceCommand(const TTetheringCommand& ACommand,
                                                             std::vector<TTetheringCommand>& AResponse) {
    if (ACommand.Parameters.size() != 3) {
        CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::bad_command), "", AResponse);
        return;
    }
    platform::lock_guard g(FLock);
    const std::shared_ptr<TLocalResource> resource = FSharedResources.find_locked(ACommand.Parameters[0]);
    // An unknown resource, or one with no subscriber list, returns without adding any reply.
    if (!resource) return;
    auto it = FSubscribedProfiles.find(resource.get());
    if (it == FSubscribedProfiles.end()) return;
    auto& subscribers = it->second;
    for (auto s = subscribers.begin(); s != subscribers.end(); ++s) {
        if (platform::text::equals_ascii_ci(*s, ACommand.Parameters[2])) {
            subscribers.erase(s);
            break;
        }
    }
    // unsubscribed is sent even when the id was not in the list.
    CreateResponse(TTetheringCommandType::SendResponse, std::string(app_words::unsubscribed), "", AResponse);
}

void TTetheringAppProfile::ProcessSendStreamCommand(const TTetheringCommand& ACommand,
                                                    std::vector<TTetheringCommand>& AResponse) {
    // The ReadStream reply carries the sender's description, or empty text if there is none, so
    // that the incoming stream can be read next.
    CreateResponse(TTetheringCommandType::ReadStream, std::string(app_words::stream_ok),
                   ACommand.Parameters.empty() ? std::string() : ACommand.Parameters[0], AResponse);
}

void TTetheringAppProfile::OnStreamReceived(TTetheringProtocol*, const std::string& AProfileId, stream_ptr AStream,
                                            const std::string& ADescription) {
    worker_call call(*this);
    if (!call) return;
    // The received stream is wrapped as a temporary, non-public resource with a fresh GUID name.
    std::unique_ptr<TRemoteResource> resource =
        CreateRemoteTempResource(TRemoteResourceType::Stream, ADescription, std::string(), std::move(AStream));
    bool accepted = true;
    // DoAcceptResource may clear accepted, and only an accepted resource is passed on. The
    // unique_ptr frees the resource when this call returns, so handlers may use the raw pointer
    // only during the call.
    DoAcceptResource(AProfileId, resource.get(), accepted);
    if (accepted) DoResourceReceived(resource.get());
}

}  // namespace tether
