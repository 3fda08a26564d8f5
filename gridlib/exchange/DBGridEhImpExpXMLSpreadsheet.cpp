// The grid's export to an XML Spreadsheet workbook: typed cells (numbers, date-times, times, texts),
// footer totals as numbers, cell styles from the grid's look. Numbers are written with "." by the
// exporter itself, so the process's number settings are never touched.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "gridlib/exchange/DBGridEhImpExp.h"
#include "gridlib/exchange/XMLSpreadsheetExportEh.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

TSpShHorizontalAlignmentEh HorzAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return haRightJustifyEh;
    case taCenter:
      return haCenterEh;
    default:
      return haLeftJustifyEh;
  }
}

// The shortest text that reads back as the same double, with ".".
String NumberText(double value) {
  char buf[40];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  return Utf8ToString(std::string_view(buf, static_cast<size_t>(result.ptr - buf)));
}

bool OnlyNumberFormatChars(const String& text) {
  for (Char c : text)
    if (c != u'#' && c != u',' && c != u'.' && c != u'0') return false;
  return true;
}

// yyyy-mm-ddThh:nn:ss.zzz into out, 23 characters; written digit by digit, as a million of them may go.
size_t DateTimeChars(TDateTime value, Char* out) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  size_t n = 0;
  const auto digits = [&](unsigned v, int count, Char after) {
    for (int i = count - 1; i >= 0; --i, v /= 10)
      out[n + static_cast<size_t>(i)] = static_cast<Char>(u'0' + v % 10);
    n += static_cast<size_t>(count);
    if (after) out[n++] = after;
  };
  digits(y, 4, u'-');
  digits(mo, 2, u'-');
  digits(d, 2, u'T');
  digits(h, 2, u':');
  digits(mi, 2, u':');
  digits(s, 2, u'.');
  digits(ms, 3, 0);
  return n;
}

String DateTimeText(TDateTime value) {
  Char text[24];
  return String(text, DateTimeChars(value, text));
}

// A number in the grid's own text, read with the process's separators; false for anything else.
bool ParseDisplayNumber(const String& text, double& value) {
  String plain;
  for (Char c : text) {
    if (c == FormatSettings.ThousandSeparator || c == u' ' || c == u'\u00A0') continue;
    plain += c == FormatSettings.DecimalSeparator ? u'.' : c;
  }
  if (plain.empty()) return false;
  const std::string bytes = StringToUtf8(plain);
  char* end = nullptr;
  value = std::strtod(bytes.c_str(), &end);
  return end && *end == 0 && std::isfinite(value);
}

}  // namespace

TDBGridEhExportAsXMLSpreadsheet::TDBGridEhExportAsXMLSpreadsheet() = default;
TDBGridEhExportAsXMLSpreadsheet::~TDBGridEhExportAsXMLSpreadsheet() = default;

void TDBGridEhExportAsXMLSpreadsheet::SetLines(TSpShStyleEh& style, bool horz, bool vert) const {
  // The colours the grid draws its data lines in.
  TDBGridLineParamsEh* lines = GetDBGridEh()->GetGridLineParams();
  if (horz) {
    style.Border[bsTopEh] = {true, 1, lines->GetDataHorzColor()};
    style.Border[bsBottomEh] = {true, 1, lines->GetDataHorzColor()};
  }
  if (vert) {
    style.Border[bsLeftEh] = {true, 1, lines->GetDataVertColor()};
    style.Border[bsRightEh] = {true, 1, lines->GetDataVertColor()};
  }
}

void TDBGridEhExportAsXMLSpreadsheet::ExportToStream(TStream* stream, bool isExportAll) {
  plainStyles_.clear();
  exportAll_ = isExportAll;
  try {
    TDBGridEhExport::ExportToStream(stream, isExportAll);
  } catch (...) {
    if (xmlSpreadsheet_) xmlSpreadsheet_->Abandon();
    xmlSpreadsheet_.reset();
    throw;
  }
}

