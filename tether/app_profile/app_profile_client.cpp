// TTetheringAppProfile: the requesting side. One outgoing connection per
// remote profile, made on first use; each exchange (request and reply)
// holds that connection's lock, so threads sharing a connection take turns
// and a reply never goes to the wrong request.
#include <chrono>
#include <string>
#include <vector>

#include "platform/main_thread.h"
#include "platform/text.h"
#include "tether/app_profile/app_profile.h"
#include "tether/app_profile/json_reader.h"
#include "tether/app_profile/number_text.h"
#include "tether/errors.h"
#include "tether/manager/manager.h"
#include "tether/manager/registries.h"
#include "tether/network/log.h"
#include "tether/tcp/limits.h"

namespace tether {

namespace {

// Where the JSON text of a reply starts: after the ten-letter name and "$".
constexpr std::size_t json_start = 11;

// Whether the text from `start` holds a whole JSON object. A text that is
// no object at all is whole too: waiting would not make it one.
bool json_complete(std::string_view bytes, std::size_t start) {
    // Leading whitespace and a three-byte prefix are skipped before the first significant
    // character is looked for.
    std::size_t i = start;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (bytes.substr(i, 3) == "\xEF\xBB\xBF") i += 3;
    // Only whitespace so far means more may still come, so the text counts as incomplete.
    if (i >= bytes.size()) return false;
    if (bytes[i] != '{') return true;
    // depth counts braces and brackets together. Inside a string they do not count, and a
    // backslash skips the next character, so an escaped quote does not end the string. For
    // example, in {"a":"}"} the inner } is inside a string; only the last } brings depth from 1 to
    // 0, which returns true.
    int depth = 0;
    bool in_string = false;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth == 0) return true;
        }
    }
    // The bytes ran out before depth returned to zero.
    return false;
}

// One reply carrying JSON, read whole: a text that arrives in pieces is
// read on until it is complete, the peer goes quiet, or the time is up. A
// reply of another name (such as "RES_BADCOM") carries no JSON to wait for.
std::string read_json_reply(TTetheringProtocol& protocol, std::string_view name, bool& complete) {
    // The first read comes before the deadline is set, so the wait limit applies only to the
    // follow-up reads.
    std::string bytes = protocol.ReadData();
    const auto deadline = std::chrono::steady_clock::now() + tcp::reply_wait;
    auto whole = [&] {
        // Once as many bytes as the name have arrived, a different leading word means an error or
        // other reply with no JSON, which counts as whole. A text shorter than the name goes to
        // json_complete, finds nothing from offset 11, and keeps reading.
        if (bytes.size() >= name.size() && bytes.compare(0, name.size(), name) != 0) return true;
        return json_complete(bytes, json_start);
    };
    complete = whole();
    // Stops when the first read was empty, the text is whole, the deadline has passed (checked
    // only between reads), or a read returns nothing. complete tells the caller which of these
    // happened.
    while (!bytes.empty() && !complete && std::chrono::steady_clock::now() < deadline) {
        const std::string more = protocol.ReadData();
        if (more.empty()) break;
        bytes += more;
        complete = whole();
    }
    return bytes;
}

}  // namespace

// The manager's list is read only on the main thread. From any other thread, synchronize blocks
// until the main thread has made the copy.
std::vector<TTetheringProfileInfo> TTetheringAppProfile::remote_profiles() const {
    std::vector<TTetheringProfileInfo> copy;
    if (platform::main_thread::is_current()) {
        if (FManager) copy = FManager->RemoteProfiles();
    } else {
        platform::main_thread::synchronize([&] {
            if (FManager) copy = FManager->RemoteProfiles();
        });
    }
    return copy;
}

// Copies the whole list on each call and compares identifiers ASCII case-insensitively. The first
// match wins.
bool TTetheringAppProfile::FindProfile(const std::string& AProfileId, TTetheringProfileInfo& AProfileInfo) const {
    for (const auto& p : remote_profiles()) {
        if (platform::text::equals_ascii_ci(p.ProfileIdentifier, AProfileId)) {
            AProfileInfo = p;
            return true;
        }
    }
    return false;
}

