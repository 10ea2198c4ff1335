/*
 * Reads version information from a Windows PE executable held in memory. It follows the headers
 * and section table to the resource directory, walks the resource tree to the first version
 * resource, and parses its VS_VERSIONINFO blocks into fixed versions, string tables and
 * translations. Bytes wraps every read in a bounds check, and each failure maps to one of the
 * version errors. C_FILE_VERSION_INFO::Load reads the file, picks one string table by language or
 * by the first translation, and copies the known string names, cut to a maximum length, into
 * values_. LoadWithGermanRetry repeats the load with a set language when no file description was
 * found.
 */
#include "host/FileVersionInfo.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "host/TextEncoding.h"
#include "platform/File.h"

namespace keymill {

namespace {

// Indexed by the integer value of VersionString in Value, VersionStringName and Load, so the order
// here decides which name each enum value reads.
constexpr std::string_view kStringNames[kVersionStringCount] = {
    "CompanyName",  "FileDescription", "FileVersion",    "InternalName", "OriginalFilename",
    "LegalCopyright", "ProductName",   "ProductVersion", "Comments",     "System"};

// Resource type id of version resources; it is compared only on the first level of the tree.
constexpr uint16_t kRtVersion = 16;
// On an entry's name, the bit marks a named entry. On its target, it marks a subdirectory rather
// than a data entry.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BDu;
// A resource tree has three levels (type, name, language); a fourth would only
// come from a damaged or hostile file.
constexpr int kMaxResourceDepth = 3;

// Little-endian reads that fail instead of leaving the buffer.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