void TDBGridEhExportAsXMLSpreadsheet::WritePrefix() {
  xmlSpreadsheet_ = std::make_unique<TXMLSpreadsheetExportEh>();
  xmlSpreadsheet_->BeginStream(GetStream());
  // The rows of a walk over whole records of a counted dataset are known ahead: titles, records, footers.
  TCustomDBGridEh* grid = GetDBGridEh();
  TDataSet* ds = grid->GetDataSource()->GetDataSet();
  TDBGridEhSelection* selection = grid->GetSelection();
  const TDBGridEhSelectionType kind = exportAll_ ? gstAll : selection->GetSelectionType();
  Integer records = -1;
  if ((kind == gstAll || kind == gstColumns) && ds->IsSequenced())
    records = ds->GetRecordCount();
  else if (kind == gstRecordBookmarks)
    records = selection->GetRows()->GetCount();
  if (records >= 0) {
    Integer titles = 0;
    if (grid->GetDBOptions().Contains(dgTitles))
      titles = std::max<Integer>(1, static_cast<Integer>(BuildTitleLevels(grid, GetExpCols()).size()));
    xmlSpreadsheet_->SetExpectedRowCount(titles + records + grid->GetFooterRowCount());
  }
  for (Integer i = 0; i < GetExpCols()->GetCount(); ++i)
    xmlSpreadsheet_->AddColumn(GetExpCols()->GetColumn(i)->GetWidth());
}

void TDBGridEhExportAsXMLSpreadsheet::WriteSuffix() {
  xmlSpreadsheet_->ExportToStream(GetStream());
  xmlSpreadsheet_.reset();
}

TSpShStyleEh TDBGridEhExportAsXMLSpreadsheet::TitleStyle(TColumnEh* column) const {
  TCustomDBGridEh* grid = GetDBGridEh();
  TColumnTitleEh* title = column->GetTitle();
  TSpShStyleEh style;
  style.Interior.Color = options_.Contains(xmlssColoredEh) ? title->GetColor() : grid->GetColor();
  SetLines(style, grid->GetTitleParams()->GetHorzLines(), grid->GetTitleParams()->GetVertLines());
  style.AlignmentWrapText = grid->GetOptionsEh().Contains(dghAutoFitRowHeight);
  if (title->GetOrientation() == tohVertical) style.AlignmentRotate = 90;
  style.AlignmentHorizontal = HorzAlignment(title->GetAlignment());
  style.AlignmentVertical = vaCenterEh;
  TXMLSpreadsheetExportEh::SetFont(style, title->GetFont());
  return style;
}

void TDBGridEhExportAsXMLSpreadsheet::WriteTitle(TColumnsEhList* columns) {
  TTitleLevelsEh levels = BuildTitleLevels(GetDBGridEh(), columns);
  if (levels.empty()) {
    xmlSpreadsheet_->BeginRow();
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TColumnEh* column = columns->GetColumn(i);
      xmlSpreadsheet_->AddCell(TitleStyle(column), String(), u"String", column->GetTitle()->GetCaption());
    }
    xmlSpreadsheet_->EndRow();
    return;
  }
  // One row per level from the top; a merged cell covers the positions below and right of it, and the
  // first cell written after a covered position names its column.
  const auto& tree = GetDBGridEh()->GetHeadTree();
  bool skipped = false;
  for (auto level = static_cast<Integer>(levels.size()) - 1; level >= 0; --level) {
    xmlSpreadsheet_->BeginRow();
    for (Integer c = 0; c < columns->GetCount(); ++c) {
      const Integer node = levels[static_cast<size_t>(level)][static_cast<size_t>(c)];
      if (node < 0) {
        skipped = true;
        continue;
      }
      Integer rowSpan = 1, colSpan = 1;
      CalcTitleCellSpan(levels, level, c, rowSpan, colSpan);
      TSpShStyleEh style = TitleStyle(columns->GetColumn(c));
      style.MergeCells.ColSpan = colSpan - 1;
      style.MergeCells.RowSpan = rowSpan - 1;
      xmlSpreadsheet_->AddCell(style, skipped ? IntToStr(c + 1) : String(), u"String",
                               tree[static_cast<size_t>(node)].Text);
      skipped = false;
    }
    xmlSpreadsheet_->EndRow();
  }
}

void TDBGridEhExportAsXMLSpreadsheet::WriteRecord(TColumnsEhList* columns) {
  xmlSpreadsheet_->BeginRow();
  TDBGridEhExport::WriteRecord(columns);
  xmlSpreadsheet_->EndRow();
}

TSpShStyleEh TDBGridEhExportAsXMLSpreadsheet::DataCellStyle(TColor background, TAlignment alignment,
                                                            TFont* font) const {
  TCustomDBGridEh* grid = GetDBGridEh();
  TSpShStyleEh style;
  style.Interior.Color = options_.Contains(xmlssColoredEh) ? background : grid->GetColor();
  TDBGridLineParamsEh* lines = grid->GetGridLineParams();
  SetLines(style, lines->GetDataHorzLines(), lines->GetDataVertLines());
  style.AlignmentWrapText = grid->GetOptionsEh().Contains(dghAutoFitRowHeight);
  style.AlignmentHorizontal = HorzAlignment(alignment);
  TXMLSpreadsheetExportEh::SetFont(style, font);
  return style;
}

