/*
 * Writes and reads the one accepted WAV layout. EmptyRecordingHeader and EncodeWavHeader build the
 * 44-byte little-endian header a recording starts with. ReadWav checks a file's RIFF, format and
 * data sizes and loads 16-bit samples that lie past a one-second lead-in. CheckWavFile passes
 * those samples to the analyzer, which turns them into PAD bytes and rates the recording.
 */
#include "sources/WavFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

#include "keymaterial/PadAnalyzer.h"
#include "platform/File.h"
#include "platform/OpenSized.h"
#include "platform/Utf8Path.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

// Little-endian stores and loads, low byte first as RIFF requires, whatever the host's byte order;
// Put16 of 0x1234 gives 34 12.
void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t Get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

bool IdIs(const uint8_t* at, const char* id) { return std::memcmp(at, id, 4) == 0; }

}  // namespace

WavHeader EmptyRecordingHeader() noexcept {
    WavHeader h;
    h.riffSize = 37;
    h.formatSize = 16;
    h.formatTag = 1;
    h.channels = 1;
    h.sampleRate = 22050;
    h.bitsPerSample = 16;
    // 16-bit mono gives 2 bytes per frame, so byteRate is 2 * 22050 = 44100 bytes per second, the
    // same figure as kLeadInBytes.
    h.blockAlign = static_cast<uint16_t>(h.bitsPerSample / 8 * h.channels);
    h.byteRate = h.blockAlign * h.sampleRate;
    h.dataSize = 0;
    return h;
}

WavHeaderBytes EncodeWavHeader(const WavHeader& header) noexcept {
    WavHeaderBytes b{};
    std::memcpy(&b[0], "RIFF", 4);
    Put32(&b[4], header.riffSize);
    std::memcpy(&b[8], "WAVE", 4);
    std::memcpy(&b[12], "fmt ", 4);
    Put32(&b[16], header.formatSize);
    Put16(&b[20], header.formatTag);
    Put16(&b[22], header.channels);
    Put32(&b[24], header.sampleRate);
    Put32(&b[28], header.byteRate);
    Put16(&b[32], header.blockAlign);
    Put16(&b[34], header.bitsPerSample);
    std::memcpy(&b[36], "data", 4);
    Put32(&b[40], header.dataSize);
    return b;
}

bool IsWavFileName(const std::filesystem::path& path) {
    // Only the last four bytes of the UTF-8 name are compared, lowered one byte at a time, so
    // "x.WAV" matches.
    std::string name = Utf8FromPath(path.filename());
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".wav";
}

