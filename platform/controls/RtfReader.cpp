// The RTF reader: a tokenizer over the bytes and a group-state machine for the subset we keep
// (fonts, colours, character and paragraph formatting, bullets, tables as text). Never throws on
// malformed input: it keeps what it could read.
#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <unordered_set>

#include "platform/controls/RtfCodePages.h"
#include "platform/controls/RtfDocument.h"

// Turns RTF bytes into paragraphs of formatted runs and answers position queries on the result.
// One loop walks the bytes: braces push and pop a copied group state, control words change that
// state, and the remaining bytes become text that goes wherever the state's destination points.
// Font and colour tables are gathered on the way and looked up by number when formatting words
// name them, so the tables have to come before the text that uses them. A paragraph collects runs
// until a paragraph or row end, or the end of input, moves it into the document.
String TRtfParagraph::Text() const {
  String s;
  for (const TRtfRun& r : Runs) s += r.Text;
  return s;
}

String TRtfDocument::PlainText(const String& separator) const {
  String s;
  for (size_t i = 0; i < Paragraphs.size(); ++i) {
    if (i) s += separator;
    s += Paragraphs[i].Text();
  }
  return s;
}

// Here a position on a paragraph's end still belongs to that paragraph, hence the <= and the one
// extra character taken off for the separator. With paragraphs "ab" and "cd", position 2 gives the
// first, and 3 becomes 3 - 3 = 0 and gives the second.
const TRtfParagraph* TRtfDocument::ParagraphAt(Integer pos) const {
  for (const TRtfParagraph& p : Paragraphs) {
    const Integer len = static_cast<Integer>(p.Text().size());
    if (pos <= len) return &p;
    pos -= len + 1;
  }
  return nullptr;
}

// Subtracts run lengths until pos falls inside a run. With paragraphs "ab" and "cd", position 2
// reaches 0 after the first paragraph's runs and gives null, while position 3 leaves 1, loses the
// separator and finds the run of "cd" at 0.
const TRtfRun* TRtfDocument::RunAt(Integer pos) const {
  for (const TRtfParagraph& p : Paragraphs) {
    for (const TRtfRun& r : p.Runs) {
      const Integer len = static_cast<Integer>(r.Text.size());
      if (pos < len) return &r;
      pos -= len;
    }
    if (pos == 0) return nullptr;  // the paragraph end
    --pos;
  }
  return nullptr;
}

// substr from 0 shortens itself on short input, so empty or truncated data compares unequal
// instead of throwing. The match is case-sensitive and allows nothing before the brace.
bool IsRtfData(std::string_view data) {
  return data.substr(0, 5) == "{\\rtf" || data.substr(0, 6) == "{\\urtf" || data.substr(0, 5) == "{urtf";
}

