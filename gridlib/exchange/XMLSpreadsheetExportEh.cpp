// XML Spreadsheet writer: cells and rows collected as text, styles shared by appearance, the document
// assembled once at the end.
#include "gridlib/exchange/XMLSpreadsheetExportEh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/graphics/Colors.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

std::string Attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string Utf8(const String& text) { return StringToUtf8(text); }

std::string HexColor(TColor color) {
  const TColorRef rgb = ColorToRGB(color);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return std::string("#") + buf;
}

bool SameBorder(const TSpShBorderEh& a, const TSpShBorderEh& b) {
  return a.Present == b.Present && a.Weight == b.Weight && a.Color == b.Color;
}

// Equal in everything but number, name and merge.
bool SameLook(const TSpShStyleEh& a, const TSpShStyleEh& b) {
  for (size_t i = 0; i < a.Border.size(); ++i)
    if (!SameBorder(a.Border[i], b.Border[i])) return false;
  return a.AlignmentHorizontal == b.AlignmentHorizontal && a.AlignmentVertical == b.AlignmentVertical &&
         a.AlignmentRotate == b.AlignmentRotate && a.AlignmentWrapText == b.AlignmentWrapText &&
         a.Interior.Pattern == b.Interior.Pattern && a.Interior.Color == b.Interior.Color &&
         a.Font.Name == b.Font.Name && a.Font.CharSet == b.Font.CharSet && a.Font.Family == b.Font.Family &&
         a.Font.Size == b.Font.Size && a.Font.Color == b.Font.Color && a.Font.Style == b.Font.Style &&
         a.SpShNumberFormat == b.SpShNumberFormat;
}

void WriteStyle(std::string& out, const TSpShStyleEh& s) {
  out += "  <Style" + Attr("ss:ID", Utf8(s.StyleName)) + ">\r\n";
  if (!s.SpShNumberFormat.empty())
    out += "    <NumberFormat" + Attr("ss:Format", XMLSpreadsheetEscape(s.SpShNumberFormat)) + "/>\r\n";
  if (s.AlignmentHorizontal != haDefaultEh || s.AlignmentVertical != vaDefaultEh || s.AlignmentRotate != 0 ||
      s.AlignmentWrapText) {
    out += "    <Alignment";
    static const char* const kHorz[] = {"", "Left", "Right", "Center"};
    static const char* const kVert[] = {"", "Top", "Center", "Bottom"};
    if (s.AlignmentHorizontal != haDefaultEh) out += Attr("ss:Horizontal", kHorz[s.AlignmentHorizontal]);
    if (s.AlignmentVertical != vaDefaultEh) out += Attr("ss:Vertical", kVert[s.AlignmentVertical]);
    if (s.AlignmentRotate != 0) out += Attr("ss:Rotate", std::to_string(s.AlignmentRotate));
    if (s.AlignmentWrapText) out += Attr("ss:WrapText", "1");
    out += "/>\r\n";
  }
  bool anyBorder = false;
  for (const TSpShBorderEh& b : s.Border) anyBorder = anyBorder || b.Present;
  if (anyBorder) {
    out += "    <Borders>\r\n";
    static const char* const kSide[] = {"Left", "Top", "Right", "Bottom"};
    for (size_t i = 0; i < s.Border.size(); ++i) {
      const TSpShBorderEh& b = s.Border[i];
      if (!b.Present) continue;
      out += "      <Border" + Attr("ss:LineStyle", "Continuous") +
             Attr("ss:Weight", std::to_string(b.Weight)) + Attr("ss:Position", kSide[i]);
      if (b.Color != clDefault) out += Attr("ss:Color", HexColor(b.Color));
      out += "/>\r\n";
    }
    out += "    </Borders>\r\n";
  }
  out += "    <Font";
  if (!s.Font.Name.empty()) out += Attr("ss:FontName", XMLSpreadsheetEscape(s.Font.Name));
  if (s.Font.Style.Contains(fsBold)) out += Attr("ss:Bold", "1");
  if (s.Font.Style.Contains(fsItalic)) out += Attr("ss:Italic", "1");
  if (s.Font.Style.Contains(fsUnderline)) out += Attr("ss:Underline", "Single");
  if (s.Font.Style.Contains(fsStrikeOut)) out += Attr("ss:StrikeThrough", "1");
  if (s.Font.Color != clDefault) out += Attr("ss:Color", HexColor(s.Font.Color));
  out += Attr("ss:Size", std::to_string(s.Font.Size)) + "/>\r\n";
  if (s.Interior.Color != clDefault)
    out += "    <Interior" + Attr("ss:Color", HexColor(s.Interior.Color)) + Attr("ss:Pattern", "Solid") +
           "/>\r\n";
  out += "  </Style>\r\n";
}

// General float text with "." whatever the locale says.
std::string PointsText(Integer pixels) {
  const double points = pixels * 72.0 / 96.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", points);
  return buf;
}

char* Put(char* p, std::string_view bytes) { return std::copy_n(bytes.data(), bytes.size(), p); }

