// The runtime's string routines. Case mapping comes from glibc's C.UTF-8 character tables; the Russian
// collation is our own key, since a ru_RU locale is not generated on a fresh machine.
#include "platform/rtl/Strings.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <wctype.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"

namespace {

// ---- Case mapping ----

locale_t Utf8CharacterTables() {
  // Created once, on first use, and kept for the life of the process. It is passed explicitly to
  // the mapping calls, so the process-wide locale is not touched. A null handle sends the callers
  // to the fallback mapping.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Used only if the C.UTF-8 tables are missing: ASCII and Cyrillic, which the program needs most.
char32_t FallbackUpper(char32_t c) {
  if (c >= u'a' && c <= u'z') return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // The second Cyrillic block lies 0x50 from its capitals, not 0x20: U+0451 maps to U+0401.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

char32_t FallbackLower(char32_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

char32_t UpperCodePoint(char32_t c) {
  // ASCII is settled without the locale, so its mapping is the same whether or not the tables were
  // loaded.
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? c - 32 : c;
  const locale_t loc = Utf8CharacterTables();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : FallbackUpper(c);
}

char32_t LowerCodePoint(char32_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  const locale_t loc = Utf8CharacterTables();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : FallbackLower(c);
}

// Reads the code point at i (a valid surrogate pair counts as one) and advances i.
char32_t NextCodePoint(const String& s, size_t& i) {
  // The caller must ensure i < s.size(). An unpaired surrogate is returned as its own value, and
  // AppendCodePoint writes it back unchanged, so mapping a malformed string does not lose units.
  // For the pair D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
  const Char c = s[i++];
  if (IsHighSurrogate(c) && i < s.size() && IsLowSurrogate(s[i])) {
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
  }
  return c;
}

void AppendCodePoint(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<Char>(cp);
    return;
  }
  // Reverses NextCodePoint: the upper ten bits of the reduced value go to the high surrogate and
  // the lower ten to the low one.
  cp -= 0x10000;
  out += static_cast<Char>(0xD800 + (cp >> 10));
  out += static_cast<Char>(0xDC00 + (cp & 0x3FF));
}

template <typename Map>
String MapCodePoints(const String& s, Map map) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) AppendCodePoint(out, map(NextCodePoint(s, i)));
  return out;
}

// Folds case unit by unit, keeping positions, for case-insensitive searching.
String FoldForSearch(const String& s) {
  String out(s);
  for (Char& c : out) {
    // The result must have as many units as the input, since StringReplace uses positions found in
    // it to cut the original. Surrogates therefore stay as they are, and a mapping that would need
    // two units is dropped.
    if (!IsSurrogate(c)) {
      const char32_t u = UpperCodePoint(c);
      if (u < 0x10000) c = static_cast<Char>(u);
    }
  }
  return out;
}

// ---- Russian collation key ----
//
// Primary weights, by group: blanks, punctuation and symbols, digits, Latin letters (an accented letter
// right after its base letter), Cyrillic letters in alphabet order (Russian, with the letters of the
// neighbouring alphabets next to their relatives), then everything else by code point. The weight is
// taken of the lower-case letter, so case never changes it; every lower-case code point has its own
// weight, so equal weights mean equal text up to case.

constexpr std::uint32_t kBlanks = 0x0000000;
// The group bases lie 0x100000 apart, more than any offset added within the groups before kOther,
// so groups cannot overlap. kOther has to be last because it adds whole code points, which reach
// 0x10FFFF.
constexpr std::uint32_t kSymbols = 0x0100000;
constexpr std::uint32_t kDigits = 0x0200000;
constexpr std::uint32_t kLatin = 0x0300000;
constexpr std::uint32_t kCyrillic = 0x0400000;
constexpr std::uint32_t kOther = 0x0500000;

// Base letters of U+00C0..U+017F ('.' for the few that are not letters with a base).
constexpr std::string_view kLatinBase =
    "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTsaaaaaaaceeeeiiiidnooooo.ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTt"
    "Uu"
    "UuUuUuUuUuWwYyYZzZzZzs";
// PrimaryWeight indexes the table with the code point minus 0xC0, so a lost or extra character
// would shift the base letter of everything after it.
static_assert(kLatinBase.size() == 0x180 - 0xC0);

// Cyrillic lower-case letters in collation order.
constexpr std::u16string_view kCyrillicOrder = u"абвгґдђѓеёєжзѕиіїйјклљмнњопрстћќуўфхцчџшщъыьэюя";

// Expects a lower-case code point: an ASCII capital would count as a symbol here.
bool IsSymbol(char32_t c) {
  return (c < 0x80 && !(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z')) || (c >= 0xA1 && c <= 0xBF) ||
         c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2BFF);
}

bool IsBlank(char32_t c) {
  return c <= u' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x3000 || c == 0xFEFF;
}

std::uint32_t PrimaryWeight(char32_t lower) {
  // Blanks must be tested before symbols, because the space, the control characters and U+2028
  // also satisfy IsSymbol.
  if (IsBlank(lower)) return kBlanks + lower;
  if (lower >= u'0' && lower <= u'9') return kDigits + lower;
  // The step of 0x400 leaves room for accented forms, whose added code point is at most 0x17F.
  // With a at offset 0, U+00E0 gets 0xE0 and U+0101 gets 0x101, all below b at 0x400.
  if (lower >= u'a' && lower <= u'z') return kLatin + (lower - u'a') * 0x400;
  if (lower >= 0xC0 && lower <= 0x17F && kLatinBase[lower - 0xC0] != '.') {
    // The table holds base letters in both cases, so the letter is lowered before 'a' is
    // subtracted. The multiplication and division signs are '.' in the table and fall through to
    // the symbol test.
    const char base = static_cast<char>(LowerCodePoint(static_cast<unsigned char>(kLatinBase[lower - 0xC0])));
    return kLatin + (base - 'a') * 0x400 + lower;
  }
  if (IsSymbol(lower)) return kSymbols + lower;
  if (lower >= 0x400 && lower <= 0x52F) {
    const size_t rank = kCyrillicOrder.find(static_cast<Char>(lower));
    // The weight is the position in kCyrillicOrder, not the code point: U+0451 lies outside the
    // main alphabet block but gets rank 9, right after U+0435 at 8.
    if (rank != std::u16string_view::npos) return kCyrillic + static_cast<std::uint32_t>(rank);
    // Cyrillic letters not in the list sort after the listed ones; the added 0x100 is larger than
    // any rank.
    return kCyrillic + 0x100 + lower;
  }
  return kOther + lower;
}

// Walks both strings at the primary level; then, for the Str variants, by case (lower first); then by
// code units, so that only identical strings compare equal.
int Collate(const String& a, const String& b, bool ignoreCase) {
  int caseOrder = 0;
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextCodePoint(a, i);
    const char32_t cb = NextCodePoint(b, j);
    const char32_t la = LowerCodePoint(ca);
    const char32_t lb = LowerCodePoint(cb);
    const std::uint32_t wa = PrimaryWeight(la);
    const std::uint32_t wb = PrimaryWeight(lb);
    // The first difference in weight decides at once, whatever case differences came before it.
    if (wa != wb) return wa < wb ? -1 : 1;
    // Remembers just the first case difference; it counts only if both strings turn out equal in
    // weights and length. Then "a" comes before "A".
    if (caseOrder == 0) {
      const bool upperA = ca != la;
      const bool upperB = cb != lb;
      if (upperA != upperB) caseOrder = upperA ? 1 : -1;
    }
  }
  // With one string used up, the longer one is greater, and this outranks any case difference
  // found on the way.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  if (ignoreCase) return 0;
  if (caseOrder != 0) return caseOrder;
  // Still needed after the case step, because two different capitals can share one lower-case
  // letter, as K and the Kelvin sign do. Without it AnsiCompareStr could call different strings
  // equal.
  const int ordinal = a.compare(b);
  return ordinal < 0 ? -1 : (ordinal > 0 ? 1 : 0);
}

// ---- Integers ----

template <typename T>
String UnsignedToStr(T value, bool negative) {
  // A 64-bit value has at most 20 decimal digits. They are produced from the last to the first and
  // then copied out backwards; the do loop makes 0 come out as "0".
  Char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<Char>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  String out;
  out.reserve(n + 1);
  if (negative) out += u'-';
  while (n > 0) out += buf[--n];
  return out;
}

template <typename T>
String SignedToStr(T value) {
  using U = std::make_unsigned_t<T>;
  // Negating in the unsigned type avoids signed overflow for the lowest value: for 32 bits, 0 -
  // 0x80000000 is 0x80000000, which prints as 2147483648 after the minus sign.
  const U magnitude = value < 0 ? U(0) - static_cast<U>(value) : static_cast<U>(value);
  return UnsignedToStr(magnitude, value < 0);
}

String HexDigits(UInt64 value, int digits) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  String out;
  do {
    out += kHex[value & 0xF];
    value >>= 4;
  } while (value != 0);
  // The digits are still in reverse order, so zeros appended here end up in front: 0x1F with 4
  // digits goes from "F1" to "F100" to "001F". A larger value is not cut to the requested width.
  if (digits > static_cast<int>(out.size())) out.append(digits - out.size(), u'0');
  std::reverse(out.begin(), out.end());
  return out;
}

int HexValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Parses integer text into a value of `bits` bits. Decimal text must fit the signed range; hex text
// may fill every bit and is taken as the two's complement pattern.
bool ParseInteger(const String& s, int bits, Int64& value) {
  // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for the full width.
  const UInt64 unsignedMax = bits == 64 ? std::numeric_limits<UInt64>::max() : (UInt64(1) << bits) - 1;
  const UInt64 signedMax = unsignedMax >> 1;
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  bool hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Nothing left after the blanks, sign and prefix means no number: "", "-", "$" and "0x" all
  // fail. Blanks are accepted only in front, since a later one is not a digit.
  if (i == s.size()) return false;
  // A negative decimal may be one larger in magnitude: in 32 bits the limit is 2147483647, or
  // 2147483648 after a minus.
  const UInt64 limit = hex ? unsignedMax : signedMax + (negative ? 1 : 0);
  const unsigned base = hex ? 16 : 10;
  UInt64 magnitude = 0;
  for (; i < s.size(); ++i) {
    const int digit = hex ? HexValue(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0' : -1);
    if (digit < 0) return false;
    // Tests for overflow before multiplying. With limit 2147483647 and magnitude 214748364, the
    // digit 7 passes because (limit - 7) / 10 is 214748364, while 8 gives 214748363 and is
    // refused.
    if (magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  // Negation wraps modulo 2^64, and narrow widths are then masked and sign-extended. In 32 bits
  // "$FFFFFFFF" exceeds signedMax, gets its upper half filled with ones and comes out as -1.
  UInt64 pattern = negative ? UInt64(0) - magnitude : magnitude;
  if (bits < 64) {
    pattern &= unsignedMax;
    // Sign-extend the narrow pattern.
    if (pattern > signedMax) pattern |= ~unsignedMax;
  }
  value = static_cast<Int64>(pattern);
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const String& s) {
  throw EConvertError(u"'" + s + u"' is not a valid integer value");
}

// ---- File names ----

std::filesystem::path OsPath(const String& name) { return std::filesystem::path(StringToUtf8(name)); }

// Works on the text alone, so symbolic links are not resolved. The input must begin with the
// delimiter, which is why scanning starts at 1. "/a/./b/../c/" becomes "/a/c/".
String FoldDotSegments(const String& absolute) {
  std::vector<String> parts;
  size_t start = 1;
  while (start <= absolute.size()) {
    size_t end = absolute.find(PathDelim, start);
    if (end == String::npos) end = absolute.size();
    const String part = absolute.substr(start, end - start);
    if (part == u"..") {
      // A ".." at the root has nothing to remove and is ignored, so "/.." gives "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  String out;
  for (const String& part : parts) out += PathDelim + part;
  if (out.empty() || (absolute.size() > 1 && absolute.back() == PathDelim)) out += PathDelim;
  return out;
}

}  // namespace

// ---- Length, copy, search and edit ----

String Copy(const String& s, int index, int count) {
  // A start before the string moves to 1 without shortening count: Copy("abc", -5, 2) is "ab". A
  // count past the end is cut by substr.
  if (index < 1) index = 1;
  if (count <= 0 || index > Length(s)) return String();
  return s.substr(index - 1, count);
}

int Pos(const String& substr, const String& s) { return PosEx(substr, s, 1); }

int PosEx(const String& substr, const String& s, int offset) {
  // Rejecting offsets below 1 keeps offset - 1 from wrapping to a huge unsigned position. An empty
  // substr is never found and gives 0.
  if (substr.empty() || offset < 1 || offset > Length(s)) return 0;
  const size_t found = s.find(substr, offset - 1);
  return found == String::npos ? 0 : static_cast<int>(found) + 1;
}

void Delete(String& s, int index, int count) {
  if (index < 1 || index > Length(s) || count <= 0) return;
  s.erase(index - 1, count);
}

void Insert(const String& source, String& s, int index) {
  // An index outside the string is moved to the nearest end, so a large one appends; Delete, in
  // contrast, ignores such an index.
  index = std::clamp(index, 1, Length(s) + 1);
  s.insert(index - 1, source);
}

void SetLength(String& s, int newLength) { s.resize(std::max(newLength, 0), u'\0'); }

String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

String TrimLeft(const String& s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= u' ') ++i;
  return s.substr(i);
}

String TrimRight(const String& s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] <= u' ') --n;
  return s.substr(0, n);
}

String StringReplace(const String& s, const String& oldPattern, const String& newPattern,
                     TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  const bool ignoreCase = flags.Contains(rfIgnoreCase);
  const String haystack = ignoreCase ? FoldForSearch(s) : String();
  const String needle = ignoreCase ? FoldForSearch(oldPattern) : String();
  const String& searchIn = ignoreCase ? haystack : s;
  const String& searchFor = ignoreCase ? needle : oldPattern;
  String out;
  size_t from = 0;
  while (true) {
    const size_t found = searchIn.find(searchFor, from);
    if (found == String::npos) break;
    // Positions come from the folded copy, but the text is taken from s, so the parts between
    // matches keep their case.
    out.append(s, from, found - from);
    out += newPattern;
    // The search resumes after the match in the source, so inserted text is never searched again:
    // replacing "aa" by "b" in "aaa" gives "ba".
    from = found + searchFor.size();
    if (!flags.Contains(rfReplaceAll)) break;
  }
  out.append(s, from, String::npos);
  return out;
}

// ---- Case and comparison ----

namespace {
Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }
}  // namespace