// Plain cells in the typed form; the options that ask for the grid's texts take the general way.
bool TDBGridEhExportAsXMLSpreadsheet::UsesPlainCells() const {
  return !options_.Contains(xmlssDataAsDisplayTextEh) && !options_.Contains(xmlssDataAsEditTextEh);
}

bool TDBGridEhExportAsXMLSpreadsheet::WritePlainCell(Integer col) {
  const TPlainCellEh& cell = GetPlainCell(col);
  TField* field = cell.Field;
  enum { kNoFormat, kLongTime, kGeneralDate, kShortDate };
  static const Char* const kFormats[] = {u"", u"Long Time", u"General Date", u"Short Date"};
  Integer format = kNoFormat;
  std::string_view type = "String";
  std::u16string_view value;
  Char text[48];
  // The shortest text that reads back as the same double, with ".".
  const auto number = [&text](double v) {
    char buf[40];
    const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    const auto n = static_cast<size_t>(end - buf);
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<Char>(buf[i]);
    return std::u16string_view(text, n);
  };
  switch (cell.Kind) {
    case TPlainCellEh::pcString:
      value = PlainCellText(col);
      break;
    case TPlainCellEh::pcInteger: {
      Int64 v = 0;
      if (!field->ReadInteger(v)) break;
      char buf[24];
      const char* end = std::to_chars(buf, buf + sizeof buf, v).ptr;
      const auto n = static_cast<size_t>(end - buf);
      for (size_t i = 0; i < n; ++i) text[i] = static_cast<Char>(buf[i]);
      value = std::u16string_view(text, n);
      type = "Number";
      // A spreadsheet keeps 15 digits of a number: a longer integer goes as the grid's text.
      if (!FitsDoubleDigitsEh(value)) {
        value = PlainCellText(col);
        type = "String";
      }
      break;
    }
    case TPlainCellEh::pcFloat: {
      double v = 0;
      if (!field->ReadNumber(v)) break;
      value = number(v);
      type = "Number";
      break;
    }
    case TPlainCellEh::pcDateTime: {
      double v = 0;
      if (!field->ReadNumber(v)) break;
      const TFieldType ft = field->GetDataType();
      if (ft == ftTime) {
        value = number(v - std::floor(v));
        type = "Number";
        format = kLongTime;
      } else if (v < EncodeDate(1900, 1, 1)) {
        value = PlainCellText(col);
      } else if (ft != ftDate && v != std::floor(v)) {
        value = number(v);
        type = "Number";
        format = kGeneralDate;
      } else {
        value = std::u16string_view(text, DateTimeChars(v, text));
        type = "DateTime";
        format = kShortDate;
      }
      break;
    }
    default:
      return false;
  }
  if (plainStyles_.empty()) {
    std::array<size_t, 4> none;
    none.fill(std::string::npos);
    plainStyles_.assign(static_cast<size_t>(GetExpCols()->GetCount()), none);
  }
  size_t& style = plainStyles_[static_cast<size_t>(col)][static_cast<size_t>(format)];
  if (style == std::string::npos) {
    TColumnEh* column = GetExpCols()->GetColumn(col);
    TFont font;
    font.Assign(column->GetFont());
    TSpShStyleEh look = DataCellStyle(column->GetColor(), column->GetAlignment(), &font);
    look.SpShNumberFormat = kFormats[format];
    style = xmlSpreadsheet_->StyleIndex(look);
  }
  xmlSpreadsheet_->AddCell(style, type, value);
  return true;
}

