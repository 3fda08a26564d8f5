// The QRX writer: lines collected in the filter's document list and written out at the end in the
// chosen encoding.
#include "reportlib/qrx/QRXFilter.h"

#include <iconv.h>

#include <cmath>
#include <map>

#include "platform/classes/Encoding.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/output/QRError.h"
#include "reportlib/output/QRLZW.h"
#include "reportlib/output/QRPrinter.h"
#include "reportlib/qrx/QRXDocument.h"

namespace {

// One value for every filter in the process. LoadDTD names it in the XML declaration when the
// document starts and Finish reads it again to make the bytes, so it has to be set before Start
// and left alone until Finish, or the declaration and the bytes disagree.
TTextEncoding textEncoding = UTF8Encoding;

// The control box of the last text handed over with its record, shared by every writer.
struct TTextBox {
  // TextOutRec fills these and TextOut reads them, because TextOut's own parameters have no room
  // for a control box.
  Extended OX = 0, OY = 0, IW = 0, IH = 0;
  TTextLayout VAlignment = tlTop;
};
TTextBox textBox;

// LoadDTD adds these lines in this order, so the first opens the internal subset and the last
// closes it. The defaults matter to a reader: an item written without some attribute, such as a
// vector item that carries just its Type, takes the value given here. An attribute newly written
// by one of the Accept methods needs a line here too.
const char16_t* const kDTD[] = {
    u"<!DOCTYPE QXDocument [",
    u"<!ELEMENT QXDocument (Header, Page*)>",
    u"<!ELEMENT Header (Title*, DocType*, Creator*, Author*, Date*, Copyright*, Orientation*)>",
    u"<!ELEMENT DocType (#PCDATA)>",
    u"<!ELEMENT Title (#PCDATA)>",
    u"<!ELEMENT Creator (#PCDATA)>",
    u"<!ELEMENT Author (#PCDATA)>",
    u"<!ELEMENT Date (#PCDATA)>",
    u"<!ELEMENT Copyright (#PCDATA)>",
    u"<!ELEMENT Orientation (#PCDATA)>",
    u"<!ELEMENT Page (Item*)>",
    u"<!ELEMENT Item (#PCDATA)>",
    u"<!ELEMENT Contents (#PCDATA)>",
    u"<!ATTLIST Header Units CDATA \"mm\">",
    u"<!ATTLIST Header Pagewidth CDATA \"210\">",
    u"<!ATTLIST Header Pageheight CDATA \"297\">",
    u"<!ATTLIST Header PaperName CDATA \"A4\">",
    u"<!ATTLIST Header Layers CDATA \"3\">",
    u"<!ATTLIST Item Type CDATA \"Text\">",
    u"<!ATTLIST Item X CDATA \"0\">",
    u"<!ATTLIST Item Y CDATA \"0\">",
    u"<!ATTLIST Item Font CDATA \"Arial\">",
    u"<!ATTLIST Item Height CDATA \"12\">",
    u"<!ATTLIST Item Color CDATA \"#000000\">",
    u"<!ATTLIST Item BC CDATA \"#FFFFFF\">",
    u"<!ATTLIST Item FW CDATA \"Normal\">",
    u"<!ATTLIST Item FR CDATA \"0\">",
    u"<!ATTLIST Item Dec CDATA \"None\">",
    u"<!ATTLIST Item Width CDATA \"1\">",
    u"<!ATTLIST Item SP CDATA \"0\">",
    u"<!ATTLIST Item CID CDATA \"000000\">",
    u"<!ATTLIST Item DBR CDATA \"0\">",
    u"<!-- 0=rect, 1=ellipse, 2=hline,3=vline,4=roundrect,5=rightdiag,6=leftdiag-->",
    u"<!ATTLIST Item LW CDATA \"1\">",
    u"<!ATTLIST Item FT CDATA \"0\">",
    u"<!ATTLIST Item HA CDATA \"L\">",
    u"<!ATTLIST Item VA CDATA \"T\">",
    u"<!ATTLIST Item IW CDATA \"10\">",
    u"<!ATTLIST Item IH CDATA \"10\">",
    u"<!ATTLIST Item OX CDATA \"10\">",
    u"<!ATTLIST Item OY CDATA \"10\">",
    u"<!ATTLIST Item LY CDATA \"0\">",
    u"<!ATTLIST Item Op CDATA \"1\">",
    u"<!ATTLIST Item ImageFile CDATA \"\">",
    u"<!ATTLIST Item Cmp CDATA \"None\">",
    u"<!ATTLIST Item XS CDATA \"1.0\">",
    u"<!ATTLIST Item YS CDATA \"1.0\">",
    u"<!ATTLIST Item Extra CDATA \"\">",
    u"<!ATTLIST Page Number CDATA \"1\">",
    u"]>",
};

// A TColor keeps red in its lowest byte and blue in the third, while the #RRGGBB form wants red
// first, so the bytes go out from the low end. Pure red, 0x0000FF, becomes #FF0000. ColorToRGB
// comes first so that system colours turn into real ones, and the mask drops the top byte.
String ColorText(TColor color) {
  const TColorRef c = ColorToRGB(color) & 0xFFFFFF;
  return UpperCase(
      Format(u"#%.2x%.2x%.2x", {Integer(c & 0xFF), Integer((c >> 8) & 0xFF), Integer((c >> 16) & 0xFF)}));
}

// The ranges leave out the control characters other than tab, line feed and carriage return, the
// surrogates, and U+FFFE and U+FFFF. XML 1.0 does not accept these as character references either,
// so escaping could not save them and the caller has to replace them.
bool XmlAllowed(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Walks the text by code points; lone surrogates and the characters XML 1.0 forbids come out as
// U+FFFD.
template <class F>
void ForEachCodePoint(const String& s, F&& f) {
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and then skips its second half. For D83D DE00 this is 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    f(XmlAllowed(c) ? c : char32_t(0xFFFD));
  }
}

// The reverse of the pairing in ForEachCodePoint: 0x1F600 less 0x10000 is 0xF600, whose upper bits
// give D83D and whose lower ten bits give DE00. The code point must not exceed 0x10FFFF, which
// holds for what ForEachCodePoint passes on.
void AppendCodePoint(String& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<Char>(0xD800 + (c >> 10));
    out += static_cast<Char>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<Char>(c);
  }
}

