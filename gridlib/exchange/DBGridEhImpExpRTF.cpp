// The RTF table export: colour and font tables gathered during the walk, the body kept in memory
// and written after the header that the tables make up.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "gridlib/exchange/DBGridEhImpExp.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Strings.h"

namespace {

// Three fields of three characters each, padded with spaces on the left: red 255, green 0, blue 10
// gives "255  0 10". The fixed width lets Component cut at 0, 3 and 6. ColorToRGB resolves system
// colours first, so two names for the same colour share one key.
std::string ColorKey(TColor color) {
  const TColorRef rgb = ColorToRGB(color);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%3d%3d", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  return buf;
}

std::string Num(long long value) { return std::to_string(value); }

std::string Component(const std::string& key, size_t at) {
  std::string part = key.substr(at, 3);
  // Removes the padding, so "  0" becomes "0". ColorKey puts at least one digit in each part, so a
  // character other than a space is always found.
  part.erase(0, part.find_first_not_of(' '));
  return part;
}

}  // namespace

std::string EncodeRTFText(const String& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == u'\r' || c == u'\n') {
      // A line break inside a cell: RTF readers drop a raw one. CR LF is one break.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      // The space ends the control word; without it the letters that follow would be read as part
      // of its name.
      out += "\\line ";
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 128) {
      // RTF reads the number as a signed 16-bit value.
      out += "\\u" + Num(static_cast<int16_t>(c)) + "?";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The result is the colour's place in the header's table. Entries are only added during the walk,
// never moved, so indexes already written into the body stay right.
Integer TDBGridEhExportAsRTF::ColorIndex(TColor color) {
  const std::string key = ColorKey(color);
  for (size_t i = 0; i < colorTbl_.size(); ++i)
    if (colorTbl_[i] == key) return static_cast<Integer>(i);
  colorTbl_.push_back(key);
  return static_cast<Integer>(colorTbl_.size() - 1);
}

// Names are compared without case, so Arial and ARIAL share one entry under the spelling that came
// first.
Integer TDBGridEhExportAsRTF::FontIndex(const String& name) {
  for (size_t i = 0; i < fontTbl_.size(); ++i)
    if (SameText(fontTbl_[i], name)) return static_cast<Integer>(i);
  fontTbl_.push_back(name);
  return static_cast<Integer>(fontTbl_.size() - 1);
}

void TDBGridEhExportAsRTF::ExportToStream(TStream* stream, bool isExportAll) {
  cache_.clear();
  colorTbl_.clear();
  fontTbl_.clear();
  // Black must be added first: the cell borders name colour 0 outright. White and clBtnFace
  // follow, and other colours get their places as the walk meets them.
  ColorIndex(clBlack);
  ColorIndex(clWhite);
  ColorIndex(clBtnFace);
  TMemoryStream body;
  // The base class drives the walk, but what reaches the caller's stream is the header and cache_;
  // body is not written out.
  TDBGridEhExport::ExportToStream(&body, isExportAll);
  // Built after the walk, since only then are all the colours and fonts known. This text opens the
  // outermost group, which WriteSuffix has already closed at the end of the body.
  std::string head = "{\\rtf0\\ansi\r\n{\\colortbl";
  for (const std::string& key : colorTbl_)
    head += "\\red" + Component(key, 0) + "\\green" + Component(key, 3) + "\\blue" + Component(key, 6) + ";";
  head += "}\r\n{\\fonttbl";
  // The number after \f is the index that FontIndex returned, so the order must stay as it is in
  // fontTbl_.
  for (size_t i = 0; i < fontTbl_.size(); ++i)
    head += "\\f" + Num(static_cast<long long>(i)) + "\\fnil " + EncodeRTFText(fontTbl_[i]) + ";";
  head += "}\r\n";
  stream->WriteBuffer(head.data(), static_cast<Integer>(head.size()));
  if (!cache_.empty()) stream->WriteBuffer(cache_.data(), static_cast<Integer>(cache_.size()));
  cache_.clear();
}

// Space above and below the text in twips, a twentieth of a point; a flat grid gets half as much.
std::string TDBGridEhExportAsRTF::Spacing() const { return GetDBGridEh()->GetFlat() ? "12" : "24"; }

// Must be called inside a group the caller has opened: bold, italic and the rest are never
// switched off here but end with the closing brace of the cell.
void TDBGridEhExportAsRTF::WriteFontedText(TFont* font, const String& text, TColor background) {
  // RTF counts font sizes in half-points, so a size of 10 becomes \fs20.
  std::string out = "\\fs" + Num(font->GetSize() * 2);
  const TFontStyles style = font->GetStyle();
  if (style.Contains(fsBold)) out += "\\b";
  if (style.Contains(fsItalic)) out += "\\i";
  if (style.Contains(fsStrikeOut)) out += "\\strike";
  if (style.Contains(fsUnderline)) out += "\\ul";
  out += "\\f" + Num(FontIndex(font->GetName())) + "\\cf" + Num(ColorIndex(font->GetColor())) + "\\cb" +
         Num(ColorIndex(background)) + " " + EncodeRTFText(text);
  WriteRTFText(out);
}

// Borders belong to the cell whose \cellx comes next, so this must run before that word is
// written. Colour 0 is the black that ExportToStream puts into the table first.
void TDBGridEhExportAsRTF::WriteCellBorders(bool left, bool top, bool right, bool bottom) {
  if (left) WriteRTFLine("\\clbrdrl\\brdrs\\brdrcf0");
  if (top) WriteRTFLine("\\clbrdrt\\brdrs\\brdrcf0");
  if (bottom) WriteRTFLine("\\clbrdrb\\brdrs\\brdrcf0");
  if (right) WriteRTFLine("\\clbrdrr\\brdrs\\brdrcf0");
}

// shading needs an entry for each column, and so does borders unless it is empty, which means a
// full frame around each cell. The definitions of all cells come before any text, so callers must
// know every colour of the row beforehand.
void TDBGridEhExportAsRTF::WriteRowFrame(TColumnsEhList* columns, const std::vector<TColor>& shading,
                                         const TCellBordersEh& borders) {
  WriteRTFText("\\trowd");
  WriteRTFLine("\\trgaph40");
  Integer ppi = GetDBGridEh()->GetFont()->GetPixelsPerInch();
  if (ppi <= 0) ppi = 96;
  // \cellx gives the cell's right edge measured from the start of the row, not its width, so the
  // widths add up. At 96 pixels per inch, columns of 64 and 100 pixels are 960 and 1500 twips wide
  // and give 960 and 2460.
  long long edge = 0;
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    if (borders.empty()) {
      WriteCellBorders(true, true, true, true);
    } else {
      const std::array<bool, 4>& b = borders[static_cast<size_t>(i)];
      WriteCellBorders(b[0], b[1], b[2], b[3]);
    }
    edge += static_cast<long long>(columns->GetColumn(i)->GetWidth() * 1440LL / ppi);
    // The cell's colour as its background: a full pattern shading in that colour reads as black in
    // LibreOffice.
    WriteRTFLine("\\clcbpat" + Num(ColorIndex(shading[static_cast<size_t>(i)])) + "\\cellx" + Num(edge));
  }
  // Opens a group that stays open on return. The caller writes one cell per column and then closes
  // it with the brace after \row.
  WriteRTFLine("{\\trrh0");
}