namespace {

// Where the current group's text goes. Nested groups inherit it through the copied state, so
// everything inside a skipped group is skipped too.
enum class TDest { Text, Skip, FontTable, ColorTable, ListText, Pn };

struct TFontEntry {
  String Name;
  Integer Charset = 1;
  TFontPitch Pitch = fpDefault;
};

// What a brace saves and restores. Anything that has to outlive a group, such as the tables, the
// document's code page and the bullet flag, is kept in the reader instead.
struct TGroupState {
  TDest Dest = TDest::Text;
  TRtfCharFormat Chr;
  TRtfParaFormat Para;
  Integer Uc = 1;
  Integer FontCodePage = 0;  // 0: the document's
};

// Destinations dropped even without a preceding \*. An unlisted word without \* leaves its group's
// text in the document; that is how a field's result survives while its instruction (fldinst)
// goes.
const std::unordered_set<std::string>& SkippedDestinations() {
  static const std::unordered_set<std::string> names = {"stylesheet",
                                                        "info",
                                                        "pict",
                                                        "object",
                                                        "header",
                                                        "footer",
                                                        "headerl",
                                                        "headerr",
                                                        "headerf",
                                                        "footerl",
                                                        "footerr",
                                                        "footerf",
                                                        "footnote",
                                                        "annotation",
                                                        "xe",
                                                        "tc",
                                                        "txe",
                                                        "rxe",
                                                        "themedata",
                                                        "colorschememapping",
                                                        "latentstyles",
                                                        "datastore",
                                                        "listtable",
                                                        "listoverridetable",
                                                        "revtbl",
                                                        "rsidtbl",
                                                        "generator",
                                                        "fldinst",
                                                        "nonshppict",
                                                        "shpinst",
                                                        "shppict",
                                                        "bkmkstart",
                                                        "bkmkend",
                                                        "template",
                                                        "docvar",
                                                        "userprops",
                                                        "xmlnstbl",
                                                        "mmathPr",
                                                        "pgdsctbl",
                                                        "filetbl",
                                                        "ftnsep",
                                                        "ftnsepc",
                                                        "ftncn",
                                                        "aftnsep",
                                                        "aftnsepc",
                                                        "aftncn",
                                                        "atnid",
                                                        "atnauthor",
                                                        "comment",
                                                        "subject",
                                                        "title",
                                                        "author",
                                                        "operator",
                                                        "keywords",
                                                        "doccomm",
                                                        "company",
                                                        "buptim",
                                                        "creatim",
                                                        "printim",
                                                        "revtim",
                                                        "wgrffmtfilter",
                                                        "listpicture",
                                                        "pnseclvl",
                                                        "fonttbl_",
                                                        "falt",
                                                        "panose",
                                                        "sp",
                                                        "sn",
                                                        "sv"};
  return names;
}

bool IsBulletText(const String& text) {
  String t;
  for (Char c : text)
    if (c != u'\t' && c != u' ' && c != 0xA0) t += c;
  if (t.size() != 1) return false;
  switch (t[0]) {
    case 0x2022:
    case 0x00B7:
    case 0x25CF:
    case 0x25AA:
    case 0x25E6:
    case 0x2013:
    case 0x2014:
    case u'-':
    case u'o':
    case u'*':
    case 0x00A7:
    case 0xF0B7:
    case 0xF0A7:
    case 0xF0D8:
    case 0xF076:
      return true;
    default:
      return false;
  }
}

class TRtfReader {
 public:
  // Holds a view, not a copy: the bytes must stay alive until Read returns.
  explicit TRtfReader(std::string_view data) : d_(data) {}

  TRtfDocument Read() {
    if (d_.substr(0, 5) == "{urtf") {
      // The rich edit's other spelling of the header: read as "{\rtf".
      p_ = 5;
      // Stands in for the opening brace the loop would have seen, so that the closing brace finds
      // a group to pop.
      stack_.push_back(st_);
      started_ = true;
      Integer version = 0;
      // The version number is read only to step over it; otherwise its digit would become text.
      ReadNumber(version);
      if (p_ < d_.size() && d_[p_] == ' ') ++p_;
    }
    while (p_ < d_.size()) {
      const unsigned char c = static_cast<unsigned char>(d_[p_]);
      if (c == '{') {
        ++p_;
        skipFallback_ = 0;
        // The inner group goes on with the same st_, so it starts with the outer formatting, and
        // its changes vanish when the saved copy comes back.
        stack_.push_back(st_);
        started_ = true;
        destNext_ = false;
      } else if (c == '}') {
        ++p_;
        skipFallback_ = 0;
        destNext_ = false;
        PopGroup();
        // started_ keeps a stray closing brace before the first group from ending the read, as the
        // stack is empty then too.
        if (started_ && stack_.empty()) break;  // the document's group closed: ignore what follows
      } else if (c == '\\') {
        ++p_;
        ReadControl();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks in the source are layout only; they neither become text nor count as
        // fallback characters.
        ++p_;
      } else {
        ++p_;
        if (skipFallback_ > 0) {
          --skipFallback_;
          continue;
        }
        if (c == '\t') {
          // In the tables a semicolon ends an entry; elsewhere it is ordinary text.
          Text(u"\t");
        } else if (c == ';' && (st_.Dest == TDest::FontTable || st_.Dest == TDest::ColorTable)) {
          if (st_.Dest == TDest::FontTable)
            FinishFont();
          else
            FinishColor();
        } else {
          TextByte(c);
        }
      }
    }
    // Keeps a font whose entry was cut off by the end of input; it does nothing when no entry is
    // open.
    FinishFont();
    // Text after the last paragraph end still makes a paragraph, but a closing \par leaves no runs
    // here and so adds no empty one.
    if (!cur_.Runs.empty()) EndParagraph();
    // Callers may count on at least one paragraph, even for empty input.
    if (doc_.Paragraphs.empty()) {
      cur_.Format = st_.Para;
      doc_.Paragraphs.push_back(cur_);
    }
    // Moves the document out, so a reader serves for one Read only.
    return std::move(doc_);
  }

