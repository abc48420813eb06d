#pragma once
// Code page 437 as the PC's character generator draws it.
#include <cstdint>
#include <string>

namespace screen {

// The Unicode character the PC shows for a code page 437 byte. Bytes 00h-1Fh
// and 7Fh are the glyphs the video card draws for them (00h is a blank).
char32_t cp437_to_unicode(std::uint8_t ch);

// The code page 437 byte for a Unicode character, or '?' when there is none.
std::uint8_t unicode_to_cp437(char32_t u);

std::string utf8_encode(char32_t u);
std::string cp437_to_utf8(const std::string& cp437);

}  // namespace screen