namespace {
std::string AlignmentToRTF(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return "\\qr";
    case taCenter:
      return "\\qc";
    default:
      return "\\ql";
  }
}
}  // namespace

void TDBGridEhExportAsRTF::WriteTitle(TColumnsEhList* columns) {
  TTitleLevelsEh levels = BuildTitleLevels(GetDBGridEh(), columns);
  // Grouped titles take several rows and go their own way; a plain title row is written below.
  if (!levels.empty()) {
    WriteMultiTitle(columns, levels);
    return;
  }
  std::vector<TColor> shading;
  for (Integer i = 0; i < columns->GetCount(); ++i)
    shading.push_back(columns->GetColumn(i)->GetTitle()->GetColor());
  WriteRowFrame(columns, shading);
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TAxisBarTitleEh* title = columns->GetColumn(i)->GetTitle();
    // Each cell is a group of its own, so its font and alignment end with it.
    WriteRTFText("\\pard\\intbl{" + AlignmentToRTF(title->GetAlignment()) + "\\sb" + Spacing() + "\\sa" +
                 Spacing());
    WriteFontedText(title->GetFont(), title->GetCaption(), title->GetColor());
    WriteRTFLine("\\cell}");
  }
  WriteRTFLine("\\pard\\intbl\\row}");
}

