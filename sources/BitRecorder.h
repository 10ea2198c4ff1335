#pragma once
// The sound-card noise recorder: records 16-bit mono PCM at 22050 Hz from the
// default input device, throws the first second away, and turns every eight
// consecutive samples into one byte made of their least significant bits,
// written straight into the caller's buffer.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform/File.h"
#include "platform/SecureBuffer.h"
#include "platform/SoundCapture.h"
#include "platform/Status.h"
#include "sources/HealthTests.h"
#include "sources/WavFile.h"

namespace keymill {

class Dialog;

class cBITrecorder {
public:
    // The wizard's Cancel button, enabled while the recording runs.
    static constexpr int32_t kCancelButton = 1301;
    // Bytes of one audio buffer: one second of audio.
    static constexpr uint32_t kBufferBytes = 44100;
    // Random bytes one full buffer yields (its last two samples stay unused).
    static constexpr int32_t kBytesPerBuffer = 2756;
    // A device that gives back no buffer for this long has stalled.
    static constexpr std::chrono::seconds kDefaultStallLimit{5};

    // Records from the platform's default input device.
    cBITrecorder();
    // Records from `device` (tests hand in their own).
    explicit cBITrecorder(std::unique_ptr<SoundCapture> device);
    ~cBITrecorder();
    cBITrecorder(const cBITrecorder&) = delete;
    cBITrecorder& operator=(const cBITrecorder&) = delete;

    [[nodiscard]] int32_t RequestedCount() const noexcept { return requested_; }
    // Negative values are ignored; resets the counters.
    void SetRequestedCount(int32_t count) noexcept;

    [[nodiscard]] std::span<uint8_t> Target() const noexcept { return target_; }
    // The buffer the bytes go to; it is not owned and must hold at least the
    // requested count when recording starts. Resets the counters.
    void SetTarget(std::span<uint8_t> target) noexcept;

    [[nodiscard]] int32_t StopRequest() const noexcept { return stopRequest_; }
    void SetStopRequest(int32_t value) noexcept { stopRequest_ = value != 0 ? 1 : 0; }
    [[nodiscard]] int32_t Stopped() const noexcept { return stopped_; }
    [[nodiscard]] int32_t ProducedCount() const noexcept { return produced_; }
    [[nodiscard]] int32_t Percent() const noexcept { return percent_; }
    [[nodiscard]] int32_t ProgressChanged() const noexcept { return progressChanged_; }
    void SetProgressChanged(int32_t value) noexcept { progressChanged_ = value != 0 ? 1 : 0; }

    // Stops recording, releases the device and finishes an open capture file.
    // Every step runs even after one has failed; the first failure is returned.
    // A recording that ended because the device failed or stalled, or because
    // the capture file could not be written, reports that failure here.
    [[nodiscard]] Status Stop();

    // Opens the device and starts recording; false when recording cannot be
    // started (StartError tells why). Resets the counters.
    [[nodiscard]] bool Start();
    [[nodiscard]] Status StartError() const noexcept { return startError_; }

    // Creates the capture file and writes the current header at its start:
    // 0; 55 when a capture file is already open; 53 for an empty path; 58 when
    // the file exists and overwrite is false (with overwrite it is deleted
    // first); or the error number of a failed file operation, in which case
    // nothing of the new file is left behind.
    [[nodiscard]] Status CreateCaptureFile(const std::filesystem::path& path,
                                           bool overwrite = false);

    // When the recording is complete, writes the requested bytes to `path`:
    // 0, 58 when the file exists and overwrite is false (untouched), or the
    // error number of the failed write. Before completion nothing is written
    // and 5 is returned.
    [[nodiscard]] Status WriteResult(const std::filesystem::path& path, bool overwrite = false);

    // Processes at most one filled buffer; returns 0.
    [[nodiscard]] Status Poll();

    // The loop while recording: polls until the request is met, the user's
    // stop has been taken, the recording has failed or the health tests have.
    // `pump` keeps the caller's events flowing (it runs about every
    // millisecond); `showProgress` runs at most once a second.
    void RecordLoop(const std::function<void()>& pump, const std::function<void()>& showProgress);
    // The same on the wizard: enables its Cancel button and pumps its events.
    void RecordLoop(Dialog& dialog, const std::function<void()>& showProgress);

    // The health tests have found the bytes stuck (a flat line; see
    // HealthTests); the recording loop ends then. Reset with the counters.
    [[nodiscard]] bool HealthFailed() const noexcept { return health_.Failed(); }

    // The recording has ended on its own because of a failure (see Stop).
    [[nodiscard]] Status RecordingError() const noexcept { return recordingError_; }

    // The header of the capture file as it stands.
    [[nodiscard]] const WavHeader& Header() const noexcept { return header_; }

    void SetStallLimit(std::chrono::steady_clock::duration limit) noexcept { stallLimit_ = limit; }

private:
    void ResetCounters() noexcept;
    void ExtractBytes(const WaveHeader& header) noexcept;
    void AppendToCaptureFile(const WaveHeader& header) noexcept;
    // Releases headers and buffers after a failed start or at the stop.
    Status ReleaseDevice(bool reset);
    [[nodiscard]] bool BuffersInCirculation() const noexcept;

    WavHeader header_{};
    File captureFile_;
    bool captureOpen_ = false;
    std::unique_ptr<SoundCapture> device_;
    bool recording_ = false;
    bool tookBuffer_ = false;
    int32_t produced_ = 0;
    int32_t percent_ = 0;
    int32_t primed_ = 0;
    int32_t progressChanged_ = 0;
    int32_t stopRequest_ = 0;
    int32_t stopped_ = 0;
    int32_t requested_ = 0;
    std::span<uint8_t> target_;
    HealthTests health_;
    std::array<SecureBuffer, 2> buffers_;
    std::array<WaveHeader, 2> headers_{};
    Status startError_ = err::kOk;
    Status recordingError_ = err::kOk;
    std::chrono::steady_clock::duration stallLimit_ = kDefaultStallLimit;
    std::chrono::steady_clock::time_point lastBuffer_{};
};

}  // namespace keymill
