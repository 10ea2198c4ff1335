// The recorder's logic against a device double that plays a prepared stream
// of samples, one full buffer per update; the real ALSA path has its own test.

#include "sources/BitRecorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include "platform/File.h"
#include "tests/support/FakeSoundCapture.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/FileSizeLimit.h"

namespace keymill {
namespace {

constexpr std::size_t kSamplesPerSecond = 22050;

using test::DeviceScript;
using test::FakeSoundCapture;
using test::FileSizeLimit;
using test::Playing;

// Samples whose least significant bits spell `bytes`, most significant bit
// first, eight samples per byte; the two spare samples of each one-second
// buffer get odd noise so that a wrong offset shows.
std::vector<int16_t> SamplesSpelling(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples;
    std::size_t inBuffer = 0;
    for (uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            // Upper bits vary so only bit 0 can matter.
            samples.push_back(static_cast<int16_t>(((samples.size() * 40503u) & 0x7FFEu) |
                                                   ((b >> bit) & 1u)));
        }
        inBuffer += 8;
        if (inBuffer == 22048) {
            samples.push_back(0x7FFF);
            samples.push_back(-1);
            inBuffer = 0;
        }
    }
    return samples;
}

struct Recording {
    std::vector<uint8_t> target;
    std::unique_ptr<cBITrecorder> recorder;
    long opened = 0;

    Recording(std::vector<int16_t> stream, std::size_t targetSize, int32_t requested,
              DeviceScript script = {})
        : target(targetSize, 0xEE) {
        recorder = std::make_unique<cBITrecorder>(
            std::make_unique<FakeSoundCapture>(Playing(std::move(stream)), script, &opened));
        recorder->SetTarget(target);
        recorder->SetRequestedCount(requested);
    }

    void Run() { recorder->RecordLoop(std::function<void()>{}, {}); }
};

// One second of samples with every least significant bit set: each byte made
// from it would be 0xFF.
std::vector<int16_t> FirstSecondOfOnes() { return std::vector<int16_t>(kSamplesPerSecond, 1); }

// Samples with random least significant bits: bytes the health tests accept.
std::vector<int16_t> Noise(std::size_t n) {
    std::mt19937 gen(41);
    std::vector<int16_t> samples(n);
    for (int16_t& s : samples) {
        s = static_cast<int16_t>(gen() & 0x7FFF);
    }
    return samples;
}

std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BitRecorderExtraction, LeastSignificantBitsInTimeOrderFormTheByte) {
    // 1,0,0,0,0,0,0,1 gives 0x81; a byte and its reverse tell the bit order apart.
    std::vector<uint8_t> want = {0x81, 0x01, 0x80, 0xA5, 0x3C, 0x00, 0xFF, 0x12};
    Recording r(Concat(FirstSecondOfOnes(), SamplesSpelling(want)), want.size(),
                static_cast<int32_t>(want.size()));
    ASSERT_TRUE(r.recorder->Start());
    r.Run();
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
    EXPECT_EQ(r.target, want);
    EXPECT_EQ(r.recorder->ProducedCount(), 8);
    EXPECT_EQ(r.recorder->Percent(), 100);
}

