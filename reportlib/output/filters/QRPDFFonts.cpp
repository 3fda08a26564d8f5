// PDF fonts: fontconfig finds the file of a report font, FreeType measures it and maps characters to
// glyphs, HarfBuzz cuts the embedded font down to the glyphs the document shows.
#include "reportlib/output/filters/QRPDFFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/classes/Encoding.h"
#include "platform/controls/RtfCodePages.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/output/QRError.h"

// ---- TDictionary ----

void TDictionary::Clear() {
  keys_.Clear();
  values_.Clear();
}

// The two lists run in parallel: the value at an index belongs to the key at the same index, so
// both must change together.
void TDictionary::Add(const String& Key, const String& Value) {
  keys_.Add(Key);
  values_.Add(Value);
}

// A missing key gives an empty string, which the font writers take as "no custom setting".
String TDictionary::Value(const String& Key) const {
  const int i = keys_.IndexOf(Key);
  return i < 0 ? String() : values_.Get(i);
}

void TDictionary::RemoveKey(const String& Key) {
  const int i = keys_.IndexOf(Key);
  if (i < 0) return;
  keys_.Delete(i);
  values_.Delete(i);
}

// ---- numbers and strings ----

std::string PdfNum(double value) {
  // Rounding comes first so that small negatives are caught below: -0.004 rounds to -0, which
  // compares equal to 0 and is replaced by it.
  double r = std::round(value * 100) / 100;
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  // to_chars ignores the locale, so the decimal sign is a point everywhere, and the fixed format
  // avoids exponents, which PDF numbers do not allow.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
  // Two decimals are present at this point, so stripping zeros stops at the point at the latest:
  // "12.50" becomes "12.5" and "100.00" becomes "100", not "1".
  std::string s(buf, end);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// Printable ASCII becomes a literal string with brackets and backslashes escaped, and an empty
// text gives "()". If one character lies outside that range, the whole text is written as UTF-16
// in hex after a byte order mark: U+042F gives <FEFF042F>. Surrogate pairs need no care, since
// their two units are simply written in turn.
std::string PdfTextString(const String& text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](Char c) { return c >= 0x20 && c < 0x7F; });
  if (ascii) {
    std::string s = "(";
    for (Char c : text) {
      if (c == '(' || c == ')' || c == '\\') s += '\\';
      s += static_cast<char>(c);
    }
    return s + ")";
  }
  std::string s = "<FEFF";
  char hex[8];
  for (Char c : text) {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    s += hex;
  }
  return s + ">";
}

