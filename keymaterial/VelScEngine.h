#pragma once
// The PAD engine: reads a full PAD file into its working memory and derives
// from the whole PAD image the 8-byte PAD identifier (which ties the passphrase
// file to one PAD) and the 8-byte check value of a passphrase (which the
// passphrase file stores). Both come from chains of XOR over PAD bytes at
// positions chosen by the evolving state.
//
// Calling order: AllocateWorkingMemory once; LoadPad; then for every check
// value SetPassphrase followed by one CheckValue, which clears the state again.
// The engine holds no lock: callers run one operation at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "keymaterial/WorkingMemory.h"

namespace keymill {

using PadId = std::array<uint8_t, 8>;

// The program's view of the loaded PAD file: the identifier the engine writes
// when it loads a PAD, read by the passphrase file and its installation.
struct PadRecord {
    PadId id{};
};

class C_VEL_SC_ENGINE {
public:
    // Bytes of a full PAD image; a longer file counts only up to here.
    static constexpr std::size_t kPadSize = 3293184;
    static constexpr std::size_t kStateSize = 96;
    static constexpr int32_t kMaxPassphraseLength = 64;

    // LoadPad results.
    static constexpr int32_t kLoaded = 1;
    static constexpr int32_t kNoSuchFile = -53;
    static constexpr int32_t kCannotRead = -51;
    static constexpr int32_t kTooShort = -5;

    C_VEL_SC_ENGINE() = default;
    C_VEL_SC_ENGINE(const C_VEL_SC_ENGINE&) = delete;
    C_VEL_SC_ENGINE& operator=(const C_VEL_SC_ENGINE&) = delete;
    ~C_VEL_SC_ENGINE() { (void)ReleaseWorkingMemory(); }

    // 1 / 0, see WorkingMemory::Allocate and Release.
    [[nodiscard]] int32_t AllocateWorkingMemory() { return memory_.Allocate(); }
    [[nodiscard]] int32_t ReleaseWorkingMemory();
    [[nodiscard]] int32_t LastError() const noexcept { return memory_.LastError(); }

    // Reads the first kPadSize bytes of the file at `path` and writes its PAD
    // identifier to `idOut`. 1 on success; -53 no file at the path; -51 the file
    // cannot be opened or read (or no working memory is held); -5 the file is
    // shorter than kPadSize. On failure `idOut` is untouched and no PAD is loaded
    // afterwards, so no check value comes from a half-read image.
    [[nodiscard]] int32_t LoadPad(const std::filesystem::path& path, std::span<uint8_t, 8> idOut);

    // Takes the passphrase block for the next CheckValue: the state is cleared and
    // receives the first min(size, 64) bytes of `block`. A passphrase length
    // outside 0..64 counts as 64.
    void SetPassphrase(std::span<const uint8_t> block, int32_t passphraseLength);

    // The check value of the state set by SetPassphrase (an all-zero state when
    // none was set since the last CheckValue) over the loaded PAD. 1 with the
    // value written to `out`; 0 when no PAD is loaded.
    [[nodiscard]] int32_t CheckValue(std::span<uint8_t, 8> out);

    [[nodiscard]] const std::filesystem::path& PadPath() const noexcept { return padPath_; }
    [[nodiscard]] bool PadLoaded() const noexcept { return padLoaded_; }
    [[nodiscard]] int32_t PassphraseLength() const noexcept { return passphraseLength_; }
    [[nodiscard]] const WorkingMemory& Memory() const noexcept { return memory_; }

private:
    WorkingMemory memory_;
    std::filesystem::path padPath_;
    bool padLoaded_ = false;
    int32_t passphraseLength_ = 0;
};

}  // namespace keymill
