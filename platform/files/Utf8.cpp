/*
 * Decodes and encodes single UTF-8 characters in raw byte strings. sequenceAt checks one sequence
 * at a position and yields its code point, and append writes the bytes for one code point.
 */
#include "platform/files/Utf8.h"

namespace utf8 {

std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t* code)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    // Lead bytes C0 and C1 could only start overlong forms, and F5 and above only code points past
    // U+10FFFF, so they give 0.
    const std::size_t n = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    // Keeps the lead byte's payload bits (mask 0x1F, 0x0F or 0x07). For C3 A9, 0x03 then becomes
    // (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    *code = cp;
    return n;
}

void append(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace utf8