String UpperCase(const String& s) {
  String out(s);
  for (Char& c : out) c = AsciiUpper(c);
  return out;
}

String LowerCase(const String& s) {
  String out(s);
  for (Char& c : out) {
    if (c >= u'A' && c <= u'Z') c += 32;
  }
  return out;
}

String AnsiUpperCase(const String& s) { return MapCodePoints(s, UpperCodePoint); }
String AnsiLowerCase(const String& s) { return MapCodePoints(s, LowerCodePoint); }

Char AnsiUpperChar(Char c) {
  if (IsSurrogate(c)) return c;
  const char32_t u = UpperCodePoint(c);
  return u < 0x10000 ? static_cast<Char>(u) : c;
}

Char AnsiLowerChar(Char c) {
  if (IsSurrogate(c)) return c;
  const char32_t l = LowerCodePoint(c);
  return l < 0x10000 ? static_cast<Char>(l) : c;
}

namespace {
// Compares two texts code unit by code unit, each unit first mapped by fold.
template <class Fold>
int CompareFolded(const String& s1, const String& s2, Fold fold) {
  const size_t n = std::min(s1.size(), s2.size());
  for (size_t i = 0; i < n; ++i) {
    const Char a = fold(s1[i]), b = fold(s2[i]);
    // The result is the difference of the units, not just -1, 0 or 1, so callers should test its
    // sign only.
    if (a != b) return static_cast<int>(a) - static_cast<int>(b);
  }
  return static_cast<int>(s1.size()) - static_cast<int>(s2.size());
}
}  // namespace