// RTF has no merged cells across rows: a title block spanning several cells is drawn by switching off
// the borders inside it, its text standing in its top-left cell.
void TDBGridEhExportAsRTF::WriteMultiTitle(TColumnsEhList* columns, TTitleLevelsEh& levels) {
  TCustomDBGridEh* grid = GetDBGridEh();
  Integer ppi = grid->GetFont()->GetPixelsPerInch();
  if (ppi <= 0) ppi = 96;
  // Half the title margin in twips, less 20, without its sign. A margin of 10 pixels at 96 per
  // inch gives 75 - 20 = 55; a margin of 0 gives 20.
  const auto spacing =
      Num(std::llabs(static_cast<long long>(grid->GetVTitleMargin() / 2.0 / ppi * 1440.0 - 20.0)));
  const Integer count = columns->GetCount();
  // Edges inside merged blocks, by (column, level): left, top, right, bottom.
  std::array<std::set<std::pair<Integer, Integer>>, 4> inner;
  const auto& tree = grid->GetHeadTree();
  // The highest level is the top row of the title, and level 0 holds the columns' own titles, so
  // the rows are written downwards.
  for (auto level = static_cast<Integer>(levels.size()) - 1; level >= 0; --level) {
    const std::vector<Integer>& row = levels[static_cast<size_t>(level)];
    TCellBordersEh borders;
    std::vector<TColor> shading;
    for (Integer c = 0; c < count; ++c) {
      Integer rowSpan = 1, colSpan = 1;
      CalcTitleCellSpan(levels, level, c, rowSpan, colSpan);
      // Marks the sides that face another cell of the same block. A block two columns wide and one
      // level high, starting at column 0, loses the right side of its first cell and the left side
      // of its second. The marks outlive the level, so the rows below know which of their cells
      // belong to a block begun above.
      for (Integer i = c; i < c + colSpan; ++i) {
        for (Integer j = level; j > level - rowSpan; --j) {
          if (i != c) inner[0].insert({i, j});
          if (j != level) inner[1].insert({i, j});
          if (i != c + colSpan - 1) inner[2].insert({i, j});
          if (j != level - rowSpan + 1) inner[3].insert({i, j});
        }
      }
      std::array<bool, 4> on{};
      // A block reaches right and down from its first cell, so the marks for this cell are
      // complete by now. The order of sides is the one WriteCellBorders gets.
      for (size_t side = 0; side < 4; ++side) on[side] = inner[side].count({c, level}) == 0;
      borders.push_back(on);
      shading.push_back(level > 0 ? grid->GetFixedColor() : columns->GetColumn(c)->GetTitle()->GetColor());
    }
    WriteRowFrame(columns, shading, borders);
    for (Integer c = 0; c < count; ++c) {
      const Integer node = row[static_cast<size_t>(c)];
      TColumnTitleEh* title = columns->GetColumn(c)->GetTitle();
      WriteRTFText("\\pard\\intbl{\\qc");
      if (node >= 0) WriteRTFText("\\sb" + spacing + "\\sa" + spacing);
      // A negative entry has no title text, but its empty cell is still written, so the row has as
      // many cells as its frame defines.
      const String text = node >= 0 ? tree[static_cast<size_t>(node)].Text : String();
      if (level > 0)
        WriteFontedText(grid->GetTitleFont(), text, grid->GetFixedColor());
      else
        WriteFontedText(title->GetFont(), text, title->GetColor());
      WriteRTFLine("\\cell}");
    }
    WriteRTFLine("\\pard\\intbl\\row}");
  }
}