 private:
  void PopGroup() {
    if (stack_.empty()) return;  // a stray closing brace
    // Copied before the outer state replaces it, because the steps below depend on which
    // destination has just closed.
    const TGroupState inner = st_;
    st_ = stack_.back();
    stack_.pop_back();
    // Covers an entry that lacks its semicolon. After a normal entry FinishFont has already run
    // and returns at once.
    if (inner.Dest == TDest::FontTable) FinishFont();
    // Only the outermost list text group decides, so a label split over nested groups is judged
    // whole. The outer state is already back, so a number label is added with the formatting
    // around the group, not that inside it.
    if (inner.Dest == TDest::ListText && st_.Dest != TDest::ListText) {
      if (IsBulletText(listText_))
        listBullet_ = true;
      else if (!listText_.empty())
        Text(listText_);
      listText_.clear();
    }
  }

  // A number after a control word: optional '-', digits, clamped to the Integer range.
  bool ReadNumber(Integer& value) {
    // p_ moves only on success: a hyphen without a digit after it stays in the input and is read
    // as text.
    bool negative = false;
    size_t q = p_;
    if (q < d_.size() && d_[q] == '-') {
      negative = true;
      ++q;
    }
    if (q >= d_.size() || d_[q] < '0' || d_[q] > '9') return false;
    long long v = 0;
    while (q < d_.size() && d_[q] >= '0' && d_[q] <= '9') {
      // Further digits are consumed but no longer added once v reaches this limit, so v cannot
      // overflow however long the number is; the clamp below then brings it into range.
      if (v < 100000000000LL) v = v * 10 + (d_[q] - '0');
      ++q;
    }
    if (negative) v = -v;
    value = static_cast<Integer>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    p_ = q;
    return true;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Called with p_ just past the backslash. Letters form a control word with an optional number;
  // any other character is a control symbol of one character.
  void ReadControl() {
    if (p_ >= d_.size()) return;  // a lone backslash at the end
    const char c = d_[p_];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      size_t q = p_;
      while (q < d_.size() && ((d_[q] >= 'a' && d_[q] <= 'z') || (d_[q] >= 'A' && d_[q] <= 'Z')) &&
             q - p_ < 32)
        ++q;
      std::string word(d_.substr(p_, q - p_));
      p_ = q;
      Integer param = 0;
      const bool hasParam = ReadNumber(param);
      // One space belongs to the word as its delimiter; a second one is text. It has to be
      // consumed before Word runs, because \bin counts its data from the byte after it.
      if (p_ < d_.size() && d_[p_] == ' ') ++p_;
      Word(word, hasParam, param);
      return;
    }
    ++p_;
    if (c == '\'') {
      // Both digits must be present before either is used. \'c6 gives 12 * 16 + 6 = 198, which
      // TextByte decodes like a raw byte.
      if (p_ + 2 <= d_.size() && Hex(d_[p_]) >= 0 && Hex(d_[p_ + 1]) >= 0) {
        const int b = Hex(d_[p_]) * 16 + Hex(d_[p_ + 1]);
        p_ += 2;
        // An escaped byte counts as one fallback character, not as four.
        if (skipFallback_ > 0) {
          --skipFallback_;
          return;
        }
        TextByte(static_cast<unsigned char>(b));
        return;
      }
      // A truncated or bad escape: drop the one hex digit that may be there.
      if (p_ < d_.size() && Hex(d_[p_]) >= 0) ++p_;
      return;
    }
    if (c == '*') {
      // Only noted here; the next control word decides what becomes of the group.
      destNext_ = true;
      return;
    }
    if (skipFallback_ > 0) {
      --skipFallback_;
      return;
    }
    switch (c) {
      case '\\':
        Text(u"\\");
        break;
      case '{':
        Text(u"{");
        break;
      case '}':
        Text(u"}");
        break;
      case '~':
        Text(u"\u00A0");
        break;
      case '_':
        Text(u"\u2011");
        break;
      case '\r':
      case '\n':
        // A backslash before a line break means the same as \par.
        if (st_.Dest == TDest::Text) EndParagraph();
        break;
      default:
        break;  // \- \| \: and unknown symbols
    }
  }