int CompareStr(const String& s1, const String& s2) {
  return CompareFolded(s1, s2, [](Char c) { return c; });
}

// Compares as CompareStr of the upper-cased texts, without making them: names and keys are looked up so.
int CompareText(const String& s1, const String& s2) { return CompareFolded(s1, s2, AsciiUpper); }

bool SameStr(const String& s1, const String& s2) { return s1 == s2; }

bool SameText(const String& s1, const String& s2) {
  // Folding maps one unit to one unit, so texts of different lengths cannot match and the
  // comparison is skipped.
  return s1.size() == s2.size() && CompareText(s1, s2) == 0;
}

int AnsiCompareStr(const String& s1, const String& s2) { return Collate(s1, s2, false); }
// Holds one weight per code point, so comparing two keys element by element orders them as
// AnsiCompareText orders the texts, without mapping them again each time. The values are weights,
// not printable characters.
std::u32string AnsiTextSortKey(const String& s) {
  std::u32string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();)
    key.push_back(static_cast<char32_t>(PrimaryWeight(LowerCodePoint(NextCodePoint(s, i)))));
  return key;
}

int AnsiCompareText(const String& s1, const String& s2) { return Collate(s1, s2, true); }
// Plain equality gives the same answer as AnsiCompareStr being 0, because Collate with case
// returns 0 only for identical strings.
bool AnsiSameStr(const String& s1, const String& s2) { return s1 == s2; }
bool AnsiSameText(const String& s1, const String& s2) { return Collate(s1, s2, true) == 0; }

