/*
 * Converts text between UTF-8, decoded code points, UTF-16LE bytes and Windows-1252 bytes. Every
 * conversion into UTF-8 ends in AppendUtf8. The UTF-16LE and Windows-1252 encoders first run their
 * input through DecodeUtf8, so malformed UTF-8 is already U+FFFD when they see it. Replacement
 * works byte by byte: a bad byte is replaced and decoding resumes at the very next byte.
 */
#include "host/TextEncoding.h"

namespace keymill {

namespace {

// Windows-1252 bytes 0x80..0x9F; the others equal their Latin-1 code points.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point as 1 to 4 bytes, chosen by its range; U+00E9, for example, gives 0xC3
// 0xA9. It checks nothing, so each caller here passes only values up to 0x10FFFF that lie outside
// the surrogate range.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<uint8_t>(text[i]);
        int extra = 0;
        char32_t c = 0;
        // Smallest code point allowed for this length; a value below it is an overlong form, such
        // as C0 80 for U+0000, and is replaced.
        char32_t minimum = 0;
        if (b0 < 0x80) {
            out += b0;
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            c = b0 & 0x1Fu;
            minimum = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            c = b0 & 0x0Fu;
            minimum = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            c = b0 & 0x07u;
            minimum = 0x10000;
        } else {
            // A continuation byte, or a lead byte of 0xF8 and above, cannot start a sequence.
            out += kReplacement;
            ++i;
            continue;
        }
        // Too few bytes remain for the sequence. A three-byte lead E2 followed only by 82 at the
        // end is replaced here, and the stray 82 is replaced on the next pass, giving two U+FFFD.
        if (i + static_cast<std::size_t>(extra) >= text.size()) {
            out += kReplacement;
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            auto b = static_cast<uint8_t>(text[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (b & 0x3Fu);
        }
        // On failure only the lead byte is consumed, so the bytes after it are decoded again on
        // their own.
        if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += kReplacement;
            ++i;
            continue;
        }
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Values that have no valid UTF-8 form become U+FFFD before AppendUtf8 sees them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    auto unit = [&out](char32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    for (char32_t c : DecodeUtf8(text)) {
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00. DecodeUtf8 never yields surrogates, so the else branch writes
        // only valid single units.
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::string Utf16LeToUtf8(const uint8_t* bytes, std::size_t size) {
    std::string out;
    out.reserve(size / 2);
    std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = static_cast<char32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        // A high surrogate combines only with a low surrogate in the next unit. Otherwise it
        // becomes U+FFFD like any lone surrogate, and the next unit is read afresh.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            char32_t low = static_cast<char32_t>(bytes[2 * i + 2] | (bytes[2 * i + 3] << 8));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<uint8_t>(ch);
        char32_t c = (b >= 0x80 && b <= 0x9F) ? kHighTable[b - 0x80] : static_cast<char32_t>(b);
        AppendUtf8(out, c);
    }
    return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : DecodeUtf8(text)) {
        // Invalid UTF-8 decodes to U+FFFD, which the table does not hold, so such input yields
        // nullopt.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += static_cast<char>(c);
            continue;
        }
        int found = -1;
        for (int k = 0; k < 32; ++k) {
            if (kHighTable[k] == c) {
                found = k;
                break;
            }
        }
        if (found < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(0x80 + found);
    }
    return out;
}

}  // namespace keymill