  void Word(const std::string& w, bool hasParam, Integer param) {
    const bool destination = destNext_;
    destNext_ = false;
    // Comes before the Skip test because pictures keep binary data in skipped groups, and a brace
    // byte in that data would upset the group count.
    if (w == "bin") {
      // Binary data: skipped whatever the destination; never past the end.
      const size_t n = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
      p_ = std::min(d_.size(), p_ + n);
      return;
    }
    if (st_.Dest == TDest::Skip) return;
    if (destination) {
      // Of the destinations marked with \* only the bullet definition is of use; the others are
      // ignorable by the meaning of \*.
      st_.Dest = w == "pn" ? TDest::Pn : TDest::Skip;
      return;
    }
    if (w == "u") {
      if (!hasParam) return;
      if (skipFallback_ > 0) {
        --skipFallback_;
        return;
      }
      // RTF writes the number as signed 16 bits, so codes above 32767 come as negatives: -3913 +
      // 65536 = 61623, which is 0xF0B7.
      const Integer v = param < 0 ? param + 65536 : param;
      Text(String(1, static_cast<Char>(v & 0xFFFF)));
      skipFallback_ = std::max<Integer>(0, st_.Uc);
      return;
    }
    if (skipFallback_ > 0) {
      // A whole control word counts as one fallback character.
      --skipFallback_;
      return;
    }
    // Stops at the first handler that takes the word. TableWord has to come before CharacterWord,
    // or \f in the font table would select a font instead of starting an entry.
    if (Destination(w) || TableWord(w, hasParam, param) || CharacterWord(w, hasParam, param) ||
        ParagraphWord(w, hasParam, param))
      return;
    SymbolWord(w);
  }

  // A word that opens a destination of its own: the tables, list text, bullets or one we skip.
  bool Destination(const std::string& w) {
    if (w == "fonttbl") {
      st_.Dest = TDest::FontTable;
    } else if (w == "colortbl") {
      st_.Dest = TDest::ColorTable;
      // A later colour table replaces the earlier one instead of adding to it, so indexes start
      // from 0 again.
      colors_.clear();
      colorSet_ = false;
    } else if (w == "listtext" || w == "pntext") {
      st_.Dest = TDest::ListText;
      listText_.clear();
    } else if (w == "pn") {
      st_.Dest = TDest::Pn;
    } else if (SkippedDestinations().count(w)) {
      st_.Dest = TDest::Skip;
    } else {
      return false;
    }
    return true;
  }

  // Inside the font table, the colour table or a bullet's definition every word belongs to it.
  bool TableWord(const std::string& w, bool hasParam, Integer param) {
    switch (st_.Dest) {
      case TDest::FontTable:
        FontWord(w, hasParam, param);
        return true;
      case TDest::ColorTable:
        if (w == "red")
          red_ = param & 0xFF, colorSet_ = true;
        else if (w == "green")
          green_ = param & 0xFF, colorSet_ = true;
        else if (w == "blue")
          blue_ = param & 0xFF, colorSet_ = true;
        return true;
      case TDest::Pn:
        // The definition's text is ignored, but this word alone marks the paragraph as a bullet,
        // without any list text.
        if (w == "pnlvlblt") listBullet_ = true;
        return true;
      default:
        return false;
    }
  }

  // The document's code page and default font, and the character formatting.
  bool CharacterWord(const std::string& w, bool hasParam, Integer param) {
    // A switch without a number is on: \b and \b1 set bold, \b0 clears it.
    const bool on = !hasParam || param != 0;
    TRtfCharFormat& f = st_.Chr;
    if (w == "ansicpg") {
      // Kept for the whole document rather than the group, so it stays in force after a closing
      // brace.
      if (hasParam && param > 0) codePage_ = param;
    } else if (w == "deff") {
      defaultFont_ = param;
    } else if (w == "uc") {
      st_.Uc = std::clamp<Integer>(param, 0, 10);
    } else if (w == "plain") {
      f = TRtfCharFormat();
      st_.FontCodePage = 0;
      // The reset above emptied the font name, so the default font is put back together with its
      // code page.
      ApplyFont(defaultFont_, false);
    } else if (w == "b") {
      Style(fsBold, on);
    } else if (w == "i") {
      Style(fsItalic, on);
    } else if (w == "ulnone") {
      // Tested before the prefix match below, which would otherwise take "ulnone" for a kind of
      // underline and turn it on.
      Style(fsUnderline, false);
    } else if (w.size() >= 2 && w.compare(0, 2, "ul") == 0 && w != "ulc") {
      Style(fsUnderline, on);
    } else if (w == "strike" || w == "striked") {
      Style(fsStrikeOut, on);
    } else if (w == "f") {
      ApplyFont(param, true);
    } else if (w == "fs") {
      // Half-points: \fs24 is 12 points. Zero, negative or missing sizes leave the current one.
      if (hasParam && param > 0) f.HalfPoints = std::clamp<Integer>(param, 2, 3276);
    } else if (w == "cf") {
      // Index 0 and indexes outside the table give the automatic colour, so \cf0 undoes an earlier
      // \cf.
      f.Color = ColorAt(param, clDefault);
    } else if (w == "highlight" || w == "cb" || w == "chcbpat") {
      f.BackColor = ColorAt(param, clNone);
    } else {
      return false;
    }
    return true;
  }

