/*
 * Reads and writes a fixed-size passphrase file for one pad. It holds a format byte and three seed
 * bytes, the pad id from offset 4, and from offset 12 entries indexed by letter, each a state byte
 * and eight value bytes. In format 1 the value bytes are XORed with a stream seeded from the first
 * four bytes; format 0 stores them plainly behind a zero header. Load validates everything before
 * copying into the members. LoadForPad adds the pad and used-entry checks that set loaded_, and
 * every write goes through Compose with fresh seed bytes.
 */
#include "host/VelPhrFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "keymaterial/ProgramRandom.h"
#include "platform/File.h"
#include "platform/OpenSized.h"

namespace keymill {

namespace {

constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kEntriesOffset = 12;
constexpr std::size_t kEntrySize = 9;

// XORs the stream over offsets 12..83 into the value bytes of every entry; the
// stream bytes that fall on state bytes are drawn but not applied. The same call
// scrambles and unscrambles.
void ApplyStream(std::array<uint8_t, C_VEL_PHRFILE::kFileSize>& bytes) {
    // The format byte is part of the little-endian seed: format 1 with seeds 1, 2 and 3 gives
    // 0x03020101. Compose and Load convert it to float the same way, so both draw the same stream.
    uint32_t header = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                      (static_cast<uint32_t>(bytes[2]) << 16) |
                      (static_cast<uint32_t>(bytes[3]) << 24);
    ProgramRandom stream(static_cast<float>(header));
    for (std::size_t offset = kEntriesOffset; offset < C_VEL_PHRFILE::kFileSize; ++offset) {
        // A byte is drawn for every offset, state bytes included, so each offset always meets the
        // same stream byte. Offset 21, for example, is the second entry's state byte and is left
        // as it is.
        uint8_t b = stream.Byte();
        if ((offset - kEntriesOffset) % kEntrySize != 0) {
            bytes[offset] = static_cast<uint8_t>(bytes[offset] ^ b);
        }
    }
}

// Three seed bytes 1..255, each from the generator freshly seeded from the time
// of day, with short random pauses so that the time has moved on between them.
std::array<uint8_t, 3> FreshSeedBytes(const PhrSeedTiming& timing) {
    // The two pause limits are used as milliseconds for the sleeps below.
    const int32_t longest[2] = {static_cast<int32_t>(timing.firstPause.count()),
                                      static_cast<int32_t>(timing.secondPause.count())};
    std::array<uint8_t, 3> seed{};
    ProgramRandom random;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        // Reseeding before each draw makes each byte depend on the time alone, which is why the
        // pauses come between draws.
        random.SeedFromTimeOfDay();
        seed[i] = static_cast<uint8_t>(random.Between(1, 255));
        // Pauses only between draws: two pauses for three bytes.
        if (i < 2) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(random.Between(0, longest[i])));
        }
    }
    return seed;
}

}  // namespace

int32_t C_VEL_PHRFILE::UsedEntryCount() const noexcept {
    return static_cast<int32_t>(std::count(states_.begin(), states_.end(), kUsed));
}

Status C_VEL_PHRFILE::Load() {
    if (path_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    // The open tells a missing file (53) from a folder or a loop of links (75).
    File file;
    int64_t size = 0;
    if (Status s = OpenSized(file, path_, FileMode::kRead, size); s != err::kOk) {
        return s;
    }
    // The size is checked before reading and the byte count after it, so a short read is rejected
    // as well.
    if (size != static_cast<int64_t>(kFileSize)) {
        return kWrongLength;
    }
    std::array<uint8_t, kFileSize> bytes{};
    std::size_t got = 0;
    if (Status s = file.Read(bytes, got); s != err::kOk) {
        return s;
    }
    (void)file.Close();
    if (got != kFileSize) {
        return kWrongLength;
    }

    uint8_t format = bytes[0];
    if (format == 0) {
        if (bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) {
            return kPlainHeaderNotZero;
        }
    } else if (format == 1) {
        ApplyStream(bytes);
    } else {
        return kUnknownFormat;
    }
    std::array<uint8_t, kEntryCount> states{};
    std::array<CheckValueBytes, kEntryCount> values{};
    // Free entries keep zero values, whatever the file holds in their value bytes. Any state byte
    // other than used or free rejects the file.
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        const uint8_t* entry = bytes.data() + kEntriesOffset + kEntrySize * e;
        states[e] = entry[0];
        if (states[e] != kUsed && states[e] != kFree) {
            return kBadStateByte;
        }
        if (states[e] == kUsed) {
            std::copy(entry + 1, entry + kEntrySize, values[e].begin());
        }
    }
    // Members change only here, after every check, so a failed load leaves the previous content in
    // place. loaded_ and currentId_ are not touched.
    format_ = format;
    std::copy(bytes.begin() + kIdOffset, bytes.begin() + kEntriesOffset, storedId_.begin());
    states_ = states;
    values_ = values;
    return err::kOk;
}