// The escaped text written from `p` on; answers where it ends. A unit takes at most six bytes ("&quot;");
// UTF-8 takes at most three, or four for a surrogate pair of two units.
char* EscapeInto(char* p, std::u16string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const Char c = text[i];
    if (c < 0x80) {
      switch (c) {
        case u'&':
          p = Put(p, "&amp;");
          break;
        case u'<':
          p = Put(p, "&lt;");
          break;
        case u'>':
          p = Put(p, "&gt;");
          break;
        case u'"':
          p = Put(p, "&quot;");
          break;
        default:
          if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            p = Put(p, "\xEF\xBF\xBD");
          } else {
            *p++ = static_cast<char>(c);
          }
      }
      continue;
    }
    // XML has no U+FFFE and U+FFFF.
    const char32_t cp = CodePointAt(text, i);
    p = PutUtf8(p, cp == 0xFFFE || cp == 0xFFFF ? 0xFFFD : cp);
  }
  return p;
}

}  // namespace

void AppendXMLSpreadsheetEscaped(std::string& out, std::u16string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size() * 6);
  out.resize(static_cast<size_t>(EscapeInto(out.data() + start, text) - out.data()));
}

std::string XMLSpreadsheetEscape(const String& text) {
  std::string out;
  out.reserve(text.size());
  AppendXMLSpreadsheetEscaped(out, text);
  return out;
}

TXMLSpreadsheetExportEh::TXMLSpreadsheetExportEh() {
  TSpShStyleEh def;
  def.StyleNum = 64;
  def.StyleName = u"Default";
  styles_.push_back(def);
  styleAttrs_.emplace_back();
}

void TXMLSpreadsheetExportEh::SetFont(TSpShStyleEh& style, TFont* font) {
  style.Font.Name = font->GetName();
  style.Font.Size = font->GetSize();
  style.Font.Style = font->GetStyle();
  style.Font.Color = font->GetColor();
}

void TXMLSpreadsheetExportEh::AddColumn(Integer columnWidth) {
  xml_ += "    <Column" + Attr("ss:Width", PointsText(columnWidth)) + Attr("ss:AutoFitWidth", "0") + "/>\r\n";
  ++colCount_;
}

void TXMLSpreadsheetExportEh::BeginRow() { xml_ += "    <Row>\r\n"; }

void TXMLSpreadsheetExportEh::EndRow() {
  xml_ += "    </Row>\r\n";
  ++rowCount_;
  // Full pieces are set aside rather than copied again as the document grows.
  if (xml_.size() >= (1u << 20)) SetPieceAside();
}

void TXMLSpreadsheetExportEh::SetPieceAside() {
  if (through_) {
    // The rows start where the head will end when the expected rows come and no style is added
    // later: the head then goes into its room and the rows never move.
    if (!placed_) {
      placed_ = true;
      if (expectedRows_ >= 0) {
        gap_ = static_cast<Int64>(Head(expectedRows_).size());
        through_->SetSize(start_ + gap_);
        through_->SetPosition(start_ + gap_);
      }
    }
    // The stream grows by half again rather than by each piece: every regrowth of a large block
    // costs the system a remapping of all of it. With the rows known ahead it grows no further than
    // the rows still to come need at their length so far, and a little more: room made and never
    // used costs as much as room used.
    const Int64 need = through_->GetSize() + static_cast<Int64>(xml_.size());
    if (need > through_->GetCapacity()) {
      Int64 step = through_->GetCapacity() + through_->GetCapacity() / 2;
      if (expectedRows_ > rowCount_ && rowCount_ > 0) {
        const Int64 perRow = (need - start_ - gap_) / rowCount_ + 1;
        step = std::min(step, need + perRow * (expectedRows_ - rowCount_) * 51 / 50 + (1 << 20));
      }
      through_->SetCapacity(std::max(need, step));
    }
    // One buffer serves every piece: its memory stays warm.
    through_->WriteBuffer(xml_.data(), static_cast<Integer>(xml_.size()));
    xml_.clear();
    return;
  }
  pieces_.push_back(std::move(xml_));
  xml_ = std::string();
  xml_.reserve((1u << 20) + (1u << 16));
}

void TXMLSpreadsheetExportEh::BeginStream(TStream* stream) {
  auto* memory = dynamic_cast<TMemoryStream*>(stream);
  if (!memory || memory->GetPosition() != memory->GetSize()) return;
  through_ = memory;
  start_ = memory->GetSize();
  xml_.reserve((1u << 20) + (1u << 16));
}

void TXMLSpreadsheetExportEh::Abandon() {
  if (through_ && through_->GetSize() > start_) {
    through_->SetSize(start_);
    through_->SetPosition(start_);
  }
  through_ = nullptr;
  pieces_.clear();
  xml_.clear();
}

size_t TXMLSpreadsheetExportEh::StyleIndex(const TSpShStyleEh& style) { return FindOrAddStyle(style); }