// The row frame needs the colour before the cells are written, so the grid's handler is asked
// here. It gets a copy of the font, so its changes don't reach the column; only the colour is
// kept.
TColor TDBGridEhExportAsRTF::CellBackgroundColor(TColumnEh* column) {
  TColor color = column->GetColor();
  if (GetDBGridEh()->OnGetCellParams) {
    TFont font;
    font.Assign(column->GetFont());
    GetDBGridEh()->OnGetCellParams(GetDBGridEh(), column, &font, color, TGridDrawState());
  }
  return color;
}

TColor TDBGridEhExportAsRTF::FooterBackgroundColor(TColumnEh* column, Integer footerNo) {
  TColumnFooterEh* footer = column->UsedFooter(footerNo);
  TColor color = footer->GetColor();
  if (GetDBGridEh()->OnGetFooterParams) {
    TFont font;
    font.Assign(footer->GetFont());
    TAlignment alignment = footer->GetAlignment();
    const Integer col = GetExpCols()->IndexOf(column);
    // The handler gets the text the footer would show: sums and counts come from the export's own
    // totals, the rest from the grid. What it does to text, font and alignment is dropped here.
    String text = footer->GetValueType() == fvtSum || footer->GetValueType() == fvtCount
                      ? FormatFooterValue(footerNo, col)
                      : GetDBGridEh()->GetFooterValue(footerNo, column);
    GetDBGridEh()->OnGetFooterParams(GetDBGridEh(), column->GetIndex(), footerNo, column, &font, color,
                                     alignment, TGridDrawState(), text);
  }
  return color;
}

void TDBGridEhExportAsRTF::WriteRecord(TColumnsEhList* columns) {
  std::vector<TColor> shading;
  for (Integer i = 0; i < columns->GetCount(); ++i)
    shading.push_back(CellBackgroundColor(columns->GetColumn(i)));
  // The frame opens the row's group, the base class then writes the cells through WriteDataCell,
  // and the last line closes the group. That order must stay.
  WriteRowFrame(columns, shading);
  TDBGridEhExport::WriteRecord(columns);
  WriteRTFLine("\\pard\\intbl\\row}");
}

void TDBGridEhExportAsRTF::WriteDataCell(TColumnEh*, TAxisColCellParamsEh* params) {
  WriteRTFText("\\pard\\intbl{" + AlignmentToRTF(params->Alignment) + "\\sb" + Spacing() + "\\sa" +
               Spacing());
  // This background goes with the text itself, while the fill of the whole cell comes from the row
  // frame.
  WriteFontedText(params->Font, params->Text, params->Background);
  WriteRTFLine("\\cell}");
}

void TDBGridEhExportAsRTF::WriteFooter(TColumnsEhList* columns, Integer footerNo) {
  std::vector<TColor> shading;
  for (Integer i = 0; i < columns->GetCount(); ++i)
    shading.push_back(FooterBackgroundColor(columns->GetColumn(i), footerNo));
  // Same sequence as for a record: frame with the colours, cells from the base class through
  // WriteFooterCell, then the end of the row.
  WriteRowFrame(columns, shading);
  TDBGridEhExport::WriteFooter(columns, footerNo);
  WriteRTFLine("\\pard\\intbl\\row}");
}

void TDBGridEhExportAsRTF::WriteFooterCell(Integer, Integer, const String& text, TAlignment alignment,
                                           TColor background, TFont* font, TColumnEh*) {
  WriteRTFText("\\pard\\intbl{" + AlignmentToRTF(alignment) + "\\sb" + Spacing() + "\\sa" + Spacing());
  WriteFontedText(font, text, background);
  WriteRTFLine("\\cell}");
}

// Closes the outermost group, whose opening brace is in the header that ExportToStream writes in
// front of the body.
void TDBGridEhExportAsRTF::WriteSuffix() { WriteRTFText("}"); }