namespace {

std::string Deflate(std::string_view data) {
  // compressBound gives the largest size the result can have; compress2 puts the real one into the
  // same variable, and the string is cut to it afterwards.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                data.size(), 6) != Z_OK)
    throw EQRError(u"PDF export: compression failed");
  out.resize(size);
  return out;
}

std::string Utf8(const String& s) { return StringToUtf8(s); }

// The characters of a UTF-16 text as code points.
std::u32string CodePoints(const String& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A valid pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
    // surrogate without its partner passes through unchanged.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

// WinAnsiEncoding for the standard fonts; characters it lacks become '?'.
char WinAnsiByte(char32_t c) {
  // In these two ranges the encoding has the same numbers as Unicode; the characters of the codes
  // between them are looked up in the table.
  if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  static const std::pair<char32_t, unsigned char> high[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
      {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
      {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
      {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
      {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
  for (auto [u, b] : high)
    if (u == c) return static_cast<char>(b);
  return '?';
}

}  // namespace

// ---- TPDFObjectWriter ----

TPDFObjectWriter::TPDFObjectWriter(TSink sink) : sink_(std::move(sink)) {}
TPDFObjectWriter::~TPDFObjectWriter() = default;

// Hands out the next number, counting from 1, so that other objects can refer to it before it is
// written. The offset stays 0 until BeginObject sets it, so a number that is reserved must also be
// written, or its cross-reference entry would point to the start of the file.
Integer TPDFObjectWriter::NewObject() {
  offsets_.push_back(0);
  return static_cast<Integer>(offsets_.size());
}

void TPDFObjectWriter::BeginObject(Integer number) {
  // The offset is taken before the header line goes out, because the cross-reference table must
  // point at the object number itself.
  offsets_[number - 1] = GetOffset();
  Line(std::to_string(number) + " 0 obj");
}

void TPDFObjectWriter::EndObject() { Line("endobj"); }

// Writes a complete stream object under a number reserved earlier. /Length counts the bytes as
// they stand in the file, after compression, and leaves out the line break before "endstream".
void TPDFObjectWriter::StreamObject(Integer number, std::string_view dictExtra, std::string_view data,
                                    bool compress) {
  std::string packed;
  if (compress) packed = Deflate(data);
  const std::string_view body = compress ? std::string_view(packed) : data;
  BeginObject(number);
  Line("<< /Length " + std::to_string(body.size()) + (compress ? " /Filter /FlateDecode" : "") +
       (dictExtra.empty() ? "" : " ") + std::string(dictExtra) + " >>");
  Line("stream");
  Write(body);
  Line("");
  Line("endstream");
  EndObject();
}

void TPDFObjectWriter::Write(std::string_view text) {
  buffer_.append(text);
  // Output is gathered up to 1 MiB before it goes to the sink, which keeps the number of calls low
  // while memory stays bounded.
  if (buffer_.size() >= (1 << 20)) Flush();
}

void TPDFObjectWriter::Line(std::string_view text) {
  buffer_.append(text);
  buffer_ += '\n';
  if (buffer_.size() >= (1 << 20)) Flush();
}

void TPDFObjectWriter::Flush() {
  if (buffer_.empty()) return;
  // The sink may throw when a write fails; the count and the buffer change only after it has
  // returned.
  sink_(buffer_.data(), buffer_.size());
  written_ += buffer_.size();
  buffer_.clear();
}

// Writes the cross-reference table and the trailer, so it must be the last call, after all
// reserved objects are written. The final flush is needed because the destructor does not do it.
void TPDFObjectWriter::Close(Integer root, Integer info) {
  const uint64_t xref = GetOffset();
  // Object numbers start at 1, and entry 0 is the head of the free list, so three objects give a
  // count of 4.
  const size_t count = offsets_.size() + 1;
  Line("xref");
  Line("0 " + std::to_string(count));
  Write("0000000000 65535 f\r\n");
  char entry[32];
  for (uint64_t offset : offsets_) {
    // An entry has to be exactly 20 bytes, since readers compute its place: ten digits, a blank,
    // five digits, a blank, a letter and the two-byte line end.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    Write(entry);
  }
  Line("trailer");
  Line("<< /Size " + std::to_string(count) + " /Root " + std::to_string(root) + " 0 R /Info " +
       std::to_string(info) + " 0 R >>");
  Line("startxref");
  Line(std::to_string(xref));
  Write("%%EOF\n");
  Flush();
}

// ---- the face of a font ----

namespace {

struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&lib)) throw EQRError(u"PDF export: the font library cannot start");
  }
  ~FreeTypeLibrary() { FT_Done_FreeType(lib); }
};

FT_Library Library() {
  // Created on first use, which the language makes safe between threads; if the constructor
  // throws, the next call tries again.
  static FreeTypeLibrary library;
  return library.lib;
}

// Faces are made and freed under one lock: the library they share is not safe for that from two
// threads (a report may export from its generation thread).
std::mutex& FaceLock() {
  static std::mutex lock;
  return lock;
}

// fontconfig's choice for a family and style, as the screen's text uses it.
std::pair<std::string, int> MatchFont(const String& name, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  auto freePattern = MakeScopeExit([&] { FcPatternDestroy(pattern); });
  const std::string family = Utf8(Trim(name));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The configuration's rules and the defaults must be applied before matching. fontconfig then
  // returns the closest font it has, so a family that is not installed gives a substitute and not
  // an error.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (!match) throw EQRError(u"PDF export: no font found for \"" + name + u"\"");
  auto freeMatch = MakeScopeExit([&] { FcPatternDestroy(match); });
  // The string belongs to the match, which is destroyed on return; the result therefore holds a
  // copy.
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
    throw EQRError(u"PDF export: no font file for \"" + name + u"\"");
  // The index picks one face from a file that holds several; it stays 0 if the match names none.
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  return {reinterpret_cast<const char*>(file), index};
}

}  // namespace

// Owns the FreeType face of one font and frees it under the lock under which faces are made. The
// pointer stays null when the file could not be opened, and there is then nothing to free.
struct TQRPDFFontFace {
  std::string path;
  int index = 0;
  FT_Face face = nullptr;
  bool trueType = false;  // glyf outlines: embeddable as FontFile2
  ~TQRPDFFontFace() {
    std::lock_guard<std::mutex> guard(FaceLock());
    if (face) FT_Done_Face(face);
  }
};

// Gives the Windows code page of a report charset, or 0 when a single-byte font cannot serve it,
// which sends Register to a composite font. A page of 932 returns 0, an unknown page or 10000
// returns 1252, and 1251 passes through.
Integer CharsetCodePage(Byte charset) {
  // The system's default charset is the program's code page.
  if (charset == 1) return 1251;
  Integer page = RtfCharsetCodePage(charset);
  // Multi-byte charsets have no single-byte page; the PDF fonts know only the Windows ones.
  if (page >= 900 && page < 1000) return 0;
  if (page == 0 || page == 10000) return 1252;
  return page;
}

namespace {

// The standard glyph name of a Cyrillic letter, as readers know it from the glyph list (without it
// they cannot find the letter in a font they substitute); empty for other characters.
std::string CyrillicGlyphName(char32_t c) {
  // The numbering puts U+0401 and U+0451 in alphabetical order, while Unicode keeps them apart
  // from the other letters, so each alphabet is split after its sixth letter. U+0415 gives 10022,
  // U+0401 gives 10023 and U+0416 goes on with 10024.
  int afii = 0;
  if (c >= 0x0410 && c <= 0x0415)
    afii = 10017 + (c - 0x0410);
  else if (c == 0x0401)
    afii = 10023;
  else if (c >= 0x0416 && c <= 0x042F)
    afii = 10024 + (c - 0x0416);
  else if (c >= 0x0430 && c <= 0x0435)
    afii = 10065 + (c - 0x0430);
  else if (c == 0x0451)
    afii = 10071;
  else if (c >= 0x0436 && c <= 0x044F)
    afii = 10072 + (c - 0x0436);
  else if (c >= 0x0402 && c <= 0x040C)
    afii = 10051 + (c - 0x0402);
  else if (c == 0x040E)
    afii = 10062;
  else if (c == 0x040F)
    afii = 10145;
  else if (c >= 0x0452 && c <= 0x045C)
    afii = 10099 + (c - 0x0452);
  else if (c == 0x045E)
    afii = 10110;
  else if (c == 0x045F)
    afii = 10193;
  else if (c == 0x0490)
    afii = 10050;
  else if (c == 0x0491)
    afii = 10098;
  else if (c == 0x2116)
    afii = 61352;
  return afii ? "afii" + std::to_string(afii) : std::string();
}

// The characters of the 256 codes of a Windows code page; 0 where a code has none.
std::u32string CodePageCharacters(Integer codePage) {
  std::u32string chars(256, U'\0');
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw EQRError(u"PDF export: no code page " + IntToStr(codePage));
  auto close = MakeScopeExit([&] { iconv_close(cd); });
  // Codes below 32 are left at 0, so control characters count as having no character.
  for (int code = 32; code < 256; ++code) {
    char in = static_cast<char>(code);
    char32_t out = 0;
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(&out);
    size_t inLeft = 1, outLeft = sizeof out;
    // Resets the converter, so that a code that failed does not affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A code without a character makes iconv fail and leaves its entry at 0. An outLeft of 0 means
    // that one whole code point was stored.
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) && outLeft == 0)
      chars[code] = out;
  }
  return chars;
}

}  // namespace