// Escapes both quote characters in either mode, so the result fits an attribute in single or
// double quotes. Existing entities are not recognised: "&amp;" comes out as "&amp;amp;", so a text
// must pass through here just once.
String Escape(const String& s, bool attribute) {
  String out;
  out.reserve(s.size());
  ForEachCodePoint(s, [&](char32_t c) {
    switch (c) {
      case '&':
        out += u"&amp;";
        break;
      case '<':
        out += u"&lt;";
        break;
      case '>':
        out += u"&gt;";
        break;
      case '\'':
        out += u"&apos;";
        break;
      case '"':
        out += u"&quot;";
        break;
      case '\t':
        // An XML parser turns a raw tab or line break inside an attribute value into a space, so
        // there they go out as character references. In element text they can stay as they are.
        out += attribute ? u"&#9;" : u"\t";
        break;
      case '\n':
        out += attribute ? u"&#10;" : u"\n";
        break;
      case '\r':
        out += attribute ? u"&#13;" : u"\r";
        break;
      default:
        AppendCodePoint(out, c);
    }
  });
  return out;
}

String Num(const char16_t* format, Extended v) { return Format(format, {v}); }

const char* IconvName(TTextEncoding e) {
  switch (e) {
    case AnsiEncoding:
      return "WINDOWS-1252";
    case ASCIIEncoding:
      return "ASCII";
    case BigEndianUnicodeEncoding:
      // The UTF-16 names state their byte order, so iconv adds no byte order mark of its own.
      return "UTF-16BE";
    case UnicodeEncoding:
      return "UTF-16LE";
    case UTF7Encoding:
      return "UTF-7";
    case UTF8Encoding:
      return "UTF-8";
    // The default code page has no iconv name here. EncodeDocument handles it through TEncoding
    // and must do so before it asks for a name, since iconv_open cannot take the null.
    case DefaultEncoding:
      break;
  }
  return nullptr;
}

// Converts UTF-8 through iconv; false when the code page cannot hold some character.
bool Iconv(const char* to, const std::string& in, std::string& out) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw EQRError(u"Unknown code page " + Utf8ToString(to));
  // Closes the descriptor on each way out, the false return and a throwing append included.
  auto close = MakeScopeExit([&] { iconv_close(cd); });
  out.clear();
  // iconv takes a non-const pointer but does not write to the input.
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buffer[4096];
  for (;;) {
    char* dst = buffer;
    size_t room = sizeof buffer;
    // With input left this converts; with none left it asks iconv to write out its pending state.
    // The second form is reached for an empty input, or when the buffer filled up just as the
    // input ran out.
    const size_t r = left ? iconv(cd, &src, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, dst - buffer);
    if (r == static_cast<size_t>(-1)) {
      // A full buffer is no failure: iconv has already moved src and left past what it converted,
      // so the next round goes on from there with an empty buffer. Any other error means a
      // character that does not convert, and out then holds just the part before it.
      if (errno == E2BIG) continue;
      return false;
    }
    if (!left) {
      // The shift state closed (UTF-7 ends its last base64 run here).
      dst = buffer;
      room = sizeof buffer;
      iconv(cd, nullptr, nullptr, &dst, &room);
      out.append(buffer, dst - buffer);
      return true;
    }
  }
}

}  // namespace