size_t TXMLSpreadsheetExportEh::FindOrAddStyle(const TSpShStyleEh& style) {
  // Neighbouring cells mostly share a look: the last match is tried first.
  if (lastStyle_ < styles_.size() && SameLook(styles_[lastStyle_], style)) return lastStyle_;
  for (size_t i = 0; i < styles_.size(); ++i)
    if (SameLook(styles_[i], style)) return lastStyle_ = i;
  TSpShStyleEh added = style;
  if (added.StyleNum == 0) {
    added.StyleNum = styles_.empty() ? 1 : styles_.back().StyleNum + 1;
    added.StyleName = u"s" + IntToStr(added.StyleNum);
  }
  added.MergeCells = TSpShMergeCells();
  styles_.push_back(added);
  // The attribute a cell of this style carries: none for the default style.
  std::string attr;
  if (!added.StyleName.empty() && added.StyleName != u"Default")
    attr = Attr("ss:StyleID", Utf8(added.StyleName));
  styleAttrs_.push_back(std::move(attr));
  return lastStyle_ = styles_.size() - 1;
}

void TXMLSpreadsheetExportEh::AddCell(const TSpShStyleEh& style, const String& colIndex,
                                      const String& cellType, const String& cellValue) {
  const size_t at = FindOrAddStyle(style);
  xml_ += "      <Cell";
  if (!colIndex.empty()) xml_ += Attr("ss:Index", Utf8(colIndex));
  xml_ += styleAttrs_[at];
  if (style.MergeCells.ColSpan > 0) xml_ += Attr("ss:MergeAcross", std::to_string(style.MergeCells.ColSpan));
  if (style.MergeCells.RowSpan > 0) xml_ += Attr("ss:MergeDown", std::to_string(style.MergeCells.RowSpan));
  xml_ += "><Data ss:Type=\"";
  AppendXMLSpreadsheetEscaped(xml_, cellType);
  xml_ += "\">";
  AppendXMLSpreadsheetEscaped(xml_, cellValue);
  xml_ += "</Data></Cell>\r\n";
}

void TXMLSpreadsheetExportEh::AddCell(size_t style, std::string_view cellType,
                                      std::u16string_view cellValue) {
  // The start of a cell depends on its style and type alone: it is made once and copied whole.
  if (cellHeads_.size() <= style) cellHeads_.resize(style + 1);
  std::string* head = nullptr;
  for (auto& [type, text] : cellHeads_[style])
    if (type == cellType) head = &text;
  if (!head) {
    std::string text = "      <Cell" + styleAttrs_[style] + "><Data ss:Type=\"";
    text += cellType;
    text += "\">";
    head = &cellHeads_[style].emplace_back(std::string(cellType), std::move(text)).second;
  }
  static constexpr std::string_view kTail = "</Data></Cell>\r\n";
  const size_t start = xml_.size();
  xml_.resize(start + head->size() + cellValue.size() * 6 + kTail.size());
  char* p = xml_.data() + start;
  p = Put(EscapeInto(Put(p, *head), cellValue), kTail);
  xml_.resize(static_cast<size_t>(p - xml_.data()));
}

std::string TXMLSpreadsheetExportEh::Head(Integer rowCount) const {
  std::string out;
  out += "<?xml version=\"1.0\"?>\r\n";
  out += "<?mso-application progid=\"Excel.Sheet\"?>\r\n";
  out += "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n";
  out += " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n";
  out += " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n";
  out += " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n";
  out += " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\r\n";
  out += "  <Styles>\r\n";
  for (const TSpShStyleEh& s : styles_) WriteStyle(out, s);
  out += "  </Styles>\r\n";
  out += "  <Worksheet" + Attr("ss:Name", "Sheet1") + ">\r\n";
  out += "  <Table" + Attr("ss:ExpandedColumnCount", std::to_string(colCount_)) +
         Attr("ss:ExpandedRowCount", std::to_string(rowCount)) + Attr("x:FullColumns", "1") +
         Attr("x:FullRows", "1") + ">\r\n";
  return out;
}

void TXMLSpreadsheetExportEh::ExportToStream(TStream* stream) {
  const std::string head = Head(rowCount_);
  const auto write = [stream](const std::string& bytes) {
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  };
  const std::string tail = "  </Table>\r\n  </Worksheet>\r\n</Workbook>\r\n";
  if (through_ && stream == through_) {
    // The rows stand in the stream already, behind the room left for the head: they move only when
    // the head came out longer or shorter than that room.
    write(xml_);
    xml_.clear();
    const Int64 end = through_->GetSize();
    const Int64 size = static_cast<Int64>(head.size());
    const auto rows = static_cast<size_t>(end - start_ - gap_);
    if (size > gap_) through_->SetSize(end + size - gap_);
    char* at = static_cast<char*>(through_->GetMemory()) + start_;
    if (size != gap_) std::memmove(at + size, at + gap_, rows);
    if (size < gap_) through_->SetSize(end + size - gap_);
    at = static_cast<char*>(through_->GetMemory()) + start_;
    std::copy(head.begin(), head.end(), at);
    through_->SetPosition(through_->GetSize());
    through_ = nullptr;
    write(tail);
    return;
  }
  // The head, the collected pieces and the tail go out one after another: the body is never copied.
  write(head);
  for (const std::string& piece : pieces_) write(piece);
  write(xml_);
  write(tail);
}
