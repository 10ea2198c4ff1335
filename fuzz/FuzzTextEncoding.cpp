// The encoders at the file-format edges: any bytes as UTF-8, UTF-16LE and
// Windows-1252, with the round trips the formats depend on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/ScratchFile.h"
#include "host/TextEncoding.h"

using namespace keymill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any bytes decode; what comes out is valid UTF-8 and stays as it is.
    const std::string text = EncodeUtf8(DecodeUtf8(bytes));
    if (EncodeUtf8(DecodeUtf8(text)) != text) {
        fuzz::Fail("decoding valid UTF-8 changed it");
    }

    // UTF-16LE: what was read from a file is written back unchanged.
    const std::string fromUtf16 = Utf16LeToUtf8(data, size);
    if (EncodeUtf8(DecodeUtf8(fromUtf16)) != fromUtf16) {
        fuzz::Fail("UTF-16LE gave invalid UTF-8");
    }
    const auto utf16 = Utf8ToUtf16Le(fromUtf16);
    if (Utf16LeToUtf8(utf16.data(), utf16.size()) != fromUtf16) {
        fuzz::Fail("UTF-8 to UTF-16LE and back changed the text");
    }
    const auto utf16OfText = Utf8ToUtf16Le(text);
    if (utf16OfText.size() % 2 != 0 ||
        Utf16LeToUtf8(utf16OfText.data(), utf16OfText.size()) != text) {
        fuzz::Fail("valid UTF-8 did not survive UTF-16LE");
    }

    // Windows-1252: every byte has a character and comes back as itself.
    const std::string fromAnsi = Windows1252ToUtf8(bytes);
    const auto ansi = Utf8ToWindows1252(fromAnsi);
    if (!ansi || *ansi != bytes) {
        fuzz::Fail("Windows-1252 to UTF-8 and back changed the bytes");
    }
    // Text that has a place in the code page keeps every character.
    if (const auto narrowed = Utf8ToWindows1252(text)) {
        if (Windows1252ToUtf8(*narrowed) != text) {
            fuzz::Fail("text changed on its way through Windows-1252");
        }
    }
    return 0;
}
