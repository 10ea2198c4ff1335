/*
 * Builds small PE images in memory whose only content is a version resource. Little-endian append
 * helpers grow a byte vector, Set16/Set32 patch bytes that were already written, and PadTo aligns.
 * VersionInfoBlock nests length-prefixed blocks through PutBlock, and each block's length is
 * patched once its children are written. ImageWithVersion wraps that block in a three-level
 * resource tree and hands the section bytes to Image, which lays out the DOS stub, PE headers and
 * one .rsrc section at RVA 0x1000, file offset 0x200. HostRecord only fills a VersionRecord and
 * writes no bytes.
 */
#include "tools/pe/PeWriter.h"

#include <cstdio>
#include <string_view>

#include "host/TextEncoding.h"

namespace keymill::pe {

namespace {

// Raw section data starts and ends on this boundary in the file, and the headers are padded up to
// it.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr uint32_t kPeOffset = 0x80;
// The single section is mapped at the first section-aligned address after the headers, so every
// RVA inside it is this plus the byte offset.
constexpr uint32_t kResourceRva = 0x1000;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void Set16(std::vector<uint8_t>& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Set32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Alignment is counted from the start of `out`, so nested blocks must share the vector that the
// outermost block starts at offset 0.
void PadTo(std::vector<uint8_t>& out, std::size_t alignment) {
    while (out.size() % alignment != 0) {
        out.push_back(0);
    }
}

// Appends UTF-16LE plus one zero unit, so "Hello" adds 12 bytes.
void PutWide(std::vector<uint8_t>& out, const std::string& text) {
    std::vector<uint8_t> wide = Utf8ToUtf16Le(text);
    out.insert(out.end(), wide.begin(), wide.end());
    Put16(out, 0);
}

// One version block: header, key, value and the children written by `body`;
// the length is patched in when the children are done.
template <typename Body>
void PutBlock(std::vector<uint8_t>& out, const std::string& key, uint16_t type,
              uint16_t valueLength, const std::vector<uint8_t>& value, Body body) {
    // Padding goes before `start`, so a block's length covers its header through its last child
    // but not the padding that follows it.
    PadTo(out, 4);
    std::size_t start = out.size();
    Put16(out, 0);
    Put16(out, valueLength);
    Put16(out, type);
    PutWide(out, key);
    PadTo(out, 4);
    out.insert(out.end(), value.begin(), value.end());
    body(out);
    // Patched last, because the children's size is only known after `body` has run; the cast keeps
    // the low 16 bits.
    Set16(out, start, static_cast<uint16_t>(out.size() - start));
}

void NoChildren(std::vector<uint8_t>&) {}

// Nine bytes hold eight hex digits and the terminating NUL, e.g. language 0x0409 with code page
// 1200 gives "040904B0".
std::string TableKey(uint16_t language, uint16_t codePage) {
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", language, codePage);
    return key;
}

std::vector<uint8_t> Image(const std::vector<uint8_t>& resources, ImageFormat format) {
    bool plus = format == ImageFormat::kPe32Plus;
    bool hasResources = !resources.empty();
    // The first 0x80 bytes hold the DOS header, so the PE signature appended next lands exactly at
    // the offset written at 0x3C.
    std::vector<uint8_t> out(kPeOffset, 0);
    out[0] = 'M';
    out[1] = 'Z';
    Set16(out, 0x18, 0x40);  // e_lfarlc: a "new" executable follows
    Set32(out, 0x3C, kPeOffset);

    // PE signature and file header.
    Put32(out, 0x00004550);  // "PE\0\0"
    Put16(out, plus ? 0x8664 : 0x014C);          // x86-64 or i386
    Put16(out, hasResources ? 1 : 0);            // sections
    Put32(out, 0);                               // time stamp
    Put32(out, 0);                               // symbol table
    Put32(out, 0);                               // symbols
    // 96 or 112 fixed bytes plus 16 data directories of 8 bytes each.
    Put16(out, plus ? 240 : 224);                // optional header size
    Put16(out, plus ? 0x0022 : 0x0102);          // executable; large-address or 32-bit

    // Rounds the section up to whole file-alignment units, e.g. 300 bytes becomes 512.
    uint32_t rawSize = static_cast<uint32_t>((resources.size() + kFileAlignment - 1) /
                                             kFileAlignment * kFileAlignment);
    uint32_t virtualSize = static_cast<uint32_t>(resources.size());
    // One page for the headers plus the section rounded to whole pages, e.g. 300 bytes gives
    // 0x2000; with no resources this is just 0x1000.
    uint32_t imageSize =
        kSectionAlignment +
        (virtualSize + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;

    // Optional header.
    Put16(out, plus ? 0x020B : 0x010B);
    out.push_back(14);  // linker version
    out.push_back(0);
    Put32(out, 0);             // size of code
    Put32(out, rawSize);       // size of initialised data
    Put32(out, 0);             // size of uninitialised data
    Put32(out, 0);             // entry point: none, the image is only read
    Put32(out, 0);             // base of code
    if (plus) {
        // PE32+ has a 64-bit image base, written as the low word and then the high word.
        Put32(out, 0x40000000);  // image base 0x140000000, 64 bits
        Put32(out, 0x1);
    } else {
        Put32(out, kResourceRva);  // base of data
        Put32(out, 0x00400000);    // image base
    }
    Put32(out, kSectionAlignment);
    Put32(out, kFileAlignment);
    Put16(out, 5);  // operating system 5.1
    Put16(out, 1);
    Put16(out, 0);  // image version
    Put16(out, 0);
    Put16(out, 5);  // subsystem version 5.1
    Put16(out, 1);
    Put32(out, 0);  // Win32 version value
    Put32(out, imageSize);
    // The headers end at 0x178 (PE32) or 0x188 (PE32+) with the section table, so they fit under
    // this value, and PadTo below fills the gap.
    Put32(out, kFileAlignment);  // size of headers
    Put32(out, 0);               // checksum
    Put16(out, 2);               // Windows GUI
    Put16(out, 0x8140);          // DLL characteristics: DEP, terminal-server aware, dynamic base
    // PE32+ widens each of these four fields to 64 bits, so a zero high word follows each one.
    for (uint32_t size : {0x00100000u, 0x1000u, 0x00100000u, 0x1000u}) {
        Put32(out, size);  // stack and heap, reserve and commit
        if (plus) {
            Put32(out, 0);
        }
    }
    Put32(out, 0);               // loader flags
    Put32(out, 16);              // data directories
    for (int i = 0; i < 16; ++i) {
        // Directory index 2 is the resource table; it points at the whole section.
        bool resourceDirectory = i == 2 && hasResources;
        Put32(out, resourceDirectory ? kResourceRva : 0);
        Put32(out, resourceDirectory ? virtualSize : 0);
    }

    if (hasResources) {
        // Section names are exactly eight bytes with zero padding, so the view keeps its embedded
        // NULs.
        for (char c : std::string_view(".rsrc\0\0\0", 8)) {
            out.push_back(static_cast<uint8_t>(c));
        }
        Put32(out, virtualSize);
        Put32(out, kResourceRva);
        Put32(out, rawSize);
        Put32(out, kFileAlignment);  // raw data right after the headers
        Put32(out, 0);
        Put32(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0x40000040);  // initialised data, readable
    }
    // Without resources this yields a 512-byte file of headers only, and the second PadTo adds
    // nothing.
    PadTo(out, kFileAlignment);
    out.insert(out.end(), resources.begin(), resources.end());
    PadTo(out, kFileAlignment);
    return out;
}

// A resource directory with one entry by id.
void PutDirectory(std::vector<uint8_t>& out, uint32_t id, uint32_t target) {
    // Each call writes 24 bytes: a 16-byte directory header and one 8-byte entry.
    Put32(out, 0);  // characteristics
    Put32(out, 0);  // time stamp
    Put16(out, 0);  // version
    Put16(out, 0);
    Put16(out, 0);  // named entries
    Put16(out, 1);  // id entries
    Put32(out, id);
    Put32(out, target);
}

}  // namespace

std::vector<uint8_t> VersionInfoBlock(const VersionRecord& record) {
    std::vector<uint8_t> fixed;
    // The fixed part is 13 DWORDs, 52 bytes, and becomes the value of the root block.
    Put32(fixed, 0xFEEF04BD);  // signature
    Put32(fixed, 0x00010000);  // structure version
    auto versionWords = [&](const std::array<uint16_t, 4>& v) {
        // Packs the version as two DWORDs, e.g. {2,5,0,0} gives 0x00020005 and 0.
        Put32(fixed, (uint32_t{v[0]} << 16) | v[1]);
        Put32(fixed, (uint32_t{v[2]} << 16) | v[3]);
    };
    versionWords(record.fileVersion);
    versionWords(record.productVersion);
    Put32(fixed, 0x3F);        // flags mask
    Put32(fixed, 0);           // flags
    Put32(fixed, 0x00040004);  // Windows NT, 32-bit
    Put32(fixed, 1);           // application
    Put32(fixed, 0);           // subtype
    Put32(fixed, 0);           // date
    Put32(fixed, 0);

    std::vector<uint8_t> out;
    PutBlock(out, "VS_VERSION_INFO", 0, static_cast<uint16_t>(fixed.size()), fixed,
             [&](std::vector<uint8_t>& o) {
                 // The StringFileInfo block is left out entirely when there are no string tables.
                 if (!record.stringTables.empty()) {
                     PutBlock(o, "StringFileInfo", 1, 0, {}, [&](std::vector<uint8_t>& info) {
                         for (const StringTable& table : record.stringTables) {
                             std::string key = table.key.empty()
                                                   ? TableKey(table.language, table.codePage)
                                                   : table.key;
                             PutBlock(info, key, 1, 0, {},
                                      [&](std::vector<uint8_t>& t) {
                                          for (const auto& [name, value] : table.values) {
                                              std::vector<uint8_t> text;
                                              PutWide(text, value);
                                              // The value length here counts UTF-16 units
                                              // including the terminator, not bytes.
                                              PutBlock(t, name, 1,
                                                       static_cast<uint16_t>(text.size() / 2),
                                                       text, NoChildren);
                                          }
                                      });
                         }
                     });
                 }
                 if (!record.translations.empty()) {
                     PutBlock(o, "VarFileInfo", 1, 0, {}, [&](std::vector<uint8_t>& info) {
                         std::vector<uint8_t> pairs;
                         for (const auto& [language, codePage] : record.translations) {
                             Put16(pairs, language);
                             Put16(pairs, codePage);
                         }
                         // For this binary block (type 0) the value length is in bytes: four per
                         // pair.
                         PutBlock(info, "Translation", 0, static_cast<uint16_t>(pairs.size()),
                                  pairs, NoChildren);
                     });
                 }
             });
    return out;
}

std::vector<uint8_t> ImageWithVersion(const VersionRecord& record, ImageFormat format) {
    std::vector<uint8_t> block = VersionInfoBlock(record);
    // Type (16 = version) -> name 1 -> language -> data entry -> data; all
    // offsets relative to the section start, the data by its RVA.
    std::vector<uint8_t> res;
    // The directories sit at offsets 0, 24 and 48. The high bit marks an entry whose target is a
    // subdirectory, not a data entry.
    PutDirectory(res, 16, 0x80000000u | 24);
    PutDirectory(res, 1, 0x80000000u | 48);
    // The language level points without the high bit at the 16-byte data entry at offset 72.
    PutDirectory(res, record.resourceLanguage, 72);
    // Unlike the directory offsets, the data entry takes an RVA: the block follows the data entry
    // at section offset 88.
    Put32(res, kResourceRva + 88);
    Put32(res, static_cast<uint32_t>(block.size()));
    Put32(res, 0);  // code page
    Put32(res, 0);
    res.insert(res.end(), block.begin(), block.end());
    return Image(res, format);
}

std::vector<uint8_t> ImageWithoutResources(ImageFormat format) { return Image({}, format); }

VersionRecord HostRecord(uint16_t major, uint16_t minor, uint16_t language) {
    // 0x0407 selects code page 1252, and every other language gets 1200.
    uint16_t codePage = language == 0x0407 ? 1252 : 1200;
    bool german = language == 0x0407;
    std::string version = std::to_string(major) + "." + std::to_string(minor) + ".0.0";
    VersionRecord record;
    record.fileVersion = {major, minor, 0, 0};
    record.productVersion = {major, minor, 0, 0};
    record.translations = {{language, codePage}};
    record.resourceLanguage = language;
    StringTable table;
    table.language = language;
    table.codePage = codePage;
    table.values = {
        {"CompanyName", "Tessarin"},
        {"FileDescription",
         german ? "Tessarin-Encryption Verschl\xC3\xBCsselung" : "Tessarin-Encryption Software"},
        {"FileVersion", version},
        {"InternalName", "Tessarin"},
        {"LegalCopyright", "Tessarin"},
        {"OriginalFilename", "vel.exe"},
        {"ProductName", "Tessarin"},
        {"ProductVersion", version}};
    record.stringTables = {table};
    return record;
}

}  // namespace keymill::pe