int AnsiPos(const String& substr, const String& s) { return Pos(substr, s); }

bool AnsiStartsText(const String& subText, const String& text) {
  return subText.size() <= text.size() && AnsiSameText(subText, text.substr(0, subText.size()));
}

bool AnsiEndsText(const String& subText, const String& text) {
  return subText.size() <= text.size() && AnsiSameText(subText, text.substr(text.size() - subText.size()));
}

bool AnsiContainsText(const String& text, const String& subText) {
  // An empty subText is contained in every text here, while AnsiPos returns 0 for it.
  return FoldForSearch(text).find(FoldForSearch(subText)) != String::npos;
}

bool StartsStr(const String& subText, const String& text) { return text.starts_with(subText); }
bool EndsStr(const String& subText, const String& text) { return text.ends_with(subText); }
bool ContainsStr(const String& text, const String& subText) { return text.find(subText) != String::npos; }

// ---- Building strings ----

String LeftStr(const String& s, int count) { return Copy(s, 1, count); }

String RightStr(const String& s, int count) {
  if (count <= 0) return String();
  // Handling large counts first keeps s.size() - count from wrapping below zero.
  return count >= Length(s) ? s : s.substr(s.size() - count);
}

String MidStr(const String& s, int start, int count) { return Copy(s, start, count); }

String StringOfChar(Char c, int count) { return count > 0 ? String(count, c) : String(); }

String DupeString(const String& s, int count) {
  String out;
  if (count <= 0) return out;
  out.reserve(s.size() * count);
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

String ReverseString(const String& s) {
  String out(s.rbegin(), s.rend());
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    // Reversal by units leaves each pair as low then high; swapping them restores a valid pair.
    // The extra step moves past the pair so that its second unit is not examined again.
    if (IsLowSurrogate(out[i]) && IsHighSurrogate(out[i + 1])) {
      std::swap(out[i], out[i + 1]);
      ++i;
    }
  }
  return out;
}

String QuotedStr(const String& s) { return AnsiQuotedStr(s, u'\''); }

