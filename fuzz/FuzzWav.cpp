// A WAV file activated as random numbers. The reader refuses files under
// 32 KiB, so an input is the file's head (header, chunks, "data") plus its
// total length; the rest of the file is filled with a fixed noise, which
// keeps inputs small while the header fields can still match the length.
// PAD sizes stay below 30000 bytes: the checks do not depend on the size,
// and the analysis of larger ones would only slow the run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "fuzz/ScratchFile.h"
#include "keymaterial/PadAnalyzer.h"
#include "sources/WavFile.h"

using namespace keymill;

namespace {

constexpr std::size_t kLargestFile = static_cast<std::size_t>(wav::kMinimumFileSize) - 64 + 0xFFFF;

// The file is `head` followed by the same noise at every offset. Writing tens
// of kilobytes for every input would cost more than the reader itself, so the
// scratch file is kept and only the bytes that differ from the last input's
// are written.
std::filesystem::path WriteWav(const uint8_t* head, std::size_t headSize, std::size_t fileSize) {
    static const std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> bytes(kLargestFile);
        uint32_t state = 0x9E3779B9u;
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        return bytes;
    }();
    static const auto path = fuzz::ScratchPath("input.wav");
    static std::size_t lastSize = 0;
    static std::size_t lastHead = 0;
    if (lastSize == 0) {
        fuzz::WriteScratch("input.wav", noise.data(), 0);
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    auto put = [&](std::size_t from, const uint8_t* bytes, std::size_t count) {
        file.seekp(static_cast<std::streamoff>(from));
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    };
    if (fileSize > lastSize) {
        put(lastSize, noise.data() + lastSize, fileSize - lastSize);
    }
    if (lastHead > headSize) {
        const std::size_t end = std::min(lastHead, fileSize);
        put(headSize, noise.data() + headSize, end - std::min(end, headSize));
    }
    put(0, head, headSize);
    file.close();
    if (!file) {
        fuzz::Fail("the WAV scratch file could not be written");
    }
    if (fileSize < lastSize) {
        std::filesystem::resize_file(path, fileSize);
    }
    lastSize = fileSize;
    lastHead = headSize;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // Bytes 0..1: file length beyond the minimum; 2..3: PAD size (samples wanted).
    const std::size_t fileSize = static_cast<std::size_t>(wav::kMinimumFileSize) - 64 +
                                 static_cast<std::size_t>(data[0] | data[1] << 8);
    const std::size_t padSize = static_cast<std::size_t>(data[2] | data[3] << 8) % 30000;
    const uint8_t* head = data + 4;
    const std::size_t headSize = std::min(size - 4, fileSize);

    const auto path = WriteWav(head, headSize, fileSize);

    std::vector<uint8_t> pad(padSize, 0xA5);
    cPADanalyzer analyzer;
    const Status status = CheckWavFile(path, pad, analyzer);
    if (status > 0) {
        fuzz::Fail("a readable file gave a runtime error");
    }
    if (status == wav::kNotAccepted || status == wav::kBadLength || status == wav::kOddDataSize ||
        status == wav::kTooFewSamples || status == wav::kAnalysisFailed) {
        if (std::any_of(pad.begin(), pad.end(), [](uint8_t b) { return b != 0; })) {
            fuzz::Fail("a refused file left bytes in the PAD buffer");
        }
    }
    if (status == wav::kNotAccepted &&
        fileSize >= static_cast<std::size_t>(wav::kMinimumFileSize) && headSize >= 44) {
        // A canonical header that fits the file must be taken.
        const auto canonical = EncodeWavHeader([&] {
            WavHeader h = EmptyRecordingHeader();
            h.riffSize = static_cast<uint32_t>(fileSize - 8);
            h.dataSize = static_cast<uint32_t>(fileSize - 44);
            return h;
        }());
        if (std::equal(canonical.begin(), canonical.end(), head)) {
            fuzz::Fail("a canonical header was not accepted");
        }
    }
    return 0;
}