void TDBGridEhExportAsXMLSpreadsheet::WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) {
  TSpShStyleEh style = DataCellStyle(params->Background, params->Alignment, params->Font);

  String value, type = u"String";
  bool exact = false;  // the value is an integer or a decimal written digit for digit
  TField* field = column->GetField();
  if (!field || field->OnGetText || column->GetBarType() == ctKeyPickList) {
    value = field && field->OnGetText ? field->GetText() : params->Text;
  } else if (field->GetIsNull()) {
  } else if (options_.Contains(xmlssDataAsEditTextEh)) {
    value = field->GetText();
  } else if (options_.Contains(xmlssDataAsDisplayTextEh)) {
    value = params->Text;
  } else {
    const TFieldType ft = field->GetDataType();
    switch (ft) {
      case ftBytes:
      case ftVarBytes:
      case ftBlob:
      case ftGraphic:
      case ftTypedBinary:
        break;
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
      case ftLongWord:
      case ftShortint:
      case ftByte:
        value = IntToStr(field->GetAsLargeInt());
        type = OnlyNumberFormatChars(column->GetDisplayFormat()) ? u"Number" : u"String";
        exact = true;
        break;
      case ftBCD:
      case ftFMTBcd: {
        // The exact decimal, not its nearest double.
        TFormatSettings dot = FormatSettings;
        dot.DecimalSeparator = u'.';
        value = BcdToStr(field->GetAsBCD(), dot);
        type = OnlyNumberFormatChars(column->GetDisplayFormat()) ? u"Number" : u"String";
        exact = true;
        break;
      }
      case ftFloat:
      case ftCurrency:
      case ftExtended:
      case ftSingle:
        value = NumberText(field->GetAsFloat());
        type = OnlyNumberFormatChars(column->GetDisplayFormat()) ? u"Number" : u"String";
        break;
      case ftTime: {
        // A time of day is the fraction of a day shown as a time, not a date of 1899.
        const double t = static_cast<double>(field->GetAsDateTime());
        value = NumberText(t - std::floor(t));
        type = u"Number";
        style.SpShNumberFormat = u"Long Time";
        break;
      }
      case ftDate:
      case ftDateTime:
      case ftTimeStamp: {
        const TDateTime v = field->GetAsDateTime();
        if (v < EncodeDate(1900, 1, 1)) {
          value = params->Text;
        } else if (ft != ftDate && v != std::floor(static_cast<double>(v))) {
          // A date with a time of day is the day count under a date-and-time format: spreadsheet
          // readers keep only the date of a "DateTime" cell with a date format.
          value = NumberText(static_cast<double>(v));
          type = u"Number";
          style.SpShNumberFormat = u"General Date";
        } else {
          value = DateTimeText(v);
          type = u"DateTime";
          style.SpShNumberFormat = u"Short Date";
        }
        break;
      }
      default:
        value = field->GetAsString();
    }
    // A spreadsheet keeps 15 digits of a number: longer integers and decimals go as the grid's text.
    if (exact && type == u"Number" && !FitsDoubleDigitsEh(value)) {
      value = params->Text;
      type = u"String";
    }
  }
  xmlSpreadsheet_->AddCell(style, String(), type, value);
}

void TDBGridEhExportAsXMLSpreadsheet::WriteFooter(TColumnsEhList* columns, Integer footerNo) {
  xmlSpreadsheet_->BeginRow();
  TDBGridEhExport::WriteFooter(columns, footerNo);
  xmlSpreadsheet_->EndRow();
}

void TDBGridEhExportAsXMLSpreadsheet::WriteFooterCell(Integer dataCol, Integer row, const String& text,
                                                      TAlignment alignment, TColor, TFont* font,
                                                      TColumnEh* column) {
  TCustomDBGridEh* grid = GetDBGridEh();
  TColumnFooterEh* footer = column->UsedFooter(row);
  TSpShStyleEh style;
  style.Interior.Color = options_.Contains(xmlssColoredEh) ? footer->GetColor() : grid->GetColor();
  style.AlignmentWrapText = grid->GetOptionsEh().Contains(dghAutoFitRowHeight);
  SetLines(style, true, true);
  style.AlignmentHorizontal = HorzAlignment(alignment);
  TXMLSpreadsheetExportEh::SetFont(style, font);
  String value, type = u"String";
  double number = 0;
  switch (footer->GetValueType()) {
    case fvtSum:
    case fvtCount: {
      // The total itself, not its display text: a formatted total is still a number to a spreadsheet.
      const size_t at = FooterIndex(row, dataCol);
      if (options_.Contains(xmlssDataAsDisplayTextEh) || options_.Contains(xmlssDataAsEditTextEh) ||
          (footer->GetValueType() == fvtSum && !FooterField(column, footer))) {
        value = text;
      } else {
        // An integer total past 2^53 goes out in all its digits, not as its nearest double.
        const TFooterTotalEh& total = GetFooterValues()[at];
        value = total.integral && !total.overflowed ? IntToStr(total.whole) : NumberText(total.ToDouble());
        type = u"Number";
      }
      break;
    }
    case fvtAvg:
    case fvtFieldValue:
      value = text;
      if (!options_.Contains(xmlssDataAsDisplayTextEh) && ParseDisplayNumber(text, number)) {
        value = NumberText(number);
        type = u"Number";
      }
      break;
    case fvtStaticText:
      value = text;
      break;
    default:
      break;
  }
  xmlSpreadsheet_->AddCell(style, String(), type, value);
}
