/*
 * Turns the first passphrase into the engine's passphrase block and fits the passphrase file to a
 * newly loaded PAD. InstallPassphraseFile loads the PAD into the engine. For Variant 2 it runs a
 * phraseCheck_class worker through RunPhraseCheck; its Main converts the passphrase to
 * Windows-1252 one character at a time, builds the block, and has the engine write the check value
 * into the file's pending slot before the file is reset. Variant 1 only updates the identifier.
 * Every code-page copy and block is wiped after use.
 */
#include "host/PassphraseInstall.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "host/TextEncoding.h"
#include "keymaterial/ProgramRandom.h"
#include "platform/File.h"
#include "platform/Utf8Path.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 1 for a byte that starts
// none, which the conversion then refuses.
std::size_t SequenceLength(char lead) {
    auto b = static_cast<uint8_t>(lead);
    // Example: "é" is C3 A9; 0xC3 & 0xE0 is 0xC0, so 2. ASCII bytes and continuation bytes (0x80
    // to 0xBF) give 1.
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// The first (at most 64) characters of `utf8` as Windows-1252 bytes in `out`;
// their count in `count`. Converts one character at a time so that no copy of
// the passphrase is left in freed heap memory (single characters stay inside
// the string objects). 0 or 93.
Status ToCodePage(std::string_view utf8, std::array<uint8_t, phrase::kMaxCharacters>& out,
                  std::size_t& count) {
    count = 0;
    std::size_t i = 0;
    // Characters after the 64th are not converted and do not cause a refusal.
    while (i < utf8.size() && count < phrase::kMaxCharacters) {
        // The clamp keeps substr inside the text when a sequence is cut off at the end; the
        // conversion then gets the incomplete sequence.
        std::size_t length = std::min(SequenceLength(utf8[i]), utf8.size() - i);
        std::optional<std::string> one = Utf8ToWindows1252(utf8.substr(i, length));
        // Each character must become exactly one byte; anything else is refused.
        bool ok = one.has_value() && one->size() == 1;
        if (ok) {
            out[count++] = static_cast<uint8_t>((*one)[0]);
        }
        if (one.has_value()) {
            Wipe(one->data(), one->size());
        }
        if (!ok) {
            // `out` may still hold the bytes of earlier characters; callers wipe it.
            return Index(Msg::kPassphraseUnicode);
        }
        i += length;
    }
    return err::kOk;
}

std::string MessageText(const MessageTextFunction& text, int32_t index) {
    return text ? text(index) : std::string{};
}

std::string SaveFailureDetail(const PassphraseInstallation& with, Status status) {
    std::string detail = Utf8FromPath(with.phrFile.Path());
    detail += phrase::kBreak;
    detail += phrase::kBreak;
    detail += MessageText(with.text, Index(Msg::kCantSave));
    detail += phrase::kBreak;
    detail += phrase::kBreak;
    detail += MessageText(with.text, Index(Msg::kSystemError));
    detail += ErrorText(status);
    return detail;
}

}  // namespace

void FirstPassphrase::OverwriteWithRandom() noexcept {
    ProgramRandom random;
    random.SeedFromTimeOfDay();
    SecureBuffer& bytes = text_.Buffer();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Between(1, 127) keeps every byte nonzero and in the single-byte range, so the text keeps
        // its length.
        bytes[i] = static_cast<uint8_t>(random.Between(1, 127));
    }
}

Status CheckPassphraseText(std::string_view utf8) {
    std::array<uint8_t, phrase::kMaxCharacters> bytes{};
    std::size_t count = 0;
    Status s = ToCodePage(utf8, bytes, count);
    // The whole array is wiped, including the bytes past `count`.
    Wipe(bytes.data(), bytes.size());
    return s;
}

Status HandPassphraseToEngine(C_VEL_SC_ENGINE& engine, const FirstPassphrase& passphrase) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::array<uint8_t, phrase::kMaxCharacters> p{};
    std::size_t n = 0;
    Status s = ToCodePage(passphrase.Utf8(), p, n);
    // An empty passphrase would make the modulo below divide by zero, so it is refused first.
    if (s == err::kOk && n == 0) {
        s = Index(Msg::kPassphraseTooShort);
    }
    if (s != err::kOk) {
        WipeWith(p.data(), p.size(), 255);
        return s;
    }
    std::array<uint8_t, phrase::kBlockSize> block{};
    std::copy_n(p.begin(), n, block.begin());
    // Example: n = 5 ("abcde") gives "abcde05" followed by "abcde" repeated to fill 64 bytes. For
    // n = 63, only '3' fits at byte 63. For n = 64, neither digit fits and the loop adds nothing.
    if (n <= 63) {
        block[n] = static_cast<uint8_t>(kHexDigits[n >> 4]);
    }
    if (n <= 62) {
        block[n + 1] = static_cast<uint8_t>(kHexDigits[n & 0x0F]);
    }
    for (std::size_t k = n + 2; k < block.size(); ++k) {
        block[k] = p[(k - n - 2) % n];
    }
    engine.SetPassphrase(block, static_cast<int32_t>(n));
    Wipe(block.data(), block.size());
    WipeWith(p.data(), p.size(), 255);
    return err::kOk;
}

