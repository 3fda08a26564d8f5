// Conversions between UTF-16 strings and UTF-8 bytes (file names, Qt, ODBC and test output).
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

// Invalid input never throws: unpaired surrogates and bad bytes become U+FFFD.
std::string StringToUtf8(std::u16string_view s);
String Utf8ToString(std::string_view bytes);
// The same into out, which has room for bytes.size() units; answers how many it wrote.
size_t Utf8ToUtf16(std::string_view bytes, Char* out);

// True when every byte sequence is well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// The code point at s[i]: a surrogate pair moves i on to its second unit, a lone surrogate is U+FFFD.
// Inline with PutUtf8 because the exports run them once a character.
inline char32_t CodePointAt(std::u16string_view s, size_t& i) {
  char32_t cp = s[i];
  if (cp < 0xD800 || cp > 0xDFFF) return cp;
  if (cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    ++i;
    return 0x10000 + ((cp - 0xD800) << 10) + (s[i] - 0xDC00);
  }
  return 0xFFFD;
}

// The UTF-8 of one code point written from p on (at most four bytes); answers where it ends.
inline char* PutUtf8(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
    return p;
  }
  if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  return p;
}

// The UTF-8 of a text written from p on (room for three bytes a unit); answers where it ends.
inline char* PutUtf8(char* p, std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) p = PutUtf8(p, CodePointAt(s, i));
  return p;
}
