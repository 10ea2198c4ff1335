#pragma once
// Writes small but well-formed PE files (32-bit, or 64-bit on request) whose only content is a version
// resource. Tests use them as host executables, and the sandbox maker builds
// a stand-in for the host's program with them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keymill::pe {

struct StringTable {
    uint16_t language = 0x0409;
    uint16_t codePage = 1200;
    // Empty: the eight upper-case hexadecimal digits of language and code page.
    std::string key;
    // Name and value, UTF-8; written as UTF-16LE in this order.
    std::vector<std::pair<std::string, std::string>> values;
};

struct VersionRecord {
    std::array<uint16_t, 4> fileVersion{1, 0, 0, 0};
    std::array<uint16_t, 4> productVersion{1, 0, 0, 0};
    // The VarFileInfo\Translation entries (language, code page); none leaves
    // out the VarFileInfo block altogether.
    std::vector<std::pair<uint16_t, uint16_t>> translations;
    std::vector<StringTable> stringTables;
    // Language of the resource entry in the resource tree.
    uint16_t resourceLanguage = 0x0409;
};

// The VS_VERSIONINFO block alone.
[[nodiscard]] std::vector<uint8_t> VersionInfoBlock(const VersionRecord& record);

enum class ImageFormat { kPe32, kPe32Plus };

// An image with one .rsrc section that holds `record`.
[[nodiscard]] std::vector<uint8_t> ImageWithVersion(const VersionRecord& record,
                                                    ImageFormat format = ImageFormat::kPe32);

// An image without any resources.
[[nodiscard]] std::vector<uint8_t> ImageWithoutResources(ImageFormat format = ImageFormat::kPe32);

// The record of the host's program "vel.exe" at version major.minor.0.0, with
// its texts in one language: 0x0409 (code page 1200) or 0x0407 (code page
// 1252), any other language gets code page 1200.
[[nodiscard]] VersionRecord HostRecord(uint16_t major, uint16_t minor, uint16_t language = 0x0409);

}  // namespace keymill::pe