String AnsiQuotedStr(const String& s, Char quote) {
  String out;
  out.reserve(s.size() + 2);
  out += quote;
  for (Char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

String AnsiExtractQuotedStr(const Char*& src, Char quote) {
  // Without an opening quote src is not moved, so the caller can tell this from a quoted empty
  // string, which advances it.
  if (src == nullptr || *src != quote) return String();
  const Char* p = src + 1;
  String out;
  while (*p != u'\0') {
    if (*p == quote) {
      // A doubled quote stands for one quote character and a single one ends the text. From
      // 'it''s',x the result is it's and src points at the comma. If the closing quote is missing,
      // src stops at the terminating zero.
      if (p[1] != quote) {
        ++p;
        break;
      }
      ++p;
    }
    out += *p++;
  }
  src = p;
  return out;
}

String AnsiDequotedStr(const String& s, Char quote) {
  const Char* p = s.c_str();
  const String inner = AnsiExtractQuotedStr(p, quote);
  // Separates a quoted empty string, which gives "", from text that is not quoted or lacks its
  // closing quote, which is returned whole.
  const bool enclosed = s.size() >= 2 && s.front() == quote && s.back() == quote;
  if ((inner.empty() || *p == u'\0') && !s.empty() && !enclosed) return s;
  return inner;
}

int LastDelimiter(const String& delimiters, const String& s) {
  // The result is 1-based with 0 for none, so it also equals the number of units up to and
  // including the delimiter. The file name functions pass it straight to substr.
  const size_t found = s.find_last_of(delimiters);
  return found == String::npos ? 0 : static_cast<int>(found) + 1;
}

bool IsDelimiter(const String& delimiters, const String& s, int index) {
  if (index < 1 || index > Length(s)) return false;
  return delimiters.find(s[index - 1]) != String::npos;
}

String AdjustLineBreaks(const String& s, TTextLineBreakStyle style) {
  const String lineBreak = style == tlbsCRLF ? u"\r\n" : (style == tlbsLF ? u"\n" : u"\r");
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const Char c = s[i];
    if (c != u'\r' && c != u'\n') {
      out += c;
      continue;
    }
    const Char pair = c == u'\r' ? u'\n' : u'\r';
    // CR LF and LF CR both count as one break, while two equal characters are two breaks.
    if (i + 1 < s.size() && s[i + 1] == pair) ++i;
    out += lineBreak;
  }
  return out;
}

bool CharInSet(Char c, const TSysCharSet& set) { return set.Contains(c); }

String WrapText(const String& line, const String& breakStr, const TSysCharSet& breakChars, int maxCol) {
  if (maxCol < 1 || breakStr.empty()) return line;
  String out;
  size_t lineStart = 0;              // start of the output line being built
  size_t breakAfter = String::npos;  // last break character of this line outside quotes
  Char quote = 0;
  size_t i = 0;
  while (i < line.size()) {
    // Breaks within quotes are treated as ordinary text, so a quoted passage is not split at them.
    if (quote == 0 && line.compare(i, breakStr.size(), breakStr) == 0) {
      // An existing break starts a fresh line.
      i += breakStr.size();
      out.append(line, lineStart, i - lineStart);
      lineStart = i;
      breakAfter = String::npos;
      continue;
    }
    const Char c = line[i];
    if (c == u'\'' || c == u'"') {
      if (quote == 0) {
        quote = c;
      } else if (quote == c) {
        quote = 0;
      }
    } else if (quote == 0 && breakChars.Contains(c)) {
      breakAfter = i;
    }
    ++i;
    // Cuts only when something follows the break character, so a blank just past the limit does
    // not push the last word down. With maxCol 5, "ab cd ef" is cut on reaching the e, giving "ab
    // cd" and "ef". A word with no break before it stays whole, even beyond maxCol.
    if (i - lineStart > static_cast<size_t>(maxCol) && breakAfter != String::npos && breakAfter + 1 < i) {
      // Blanks at the cut are dropped; a visible break character (a hyphen) stays on the line.
      size_t end = breakAfter + 1;
      while (end > lineStart && line[end - 1] <= u' ') --end;
      out.append(line, lineStart, end - lineStart);
      out += breakStr;
      lineStart = breakAfter + 1;
      while (lineStart < line.size() && line[lineStart] <= u' ' && breakChars.Contains(line[lineStart])) {
        ++lineStart;
      }
      // Skipping blanks can carry lineStart past i; without this step the unsigned i - lineStart
      // would wrap and look like an overlong line.
      i = std::max(i, lineStart);
      breakAfter = String::npos;
    }
  }
  out.append(line, lineStart, String::npos);
  return out;
}

String WrapText(const String& line, int maxCol) {
  return WrapText(line, sLineBreak, {u' ', u'-', u'\t'}, maxCol);
}

// ---- Surrogate pairs ----

bool IsSurrogate(const String& s, int index) {
  return index >= 1 && index <= Length(s) && IsSurrogate(s[index - 1]);
}

bool IsHighSurrogate(const String& s, int index) {
  return index >= 1 && index <= Length(s) && IsHighSurrogate(s[index - 1]);
}

bool IsLowSurrogate(const String& s, int index) {
  return index >= 1 && index <= Length(s) && IsLowSurrogate(s[index - 1]);
}

int NextCharIndex(const String& s, int index) {
  // The index + 1 test needs no bounds check, since the indexed surrogate functions return false
  // outside the string. A high surrogate without its partner counts as one character.
  if (IsHighSurrogate(s, index) && IsLowSurrogate(s, index + 1)) return index + 2;
  return index + 1;
}

// ---- Integers and booleans as text ----

String IntToStr(int value) { return SignedToStr(value); }
String IntToStr(unsigned value) { return UnsignedToStr(value, false); }
String IntToStr(long value) { return SignedToStr(value); }
String IntToStr(unsigned long value) { return UnsignedToStr(value, false); }
String IntToStr(long long value) { return SignedToStr(value); }
String IntToStr(unsigned long long value) { return UnsignedToStr(value, false); }

// Casting to the unsigned type of the same width keeps a negative value at 8 digits: -1 gives
// FFFFFFFF, not sixteen Fs.
String IntToHex(Integer value, int digits) { return HexDigits(static_cast<Cardinal>(value), digits); }
String IntToHex(Cardinal value, int digits) { return HexDigits(value, digits); }
String IntToHex(Int64 value, int digits) { return HexDigits(static_cast<UInt64>(value), digits); }
String IntToHex(UInt64 value, int digits) { return HexDigits(value, digits); }

Integer StrToInt(const String& s) {
  Integer value;
  if (!TryStrToInt(s, value)) RaiseInvalidInteger(s);
  return value;
}

Int64 StrToInt64(const String& s) {
  Int64 value;
  if (!TryStrToInt64(s, value)) RaiseInvalidInteger(s);
  return value;
}

Integer StrToIntDef(const String& s, Integer defaultValue) {
  Integer value;
  return TryStrToInt(s, value) ? value : defaultValue;
}

Int64 StrToInt64Def(const String& s, Int64 defaultValue) {
  Int64 value;
  return TryStrToInt64(s, value) ? value : defaultValue;
}

bool TryStrToInt(const String& s, Integer& value) {
  Int64 wide;
  if (!ParseInteger(s, 32, wide)) return false;
  // ParseInteger has already limited the value to 32 bits and sign-extended hex patterns, so the
  // narrowing loses nothing. On failure value is left unset.
  value = static_cast<Integer>(wide);
  return true;
}

bool TryStrToInt64(const String& s, Int64& value) { return ParseInteger(s, 64, value); }

String BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? u"True" : u"False";
  return b ? u"-1" : u"0";
}

