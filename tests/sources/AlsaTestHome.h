#pragma once
// Sound capture without a sound card: a temporary HOME whose .asoundrc makes
// ALSA's "default" capture device play a file of raw samples (S16_LE, mono).
// ALSA reads the configuration when a device is opened after the previous
// one was closed, so each object applies to the recordings made while it lives.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace keymill::test {

// Samples whose least significant bits spell `bytes` (eight samples a byte,
// most significant bit first), after one second of samples whose bytes would
// all be 0xFF. Each one-second buffer has two spare samples at its end.
inline std::vector<int16_t> NoiseSpelling(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(22050, 0x0101);
    std::size_t inBuffer = 0;
    for (uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            samples.push_back(static_cast<int16_t>(((samples.size() * 977u) & 0x3FFEu) |
                                                   ((b >> bit) & 1u)));
        }
        inBuffer += 8;
        if (inBuffer == 22048) {
            samples.push_back(1);
            samples.push_back(1);
            inBuffer = 0;
        }
    }
    return samples;
}

class AlsaTestHome {
public:
    // The default device plays `noise`, then silence.
    explicit AlsaTestHome(const std::vector<int16_t>& noise) {
        const auto raw = dir_ / "NOISE.raw";
        std::vector<uint8_t> bytes;
        bytes.reserve(noise.size() * 2);
        for (int16_t s : noise) {
            bytes.push_back(static_cast<uint8_t>(s));
            bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        }
        WriteBytes(raw, bytes);
        Install("pcm.!default { type file; slave.pcm \"null\"; file \"/dev/null\"; infile \"" +
                raw.string() + "\"; format \"raw\" }\n");
    }

    // The default device names a device that does not exist.
    static AlsaTestHome MissingDevice() {
        return AlsaTestHome("pcm.!default { type plug; slave.pcm \"no_such_keymill_device\" }\n",
                            0);
    }

    AlsaTestHome(AlsaTestHome&& other) = delete;
    AlsaTestHome(const AlsaTestHome&) = delete;
    AlsaTestHome& operator=(const AlsaTestHome&) = delete;
    ~AlsaTestHome() {
        Restore("HOME", oldHome_);
        Restore("XDG_CONFIG_HOME", oldConfig_);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }

private:
    AlsaTestHome(const std::string& asoundrc, int) { Install(asoundrc); }

    void Install(const std::string& asoundrc) {
        WriteText(dir_ / ".asoundrc", asoundrc);
        oldHome_ = Get("HOME");
        oldConfig_ = Get("XDG_CONFIG_HOME");
        setenv("HOME", dir_.path().c_str(), 1);
        // The per-user file under XDG_CONFIG_HOME is read after ~/.asoundrc.
        setenv("XDG_CONFIG_HOME", (dir_ / ".config").c_str(), 1);
    }

    static std::optional<std::string> Get(const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }

    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    TempDir dir_;
    std::optional<std::string> oldHome_;
    std::optional<std::string> oldConfig_;
};

}  // namespace keymill::test