  // Paragraph formatting, and the ends of paragraphs and table rows.
  bool ParagraphWord(const std::string& w, bool hasParam, Integer param) {
    static const std::map<std::string, TRtfAlignment, std::less<>> alignments = {
        {"ql", raLeft}, {"qc", raCenter}, {"qr", raRight}, {"qj", raJustify}};
    TRtfParaFormat& pf = st_.Para;
    if (auto alignment = alignments.find(w); alignment != alignments.end()) {
      pf.Alignment = alignment->second;
    } else if (w == "pard") {
      pf = TRtfParaFormat();
      // The bullet flag lasts over paragraph ends until \pard, so following paragraphs of a list
      // stay bulleted. A \pard inside list text must not clear it.
      if (st_.Dest == TDest::Text) listBullet_ = false;
    } else if (w == "fi") {
      pf.FirstIndent = param;
    } else if (w == "li") {
      pf.LeftIndent = param;
    } else if (w == "ri") {
      pf.RightIndent = param;
    } else if (w == "tx" || w == "tb") {
      // The limit keeps malformed input from growing the list, which every group's state copies.
      if (hasParam && param >= 0 && pf.Tabs.size() < 64) pf.Tabs.push_back(param);
    } else if (w == "par") {
      if (st_.Dest == TDest::Text) EndParagraph();
    } else if (w == "row" || w == "nestrow") {
      if (st_.Dest == TDest::Text) EndRow();
    } else {
      return false;
    }
    return true;
  }

  // A row's cells end in tabs: the last one goes with the row's end.
  void EndRow() {
    if (!cur_.Runs.empty() && !cur_.Runs.back().Text.empty() && cur_.Runs.back().Text.back() == u'\t')
      cur_.Runs.back().Text.pop_back();
    EndParagraph();
  }