TQRPDFFont::TQRPDFFont(const String& name, bool bold, bool italic, Byte charset, TQRPDFFontKind kind,
                       bool embed)
    : name_(Trim(name)),
      bold_(bold),
      italic_(italic),
      charset_(charset),
      kind_(kind),
      embed_(embed),
      face_(std::make_unique<TQRPDFFontFace>()) {
  // Even a font that will not be embedded needs its file, from which its widths, ascent and glyph
  // names are read.
  auto [path, index] = MatchFont(name_, bold, italic);
  face_->path = path;
  face_->index = index;
  {
    // The inner block matters when opening fails: unwinding releases the lock first and only then
    // destroys face_, whose destructor takes the same lock.
    std::lock_guard<std::mutex> guard(FaceLock());
    if (FT_New_Face(Library(), path.c_str(), index, &face_->face))
      throw EQRError(u"PDF export: the font file " + Utf8ToString(path) + u" cannot be read");
  }
  FT_ULong length = 0;
  // With length 0 and no buffer FreeType only reports the table's size, so success means that the
  // font has glyf outlines. Others are not embedded, as WriteComposite checks.
  face_->trueType =
      FT_IS_SFNT(face_->face) && FT_Load_Sfnt_Table(face_->face, TTAG_glyf, 0, nullptr, &length) == 0;
  // One place per glyph, with -1 for a width not yet read.
  advanceCache_.assign(face_->face->num_glyphs, -1);
  if (kind_ == pfkSingleByte) {
    codePage_ = CodePageCharacters(CharsetCodePage(charset_));
    // Going downwards lets the lowest code win when a page has the same character at two codes.
    for (int code = 255; code >= 32; --code)
      if (codePage_[code]) codes_[codePage_[code]] = static_cast<unsigned char>(code);
  }
}

TQRPDFFont::~TQRPDFFont() = default;

// The parts are separated by tabs, as in "Arial", "B", the charset number and "Arial,Bold".
// Register builds the same beginning to find a font again, so the two formats must change
// together.
String TQRPDFFont::GetFontLine() const {
  return name_ + u"\t" + String(bold_ ? u"B" : u"") + String(italic_ ? u"I" : u"") + u"\t" +
         IntToStr(charset_) + u"\t" + GetBaseName();
}

