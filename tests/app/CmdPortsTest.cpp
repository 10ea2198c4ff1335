/*
 * Checks that RunPorts lists serial ports one per line on stdout. GeneratorSim pseudo-terminals
 * act as ports that exist, and a path in an empty TempDir acts as one that does not. Paths that
 * don't exist are left out, finding no port is reported on stderr with exit code 0, and ports
 * named in KEYMILL_PORTS lead the list in the order given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "app/cli/CmdPorts.h"
#include "tests/support/TempDir.h"
#include "tools/GeneratorSim.h"

namespace keymill::cli {
namespace {

TEST(CmdPortsTest, OnePortALine) {
    test::TempDir dir;
    tools::GeneratorSim a;
    tools::GeneratorSim b;
    std::string error;
    ASSERT_TRUE(a.Open(error) && b.Open(error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    // The candidates are passed directly: the missing middle one is skipped and the other two keep
    // their order.
    EXPECT_EQ(RunPorts(out, err, {a.SlavePath(), (dir / "gone").string(), b.SlavePath()}), 0);
    EXPECT_EQ(out.str(), a.SlavePath() + "\n" + b.SlavePath() + "\n");
    EXPECT_EQ(err.str(), "");
}

TEST(CmdPortsTest, NoPortIsANoteNotAFailure) {
    test::TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunPorts(out, err, {(dir / "gone").string()}), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "keymill-cli: No serial port found.\n");
}

// A pseudo-terminal has no hardware behind it; naming it in KEYMILL_PORTS is
// how a user points Keymill at the generator simulator.
TEST(CmdPortsTest, PortsNamedInTheEnvironmentComeFirst) {
    test::TempDir dir;
    tools::GeneratorSim a;
    tools::GeneratorSim b;
    std::string error;
    ASSERT_TRUE(a.Open(error) && b.Open(error)) << error;
    // Colon-separated, with b before a, and with a missing path and an empty field between them
    // that must both be dropped.
    const std::string named = b.SlavePath() + ":" + (dir / "gone").string() + "::" + a.SlavePath();
    ASSERT_EQ(::setenv("KEYMILL_PORTS", named.c_str(), 1), 0);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunPorts(out, err), 0);
    ::unsetenv("KEYMILL_PORTS");
    // rfind from position 0 matches only at the start, so the named ports must come first while
    // other ports may follow.
    EXPECT_EQ(out.str().rfind(b.SlavePath() + "\n" + a.SlavePath() + "\n", 0), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace keymill::cli
