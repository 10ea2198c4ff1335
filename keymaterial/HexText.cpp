/*
 * Writes each byte as two lower-case hexadecimal digits, high nibble first, into a string sized
 * once up front.
 */
#include "keymaterial/HexText.h"

namespace keymill {

std::string LowerHex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace keymill
