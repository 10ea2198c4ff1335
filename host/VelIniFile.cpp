/*
 * Loads a settings file into a value store. The bytes are decoded as UTF-16LE or Windows-1252 into
 * UTF-8 and split into lines, and the non-empty, non-comment lines above the first [Favorites]
 * header are read as key=value settings. C_VEL_INI_DATA keeps one integer per VelIniKey in
 * values_, indexed through kKeys, plus the link label and a maximum passphrase length that has no
 * key. The store must be connected and initialised before Load. Load resets the store only after
 * the file has been read and split, stores file values raw, and repairs the passphrase lengths
 * last.
 */
#include "host/VelIniFile.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "host/TextEncoding.h"
#include "platform/File.h"
#include "platform/Wipe.h"

namespace keymill {

namespace {

// Row of kKeys. A key's row is found by its enum value, so kKeys must keep the enum's order, or
// names and defaults attach to the wrong settings.
struct KeyInfo {
    std::string_view name;
    int32_t defaultValue;
};

// Same order as VelIniKey. Language's default is replaced by the one given at
// initialisation.
constexpr KeyInfo kKeys[kVelIniKeyCount] = {
    {"EncryptKeyLen", 16},
    {"EncryptKeyLenFree", 8},
    {"SaveDelAfterEncrypt", 1},
    {"SaveDelAfterEncryptRound", 1},
    {"SaveDelAfterDecrypt", 1},
    {"SaveDelAfterDecryptRound", 0},
    {"SaveDelAfterEncryptHD", 1},
    {"SaveDelAfterEncryptHDRound", 1},
    {"SaveDelMenuRound", 1},
    {"ViewSplash", 1},
    {"StartWinMode", 1},
    {"MainWithoutButtons", 0},
    {"SendToLink", 0},
    {"SendToLinkDelete", 0},
    {"DesktopLink", 0},
    {"DesktopLinkDelete", 0},
    {"ViewMsgReady", 0},
    {"ViewStatusMB", 0},
    {"WinTopMost", 0},
    {"PhraseMinLen", 6},
    {"FavWinWidth", 284},
    {"FavWinHeight", 120},
    {"ProgramTimer", 0},
    {"ProcessCancel", 1},
    {"EnableProcessCancel", 1},
    {"ChecksumPad", 0},
    {"PADinfo", 0},
    {"FileTimeStamp", 0},
    {"StarterMode", 0},
    {"ADFS", 0},
    {"MSG_EXCLUDED_SYSTEM_FILES", 0},
    {"Language", -1},
};

// Checked before the integer names, because VelIniKeyFromName has no entry for it.
constexpr std::string_view kLinkLabelName = "LinkLabel";
constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

// Returns a view into the caller's text; the view is empty when the text is all blanks.
std::string_view Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Trimmed, without a leading byte-order mark, comments blanked.
std::string_view CleanLine(std::string_view line) {
    line = Trim(line);
    // UTF-16 text decodes a U+FEFF to these three bytes. They are removed at the start of any
    // line, and blanks after them are trimmed again.
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        line = Trim(line.substr(kByteOrderMark.size()));
    }
    // Only a line starting with ";" is a comment. A ";" further on stays in the value, where
    // LeadingNumber stops at it.
    if (!line.empty() && line.front() == ';') {
        return {};
    }
    return line;
}

// Compares only the first eleven characters, with ASCII letters folded, so "[FAVORITES]" and
// "[Favorites] extra" both count as the header.
bool IsFavoritesHeader(std::string_view line) {
    constexpr std::string_view kHeader = "[favorites]";
    if (line.size() < kHeader.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kHeader.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kHeader[i]) {
            return false;
        }
    }
    return true;
}

// An optional sign and the digits that follow; the rest is ignored, no digits
// give 0, values beyond 32 bits are held at the nearest limit.
int32_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    constexpr int64_t kCeiling = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The digits are capped at 2^31 so that long strings cannot overflow int64, and that cap
        // lets a minus sign reach INT32_MIN. "-99999999999" gives -2147483648, "+3000000000" is
        // clamped to 2147483647, and "12abc" gives 12.
        value = std::min(value * 10 + (text[i] - '0'), kCeiling);
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Splits at CR LF, and also at a lone LF or CR, so a file that passed through
// another system's editor still reads line by line.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    // The test is <=, so text that ends in a line break still visits a final empty line, and empty
    // text visits one empty line: "a\r\nb\n" yields "a", "b" and "".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, end - start));
        start = end + 1;
        // CR LF is one break; LF CR counts as two, with an empty line between them.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
}

// No range check: key must be one of the enumerators.
std::string_view NameOf(VelIniKey key) { return kKeys[static_cast<int>(key)].name; }

}  // namespace

