// INI files: parsing, lookup by case-insensitive names and safe rewriting.
#include "platform/classes/IniFiles.h"

#include <unistd.h>

#include <cstdio>

#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// ======================= TCustomIniFile =======================

Integer TCustomIniFile::ReadInteger(const String& section, const String& ident, Integer defaultValue) {
  String s = ReadString(section, ident, String());
  // StrToIntDef takes hex with a "$" prefix, so "0x1F" becomes "$1F" and gives 31. A bare "0x" has
  // no digits, is left as it is and ends in the default.
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) s = u"$" + s.substr(2);
  return StrToIntDef(s, defaultValue);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, Integer value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool defaultValue) {
  // The default travels as 1 or 0 through ReadInteger, so a missing key and text such as "yes"
  // both come back as defaultValue.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

// Reads with an empty string as the default, so a missing key and a key with an empty value look
// the same and both give defaultValue. The result of TryStrToFloat decides which value is
// returned, so nothing depends on what a failed conversion leaves in v. The date and time readers
// below work the same way.
Double TCustomIniFile::ReadFloat(const String& section, const String& ident, Double defaultValue) {
  String s = ReadString(section, ident, String());
  Double v = defaultValue;
  return !s.empty() && TryStrToFloat(s, v) ? v : defaultValue;
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, Double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const String& section, const String& ident, TDateTime defaultValue) {
  String s = ReadString(section, ident, String());
  TDateTime v = defaultValue;
  return !s.empty() && TryStrToDate(s, v) ? v : defaultValue;
}

// The text follows the format settings in force at the time of writing; ReadDate needs settings
// that accept the same form.
void TCustomIniFile::WriteDate(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(const String& section, const String& ident, TDateTime defaultValue) {
  String s = ReadString(section, ident, String());
  TDateTime v = defaultValue;
  return !s.empty() && TryStrToDateTime(s, v) ? v : defaultValue;
}

void TCustomIniFile::WriteDateTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}

TDateTime TCustomIniFile::ReadTime(const String& section, const String& ident, TDateTime defaultValue) {
  String s = ReadString(section, ident, String());
  TDateTime v = defaultValue;
  return !s.empty() && TryStrToTime(s, v) ? v : defaultValue;
}

void TCustomIniFile::WriteTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

// Relies on ReadSection, which lists keys and passes over comments: a section with a bare header
// or with comments alone counts as absent here, though HasSectionHeader finds it.
bool TCustomIniFile::SectionExists(const String& section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.GetCount() > 0;
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(ident) >= 0;
}

// ======================= TMemIniFile =======================

namespace {
bool HasLineBreak(const String& s) { return s.find_first_of(u"\r\n") != String::npos; }

// Strips spaces and tabs at both ends and carriage returns at the end alone. Blanks inside the
// text stay.
String TrimBlanks(const String& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t' || s[e - 1] == u'\r')) --e;
  return s.substr(b, e - b);
}
// True when the bytes hold more well-formed multi-byte UTF-8 sequences than malformed bytes. A
// windows-1251 text almost never forms such a sequence: its letters are lead bytes followed by lead bytes.
bool MostlyUtf8(std::string_view bytes) {
  size_t good = 0, bad = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // ASCII reads the same in either encoding, so it counts for neither side.
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The high bits of the lead byte give the sequence length; 0 marks a byte that cannot start
    // one, such as a stray continuation byte.
    const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length != 0 && i + length <= bytes.size() && IsValidUtf8(bytes.substr(i, length))) {
      ++good;
      i += length;
    } else {
      // Moves on by a single byte, so a valid sequence right after the bad byte is still
      // recognized. The windows-1251 pair C4 E0 counts as two bad bytes: E0 does not continue C4,
      // and E0 itself is cut off by the end. The UTF-8 bytes D0 94 D0 B0 count as two good
      // sequences.
      ++bad;
      ++i;
    }
  }
  // A tie is false, so pure ASCII (0 against 0) is not reported as UTF-8.
  return good > bad;
}
}  // namespace

TMemIniFile::TMemIniFile(const String& fileName) : TCustomIniFile(fileName) { LoadFromFile(); }