// Blanks are dropped and the style is added after a comma: "Times New Roman" in bold italic
// becomes "TimesNewRoman,BoldItalic". Custom widths and encodings are looked up under this name.
String TQRPDFFont::GetBaseName() const {
  String base = StringReplace(name_, u" ", u"", {rfReplaceAll});
  if (bold_ || italic_) base += u"," + String(bold_ ? u"Bold" : u"") + String(italic_ ? u"Italic" : u"");
  return base;
}

const std::string& TQRPDFFont::GetFilePath() const { return face_->path; }

namespace {
// PDF measures glyphs in thousandths of the em: in a font of 2048 units per em, 1024 units give
// 500.
double Per1000(FT_Face face, long units) { return units * 1000.0 / face->units_per_EM; }
}  // namespace

// Reads the advance from the face on first use and keeps it in font units, without scaling to a
// size. The glyph number must come from this face, because it indexes the cache directly.
double TQRPDFFont::GlyphWidth(unsigned gid) const {
  int& advance = advanceCache_[gid];
  if (advance < 0) {
    FT_Fixed a = 0;
    FT_Get_Advance(face_->face, gid, FT_LOAD_NO_SCALE, &a);
    advance = static_cast<int>(a);
  }
  return Per1000(face_->face, advance);
}

// Adds up the plain advances without kerning, as Tj places the glyphs too. Ten characters of width
// 500 at size 12 give 60 points. A character without a glyph counts with the width of glyph 0.
double TQRPDFFont::TextWidth(const String& text, double size) const {
  double width = 0;
  for (char32_t c : CodePoints(text)) width += GlyphWidth(FT_Get_Char_Index(face_->face, c));
  return width * size / 1000;
}

double TQRPDFFont::GetAscent() const { return Per1000(face_->face, face_->face->ascender); }
double TQRPDFFont::GetDescent() const { return Per1000(face_->face, face_->face->descender); }

// Only a single-byte font can refuse a text. The other kinds accept it even if a character is
// lacking: a standard font then shows '?' and a composite font shows glyph 0.
bool TQRPDFFont::CanShow(const String& text) const {
  if (kind_ != pfkSingleByte) return true;
  for (char32_t c : CodePoints(text))
    if (!codes_.count(c)) return false;
  return true;
}

// Turns a text into the operand of Tj and, except for standard fonts, records in used_ what was
// shown. The key is the byte in a single-byte font and the glyph number in a composite one.
// Widths, ToUnicode map and embedded glyphs are built from this record, so all text must pass
// through here before WriteObjects.
std::string TQRPDFFont::ShowText(const String& text) {
  const std::u32string chars = CodePoints(text);
  std::string s;
  if (kind_ != pfkComposite) {
    s = "(";
    for (char32_t c : chars) {
      char b;
      if (kind_ == pfkStandard) {
        b = WinAnsiByte(c);
      } else {
        auto it = codes_.find(c);
        b = it == codes_.end() ? '?' : static_cast<char>(it->second);
        // The entry made first for a code is kept, so repeated characters cost nothing.
        used_.emplace(static_cast<unsigned char>(b), it == codes_.end() ? U'?' : c);
      }
      if (b == '(' || b == ')' || b == '\\') s += '\\';
      s += b;
    }
    return s + ")";
  }
  static const char digits[] = "0123456789ABCDEF";
  s.reserve(chars.size() * 4 + 2);
  s = "<";
  for (char32_t c : chars) {
    const FT_UInt gid = FT_Get_Char_Index(face_->face, c);
    // If two characters share a glyph, the first one shown is what a reader gets when copying
    // text. Glyph 0 is not recorded, as it stands for no particular character.
    if (gid) used_.emplace(gid, c);
    // The code is the glyph number in four hex digits, high byte first: glyph 583 is written as
    // 0247.
    s += digits[(gid >> 12) & 15];
    s += digits[(gid >> 8) & 15];
    s += digits[(gid >> 4) & 15];
    s += digits[gid & 15];
  }
  return s + ">";
}

namespace {

// At least 256 widths separated by blanks, else the error naming the font line.
std::vector<int> CustomWidths(const String& customWidths, const String& fontLine) {
  std::vector<int> custom;
  if (customWidths.empty()) return custom;
  const String text = Trim(customWidths);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u' ', start);
    if (end == String::npos) end = text.size();
    // Runs of blanks make no entries, and a word that is not a number counts as 0.
    if (end > start) custom.push_back(StrToIntDef(text.substr(start, end - start), 0));
    start = end + 1;
  }
  // With this check callers can index the result with any code from 0 to 255; an empty result
  // means that the font's own widths apply.
  if (custom.size() < 256)
    throw ERangeError(u"Not enough Custom widths (" + IntToStr(static_cast<int>(custom.size())) +
                      u" < 256) for font \"" + fontLine + u"\"  ");
  return custom;
}

}  // namespace

