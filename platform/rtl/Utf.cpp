// UTF-16 <-> UTF-8 conversion with replacement of malformed input.
#include "platform/rtl/Utf.h"

#include "platform/rtl/private/RtlShared.h"

namespace {

// Writes one code unit below U+10000 and a surrogate pair from there on: U+1F600 becomes 0xD83D
// 0xDE00. cp must not exceed U+10FFFF, which DecodeUtf8 ensures.
void AppendUtf16(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<Char>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<Char>(0xD800 + (cp >> 10));
    out += static_cast<Char>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one code point at i; advances i. Returns kReplacement for a malformed sequence.
char32_t DecodeUtf8(std::string_view s, size_t& i, bool& ok) {
  // i moves past the lead byte even when that byte is bad, so the callers' loops end on any input.
  const auto b0 = static_cast<unsigned char>(s[i++]);
  ok = true;
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ok = false;
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed and is decoded afresh by the next call: E2
    // 41 yields U+FFFD and then "A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      ok = false;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80. The whole rejected sequence then
  // counts as one U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ok = false;
    return kReplacement;
  }
  return cp;
}

}  // namespace

std::string StringToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  char bytes[4];
  // CodePointAt leaves i on the second unit of a pair, and ++i then steps past it.
  for (size_t i = 0; i < s.size(); ++i) out.append(bytes, PutUtf8(bytes, CodePointAt(s, i)));
  return out;
}

String Utf8ToString(std::string_view bytes) {
  String out;
  out.reserve(bytes.size());
  size_t i = 0;
  bool ok;
  while (i < bytes.size()) AppendUtf16(out, DecodeUtf8(bytes, i, ok));
  return out;
}

// No sequence yields more units than it has bytes (four bytes give two), so bytes.size() units are
// enough.
size_t Utf8ToUtf16(std::string_view bytes, Char* out) {
  Char* const start = out;
  size_t i = 0;
  bool ok;
  while (i < bytes.size()) {
    // Runs of ASCII, most of a text, go without decoding.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
      *out++ = static_cast<Char>(bytes[i++]);
    if (i == bytes.size()) break;
    // So do well-formed two-byte sequences (Cyrillic).
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // C0 and C1 could only start overlong forms, so they are left to DecodeUtf8.
    if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < bytes.size() &&
        (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80) {
      *out++ = static_cast<Char>(((b0 & 0x1F) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F));
      i += 2;
      continue;
    }
    char32_t cp = DecodeUtf8(bytes, i, ok);
    if (cp < 0x10000) {
      *out++ = static_cast<Char>(cp);
    } else {
      cp -= 0x10000;
      *out++ = static_cast<Char>(0xD800 + (cp >> 10));
      *out++ = static_cast<Char>(0xDC00 + (cp & 0x3FF));
    }
  }
  return static_cast<size_t>(out - start);
}

// Stops at the first malformed sequence; empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  bool ok = true;
  while (i < bytes.size() && ok) DecodeUtf8(bytes, i, ok);
  return ok;
}