std::shared_ptr<profile_connection> TTetheringAppProfile::FindConnection(const TTetheringProfileInfo& AProfile) const {
    platform::lock_guard g(FLock);
    auto it = FConnections.find(AProfile);
    return it == FConnections.end() ? nullptr : it->second;
}

std::shared_ptr<profile_connection> TTetheringAppProfile::GetConnectionTo(const TTetheringProfileInfo& AProfile,
                                                                          const std::string& AProtocolType,
                                                                          const std::string& AnAdapterType,
                                                                          bool Connect) {
    const std::string& id = AProfile.ProfileIdentifier;
    // An existing entry is reused whatever AProtocolType and AnAdapterType say.
    std::shared_ptr<profile_connection> entry = FindConnection(AProfile);
    if (!entry) {
        if (AProfile.AllowedConnections.empty()) throw ETetheringException(consts::no_available_connections, id);
        // Protocol and adapter are given both or neither. A given pair must pass
        // CheckProtocolAdapter and be listed by the profile. With none given, the first listed
        // pair that passes is taken: for example, of [("UDP","X"), ("TCP","Network")] with only
        // the second accepted, the second is chosen.
        if (AProtocolType.empty() != AnAdapterType.empty())
            throw ETetheringException(consts::need_protocol_and_adapter, id);
        if (!AProtocolType.empty() && !CheckProtocolAdapter(AProtocolType, AnAdapterType))
            throw ETetheringException(consts::no_available_connections, id);
        const TTetheringAllowedConnection* chosen = nullptr;
        for (const auto& allowed : AProfile.AllowedConnections) {
            const bool fits = AProtocolType.empty()
                                  ? CheckProtocolAdapter(allowed.ProtocolType, allowed.AdapterType)
                                  : allowed.ProtocolType == AProtocolType && allowed.AdapterType == AnAdapterType;
            if (fits) {
                chosen = &allowed;
                break;
            }
        }
        if (!chosen) throw ETetheringException(consts::no_available_connections, id);
        // The protocol instance is made outside FLock. An exception or a null instance becomes
        // cant_get_connection.
        auto made = std::make_shared<profile_connection>();
        try {
            auto protocol = TTetheringProtocols::GetProtocolInstance(chosen->ProtocolType,
                                                                     GetAdapter(chosen->AdapterType), true, true);
            if (protocol) {
                platform::lock_guard g(made->lock);
                made->connection.ConnectionString = chosen->Connection;
                made->connection.ProtocolType = chosen->ProtocolType;
                made->connection.Protocol = own_protocol(std::move(protocol));
            } else {
                made.reset();
            }
        } catch (const std::exception&) {
            made.reset();
        }
        if (!made) throw ETetheringException(consts::cant_get_connection, id);
        platform::lock_guard g(FLock);
        // Another thread may have made one meanwhile: the first one stays.
        entry = FConnections.emplace(AProfile, std::move(made)).first->second;
    }
    // Opening happens under the connection's lock. If it fails, open_connection throws and the
    // entry stays in the map, to be opened on a later use.
    if (Connect) {
        platform::lock_guard g(entry->lock);
        open_connection(*entry, id);
    }
    return entry;
}

void TTetheringAppProfile::open_connection(profile_connection& AEntry, const std::string& AProfileId) {
    // The caller holds AEntry.lock. An exception from the protocol's Connect becomes the same
    // cant_connect_to_profile error as a false result.
    TTetheringProtocol& protocol = *AEntry.connection.Protocol;
    if (protocol.IsConnected()) return;
    bool opened = false;
    try {
        opened = protocol.Connect(AEntry.connection);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) throw ETetheringException(consts::cant_connect_to_profile, AProfileId);
}