TEST(BitRecorderExtraction, FullBufferGives2756BytesAndExtractionStopsAtTheRequest) {
    std::vector<uint8_t> want(2756 + 2756 + 100);
    for (std::size_t i = 0; i < want.size(); ++i) {
        want[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    std::vector<int16_t> stream = Concat(FirstSecondOfOnes(), SamplesSpelling(want));
    struct Case {
        int32_t requested;
        int32_t afterFirstBuffer;
    };
    for (Case c : {Case{2756, 2756}, Case{3000, 2756}, Case{100, 100}, Case{5612, 2756}}) {
        SCOPED_TRACE(c.requested);
        // The target is larger than the request: nothing may land past it.
        Recording r(stream, static_cast<std::size_t>(c.requested) + 16, c.requested);
        ASSERT_TRUE(r.recorder->Start());
        EXPECT_EQ(r.recorder->Poll(), err::kOk);  // the first second: discarded
        EXPECT_EQ(r.recorder->ProducedCount(), 0);
        EXPECT_EQ(r.recorder->Poll(), err::kOk);
        EXPECT_EQ(r.recorder->ProducedCount(), c.afterFirstBuffer);
        r.Run();
        EXPECT_EQ(r.recorder->ProducedCount(), c.requested);
        EXPECT_EQ(r.recorder->Stop(), err::kOk);
        EXPECT_TRUE(std::equal(r.target.begin(), r.target.begin() + c.requested, want.begin()));
        EXPECT_TRUE(std::all_of(r.target.begin() + c.requested, r.target.end(),
                                [](uint8_t b) { return b == 0xEE; }));
    }
}

TEST(BitRecorderExtraction, FirstSecondNeverReachesTheTarget) {
    // Afterwards bytes 0 to 254 in turn: any 0xFF in the target would come
    // from the first second.
    std::vector<uint8_t> counting(3 * 2756);
    for (std::size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<uint8_t>(i % 255);
    }
    std::vector<int16_t> stream = Concat(FirstSecondOfOnes(), SamplesSpelling(counting));
    Recording r(stream, 2 * 2756, 2 * 2756);
    ASSERT_TRUE(r.recorder->Start());
    r.Run();
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
    EXPECT_EQ(r.recorder->ProducedCount(), 2 * 2756);
    EXPECT_TRUE(
        std::none_of(r.target.begin(), r.target.end(), [](uint8_t b) { return b == 0xFF; }));
}

// A flat line (all samples alike after the first second): the health tests
// end the recording at the first buffer, and nothing can be written.
TEST(BitRecorderExtraction, FlatLineIsStoppedByTheHealthTests) {
    test::TempDir dir;
    std::vector<int16_t> stream =
        Concat(FirstSecondOfOnes(), std::vector<int16_t>(4 * kSamplesPerSecond, 2));
    Recording r(stream, 4 * 2756, 4 * 2756);
    ASSERT_TRUE(r.recorder->Start());
    r.Run();
    EXPECT_TRUE(r.recorder->HealthFailed());
    EXPECT_EQ(r.recorder->ProducedCount(), 2756);
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
    EXPECT_EQ(r.recorder->WriteResult(dir / "out.bin"), err::kIllegalCall);
    EXPECT_FALSE(FileExists(dir / "out.bin"));
    // A new recording starts with fresh tests.
    r.recorder->SetRequestedCount(10);
    EXPECT_FALSE(r.recorder->HealthFailed());
}

TEST(BitRecorderProperties, SettersAndCounters) {
    Recording r({}, 10, 10);
    r.recorder->SetRequestedCount(-1);
    EXPECT_EQ(r.recorder->RequestedCount(), 10);
    r.recorder->SetStopRequest(7);
    EXPECT_EQ(r.recorder->StopRequest(), 1);
    r.recorder->SetProgressChanged(-3);
    EXPECT_EQ(r.recorder->ProgressChanged(), 1);
    // Setting the target or the count resets the counters.
    r.recorder->SetRequestedCount(5);
    EXPECT_EQ(r.recorder->StopRequest(), 0);
    EXPECT_EQ(r.recorder->ProgressChanged(), 0);
    // Never started: Stop does nothing, the loop returns at once.
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
    r.Run();
    EXPECT_EQ(r.opened, 0);
}

TEST(BitRecorderProgress, PercentFollowsTheProducedBytes) {
    std::vector<int16_t> stream(6 * kSamplesPerSecond, 0);
    Recording r(stream, 4 * 2756, 4 * 2756);
    ASSERT_TRUE(r.recorder->Start());
    std::vector<int32_t> seen;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(r.recorder->Poll(), err::kOk);
        if (r.recorder->ProgressChanged() != 0) {
            seen.push_back(r.recorder->Percent());
            r.recorder->SetProgressChanged(0);
        }
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{25, 50, 75, 100}));
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
}

TEST(BitRecorderStart, RefusalsCloseEverything) {
    struct Case {
        const char* name;
        DeviceScript script;
        std::size_t targetSize;
        Status startError;
    };
    DeviceScript noDevice;
    noDevice.openResult = err::kDeviceUnavailable;
    DeviceScript noStart;
    noStart.startResult = err::kDeviceIo;
    for (const Case& c : {Case{"no device", noDevice, 100, err::kDeviceUnavailable},
                          Case{"start fails", noStart, 100, err::kDeviceIo},
                          Case{"target too small", {}, 99, err::kOutOfRange}}) {
        SCOPED_TRACE(c.name);
        Recording r({}, c.targetSize, 100, c.script);
        EXPECT_FALSE(r.recorder->Start());
        EXPECT_EQ(r.recorder->StartError(), c.startError);
        r.Run();  // must return at once
        EXPECT_EQ(r.recorder->Stop(), err::kOk);
    }
}