// Builds the /W array, in which neighbouring glyph numbers share one list. Glyphs 36, 37 and 40
// with widths 667, 667 and 722 give "[ 36 [667 667] 40 [722] ]". Glyphs that were not shown are
// left out.
std::string TQRPDFFont::WidthsArray(const std::vector<int>& custom) const {
  // Custom widths are given per code of the font's code page.
  const Integer codePage = custom.empty() ? 0 : CharsetCodePage(charset_);
  const std::u32string page = codePage ? CodePageCharacters(codePage) : std::u32string();
  std::string w = "[";
  unsigned previous = 0;
  bool open = false;
  for (auto [gid, c] : used_) {
    double width;
    if (!custom.empty()) {
      const size_t code = page.find(c);
      // A character missing from the code page takes the width at its own number if that is below
      // 256, else the width of '?', so the index stays within the 256 values.
      width = custom[code == std::u32string::npos ? (c < 256 ? c : '?') : code];
    } else {
      width = GlyphWidth(gid);
    }
    // A gap in the glyph numbers closes the current list and starts another under the new number.
    if (!open || gid != previous + 1) {
      if (open) w += "]";
      w += " " + std::to_string(gid) + " [";
      open = true;
    } else {
      w += " ";
    }
    w += PdfNum(width);
    previous = gid;
  }
  if (open) w += "]";
  return w + " ]";
}

