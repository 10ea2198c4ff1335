#pragma once
// Conversions at the edges where a file format fixes the encoding: the archive
// log and settings file in UTF-16LE, the settings file and passphrases in the
// ANSI code page (Windows-1252). Inside the program text is UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keymill {

// UTF-8 to UTF-16LE bytes (no byte-order mark). Invalid UTF-8 becomes U+FFFD.
[[nodiscard]] std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text);

// UTF-16LE bytes to UTF-8; an odd last byte is ignored, lone surrogates become U+FFFD.
[[nodiscard]] std::string Utf16LeToUtf8(const uint8_t* bytes, std::size_t size);

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to the C1 controls,
// as the code page's "best fit" does).
[[nodiscard]] std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252 bytes; nullopt when a character has no exact place in
// the code page (the caller must refuse such text rather than alter it).
[[nodiscard]] std::optional<std::string> Utf8ToWindows1252(std::string_view text);

// Code points of a UTF-8 text; invalid sequences become U+FFFD.
[[nodiscard]] std::u32string DecodeUtf8(std::string_view text);
[[nodiscard]] std::string EncodeUtf8(std::u32string_view text);

}  // namespace keymill
