// Writes the seed corpus of every fuzz target, made here by code rather than
// kept as files: keymill-fuzz-seeds OUTDIR makes OUTDIR/<target>/seed-N.
// Each seed is a well-formed input (or a near miss) in the input layout the
// target documents, so the fuzzers start from the formats' real structure.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/TextEncoding.h"
#include "host/VelPhrFile.h"
#include "sources/WavFile.h"
#include "tools/pe/PeWriter.h"

using namespace keymill;
using Bytes = std::vector<uint8_t>;

namespace {

// Set by main before any generator runs; every seed goes into a subfolder named after its target.
std::filesystem::path outRoot;
// Counts seeds whose stream was in a failed state after writing; main turns any nonzero count into
// exit status 1.
int failures = 0;

// create_directories is the throwing overload, so a folder error ends the program, while a failed
// open or write is only counted. Truncation lets a rerun overwrite the same seed-N.
void Put(std::string_view target, int n, const Bytes& bytes) {
    const auto folder = outRoot / std::string(target);
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / ("seed-" + std::to_string(n)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        ++failures;
    }
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A linear congruential generator wrapping mod 2^32 through unsigned overflow. Only the top byte
// of each state is used, since the low bits of such a generator repeat quickly. The same state
// always gives the same bytes.
Bytes Noise(std::size_t n, uint32_t state) {
    Bytes b(n);
    for (auto& x : b) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<uint8_t>(state >> 24);
    }
    return b;
}

void VelIni() {
    const std::string ini =
        "[Options]\r\nLanguage=1\r\nPhraseMinLen=8\r\nLinkLabel=Tessarin \"Pro\"\r\n"
        "EncryptKeyLen=40\r\n[Favorites]\r\nC:\\Daten\\Brief.txt\r\n";
    // The fuzz_vel_ini target reads data[0] % 4 as the mode and the rest as the file, so seed 1 is
    // mode 1 and seed 2 is mode 0.
    Put("fuzz_vel_ini", 1, Cat({1}, Text(ini)));
    Put("fuzz_vel_ini", 2,
        Cat({0}, Text("Language=0\nPhraseMinLen=3\nLinkLabel=Gr\xFC\xDF"
                      "e\n[FAVORITES]\n")));
    // Mode 2, followed by the UTF-16LE byte order mark 0xFF 0xFE and the converted text.
    Bytes utf16 = {2, 0xFF, 0xFE};
    for (uint8_t b : Utf8ToUtf16Le(
             "Language=2\r\nLinkLabel=Schl\xC3\xBCssel \xE2\x82\xAC\r\n[Favorites]\r\n")) {
        utf16.push_back(b);
    }
    Put("fuzz_vel_ini", 3, utf16);
    // Values the loaded settings must bring back within the passphrase bounds that the target
    // checks.
    Put("fuzz_vel_ini", 4, Cat({1}, Text("\xEF\xBB\xBFLanguage=65\r\nPhraseMinLen=100\r\n")));
}

void VelPhr() {
    // Seeds 1 and 3 come from Compose, the first with only entry 1 used and the third with every
    // entry used. Their seed bytes are all nonzero, as the target requires of a written file.
    PadId id{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, C_VEL_PHRFILE::kEntryCount> states{};
    std::array<CheckValueBytes, C_VEL_PHRFILE::kEntryCount> values{};
    states[1] = C_VEL_PHRFILE::kUsed;
    values[1] = {9, 8, 7, 6, 5, 4, 3, 2};
    auto scrambled = C_VEL_PHRFILE::Compose({17, 200, 3}, id, states, values);
    Put("fuzz_vel_phr", 1, Bytes(scrambled.begin(), scrambled.end()));
    // Bytes laid out by hand rather than by Compose, with the right length but content that was
    // never scrambled.
    Bytes plain(C_VEL_PHRFILE::kFileSize, 0);
    std::copy(id.begin(), id.end(), plain.begin() + 4);
    plain[12] = C_VEL_PHRFILE::kUsed;
    std::fill(plain.begin() + 13, plain.begin() + 21, 0x42);
    Put("fuzz_vel_phr", 2, plain);
    states.fill(C_VEL_PHRFILE::kUsed);
    auto full = C_VEL_PHRFILE::Compose({255, 1, 128}, id, states, values);
    Put("fuzz_vel_phr", 3, Bytes(full.begin(), full.end()));
}

void VersionInfo() {
    // The leading byte is how % 4 in the target: 0 is Load, 1 sets a language first, 2 uses
    // LoadWithGermanRetry, and 3 parses a bare block.
    Put("fuzz_version_info", 1, Cat({0}, pe::ImageWithVersion(pe::HostRecord(4, 2))));
    Put("fuzz_version_info", 2,
        Cat({1}, pe::ImageWithVersion(pe::HostRecord(5, 1, 0x0407), pe::ImageFormat::kPe32Plus)));
    pe::VersionRecord noTable = pe::HostRecord(3, 0);
    noTable.translations.clear();
    noTable.stringTables.front().key = "040904b0";
    Put("fuzz_version_info", 3, Cat({2}, pe::ImageWithVersion(noTable)));
    Put("fuzz_version_info", 4, Cat({3}, pe::VersionInfoBlock(pe::HostRecord(1, 7))));
    // An image with no resources, so the load should fail and the target checks that nothing was
    // left behind.
    Put("fuzz_version_info", 5, Cat({0}, pe::ImageWithoutResources()));
}

void TextEncodings() {
    // The target reads every seed through UTF-8, UTF-16LE and Windows-1252 alike; these only give
    // each path a starting point.
    Put("fuzz_text_encoding", 1, Text("Schl\xC3\xBCssel \xE2\x82\xAC \xF0\x9F\x94\x91 ok"));
    Put("fuzz_text_encoding", 2,
        Utf8ToUtf16Le("Gr\xC3\xBC\xC3\x9F"
                      "e \xF0\x9F\x94\x91"));
    Put("fuzz_text_encoding", 3,
        Text("\x80\x81\x8D\x9F\xA0\xFF\xC3\x28\xED\xA0\x80\xF4\x90\x80\x80"));
    Put("fuzz_text_encoding", 4,
        {0x00, 0xD8, 0x41, 0x00, 0x00, 0xDC, 0x3D, 0xD8, 0x11, 0xDD, 0x7F});
}

// The WAV target's layout: two bytes of file length beyond 32704, two of PAD
// size, then the file's head.
Bytes WavInput(std::size_t fileSize, std::size_t padSize, const Bytes& head) {
    // The inverse of the target's fileSize = kMinimumFileSize - 64 + 16-bit value. Only the low 16
    // bits are written, and fileSize below kMinimumFileSize - 64 would wrap.
    const std::size_t extra = fileSize - (static_cast<std::size_t>(wav::kMinimumFileSize) - 64);
    Bytes b{static_cast<uint8_t>(extra), static_cast<uint8_t>(extra >> 8),
            static_cast<uint8_t>(padSize), static_cast<uint8_t>(padSize >> 8)};
    return Cat(b, head);
}

void Wav() {
    const std::size_t pad = 1000;
    const std::size_t fileSize = 44 + static_cast<std::size_t>(wav::kLeadInBytes) + 2 * pad + 200;
    WavHeader h = EmptyRecordingHeader();
    // A canonical 44-byte header whose data chunk fills the rest of the file, the same header the
    // target insists must be accepted.
    h.riffSize = static_cast<uint32_t>(fileSize - 8);
    h.dataSize = static_cast<uint32_t>(fileSize - 44);
    auto header = EncodeWavHeader(h);
    Put("fuzz_wav", 1,
        WavInput(fileSize, pad, Cat(Bytes(header.begin(), header.end()), Noise(64, 1))));

    // A "LIST" chunk between "fmt " and "data" that the search passes over.
    Bytes head(header.begin(), header.begin() + 36);
    // Bytes 0..35 of a canonical header end just before the "data" chunk. This chunk's size of 8
    // covers "INFO" plus the four letters that follow it.
    const Bytes list = Cat(Text("LIST"), {8, 0, 0, 0, 'I', 'N', 'F', 'O', 'a', 'b', 'c', 'd'});
    head = Cat(head, list);
    // Whatever follows the head and the 8-byte chunk header: with a 52-byte head, dataSize =
    // fileSize - 60.
    h.dataSize = static_cast<uint32_t>(fileSize - head.size() - 8);
    const Bytes data =
        Cat(Text("data"), {static_cast<uint8_t>(h.dataSize), static_cast<uint8_t>(h.dataSize >> 8),
                           static_cast<uint8_t>(h.dataSize >> 16), 0});
    Put("fuzz_wav", 2, WavInput(fileSize, 300, Cat(head, data)));
    // A capture file of the recorder: its trailing byte makes the sizes disagree.
    WavHeader capture = EmptyRecordingHeader();
    capture.riffSize = static_cast<uint32_t>(fileSize - 8);
    capture.dataSize = static_cast<uint32_t>(fileSize - 45);
    auto captureHeader = EncodeWavHeader(capture);
    Put("fuzz_wav", 3, WavInput(fileSize, pad, Bytes(captureHeader.begin(), captureHeader.end())));
}

void RandomFiles() {
    // The target reads data[0] | data[1] << 8 as the PAD size and compares it with the remaining
    // length; these three seeds sit below, above and exactly on that limit.
    Put("fuzz_random_file", 1, Cat({0, 1}, Noise(300, 7)));     // 256-byte PAD from 300 bytes
    Put("fuzz_random_file", 2, Cat({0xE8, 3}, Noise(999, 9)));  // 1000 wanted, one short
    Put("fuzz_random_file", 3, Cat({64, 0}, Bytes(64, 0x55)));  // exactly the size, flat
}

// FuzzedDataProvider takes the numbers from the end of the input and the
// replies from the front, each ended by a backslash and one more character.
Bytes GeneratorInput(const std::vector<std::string>& replies, const Bytes& stream, bool linesOnly,
                     uint16_t requested, uint8_t chunk) {
    // A backslash inside a reply is doubled so that FuzzedDataProvider reads it back as one
    // backslash; a backslash followed by any other byte ends the reply.
    Bytes b;
    for (const auto& reply : replies) {
        for (char c : reply) {
            b.push_back(static_cast<uint8_t>(c));
            if (c == '\\') {
                b.push_back('\\');
            }
        }
        b.push_back('\\');
        b.push_back('|');
    }
    b = Cat(b, stream);
    // Read from the end, the first byte taken is chunk - 1, then linesOnly, then the two bytes of
    // requested, with the high byte read first.
    b.push_back(static_cast<uint8_t>(requested));
    b.push_back(static_cast<uint8_t>(requested >> 8));
    b.push_back(linesOnly ? 1 : 0);
    // Stored as one less than the chunk, so a chunk of 1 is written as 0.
    b.push_back(static_cast<uint8_t>(chunk - 1));
    return b;
}

// The first reply is empty. Seed 2 streams more bytes than requested, seed 3 puts a surplus line
// in the second reply, seed 4 refuses the fifth command with no stream, and seed 5 has no replies
// and mixed line endings.
void Generator() {
    const std::vector<std::string> good = {
        "",           "OK: TRNG-2000\r\n", "OK: 1.4\r\n", "OK: delay 10\r\n", "OK: bytes 512\r\n",
        "OK: rnd\r\n"};
    Put("fuzz_generator", 1, GeneratorInput(good, Noise(512, 3), false, 512, 64));
    Put("fuzz_generator", 2, GeneratorInput(good, Noise(700, 5), false, 512, 7));
    auto extraLine = good;
    extraLine[1] = "OK: TRNG-2000\r\nOK: surplus\r\n";
    Put("fuzz_generator", 3, GeneratorInput(extraLine, Noise(512, 11), false, 512, 13));
    auto refused = good;
    refused[4] = "ERR: bytes\r\n";
    Put("fuzz_generator", 4, GeneratorInput(refused, {}, false, 100, 1));
    Put("fuzz_generator", 5,
        GeneratorInput({}, Cat(Text("OK: a\r\n\r\nB\rC\n"), Bytes(600, 'x')), true, 0, 5));
}

}  // namespace

// Exit status 2 on wrong usage, 1 if any seed failed to write, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: keymill-fuzz-seeds OUTDIR\n");
        return 2;
    }
    outRoot = argv[1];
    VelIni();
    VelPhr();
    VersionInfo();
    TextEncodings();
    Wav();
    RandomFiles();
    Generator();
    if (failures != 0) {
        std::fprintf(stderr, "keymill-fuzz-seeds: %d seed files could not be written\n", failures);
        return 1;
    }
    return 0;
}
