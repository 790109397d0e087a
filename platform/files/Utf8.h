#pragma once
// UTF-8 at the byte level, for code that keeps bytes as they are and only
// needs to know where a character is.
#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// The length (1 to 4) of the well-formed UTF-8 character at s[i], with its
// code point in *code; 0 when the byte there does not start one (overlong
// forms, encoded surrogates, code points past U+10FFFF, cut sequences).
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t* code);

// Appends the UTF-8 form of the code point to out.
void append(std::string& out, char32_t code);

} // namespace utf8