std::string_view VelIniKeyName(VelIniKey key) { return NameOf(key); }

int32_t VelIniKeyDefault(VelIniKey key) { return kKeys[static_cast<int>(key)].defaultValue; }

std::optional<VelIniKey> VelIniKeyFromName(std::string_view name) {
    for (int i = 0; i < kVelIniKeyCount; ++i) {
        if (kKeys[i].name == name) {
            return static_cast<VelIniKey>(i);
        }
    }
    return std::nullopt;
}

bool LooksLikeUtf16Le(const uint8_t* bytes, std::size_t size) {
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return true;
    }
    // Without a byte-order mark, a zero byte anywhere after the first two marks the text as
    // UTF-16LE, because each ASCII character there has a zero high byte. Two bytes without FF FE
    // give false.
    return size > 2 && std::find(bytes + 2, bytes + size, uint8_t{0}) != bytes + size;
}

// ---- C_VEL_INI_DATA -----------------------------------------------------------

int32_t C_VEL_INI_DATA::Integer(VelIniKey key) const { return values_[static_cast<int>(key)]; }

void C_VEL_INI_DATA::SetInteger(VelIniKey key, int32_t value) {
    // Only PhraseMinLen is checked, and only against the bounds, not against PhraseMaxLen.
    if (key == VelIniKey::PhraseMinLen && (value < lowerBound_ || value > upperBound_)) {
        return;
    }
    StoreRaw(key, value);
}

// Skips the check in SetInteger; Load calls EnforcePhraseBounds after storing.
void C_VEL_INI_DATA::StoreRaw(VelIniKey key, int32_t value) {
    values_[static_cast<int>(key)] = value;
}

void C_VEL_INI_DATA::SetPhraseMaxLen(int32_t value) {
    if (value >= lowerBound_ && value <= upperBound_) {
        phraseMaxLen_ = value;
    }
}

void C_VEL_INI_DATA::SetLinkLabel(std::string_view label) {
    // Works on code points, so truncation never splits a UTF-8 sequence and the limit counts
    // characters, not bytes. With a maximum of 10, "  a/b  " becomes "a_b", and an empty label
    // falls back to the program name, which is then replaced and truncated the same way.
    std::u32string text = DecodeUtf8(Trim(label));
    if (text.empty()) {
        text = DecodeUtf8(programName_);
    }
    for (char32_t& c : text) {
        if (std::u32string_view(U"\\/:*?<>|\"").find(c) != std::u32string_view::npos) {
            c = U'_';
        }
    }
    std::size_t limit = kLinkLabelLimit;
    // A maximum of zero or below leaves only kLinkLabelLimit.
    if (linkLabelMax_ > 0) {
        limit = std::min(limit, static_cast<std::size_t>(linkLabelMax_));
    }
    if (text.size() > limit) {
        text.resize(limit);
    }
    linkLabel_ = EncodeUtf8(text);
}

void C_VEL_INI_DATA::Initialize(std::string_view programName, int32_t linkLabelMaxLength,
                                int32_t languageDefault, int32_t phraseLengthLowerBound,
                                int32_t phraseLengthUpperBound, int32_t reserved) {
    programName_ = programName.empty() ? std::string(kDefaultProgramName) : std::string(programName);
    linkLabelMax_ = linkLabelMaxLength;
    languageDefault_ = languageDefault;
    // Bounds given the wrong way round are swapped, so lowerBound_ <= upperBound_ holds from here
    // on.
    lowerBound_ = std::min(phraseLengthLowerBound, phraseLengthUpperBound);
    upperBound_ = std::max(phraseLengthLowerBound, phraseLengthUpperBound);
    reserved_ = reserved;
    initialized_ = true;
    // Called last, because ResetToDefaults reads the bounds, the language default, the program
    // name and the link label maximum set above.
    ResetToDefaults();
}

void C_VEL_INI_DATA::ResetToDefaults() {
    for (int i = 0; i < kVelIniKeyCount; ++i) {
        values_[i] = kKeys[i].defaultValue;
    }
    values_[static_cast<int>(VelIniKey::Language)] = languageDefault_;
    // The default minimum may not lie inside bounds chosen differently.
    int32_t& minimum = values_[static_cast<int>(VelIniKey::PhraseMinLen)];
    // With bounds 8..20 the table's default of 6 becomes 8; with bounds 2..4 it becomes 4.
    minimum = std::clamp(minimum, lowerBound_, upperBound_);
    phraseMaxLen_ = upperBound_;
    SetLinkLabel({});
}