Status C_VEL_PHRFILE::LoadForPad(const PadRecord& pad) {
    loaded_ = false;
    // Set before loading, so it holds the requested pad even when the load fails.
    currentId_ = pad.id;
    if (Status s = Load(); s != err::kOk) {
        return s;
    }
    if (storedId_ != pad.id) {
        return kOtherPad;
    }
    if (UsedEntryCount() == 0) {
        return kNoUsedEntry;
    }
    loaded_ = true;
    return err::kOk;
}

Status C_VEL_PHRFILE::UpdatePadId(const PadRecord& pad) {
    if (!loaded_) {
        return err::kIllegalCall;
    }
    currentId_ = pad.id;
    // Rewrites the file only when the id differs; the entries stay as loaded, under new seed
    // bytes.
    if (currentId_ == storedId_) {
        return err::kOk;
    }
    return Save();
}

Status C_VEL_PHRFILE::ResetToOneEntry(const PadRecord& pad, int32_t letter) {
    std::array<uint8_t, kEntryCount> states{};
    std::array<CheckValueBytes, kEntryCount> values{};
    // An all-zero pending_ counts as unset. In that case, or for any letter other than A and B,
    // every entry is written free, and a later LoadForPad of this file returns kNoUsedEntry.
    const bool pendingSet =
        std::any_of(pending_.begin(), pending_.end(), [](uint8_t b) { return b != 0; });
    if (pendingSet && (letter == 'A' || letter == 'B')) {
        auto index = static_cast<std::size_t>(letter - kFirstLetter);
        states[index] = kUsed;
        values[index] = pending_;
    }
    // The file is written before any member changes, so a failed write leaves the object as it
    // was.
    if (Status s = Write(pad.id, states, values); s != err::kOk) {
        return s;
    }
    currentId_ = pad.id;
    states_ = states;
    values_ = values;
    loaded_ = true;
    return err::kOk;
}

Status C_VEL_PHRFILE::Save() { return Write(currentId_, states_, values_); }

std::array<uint8_t, C_VEL_PHRFILE::kFileSize> C_VEL_PHRFILE::Compose(
    const std::array<uint8_t, 3>& seed, const PadId& id,
    const std::array<uint8_t, kEntryCount>& states,
    const std::array<CheckValueBytes, kEntryCount>& values) {
    std::array<uint8_t, kFileSize> bytes{};
    bytes[0] = 1;
    std::copy(seed.begin(), seed.end(), bytes.begin() + 1);
    std::copy(id.begin(), id.end(), bytes.begin() + kIdOffset);
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        std::copy(values[e].begin(), values[e].end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(kEntriesOffset + kEntrySize * e + 1));
    }
    ApplyStream(bytes);
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        uint8_t* entry = bytes.data() + kEntriesOffset + kEntrySize * e;
        entry[0] = states[e];
        // Runs after the stream, so free entries are stored as zero bytes rather than stream
        // bytes.
        if (states[e] != kUsed) {
            std::fill(entry + 1, entry + kEntrySize, 0);
        }
    }
    return bytes;
}

Status C_VEL_PHRFILE::Write(const PadId& id, const std::array<uint8_t, kEntryCount>& states,
                            const std::array<CheckValueBytes, kEntryCount>& values) {
    if (path_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    // New seed bytes on every write, so the same entries give different file bytes each time.
    std::array<uint8_t, kFileSize> bytes = Compose(FreshSeedBytes(seedTiming_), id, states, values);
    // The new content goes to a temporary file renamed over the old one, so a
    // failure part-way leaves the previous passphrase file intact.
    if (Status s = WriteFileAtomically(path_, bytes); s != err::kOk) {
        return s;
    }
    // Updated only after the write has succeeded.
    storedId_ = id;
    format_ = 1;
    return err::kOk;
}

}  // namespace keymill
