/*
 * Converts between UTF-8 and UTF-16 with the system code-page functions, and turns every line
 * break into CR LF. Both conversions first measure the result and then convert into a string of
 * exactly that length. Empty input, or a measurement of zero or less, gives an empty string.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

namespace keymill::win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int count = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (count <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    (void)::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), count);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(count), '\0');
    (void)::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), count, nullptr,
                                nullptr);
    return text;
}

std::wstring WithCrLf(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    // Example: "a\rb\nc\r\nd" becomes "a\r\nb\r\nc\r\nd". A lone CR or a lone LF becomes CR LF,
    // and a CR LF pair is written once because its LF is skipped.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            out += L"\r\n";
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace keymill::win32