// Maps the codes in the text back to Unicode, so that a reader can search and copy. The width of
// the codes must agree with ShowText: two bytes for a composite font, one for a single-byte font.
std::string TQRPDFFont::ToUnicodeCMap(bool twoByteCodes) const {
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
  m += twoByteCodes ? "<0000> <FFFF>\n" : "<00> <FF>\n";
  m += "endcodespacerange\n";
  char line[64];
  auto it = used_.begin();
  while (it != used_.end()) {
    // A bfchar block may hold at most 100 entries, so 250 characters are written as blocks of 100,
    // 100 and 50.
    const size_t n = std::min<size_t>(100, std::distance(it, used_.end()));
    m += std::to_string(n) + " beginbfchar\n";
    for (size_t i = 0; i < n; ++i, ++it) {
      const char32_t c = it->second;
      const char* code = twoByteCodes ? "<%04X> " : "<%02X> ";
      int k = std::snprintf(line, sizeof line, code, it->first);
      if (c < 0x10000) {
        std::snprintf(line + k, sizeof line - k, "<%04X>\n", static_cast<unsigned>(c));
      } else {
        // Characters above U+FFFF are written as a surrogate pair: U+1F600 gives <D83DDE00>.
        const unsigned v = c - 0x10000;
        std::snprintf(line + k, sizeof line - k, "<%04X%04X>\n", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
      }
      m += line;
    }
    m += "endbfchar\n";
  }
  return m + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Returns a font file that holds only the glyphs the document shows. It is cut from the file on
// disk through HarfBuzz, independently of the FreeType face, and the guards free the objects in
// the reverse order of their making.
std::string TQRPDFFont::FontProgram() const {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(face_->path.c_str());
  if (!blob) throw EQRError(u"PDF export: the font file " + Utf8ToString(face_->path) + u" cannot be read");
  auto freeBlob = MakeScopeExit([&] { hb_blob_destroy(blob); });
  hb_face_t* face = hb_face_create(blob, face_->index);
  auto freeFace = MakeScopeExit([&] { hb_face_destroy(face); });
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) throw EQRError(u"PDF export: out of memory while cutting a font");
  auto freeInput = MakeScopeExit([&] { hb_subset_input_destroy(input); });
  // The glyph ids stay as they are: the text shows them directly.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  // Glyph 0 is always kept: ShowText writes it for missing characters but does not record it.
  hb_set_add(glyphs, 0);
  for (const auto& used : used_) hb_set_add(glyphs, used.first);
  hb_face_t* subset = hb_subset_or_fail(face, input);
  if (!subset) throw EQRError(u"PDF export: the font " + name_ + u" cannot be cut to its glyphs");
  auto freeSubset = MakeScopeExit([&] { hb_face_destroy(subset); });
  hb_blob_t* out = hb_face_reference_blob(subset);
  auto freeOut = MakeScopeExit([&] { hb_blob_destroy(out); });
  unsigned length = 0;
  const char* data = hb_blob_get_data(out, &length);
  // The bytes belong to the blob, so they are copied before the guards release it.
  return std::string(data, length);
}

// Writes the metrics a reader needs to place or replace the font. A file number of 0 means that no
// font program is embedded, and the /FontFile2 entry is then left out.
void TQRPDFFont::WriteDescriptor(TPDFObjectWriter& writer, Integer number, const std::string& baseName,
                                 Integer file) const {
  FT_Face face = face_->face;
  // Either table may be missing from a font, in which case the pointer is null and the defaults
  // below apply.
  TT_Postscript* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // The angle is a 16.16 fixed-point number, so -786432 means -12 degrees.
  const double italicAngle = post ? post->italicAngle / 65536.0 : 0;
  // The capital height exists only from version 2 of the table on; for older ones the ascent takes
  // its place.
  const double capHeight = os2 && os2->version >= 2 ? Per1000(face, os2->sCapHeight) : GetAscent();
  // The flags are bits: a fixed-width italic font gets 32 + 1 + 64 = 97.
  int flags = 32;  // non-symbolic
  if (FT_IS_FIXED_WIDTH(face)) flags |= 1;
  if (italic_ || italicAngle != 0) flags |= 64;
  writer.BeginObject(number);
  writer.Line("<< /Type /FontDescriptor /FontName /" + baseName + " /Flags " + std::to_string(flags) +
              " /FontBBox [" + PdfNum(Per1000(face, face->bbox.xMin)) + " " +
              PdfNum(Per1000(face, face->bbox.yMin)) + " " + PdfNum(Per1000(face, face->bbox.xMax)) + " " +
              PdfNum(Per1000(face, face->bbox.yMax)) + "] /ItalicAngle " + PdfNum(italicAngle) + " /Ascent " +
              PdfNum(GetAscent()) + " /Descent " + PdfNum(GetDescent()) + " /CapHeight " + PdfNum(capHeight) +
              " /StemV 80" + (file ? " /FontFile2 " + std::to_string(file) + " 0 R" : std::string()) + " >>");
  writer.EndObject();
}

// Takes single-byte and composite fonts only; WriteFonts handles the standard ones itself, as any
// other kind would be written as composite here.
void TQRPDFFont::WriteObjects(TPDFObjectWriter& writer, Integer number, Integer index,
                              const String& customWidths, const String& customEncoding, bool compress) const {
  if (kind_ == pfkSingleByte)
    WriteSingleByte(writer, number, index, customWidths, customEncoding, compress);
  else
    WriteComposite(writer, number, customWidths, compress);
}

// A TrueType font of one byte per character: widths per code in thousandths of the em, the code
// page's characters as a differences array of glyph names, and a ToUnicode map.
void TQRPDFFont::WriteSingleByte(TPDFObjectWriter& writer, Integer number, Integer index,
                                 const String& customWidths, const String& customEncoding,
                                 bool compress) const {
  const std::vector<int> custom = CustomWidths(customWidths, GetFontLine());
  const std::string baseName = Utf8(GetBaseName());
  std::string widths;
  // /FirstChar 0 and /LastChar 255 require 256 widths, so codes without a character are written as
  // 0 and not skipped.
  for (int code = 0; code < 256; ++code) {
    double w = 0;
    if (!custom.empty())
      w = custom[code];
    else if (codePage_[code])
      w = GlyphWidth(FT_Get_Char_Index(face_->face, codePage_[code]));
    widths += PdfNum(w) + " ";
  }
  std::string differences;
  if (!customEncoding.empty()) {
    // A custom encoding is copied as it stands, so it must hold its own start codes, such as "32
    // /space".
    differences = Utf8(customEncoding);
  } else {
    // Glyph-list names for Cyrillic, else the font's own glyph names, else "uniXXXX".
    differences = "32";
    // FreeType writes the glyph name from the second byte on, which leaves the first one for the
    // slash. Names with blanks or PDF delimiters are refused, since they would break the array.
    char name[64];
    FT_Face face = face_->face;
    for (int code = 32; code < 256; ++code) {
      const char32_t c = codePage_[code];
      const FT_UInt gid = c ? FT_Get_Char_Index(face, c) : 0;
      if (c == 0) {
        std::snprintf(name, sizeof name, "/.notdef");
      } else if (const std::string cyrillic = CyrillicGlyphName(c); !cyrillic.empty()) {
        std::snprintf(name, sizeof name, "/%s", cyrillic.c_str());
      } else if (!(gid && FT_HAS_GLYPH_NAMES(face) &&
                   FT_Get_Glyph_Name(face, gid, name + 1, sizeof name - 1) == 0 && name[1] &&
                   std::strpbrk(name + 1, " ()<>[]{}/%") == nullptr)) {
        std::snprintf(name, sizeof name, "/uni%04X", static_cast<unsigned>(c));
      } else {
        name[0] = '/';
      }
      differences += " ";
      differences += name;
    }
  }
  // Both numbers are reserved now because the font object refers to them before they are written.
  const Integer descriptor = writer.NewObject(), toUnicode = writer.NewObject();
  char resource[8];
  // The name has to match the one that TextOut selects with Tf and WriteFonts lists in the
  // resources.
  std::snprintf(resource, sizeof resource, "F%02d", index);
  writer.BeginObject(number);
  writer.Line(std::string("<< /Type /Font /Subtype /TrueType /Name /") + resource + " /BaseFont /" +
              baseName + " /FirstChar 0 /LastChar 255");
  writer.Line("/Widths [ " + widths + "]");
  writer.Line("/Encoding << /Type /Encoding /Differences [ " + differences + " ] >>");
  writer.Line("/FontDescriptor " + std::to_string(descriptor) + " 0 R /ToUnicode " +
              std::to_string(toUnicode) + " 0 R >>");
  writer.EndObject();
  WriteDescriptor(writer, descriptor, baseName, 0);
  writer.StreamObject(toUnicode, "", ToUnicodeCMap(false), compress);
}

void TQRPDFFont::WriteComposite(TPDFObjectWriter& writer, Integer number, const String& customWidths,
                                bool compress) const {
  FT_Face face = face_->face;
  // /FontFile2 holds TrueType outlines, so a font without them is only named, even if embedding
  // was asked for.
  const bool embedded = embed_ && face_->trueType;
  const char* ps = FT_Get_Postscript_Name(face);
  std::string baseName = ps ? ps : Utf8(StringReplace(GetBaseName(), u",", u"-", {rfReplaceAll}));
  if (embedded) {
    // A subset's name carries a tag of six capitals unique within the document.
    std::string tag = "KIV";
    // The font's object number makes the other three letters, lowest digit first: number 30 gives
    // E, B and A, so the tag is KIVEBA.
    for (int n = number, i = 0; i < 3; ++i, n /= 26) tag += static_cast<char>('A' + n % 26);
    baseName = tag + "+" + baseName;
  }
  const std::string widths = WidthsArray(CustomWidths(customWidths, GetFontLine()));
  const Integer cid = writer.NewObject(), descriptor = writer.NewObject(), toUnicode = writer.NewObject();
  // Reserved only if it will be written, as an unused number would leave an empty entry in the
  // cross-reference table.
  const Integer file = embedded ? writer.NewObject() : 0;

  writer.BeginObject(number);
  writer.Line("<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName +
              " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid) + " 0 R] /ToUnicode " +
              std::to_string(toUnicode) + " 0 R >>");
  writer.EndObject();

  writer.BeginObject(cid);
  // With Identity for both the encoding and the glyph map, the two-byte codes in the text are the
  // glyph numbers themselves. /DW is the width of glyphs that /W does not list.
  writer.Line("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseName +
              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
              std::to_string(descriptor) + " 0 R /CIDToGIDMap /Identity /DW 1000");
  writer.Line("/W " + widths + " >>");
  writer.EndObject();

  WriteDescriptor(writer, descriptor, baseName, file);
  writer.StreamObject(toUnicode, "", ToUnicodeCMap(true), compress);
  if (embedded) {
    const std::string program = FontProgram();
    // /Length1 is the size of the font program before compression, while /Length counts the bytes
    // as stored.
    writer.StreamObject(file, "/Length1 " + std::to_string(program.size()), program, compress);
  }
}

