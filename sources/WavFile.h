#pragma once
// The one kind of WAV file handled here: RIFF/WAVE, PCM, mono, 22050 Hz,
// 16 bits per sample, canonical 44-byte header. The recorder writes it; a WAV
// file activated as random numbers is read and assessed through it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/SecureArray.h"
#include "platform/Status.h"

namespace keymill {

class cPADanalyzer;

namespace wav {
inline constexpr Status kNotAccepted = -1;      // not a WAV file of the accepted format
inline constexpr Status kBadLength = -2;        // a size field does not match the file
inline constexpr Status kOddDataSize = -3;      // half a sample in the data chunk
inline constexpr Status kTooFewSamples = -4;    // shorter than the lead-in plus the samples wanted
// The analyzer could not turn the samples into bytes.
inline constexpr Status kAnalysisFailed = -99;

inline constexpr int64_t kMinimumFileSize = 32768;
// The data chunk's id must lie before this 1-based read position.
inline constexpr int64_t kDataSearchLimit = 1000;
// One second of audio at the start that never becomes key material.
inline constexpr int32_t kLeadInSamples = 22050;
inline constexpr int64_t kLeadInBytes = 44100;
inline constexpr std::size_t kHeaderSize = 44;
}  // namespace wav

// The fields of the canonical header (ids are implied).
struct WavHeader {
    uint32_t riffSize = 0;
    uint32_t formatSize = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
};

using WavHeaderBytes = std::array<uint8_t, wav::kHeaderSize>;

// The header of a recording that holds no audio yet. The RIFF size is 37, not
// 36: a capture file ends with one zero byte after its samples, which the RIFF
// size counts and the data size does not.
[[nodiscard]] WavHeader EmptyRecordingHeader() noexcept;

// The 44 bytes of `header`, little-endian, with the ids "RIFF", "WAVE", "fmt ", "data".
[[nodiscard]] WavHeaderBytes EncodeWavHeader(const WavHeader& header) noexcept;

// True when the file name ends in ".wav" in any letter case.
[[nodiscard]] bool IsWavFileName(const std::filesystem::path& path);

// Loads the `count` samples that follow the first second of audio into
// `samples` (which is wiped and emptied first): 0, one of the wav:: verdicts
// -1 .. -4, or the error number of a failed file operation.
[[nodiscard]] Status ReadWav(const std::filesystem::path& path, SecureSamples& samples,
                             int32_t count);

// Fills `pad` from a WAV file and has it rated: the low bytes of pad.size()
// samples become the bytes, the high bytes give the level verdict. Returns 0
// when accepted, a status of ReadWav (then `pad` is all zero), -99 when the
// sample analysis fails, or the analyzer's recording verdict.
[[nodiscard]] Status CheckWavFile(const std::filesystem::path& path, std::span<uint8_t> pad,
                                  cPADanalyzer& analyzer);

// The smallest WAV file named to the user when one is too short for a PAD of
// `padSize` bytes: the sample count rounded up to whole seconds, plus the
// lead-in and 45 bytes.
[[nodiscard]] int64_t WavMinimumFileSize(int64_t padSize) noexcept;

}  // namespace keymill