String QRXEscapeText(const String& s) { return Escape(s, false); }
String QRXEscapeAttribute(const String& s) { return Escape(s, true); }

// ---- TQRXAbstractExportFilter ----

TQRXAbstractExportFilter::TQRXAbstractExportFilter(const String& filename) : TQRExportFilter(filename) {}

TQRXAbstractExportFilter::~TQRXAbstractExportFilter() {
  // ownStream_ frees its own stream, so deleting that one here would free it twice. A stream from
  // the caller is deleted only when freeStream_ hands its ownership to the filter.
  if (freeStream_ && stream_ != ownStream_.get()) delete stream_;
}

// Setting the same stream again returns early; otherwise the delete below could free the very
// stream being set. An owned stream that gets replaced is freed, but the filter's own memory
// stream is left to ownStream_.
void TQRXAbstractExportFilter::SetStream(TStream* value) {
  if (stream_ == value) return;
  if (freeStream_ && stream_ && stream_ != ownStream_.get()) delete stream_;
  stream_ = value;
}

void TQRXAbstractExportFilter::Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) {
  CreateStream(GetFilename());
  font_ = std::make_unique<TFont>();
  if (Font) font_->Assign(Font);
  activeFont_ = std::make_unique<TFont>();
  // Turns the font size from points into tenths of a millimetre, the unit of the paper size: 10
  // points are 10 * 254 / 72 = 35.28. On a page 2970 high that makes lineCount_ 84. A height of
  // zero or less gives 0 lines instead of a bad division.
  charHeight_ = charWidth_ = font_->GetSize() * 254.0 / 72;
  paperWidth_ = PaperWidth;
  paperHeight_ = PaperHeight;
  lineCount_ = charHeight_ > 0 ? QRRound(PaperHeight / charHeight_) : 0;
  pageProcessed_ = false;
  TQRExportFilter::Start(PaperWidth, PaperHeight, Font);
}

void TQRXAbstractExportFilter::NewPage() {
  pageProcessed_ = false;
  activeFont_ = std::make_unique<TFont>();
  TQRExportFilter::NewPage();
}

void TQRXAbstractExportFilter::EndPage() {
  ProcessPage();
  TQRExportFilter::EndPage();
}

void TQRXAbstractExportFilter::Finish() {
  font_.reset();
  activeFont_.reset();
  CloseStream();
  TQRExportFilter::Finish();
}

void TQRXAbstractExportFilter::CreateStream(const String&) {
  // A stream the caller gave stays where the document goes.
  if (stream_ && stream_ != ownStream_.get()) return;
  // Each run gets a new memory stream, which frees the one from the run before. Pointers to the
  // old stream are invalid from here on, so stream_ is set again at once.
  ownStream_ = std::make_unique<TMemoryStream>();
  stream_ = ownStream_.get();
}

// Does nothing on purpose of lifetime: the stream stays open after Finish, so what was written to
// it can still be read.
void TQRXAbstractExportFilter::CloseStream() {}

// ---- TQRXDocumentFilter ----

TQRXDocumentFilter::TQRXDocumentFilter(const String& filename) : TQRXAbstractExportFilter(filename) {
  DocDate = DateToStr(Date());
}

TTextEncoding TQRXDocumentFilter::GetTextEncoding() { return textEncoding; }
void TQRXDocumentFilter::SetTextEncoding(TTextEncoding value) { textEncoding = value; }

// Gives the name for the XML declaration. Both UTF-16 orders share one name, and the byte order
// mark that EncodeDocument puts in front tells them apart.
String TQRXDocumentFilter::EncodingName(TTextEncoding value) {
  switch (value) {
    case AnsiEncoding:
      return u"windows-1252";
    case ASCIIEncoding:
      return u"US-ASCII";
    case BigEndianUnicodeEncoding:
    case UnicodeEncoding:
      return u"UTF-16";
    case DefaultEncoding:
      return u"windows-1251";
    case UTF7Encoding:
      return u"UTF-7";
    case UTF8Encoding:
      break;
  }
  return u"UTF-8";
}

void TQRXDocumentFilter::Line(const String& s) {
  // Empty strings are dropped, so an empty text leaves no blank line between its item tags, and
  // text handed to AddToStream loses its empty lines.
  if (!s.empty()) finalDoc()->Add(s);
}