bool StrToBool(const String& s) {
  bool value;
  if (!TryStrToBool(s, value)) throw EConvertError(u"'" + s + u"' is not a valid boolean value");
  return value;
}

bool StrToBoolDef(const String& s, bool defaultValue) {
  bool value;
  return TryStrToBool(s, value) ? value : defaultValue;
}

bool TryStrToBool(const String& s, bool& value) {
  Int64 number;
  // Numbers are tried first and any nonzero one is true, so the "-1" and "0" written by BoolToStr
  // read back correctly.
  if (TryStrToInt64(s, number)) {
    value = number != 0;
    return true;
  }
  if (SameText(s, u"True")) {
    value = true;
    return true;
  }
  if (SameText(s, u"False")) {
    value = false;
    return true;
  }
  return false;
}

// ---- File names ----

String ExtractFilePath(const String& fileName) { return fileName.substr(0, LastDelimiter(u"/", fileName)); }

String ExtractFileDir(const String& fileName) {
  const int i = LastDelimiter(u"/", fileName);
  // A file directly under the root keeps the slash as its directory; elsewhere the trailing slash
  // is dropped.
  if (i == 1) return u"/";
  return i > 1 ? fileName.substr(0, i - 1) : String();
}

String ExtractFileName(const String& fileName) { return fileName.substr(LastDelimiter(u"/", fileName)); }

