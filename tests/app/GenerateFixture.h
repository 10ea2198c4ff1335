#pragma once
// What the end-to-end tests of keymill-cli generate share: the facts a PAD and
// a passphrase give (derived by an engine of its own), and the environment a
// run sees in a sandbox.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "app/StartUp.h"
#include "host/PassphraseInstall.h"
#include "keymaterial/VelScEngine.h"

namespace keymill::test {

// The identifier of a PAD and the check value of a passphrase over it.
struct PadFacts {
    PadId id{};
    std::array<uint8_t, 8> checkValue{};
};

inline PadFacts FactsOf(const std::filesystem::path& pad, const std::string& passphrase) {
    PadFacts facts;
    C_VEL_SC_ENGINE engine;
    EXPECT_EQ(engine.AllocateWorkingMemory(), 1);
    EXPECT_EQ(engine.LoadPad(pad, facts.id), 1);
    FirstPassphrase first;
    EXPECT_EQ(first.Set(passphrase), 0);
    EXPECT_EQ(HandPassphraseToEngine(engine, first), 0);
    EXPECT_EQ(engine.CheckValue(facts.checkValue), 1);
    return facts;
}

// HOME at `home` and English messages; nothing else is set.
inline EnvironmentLookup SandboxEnvironment(const std::filesystem::path& home) {
    return [home](const std::string& name) -> std::optional<std::string> {
        if (name == "HOME") {
            return home.string();
        }
        if (name == "LANG") {
            return "en_US.UTF-8";
        }
        return std::nullopt;
    };
}

}  // namespace keymill::test