void phraseCheck_class::Main() {
    // Runs on the worker thread. The status is stored before the result, so a refusal reads as
    // result 0 with the status set.
    Status s = HandPassphraseToEngine(engine_, passphrase_);
    passphraseStatus_.store(s);
    if (s != err::kOk) {
        taskResult_.store(0);
        return;
    }
    if (wipeAfterUse_ == 1) {
        // The passphrase is overwritten after the block has been handed over but before the check
        // value is computed.
        passphrase_.OverwriteWithRandom();
    }
    taskResult_.store(engine_.CheckValue(target_) == 1 ? 1 : 0);
}

int32_t RunPhraseCheck(C_VEL_SC_ENGINE& engine, FirstPassphrase& passphrase,
                       const PumpFunction& pump, int32_t mode, std::span<uint8_t, 8> target,
                       int32_t wipeAfterUse, Status* passphraseStatus) {
    phraseCheck_class task(engine, passphrase);
    task.SetMode(mode);
    task.SetCheckValueTarget(target);
    task.SetWipeAfterUse(wipeAfterUse);
    // If the thread does not start, the result is 0 and `passphraseStatus` is not written. The
    // caller's status then stays 0, which InstallPassphraseFile reports as an internal error.
    if (task.Start() != err::kOk) {
        return 0;
    }
    task.WaitWhileRunning(pump);
    std::this_thread::yield();
    if (passphraseStatus != nullptr) {
        *passphraseStatus = task.PassphraseStatus();
    }
    return task.Result();
}

Status InstallPassphraseFile(const PassphraseInstallation& with,
                             const std::filesystem::path& padPath, int32_t sizeOption,
                             std::string& detail) {
    // The loaded PAD's identifier goes into the shared PadRecord, which the passphrase file
    // updates below use.
    int32_t loaded = with.engine.LoadPad(padPath, with.padRecord.id);
    if (loaded != C_VEL_SC_ENGINE::kLoaded) {
        detail = Utf8FromPath(padPath);
        detail += phrase::kBreak;
        detail += phrase::kBreak;
        detail += MessageText(with.text, loaded == C_VEL_SC_ENGINE::kNoSuchFile
                                             ? Index(Msg::kFileNotFound)
                                             : Index(Msg::kCantLoad));
        return phrase::kInstallFailed;
    }

    if (sizeOption == phrase::kVariant2) {
        Status refused = err::kOk;
        // Mode 0 and wipe flag 1: the first passphrase is overwritten once its block is in the
        // engine.
        if (RunPhraseCheck(with.engine, with.firstPassphrase, with.pump, 0,
                           with.phrFile.PendingCheckValue(), 1, &refused) != 1) {
            if (refused != err::kOk) {
                // The only length this layer knows to ask for is one character.
                std::string text = MessageText(with.text, refused);
                detail.clear();
                for (std::size_t i = 0; i < text.size(); ++i) {
                    // Each "##" placeholder in the message becomes "1"; for example "##x" gives
                    // "1x".
                    if (text.compare(i, 2, "##") == 0) {
                        detail += '1';
                        ++i;
                    } else {
                        detail += text[i];
                    }
                }
            } else {
                detail = std::string(ErrorText(err::kIllegalCall));
                detail += phrase::kBreak;
                detail += phrase::kBreak;
                detail += MessageText(with.text, Index(Msg::kSystemError));
                detail += ErrorText(err::kInternal);
            }
            return phrase::kInstallFailed;
        }
        // Variant 2 rewrites the file with a single entry holding the check value just computed.
        Status s = with.phrFile.ResetToOneEntry(with.padRecord,
                                                C_VEL_PHRFILE::FirstPassphraseLetter());
        if (s != err::kOk) {
            detail = SaveFailureDetail(with, s);
            return phrase::kInstallFailed;
        }
        return err::kOk;
    }

    if (sizeOption == phrase::kVariant1) {
        // Variant 1 keeps the entries and changes only the PAD identifier.
        if (Status s = with.phrFile.UpdatePadId(with.padRecord); s != err::kOk) {
            detail = SaveFailureDetail(with, s);
            return phrase::kInstallFailed;
        }
        return err::kOk;
    }

    // Neither variant: nothing may be guessed about the passphrases.
    detail = std::string(ErrorText(err::kIllegalCall));
    return phrase::kInstallFailed;
}

}  // namespace keymill