void TQRXDocumentFilter::LoadDTD(TStrings* dlist) const {
  dlist->Add(u"<?xml version=\"1.0\" encoding=\"" + EncodingName(textEncoding) + u"\"?>");
  // A style address that is empty or all blanks falls back to the default name; otherwise it is
  // used untrimmed.
  const String ref = Trim(XLStyleURL).empty() ? String(u"QXDStylesheet.xsl") : XLStyleURL;
  dlist->Add(u"<?xml-stylesheet type=\"text/xsl\" href=\"" + QRXEscapeAttribute(ref) + u"\"?>");
  for (const char16_t* line : kDTD) dlist->Add(line);
}

void TQRXDocumentFilter::WriteHeader(Extended widthMM, Extended heightMM, TStrings* list) {
  list->Add(u"<QXDocument>");
  list->Add(u"<Header Pagewidth=\"" + Num(u"%6.2f", widthMM) + u"\" Pageheight=\"" + Num(u"%6.2f", heightMM) +
            u"\" PaperName=\"A4\" Units=\"mm\">");
  // The order follows the content model of Header in kDTD, where the elements form a fixed
  // sequence. An empty value still writes its element.
  const std::pair<const char16_t*, const String*> fields[] = {
      {u"Title", &Title},  {u"DocType", &DocType},     {u"Creator", &Creator},         {u"Author", &Author},
      {u"Date", &DocDate}, {u"Copyright", &Copyright}, {u"Orientation", &orientation_}};
  for (const auto& [tag, value] : fields)
    list->Add(u"   <" + String(tag) + u">" + QRXEscapeText(*value) + u"</" + String(tag) + u">");
  list->Add(u"</Header>\r\n");
}

// Writes a complete document without pages into the caller's list. It leaves the filter's own list
// and page count untouched.
void TQRXDocumentFilter::NewDocument(TStrings* doclist, Extended PaperWidth, Extended PaperHeight,
                                     const String&, const String&) {
  LoadDTD(doclist);
  WriteHeader(PaperWidth, PaperHeight, doclist);
  doclist->Add(u"</QXDocument>");
}

void TQRXDocumentFilter::SetDocumentProperties(const String& author, const String& title,
                                               const String& copyright) {
  Author = author;
  Title = title;
  Copyright = copyright;
}

void TQRXDocumentFilter::AddToStream(const TStrings* xmlInlist) {
  for (int i = 0; i < xmlInlist->Count(); ++i) Line(xmlInlist->Get(i));
}

void TQRXDocumentFilter::Start(Integer PaperWidth, Integer PaperHeight, TFont* Font) {
  TQRXAbstractExportFilter::Start(PaperWidth, PaperHeight, Font);
  // Orientation is worked out from the paper just when none was set before. Equal sides count as
  // Portrait.
  if (!orientationSet_) orientation_ = PaperWidth > PaperHeight ? u"Landscape" : u"Portrait";
  finalDoc()->Clear();
  // The number of the next page to open. A value above 1 therefore means that a page has been
  // opened, which NewPage and Finish use to decide whether a closing tag is due.
  pagenumber_ = 1;
  if (singlePage_) {
    // The document takes the page size from here, in millimetres whatever the report's units.
    singlePage_->InitialiseDoc(Title, PaperWidth * 0.1, PaperHeight * 0.1, u"A4", orientation_, XLStyleURL);
    // In single-page mode the page handler has been given the header data, so the list starts
    // empty and holds one page at a time.
    return;
  }
  LoadDTD(finalDoc());
  WriteHeader(PaperWidth * 0.1, PaperHeight * 0.1, finalDoc());
}

void TQRXDocumentFilter::NewPage() {
  TQRXAbstractExportFilter::NewPage();
  // Hands over the previous page if EndPage has not done so yet. This must come before the new
  // Page tag, or both pages would land in one hand-over.
  if (singlePage_ && finalDoc()->Count() > 0) EndPage();
  // Without a page handler EndPage writes nothing, so the open page is closed here when the next
  // one starts, and the last one in Finish.
  if (pagenumber_ > 1 && !singlePage_) Line(u"</Page>");
  Line(u"<Page Number=\"" + IntToStr(pagenumber_) + u"\">");
  ++pagenumber_;
}

void TQRXDocumentFilter::EndPage() {
  // The empty-list test makes a repeated call harmless: NewPage and Finish both call this, and a
  // page already handed over is not closed or sent again.
  if (!singlePage_ || finalDoc()->Count() == 0) return;
  Line(u"</Page>");
  singlePage_->acceptPage(finalDoc());
  finalDoc()->Clear();
}

void TQRXDocumentFilter::EndConcat() {
  // Finish returns at once while the flag is set, so it has to be cleared first.
  Concatenating = false;
  Finish();
}