TEST(BitRecorderStart, CanRecordAgainAfterStop) {
    std::vector<int16_t> stream(10 * kSamplesPerSecond, 1);
    Recording r(stream, 2756, 2756);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(r.recorder->Start());
        r.Run();
        EXPECT_EQ(r.recorder->ProducedCount(), 2756);
        EXPECT_EQ(r.recorder->Stop(), err::kOk);
    }
    EXPECT_EQ(r.opened, 2);
}

TEST(BitRecorderStop, UserStopEndsTheLoopEvenWhenNoBufferComesBack) {
    DeviceScript stalls;
    stalls.stallAfter = 2;
    Recording r(Noise(5 * kSamplesPerSecond), 10 * 2756, 10 * 2756, stalls);
    r.recorder->SetStallLimit(std::chrono::hours(1));
    ASSERT_TRUE(r.recorder->Start());
    long pumps = 0;
    r.recorder->RecordLoop(
        [&] {
            if (++pumps == 50) {
                r.recorder->SetStopRequest(1);
            }
        },
        {});
    EXPECT_EQ(r.recorder->Stopped(), 1);
    EXPECT_EQ(r.recorder->ProducedCount(), 2756);
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
}

TEST(BitRecorderStop, DeviceFailuresEndTheLoopAndAreReportedByStop) {
    struct Case {
        const char* name;
        DeviceScript script;
        Status stopResult;
    };
    DeviceScript lost;
    lost.failAfter = 3;
    DeviceScript empty;  // both buffers come back with nothing in them
    empty.emptyAfter = 2;
    DeviceScript stalled;
    stalled.stallAfter = 2;
    DeviceScript refusesBuffers;
    refusesBuffers.addFailsFrom = 4;  // the hand-back after the first used second fails
    for (const Case& c : {Case{"device lost", lost, err::kDeviceUnavailable},
                          Case{"empty buffers", empty, err::kDeviceUnavailable},
                          Case{"stalled", stalled, err::kDeviceTimeout},
                          Case{"buffer not taken back", refusesBuffers, err::kDeviceIo}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> want(3 * 2756);
        for (std::size_t i = 0; i < want.size(); ++i) {
            want[i] = static_cast<uint8_t>(i * 13);
        }
        Recording r(Concat(FirstSecondOfOnes(), SamplesSpelling(want)), 100000, 100000, c.script);
        r.recorder->SetStallLimit(std::chrono::milliseconds(50));
        ASSERT_TRUE(r.recorder->Start());
        r.Run();
        EXPECT_EQ(r.recorder->Stopped(), 0);
        EXPECT_LT(r.recorder->ProducedCount(), 100000);
        // What came in before the failure is in order, never repeated.
        const auto produced = static_cast<std::size_t>(r.recorder->ProducedCount());
        ASSERT_LE(produced, want.size());
        EXPECT_TRUE(std::equal(r.target.begin(), r.target.begin() + static_cast<long>(produced),
                               want.begin()));
        EXPECT_EQ(r.recorder->RecordingError(), c.stopResult);
        EXPECT_EQ(r.recorder->Stop(), c.stopResult);
        EXPECT_EQ(r.recorder->Stop(), err::kOk);  // released: a second stop has nothing to do
    }
}

TEST(BitRecorderLoop, EnablesTheWizardsCancelButtonAndPumpsIt) {
    std::vector<int16_t> stream(3 * kSamplesPerSecond, 0);
    Recording r(stream, 2756, 2756);
    test::ScriptedDialog dialog;
    dialog.Enable(cBITrecorder::kCancelButton, false);
    ASSERT_TRUE(r.recorder->Start());
    r.recorder->RecordLoop(dialog, {});
    EXPECT_TRUE(dialog.IsEnabled(cBITrecorder::kCancelButton));
    EXPECT_GT(dialog.pumps, 0);
    EXPECT_EQ(r.recorder->Stop(), err::kOk);
}

// The capture file: the canonical header, then the audio after the first second,
// then one zero byte; the sizes are written when the recording stops.
TEST(BitRecorderCaptureFile, HoldsTheRecordedAudioWithTheFinalHeader) {
    test::TempDir dir;
    std::vector<int16_t> stream(4 * kSamplesPerSecond);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // Shifted so that the least significant bits vary as noise does.
        stream[i] = static_cast<int16_t>((i * 2654435761u) >> 7);
    }
    Recording r(stream, 2 * 2756, 2 * 2756);
    ASSERT_TRUE(r.recorder->Start());
    const auto path = dir / "capture.wav";
    ASSERT_EQ(r.recorder->CreateCaptureFile(path), err::kOk);
    r.Run();
    ASSERT_EQ(r.recorder->Stop(), err::kOk);

    std::vector<uint8_t> file = test::ReadBytes(path);
    ASSERT_EQ(file.size(), 44u + 2 * 44100 + 1);
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 0xAD, 0x58, 0x01, 0x00,  // 37 + 88200
                                'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                0x22, 0x56, 0, 0,     // 22050
                                0x44, 0xAC, 0, 0,     // 44100
                                2, 0, 16, 0, 'd', 'a', 't', 'a',
                                0x88, 0x58, 0x01, 0x00};  // 88200
    EXPECT_EQ(std::memcmp(file.data(), header, 44), 0);
    for (std::size_t i = 0; i < 2 * kSamplesPerSecond; ++i) {
        const auto s = static_cast<uint16_t>(stream[kSamplesPerSecond + i]);
        ASSERT_EQ(file[44 + 2 * i], s & 0xFF) << i;
        ASSERT_EQ(file[45 + 2 * i], s >> 8) << i;
    }
    EXPECT_EQ(file.back(), 0);
}

