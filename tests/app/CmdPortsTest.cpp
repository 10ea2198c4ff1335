#include "app/cli/CmdPorts.h"

#include <gtest/gtest.h>

#include <sstream>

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
    EXPECT_EQ(err.str(), "No serial port found.\n");
}

}  // namespace
}  // namespace keymill::cli