void TTetheringAppProfile::with_connection(const TTetheringProfileInfo& AProfile,
                                           const std::function<void(TTetheringProtocol&)>& exchange) {
    // The connection is chosen with no preferred pair. Opening and the exchange happen under one
    // hold of the connection's lock, so no other thread's request can come between a request here
    // and its reply.
    const std::shared_ptr<profile_connection> entry = GetConnectionTo(AProfile, "", "", false);
    platform::lock_guard g(entry->lock);
    open_connection(*entry, AProfile.ProfileIdentifier);
    exchange(*entry->connection.Protocol);
}

bool TTetheringAppProfile::Connect(const TTetheringProfileInfo& AProfile, const std::string& AProtocolType,
                                   const std::string& AnAdapterType) {
    // Unlike with_connection, an open connection is always closed and opened again. Failing to
    // open returns false, though GetConnectionTo may still throw.
    const std::shared_ptr<profile_connection> entry = GetConnectionTo(AProfile, AProtocolType, AnAdapterType, false);
    {
        platform::lock_guard g(entry->lock);
        TTetheringProtocol& protocol = *entry->connection.Protocol;
        if (protocol.IsConnected()) protocol.Disconnect();
        bool opened = false;
        try {
            opened = protocol.Connect(entry->connection);
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened) return false;
        // The handshake sends the manager identifier (empty without a manager) and this profile's
        // identifier. Any reply other than ok_connect closes the connection and returns false.
        protocol.SendCommand(std::string(app_words::connect),
                             std::vector<std::string>{FManager ? FManager->Identifier() : std::string(), Identifier()});
        TTetheringCommand reply;
        protocol.ReadCommand(reply);
        if (reply.Command != app_words::ok_connect) {
            protocol.Disconnect();
            return false;
        }
    }
    // These run after the connection's lock is released. GetRemoteActions and GetRemoteResources
    // take that lock again through with_connection.
    AddConnectedProfile(AProfile);
    GetRemoteActions(AProfile);
    GetRemoteResources(AProfile);
    AutoSubscribeGroup(AProfile);
    return true;
}

void TTetheringAppProfile::AddConnectedProfile(const TTetheringProfileInfo& AProfileInfo) {
    platform::lock_guard g(FLock);
    // The base method changes FConnectedProfiles, so it is called under FLock, like every read of
    // that list here.
    TTetheringProfile::AddConnectedProfile(AProfileInfo);
}

TTetheringProfileInfoList TTetheringAppProfile::GetConnectedProfiles() const {
    platform::lock_guard g(FLock);
    return FConnectedProfiles;
}

void TTetheringAppProfile::Disconnect(const TTetheringProfileInfo& AProfile) {
    bool connected = false;
    {
        platform::lock_guard g(FLock);
        for (const auto& p : FConnectedProfiles) connected = connected || same_profile(p, AProfile);
    }
    if (connected) {
        // DoOnDisconnect runs outside FLock. The profile is then looked up again before it is
        // erased, since the list may have changed meanwhile.
        DoOnDisconnect(AProfile);
        platform::lock_guard g(FLock);
        auto it = std::find_if(FConnectedProfiles.begin(), FConnectedProfiles.end(),
                               [&](const auto& p) { return same_profile(p, AProfile); });
        if (it != FConnectedProfiles.end()) FConnectedProfiles.erase(it);
    }
    std::shared_ptr<profile_connection> entry;
    {
        platform::lock_guard g(FLock);
        auto it = FConnections.find(AProfile);
        if (it == FConnections.end()) return;
        // The entry leaves the map first, so a later request makes a fresh connection instead of
        // using this one.
        entry = std::move(it->second);
        FConnections.erase(it);
    }
    // Waits for an exchange in progress on it, which ends within its time
    // limit; the lock of the maps is not held meanwhile.
    platform::lock_guard g(entry->lock);
    if (entry->connection.Protocol) entry->connection.Protocol->Disconnect();
}