TEST(BitRecorderCaptureFile, CreationRules) {
    test::TempDir dir;
    Recording r({}, 10, 10);
    const auto existing = dir / "old.wav";
    test::WriteText(existing, "keep me");
    EXPECT_EQ(r.recorder->CreateCaptureFile(""), err::kFileNotFound);
    EXPECT_EQ(r.recorder->CreateCaptureFile(existing), err::kFileExists);
    EXPECT_EQ(test::ReadBytes(existing).size(), 7u);
    EXPECT_EQ(r.recorder->CreateCaptureFile(dir / "missing" / "x.wav"), err::kFileNotFound);
    EXPECT_EQ(r.recorder->CreateCaptureFile(existing, true), err::kOk);
    EXPECT_EQ(test::ReadBytes(existing).size(), 44u);
    EXPECT_EQ(r.recorder->CreateCaptureFile(dir / "second.wav"), err::kFileIsOpen);
    EXPECT_FALSE(FileExists(dir / "second.wav"));
}

TEST(BitRecorderCaptureFile, WriteFailureEndsTheRecording) {
    test::TempDir dir;
    Recording r(Noise(10 * kSamplesPerSecond), 5 * 2756, 5 * 2756);
    ASSERT_TRUE(r.recorder->Start());
    ASSERT_EQ(r.recorder->CreateCaptureFile(dir / "capture.wav"), err::kOk);
    {
        // Room for the header and one second of audio, not for two.
        FileSizeLimit limit(44 + 44100 + 1000);
        r.Run();
    }
    EXPECT_LT(r.recorder->ProducedCount(), 5 * 2756);
    EXPECT_EQ(r.recorder->Stop(), err::kDiskFull);
}

TEST(BitRecorderResult, WriteResultOnlyForACompleteRecording) {
    test::TempDir dir;
    std::vector<int16_t> stream(3 * kSamplesPerSecond, 3);
    Recording r(stream, 100, 100);
    const auto out = dir / "raw.bin";
    EXPECT_EQ(r.recorder->WriteResult(out), err::kIllegalCall);
    EXPECT_FALSE(FileExists(out));
    ASSERT_TRUE(r.recorder->Start());
    r.Run();
    ASSERT_EQ(r.recorder->Stop(), err::kOk);
    ASSERT_EQ(r.recorder->WriteResult(out), err::kOk);
    EXPECT_EQ(test::ReadBytes(out), std::vector<uint8_t>(100, 0xFF));
    test::WriteText(out, "old");
    EXPECT_EQ(r.recorder->WriteResult(out), err::kFileExists);
    EXPECT_EQ(test::ReadBytes(out).size(), 3u);
    EXPECT_EQ(r.recorder->WriteResult(out, true), err::kOk);
    EXPECT_EQ(test::ReadBytes(out).size(), 100u);
}

}  // namespace
}  // namespace keymill
