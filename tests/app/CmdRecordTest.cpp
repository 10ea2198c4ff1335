// keymill-cli record through the real ALSA library, with the default capture
// device routed to a file of known samples.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "app/cli/CmdRecord.h"
#include "tests/sources/AlsaTestHome.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

// Distinct samples whose least significant bits vary as noise does (a plain
// ramp's lowest bits alternate: the health tests rightly stop that as stuck).
std::vector<int16_t> Ramp(std::size_t n) {
    std::vector<int16_t> noise(n);
    for (std::size_t i = 0; i < n; ++i) {
        noise[i] = static_cast<int16_t>((i * 2654435761u) >> 13);
    }
    return noise;
}

uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    // Reads four little-endian bytes starting at at. The top byte is widened to uint32_t first so
    // that the shift by 24 can't run into the sign bit of int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(CmdRecord, WritesTheSecondsAfterTheFirstAsACaptureFile) {
    // Four seconds of samples at 22050 a second, more than the two requested.
    const std::vector<int16_t> noise = Ramp(4 * 22050);
    test::AlsaTestHome home(noise);
    test::TempDir dir;
    std::ostringstream err;
    std::ostringstream progress;
    // Records 2 seconds to noise.wav without --force. The empty callback never interrupts, and the
    // progress output is collected in a stream.
    ASSERT_EQ(RunRecord(2, dir / "noise.wav", false, err, {}, &progress), 0) << err.str();
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"noise.wav"});
    const std::vector<uint8_t> file = test::ReadBytes(dir / "noise.wav");
    // A 44-byte header, 88200 data bytes (2 seconds × 22050 samples × 2 bytes) and one trailing
    // byte.
    ASSERT_EQ(file.size(), 44u + 88200 + 1);
    // The size at offset 4 is the file size less 8: 44 + 88200 + 1 − 8 = 37 + 88200. The size at
    // offset 40 counts the data bytes only.
    EXPECT_EQ(Get32(file, 4), 37u + 88200);
    EXPECT_EQ(Get32(file, 40), 88200u);
    for (std::size_t i = 0; i < 2 * 22050; ++i) {
        // The data starts at sample 22050, so the whole first second of capture is dropped; each
        // sample is stored low byte first.
        const auto s = static_cast<uint16_t>(noise[22050 + i]);
        ASSERT_EQ(file[44 + 2 * i] | (file[45 + 2 * i] << 8), s) << i;
    }
    // The trailing byte is zero.
    EXPECT_EQ(file.back(), 0);
    EXPECT_NE(progress.str().find("100%"), std::string::npos);
}

TEST(CmdRecord, ExistingOutputNeedsForce) {
    // Three seconds of samples, enough for one recorded second after the dropped first second.
    test::AlsaTestHome home(Ramp(3 * 22050));
    test::TempDir dir;
    test::WriteText(dir / "old.wav", "old");
    std::ostringstream err;
    EXPECT_EQ(RunRecord(1, dir / "old.wav", false, err), 1);
    EXPECT_EQ(err.str(), "keymill-cli: " + (dir / "old.wav").string() + " exists; use --force\n");
    // The refused run leaves the three bytes of old in place.
    EXPECT_EQ(test::ReadBytes(dir / "old.wav").size(), 3u);
    EXPECT_EQ(RunRecord(1, dir / "old.wav", true, err), 0);
    // 44 + 44100 + 1: one second is 22050 samples of 2 bytes each.
    EXPECT_EQ(test::ReadBytes(dir / "old.wav").size(), 44u + 44100 + 1);
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"old.wav"});
}