void TTetheringAppProfile::DisconnectFromManager(const std::string& AManagerId) {
    // Works on a copy of the pairs. A profile the manager no longer lists is skipped.
    for (const auto& [profile, manager] : ConnectedManagerProfileIds()) {
        if (!platform::text::equals_ascii_ci(manager, AManagerId)) continue;
        TTetheringProfileInfo info;
        if (FindProfile(profile, info)) Disconnect(info);
    }
}

bool TTetheringAppProfile::GetRemoteActions(const TTetheringProfileInfo& AProfile) {
    std::string text;
    // Exceptions from opening or from the exchange reach the caller, and the kept items stay
    // unchanged.
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(app_words::get_actions));
        text = p.ReadStringData();
    });
    // The reply is "word$entries". Text with no "$" returns false and keeps the old actions. Each
    // entry holds name, kind number (low byte kept) and hint, split by the action field separator.
    const auto pieces = platform::text::split(text, "$");
    if (pieces.size() < 2) return false;
    // The new list is made first: an entry that does not convert leaves the
    // kept actions as they were.
    remote_item_list made;
    for (const std::string& entry : platform::text::split(pieces[1], app_words::field_separator)) {
        if (entry.empty()) continue;
        const auto fields = platform::text::split(entry, app_words::action_field_separator);
        auto action = std::make_shared<TRemoteAction>();
        action->SetName(fields.empty() ? std::string() : fields[0]);
        action->SetProfile(this);
        action->SetKind(static_cast<TTetheringRemoteKind>(text_to_int32(fields.size() > 1 ? fields[1] : "") & 0xFF));
        action->SetRemoteProfileId(AProfile.ProfileIdentifier);
        action->SetHint(fields.size() > 2 ? fields[2] : std::string());
        made.push_back(std::move(action));
    }
    // Only Action items are replaced; the resources are kept. Subscriptions are then moved to the
    // new objects of the same name.
    platform::lock_guard g(FLock);
    remote_item_list& kept = FRemoteItems[AProfile];
    DeleteRemoteItemsOfType(TTetheringRemoteItemType::Action, kept);
    kept.insert(kept.end(), made.begin(), made.end());
    repoint_subscriptions_locked(AProfile, TTetheringRemoteItemType::Action);
    return true;
}

void TTetheringAppProfile::GetRemoteResources(const TTetheringProfileInfo& AProfile) {
    std::string bytes;
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(app_words::get_resources));
        bool complete = false;
        bytes = read_json_reply(p, app_words::resources_list, complete);
    });
    // The parse starts at json_start. complete is not looked at here, so a partial text is left to
    // read_object.
    const json::value list = json::read_object(bytes, json_start);
    platform::lock_guard g(FLock);
    remote_item_list& kept = FRemoteItems[AProfile];
    // The old resources go before the loop. An element of the wrong shape throws midway, leaving
    // only those read so far. The guard still moves subscriptions onto whatever is kept.
    DeleteRemoteItemsOfType(TTetheringRemoteItemType::Resource, kept);
    // Subscriptions are moved however the loop ends.
    struct repoint {
        TTetheringAppProfile& self;
        const TTetheringProfileInfo& profile;
        ~repoint() NO_THREAD_SAFETY_ANALYSIS {
            self.repoint_subscriptions_locked(profile, TTetheringRemoteItemType::Resource);
        }
    } repoint_on_exit{*this, AProfile};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::value& pair = list.at(i);
        // Each member must map a name to [hint string, type number]. For example,
        // {"Temp":["room",1]} gives name Temp, hint room and type number 1.
        if (!pair.is_array() || pair.size() != 2 || !pair.at(0).is_string() || !pair.at(1).is_number())
            throw ETetheringException(consts::cant_find_resource_list, AProfile.ProfileIdentifier);
        auto resource = std::make_shared<TRemoteResource>();
        resource->SetResType(static_cast<TRemoteResourceType>(text_to_int32(pair.at(1).number_text()) & 0xFF));
        // Names and hints arrive as UTF-16 units. Units that do not convert give an empty string.
        resource->SetName(platform::text::utf16_to_utf8(list.name_at(i)).value_or(std::string()));
        resource->SetHint(platform::text::utf16_to_utf8(pair.at(0).string_units()).value_or(std::string()));
        resource->SetRemoteProfileId(AProfile.ProfileIdentifier);
        resource->SetProfile(this);
        kept.push_back(std::move(resource));
    }
}

