#pragma once
// Fitting the passphrase file to a newly written PAD. The engine loads the new
// PAD (which gives its identifier); then either only the identifier in the
// passphrase file changes (Variant 1, whose PAD renewal leaves the bytes the
// check values depend on alone) or the file is rewritten with the check value
// of one first passphrase (Variant 2). The check value is computed on a worker
// thread while the caller keeps its window alive, and the first passphrase is
// overwritten as soon as its passphrase block has been handed to the engine.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/MessageIndex.h"
#include "host/VelPhrFile.h"
#include "keymaterial/VelScEngine.h"
#include "keymaterial/WorkerThread.h"
#include "platform/SecretText.h"
#include "platform/SecureBuffer.h"
#include "platform/Status.h"

namespace keymill {

namespace phrase {
// Size options: the wizard's control identifiers of the two variants.
inline constexpr int32_t kVariant1 = 1101;
inline constexpr int32_t kVariant2 = 1102;

// The result of every failed installation; the detail text says why.
inline constexpr Status kInstallFailed = 51;

// Characters of a passphrase that count.
inline constexpr std::size_t kMaxCharacters = 64;
inline constexpr std::size_t kBlockSize = 64;

// Detail texts separate their parts with carriage returns only.
inline constexpr std::string_view kBreak = "\r";
}  // namespace phrase

// The catalogue's text of a message index in the current language.
using MessageTextFunction = std::function<std::string(int32_t index)>;

// The first passphrase of a Variant 2 installation, as the user typed it
// (UTF-8). Its memory is wiped whenever it is replaced or released.
class FirstPassphrase {
public:
    // Takes a new passphrase, wiping the previous one first. 0, or 7 when
    // memory runs out (the holder is empty then).
  [[nodiscard]] Status Set(std::string_view utf8) { return text_.Assign(utf8); }
  // Takes over a passphrase without a copy, wiping the previous one.
  void Take(SecretText&& text) noexcept { text_ = std::move(text); }
  // Wipes and empties.
  void Clear() noexcept { text_.Clear(); }

  [[nodiscard]] std::string_view Utf8() const noexcept { return text_.View(); }
  [[nodiscard]] bool Empty() const noexcept { return text_.empty(); }

  // Overwrites the passphrase in place with random characters from 1 to 127
  // from the program generator seeded from the time of day: the same number
  // of bytes, still valid text, never a 0 that would shorten it.
  void OverwriteWithRandom() noexcept;

private:
  SecretText text_;
};

// Whether a passphrase can be turned into Windows-1252 bytes: 0, or 93 when one
// of its first 64 characters has no place in that code page (or the text is not
// valid UTF-8). Such a passphrase is refused, never altered.
[[nodiscard]] Status CheckPassphraseText(std::string_view utf8);

// Builds the 64-byte passphrase block of the first passphrase and hands it to
// the engine with SetPassphrase; the block and the code-page copy are wiped
// afterwards. With p the passphrase's first (at most 64) characters as
// Windows-1252 bytes and n their count: bytes 0..n-1 are p, byte n and n+1 (as
// far as they fit) the two upper-case hex digits of n, the rest p repeated from
// its start. 0; 93 (see CheckPassphraseText) or 91 for an empty passphrase,
// which would leave nothing to repeat, without calling the engine.
[[nodiscard]] Status HandPassphraseToEngine(C_VEL_SC_ENGINE& engine,
                                            const FirstPassphrase& passphrase);

// The passphrase task: hands the first passphrase to the engine, optionally
// overwrites it, and lets the engine write the check value into the target.
class phraseCheck_class final : public WorkerThread {
public:
    phraseCheck_class(C_VEL_SC_ENGINE& engine, FirstPassphrase& passphrase)
        : engine_(engine), passphrase_(passphrase) {}
    ~phraseCheck_class() override { Join(); }

    // Kept for the callers that pass one; the run does not use it.
    void SetMode(int32_t mode) noexcept { mode_ = mode; }
    void SetCheckValueTarget(std::span<uint8_t, 8> target) noexcept { target_ = target; }
    // 1 when `flag` is 1, else 0.
    void SetWipeAfterUse(int32_t flag) noexcept { wipeAfterUse_ = flag == 1 ? 1 : 0; }

    // 1 when the engine wrote the check value.
    [[nodiscard]] int32_t Result() const noexcept { return taskResult_.load(); }
    // 0, or 91 / 93 when the passphrase was refused.
    [[nodiscard]] Status PassphraseStatus() const noexcept { return passphraseStatus_.load(); }
    [[nodiscard]] int32_t Mode() const noexcept { return mode_; }

protected:
    void Main() override;

private:
    C_VEL_SC_ENGINE& engine_;
    FirstPassphrase& passphrase_;
    int32_t mode_ = 0;
    std::array<uint8_t, 8> unsetTarget_{};
    std::span<uint8_t, 8> target_{unsetTarget_};
    int32_t wipeAfterUse_ = 0;
    std::atomic<int32_t> taskResult_{0};
    std::atomic<Status> passphraseStatus_{0};
};

// Runs one passphrase task and waits for it, pumping `pump` about every
// millisecond. Returns the task's result (1 = the check value is in `target`).
// `passphraseStatus`, when given, receives the task's passphrase status.
[[nodiscard]] int32_t RunPhraseCheck(C_VEL_SC_ENGINE& engine, FirstPassphrase& passphrase,
                                     const PumpFunction& pump, int32_t mode,
                                     std::span<uint8_t, 8> target, int32_t wipeAfterUse = 1,
                                     Status* passphraseStatus = nullptr);

// The long-lived objects an installation works with.
struct PassphraseInstallation {
    C_VEL_SC_ENGINE& engine;
    C_VEL_PHRFILE& phrFile;
    PadRecord& padRecord;
    FirstPassphrase& firstPassphrase;
    MessageTextFunction text;
    PumpFunction pump;
};

// Fits the passphrase file to the PAD just written at `padPath`. `sizeOption`
// is phrase::kVariant1 or phrase::kVariant2. 0 on success; 51 on any failure,
// with `detail` explaining it (parts separated by carriage returns):
//   the PAD path, then "File not found." or "Can't load file.";
//   "Illegal function call", "System error: Internal error" when no check value
//   came about, or the passphrase message (91, 93) when the passphrase was refused;
//   the passphrase file path, "Can't save file.", "System error: " and the error text.
// `detail` is left alone on success.
[[nodiscard]] Status InstallPassphraseFile(const PassphraseInstallation& with,
                                           const std::filesystem::path& padPath,
                                           int32_t sizeOption, std::string& detail);

}  // namespace keymill
