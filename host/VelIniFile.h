#pragma once
// Tessarin's settings file "vel.ini": the reader C_VEL_INIFILE and the value
// store C_VEL_INI_DATA. Keymill reads the file once at start-up, mainly to
// follow the user's language choice; it never writes it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Status.h"

namespace keymill {

// The integer settings, in the order the file format lists them. LinkLabel is
// the one text setting and has its own accessors.
enum class VelIniKey : int {
    EncryptKeyLen,
    EncryptKeyLenFree,
    SaveDelAfterEncrypt,
    SaveDelAfterEncryptRound,
    SaveDelAfterDecrypt,
    SaveDelAfterDecryptRound,
    SaveDelAfterEncryptHD,
    SaveDelAfterEncryptHDRound,
    SaveDelMenuRound,
    ViewSplash,
    StartWinMode,
    MainWithoutButtons,
    SendToLink,
    SendToLinkDelete,
    DesktopLink,
    DesktopLinkDelete,
    ViewMsgReady,
    ViewStatusMB,
    WinTopMost,
    PhraseMinLen,
    FavWinWidth,
    FavWinHeight,
    ProgramTimer,
    ProcessCancel,
    EnableProcessCancel,
    ChecksumPad,
    PADinfo,
    FileTimeStamp,
    StarterMode,
    ADFS,
    MSG_EXCLUDED_SYSTEM_FILES,
    Language,
};
inline constexpr int kVelIniKeyCount = static_cast<int>(VelIniKey::Language) + 1;

// The key as written in the file ("EncryptKeyLen", …) and its default.
[[nodiscard]] std::string_view VelIniKeyName(VelIniKey key);
[[nodiscard]] int32_t VelIniKeyDefault(VelIniKey key);
// The integer setting with exactly this name (case matters); nullopt for
// unknown names and for "LinkLabel".
[[nodiscard]] std::optional<VelIniKey> VelIniKeyFromName(std::string_view name);

class C_VEL_INI_DATA {
public:
    static constexpr std::string_view kDefaultProgramName = "Tessarin";
    static constexpr int32_t kLinkLabelLimit = 64;

    // Getters of what the initialisation fixed.
    [[nodiscard]] const std::string& ProgramName() const { return programName_; }
    [[nodiscard]] int32_t PhraseLengthLowerBound() const { return lowerBound_; }
    [[nodiscard]] int32_t PhraseLengthUpperBound() const { return upperBound_; }

    // Integer settings. Setting PhraseMinLen outside the passphrase bounds is
    // ignored; the others take any value.
    [[nodiscard]] int32_t Integer(VelIniKey key) const;
    void SetInteger(VelIniKey key, int32_t value);

    // The settings the application reads, by name.
    [[nodiscard]] int32_t Language() const { return Integer(VelIniKey::Language); }
    void SetLanguage(int32_t value) { SetInteger(VelIniKey::Language, value); }
    [[nodiscard]] int32_t PhraseMinLen() const { return Integer(VelIniKey::PhraseMinLen); }
    void SetPhraseMinLen(int32_t value) { SetInteger(VelIniKey::PhraseMinLen, value); }
    // The maximum passphrase length has no key; it starts at the upper bound.
    // Values outside the bounds are ignored.
    [[nodiscard]] int32_t PhraseMaxLen() const { return phraseMaxLen_; }
    void SetPhraseMaxLen(int32_t value);

    [[nodiscard]] const std::string& LinkLabel() const { return linkLabel_; }
    // Trimmed; empty gives the program name; characters a file name may not
    // hold become "_"; at most the initialised maximum (when positive) and at
    // most 64 characters are kept.
    void SetLinkLabel(std::string_view label);

    // Fixes the program name ("Tessarin" when empty), the longest link label
    // (0: only the overall limit), the default of Language, the passphrase
    // length bounds (swapped when given the wrong way round) and a reserved
    // value that is only kept; then every setting takes its default.
    // Start-up calls it with ("Tessarin", 0, -1, 6, 64, 0).
    void Initialize(std::string_view programName, int32_t linkLabelMaxLength,
                    int32_t languageDefault, int32_t phraseLengthLowerBound,
                    int32_t phraseLengthUpperBound, int32_t reserved);
    [[nodiscard]] bool IsInitialized() const { return initialized_; }
    [[nodiscard]] int32_t Reserved() const { return reserved_; }

    // Every setting back to its default.
    void ResetToDefaults();
    // Minimum outside the bounds becomes the lower bound, maximum outside them
    // the upper bound; a minimum above the maximum swaps the two.
    void EnforcePhraseBounds();

private:
    friend class C_VEL_INIFILE;
    // Stores a value read from the file as it stands; bounds come afterwards.
    void StoreRaw(VelIniKey key, int32_t value);

    bool initialized_ = false;
    std::string programName_{kDefaultProgramName};
    int32_t linkLabelMax_ = 0;
    int32_t languageDefault_ = -1;
    int32_t lowerBound_ = 6;
    int32_t upperBound_ = 64;
    int32_t reserved_ = 0;
    std::array<int32_t, kVelIniKeyCount> values_{};
    int32_t phraseMaxLen_ = 64;
    std::string linkLabel_{kDefaultProgramName};
};

class C_VEL_INIFILE {
public:
    // How the file's bytes are decoded.
    static constexpr int32_t kModeAnsi = 0;    // the ANSI code page (Windows-1252)
    static constexpr int32_t kModeDetect = 1;  // UTF-16LE or ANSI, decided by the content
    static constexpr int32_t kModeUtf16 = 2;   // UTF-16LE
    static constexpr int64_t kMaxFileSize = 10 * 1024 * 1024;
    // Load's own verdict for a file above kMaxFileSize.
    static constexpr Status kFileTooLarge = -6;

    // The store receives the values; it must outlive the reader's use.
    void Connect(C_VEL_INI_DATA* data) { data_ = data; }
    void SetFile(const std::filesystem::path& path, int32_t mode);

    // 0, or: 99 no initialised store connected, 52 empty path, 53 no such
    // file, 54 unknown mode, -6 file too large, or the error of a failed read.
    [[nodiscard]] Status Load();
    [[nodiscard]] bool Loaded() const { return loaded_; }

private:
    C_VEL_INI_DATA* data_ = nullptr;
    std::filesystem::path path_;
    int32_t mode_ = kModeDetect;
    bool loaded_ = false;
};

// Whether the bytes of a settings file are UTF-16LE: they begin with FF FE, or
// a byte after the first two is zero.
[[nodiscard]] bool LooksLikeUtf16Le(const uint8_t* bytes, std::size_t size);

}  // namespace keymill
