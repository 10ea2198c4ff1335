#pragma once
// Recording from the system's default audio input, shaped like a wave-input
// device: the caller prepares buffers, queues them, and finds finished ones by
// looking at their header flags. No callback runs; the device's captured audio
// moves into the queued buffers whenever the caller asks for an update.

#include <cstdint>
#include <memory>

#include "platform/Status.h"

namespace keymill {

// Format of the audio to record; only linear PCM (tag 1) exists here.
struct WaveFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;
    uint32_t byteRate = 44100;
    uint16_t blockAlign = 2;
    uint16_t bitsPerSample = 16;
};

// Flag bits of a buffer header.
inline constexpr uint32_t kWaveHeaderDone = 0x01;      // the device has given the buffer back
inline constexpr uint32_t kWaveHeaderPrepared = 0x02;  // prepared for this device
inline constexpr uint32_t kWaveHeaderInQueue = 0x10;   // waiting in the device's queue

// One buffer as it travels between caller and device. The memory behind
// `data` belongs to the caller and must stay put while the buffer is queued.
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    uint32_t bytesRecorded = 0;
    uint32_t flags = 0;
};

class SoundCapture {
public:
    SoundCapture() = default;
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;
    virtual ~SoundCapture() = default;

    // Opens the default input device for `format`; the device is not yet recording.
    [[nodiscard]] virtual Status Open(const WaveFormat& format) = 0;
    [[nodiscard]] virtual bool IsOpen() const = 0;

    // Sets the prepared flag (and clears done); a buffer must be prepared before it is queued.
    [[nodiscard]] virtual Status PrepareHeader(WaveHeader& header) = 0;
    // Clears the prepared flag; refused with 5 while the buffer is queued.
    [[nodiscard]] virtual Status UnprepareHeader(WaveHeader& header) = 0;
    // Appends a prepared buffer to the queue: bytesRecorded becomes 0, done is cleared.
    [[nodiscard]] virtual Status AddBuffer(WaveHeader& header) = 0;

    // Starts recording into the queued buffers, oldest first.
    [[nodiscard]] virtual Status Start() = 0;
    // Moves the audio captured so far into the queued buffers without waiting.
    // A filled buffer leaves the queue marked done; at most one buffer is
    // completed per call, so buffers come back in the order they were filled.
    // When the device has failed (unplugged, gone) every queued buffer comes
    // back done with what it holds, and the failure's error number is returned.
    [[nodiscard]] virtual Status Update() = 0;
    // Stops recording and gives every queued buffer back marked done.
    [[nodiscard]] virtual Status Reset() = 0;
    // Closes the device; queued buffers are given back first.
    [[nodiscard]] virtual Status Close() = 0;
};

// The platform's capture from its default input device.
[[nodiscard]] std::unique_ptr<SoundCapture> CreateSoundCapture();

}  // namespace keymill