void TMemIniFile::LoadFromFile() {
  // Clearing comes before the existence check, so reloading from a missing file leaves an empty
  // object and not the previous contents.
  Clear();
  if (GetFileName().empty() || !FileExists(GetFileName())) return;
  TFileStream stream(GetFileName(), fmOpenRead | fmShareDenyWrite);
  TBytes bytes = stream.ReadAllBytes();
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const TEncoding* encoding = nullptr;
  const int preamble = TEncoding::GetBufferEncoding(view, encoding, TEncoding::UTF8());
  // The byte-order mark must go before decoding, or it would become part of the first line and
  // hide a section header there.
  view.remove_prefix(static_cast<size_t>(preamble));
  // Files written by older versions of the program are windows-1251; a byte-order mark or text that
  // is mostly UTF-8 says otherwise. One stray byte in a UTF-8 file must not turn all its Cyrillic
  // names into other letters: it becomes U+FFFD and the rest reads as written.
  if (encoding == TEncoding::UTF8() && preamble == 0 && !MostlyUtf8(view)) encoding = TEncoding::Default();
  Parse(encoding->GetString(view));
}

// Adds to what is already held, so callers clear first for a fresh load. Sections that appear
// twice are merged into the first, and a repeated key keeps its first place but takes the last
// value. Blank lines are dropped; Text puts its own between sections.
void TMemIniFile::Parse(const String& text) {
  Section* current = nullptr;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find_first_of(u"\r\n", p);
    if (e == String::npos) e = text.size();
    String line = TrimBlanks(text.substr(p, e - p));
    p = e;
    // Takes at most one CR and then one LF, so CRLF, a lone LF and a lone CR each end one line.
    if (p < text.size() && text[p] == u'\r') ++p;
    if (p < text.size() && text[p] == u'\n') ++p;
    if (line.empty()) continue;
    // A comment stays with the section it stands in, to be written back in place; before the first
    // header it goes to leadingComments_.
    if (line[0] == u';' || line[0] == u'#') {
      if (current)
        current->lines.push_back(Line{String(), String(), line});
      else
        leadingComments_.push_back(line);
      continue;
    }
    if (line[0] == u'[' && line.back() == u']') {
      String name = TrimBlanks(line.substr(1, line.size() - 2));
      current = FindSection(name);
      if (!current) {
        sections_.push_back(Section{name, {}});
        // The pointer is taken after push_back, which may move the whole vector; a pointer from
        // before it could dangle.
        current = &sections_.back();
      }
      continue;
    }
    // A key belongs to a section, so key lines ahead of the first header are passed over.
    if (!current) continue;
    // Only the first "=" separates: "path = a=b" gives the key "path" and the value "a=b". A line
    // without "=" is a key with an empty value and is written back as "key=".
    size_t eq = line.find(u'=');
    String key = TrimBlanks(eq == String::npos ? line : line.substr(0, eq));
    String value = eq == String::npos ? String() : TrimBlanks(line.substr(eq + 1));
    if (key.empty()) continue;
    if (Line* existing = FindKey(*current, key))
      existing->value = value;
    else
      current->lines.push_back(Line{key, value, String()});
  }
}

String TMemIniFile::Text() const {
  String out;
  for (const String& c : leadingComments_) out += c + u"\n";
  bool first = true;
  for (const Section& s : sections_) {
    if (!first) out += u"\n";
    first = false;
    out += u"[" + s.name + u"]\n";
    // An empty key marks a comment line, which is why Parse and WriteString never store a value
    // under an empty key.
    for (const Line& l : s.lines) out += l.key.empty() ? l.comment + u"\n" : l.key + u"=" + l.value + u"\n";
  }
  return out;
}

// The pointer returned points into sections_ and holds only until a section is added or erased.
TMemIniFile::Section* TMemIniFile::FindSection(const String& name) {
  for (Section& s : sections_)
    if (AnsiSameText(s.name, name)) return &s;
  return nullptr;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const String& name) const {
  return const_cast<TMemIniFile*>(this)->FindSection(name);
}

// Comment lines have an empty key and are skipped, so an empty name cannot match one of them.
TMemIniFile::Line* TMemIniFile::FindKey(Section& section, const String& key) {
  for (Line& l : section.lines)
    if (!l.key.empty() && AnsiSameText(l.key, key)) return &l;
  return nullptr;
}

String TMemIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) {
  Section* s = FindSection(section);
  if (!s) return defaultValue;
  Line* l = FindKey(*s, ident);
  return l ? l->value : defaultValue;
}

void TMemIniFile::WriteString(const String& section, const String& ident, const String& value) {
  if (HasLineBreak(section) || section.find(u']') != String::npos)
    throw EIniFileException(u"Invalid section name: " + section);
  String key = TrimBlanks(ident);
  // Each refused form would read back as something else. The key "[a" with the value "b]" would be
  // written as "[a=b]" and parsed as a section header; "a=b" would be split at its "="; outer
  // blanks would be trimmed away.
  if (key.empty() || key != ident || HasLineBreak(key) || key.find(u'=') != String::npos || key[0] == u'[' ||
      key[0] == u';' || key[0] == u'#')
    throw EIniFileException(u"Invalid key name: " + ident);
  if (HasLineBreak(value)) throw EIniFileException(u"The value of " + ident + u" contains a line break");
  // The section is created only after all the checks, so a refused name or value leaves the
  // contents unchanged.
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  if (Line* l = FindKey(*s, key))
    l->value = value;
  else
    s->lines.push_back(Line{key, value, String()});
}