TRemoteResource* TTetheringAppProfile::InternalGetRemoteResourceValue(TRemoteResource* ARemoteRes,
                                                                      const TTetheringProfileInfo& AProfile) {
    const TRemoteResourceType type = ARemoteRes->ResType();
    // For any other type we could not read the reply, and an unread reply
    // would be taken for the answer to the next request: nothing is sent.
    if (type != TRemoteResourceType::Data && type != TRemoteResourceType::Stream) return nullptr;
    TRemoteResource* result = nullptr;
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(app_words::get_resource_value), ARemoteRes->Name());
        if (type == TRemoteResourceType::Data) {
            bool complete = false;
            const std::string bytes = read_json_reply(p, app_words::resource_value, complete);
            // A reply cut short by the time limit, or one of another word, is logged and leaves
            // result null.
            if (!complete || bytes.compare(0, app_words::resource_value.size(), app_words::resource_value) != 0) {
                TTetheringLog::Log("Incomplete or missing value of resource " + ARemoteRes->Name());
                return;
            }
            result = UpdateResourceFromJSON(ARemoteRes, bytes, json_start);
            return;
        }
        // The resource's own stream is reused and cleared under its own lock. Without one, a new
        // memory stream is given to the resource before the read.
        stream_ptr stream = ARemoteRes->Value().GetStream();
        if (stream) {
            platform::lock_guard sg(stream->lock());
            stream->clear();
        } else {
            stream = std::make_shared<memory_stream>();
            ARemoteRes->SetValue(TResourceValue(stream));
        }
        if (p.ReadStream(*stream)) result = ARemoteRes;
    });
    return result;
}

std::shared_ptr<TRemoteResource> TTetheringAppProfile::GetRemoteResourceValue(const TTetheringProfileInfo& AProfile,
                                                                              const std::string& ARemoteResName) {
    std::shared_ptr<TRemoteResource> resource;
    {
        platform::lock_guard g(FLock);
        auto it = FRemoteItems.find(AProfile);
        // A profile never asked throws, and so does a name that is not among its Resource items.
        // The lock is released before the network exchange.
        if (it == FRemoteItems.end()) throw ETetheringException(std::string(consts::remote_resource_not_found));
        for (const auto& item : it->second) {
            if (item->ItemType() == TTetheringRemoteItemType::Resource &&
                platform::text::equals_locale_ci(item->Name(), ARemoteResName)) {
                resource = std::static_pointer_cast<TRemoteResource>(item);
                break;
            }
        }
    }
    if (!resource) throw ETetheringException(std::string(consts::remote_resource_not_found));
    return InternalGetRemoteResourceValue(resource.get(), AProfile) ? resource : nullptr;
}

std::shared_ptr<TRemoteResource> TTetheringAppProfile::GetRemoteResourceValue(TRemoteResource* ARemoteRes) {
    TTetheringProfileInfo profile;
    std::shared_ptr<TRemoteResource> resource;
    {
        platform::lock_guard g(FLock);
        // ARemoteRes is matched by identity among all kept lists to learn its profile. A pointer
        // that is not kept, such as a temporary resource, throws.
        for (const auto& [p, items] : FRemoteItems) {
            for (const auto& item : items) {
                if (item.get() == ARemoteRes) {
                    profile = p;
                    resource = std::static_pointer_cast<TRemoteResource>(item);
                }
            }
        }
    }
    if (!resource) throw ETetheringException(consts::cant_find_profile_for_resource, ARemoteRes->Name());
    return InternalGetRemoteResourceValue(resource.get(), profile) ? resource : nullptr;
}

