// windows-1251 conversions: the byte table is read once from glibc's iconv, then both directions are
// table look-ups, which gives exact error offsets and '?' for unmappable characters.
#include "platform/rtl/AnsiString.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/private/RtlShared.h"

namespace {

// U+FFFF is a Unicode noncharacter, so no real byte decodes to it and it can mark a byte without a
// character.
constexpr Char kUnassigned = 0xFFFF;

// Decoding indexes toUnicode by byte; encoding searches fromUnicode, which leaves out ASCII and
// the unassigned bytes.
struct Cp1251Table {
  std::array<Char, 256> toUnicode{};
  // (character, byte) for bytes 0x80..0xFF, sorted by character.
  std::vector<std::pair<Char, unsigned char>> fromUnicode;
};

// Decodes one byte through iconv; an error, or output other than a single two-byte UTF-16 unit,
// counts as unassigned.
Char DecodeByteWithIconv(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  // Puts the descriptor back in its initial state, because the same one serves each high byte and
  // the call before may have failed.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return kUnassigned;
  if (sizeof out - outLeft != 2) return kUnassigned;
  // UTF-16LE puts the low byte first: 0xC0 comes back as 10 04, which gives 0x0410.
  return static_cast<Char>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

Cp1251Table BuildTable() {
  const iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw EEncodingError(u"The windows-1251 code page is not available (iconv)");
  }
  Cp1251Table table;
  for (int b = 0; b < 256; ++b) {
    table.toUnicode[b] =
        b < 0x80 ? static_cast<Char>(b) : DecodeByteWithIconv(cd, static_cast<unsigned char>(b));
    if (b >= 0x80 && table.toUnicode[b] != kUnassigned) {
      table.fromUnicode.emplace_back(table.toUnicode[b], static_cast<unsigned char>(b));
    }
  }
  iconv_close(cd);
  // EncodeChar's binary search depends on this order.
  std::sort(table.fromUnicode.begin(), table.fromUnicode.end());
  return table;
}

const Cp1251Table& Table() {
  // Built on the first call, and only once even with several threads; if BuildTable throws, the
  // next call tries again.
  static const Cp1251Table table = BuildTable();
  return table;
}

char EncodeChar(const Cp1251Table& table, Char c) {
  if (c < 0x80) return static_cast<char>(c);
  // Byte 0 is below the stored bytes, so the search lands on the pair for c itself when there is
  // one, and otherwise on a larger character or the end.
  const auto it = std::lower_bound(table.fromUnicode.begin(), table.fromUnicode.end(),
                                   std::pair<Char, unsigned char>(c, 0));
  if (it != table.fromUnicode.end() && it->first == c) return static_cast<char>(it->second);
  return '?';
}

// Strict decoding stops at the first unassigned byte and names its zero-based offset; lenient
// decoding puts kReplacement there, so the result keeps one character per byte.
String Decode(std::string_view bytes, bool strict) {
  const Cp1251Table& table = Table();
  String out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const Char c = table.toUnicode[b];
    if (c != kUnassigned) {
      out += c;
      continue;
    }
    if (strict) {
      throw EEncodingError(u"Invalid windows-1251 byte 0x" + IntToHex(static_cast<int>(b), 2) +
                           u" at offset " + IntToStr(static_cast<unsigned long>(i)));
    }
    out += static_cast<Char>(kReplacement);
  }
  return out;
}

}  // namespace

AnsiString::AnsiString(const String& text) : bytes_(StringToCp1251(text)) {}

std::string StringToCp1251(std::u16string_view s) {
  const Cp1251Table& table = Table();
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A surrogate pair is one character, so it becomes one '?'.
    if (IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) ++i;
    // After the skip s[i] is the low surrogate, which has no table entry and so gives '?'; an
    // unpaired surrogate ends the same way.
    out += EncodeChar(table, s[i]);
  }
  return out;
}

String Cp1251ToString(std::string_view bytes) { return Decode(bytes, true); }

// The caller provides room for bytes.size() characters. No terminator is written, and on false the
// characters before the bad byte have already been stored.
bool DecodeCp1251(std::string_view bytes, Char* out) {
  const Cp1251Table& table = Table();
  for (const char b : bytes) {
    const Char c = table.toUnicode[static_cast<unsigned char>(b)];
    if (c == kUnassigned) return false;
    *out++ = c;
  }
  return true;
}
String Cp1251ToStringLenient(std::string_view bytes) { return Decode(bytes, false); }

bool IsValidCp1251(std::string_view bytes) {
  const Cp1251Table& table = Table();
  return std::none_of(bytes.begin(), bytes.end(),
                      [&](char b) { return table.toUnicode[static_cast<unsigned char>(b)] == kUnassigned; });
}

AnsiString StringToAnsi(const String& s) { return AnsiString(s); }
String AnsiToString(const AnsiString& s) { return Cp1251ToString(s.Bytes()); }

AnsiString Utf8ToAnsi(std::string_view utf8) { return AnsiString(Utf8ToString(utf8)); }
std::string AnsiToUtf8(const AnsiString& s) { return StringToUtf8(AnsiToString(s)); }