void TMemIniFile::ReadSection(const String& section, TStrings* strings) {
  strings->BeginUpdate();
  // EndUpdate tells the listeners, which may raise.
  TryFinally(
      [&] {
        strings->Clear();
        if (const Section* s = FindSection(section))
          for (const Line& l : s->lines)
            if (!l.key.empty()) strings->Add(l.key);
      },
      [&] { strings->EndUpdate(); });
}

// Lists sections without keys too, unlike the test in SectionExists.
void TMemIniFile::ReadSections(TStrings* strings) {
  strings->BeginUpdate();
  TryFinally(
      [&] {
        strings->Clear();
        for (const Section& s : sections_) strings->Add(s.name);
      },
      [&] { strings->EndUpdate(); });
}

void TMemIniFile::ReadSectionValues(const String& section, TStrings* strings) {
  strings->BeginUpdate();
  TryFinally(
      [&] {
        strings->Clear();
        if (const Section* s = FindSection(section))
          for (const Line& l : s->lines)
            if (!l.key.empty()) strings->Add(l.key + u"=" + l.value);
      },
      [&] { strings->EndUpdate(); });
}

// The section's comments go with it; DeleteKey, by contrast, leaves comment lines where they are.
void TMemIniFile::EraseSection(const String& section) {
  std::erase_if(sections_, [&](const Section& s) { return AnsiSameText(s.name, section); });
}

void TMemIniFile::DeleteKey(const String& section, const String& ident) {
  if (Section* s = FindSection(section))
    std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && AnsiSameText(l.key, ident); });
}

void TMemIniFile::UpdateFile() {
  std::string bytes = StringToUtf8(Text());
  // The temporary file lies beside the target, so the rename stays within one directory. The
  // process id keeps two processes from writing to the same temporary file: "a.ini" in process 42
  // uses "a.ini.tmp42".
  String temp = GetFileName() + u".tmp" + IntToStr(static_cast<int>(::getpid()));
  try {
    ForceDirectories(ExtractFileDir(ExpandFileName(GetFileName())));
    {
      // The inner block closes the stream before the rename, so the file is complete when it takes
      // the target's name.
      TFileStream stream(temp, fmCreate);
      stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    }
    if (std::rename(StringToUtf8(temp).c_str(), StringToUtf8(GetFileName()).c_str()) != 0)
      throw EIniFileException(u"Unable to write to " + GetFileName());
  } catch (const Exception&) {
    // Whatever step failed, the partial temporary file is removed and the caller sees one kind of
    // exception.
    std::remove(StringToUtf8(temp).c_str());
    throw EIniFileException(u"Unable to write to " + GetFileName());
  }
}

void TMemIniFile::Clear() {
  leadingComments_.clear();
  sections_.clear();
}

// Without reload the contents in memory stay, and the next UpdateFile writes them under the new
// name.
void TMemIniFile::Rename(const String& fileName, bool reload) {
  SetFileName(fileName);
  if (reload) LoadFromFile();
}

void TMemIniFile::GetStrings(TStrings* strings) const { strings->SetText(Text()); }

void TMemIniFile::SetStrings(const TStrings* strings) {
  Clear();
  Parse(strings->GetText());
}

// Changes memory alone; the header reaches the file with the next UpdateFile.
void TMemIniFile::AddSection(const String& section) {
  if (!FindSection(section)) sections_.push_back(Section{section, {}});
}

bool TMemIniFile::HasSectionHeader(const String& section) const { return FindSection(section) != nullptr; }

std::vector<String> TMemIniFile::SectionNames() const {
  std::vector<String> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

// ======================= TIniFile =======================

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  // Memory changes first. If UpdateFile then raises, the new value stays in memory and goes out
  // with the next successful save.
  TMemIniFile::WriteString(section, ident, value);
  UpdateFile();
}

void TIniFile::EraseSection(const String& section) {
  TMemIniFile::EraseSection(section);
  UpdateFile();
}

void TIniFile::DeleteKey(const String& section, const String& ident) {
  TMemIniFile::DeleteKey(section, ident);
  UpdateFile();
}