std::string TQRXDocumentFilter::EncodeDocument(const TStrings* lines, TTextEncoding encoding) {
  String text;
  for (int i = 0; i < lines->Count(); ++i) text += lines->Get(i) + u"\r\n";
  const bool unicode = encoding == UTF8Encoding || encoding == UnicodeEncoding ||
                       encoding == BigEndianUnicodeEncoding || encoding == UTF7Encoding;
  if (!unicode) {
    // What the code page lacks goes over as a character reference; markup is ASCII throughout.
    const TEncoding* layer = TEncoding::Default();
    // Remembers the answer for each character above ASCII, since a test through iconv opens a
    // converter each time.
    std::map<char32_t, bool> fits;
    String kept;
    kept.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
      // ASCII passes without a lookup. For the ASCII encoding everything else becomes a reference:
      // the euro sign, U+20AC, turns into &#8364;.
      bool ok = c < 0x80;
      if (!ok && encoding != ASCIIEncoding) {
        auto [at, fresh] = fits.try_emplace(c, false);
        if (fresh) {
          String one;
          AppendCodePoint(one, c);
          std::string bytes;
          at->second = encoding == DefaultEncoding ? layer->CanEncode(one)
                                                   : Iconv(IconvName(encoding), StringToUtf8(one), bytes);
        }
        ok = at->second;
      }
      if (ok)
        AppendCodePoint(kept, c);
      else
        kept += u"&#" + IntToStr(static_cast<Integer>(c)) + u";";
    });
    text = std::move(kept);
  }
  std::string out;
  switch (encoding) {
    case UTF8Encoding:
      out = "\xEF\xBB\xBF" + StringToUtf8(text);
      break;
    case UnicodeEncoding:
      out = "\xFF\xFE";
      // Works on UTF-16 units, so surrogate pairs go through unchanged, low byte first: "<"
      // becomes 3C 00 here and 00 3C in the big-endian case.
      for (Char c : text) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
      break;
    case BigEndianUnicodeEncoding:
      out = "\xFE\xFF";
      for (Char c : text) out += static_cast<char>(c >> 8), out += static_cast<char>(c & 0xFF);
      break;
    case DefaultEncoding: {
      const TBytes bytes = TEncoding::Default()->GetBytes(text);
      out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      break;
    }
    case UTF7Encoding: {
      // The markup's characters go over directly (they are all allowed so), so that a reader finds
      // the declaration; runs of the others through iconv, each closed with "-".
      size_t i = 0;
      while (i < text.size()) {
        const Char c = text[i];
        const bool direct = (c >= 0x20 && c < 0x7F && c != '+' && c != '\\' && c != '~') || c == '\t' ||
                            c == '\r' || c == '\n';
        if (direct) {
          out += static_cast<char>(c);
          ++i;
          continue;
        }
        // A plus sign opens a base64 run in UTF-7, so a literal one is written as "+-".
        if (c == '+') {
          out += "+-";
          ++i;
          continue;
        }
        // Takes the longest run of characters that cannot go over directly. A plus sign ends the
        // run too and is handled by the branch above on the next round. The first character always
        // belongs to the run, so j moves on and the outer loop cannot stall.
        size_t j = i;
        while (j < text.size() &&
               !((text[j] >= 0x20 && text[j] < 0x7F && text[j] != '\\' && text[j] != '~') ||
                 text[j] == '\t' || text[j] == '\r' || text[j] == '\n'))
          ++j;
        std::string run;
        if (!Iconv("UTF-7", StringToUtf8(text.substr(i, j - i)), run))
          throw EQRError(u"Cannot write the document in UTF-7");
        // Without the closing "-" a following letter or digit would be read as more base64.
        if (!run.empty() && run.back() != '-') run += '-';
        out += run;
        i = j;
      }
      break;
    }
    default:
      if (!Iconv(IconvName(encoding), StringToUtf8(text), out))
        throw EQRError(u"Cannot write the document in " + EncodingName(encoding));
  }
  return out;
}