    [[nodiscard]] std::size_t size() const { return data_.size(); }
    // Testing offset first and then subtracting means no sum can wrap. With size 10, offset 8 and
    // length 4, the test is 4 <= 2, which is false.
    [[nodiscard]] bool Has(uint64_t offset, uint64_t length) const {
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    [[nodiscard]] bool U16(uint64_t offset, uint16_t& value) const {
        if (!Has(offset, 2)) {
            return false;
        }
        const std::size_t i = static_cast<std::size_t>(offset);  // within the data: checked
        value = static_cast<uint16_t>(data_[i] | (data_[i + 1] << 8));
        return true;
    }
    [[nodiscard]] bool U32(uint64_t offset, uint32_t& value) const {
        if (!Has(offset, 4)) {
            return false;
        }
        const std::size_t i = static_cast<std::size_t>(offset);  // within the data: checked
        value = static_cast<uint32_t>(data_[i]) | (static_cast<uint32_t>(data_[i + 1]) << 8) |
                (static_cast<uint32_t>(data_[i + 2]) << 16) |
                (static_cast<uint32_t>(data_[i + 3]) << 24);
        return true;
    }
    // A range that does not fit gives an empty span, never a partial one.
    [[nodiscard]] std::span<const uint8_t> Slice(uint64_t offset, uint64_t length) const {
        return Has(offset, length) ? data_.subspan(static_cast<std::size_t>(offset),
                                                   static_cast<std::size_t>(length))
                                   : std::span<const uint8_t>();
    }

private:
    std::span<const uint8_t> data_;
};

// Taken from the 40-byte section header entries, at offsets 12, 16 and 20.
struct Section {
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
};

// The file bytes from `rva` to the end of its section's raw data, or nothing
// when no section holds it.
std::span<const uint8_t> MapRva(const Bytes& file, std::span<const uint8_t> image,
                                const std::vector<Section>& sections, uint32_t rva) {
    for (const Section& s : sections) {
        // The rva must fall in [virtualAddress, virtualAddress + rawSize). With virtualAddress
        // 0x1000, rawSize 0x200 and rva 0x1100, delta is 0x100, and the span runs from rawPointer
        // + 0x100 for at most 0x100 bytes, cut at the file's end.
        if (rva < s.virtualAddress || uint64_t{rva} - s.virtualAddress >= s.rawSize) {
            continue;
        }
        uint64_t delta = uint64_t{rva} - s.virtualAddress;
        uint64_t offset = uint64_t{s.rawPointer} + delta;
        if (offset >= file.size()) {
            return {};
        }
        uint64_t length = std::min<uint64_t>(s.rawSize - delta, file.size() - offset);
        // Both lie within the file, whose size is a size_t.
        return image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    }
    return {};
}

// Follows the resource tree from a directory at `offset` (relative to the
// resource section) to the first data entry below it, choosing the entry with
// id `wantedId` on the first level.
Status FindResourceData(const Bytes& res, uint32_t offset, int depth, uint32_t& dataEntry) {
    // Also ends a tree whose targets loop back on themselves: the walk stops with a damaged record
    // instead of recursing without end.
    if (depth >= kMaxResourceDepth) {
        return version_error::kDamagedRecord;
    }
    uint16_t named = 0;
    uint16_t ids = 0;
    // A directory header holds the named-entry count at 12 and the id-entry count at 14, with
    // 8-byte entries from 16. An unreadable root means no version record; a deeper one means
    // damage.
    if (!res.U16(uint64_t{offset} + 12, named) || !res.U16(uint64_t{offset} + 14, ids)) {
        return depth == 0 ? version_error::kNoVersionRecord : version_error::kDamagedRecord;
    }
    uint64_t count = uint64_t{named} + ids;
    uint64_t first = uint64_t{offset} + 16;
    // All entries are checked at once, so the unchecked reads in the loop cannot fail.
    if (!res.Has(first, count * 8)) {
        return version_error::kDamagedRecord;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t name = 0;
        uint32_t target = 0;
        (void)res.U32(first + i * 8, name);
        (void)res.U32(first + i * 8 + 4, target);
        // On the first level, only the id entry equal to kRtVersion is taken and named entries are
        // skipped. Deeper levels take their first entry, whatever its name or language.
        if (depth == 0 && ((name & kHighBit) != 0 || name != kRtVersion)) {
            continue;
        }
        if ((target & kHighBit) == 0) {
            dataEntry = target;
            return err::kOk;
        }
        // The first entry chosen decides the result: a damaged subtree below it is not retried
        // through later entries.
        return FindResourceData(res, target & ~kHighBit, depth + 1, dataEntry);
    }
    return depth == 0 ? version_error::kNoVersionRecord : version_error::kDamagedRecord;
}

// ---- VS_VERSIONINFO blocks ---------------------------------------------------

struct Block {
    std::size_t end = 0;  // one past the block
    uint16_t type = 0;    // 1 text value, 0 binary
    std::string key;
    std::span<const uint8_t> value;  // as declared, cut at the block's end
    std::size_t children = 0;       // first child
};

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

// A block at `offset` that must end by `limit`.
bool ReadBlock(const Bytes& data, std::span<const uint8_t> bytes, std::size_t offset,
               std::size_t limit, Block& block) {
    uint16_t length = 0;
    uint16_t valueLength = 0;
    if (!data.U16(offset, length) || !data.U16(offset + 2, valueLength) ||
        !data.U16(offset + 4, block.type)) {
        return false;
    }
    // A length below 6 cannot hold the three header words. Refusing it also means each block moves
    // the offset forward by at least 6 bytes.
    if (length < 6 || length > limit - offset) {
        return false;
    }
    block.end = offset + length;
    std::size_t keyStart = offset + 6;
    std::size_t keyEnd = keyStart;
    // The key is read in 16-bit units up to a zero unit that must lie inside the block; a key
    // without a terminator rejects the block.
    while (true) {
        uint16_t unit = 0;
        if (keyEnd + 2 > block.end || !data.U16(keyEnd, unit)) {
            return false;
        }
        if (unit == 0) {
            break;
        }
        keyEnd += 2;
    }
    block.key = Utf16LeToUtf8(bytes.data() + keyStart, keyEnd - keyStart);
    // The value starts at the first 4-aligned offset after the key's terminator, clamped to the
    // block's end.
    std::size_t valueStart = std::min(Align4(keyEnd + 2), block.end);
    // Text values declare their length in 16-bit units and binary ones in bytes, so type 1 with
    // valueLength 5 means 10 bytes.
    std::size_t declared = block.type == 1 ? std::size_t{valueLength} * 2 : valueLength;
    std::size_t available = block.end - valueStart;
    block.value = bytes.subspan(valueStart, std::min(declared, available));
    // Children start after the declared value, aligned to 4, even when the value itself was cut
    // short; the result is clamped to the block's end.
    block.children = std::min(Align4(valueStart + declared), block.end);
    return true;
}

// Calls visit(child) for each child of `parent`; a damaged child ends the list.
template <typename Visit>
void ForEachChild(const Bytes& data, std::span<const uint8_t> bytes, const Block& parent,
                  Visit visit) {
    std::size_t offset = parent.children;
    // A child needs room for its 6-byte header, and each next child starts at the 4-aligned end of
    // the one before.
    while (offset + 6 <= parent.end) {
        Block child;
        if (!ReadBlock(data, bytes, offset, parent.end, child)) {
            return;
        }
        visit(child);
        offset = Align4(child.end);
    }
}

// A text value: UTF-16LE up to its terminator. Writers disagree on whether the
// declared length counts characters or bytes, so the text may run to the end
// of its block.
std::string TextValue(std::span<const uint8_t> bytes, const Block& block) {
    if (block.value.empty()) {
        return {};
    }
    std::size_t start = static_cast<std::size_t>(block.value.data() - bytes.data());
    std::size_t units = 0;
    // The declared length is ignored: units are counted up to a zero unit or the block's end,
    // whichever comes first.
    while (start + units * 2 + 2 <= block.end &&
           (bytes[start + units * 2] | bytes[start + units * 2 + 1]) != 0) {
        ++units;
    }
    return Utf16LeToUtf8(bytes.data() + start, units * 2);
}

// No bounds check is done here; the caller keeps i + 1 inside b.
uint16_t Read16(std::span<const uint8_t> b, std::size_t i) {
    return static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
}

bool KeysEqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; other bytes must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string TranslationKey(uint16_t language, uint16_t codePage) {
    char text[9];
    // Four upper-case hex digits of the language, then four of the code page: 0x0407 and 0x04E4
    // give "040704E4". Nine bytes leave room for the terminator.
    std::snprintf(text, sizeof text, "%04X%04X", language, codePage);
    return text;
}

// The language part of a string table key ("040704E4" -> 0x0407).
// Eight hexadecimal digits, as every translation is written; a string table
// under any other key is damaged and names no translation.
bool IsTranslationKey(std::string_view key) {
    // Accepts hex digits in either case, since keys come straight from the file.
    return key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

std::optional<uint16_t> LanguageOfKey(std::string_view key) {
    if (key.size() != 8) {
        return std::nullopt;
    }
    // The first four characters give the language; ParseLanguageId rejects them if they are not
    // hex.
    return ParseLanguageId(key.substr(0, 4));
}

std::string CutToCharacters(const std::string& text, std::size_t limit) {
    // Counts code points, not bytes: with a limit of 3, "äbcd" becomes "äbc".
    std::u32string points = DecodeUtf8(text);
    if (points.size() <= limit) {
        return text;
    }
    points.resize(limit);
    return EncodeUtf8(points);
}

}  // namespace

std::string_view VersionStringName(VersionString which) {
    return kStringNames[static_cast<int>(which)];
}

std::string VersionErrorText(Status status) {
    // The module's own version errors get their texts first. Any other status uses its general
    // text, or "Error 123" for status 123 when that text is empty.
    switch (status) {
        case version_error::kNotExecutable: return "The file is not a Windows executable";
        case version_error::kNoVersionRecord: return "The file has no version information";
        case version_error::kDamagedRecord: return "The version information of the file is damaged";
        case version_error::kTooLarge: return "The file is too large to be an executable";
        default: break;
    }
    std::string_view text = ErrorText(status);
    return text.empty() ? "Error " + std::to_string(status) : std::string(text);
}

Status ParseVersionInfoBlock(std::span<const uint8_t> bytes, VersionResource& out) {
    // The result is reset first, so a rejected block leaves no data from an earlier parse.
    out = VersionResource{};
    Bytes data(bytes);
    Block root;
    if (!ReadBlock(data, bytes, 0, bytes.size(), root) || root.key != "VS_VERSION_INFO") {
        return version_error::kDamagedRecord;
    }
    uint32_t signature = 0;
    Bytes fixed(root.value);
    // Fixed versions are read only when the value holds at least 52 bytes and starts with the
    // signature; otherwise they stay zero and parsing goes on.
    if (root.value.size() >= 52 && fixed.U32(0, signature) && signature == kFixedInfoSignature) {
        // dwFileVersionMS/LS and dwProductVersionMS/LS, each high word first.
        for (int part = 0; part < 2; ++part) {
            std::array<uint16_t, 4>& target = part == 0 ? out.fileVersion : out.productVersion;
            uint32_t ms = 0;
            uint32_t ls = 0;
            (void)fixed.U32(8 + 8 * part, ms);
            (void)fixed.U32(12 + 8 * part, ls);
            // ms 0x00020005 with ls 0x00000003 gives {2, 5, 0, 3}.
            target = {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                      static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
        }
    }
    // Children are visited in file order and unknown keys are ignored. String tables and their
    // values keep the order of the file.
    ForEachChild(data, bytes, root, [&](const Block& info) {
        if (info.key == "StringFileInfo") {
            ForEachChild(data, bytes, info, [&](const Block& table) {
                VersionResource::StringTable parsed;
                parsed.key = table.key;
                ForEachChild(data, bytes, table, [&](const Block& entry) {
                    parsed.values.emplace_back(entry.key, TextValue(bytes, entry));
                });
                out.stringTables.push_back(std::move(parsed));
            });
        } else if (info.key == "VarFileInfo") {
            ForEachChild(data, bytes, info, [&](const Block& var) {
                if (var.key != "Translation") {
                    return;
                }
                // Each 4 bytes hold a language, then a code page. A trailing remainder of 1 to 3
                // bytes is ignored.
                for (std::size_t i = 0; i + 4 <= var.value.size(); i += 4) {
                    out.translations.push_back(
                        VersionTranslation{Read16(var.value, i), Read16(var.value, i + 2)});
                }
            });
        }
    });
    // Success even when no tables or translations were found.
    return err::kOk;
}

Status ReadVersionResource(std::span<const uint8_t> image, VersionResource& out) {
    out = VersionResource{};
    Bytes file(image);
    uint32_t peOffset = 0;
    // The DOS header must fill 64 bytes and start with "MZ". The PE header's offset is at 0x3C.
    if (!file.Has(0, 64) || image[0] != 'M' || image[1] != 'Z' || !file.U32(0x3C, peOffset)) {
        return version_error::kNotExecutable;
    }
    uint64_t coff = uint64_t{peOffset} + 4;
    // The check of 24 bytes covers the "PE\0\0" signature and the 20-byte COFF header, so the two
    // unchecked reads below stay in range.
    if (!file.Has(peOffset, 24) || image[peOffset] != 'P' || image[peOffset + 1] != 'E' ||
        image[peOffset + 2] != 0 || image[peOffset + 3] != 0) {
        return version_error::kNotExecutable;
    }
    uint16_t sectionCount = 0;
    uint16_t optionalSize = 0;
    (void)file.U16(coff + 2, sectionCount);
    (void)file.U16(coff + 16, optionalSize);
    uint64_t optional = coff + 20;
    uint16_t magic = 0;
    // The whole optional header, as declared, must lie inside the file.
    if (!file.Has(optional, optionalSize) || !file.U16(optional, magic)) {
        return version_error::kNotExecutable;
    }
    uint64_t directoryCountAt = 0;
    // The directory count sits at a different offset in the 0x10B (PE32) and 0x20B (PE32+)
    // layouts; any other magic is not accepted.
    if (magic == 0x10B) {
        directoryCountAt = 92;
    } else if (magic == 0x20B) {
        directoryCountAt = 108;
    } else {
        return version_error::kNotExecutable;
    }
    uint32_t directoryCount = 0;
    if (directoryCountAt + 4 > optionalSize || !file.U32(optional + directoryCountAt, directoryCount)) {
        return version_error::kNotExecutable;
    }
    // Data directory 2 holds the resources.
    uint64_t resourceEntry = directoryCountAt + 4 + 2 * 8;
    if (directoryCount <= 2 || resourceEntry + 8 > optionalSize) {
        return version_error::kNoVersionRecord;
    }
    uint32_t resourceRva = 0;
    uint32_t resourceSize = 0;
    (void)file.U32(optional + resourceEntry, resourceRva);
    (void)file.U32(optional + resourceEntry + 4, resourceSize);
    // A zero address or size means the file declares no resources.
    if (resourceRva == 0 || resourceSize == 0) {
        return version_error::kNoVersionRecord;
    }

    uint64_t sectionTable = optional + optionalSize;
    // The section table follows the optional header, 40 bytes per section. Checking all of it up
    // front keeps the unchecked reads in the loop safe.
    if (!file.Has(sectionTable, uint64_t{sectionCount} * 40)) {
        return version_error::kNotExecutable;
    }
    std::vector<Section> sections;
    try {
        // Only the reserve can throw; after it, push_back does not reallocate.
        sections.reserve(sectionCount);
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    }
    for (uint64_t i = 0; i < sectionCount; ++i) {
        uint64_t at = sectionTable + i * 40;
        Section s;
        (void)file.U32(at + 12, s.virtualAddress);
        (void)file.U32(at + 16, s.rawSize);
        (void)file.U32(at + 20, s.rawPointer);
        sections.push_back(s);
    }

    // Directory offsets in the tree are relative to the start of this mapped span.
    std::span<const uint8_t> resources = MapRva(file, image, sections, resourceRva);
    if (resources.empty()) {
        return version_error::kNoVersionRecord;
    }
    Bytes res(resources);
    uint32_t dataEntry = 0;
    if (Status s = FindResourceData(res, 0, 0, dataEntry); s != err::kOk) {
        return s;
    }
    uint32_t dataRva = 0;
    uint32_t dataSize = 0;
    // A data entry holds an RVA, then a size. The RVA is relative to the image, not the resource
    // section, so it is mapped again.
    if (!res.U32(dataEntry, dataRva) || !res.U32(uint64_t{dataEntry} + 4, dataSize)) {
        return version_error::kDamagedRecord;
    }
    std::span<const uint8_t> block = MapRva(file, image, sections, dataRva);
    // The declared size must fit in the mapped bytes and hold at least one 6-byte block header.
    if (block.size() < dataSize || dataSize < 6) {
        return version_error::kDamagedRecord;
    }
    try {
        // Only the declared bytes are parsed. Running out of memory while parsing leaves the
        // result empty.
        return ParseVersionInfoBlock(block.first(dataSize), out);
    } catch (const std::bad_alloc&) {
        out = VersionResource{};
        return err::kOutOfMemory;
    }
}

// ---- C_FILE_VERSION_INFO --------------------------------------------------------

const std::string& C_FILE_VERSION_INFO::Value(VersionString which) const {
    return values_[static_cast<int>(which)];
}

void C_FILE_VERSION_INFO::Clear() {
    // Path, language and status are left alone, so the next Load keeps its settings.
    resource_ = VersionResource{};
    translation_.clear();
    for (std::string& v : values_) {
        v.clear();
    }
}

int32_t C_FILE_VERSION_INFO::Load() {
    Clear();
    std::vector<uint8_t> image;
    int64_t size = 0;
    // Each step runs only if the one before succeeded, so status_ holds the first failure. The
    // size test comes before the read, so an oversized file is never read.
    status_ = FileSize(path_, size);
    if (status_ == err::kOk && size > kMaxExecutableSize) {
        status_ = version_error::kTooLarge;
    }
    if (status_ == err::kOk) {
        status_ = ReadWholeFile(path_, image, kMaxExecutableSize);
    }
    if (status_ == err::kOk) {
        status_ = ReadVersionResource(image, resource_);
    }
    if (status_ != err::kOk) {
        Clear();
        return 0;
    }

    try {
        const VersionResource::StringTable* table = nullptr;
        // Keys are compared without regard to case, so "040704e4" in the file matches "040704E4".
        auto tableFor = [&](std::string_view key) -> const VersionResource::StringTable* {
            for (const auto& t : resource_.stringTables) {
                if (KeysEqualIgnoringCase(t.key, key)) {
                    return &t;
                }
            }
            return nullptr;
        };
        // With a language set, the first translation of that language that has a table is used,
        // then any table whose key starts with that language. Otherwise the key is made from the
        // first translation's code page, or 1200 when there are none: language 0x0407 with no
        // translations gives "040704B0".
        if (language_) {
            for (const VersionTranslation& t : resource_.translations) {
                if (t.language == *language_) {
                    table = tableFor(TranslationKey(t.language, t.codePage));
                    if (table != nullptr) {
                        break;
                    }
                }
            }
            for (const auto& t : resource_.stringTables) {
                if (table == nullptr && IsTranslationKey(t.key) &&
                    LanguageOfKey(t.key) == *language_) {
                    table = &t;
                }
            }
            uint16_t codePage =
                resource_.translations.empty() ? 1200 : resource_.translations.front().codePage;
            translation_ = table != nullptr ? table->key : TranslationKey(*language_, codePage);
        } else if (!resource_.translations.empty()) {
            const VersionTranslation& first = resource_.translations.front();
            translation_ = TranslationKey(first.language, first.codePage);
            table = tableFor(translation_);
        } else {
            // No translation table: the only sensible choice is the first
            // string table whose key is a translation.
            for (const auto& t : resource_.stringTables) {
                if (IsTranslationKey(t.key)) {
                    table = &t;
                    translation_ = table->key;
                    break;
                }
            }
        }
        // Hex letters are upper-cased, because a table key taken from the file may be lower-case.
        for (char& c : translation_) {
            if (c >= 'a' && c <= 'f') {
                c = static_cast<char>(c - 32);
            }
        }
        if (table != nullptr) {
            // For each known name, the first entry with exactly that name is taken, cut to
            // kMaxValueLength code points. Names not found stay empty.
            for (int i = 0; i < kVersionStringCount; ++i) {
                for (const auto& [name, text] : table->values) {
                    if (name == kStringNames[i]) {
                        values_[i] = CutToCharacters(text, kMaxValueLength);
                        break;
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        Clear();
        status_ = err::kOutOfMemory;
        return 0;
    }
    return 1;
}

int32_t C_FILE_VERSION_INFO::LoadWithGermanRetry() {
    int32_t loaded = Load();
    // The retry happens only when the first load succeeded without a file description.
    // kGermanLanguage then stays set, and the second load's result is returned, which is 0 with
    // cleared values if it fails.
    if (loaded != 0 && FileDescription().empty()) {
        SetLanguage(kGermanLanguage);
        loaded = Load();
    }
    return loaded;
}

std::optional<uint16_t> ParseLanguageId(std::string_view digits) {
    // Takes one to four hex digits in either case, so the value always fits 16 bits: "0407" gives
    // 0x0407, while "" and "04G7" give nothing.
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<uint16_t>(value);
}

}  // namespace keymill
