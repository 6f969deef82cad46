// TPairingState: where the pairing with one peer connection stands. Only the
// receive thread of the listening socket reads and changes these; the name
// texts appear in the communication thread's log lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace tether {

enum class TPairingState : std::uint8_t { Waiting, WaitingPairResponse, Paired, WaitingPassword };

constexpr std::string_view pairing_state_name(TPairingState state) {
    switch (state) {
        case TPairingState::Waiting: return "Waiting";
        case TPairingState::WaitingPairResponse: return "WaitingPairResponse";
        case TPairingState::Paired: return "Paired";
        case TPairingState::WaitingPassword: return "WaitingPassword";
    }
    return "?";
}

}  // namespace tether
