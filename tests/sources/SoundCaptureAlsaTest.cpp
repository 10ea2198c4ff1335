// Recording through the real ALSA library with no sound card: the default
// capture device is routed to a file of known samples (see AlsaTestHome).

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/SoundCapture.h"
#include "sources/BitRecorder.h"
#include "tests/sources/AlsaTestHome.h"
#include "tests/support/SeededBytes.h"

namespace keymill {
namespace {

using test::NoiseSpelling;

TEST(SoundCaptureAlsa, RecordsTheDefaultDevicesSamplesInOrder) {
    // The recorder must deliver exactly want.size() bytes. Seed 2303 makes the bytes reproducible
    // from run to run.
    const std::vector<uint8_t> want = test::SeededBytes(2303, 3 * 2756 + 500);
    // The home lives until the end of the test, so the default device stays routed to the samples
    // spelled from want for the whole recording.
    test::AlsaTestHome home(NoiseSpelling(want));
    std::vector<uint8_t> target(want.size());
    cBITrecorder recorder;
    recorder.SetTarget(target);
    recorder.SetRequestedCount(static_cast<int32_t>(want.size()));
    ASSERT_TRUE(recorder.Start()) << recorder.StartError();
    // Called with no callback; the checks after it expect the loop to have returned only once
    // every requested byte was produced.
    recorder.RecordLoop(std::function<void()>{}, {});
    EXPECT_EQ(recorder.Stop(), err::kOk);
    EXPECT_EQ(recorder.ProducedCount(), static_cast<int32_t>(want.size()));
    EXPECT_EQ(target, want);
}

TEST(SoundCaptureAlsa, BuffersComeBackFullAndInOrder) {
    // Each sample's value is its own index, so the position where a sample lands in a buffer shows
    // whether the order was kept. The 22050 samples of two bytes each fill one 44100-byte buffer.
    std::vector<int16_t> noise(3 * 22050);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<int16_t>(i);
    }
    test::AlsaTestHome home(noise);
    auto capture = CreateSoundCapture();
    ASSERT_EQ(capture->Open(WaveFormat{}), err::kOk);
    std::vector<uint8_t> a(44100), b(44100);
    WaveHeader ha{a.data(), 44100, 0, 0};
    WaveHeader hb{b.data(), 44100, 0, 0};
    ASSERT_EQ(capture->PrepareHeader(ha), err::kOk);
    ASSERT_EQ(capture->PrepareHeader(hb), err::kOk);
    EXPECT_EQ(capture->AddBuffer(ha), err::kOk);
    EXPECT_EQ(capture->AddBuffer(hb), err::kOk);
    // Unpreparing a header that is still queued is refused, and the header stays queued.
    EXPECT_EQ(capture->UnprepareHeader(ha), err::kIllegalCall);  // still queued
    ASSERT_EQ(capture->Start(), err::kOk);
    // The 20-second bound makes a device that never completes fail the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop waits only on hb, the second buffer queued; the flag checks below then require ha
    // to be done as well.
    while ((hb.flags & kWaveHeaderDone) == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(capture->Update(), err::kOk);
    }
    EXPECT_EQ(ha.flags, kWaveHeaderDone | kWaveHeaderPrepared);
    EXPECT_EQ(hb.flags, kWaveHeaderDone | kWaveHeaderPrepared);
    EXPECT_EQ(ha.bytesRecorded, 44100u);
    EXPECT_EQ(hb.bytesRecorded, 44100u);
    for (std::size_t i = 0; i < 22050; ++i) {
        // Reassembled little-endian. Indexes above 32767 were stored as negative int16 values but
        // come back unsigned, hence the 16-bit mask. Buffer b holds the next 22050 samples, so its
        // sample i is i + 22050; for example, i = 0 reads 22050.
        ASSERT_EQ(a[2 * i] | (a[2 * i + 1] << 8), static_cast<int>(i & 0xFFFF)) << i;
        ASSERT_EQ(b[2 * i] | (b[2 * i + 1] << 8), static_cast<int>((i + 22050) & 0xFFFF)) << i;
    }
    // Reset comes before the headers are unprepared, so that neither is queued when
    // UnprepareHeader sees it.
    EXPECT_EQ(capture->Reset(), err::kOk);
    EXPECT_EQ(capture->UnprepareHeader(ha), err::kOk);
    EXPECT_EQ(capture->UnprepareHeader(hb), err::kOk);
    EXPECT_EQ(capture->Close(), err::kOk);
    EXPECT_FALSE(capture->IsOpen());
}

TEST(SoundCaptureAlsa, MissingDeviceCannotStart) {
    // The home routes the default capture device to one that does not exist, so no recording can
    // start.
    auto home = test::AlsaTestHome::MissingDevice();
    std::vector<uint8_t> target(2756);
    cBITrecorder recorder;
    recorder.SetTarget(target);
    recorder.SetRequestedCount(2756);
    // Start fails, and StartError reports why.
    EXPECT_FALSE(recorder.Start());
    EXPECT_EQ(recorder.StartError(), err::kDeviceUnavailable);
    recorder.RecordLoop(std::function<void()>{}, {});  // returns at once
    EXPECT_EQ(recorder.Stop(), err::kOk);
}

// The three scopes each build a fresh home, in turn missing, present and missing, so a result
// cached from an earlier scope would show up as a failure here.
TEST(SoundCaptureAlsa, ConfigurationIsReadAgainForEachRecording) {
    // A recording after a failed one (and the reverse) sees the device of its time.
    {
        auto missing = test::AlsaTestHome::MissingDevice();
        cBITrecorder recorder;
        std::vector<uint8_t> target(1);
        recorder.SetTarget(target);
        recorder.SetRequestedCount(1);
        EXPECT_FALSE(recorder.Start());
    }
    {
        // A single sample spelled from byte 0x81, so the one recorded byte shows which
        // configuration was read.
        test::AlsaTestHome home(NoiseSpelling({0x81}));
        cBITrecorder recorder;
        std::vector<uint8_t> target(1);
        recorder.SetTarget(target);
        recorder.SetRequestedCount(1);
        ASSERT_TRUE(recorder.Start());
        recorder.RecordLoop(std::function<void()>{}, {});
        EXPECT_EQ(recorder.Stop(), err::kOk);
        EXPECT_EQ(target[0], 0x81);
    }
    {
        auto missing = test::AlsaTestHome::MissingDevice();
        auto capture = CreateSoundCapture();
        // Opening the capture directly also reports kDeviceUnavailable, even right after a
        // successful recording.
        EXPECT_EQ(capture->Open(WaveFormat{}), err::kDeviceUnavailable);
    }
}

}  // namespace
}  // namespace keymill