TEST(CmdRecord, FailuresLeaveNoFile) {
    test::TempDir dir;
    {
        // Only within this block the capture device is missing, so recording cannot start.
        auto missing = test::AlsaTestHome::MissingDevice();
        std::ostringstream err;
        EXPECT_EQ(RunRecord(1, dir / "a.wav", false, err), 1);
        EXPECT_EQ(err.str(),
                  "keymill-cli: The recording could not be started.\nSystem error: Device "
                  "unavailable\n");
    }
    // From here on the device delivers three seconds of samples.
    test::AlsaTestHome home(Ramp(3 * 22050));
    {
        std::ostringstream err;
        // The callback returns true at once, so the five-second run stops as interrupted and
        // writes nothing.
        EXPECT_EQ(RunRecord(5, dir / "b.wav", false, err, [] { return true; }), 1);
        EXPECT_EQ(err.str(), "keymill-cli: Interrupted; no file was written.\n");
    }
    {
        std::ostringstream err;
        // A missing output folder fails with the file-not-found message.
        EXPECT_EQ(RunRecord(1, dir / "no" / "c.wav", false, err), 1);
        EXPECT_EQ(err.str(),
                  "keymill-cli: File not found: " + (dir / "no" / "c.wav").string() + "\n");
    }
    // Zero seconds and one second over kMaxRecordSeconds are both refused; only the exit code is
    // checked.
    for (int64_t seconds : {int64_t{0}, kMaxRecordSeconds + 1}) {
        std::ostringstream err;
        EXPECT_EQ(RunRecord(seconds, dir / "d.wav", false, err), 1);
    }
    // None of the failing runs above left a file.
    EXPECT_TRUE(test::ListNames(dir.path()).empty());
}

// The capture here runs far faster than real time, as a file-backed or
// buffered device does: the bar must still pass through the percentages as
// the bytes come, not jump from 0 % to 100 % at the end.
TEST(CmdAcquireSound, TheBarFollowsTheBytesGathered) {
    // NoiseSpelling turns the 150000 wanted bytes into samples for the test device.
    const std::vector<uint8_t> want = test::SeededBytes(33, 150000);
    test::AlsaTestHome home(test::NoiseSpelling(want));
    test::TempDir dir;
    std::ostringstream err;
    std::ostringstream progress;
    ASSERT_EQ(RunSoundAcquire(static_cast<int64_t>(want.size()), dir / "raw.bin", false, err, {},
                              &progress),
              0)
        << err.str();
    std::set<int> shown;
    const std::string bars = progress.str();
    // Each bar shows a number after its closing bracket and a space, and stoi reads the digits
    // that begin there.
    for (std::size_t at = bars.find("] "); at != std::string::npos; at = bars.find("] ", at + 1)) {
        shown.insert(std::stoi(bars.substr(at + 2)));
    }
    // At least 30 different percentages and a final 100 show that the bar moved with the bytes
    // instead of jumping.
    EXPECT_GE(shown.size(), 30u) << bars;
    EXPECT_EQ(*shown.rbegin(), 100);
}

TEST(CmdAcquireSound, WritesTheRecordedBytesWholeOrNotAtAll) {
    // 2756 + 1000 = 3756 bytes, the count named in the success message.
    const std::vector<uint8_t> want = test::SeededBytes(31, 2756 + 1000);
    test::AlsaTestHome home(test::NoiseSpelling(want));
    test::TempDir dir;
    const auto out = dir / "raw.bin";
    {
        std::ostringstream err;
        ASSERT_EQ(RunSoundAcquire(static_cast<int64_t>(want.size()), out, false, err), 0)
            << err.str();
        EXPECT_EQ(test::ReadBytes(out), want);
        // Success is reported on stderr with the byte count and the path.
        EXPECT_EQ(err.str(), "3756 bytes written to " + out.string() + "\n");
    }
    {
        std::ostringstream err;
        // A second run onto the same path without --force is refused, and the recorded bytes stay.
        EXPECT_EQ(RunSoundAcquire(10, out, false, err), 1);
        EXPECT_EQ(err.str(), "keymill-cli: " + out.string() + " exists; use --force\n");
        EXPECT_EQ(test::ReadBytes(out), want);
    }
    {
        std::ostringstream err;
        EXPECT_EQ(RunSoundAcquire(10, dir / "x.bin", false, err, [] { return true; }), 1);
        EXPECT_EQ(err.str(), "keymill-cli: Interrupted; no file was written.\n");
    }
    {
        auto missing = test::AlsaTestHome::MissingDevice();
        std::ostringstream err;
        EXPECT_EQ(RunSoundAcquire(10, dir / "y.bin", false, err), 1);
        EXPECT_EQ(err.str(),
                  "keymill-cli: The recording could not be started.\nSystem error: Device "
                  "unavailable\n");
    }
    // Only the first, successful run left a file.
    EXPECT_EQ(test::ListNames(dir.path()), std::vector<std::string>{"raw.bin"});
}

}  // namespace
}  // namespace keymill::cli