void TQRXDocumentFilter::Finish() {
  if (Concatenating) return;
  if (singlePage_) {
    // Sends the last page if it is still in the list; this has to happen before the list is
    // cleared and before the handler is told that the report is finished.
    EndPage();
    finalDoc()->Clear();
    TQRXAbstractExportFilter::Finish();
    singlePage_->FinishReport();
    return;
  }
  if (pagenumber_ > 1) Line(u"</Page>");
  Line(u"</QXDocument>");
  // The encoding runs before the file is created, so a document that cannot be encoded throws
  // without touching an existing file.
  const std::string bytes = EncodeDocument(finalDoc(), textEncoding);
  if (!GetFilename().empty()) {
    TFileStream file(GetFilename(), fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  } else {
    // A file name takes precedence over a stream. With neither, the bytes go to a new memory
    // stream of the filter's own.
    if (!stream_) CreateStream(String());
    stream_->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  }
  finalDoc()->Clear();
  TQRXAbstractExportFilter::Finish();
}

void TQRXDocumentFilter::TextOutRec(const TExportInfoRec& r) {
  // The box has to be stored before the TextOut call below, which reads the alignment and the box
  // attributes from it.
  textBox.OX = r.controlLeft / 10;
  textBox.OY = r.controlTop / 10;
  textBox.IW = r.ControlWidth;
  textBox.IH = r.controlHeight;
  textBox.VAlignment = r.VAlignment;
  TextOut(r.Xpos, r.Ypos, r.Font, r.BGColor, r.Alignment, r.Text);
}

void TQRXDocumentFilter::TextOut(Extended X, Extended Y, TFont* Font, TColor, TAlignment Alignment,
                                 const String& Text) {
  TFont plain;
  if (!Font) Font = &plain;
  Extended x = X / 10 + LeftMarginAdjust;
  const Extended y = Y / 10;
  String ha = u"L";
  // For right and centred text X marks the right edge or the middle, but the item wants the left
  // edge, so the text is measured and its width taken off. With X = 1000 and a width of 96 pixels
  // at 96 dpi, 25.4 mm, right-aligned text starts at 74.6 and centred text at 87.3.
  if (Alignment != taLeftJustify) {
    Integer px = 0;
    if (auto* report = dynamic_cast<TCustomRezavOze*>(GetOwner())) {
      px = report->TextWidth(Font, Trim(Text)) - 1;
    } else {
      // Without a report the screen measures, as the report's reference device does.
      TBitmap probe;
      // Gives the bitmap a real size before its canvas is asked to measure.
      probe.SetSize(1, 1);
      probe.GetCanvas()->SetFont(Font);
      px = probe.GetCanvas()->TextWidth(Trim(Text));
    }
    const Extended widthMM = px * 25.4 / ScreenDpi();
    x = X / 10 - (Alignment == taRightJustify ? widthMM : widthMM / 2);
    ha = Alignment == taRightJustify ? u"R" : u"C";
  }
  const String va = textBox.VAlignment == tlCenter ? u"C" : textBox.VAlignment == tlBottom ? u"B" : u"T";
  const TFontStyles style = Font->GetStyle();
  const String weight = style.Contains(fsBold) ? u"Bold" : u"normal";
  // Three words in a fixed order, italic, underline and strike, with blanks between. Plain text
  // gives "none none " with the last place empty.
  const String dec = String(style.Contains(fsItalic) ? u"Italic" : u"none") + u" " +
                     (style.Contains(fsUnderline) ? u"Underline" : u"none") + u" " +
                     (style.Contains(fsStrikeOut) ? u"Strike" : u"");
  const TQRRunGlobals& g = QRRunGlobals();
  String control = QRCurrentControlName.empty() ? g.CurrentControlName : QRCurrentControlName;
  Line(u"<Item Type=\"Text\" LY=\"0\" Font=\"" + QRXEscapeAttribute(Font->GetName()) + u"\" X=\"" +
       Num(u"%-4.2f", x) + u"\" Y=\"" + Num(u"%-4.2f", y) + u"\" Height=\"" + IntToStr(Font->GetSize()) +
       u"\" Color=\"" + ColorText(Font->GetColor()) + u"\" FR=\"" + Format(u"%3d", {Font->GetOrientation()}) +
       u"\" FW=\"" + weight + u"\" Dec=\"" + dec + u"\" CID=\"" + QRXEscapeAttribute(control) + u"\" DBR=\"" +
       IntToStr(g.CurrentDetailNumber) + u"\" HA=\"" + ha + u"\" VA=\"" + va + u"\"" + TextBoxAttributes() +
       u">");
  Line(QRXEscapeText(Text));
  Line(u"</Item>");
  if (auto* report = dynamic_cast<TCustomRezavOze*>(GetOwner())) lastRecordNum_ = report->GetRecordNumber();
}

String TQRXDocumentFilter::TextBoxAttributes() const {
  return u" OX=\"" + Num(u"%-4.2f", textBox.OX) + u"\" OY=\"" + Num(u"%-4.2f", textBox.OY) + u"\" IW=\"" +
         Num(u"%-4.2f", textBox.IW) + u"\" IH=\"" + Num(u"%-4.2f", textBox.IH) + u"\"";
}

// With a usable printer scale the position is divided by the factor to get tenths of a millimetre,
// the left waste is added, and a tenth of that is millimetres. Without one the value counts as
// screen pixels: 96 at 96 dpi gives 25.4. The scale test also keeps out a division by zero.
Extended TQRXDocumentFilter::DevToMMX(Extended v) const {
  auto* report = dynamic_cast<TCustomRezavOze*>(GetOwner());
  TQRPrinter* printer = report ? report->GetQRPrinter() : GetOriginalQRPrinter();
  if (!printer || printer->GetXFactor() <= 0) return v * 25.4 / ScreenDpi();
  return (v / printer->GetXFactor() + printer->GetLeftWaste()) / 10;
}

Extended TQRXDocumentFilter::DevToMMY(Extended v) const {
  auto* report = dynamic_cast<TCustomRezavOze*>(GetOwner());
  TQRPrinter* printer = report ? report->GetQRPrinter() : GetOriginalQRPrinter();
  if (!printer || printer->GetYFactor() <= 0) return v * 25.4 / ScreenDpi();
  return (v / printer->GetYFactor() + printer->GetTopWaste()) / 10;
}

namespace {
// AcceptPicture has no parameter for the control behind the picture, so AcceptGraphic leaves it
// here for the length of the base class call. Outside such a call it is null, and OnImageURLNeeded
// then gets a null control.
thread_local TControl* graphicControl = nullptr;
}

void TQRXDocumentFilter::AcceptGraphic(Extended Xoff, Extended Yoff, TControl* GControl) {
  graphicControl = GControl;
  // Runs on an exception too, so no pointer to a control outlives the call.
  auto reset = MakeScopeExit([] { graphicControl = nullptr; });
  TQRXAbstractExportFilter::AcceptGraphic(Xoff, Yoff, GControl);
}

void TQRXDocumentFilter::AcceptShape(Extended Xoff, Extended Yoff, const TQRExportShape& shape) {
  const double mmPerPixel = 25.4 / ScreenDpi();
  const Extended x = DevToMMX(Xoff) + LeftMarginAdjust + HorizLineAdjust;
  const Extended y = DevToMMY(Yoff) + VertLineAdjust;
  Integer sp = 0;
  switch (shape.Shape) {
    case qesRectangle:
      sp = 0;
      break;
    case qesCircle:
      sp = 1;
      break;
    case qesHorLine:
    case qesHRule:
      sp = 2;
      break;
    case qesVertLine:
      sp = 3;
      break;
    case qesTopAndBottom:
      sp = 4;
      break;
    case qesRightAndLeft:
      sp = 5;
      break;
    case qesRoundRect:
      sp = 6;
      break;
    case qesLeftDiagonal:
      sp = 7;
      break;
    case qesRightDiagonal:
      sp = 8;
      break;
  }
  String fill = u"Out";
  Char layer = '1';
  // Rectangles and circles alone can be filled. A solid brush without a pen gives Fill, with a pen
  // SF, and both go to layer 2. A clear brush, or any other shape, stays Out on layer 1.
  if (sp == 0 || sp == 1) {
    const bool brushClear = shape.BrushStyle == bsClear, penClear = shape.PenStyle == psClear;
    if (!brushClear && penClear) fill = u"Fill", layer = '2';
    if (!brushClear && !penClear) fill = u"SF", layer = '2';
  }
  // The smallest size a reader still draws.
  const Extended w = std::max(0.5, shape.Width * mmPerPixel), h = std::max(0.5, shape.Height * mmPerPixel);
  Line(u"<Item Type=\"Graphic\" LY=\"" + String(1, layer) + u"\" X=\"" + Num(u"%-4.2f", x) + u"\" Y=\"" +
       Num(u"%-4.2f", y) + u"\" LW=\"" + Num(u"%-4.2f", shape.PenWidth * mmPerPixel) + u"\" SP=\"" +
       IntToStr(sp) + u"\" Width=\"" + Num(u"%-4.2f", w) + u"\" Height=\"" + Num(u"%-4.2f", h) +
       u"\" Color=\"" + ColorText(shape.PenColor) + u"\" BC=\"" + ColorText(shape.BrushColor) + u"\" FT=\"" +
       fill + u"\" CID=\"" + QRXEscapeAttribute(shape.Name) + u"\" DBR=\"" +
       IntToStr(QRRunGlobals().CurrentDetailNumber) + u"\">");
  Line(u"</Item>");
}

void TQRXDocumentFilter::AcceptPicture(Extended Xoff, Extended Yoff, const TQRExportPicture& picture) {
  // WriteImage needs positive sizes, as it creates a bitmap of that size and divides by both.
  if (!picture.Graphic || picture.Graphic->GetEmpty() || picture.Width <= 0 || picture.Height <= 0) return;
  WriteImage(DevToMMX(Xoff) + LeftMarginAdjust, DevToMMY(Yoff), picture.Graphic, picture.Width,
             picture.Height, picture.Stretch, picture.Name, graphicControl);
}

void TQRXDocumentFilter::WriteImage(Extended x, Extended y, TGraphic* graphic, Integer width, Integer height,
                                    bool stretch, const String& name, TControl* control) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(width, height);
  TCanvas* canvas = bitmap.GetCanvas();
  // The white ground shows wherever the graphic is transparent or smaller than the item, since a
  // 24-bit bitmap keeps no transparency.
  canvas->GetBrush()->SetColor(clWhite);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->FillRect(TRect(0, 0, width, height));
  if (stretch)
    canvas->StretchDraw(TRect(0, 0, width, height), graphic);
  else
    canvas->Draw(0, 0, graphic);
  const double mmPerPixel = 25.4 / ScreenDpi();
  const Extended xs = width * mmPerPixel / width, ys = height * mmPerPixel / height;
  const String cmp = CompressImages ? u"lzw" : u"None";
  String url;
  bool byRef = false;
  // The handler may supply an address and set byRef. If byRef stays false the address is ignored
  // and the picture goes into the document itself.
  if (OnImageURLNeeded) OnImageURLNeeded(this, control, url, byRef);
  const String head = u"<Item Type=\"Image\" X=\"" + Num(u"%-4.2f", x) + u"\" Y=\"" + Num(u"%-4.2f", y) +
                      u"\" Width=\"" + IntToStr(width) + u"\" Height=\"" + IntToStr(height) +
                      u"\" LY=\"1\" XS=\"" + Num(u"%6.3f", xs) + u"\" YS=\"" + Num(u"%6.3f", ys) +
                      u"\" Cmp=\"" + cmp;
  if (byRef) {
    Line(head + u"\" ImageFile=\"" + QRXEscapeAttribute(url) + u"\">");
    Line(u"</Item>");
    return;
  }
  Line(head + u"\" CID=\"" + QRXEscapeAttribute(name) + u"\" DBR=\"" +
       IntToStr(QRRunGlobals().CurrentDetailNumber) + u"\">");
  ++nextPicNum_;
  // With DoImages off the item is still written, with its place and size but no data.
  if (DoImages) {
    TMemoryStream bmp;
    bitmap.SaveToStream(&bmp);
    TMemoryStream packed;
    if (CompressImages) LZWEncode(&bmp, &packed);
    TMemoryStream& data = CompressImages ? packed : bmp;
    const auto* bytes = static_cast<const Byte*>(data.GetMemory());
    const Int64 size = data.GetSize();
    static const char16_t kHex[] = u"0123456789ABCDEF";
    // Each line holds up to 2048 bytes as 4096 hex digits, high half first, so 0x4D is written as
    // 4D. The last line takes what is left: 5000 bytes give lines of 2048, 2048 and 904 bytes.
    for (Int64 at = 0; at < size; at += 2048) {
      String hex;
      const Int64 end = std::min<Int64>(size, at + 2048);
      hex.reserve((end - at) * 2);
      for (Int64 i = at; i < end; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 15];
      }
      Line(hex);
    }
  }
  Line(u"</Item>");
}