bool TTetheringAppProfile::InternalRunRemoteAction(const TTetheringProfileInfo& AProfile,
                                                   const std::string& AnActionName) {
    TTetheringCommand reply;
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(app_words::run_action), AnActionName);
        p.ReadCommand(reply);
    });
    // An empty or different reply word gives false.
    return reply.Command == app_words::run_ok;
}

bool TTetheringAppProfile::RunRemoteAction(const TTetheringProfileInfo& AProfile, const std::string& AnActionName) {
    std::string name;
    {
        platform::lock_guard g(FLock);
        auto it = FRemoteItems.find(AProfile);
        if (it == FRemoteItems.end()) throw ETetheringException(consts::cant_find_profile_for_action, AnActionName);
        for (const auto& item : it->second) {
            if (item->ItemType() == TTetheringRemoteItemType::Action &&
                platform::text::equals_locale_ci(item->Name(), AnActionName)) {
                // The kept list's own spelling is sent, so "run" finds and runs "Run".
                name = item->Name();
                break;
            }
        }
        if (name.empty()) throw ETetheringException(consts::cant_find_profile_for_action, AnActionName);
    }
    return InternalRunRemoteAction(AProfile, name);
}

bool TTetheringAppProfile::RunRemoteAction(TRemoteAction* AnAction) {
    TTetheringProfileInfo profile;
    // The profile comes from the kept lists, so an action that is not kept throws.
    if (!FindProfileFromRemoteItem(AnAction, profile))
        throw ETetheringException(consts::cant_find_profile_for_action, AnAction->Name());
    return InternalRunRemoteAction(profile, AnAction->Name());
}

void TTetheringAppProfile::SendString(const TTetheringProfileInfo& AProfile, const std::string& Description,
                                      const std::string& AString) {
    TTetheringProfileInfo known;
    if (!FindProfile(AProfile.ProfileIdentifier, known))
        throw ETetheringException(consts::cant_find_profile, AProfile.ProfileIdentifier);
    // The resource stays in FSharedResources with a GUID name. The receiver fetches its value from
    // this profile's listener, which is when on_temp_resource_served runs.
    TLocalResource* resource = CreateLocalTempResource(TRemoteResourceType::Data, Description, AString, nullptr);
    const std::string sep(app_words::field_separator);
    // Identifier, name, hint, type number and string, in the order notify_send_resource reads
    // them.
    const std::string data = Identifier() + sep + resource->Name() + sep + resource->Hint() + sep +
                             std::to_string(static_cast<int>(resource->ResType())) + sep + AString;
    if (FManager)
        FManager->SendNotification(AProfile.ManagerIdentifier, AProfile.ProfileIdentifier,
                                   std::string(app_words::send_resource), data);
}

bool TTetheringAppProfile::SendStream(const TTetheringProfileInfo& AProfile, const std::string& Description,
                                      stream_ptr AStream) {
    TTetheringProfileInfo known;
    if (!FindProfile(AProfile.ProfileIdentifier, known))
        throw ETetheringException(consts::cant_find_profile, AProfile.ProfileIdentifier);
    // A null stream sends an empty memory stream.
    if (!AStream) AStream = std::make_shared<memory_stream>();
    bool sent = false;
    // Everything happens under one lock: the request with Description, a stream_ok reply, the
    // transfer, then a confirmation whose content is not checked. Any other first reply, or a
    // failed transfer, returns false.
    with_connection(AProfile, [&](TTetheringProtocol& p) {
        p.SendCommand(std::string(app_words::send_stream), Description);
        TTetheringCommand reply;
        p.ReadCommand(reply);
        if (reply.Command != app_words::stream_ok) return;
        if (!p.TransferStream(*AStream)) return;
        TTetheringCommand confirmation;
        p.ReadCommand(confirmation);
        sent = true;
    });
    return sent;
}

}  // namespace tether