Status ReadWav(const std::filesystem::path& path, SecureSamples& samples, int32_t count) {
    // Emptied first, so every failure below returns with no samples held.
    samples.Release();
    if (count < 0) {
        return err::kIllegalCall;
    }
    File file;
    int64_t size = 0;
    if (Status s = OpenSized(file, path, FileMode::kRead, size); s != err::kOk) {
        return s;
    }
    if (size < wav::kMinimumFileSize) {
        return wav::kNotAccepted;
    }

    // Everything the header checks and the search for "data" can look at lies
    // in the first kDataSearchLimit + 8 bytes; the minimum size guarantees them.
    std::array<uint8_t, wav::kDataSearchLimit + 8> head{};
    std::size_t got = 0;
    if (Status s = file.Read(head, got); s != err::kOk) {
        return s;
    }
    if (got != head.size()) {
        return err::kInputPastEnd;  // the file shrank while being read
    }

    if (!IdIs(&head[0], "RIFF") || !IdIs(&head[8], "WAVE")) {
        return wav::kNotAccepted;
    }
    // The RIFF size counts everything after its own eight bytes, so a 50000-byte file must carry
    // 49992.
    if (static_cast<int64_t>(Get32(&head[4])) != size - 8) {
        return wav::kBadLength;
    }
    // The format chunk is taken to be 16 bytes long whatever its size field says.
    if (!IdIs(&head[12], "fmt ") || Get16(&head[20]) != 1 || Get16(&head[34]) != 16 ||
        Get16(&head[22]) != 1 || Get32(&head[24]) != 22050) {
        return wav::kNotAccepted;
    }

    // Byte by byte from offset 36 through a four-byte window, so that chunks
    // between "fmt " and "data" are passed over.
    std::size_t next = 36;  // 0-based offset of the next byte to read
    std::array<uint8_t, 4> window{};
    auto windowIsData = [&] { return std::memcmp(window.data(), "data", 4) == 0; };
    // In a canonical file the window holds bytes 36..39 after four passes and next is 40: the
    // chunk starts at 36, its size is at 40 and its samples at 44. The limit stops the scan with
    // next at 999, so the furthest size field read ends at byte 1002, inside the 1008-byte head.
    while (static_cast<int64_t>(next) + 1 < wav::kDataSearchLimit && !windowIsData()) {
        window = {window[1], window[2], window[3], head[next]};
        ++next;
    }
    if (!windowIsData()) {
        return wav::kNotAccepted;
    }
    const std::size_t chunk = next - 4;
    const uint32_t dataSize = Get32(&head[chunk + 4]);
    const int64_t dataStart = static_cast<int64_t>(chunk) + 8;

    // The data chunk must run exactly to the end of the file.
    if (static_cast<int64_t>(dataSize) != size - dataStart) {
        return wav::kBadLength;
    }
    if (dataSize % 2 != 0) {
        return wav::kOddDataSize;
    }
    // For count 1000 the data chunk needs at least 44100 + 2000 = 46100 bytes.
    if (wav::kLeadInBytes + 2 * static_cast<int64_t>(count) > static_cast<int64_t>(dataSize)) {
        return wav::kTooFewSamples;
    }

    if (Status s = samples.Resize(static_cast<std::size_t>(count)); s != err::kOk) {
        return s;
    }
    // Skips the header and the lead-in second, which is byte 44 + 44100 = 44144 in a canonical
    // file.
    if (Status s = file.Seek(dataStart + wav::kLeadInBytes); s != err::kOk) {
        samples.Release();
        return s;
    }
    std::array<uint8_t, 65536> chunkBytes;
    std::size_t done = 0;
    Status status = err::kOk;
    while (done < samples.size()) {
        // At most 64 KiB per pass; 40000 samples take 65536 bytes (32768 samples) and then 14464.
        std::size_t want = std::min(chunkBytes.size(), 2 * (samples.size() - done));
        status = file.Read(std::span<uint8_t>(chunkBytes.data(), want), got);
        if (status == err::kOk && got != want) {
            status = err::kInputPastEnd;
        }
        if (status != err::kOk) {
            break;
        }
        for (std::size_t i = 0; i < want; i += 2) {
            samples[done++] = static_cast<int16_t>(Get16(&chunkBytes[i]));
        }
    }
    // The staging buffer held sample bytes, so it is wiped whether the loop finished or broke off.
    Wipe(chunkBytes.data(), chunkBytes.size());
    if (status != err::kOk) {
        samples.Release();
        return status;
    }
    return file.Close();
}

Status CheckWavFile(const std::filesystem::path& path, std::span<uint8_t> pad,
                    cPADanalyzer& analyzer) {
    Wipe(pad);
    // ReadWav takes an int32 count, so a larger PAD could not be passed on.
    if (pad.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return err::kOverflow;
    }
    // The low bytes of the samples are key material: wiped on every way out.
    SecureSamples samples;
    Status status = ReadWav(path, samples, static_cast<int32_t>(pad.size()));
    if (status != err::kOk) {
        return status;
    }
    // An empty PAD cannot be rated: the analyzer would keep its old figures.
    if (pad.empty() || analyzer.AnalyzeSamples(samples.span(), pad) != err::kOk) {
        Wipe(pad);
        return wav::kAnalysisFailed;
    }
    return analyzer.CheckRecording();
}

int64_t WavMinimumFileSize(int64_t padSize) noexcept {
    int64_t seconds = padSize / wav::kLeadInSamples;
    // The sample count is rounded up to whole seconds unless it is already a multiple of one.
    // 30000 gives 44100 samples and 45 + 88200 + 44100 = 132345 bytes. 22050 gives 45 + 44100 +
    // 44100 = 88245 bytes.
    int64_t n = padSize % wav::kLeadInSamples == 0 ? padSize : wav::kLeadInSamples * (seconds + 1);
    return 45 + 2 * n + wav::kLeadInBytes;
}

}  // namespace keymill