void TQRXDocumentFilter::AcceptBand(TControl* aBand, Extended Xoff, Extended Yoff, Extended Expanded) {
  if (!aBand) return;
  Line(u"<Item Type=\"Band\" X=\"" + Num(u"%-4.2f", Xoff) + u"\" Y=\"" + Num(u"%-4.2f", Yoff) +
       u"\" Width=\"" + IntToStr(aBand->GetWidth()) + u"\" Height=\"" +
       IntToStr(aBand->GetHeight() + QRRound(Expanded)) + u"\" LY=\"1\" XS=\"" + Num(u"%6.3f", 1) +
       u"\" YS=\"" + Num(u"%6.3f", 1) + u"\" Cmp=\"none\" CID=\"" + QRXEscapeAttribute(aBand->GetName()) +
       u"\" DBR=\"" + IntToStr(QRRunGlobals().CurrentDetailNumber) + u"\"></Item>\r\n");
}

void TQRXDocumentFilter::AcceptVector(const TStrings* comms) {
  Line(u"<Item Type=\"Vector\">");
  String line;
  // Joins the commands into one line, with a blank in front of the first and "!" before each later
  // one: A and B give " A!B". A null or empty list leaves the line empty, and Line then drops it.
  for (int i = 0; comms && i < comms->Count(); ++i) line += (i ? u"!" : u" ") + QRXEscapeText(comms->Get(i));
  Line(line);
  Line(u"</Item>");
}