  // Words that stand for a character.
  void SymbolWord(const std::string& w) {
    static const std::map<std::string, const Char*, std::less<>> symbols = {
        {"line", u"\u2028"},   {"tab", u"\t"},           {"cell", u"\t"},          {"nestcell", u"\t"},
        {"emdash", u"\u2014"}, {"endash", u"\u2013"},    {"bullet", u"\u2022"},    {"lquote", u"\u2018"},
        {"rquote", u"\u2019"}, {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"}, {"emspace", u" "},
        {"enspace", u" "},     {"qmspace", u" "}};
    if (auto symbol = symbols.find(w); symbol != symbols.end()) Text(symbol->second);
  }

  void Style(TFontStyle s, bool on) {
    if (on)
      st_.Chr.Style << s;
    else
      st_.Chr.Style >> s;
  }

  // Entry 0 is never looked up, as it stands for the automatic colour; the caller says which value
  // that is for text or for background.
  TColor ColorAt(Integer index, TColor automatic) const {
    if (index <= 0 || index >= static_cast<Integer>(colors_.size())) return automatic;
    return colors_[index];
  }

  // Copies the table entry into the current format. For an unknown number the name and charset
  // stay, but an explicit \f returns decoding to the document's code page, so bytes are not read
  // in the previous font's page.
  void ApplyFont(Integer number, bool explicitly) {
    auto it = fonts_.find(number);
    if (it == fonts_.end()) {
      if (explicitly) st_.FontCodePage = 0;
      return;
    }
    st_.Chr.FontName = it->second.Name;
    st_.Chr.Charset = static_cast<TFontCharset>(it->second.Charset);
    st_.Chr.Pitch = it->second.Pitch;
    st_.FontCodePage = RtfCharsetCodePage(it->second.Charset);
  }

  void FontWord(const std::string& w, bool hasParam, Integer param) {
    if (w == "f") {
      // Closes a previous entry that had no semicolon before its fields are overwritten.
      FinishFont();
      fontNumber_ = param;
      fontOpen_ = true;
      font_ = TFontEntry();
    } else if (w == "fcharset") {
      font_.Charset = param;
    } else if (w == "fprq") {
      font_.Pitch = param == 1 ? fpFixed : param == 2 ? fpVariable : fpDefault;
    } else if (w == "cpg" && hasParam) {
      // A font code page without a charset: keep it through the matching charset.
      if (param == 1251) font_.Charset = 204;
    }
  }

  // Stores the open entry under its number, without surrounding spaces. It may be called at any
  // time: fontOpen_ makes repeated calls do nothing.
  void FinishFont() {
    if (!fontOpen_) return;
    fontOpen_ = false;
    String name = font_.Name;
    while (!name.empty() && (name.back() == u' ' || name.back() == u';')) name.pop_back();
    while (!name.empty() && name.front() == u' ') name.erase(0, 1);
    font_.Name = name;
    // The first definition of a number wins; later duplicates are dropped.
    if (!fonts_.count(fontNumber_)) fonts_[fontNumber_] = font_;
  }

  void FinishColor() {
    // An entry without any component, like the usual empty first one, is automatic. TColor holds
    // red in the low byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
    colors_.push_back(colorSet_ ? static_cast<TColor>(red_ | (green_ << 8) | (blue_ << 16)) : clDefault);
    red_ = green_ = blue_ = 0;
    colorSet_ = false;
  }

  // Text without a \f of its own is in the default font (which may be declared after \deff).
  void DefaultFont() {
    if (st_.Chr.FontName.empty() && st_.Dest != TDest::FontTable && !fonts_.empty())
      ApplyFont(defaultFont_, false);
  }

  // Decodes one byte of text, raw or escaped, and passes it on as a character.
  void TextByte(unsigned char b) {
    if (st_.Dest == TDest::ColorTable || st_.Dest == TDest::Skip || st_.Dest == TDest::Pn) return;
    // Has to run before the code page is chosen below, because applying the default font may set
    // FontCodePage.
    DefaultFont();
    if (b < 0x80) {
      Text(String(1, static_cast<Char>(b)));
      return;
    }
    // The font's own code page wins; 0 falls back to the document's.
    const Integer cp = st_.FontCodePage ? st_.FontCodePage : codePage_;
    Text(String(1, RtfCodePageTable(cp)[b]));
  }

  // The one place where characters enter a run, the list label or a font name; in the other
  // destinations they are dropped.
  void Text(const String& s) {
    DefaultFont();
    switch (st_.Dest) {
      case TDest::Text:
        // Text with an unchanged format extends the last run, so {\b a}{\b b} gives one run "ab"
        // instead of two.
        if (!cur_.Runs.empty() && cur_.Runs.back().Format == st_.Chr)
          cur_.Runs.back().Text += s;
        else
          cur_.Runs.push_back({s, st_.Chr});
        break;
      case TDest::ListText:
        listText_ += s;
        break;
      case TDest::FontTable:
        if (fontOpen_) font_.Name += s;
        break;
      default:
        break;
    }
  }

  void EndParagraph() {
    // The paragraph takes the format in force at its end, so formatting words count even when they
    // come after its text.
    cur_.Format = st_.Para;
    cur_.Format.Bullet = cur_.Format.Bullet || listBullet_;
    std::erase_if(cur_.Runs, [](const TRtfRun& r) { return r.Text.empty(); });
    doc_.Paragraphs.push_back(std::move(cur_));
    // The moved-from paragraph is replaced so that the next one surely starts without runs.
    // st_.Para is left alone and carries over until \pard.
    cur_ = TRtfParagraph();
  }

  std::string_view d_;
  size_t p_ = 0;
  bool started_ = false;
  bool destNext_ = false;
  Integer skipFallback_ = 0;
  // The states of the enclosing groups; st_ is the current one and is not on the stack.
  std::vector<TGroupState> stack_;
  TGroupState st_;
  Integer codePage_ = 1251;
  Integer defaultFont_ = 0;
  std::map<Integer, TFontEntry> fonts_;
  TFontEntry font_;
  Integer fontNumber_ = 0;
  bool fontOpen_ = false;
  std::vector<TColor> colors_;
  Integer red_ = 0, green_ = 0, blue_ = 0;
  // Tells an entry with black components from an empty one, since both leave the three values at
  // 0.
  bool colorSet_ = false;
  String listText_;
  bool listBullet_ = false;
  TRtfParagraph cur_;
  TRtfDocument doc_;
};

}  // namespace

TRtfDocument ReadRtf(std::string_view data) { return TRtfReader(data).Read(); }
