// keymill-sample-media PATH [SECONDS]: writes a small sample recording (16-bit
// PCM mono WAV at 22050 Hz: a rising chirp with a little noise) to try the
// "Prepare multimedia file" source without a file of one's own. Integer
// arithmetic only, so the same arguments give the same bytes on every machine.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/File.h"

namespace {

constexpr uint32_t kRate = 22050;
constexpr int64_t kStartHz = 200;
constexpr int64_t kEndHz = 4000;

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

// A parabola through the sine's zeros and peaks, on a 32-bit phase: about half
// full scale (+-16384).
int32_t Sine(uint32_t phase) {
    const auto u = static_cast<int64_t>(static_cast<int32_t>(phase));
    const int64_t a = u < 0 ? -u : u;
    return static_cast<int32_t>((u * ((int64_t{1} << 31) - a)) >> 46);
}

std::vector<uint8_t> MakeWav(uint32_t seconds) {
    const uint32_t frames = kRate * seconds;
    const uint32_t dataBytes = frames * 2;
    std::vector<uint8_t> wav;
    wav.reserve(44 + dataBytes);
    PutTag(wav, "RIFF");
    PutLe(wav, 36 + dataBytes, 4);
    PutTag(wav, "WAVE");
    PutTag(wav, "fmt ");
    PutLe(wav, 16, 4);
    PutLe(wav, 1, 2);          // PCM
    PutLe(wav, 1, 2);          // mono
    PutLe(wav, kRate, 4);      // samples per second
    PutLe(wav, kRate * 2, 4);  // bytes per second
    PutLe(wav, 2, 2);          // block size
    PutLe(wav, 16, 2);         // bits per sample
    PutTag(wav, "data");
    PutLe(wav, dataBytes, 4);

    uint32_t phase = 0;
    uint32_t noise = 0x2545F491u;
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t hz = kStartHz + (kEndHz - kStartHz) * i / frames;
        phase += static_cast<uint32_t>((hz << 32) / kRate);
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int32_t sample = Sine(phase) + static_cast<int32_t>(noise % 1025) - 512;
        PutLe(wav, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(sample))), 2);
    }
    return wav;
}

constexpr char kUsage[] =
    "usage: keymill-sample-media PATH [SECONDS (1..60, default 8)]\n"
    "Writes a sample recording (16-bit PCM mono WAV, 22050 Hz) as PATH.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    // Any other option is a mistake, never a file name: "./-x" names such a file.
    const bool option = argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0';
    if (argc < 2 || argc > 3 || option) {
        if (option) {
            std::cerr << "keymill-sample-media: unknown option '" << argv[1] << "'\n";
        }
        std::cerr << kUsage;
        return 2;
    }
    uint32_t seconds = 8;
    if (argc == 3) {
        char* end = nullptr;
        long value = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || value < 1 || value > 60) {
            std::cerr << "SECONDS must be a whole number from 1 to 60\n";
            return 2;
        }
        seconds = static_cast<uint32_t>(value);
    }
    const std::vector<uint8_t> wav = MakeWav(seconds);
    if (keymill::Status s = keymill::WriteFileAtomically(argv[1], wav); s != keymill::err::kOk) {
        std::cerr << "keymill-sample-media: " << keymill::ErrorText(s) << ": " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
