// The grid's export to an XML Spreadsheet workbook: typed cells (numbers, date-times, times, texts),
// footer totals as numbers, cell styles from the grid's look. Numbers are written with "." by the
// exporter itself, so the process's number settings are never touched.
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

String DateTimeText(TDateTime value) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", unsigned{y}, unsigned{mo}, unsigned{d},
                unsigned{h}, unsigned{mi}, unsigned{s}, unsigned{ms});
  return Utf8ToString(buf);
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
  TDBGridLineParamsEh* lines = GetDBGridEh()->GetGridLineParams();
  const TColor color = lines->GetDarkColor();
  if (horz) {
    style.Border[bsTopEh] = {true, 1, color};
    style.Border[bsBottomEh] = {true, 1, color};
  }
  if (vert) {
    style.Border[bsLeftEh] = {true, 1, color};
    style.Border[bsRightEh] = {true, 1, color};
  }
}

void TDBGridEhExportAsXMLSpreadsheet::WritePrefix() {
  xmlSpreadsheet_ = std::make_unique<TXMLSpreadsheetExportEh>();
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

void TDBGridEhExportAsXMLSpreadsheet::WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) {
  TCustomDBGridEh* grid = GetDBGridEh();
  TSpShStyleEh style;
  style.Interior.Color = options_.Contains(xmlssColoredEh) ? params->Background : grid->GetColor();
  TDBGridLineParamsEh* lines = grid->GetGridLineParams();
  SetLines(style, lines->GetDataHorzLines(), lines->GetDataVertLines());
  style.AlignmentWrapText = grid->GetOptionsEh().Contains(dghAutoFitRowHeight);
  style.AlignmentHorizontal = HorzAlignment(params->Alignment);
  TXMLSpreadsheetExportEh::SetFont(style, params->Font);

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