// ---- TQRPDFFontList ----

TQRPDFFontList::TQRPDFFontList() {
  // Font names are compared without regard to case, so "arial" and "Arial" share one font.
  reportFonts_.SetCaseSensitive(false);
  substitutedFonts_.Add(u"Arial:Helvetica");
  substitutedFonts_.Add(u"Times New Roman:Times");
  substitutedFonts_.Add(u"Courier New:Courier");
}

TQRPDFFontList::~TQRPDFFontList() = default;

// Forgets the fonts of a document but keeps the settings: the font maps, the list of fonts to
// embed and the custom widths and encodings serve the next document too.
void TQRPDFFontList::ClearFonts() {
  fonts_.clear();
  reportFonts_.Clear();
}

// Returns the index of a font that fits the style, charset and kind and can show the text, making
// one if needed. The index becomes the F number in the page content, so entries are never
// reordered or removed while a document is being written.
Integer TQRPDFFontList::Register(TFont* font, TFontHandling handling, const String& text) {
  const bool bold = font->GetStyle().Contains(fsBold), italic = font->GetStyle().Contains(fsItalic);
  const String name = Trim(font->GetName());
  const Byte charset = font->GetCharset();
  TQRPDFFontKind kind = pfkComposite;
  bool embed = true;
  if (handling == fhSubstitute) {
    kind = pfkStandard;
  } else if (handling == fhNoEmbedding && embedFonts_.IndexOf(name) < 0) {
    embed = false;
    // A charset without a single-byte page keeps the composite kind, though without embedding.
    if (CharsetCodePage(charset)) kind = pfkSingleByte;
  }
  // The tab at the end keeps charset 1 from matching 128 when only the beginning of a line is
  // compared.
  const String line = name + u"\t" + String(bold ? u"B" : u"") + String(italic ? u"I" : u"") + u"\t" +
                      IntToStr(charset) + u"\t";
  Integer fallback = -1;
  for (Integer i = 0; i < GetCount(); ++i) {
    if (!AnsiStartsText(line, reportFonts_.Get(i))) continue;
    const TQRPDFFont& f = *fonts_[i];
    if (f.GetKind() == kind && f.CanShow(text)) return i;
    // A composite font of the same face can show the text as well; it is used only if no
    // single-byte font in the list fits.
    if (f.GetKind() == pfkComposite && kind == pfkSingleByte) fallback = i;
  }
  if (fallback >= 0) return fallback;
  auto made = std::make_unique<TQRPDFFont>(name, bold, italic, charset, kind, embed);
  // Characters the code page lacks would be lost: such text goes to a composite font of the same face.
  if (kind == pfkSingleByte && !made->CanShow(text)) {
    made = std::make_unique<TQRPDFFont>(name, bold, italic, charset, pfkComposite, true);
  }
  fonts_.push_back(std::move(made));
  // The line goes to the same index as the font, which is how the search above gets from one list
  // to the other.
  reportFonts_.Add(fonts_.back()->GetFontLine());
  return GetCount() - 1;
}

