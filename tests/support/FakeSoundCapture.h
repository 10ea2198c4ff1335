#pragma once
// A capture device double that plays a stream of samples into the queued
// buffers, one full buffer per update (or per `pace`, for a transfer that
// lasts), and fails, stalls or gives buffers back empty on cue. It keeps the
// header flag rules the real backends keep, through their own queue.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/SoundCapture.h"
#include "platform/Status.h"
#include "platform/WaveBufferQueue.h"

namespace keymill::test {

// What the double does besides playing its stream.
struct DeviceScript {
    Status openResult = err::kOk;
    Status startResult = err::kOk;
    // After this many completed buffers the device fails (-1: never).
    long failAfter = -1;
    Status failure = err::kDeviceUnavailable;
    // After this many completed buffers, buffers come back empty (-1: never).
    long emptyAfter = -1;
    // After this many completed buffers nothing more comes back (-1: never).
    long stallAfter = -1;
    // AddBuffer fails from this call on (-1: never); the first two calls queue at start.
    long addFailsFrom = -1;
    // The least time between two completed buffers; zero: one on every update.
    std::chrono::milliseconds pace{0};
};

class FakeSoundCapture : public SoundCapture {
  public:
    // The sample at `position` of the stream, counted from its start.
    using Samples = std::function<int16_t(std::size_t position)>;

    // `opened`, where given, counts the successful opens.
    explicit FakeSoundCapture(Samples samples, DeviceScript script = {}, long* opened = nullptr)
        : samples_(std::move(samples)), script_(script), opened_(opened) {}

    Status Open(const WaveFormat& format) override {
        if (script_.openResult != err::kOk) {
            return script_.openResult;
        }
        EXPECT_EQ(format.sampleRate, 22050u);
        EXPECT_EQ(format.channels, 1u);
        EXPECT_EQ(format.bitsPerSample, 16u);
        open_ = true;
        if (opened_ != nullptr) {
            ++*opened_;
        }
        return err::kOk;
    }
    bool IsOpen() const override { return open_; }
    Status PrepareHeader(WaveHeader& h) override {
        WaveBufferQueue::MarkPrepared(h);
        return err::kOk;
    }
    Status UnprepareHeader(WaveHeader& h) override {
        EXPECT_FALSE(WaveBufferQueue::IsQueued(h));
        WaveBufferQueue::MarkUnprepared(h);
        return err::kOk;
    }
    Status AddBuffer(WaveHeader& h) override {
        ++adds_;
        if (script_.addFailsFrom >= 0 && adds_ > script_.addFailsFrom) {
            return err::kDeviceIo;
        }
        if (const Status room = queue_.MakeRoom(); room != err::kOk) {
            return room;
        }
        queue_.Push(h);
        return err::kOk;
    }
    Status Start() override {
        last_ = std::chrono::steady_clock::now();
        return script_.startResult;
    }
    Status Update() override {
        if (queue_.Empty()) {
            return err::kOk;
        }
        if (script_.failAfter >= 0 && completed_ >= script_.failAfter) {
            GiveBackAll();
            return script_.failure;
        }
        if (script_.stallAfter >= 0 && completed_ >= script_.stallAfter) {
            return err::kOk;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < script_.pace) {
            return err::kOk;
        }
        last_ = now;
        WaveHeader& h = queue_.Front();
        if (script_.emptyAfter < 0 || completed_ < script_.emptyAfter) {
            for (uint32_t i = 0; i + 1 < h.bufferLength; i += 2) {
                const auto s = static_cast<uint16_t>(samples_(position_++));
                h.data[i] = static_cast<uint8_t>(s);
                h.data[i + 1] = static_cast<uint8_t>(s >> 8);
                h.bytesRecorded += 2;
            }
        }
        queue_.CompleteFront();
        ++completed_;
        return err::kOk;
    }
    Status Reset() override {
        GiveBackAll();
        return err::kOk;
    }
    Status Close() override {
        GiveBackAll();
        open_ = false;
        return err::kOk;
    }

  private:
    void GiveBackAll() {
        while (!queue_.Empty()) {
            queue_.CompleteFront();
        }
    }

    Samples samples_;
    DeviceScript script_;
    long* opened_;
    WaveBufferQueue queue_;
    std::size_t position_ = 0;
    long completed_ = 0;
    long adds_ = 0;
    bool open_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// `stream`, then silence.
inline FakeSoundCapture::Samples Playing(std::vector<int16_t> stream) {
    return [stream = std::move(stream)](std::size_t position) -> int16_t {
        return position < stream.size() ? stream[position] : int16_t{0};
    };
}

}  // namespace keymill::test
