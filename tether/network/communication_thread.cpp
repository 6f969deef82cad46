#include "tether/network/communication_thread.h"

#include <stdexcept>
#include <typeinfo>

#include "platform/main_thread.h"
#include "platform/net/socket_error.h"
#include "tether/errors.h"
#include "tether/manager/manager.h"
#include "tether/network/log.h"
#include "tether/network/messages.h"
#include "tether/network/network_adapter.h"

namespace tether {

namespace {

// A null pointer is rejected by hand because dereferencing it is undefined; a non-null adapter of
// the wrong type makes the reference dynamic_cast throw std::bad_cast itself.
TTetheringNetworkAdapter* as_network_adapter(TTetheringAdapter* AnAdapter) {
    if (AnAdapter == nullptr) throw std::bad_cast();
    return &dynamic_cast<TTetheringNetworkAdapter&>(*AnAdapter);
}

// The field count is compared first, so for any count of at least one, f[0] exists when it is
// read. For example, a datagram that splits into four fields never matches a five-field command,
// even when its name is right.
bool is(const std::vector<std::string>& f, std::string_view name, std::size_t count) {
    return f.size() == count && f[0] == name;
}

// Thrown when a datagram would need a new record and the map is full of
// records that are in use.
class records_full : public std::runtime_error {
public:
    records_full() : std::runtime_error("too many peer connections") {}
};

}  // namespace

// The base is built first, then FNetworkAdapter is checked as it is initialized, so a wrong
// adapter type throws std::bad_cast out of the constructor.
TTetheringNetworkManagerCommunicationThread::TTetheringNetworkManagerCommunicationThread(
    TTetheringAdapter* AnAdapter, platform::manual_reset_event* AEvent)
    : TTetheringManagerCommunicationThread(AnAdapter, AEvent), FNetworkAdapter(as_network_adapter(AnAdapter)) {}

TTetheringNetworkManagerCommunicationThread::~TTetheringNetworkManagerCommunicationThread() {
    // Set first so that DoUDPRead and any pending report stop acting before the socket and records
    // go away.
    terminated_ = true;
    // Execute may still be probing ports; the socket is ours to close only
    // once it has finished.
    if (thread_.joinable()) tried_.wait();
    // Closed before the records are cleared, because the read handler reads and writes
    // FNetworkInfo.
    if (FUDPServer) FUDPServer->close();
    FUDPServer.reset();
    // Clearing the map destroys every record's discovery timer, which cancels and joins it.
    FNetworkInfo.clear();
    // Wakes Execute from its final wait; when binding failed, Execute has already returned and
    // only the join below remains.
    FEvent.set();
    if (thread_.joinable()) thread_.join();
}

void TTetheringNetworkManagerCommunicationThread::Start() {
    // Only the first call starts the thread; a later one returns here.
    if (thread_.joinable()) return;
    // Capturing this is sound only because the destructor joins the thread before any member goes
    // away.
    thread_ = platform::worker_thread([this] {
        try {
            Execute();
        } catch (...) {
            // The thread ends with its error; the adapter reads Failure().
        }
    });
}

// The socket is stored in FUDPServer before any port is opened: the handler can run as soon as
// open succeeds, and the replies it sends go through FUDPServer. The raw pointer s stays usable
// after the move.
void TTetheringNetworkManagerCommunicationThread::Execute() {
    auto socket = std::make_unique<platform::net::udp_socket>();
    platform::net::udp_socket* s = socket.get();
    FUDPServer = std::move(socket);
    try {
        // Ports are tried in ascending order; with first_port P and port_count 3 they are P, P+1,
        // P+2. Only a bind_error moves on to the next port, while any other error leaves the loop
        // through the outer catch.
        for (int i = 0; i < udp::port_count; ++i) {
            FUDPPort = static_cast<std::uint16_t>(udp::first_port + i);
            try {
                s->open(FUDPPort, [this](std::string_view payload, const platform::net::endpoint& sender) {
                    DoUDPRead(payload, sender);
                });
                // On the first success FUDPPort holds the bound port; when every port fails it
                // holds the last one tried.
                FBound = true;
                break;
            } catch (const platform::net::bind_error&) {
                // Taken by another manager or program: try the next one.
            }
        }
        if (!FBound) FFailure = std::make_exception_ptr(ETetheringException(std::string(consts::error_opening_udp_server)));
    } catch (...) {
        FFailure = std::current_exception();
    }
    // Set before the adapter is signalled, since the destructor waits on tried_ before it closes
    // the socket Execute is still using.
    tried_.set();
    // By now FBound, FUDPPort and FFailure are written, so the adapter reads them complete once it
    // wakes.
    if (FEventAdapterSync) FEventAdapterSync->set();
    // The rethrow ends the thread through Start's catch, which leaves the error in FFailure for
    // Failure() to read.
    if (FFailure) std::rethrow_exception(FFailure);
    FEvent.wait();
}

// --- receiving ---

void TTetheringNetworkManagerCommunicationThread::drop(const std::string& AConnection, std::string_view why) const {
    // Returns before any string is built when logging is off.
    if (!TTetheringLog::Enabled()) return;
    TTetheringLog::Log("Dropped(" + AConnection + "): " + std::string(why));
}

void TTetheringNetworkManagerCommunicationThread::DoUDPRead(std::string_view APayload,
                                                           const platform::net::endpoint& ASender) {
    // Once the destructor has begun, datagrams are ignored.
    if (terminated_) return;
    // Computed before the try so that both catch blocks can name the sender in the log.
    const std::string connection = udp::connection_string(ASender);
    try {
        if (const udp::payload_fault fault = udp::check_payload(APayload); fault != udp::payload_fault::none) {
            drop(connection, udp::payload_fault_text(fault));
            return;
        }
        const std::string text(APayload);

        struct internal_command {
            std::string_view name;
            void (TTetheringNetworkManagerCommunicationThread::*run)(const std::string&);
        };
        // Each entry pairs a command prefix with the member that handles the text after it; the
        // table is built once, and the first entry whose name is a prefix of the text wins.
        static const internal_command with_fields[] = {
            {udp::start_request_pair, &TTetheringNetworkManagerCommunicationThread::StartRequestPair},
            {udp::start_request_unpair, &TTetheringNetworkManagerCommunicationThread::StartRequestUnPair},
            {udp::start_discover_profiles, &TTetheringNetworkManagerCommunicationThread::StartDiscoverProfiles},
            {udp::start_notification, &TTetheringNetworkManagerCommunicationThread::StartNotification},
        };
        // Only our own adapter may ask for these; anyone on the network could
        // send the same words.
        const bool from_loopback = ASender.address == "127.0.0.1";
        // Discover-managers carries no fields, so it must match the whole text exactly.
        if (text == udp::start_discover_managers) {
            if (from_loopback) {
                StartDiscoverManagers();
            } else {
                drop(connection, "internal command from another host");
            }
            return;
        }
        for (const internal_command& c : with_fields) {
            if (text.compare(0, c.name.size(), c.name) != 0) continue;
            if (from_loopback) {
                // Skips the name and one separator character. With a 12-character name, a
                // 20-character text yields its last 7 characters; a text of 12 or 13 characters
                // yields an empty string.
                const std::size_t cut = c.name.size() + 1;
                (this->*c.run)(cut < text.size() ? text.substr(cut) : std::string());
            } else {
                drop(connection, "internal command from another host");
            }
            return;
        }

        // Our own broadcasts and answers come back to us; once we know how
        // peers see us, we do not talk to ourselves.
        if (connection == FLocalConnection) return;
        // A non-empty reply is encoded as UTF-8 and goes back to the sender's own address and
        // port.
        const std::string reply = ProcessResponse(connection, text);
        if (!reply.empty()) send_datagram(ASender.address, ASender.port, udp::encode(reply, udp::encoding::utf8));
    } catch (const std::exception& e) {
        drop(connection, e.what());
    } catch (...) {
        drop(connection, "failed");
    }
}

std::vector<std::string> TTetheringNetworkManagerCommunicationThread::ProcessCommand(const std::string& AData) {
    return udp::split_fields(AData);
}

TTetheringNetworkManagerCommunicationThread::own_identity TTetheringNetworkManagerCommunicationThread::own() const {
    const TTetheringManager* m = FNetworkAdapter->Manager();
    // Without a manager, id, name and text are empty, so every own-id comparison below compares
    // against an empty string.
    if (m == nullptr) return {};
    return {m->Identifier(), m->name(), m->Text()};
}

std::string TTetheringNetworkManagerCommunicationThread::ProcessResponse(const std::string& AConnection,
                                                                         const std::string& AData) {
    if (terminated_) return {};
    // Messages from our own connection string are treated as coming from a
    // paired peer; the state so taken is not stored.
    const TPairingState state = AConnection == FLocalConnection ? TPairingState::Paired : GetState(AConnection);
    return respond(AConnection, AData, state);
}

std::string TTetheringNetworkManagerCommunicationThread::respond(const std::string& AConnection,
                                                                 const std::string& AData, TPairingState AState) {
    if (terminated_) return {};
    const std::vector<std::string> f = ProcessCommand(AData);
    // A message that splits into no fields gets no reply and is not logged.
    if (f.empty()) return {};
    const own_identity me = own();
    const bool logging = TTetheringLog::Enabled();
    if (logging) {
        TTetheringLog::Log("In(" + AConnection + "): " + me.text + ": " + std::string(pairing_state_name(AState)) +
                           " -> " + AData);
    }
    std::string reply;
    switch (AState) {
        case TPairingState::Waiting: reply = respond_waiting(AConnection, f, me); break;
        case TPairingState::WaitingPairResponse: reply = respond_waiting_pair_response(AConnection, f, me); break;
        case TPairingState::Paired: reply = respond_paired(AConnection, AData, f, me); break;
        case TPairingState::WaitingPassword: reply = respond_waiting_password(AConnection, f, me); break;
    }
    if (logging) {
        // The state is looked up again so the log shows the state the handler left behind, not
        // AState.
        TTetheringLog::Log("Out(" + AConnection + "): state: " + std::string(pairing_state_name(GetState(AConnection))) +
                           "; Resp: " + reply);
    }
    return reply;
}

void TTetheringNetworkManagerCommunicationThread::set_local_connection(const std::string& AConnection) {
    // The adapter learns the string first; FLocalConnection is what DoUDPRead compares senders
    // against, so our own datagrams are skipped.
    FNetworkAdapter->SetLocalConnectionString(AConnection);
    FLocalConnection = AConnection;
}

std::string TTetheringNetworkManagerCommunicationThread::password_reply(const std::string& ARemoteId,
                                                                        const std::string& ASeed,
                                                                        const own_identity& me) {
    std::string password;
    // The adapter fills password through its out parameter. The hash covers password and seed
    // together: password "pw" with seed "abc" sends GetHash("pwabc") in the first field.
    FNetworkAdapter->DoRequestManagerPassword(ARemoteId, password);
    return udp::message(udp::password, {TTetheringAdapter::GetHash(password + ASeed), me.id, me.name, me.text});
}

std::string TTetheringNetworkManagerCommunicationThread::respond_waiting(const std::string& AConnection,
                                                                         const std::vector<std::string>& f,
                                                                         const own_identity& me) {
    // Fields: id, name, text, port. The address comes from the sender's connection string and the
    // port from f[4]; our own announcement is not reported.
    if (is(f, udp::new_manager, 5)) {
        if (f[1] != me.id) {
            const TTetheringManagerInfo info =
                CreateManagerInfo(f[1], f[2], f[3], udp::connection_address(AConnection), f[4]);
            report([&] { FNetworkAdapter->DoNewManager(info); });
        }
        return {};
    }
    if (is(f, udp::shutdown, 2)) {
        if (f[1] != me.id) {
            // Resets the record that holds that manager, which may differ from the sender's
            // connection; this connection's record is left alone.
            if (TNetworkInfo* other = GetNetworkInfoByManager(f[1])) other->State = TPairingState::Waiting;
            report([&] { FNetworkAdapter->DoRemoteManagerShutdown(f[1]); });
        }
        return {};
    }
    if (is(f, udp::discover_managers, 1)) {
        // AConnection is appended so the asker learns how we see it; that field is what the
        // server_discovered branch below stores as the local connection.
        return udp::message(udp::server_discovered, {me.id, me.name, me.text, AConnection});
    }
    if (is(f, udp::server_discovered, 5)) {
        set_local_connection(f[4]);
        if (f[1] != me.id) FNetworkAdapter->AddManagerInfo(f[1], f[2], f[3], AConnection);
        return {};
    }
    // Three outcomes: with no manager or an empty password, pairing is accepted at once with an
    // empty token. An unknown manager gets a seed and a password request, and a known one gets a
    // seed and a pairing token. Both of the latter move the record to WaitingPassword.
    if (is(f, udp::request_pair, 5)) {
        const TTetheringManager* m = FNetworkAdapter->Manager();
        if (m == nullptr || m->Password().empty()) {
            const std::string reply =
                udp::message(udp::pair_accepted, {me.id, me.name, me.text, udp::empty_token});
            SetState(AConnection, TPairingState::Paired);
            SetManagerId(AConnection, f[1]);
            set_local_connection(f[4]);
            report([&] { FNetworkAdapter->DoPairedFromLocal(f[1], f[2], f[3], AConnection); });
            return reply;
        }
        if (!m->HasKnownManager(f[1])) {
            set_local_connection(f[4]);
            const std::string seed = GenerateRandomString(AConnection);
            SetState(AConnection, TPairingState::WaitingPassword);
            return udp::message(udp::request_password, {me.id, seed});
        }
        const std::string seed = GenerateRandomString(AConnection);
        SetState(AConnection, TPairingState::WaitingPassword);
        return udp::message(udp::pairing_token, {me.id, seed});
    }
    return {};
}

// This side asked to pair. Any message not handled below sends the record back to Waiting with no
// reply.
std::string TTetheringNetworkManagerCommunicationThread::respond_waiting_pair_response(
    const std::string& AConnection, const std::vector<std::string>& f, const own_identity& me) {
    if (is(f, udp::pairing_token, 3)) {
        // An empty token from the adapter falls back to answering with the password hash.
        const std::string token = FNetworkAdapter->GenerateToken(f[1], f[2]);
        if (!token.empty()) return udp::message(udp::generated_token, {me.id, me.name, me.text, token});
        return password_reply(f[1], f[2], me);
    }
    if (is(f, udp::request_password, 3)) return password_reply(f[1], f[2], me);
    if (is(f, udp::pair_denied, 2)) {
        report([&] { FNetworkAdapter->DoAuthErrorFromRemote(f[1]); });
        SetState(AConnection, TPairingState::Waiting);
        return {};
    }
    if (is(f, udp::pair_accepted, 5)) {
        SetState(AConnection, TPairingState::Paired);
        SetManagerId(AConnection, f[1]);
        // f[4] is the token the peer chose: the empty token when no password was needed, or the
        // fresh seed sent by respond_waiting_password after a correct password.
        FNetworkAdapter->SaveTokenFromRemote(f[1], f[4]);
        report([&] { FNetworkAdapter->DoPairedToRemote(f[1], f[2], f[3], AConnection); });
        return {};
    }
    SetState(AConnection, TPairingState::Waiting);
    return {};
}

std::string TTetheringNetworkManagerCommunicationThread::respond_paired(const std::string& AConnection,
                                                                        const std::string& AData,
                                                                        const std::vector<std::string>& f,
                                                                        const own_identity& me) {
    // Only the first field is compared, so any number of fields asks for the profile list.
    if (f[0] == udp::discover_profiles) return udp::profiles_reply(FNetworkAdapter->ProfilesInfo());
    if (is(f, udp::notification, 4)) {
        FNetworkAdapter->DoLaunchNotification(f[1], f[2], f[3]);
        return {};
    }
    // A profile list is framed by the begin and end markers; its arrival stops that peer's
    // discovery timer, and a body that cannot be extracted adds an empty list.
    if (f[0] == udp::begin_profiles && f.back() == udp::end_profiles) {
        DestroyDiscoverProfilesTimer(AConnection);
        AddProfiles(udp::profiles_body(AData).value_or(std::string()));
        return {};
    }
    if (is(f, udp::request_unpair, 5)) {
        const TTetheringManagerInfo info = CreateManagerInfo(f[1], f[2], f[3], udp::connection_address(AConnection), f[4]);
        SetState(AConnection, TPairingState::Waiting);
        report([&] { FNetworkAdapter->DoUnPairManager(info); });
        return {};
    }
    if (is(f, udp::shutdown, 2)) {
        if (TNetworkInfo* other = GetNetworkInfoByManager(f[1])) other->State = TPairingState::Waiting;
        report([&] { FNetworkAdapter->DoRemoteManagerShutdown(f[1]); });
        return {};
    }
    if (is(f, udp::discover_managers, 1)) {
        return udp::message(udp::server_discovered, {me.id, me.name, me.text, AConnection});
    }
    if (is(f, udp::request_pair, 5)) {
        // Read before looking the manager up: making this connection's record
        // may drop idle records, and the one found must stay valid.
        const std::string this_manager = GetNetworkInfo(AConnection).ManagerId;
        TNetworkInfo* other = GetNetworkInfoByManager(f[1]);
        // The same manager asking again over the same connection is ignored.
        if (other != nullptr && this_manager == f[1]) return {};
        if (other != nullptr) {
            const TTetheringManager* m = FNetworkAdapter->Manager();
            const TTetheringManagerInfo paired = m != nullptr ? m->FindManager(f[1]) : TTetheringManagerInfo{};
            report([&] { FNetworkAdapter->DoUnPairManager(paired); });
            // The report ran on the main thread but records are only ever
            // changed here, so `other` still stands.
            other->State = TPairingState::Waiting;
        }
        // The pairing is dropped, and the request is then processed as from an unpaired peer, so
        // respond_waiting gives the reply.
        SetState(AConnection, TPairingState::Waiting);
        return respond(AConnection, AData, TPairingState::Waiting);
    }
    if (is(f, udp::server_discovered, 5)) {
        // Unlike the Waiting branch, the local connection string is not updated here.
        if (f[1] != me.id) FNetworkAdapter->AddManagerInfo(f[1], f[2], f[3], AConnection);
        return {};
    }
    // Any other message ends the pairing and is then processed as if from an unpaired peer.
    SetState(AConnection, TPairingState::Waiting);
    std::string reply = respond(AConnection, AData, TPairingState::Waiting);
    if (TTetheringLog::Enabled()) TTetheringLog::Log("Unpairing unexcepted command: " + f[0]);
    return reply;
}

std::string TTetheringNetworkManagerCommunicationThread::respond_waiting_password(const std::string& AConnection,
                                                                                  const std::vector<std::string>& f,
                                                                                  const own_identity& me) {
    if (is(f, udp::generated_token, 5)) {
        // The token is checked against the seed last sent on this connection. A wrong token gets
        // no reply and leaves the record in WaitingPassword.
        if (FNetworkAdapter->CheckToken(f[1], GetRandomString(AConnection), f[4])) {
            const std::string reply = udp::message(udp::pair_accepted, {me.id, me.name, me.text, udp::empty_token});
            SetState(AConnection, TPairingState::Paired);
            SetManagerId(AConnection, f[1]);
            report([&] { FNetworkAdapter->DoPairedFromLocal(f[1], f[2], f[3], AConnection); });
            return reply;
        }
        return {};
    }
    // Fields as built by password_reply: hash, id, name, text, so here the peer's id is f[2] and
    // not f[1].
    if (is(f, udp::password, 5)) {
        if (FNetworkAdapter->CheckPassword(f[1], GetRandomString(AConnection))) {
            // A fresh seed becomes the pairing token: it is saved for the peer and sent in
            // pair_accepted, where the peer stores it.
            const std::string seed = GenerateRandomString(AConnection);
            const std::string reply = udp::message(udp::pair_accepted, {me.id, me.name, me.text, seed});
            FNetworkAdapter->SaveTokenFromLocal(f[2], seed);
            SetState(AConnection, TPairingState::Paired);
            SetManagerId(AConnection, f[2]);
            report([&] { FNetworkAdapter->DoPairedFromLocal(f[2], f[3], f[4], AConnection); });
            return reply;
        }
        // A wrong password denies the pairing but still records which manager tried.
        const std::string reply = udp::message(udp::pair_denied, {me.id});
        SetState(AConnection, TPairingState::Waiting);
        SetManagerId(AConnection, f[2]);
        report([&] { FNetworkAdapter->DoAuthErrorFromLocal(f[2]); });
        return reply;
    }
    SetState(AConnection, TPairingState::Waiting);
    return {};
}

// --- records ---

TPairingState TTetheringNetworkManagerCommunicationThread::GetState(const std::string& AConnection) const {
    const auto it = FNetworkInfo.find(AConnection);
    return it == FNetworkInfo.end() ? TPairingState::Waiting : it->second.State;
}

TTetheringNetworkManagerCommunicationThread::TNetworkInfo& TTetheringNetworkManagerCommunicationThread::GetNetworkInfo(
    const std::string& AConnection) {
    const auto it = FNetworkInfo.find(AConnection);
    if (it != FNetworkInfo.end()) return it->second;
    // When the map is full, every record in Waiting with no timer is erased at once. For example,
    // with 1024 records of which 1000 are idle, 24 stay and the new one is added. When none is
    // idle, records_full is thrown. Erasing from a std::map leaves references to the remaining
    // records valid.
    if (FNetworkInfo.size() >= max_records) {
        for (auto i = FNetworkInfo.begin(); i != FNetworkInfo.end();) {
            if (i->second.State == TPairingState::Waiting && !i->second.Timer) {
                i = FNetworkInfo.erase(i);
            } else {
                ++i;
            }
        }
        if (FNetworkInfo.size() >= max_records) throw records_full();
    }
    return FNetworkInfo[AConnection];
}

TTetheringNetworkManagerCommunicationThread::TNetworkInfo*
TTetheringNetworkManagerCommunicationThread::GetNetworkInfoByManager(const std::string& AManagerId) {
    // A linear scan in key order that returns the first match; an empty AManagerId matches the
    // first record whose ManagerId was never set.
    for (auto& [connection, info] : FNetworkInfo) {
        if (info.ManagerId == AManagerId) return &info;
    }
    return nullptr;
}

void TTetheringNetworkManagerCommunicationThread::SetState(const std::string& AConnection, TPairingState AState) {
    // Creates the record when absent, so this can throw records_full.
    GetNetworkInfo(AConnection).State = AState;
}

void TTetheringNetworkManagerCommunicationThread::SetManagerId(const std::string& AConnection,
                                                               const std::string& AManagerId) {
    GetNetworkInfo(AConnection).ManagerId = AManagerId;
}

std::string TTetheringNetworkManagerCommunicationThread::GenerateRandomString(const std::string& AConnection) {
    TNetworkInfo& info = GetNetworkInfo(AConnection);
    // Each call overwrites the stored seed, so only the one sent last is checked by the password
    // and token branches.
    info.RandomString = TTetheringAdapter::GetRandomString(10);
    return info.RandomString;
}

std::string TTetheringNetworkManagerCommunicationThread::GetRandomString(const std::string& AConnection) {
    // Without a record, this creates one and returns its empty seed.
    return GetNetworkInfo(AConnection).RandomString;
}

TTetheringManagerInfo TTetheringNetworkManagerCommunicationThread::CreateManagerInfo(
    const std::string& AIdentifier, const std::string& AName, const std::string& AText, const std::string& AAddress,
    const std::string& APort) const {
    return TTetheringManagerInfo{AIdentifier, AName, AText, udp::connection_string(AAddress, APort), FNetworkAdapter};
}

void TTetheringNetworkManagerCommunicationThread::CreateDiscoverProfilesTimer(const std::string& AConnection,
                                                                              std::uint32_t ATimeOut) {
    // A timer is only created for a connection that already has a record; StartDiscoverProfiles
    // still sends its datagram when none exists.
    const auto it = FNetworkInfo.find(AConnection);
    if (it == FNetworkInfo.end()) return;
    TTetheringNetworkAdapter* adapter = FNetworkAdapter;
    // Replacing the reference destroys the earlier timer, which cancels it:
    // one discovery per peer runs at a time.
    it->second.Timer.reset();
    // The callback captures the adapter and not this, and tells it that discovery has ended.
    // GenerateTimer may return null, in which case nothing is started.
    it->second.Timer = adapter->GenerateTimer(ATimeOut, [adapter](void*) { adapter->EndProfilesTimer(nullptr); });
    if (it->second.Timer) it->second.Timer->Start();
}

void TTetheringNetworkManagerCommunicationThread::DestroyDiscoverProfilesTimer(const std::string& AConnection) {
    const auto it = FNetworkInfo.find(AConnection);
    if (it == FNetworkInfo.end()) return;
    // Moved out first so that the record's Timer is already null while the timer is destroyed; its
    // destructor cancels it and joins its thread, so the expiry callback does not follow.
    std::unique_ptr<TThreadTimer> timer = std::move(it->second.Timer);
    timer.reset();
}

// --- internal commands ---

bool TTetheringNetworkManagerCommunicationThread::command_target(const std::string& AData, std::size_t count,
                                                                 std::vector<std::string>& fields,
                                                                 std::string& address, std::string& port) {
    // The first field names the target connection, which must split into address and port; the
    // rest are the command's own fields. For example, a pair request needs five fields, the last
    // four forwarded to the peer.
    fields = ProcessCommand(AData);
    if (fields.size() != count) return false;
    auto target = udp::split_connection(fields[0]);
    if (!target) return false;
    address = std::move(target->first);
    port = std::move(target->second);
    return true;
}

void TTetheringNetworkManagerCommunicationThread::StartDiscoverManagers() {
    // Sent with seven-bit encoding to every port of the range.
    broadcast_datagram(udp::encode(udp::discover_managers, udp::encoding::seven_bit));
}

void TTetheringNetworkManagerCommunicationThread::StartRequestPair(const std::string& AData) {
    std::vector<std::string> c;
    std::string address, port;
    if (!command_target(AData, 5, c, address, port)) return;
    // The record moves to WaitingPairResponse before the datagram leaves, so the peer's answer
    // reaches respond_waiting_pair_response.
    SetState(c[0], TPairingState::WaitingPairResponse);
    const std::uint16_t p = udp::parse_port(port);
    send_datagram(address, p, udp::encode(udp::message(udp::request_pair, {c[1], c[2], c[3], c[4]}), udp::encoding::utf8));
}

void TTetheringNetworkManagerCommunicationThread::StartRequestUnPair(const std::string& AData) {
    std::vector<std::string> c;
    std::string address, port;
    if (!command_target(AData, 5, c, address, port)) return;
    // The local record drops to Waiting at once, without waiting for the peer.
    SetState(c[0], TPairingState::Waiting);
    const std::uint16_t p = udp::parse_port(port);
    send_datagram(address, p, udp::encode(udp::message(udp::request_unpair, {c[1], c[2], c[3], c[4]}), udp::encoding::utf8));
}

void TTetheringNetworkManagerCommunicationThread::StartDiscoverProfiles(const std::string& AData) {
    std::vector<std::string> c;
    std::string address, port;
    if (!command_target(AData, 2, c, address, port)) return;
    // The timeout is the second field; the timer is armed before the request goes out.
    CreateDiscoverProfilesTimer(c[0], udp::parse_timeout(c[1]));
    const std::uint16_t p = udp::parse_port(port);
    send_datagram(address, p, udp::encode(udp::discover_profiles, udp::encoding::seven_bit));
}

void TTetheringNetworkManagerCommunicationThread::StartNotification(const std::string& AData) {
    std::vector<std::string> c;
    std::string address, port;
    if (!command_target(AData, 4, c, address, port)) return;
    const std::uint16_t p = udp::parse_port(port);
    // The target connection is dropped from the fields; only the three that follow are sent.
    send_datagram(address, p, udp::encode(udp::message(udp::notification, {c[1], c[2], c[3]}), udp::encoding::utf8));
}

// --- the socket ---

void TTetheringNetworkManagerCommunicationThread::send_datagram(const std::string& AHost, std::uint16_t APort,
                                                                const std::string& APayload) {
    // Throws socket_error when there is no socket, such as before Execute has created it or after
    // the destructor has reset it.
    if (!FUDPServer) throw platform::net::socket_error(platform::net::socket_errc::not_open, 0, "not listening");
    FUDPServer->send_to(AHost, APort, APayload);
}

void TTetheringNetworkManagerCommunicationThread::broadcast_datagram(const std::string& APayload) {
    if (!FUDPServer) throw platform::net::socket_error(platform::net::socket_errc::not_open, 0, "not listening");
    // One datagram per port of the range, in ascending order, since a peer may be bound to any of
    // them.
    for (int i = 0; i < udp::port_count; ++i) {
        FUDPServer->broadcast(static_cast<std::uint16_t>(udp::first_port + i), APayload);
    }
}

void TTetheringNetworkManagerCommunicationThread::report(const std::function<void()>& fn) {
    // A report still waiting when the adapter is being torn down runs while
    // the main thread closes the socket; the manager may be half destroyed
    // by then, so it is dropped like the datagram that caused it.
    platform::main_thread::synchronize([&] {
        // Read on the main thread when the report actually runs, not when it was queued.
        if (!terminated_) fn();
    });
}

}  // namespace tether