void C_VEL_INI_DATA::EnforcePhraseBounds() {
    int32_t& minimum = values_[static_cast<int>(VelIniKey::PhraseMinLen)];
    if (minimum < lowerBound_ || minimum > upperBound_) {
        minimum = lowerBound_;
    }
    if (phraseMaxLen_ < lowerBound_ || phraseMaxLen_ > upperBound_) {
        phraseMaxLen_ = upperBound_;
    }
    // Each value is repaired on its own, and then a swap restores minimum <= maximum. With lower 6
    // and upper 64, a minimum of 30 and a maximum of 10 end as 10 and 30. Both lie within the
    // bounds before the swap, so they stay within after it.
    if (minimum > phraseMaxLen_) {
        std::swap(minimum, phraseMaxLen_);
    }
}

// ---- C_VEL_INIFILE ------------------------------------------------------------

void C_VEL_INIFILE::SetFile(const std::filesystem::path& path, int32_t mode) {
    path_ = path;
    mode_ = mode;
    // A new file makes any earlier load stale; the mode is checked only by Load.
    loaded_ = false;
}

Status C_VEL_INIFILE::Load() {
    // Cleared first, so every failure below leaves Loaded() false; the store is untouched until
    // ResetToDefaults further down.
    loaded_ = false;
    if (data_ == nullptr || !data_->IsInitialized()) {
        return err::kObject;
    }
    if (path_.empty()) {
        return err::kBadFileNameOrNumber;
    }
    if (mode_ != kModeAnsi && mode_ != kModeDetect && mode_ != kModeUtf16) {
        return err::kBadFileMode;
    }
    if (!FileExists(path_)) {
        return err::kFileNotFound;
    }
    int64_t size = 0;
    if (Status s = FileSize(path_, size); s != err::kOk) {
        return s;
    }
    if (size > kMaxFileSize) {
        return kFileTooLarge;
    }
    std::vector<uint8_t> bytes;
    std::string text;
    // Settings are not secret, but the lines are blanked before release all
    // the same, as everything read from the host's folder is.
    struct Blank {
        std::vector<uint8_t>& bytes;
        std::string& text;
        // Runs on every return from here on. Declared after bytes and text, it is destroyed before
        // them, so their contents are wiped before their buffers are freed.
        ~Blank() {
            Wipe(bytes.data(), bytes.size());
            Wipe(text.data(), text.size());
        }
    } blank{bytes, text};

    if (Status s = ReadWholeFile(path_, bytes, kMaxFileSize); s != err::kOk) {
        // An out-of-memory result while the file still exists is reported as too large; any other
        // failure passes through unchanged.
        return s == err::kOutOfMemory && FileExists(path_) ? kFileTooLarge : s;
    }
    bool utf16 = mode_ == kModeUtf16 ||
                 (mode_ == kModeDetect && LooksLikeUtf16Le(bytes.data(), bytes.size()));
    // The file's byte-order mark only names the encoding; a further one may
    // still stand at the start of a line and is removed there.
    std::size_t skip = utf16 && bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    try {
        text = utf16 ? Utf16LeToUtf8(bytes.data() + skip, bytes.size() - skip)
                     : Windows1252ToUtf8(std::string_view(
                           reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }

    // Settings come only from the lines above the first [Favorites] header; a
    // file without one holds no settings the program may trust.
    std::vector<std::string_view> settings;
    bool headerFound = false;
    try {
        // Lines after the header are still visited but ignored. The views in settings point into
        // text, which must stay unchanged until they are applied.
        ForEachLine(text, [&](std::string_view raw) {
            if (headerFound) {
                return;
            }
            std::string_view line = CleanLine(raw);
            if (IsFavoritesHeader(line)) {
                headerFound = true;
                return;
            }
            if (!line.empty()) {
                settings.push_back(line);
            }
        });
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }

    // Drops earlier values, whether from a previous load or from SetInteger. A file without the
    // header still loads with success and holds only defaults.
    data_->ResetToDefaults();
    if (headerFound) {
        for (std::string_view line : settings) {
            // The first "=" splits the line, so a value may itself hold "=". A later line with the
            // same key overwrites an earlier one.
            std::size_t eq = line.find('=');
            if (eq == std::string_view::npos) {
                continue;
            }
            // The key runs up to and including the "=", so a blank before the
            // "=" makes it a different key.
            std::string_view key = line.substr(0, eq);
            std::string_view value = Trim(line.substr(eq + 1));
            // An empty value keeps the default instead of storing 0.
            if (value.empty()) {
                continue;
            }
            if (key == kLinkLabelName) {
                data_->SetLinkLabel(value);
            } else if (std::optional<VelIniKey> k = VelIniKeyFromName(key)) {
                // "Language=2 ; note" stores 2, because LeadingNumber stops at the first
                // non-digit.
                data_->StoreRaw(*k, LeadingNumber(value));
            }
        }
    }
    data_->EnforcePhraseBounds();
    loaded_ = true;
    return err::kOk;
}

}  // namespace keymill
