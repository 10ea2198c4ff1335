#pragma once
// Tessarin's passphrase file "vel.phr": 84 bytes holding the identifier of the
// PAD the passphrases belong to and up to eight check values (entries A..H).
//
//   offset 0      format byte: 0 plain, 1 scrambled
//   offset 1..3   plain: zero; scrambled: three seed bytes, each 1..255
//   offset 4..11  PAD identifier
//   offset 12+9k  entry k: state byte (255 used, 0 free), 8-byte check value
//
// In the scrambled form the check values of used entries are XOR-ed with a
// stream of the program generator seeded from bytes 0..3; a free entry's value
// bytes are always zero. The file is always written scrambled, and always as a
// whole new file renamed over the old one, so an interrupted save never leaves
// a damaged file behind.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "keymaterial/VelScEngine.h"
#include "platform/Status.h"

namespace keymill {

using CheckValueBytes = std::array<uint8_t, 8>;

// The longest of the random pauses between the three seed bytes of a write,
// so that the time of day they are seeded from has moved on. Tests that write
// many files pass none.
struct PhrSeedTiming {
    std::chrono::milliseconds firstPause{15};
    std::chrono::milliseconds secondPause{20};
};

class C_VEL_PHRFILE {
public:
    static constexpr std::size_t kFileSize = 84;
    static constexpr int kEntryCount = 8;
    static constexpr uint8_t kUsed = 255;
    static constexpr uint8_t kFree = 0;
    static constexpr int32_t kFirstLetter = 'A';  // entry letters are 'A'..'H'

    // Load verdicts.
    static constexpr Status kWrongLength = -1;
    static constexpr Status kPlainHeaderNotZero = -2;
    static constexpr Status kUnknownFormat = -3;
    static constexpr Status kBadStateByte = -4;
    static constexpr Status kOtherPad = -5;
    static constexpr Status kNoUsedEntry = -6;

    void SetPath(const std::filesystem::path& path) { path_ = path; }
    void SetSeedTiming(const PhrSeedTiming& timing) noexcept { seedTiming_ = timing; }
    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

    // The entry that takes a first passphrase: 'B'.
    [[nodiscard]] static constexpr int32_t FirstPassphraseLetter() noexcept { return 'B'; }

    // Where the engine writes the check value of a new passphrase.
    [[nodiscard]] std::span<uint8_t, 8> PendingCheckValue() noexcept { return pending_; }

    [[nodiscard]] int32_t UsedEntryCount() const noexcept;

    // Reads the file into the object. 0; 52 empty path; 53 no such file; 75 a
    // folder, loop of links or anything else that is no regular file; -1 the
    // file is not 84 bytes long; -2 plain format with non-zero header bytes; -3
    // unknown format byte; -4 a state byte other than 0 or 255; otherwise the
    // error number of a failed open or read. A failed load takes nothing over.
    [[nodiscard]] Status Load();

    // Load, then require the identifier of `pad` (-5 when it differs) and at
    // least one used entry (-6). On success the object counts as loaded.
    [[nodiscard]] Status LoadForPad(const PadRecord& pad);

    // Takes the identifier of `pad`; when it differs from the stored one the
    // file is saved with it, entries unchanged. 0 or an error number; 5 when the
    // object does not hold the file's entries (LoadForPad has not succeeded), so
    // an unread file's passphrases are never overwritten.
    [[nodiscard]] Status UpdatePadId(const PadRecord& pad);

    // Frees all entries; when the pending check value is not all zero and
    // `letter` is 'A' or 'B' that entry becomes used with it. Saves the file with
    // the identifier of `pad`. 0 or an error number; on failure the object and
    // the file stay as they were.
    [[nodiscard]] Status ResetToOneEntry(const PadRecord& pad, int32_t letter);

    // Writes the object's entries with the current identifier, scrambled with
    // fresh seed bytes. 0; 52 empty path; otherwise the error number of the
    // write, with the old file untouched.
    [[nodiscard]] Status Save();

    [[nodiscard]] bool Loaded() const noexcept { return loaded_; }
    // The format byte of the file last read.
    [[nodiscard]] uint8_t Format() const noexcept { return format_; }
    [[nodiscard]] const PadId& StoredPadId() const noexcept { return storedId_; }
    [[nodiscard]] const PadId& CurrentPadId() const noexcept { return currentId_; }
    // Entries by index 0..7 (A..H).
    [[nodiscard]] bool EntryUsed(int index) const noexcept { return states_[index] == kUsed; }
    [[nodiscard]] const CheckValueBytes& EntryValue(int index) const noexcept {
        return values_[index];
    }

    // The 84 bytes for the given content and seed bytes (format 1). Exposed so
    // the layout can be checked without the timing of fresh seed bytes.
    [[nodiscard]] static std::array<uint8_t, kFileSize> Compose(
        const std::array<uint8_t, 3>& seed, const PadId& id,
        const std::array<uint8_t, kEntryCount>& states,
        const std::array<CheckValueBytes, kEntryCount>& values);

private:
    [[nodiscard]] Status Write(const PadId& id, const std::array<uint8_t, kEntryCount>& states,
                               const std::array<CheckValueBytes, kEntryCount>& values);

    std::filesystem::path path_;
    PhrSeedTiming seedTiming_;
    bool loaded_ = false;
    uint8_t format_ = 0;
    PadId storedId_{};
    PadId currentId_{};
    CheckValueBytes pending_{};
    std::array<uint8_t, kEntryCount> states_{};
    std::array<CheckValueBytes, kEntryCount> values_{};
};

}  // namespace keymill
