/*
 * Checks how a command record is built and turned into text: the fixed one-byte values of each
 * command kind, how CommandToString joins a word and its parameters, and which fields each Create
 * overload fills in.
 */
#include "tether/tcp/command.h"

#include <gtest/gtest.h>

namespace {

using tether::TTetheringCommand;
using tether::TTetheringCommandType;

// Peers and stored replies rely on the one-byte kinds keeping their values.
static_assert(sizeof(TTetheringCommandType) == 1);
static_assert(static_cast<int>(TTetheringCommandType::Command) == 0);
static_assert(static_cast<int>(TTetheringCommandType::SendResponse) == 1);
static_assert(static_cast<int>(TTetheringCommandType::CloseConnection) == 2);
static_assert(static_cast<int>(TTetheringCommandType::CreateConnection) == 3);
static_assert(static_cast<int>(TTetheringCommandType::SendStream) == 4);
static_assert(static_cast<int>(TTetheringCommandType::ReadStream) == 5);
static_assert(static_cast<int>(TTetheringCommandType::None) == 6);

// An empty parameter keeps its separators when other parameters surround it, but a single empty
// parameter gives the same text as no parameters at all, so the two cannot be told apart once
// written.
TEST(CommandToString, JoinsParametersAfterTheDollar) {
    struct Case {
        std::vector<std::string> parameters;
        const char* text;
    };
    const Case cases[] = {
        {{}, "RES_OKCON$"},
        {{"a"}, "RES_OKCON$a"},
        {{"a", "b"}, "RES_OKCON$a#**#b"},
        {{"", "b"}, "RES_OKCON$#**#b"},
        {{"a", ""}, "RES_OKCON$a#**#"},
        {{""}, "RES_OKCON$"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TTetheringCommand::Create("RES_OKCON", c.parameters).CommandToString(), c.text);
    }
}

// The typed overload stores its text as Command under the given kind, while the word overloads
// always choose the Command kind; none of them sets Data or any other field.
TEST(CommandCreate, FillsOnlyTheNamedFields) {
    const auto typed = TTetheringCommand::Create(TTetheringCommandType::CreateConnection, "{PROFILE}");
    EXPECT_EQ(typed.CommandType, TTetheringCommandType::CreateConnection);
    EXPECT_EQ(typed.Command, "{PROFILE}");
    EXPECT_TRUE(typed.Parameters.empty());
    EXPECT_EQ(typed.Data, nullptr);

    const auto word = TTetheringCommand::Create("GET_RESVAL");
    EXPECT_EQ(word.CommandType, TTetheringCommandType::Command);
    EXPECT_EQ(word.Command, "GET_RESVAL");
    EXPECT_TRUE(word.Parameters.empty());

    const auto with_parameters = TTetheringCommand::Create("GET_RESVAL", {"name"});
    EXPECT_EQ(with_parameters.CommandType, TTetheringCommandType::Command);
    EXPECT_EQ(with_parameters.Parameters, std::vector<std::string>{"name"});
}

}  // namespace
