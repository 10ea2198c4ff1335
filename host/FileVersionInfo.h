#pragma once
// The version record of an executable: the VS_VERSIONINFO resource of a PE
// file, read byte by byte so it works the same on every platform. The file
// comes from outside, so every offset and length in it is checked against the
// bytes actually read before it is followed.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Status.h"

namespace keymill {

// The string values the record may carry, in the order the reader keeps them.
enum class VersionString : int {
    CompanyName,
    FileDescription,
    FileVersion,
    InternalName,
    OriginalFilename,
    LegalCopyright,
    ProductName,
    ProductVersion,
    Comments,
    System,
};
inline constexpr int kVersionStringCount = static_cast<int>(VersionString::System) + 1;
[[nodiscard]] std::string_view VersionStringName(VersionString which);

// One entry of the record's translation table.
struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
    friend bool operator==(const VersionTranslation&, const VersionTranslation&) = default;
};

// Everything the version resource holds, as parsed from its bytes.
struct VersionResource {
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    std::vector<VersionTranslation> translations;
    struct StringTable {
        std::string key;  // eight hexadecimal digits: language then code page
        std::vector<std::pair<std::string, std::string>> values;  // name, text (UTF-8)
    };
    std::vector<StringTable> stringTables;
};

// Load's own verdicts (negative, next to the runtime error numbers).
namespace version_error {
inline constexpr Status kNotExecutable = -1;     // no PE image
inline constexpr Status kNoVersionRecord = -2;   // no version resource in it
inline constexpr Status kDamagedRecord = -3;     // a version resource that cannot be read
inline constexpr Status kTooLarge = -4;          // larger than the reader accepts
}  // namespace version_error

// A message for a status of Load; the runtime error text for positive ones.
[[nodiscard]] std::string VersionErrorText(Status status);

// The largest file the reader looks into; a host executable is far smaller.
inline constexpr int64_t kMaxExecutableSize = 64 * 1024 * 1024;

// Finds the version resource of a PE image and parses it. 0, or one of the
// version_error verdicts.
[[nodiscard]] Status ReadVersionResource(std::span<const uint8_t> image, VersionResource& out);

// Only the VS_VERSIONINFO block (as it lies in the resource section).
[[nodiscard]] Status ParseVersionInfoBlock(std::span<const uint8_t> block, VersionResource& out);

// A language identifier written as one to four hexadecimal digits, either case
// ("0407" -> 0x0407), as string table keys and the command line give it.
[[nodiscard]] std::optional<uint16_t> ParseLanguageId(std::string_view digits);

class C_FILE_VERSION_INFO {
public:
    static constexpr std::size_t kMaxValueLength = 255;  // characters
    static constexpr uint16_t kGermanLanguage = 0x0407;

    void SetFileName(const std::filesystem::path& path) { path_ = path; }
    [[nodiscard]] const std::filesystem::path& FileName() const { return path_; }

    // Reads the record: 1 on success, 0 when the file cannot be read or has
    // none (LastStatus tells why). The translation is the one set explicitly,
    // otherwise the first of the record's translation table, otherwise its
    // first string table.
    [[nodiscard]] int32_t Load();
    [[nodiscard]] Status LastStatus() const { return status_; }

    // Loads; when the file description comes back empty, chooses the German
    // translation and loads again (a host built only with German texts may
    // still name another language first).
    [[nodiscard]] int32_t LoadWithGermanRetry();

    // Chooses the translation by language; its code page comes from the
    // record (the translation table first, then the string tables).
    void SetLanguage(uint16_t language) { language_ = language; }

    // The translation in use as eight upper-case hexadecimal digits, language
    // first ("040704E4"); empty before a successful load.
    [[nodiscard]] const std::string& Translation() const { return translation_; }
    [[nodiscard]] const std::vector<VersionTranslation>& Translations() const {
        return resource_.translations;
    }
    // The whole record as read, with every string table.
    [[nodiscard]] const VersionResource& Resource() const { return resource_; }

    // Each at most 255 characters; empty when the record lacks it.
    [[nodiscard]] const std::string& Value(VersionString which) const;
    [[nodiscard]] const std::string& CompanyName() const { return Value(VersionString::CompanyName); }
    [[nodiscard]] const std::string& FileDescription() const {
        return Value(VersionString::FileDescription);
    }
    [[nodiscard]] const std::string& FileVersion() const { return Value(VersionString::FileVersion); }
    [[nodiscard]] const std::string& InternalName() const {
        return Value(VersionString::InternalName);
    }
    [[nodiscard]] const std::string& OriginalFilename() const {
        return Value(VersionString::OriginalFilename);
    }
    [[nodiscard]] const std::string& LegalCopyright() const {
        return Value(VersionString::LegalCopyright);
    }
    [[nodiscard]] const std::string& ProductName() const { return Value(VersionString::ProductName); }
    [[nodiscard]] const std::string& ProductVersion() const {
        return Value(VersionString::ProductVersion);
    }
    [[nodiscard]] const std::string& Comments() const { return Value(VersionString::Comments); }
    [[nodiscard]] const std::string& System() const { return Value(VersionString::System); }

    // The numeric versions of the fixed part: major, minor, build, revision.
    [[nodiscard]] const std::array<uint16_t, 4>& FileVersionNumbers() const {
        return resource_.fileVersion;
    }
    [[nodiscard]] const std::array<uint16_t, 4>& ProductVersionNumbers() const {
        return resource_.productVersion;
    }

private:
    void Clear();

    std::filesystem::path path_;
    std::optional<uint16_t> language_;
    Status status_ = err::kOk;
    VersionResource resource_;
    std::string translation_;
    std::array<std::string, kVersionStringCount> values_;
};

}  // namespace keymill