void TQRPDFFontList::AddFontMap(const String& ssmap) {
  const int colon = Pos(u":", ssmap);
  // Blanks around the two names are removed, so " Arial : Helvetica" is stored as
  // "Arial:Helvetica", the form StandardBaseName expects.
  const String map =
      colon ? Trim(Copy(ssmap, 1, colon - 1)) + u":" + Trim(Copy(ssmap, colon + 1, Length(ssmap)))
            : Trim(ssmap);
  const int i = substitutedFonts_.IndexOf(map);
  if (i >= 0)
    substitutedFonts_.Put(i, map);
  else
    substitutedFonts_.Add(map);
}

void TQRPDFFontList::AddTTFont(const String& FontName) {
  if (embedFonts_.IndexOf(FontName) < 0) embedFonts_.Add(FontName);
}

// Finds the standard font that replaces a report font: the first map entry beginning with the
// family name decides, and Courier serves when none does or the target is not a standard family.
// Arial in bold italic gives "Helvetica-BoldOblique", Times New Roman in italic gives
// "Times-Italic".
String TQRPDFFontList::StandardBaseName(const TQRPDFFont& font) const {
  static const Char* const standard[] = {u"Courier", u"Helvetica", u"Times", u"Symbol", u"ZapfDingbats"};
  String family = u"Courier";
  for (int i = 0; i < substitutedFonts_.GetCount(); ++i) {
    const String map = substitutedFonts_.Get(i);
    if (!AnsiStartsText(font.GetFontName(), map)) continue;
    String target = Copy(map, Pos(u":", map) + 1, Length(map));
    if (target.empty()) target = u"Courier";
    // A style in the map's target is cut off, so "Helvetica-Bold" counts as Helvetica; the style
    // comes from the report font alone.
    if (const int dash = Pos(u"-", target)) target = Copy(target, 1, dash - 1);
    for (const Char* s : standard)
      if (SameText(target, s)) family = s;
    break;
  }
  if (!font.GetBold() && !font.GetItalic()) return family;
  String base = family + u"-";
  if (font.GetBold()) base += u"Bold";
  if (font.GetItalic()) base += family == u"Helvetica" || family == u"Courier" ? u"Oblique" : u"Italic";
  return base;
}

// Writes the font objects and returns the lines for the /Font dictionary, which the caller places
// in the page tree. It runs once per document, after the last text, because the recorded glyphs
// must be complete.
std::string TQRPDFFontList::WriteFonts(TPDFObjectWriter& writer, bool compress) {
  std::string resources;
  char name[16];
  for (Integer i = 0; i < GetCount(); ++i) {
    TQRPDFFont& font = *fonts_[i];
    const Integer number = writer.NewObject();
    std::snprintf(name, sizeof name, "F%02d", i);
    resources += "  /" + std::string(name) + " " + std::to_string(number) + " 0 R\n";
    if (font.GetKind() == pfkStandard) {
      writer.BeginObject(number);
      writer.Line(std::string("<< /Type /Font /Subtype /Type1 /Name /") + name + " /BaseFont /" +
                  Utf8(StandardBaseName(font)) + " /Encoding /WinAnsiEncoding >>");
      writer.EndObject();
      continue;
    }
    // Custom settings are found by the base name with its style, so those given for "Arial" do not
    // apply to "Arial,Bold".
    font.WriteObjects(writer, number, i, customWidths_.Value(font.GetBaseName()),
                      customEncodings_.Value(font.GetBaseName()), compress);
  }
  return resources;
}