String ExtractFileExt(const String& fileName) {
  // Searching for both characters keeps a dot in a directory name from being taken as an
  // extension: for "/a.b/c" the last hit is the slash and the result is empty.
  const int i = LastDelimiter(u"./", fileName);
  if (i > 0 && fileName[i - 1] == u'.') return fileName.substr(i - 1);
  return String();
}

String ChangeFileExt(const String& fileName, const String& extension) {
  int i = LastDelimiter(u"./", fileName);
  // With no extension the cut is placed at the end of the name, so the new extension is appended.
  // It must bring its own dot: "a.txt" with ".bak" gives "a.bak".
  if (i == 0 || fileName[i - 1] != u'.') i = Length(fileName) + 1;
  return fileName.substr(0, i - 1) + extension;
}

String ExpandFileName(const String& fileName) {
  if (fileName.empty()) return String();
  const String absolute =
      fileName.front() == PathDelim ? fileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + fileName;
  return FoldDotSegments(absolute);
}

String IncludeTrailingPathDelimiter(const String& s) {
  return (!s.empty() && s.back() == PathDelim) ? s : s + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& s) {
  // A lone "/" is kept, since removing it would turn the root into an empty name.
  if (s.size() > 1 && s.back() == PathDelim) return s.substr(0, s.size() - 1);
  return s;
}

bool FileExists(const String& fileName) {
  std::error_code ec;
  const auto status = std::filesystem::status(OsPath(fileName), ec);
  // Symbolic links are followed, so a link to nothing does not exist and a link to a directory is
  // not a file.
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool DirectoryExists(const String& directory) {
  std::error_code ec;
  return !directory.empty() && std::filesystem::is_directory(OsPath(directory), ec);
}

bool ForceDirectories(const String& dir) {
  if (dir.empty()) throw EInOutError(u"Unable to create directory");
  std::error_code ec;
  const auto path = OsPath(ExcludeTrailingPathDelimiter(dir));
  std::filesystem::create_directories(path, ec);
  // Success is judged by the directory being there afterwards, so one that already existed also
  // gives true.
  return std::filesystem::is_directory(path, ec);
}

bool DeleteFile(const String& fileName) {
  // std::filesystem::remove would also delete an empty directory; this test restricts the function
  // to files.
  if (!FileExists(fileName)) return false;
  std::error_code ec;
  return std::filesystem::remove(OsPath(fileName), ec);
}

bool RenameFile(const String& oldName, const String& newName) {
  // The class library never replaces an existing file; the kernel checks that atomically where it can.
  const std::string from = StringToUtf8(oldName);
  const std::string to = StringToUtf8(newName);
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two codes mean that the file system or kernel does not support the no-replace rename,
  // and only then is the slower way tried. Any other error, such as an existing target, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  std::error_code ec;
  // std::filesystem::rename replaces an existing file, so the target has to be looked for first.
  if (std::filesystem::exists(OsPath(newName), ec)) return false;
  std::filesystem::rename(OsPath(oldName), OsPath(newName), ec);
  return !ec;
}

String GetCurrentDir() {
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  return ec ? String() : Utf8ToString(cwd.string());
}
