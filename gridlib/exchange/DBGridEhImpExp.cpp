// The export walk over a grid's selection, the footer totals of the exported records, and the
// tab-separated and CSV text formats.
#include "gridlib/exchange/DBGridEhImpExp.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// The visible columns among the grid's columns from `left` to `right` of its whole collection.
void VisibleColumnsBetween(TCustomDBGridEh* grid, Integer left, Integer right, TColumnsEhList* list) {
  TDBGridColumnsEh* columns = grid->GetColumns();
  for (Integer i = std::max(0, left); i <= right && i < columns->GetCount(); ++i) {
    TColumnEh* column = static_cast<TColumnEh*>(columns->GetAxisBar(i));
    if (column->GetVisible()) list->Add(column);
  }
}

bool IsIntegerType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
         type == ftLargeint || type == ftLongWord || type == ftShortint || type == ftByte;
}

}  // namespace

TDBGridEhExport::TDBGridEhExport() : colCellParams_(std::make_unique<TAxisColCellParamsEh>()) {}

TDBGridEhExport::~TDBGridEhExport() = default;

void TDBGridEhExport::WriteBytes(const std::string& bytes) const {
  if (!bytes.empty()) stream_->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

// ======================= Plain cells =======================

bool FitsDoubleDigitsEh(std::u16string_view number) {
  Integer digits = 0;
  bool leading = true;
  Integer zeros = 0;  // trailing zeros of the digits so far, which a double carries as well
  for (const Char c : number) {
    if (c < u'0' || c > u'9') continue;
    if (leading && c == u'0') continue;
    leading = false;
    ++digits;
    zeros = c == u'0' ? zeros + 1 : 0;
  }
  return digits - zeros <= 15;
}

namespace {

// GeneralFloatText into UTF-16 or, where the decimal separator is ASCII, into bytes.
template <class C>
Integer FloatText(double value, Integer precision, C decimalSeparator, C* out) {
  if (!std::isfinite(value)) return -1;
  precision = std::clamp<Integer>(precision, 1, kMaxBinaryPrecision);
  C* p = out;
  if (value == 0) {
    *p++ = C('0');
    return 1;
  }
  // Whole hundredths (prices, quantities, sums) skip the search for the shortest digits: the double
  // nearest to a decimal of at most 15 digits reads back as that decimal alone.
  if (const double hundredths = std::fabs(value) * 100; hundredths < 1e15) {
    const auto k = static_cast<UInt64>(std::llround(hundredths));
    if (static_cast<double>(k) / 100 == std::fabs(value)) {
      const UInt64 whole = k / 100, cents = k % 100;
      char text[24];
      const char* end = whole ? std::to_chars(text, text + sizeof text, whole).ptr : text;
      const auto wholeDigits = static_cast<Integer>(end - text);
      const Integer centDigits = cents == 0 ? 0 : cents % 10 ? 2 : 1;
      const Integer significant = wholeDigits ? wholeDigits + centDigits : cents >= 10 ? centDigits : 1;
      if (wholeDigits <= precision && significant <= precision) {
        if (value < 0) *p++ = C('-');
        if (!wholeDigits) *p++ = C('0');
        for (const char* c = text; c < end; ++c) *p++ = static_cast<C>(*c);
        if (centDigits) {
          *p++ = decimalSeparator;
          *p++ = static_cast<C>(C('0') + cents / 10);
          if (centDigits == 2) *p++ = static_cast<C>(C('0') + cents % 10);
        }
        return static_cast<Integer>(p - out);
      }
    }
  }
  // The shortest digits that read back as the value, as the general float text starts from.
  char sci[40];
  const char* end = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific).ptr;
  char digits[24];
  Integer n = 0;
  const char* at = sci;
  for (; at < end && *at != 'e'; ++at)
    if (*at != '.') digits[n++] = *at;
  Integer exp10 = 0;
  std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), end, exp10);
  Integer exponent = exp10 + 1;
  if (n > precision) {
    const bool up = digits[precision] >= '5';
    n = precision;
    if (up) {
      Integer i = n - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        n = 1;
        ++exponent;
      }
    }
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  if (value < 0) *p++ = C('-');
  if (exponent > precision || exponent < -3) {
    *p++ = static_cast<C>(digits[0]);
    if (n > 1) {
      *p++ = decimalSeparator;
      for (Integer i = 1; i < n; ++i) *p++ = static_cast<C>(digits[i]);
    }
    *p++ = C('E');
    Integer e = exponent - 1;
    if (e < 0) {
      *p++ = C('-');
      e = -e;
    }
    char eText[8];
    const char* eEnd = std::to_chars(eText, eText + sizeof eText, e).ptr;
    for (const char* c = eText; c < eEnd; ++c) *p++ = static_cast<C>(*c);
    return static_cast<Integer>(p - out);
  }
  if (exponent <= 0) {
    *p++ = C('0');
  } else {
    for (Integer i = 0; i < exponent; ++i) *p++ = i < n ? static_cast<C>(digits[i]) : C('0');
  }
  if (exponent < n) {
    *p++ = decimalSeparator;
    for (Integer i = exponent; i < 0; ++i) *p++ = C('0');
    for (Integer i = std::max<Integer>(exponent, 0); i < n; ++i) *p++ = static_cast<C>(digits[i]);
  }
  return static_cast<Integer>(p - out);
}

}  // namespace

Integer GeneralFloatText(double value, Integer precision, Char decimalSeparator, Char* out) {
  return FloatText<Char>(value, precision, decimalSeparator, out);
}

TDateTextCacheEh::TEntry& TDateTextCacheEh::Slot(double key) {
  UInt64 bits = 0;
  std::memcpy(&bits, &key, sizeof bits);
  // Whole days differ in a few high mantissa bits only: a multiplicative hash spreads them all.
  static_assert(std::tuple_size_v<decltype(entries_)> == 1024);
  return entries_[static_cast<size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 54)];
}

const String* TDateTextCacheEh::Find(double key, TFieldType type) {
  const TEntry& entry = Slot(key);
  return entry.Used && entry.Key == key && entry.Type == type ? &entry.Text : nullptr;
}

std::u16string_view TDateTextCacheEh::Keep(double key, TFieldType type, std::u16string_view text) {
  TEntry& entry = Slot(key);
  entry.Key = key;
  entry.Type = type;
  entry.Used = true;
  entry.Text.assign(text);
  return entry.Text;
}

std::u16string_view TDateTextCacheEh::Text(TDateTime value, TFieldType type) {
  const double key = static_cast<double>(value);
  if (const String* text = Find(key, type)) return *text;
  const String& format = type == ftDate   ? FormatSettings.ShortDateFormat
                         : type == ftTime ? FormatSettings.LongTimeFormat
                                          : String();
  String text;
  DateTimeToString(text, format, value);
  return Keep(key, type, text);
}

namespace {

bool IsStringCellType(TFieldType type) { return type == ftString || type == ftWideString; }

bool IsDateTimeCellType(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

}  // namespace

void TDBGridEhExport::PreparePlainCells(TColumnsEhList* columns) {
  plainCells_.clear();
  TCustomDBGridEh* grid = dbGridEh_;
  TDBGridEhCenter* center = grid->GetCenter();
  if (!UsesPlainCells() || grid->OnGetCellParams || (center && typeid(*center) != typeid(TDBGridEhCenter)))
    return;
  const bool preferEdit = center && center->GetPreferEditFormatForNumberFields();
  plainCells_.resize(static_cast<size_t>(columns->GetCount()));
  bool any = false;
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    TField* field = column->GetField();
    if (!field || field->OnGetText || field->GetFieldKind() != fkData || column->OnGetCellParams ||
        column->LookupActive() || column->HasKeyListItems() ||
        (column->GetBarType() != ctCommon && column->GetBarType() != ctPickList) ||
        !column->GetDisplayFormat().empty())
      continue;
    TPlainCellEh& cell = plainCells_[static_cast<size_t>(i)];
    const TFieldType type = field->GetDataType();
    const std::type_info& kind = typeid(*field);
    if (IsStringCellType(type) && (kind == typeid(TStringField) || kind == typeid(TWideStringField))) {
      cell.Kind = TPlainCellEh::pcString;
    } else if (preferEdit) {
      continue;
    } else if (IsIntegerType(type) && dynamic_cast<TNumericField*>(field) &&
               static_cast<TNumericField*>(field)->GetDisplayFormat().empty() &&
               (kind == typeid(TIntegerField) || kind == typeid(TSmallintField) ||
                kind == typeid(TWordField) || kind == typeid(TAutoIncField) ||
                kind == typeid(TLargeintField) || kind == typeid(TShortintField) ||
                kind == typeid(TByteField) || kind == typeid(TLongWordField))) {
      cell.Kind = TPlainCellEh::pcInteger;
    } else if (type == ftFloat && kind == typeid(TFloatField)) {
      auto* f = static_cast<TFloatField*>(field);
      if (f->GetCurrency() || !f->GetDisplayFormat().empty()) continue;
      cell.Kind = TPlainCellEh::pcFloat;
      cell.Precision = f->GetPrecision();
    } else if (IsDateTimeCellType(type) && dynamic_cast<TDateTimeField*>(field) &&
               static_cast<TDateTimeField*>(field)->GetDisplayFormat().empty() &&
               (kind == typeid(TDateField) || kind == typeid(TTimeField) || kind == typeid(TDateTimeField))) {
      cell.Kind = TPlainCellEh::pcDateTime;
    } else {
      continue;
    }
    cell.Field = field;
    any = true;
  }
  if (!any) plainCells_.clear();
  if (any && !dateTexts_) dateTexts_ = std::make_unique<TDateTextCacheEh>();
}

std::u16string_view TDBGridEhExport::PlainCellText(Integer col) {
  const TPlainCellEh& cell = plainCells_[static_cast<size_t>(col)];
  TField* field = cell.Field;
  switch (cell.Kind) {
    case TPlainCellEh::pcString: {
      std::u16string_view text;
      return field->ReadText(text, plainBuffer_) ? text : std::u16string_view();
    }
    case TPlainCellEh::pcInteger: {
      Int64 value = 0;
      if (!field->ReadInteger(value)) return {};
      char text[24];
      const char* end = std::to_chars(text, text + sizeof text, value).ptr;
      const auto n = static_cast<size_t>(end - text);
      for (size_t i = 0; i < n; ++i) numberText_[i] = static_cast<Char>(text[i]);
      return std::u16string_view(numberText_.data(), n);
    }
    case TPlainCellEh::pcFloat: {
      double value = 0;
      if (!field->ReadNumber(value)) return {};
      const Integer n =
          GeneralFloatText(value, cell.Precision, FormatSettings.DecimalSeparator, numberText_.data());
      if (n >= 0) return std::u16string_view(numberText_.data(), static_cast<size_t>(n));
      // NaN and the infinities: rare enough for the field's own text.
      const String text = field->GetDisplayText();
      plainBuffer_.assign(text.begin(), text.end());
      plainBuffer_.push_back(0);
      return std::u16string_view(plainBuffer_.data(), text.size());
    }
    case TPlainCellEh::pcDateTime: {
      double value = 0;
      if (!field->ReadNumber(value)) return {};
      return dateTexts_->Text(value, field->GetDataType());
    }
    default:
      return {};
  }
}

bool TDBGridEhExport::WalkStoredRows(TColumnsEhList* columns) {
  TDataSet* ds = dbGridEh_->GetDataSource()->GetDataSet();
  // Footer totals, scroll and calculation handlers need the cursor on each record.
  if (!UsesStoredCells() || columns != expCols_ || plainCells_.empty() ||
      dbGridEh_->GetFooterRowCount() > 0 || ds->BeforeScroll || ds->AfterScroll || ds->OnCalcFields)
    return false;
  auto* table = dynamic_cast<IMemTableEh*>(ds);
  if (!table) return false;
  std::vector<TField*> fields;
  for (const TPlainCellEh& cell : plainCells_) {
    if (cell.Kind == TPlainCellEh::pcNone) return false;
    fields.push_back(cell.Field);
  }
  // As the cursor walk starts: a table notices a filter handler assigned directly here.
  ds->First();
  storedTable_ = table;
  auto end = MakeScopeExit([this] {
    EndStoredRow();
    storedTable_ = nullptr;
  });
  const auto count = static_cast<Integer>(plainCells_.size());
  return table->ReadViewValues(fields, nullptr, [&](Integer row, const TStoredValueEh* values) {
    storedRow_ = row;
    BeginRecordCells();
    for (Integer i = 0; i < count; ++i)
      if (!WriteStoredCell(i, values[i])) {
        ReadStoredRowThroughFields();
        WritePlainCell(i);
      }
    EndStoredRow();
  });
}

void TDBGridEhExport::ReadStoredRowThroughFields() {
  if (storedRowRead_) return;
  storedTable_->InstantReadEnter(storedRow_);
  storedRowRead_ = true;
}

void TDBGridEhExport::EndStoredRow() {
  if (!storedRowRead_) return;
  storedRowRead_ = false;
  storedTable_->InstantReadLeave();
}

void TDBGridEhExport::Prepare(TColumnsEhList* columns) {
  if (!expCols_) expCols_ = columns;
  PreparePlainCells(expCols_);
  footerValues_.assign(FooterIndex(dbGridEh_->GetFooterRowCount(), 0), TFooterTotalEh());
  WritePrefix();
  if (dbGridEh_->GetDBOptions().Contains(dgTitles)) WriteTitle(columns);
}

void TDBGridEhExport::WriteFooters(TColumnsEhList* columns) {
  for (Integer f = 0; f < dbGridEh_->GetFooterRowCount(); ++f) WriteFooter(columns, f);
}

void TDBGridEhExport::WalkRecords(TColumnsEhList* columns, TDBGridEhSelectionType kind) {
  TDataSet* ds = dbGridEh_->GetDataSource()->GetDataSet();
  TDBGridEhSelection* selection = dbGridEh_->GetSelection();
  if (kind == gstRecordBookmarks) {
    TBookmarkListEh* rows = selection->GetRows();
    for (Integer i = 0; i < rows->GetCount(); ++i) {
      ds->SetBookmark(rows->GetItem(i));
      AccumulateFooterValues();
      WriteRecord(columns);
    }
    return;
  }
  if (kind == gstRectangle) {
    const TBookmark bottom = selection->GetRect()->GetBottomRow();
    ds->SetBookmark(selection->GetRect()->GetTopRow());
    while (!ds->Eof()) {
      WriteRecord(columns);
      AccumulateFooterValues();
      if (ds->CompareBookmarks(ds->GetBookmark(), bottom) == 0) break;
      ds->Next();
    }
    return;
  }
  if (WalkStoredRows(columns)) return;
  // A sequenced dataset also stops after as many records as it counted at the start; the walk counts
  // them itself, as asking a record's number may cost a search of the whole dataset.
  const Integer count = ds->GetRecordCount();
  const bool sequenced = ds->IsSequenced();
  Integer walked = 0;
  ds->First();
  while (!ds->Eof()) {
    WriteRecord(columns);
    AccumulateFooterValues();
    if (sequenced && ++walked >= count) break;
    ds->Next();
  }
}

void TDBGridEhExport::ExportToStream(TStream* stream, bool isExportAll) {
  stream_ = stream;
  plainCells_.clear();
  TCustomDBGridEh* grid = dbGridEh_;
  const TDBGridEhSelectionType kind = isExportAll ? gstAll : grid->GetSelection()->GetSelectionType();
  TDataSource* source = grid->GetDataSource();
  TDataSet* ds = source ? source->GetDataSet() : nullptr;
  if (kind == gstNon && (!ds || ds->IsEmpty())) return;
  if (!ds) return;
  TColumnsEhList ownList;
  bool ownsList = false;
  auto forget = MakeScopeExit([&] {
    if (ownsList && expCols_ == &ownList) expCols_ = nullptr;
  });
  ds->DisableControls();
  if (kind != gstNon) grid->SaveBookmark();
  {
    auto restore = MakeScopeExit([&] {
      if (kind != gstNon) grid->RestoreBookmark();
      ds->EnableControls();
    });
    TColumnsEhList* columns = grid->GetVisibleColumns();
    switch (kind) {
      case gstRectangle:
        VisibleColumnsBetween(grid, grid->GetSelection()->GetRect()->GetLeftCol(),
                              grid->GetSelection()->GetRect()->GetRightCol(), &ownList);
        columns = &ownList;
        ownsList = true;
        break;
      case gstColumns:
        columns = grid->GetSelection()->GetColumns();
        break;
      case gstNon: {
        const Integer index = grid->GetSelectedIndex();
        if (index >= 0 && index < grid->GetColumns()->GetCount())
          ownList.Add(grid->GetColumns()->GetAxisBar(index));
        columns = &ownList;
        ownsList = true;
        break;
      }
      default:
        break;
    }
    if (kind == gstNon) {
      if (!expCols_) expCols_ = columns;
      WritePrefix();
      WriteRecord(columns);
    } else {
      Prepare(columns);
      WalkRecords(columns, kind);
      WriteFooters(columns);
    }
  }
  WriteSuffix();
}

void TDBGridEhExport::ExportToFile(const String& fileName, bool isExportAll) {
  TFileStream file(fileName, fmCreate);
  ExportToStream(&file, isExportAll);
}

void ExportGridToStream(TDBGridEhExportClass exportClass, TCustomDBGridEh* grid, TStream* stream,
                        bool isExportAll) {
  std::unique_ptr<TDBGridEhExport> exporter = exportClass();
  exporter->SetDBGridEh(grid);
  exporter->ExportToStream(stream, isExportAll);
}

TTitleLevelsEh BuildTitleLevels(TCustomDBGridEh* grid, TColumnsEhList* columns) {
  TTitleLevelsEh levels;
  if (!grid->IsUseMultiTitle() || columns->GetCount() == 0) return levels;
  const auto& tree = grid->GetHeadTree();
  const size_t n = static_cast<size_t>(columns->GetCount());
  std::vector<Integer> node(n), height(n);
  for (size_t c = 0; c < n; ++c) {
    node[c] = grid->LeafOf(columns->GetColumn(static_cast<Integer>(c))->GetIndex());
    // A tree not laid out yet: the titles go out in one row.
    if (node[c] <= 0 || static_cast<size_t>(node[c]) >= tree.size()) return TTitleLevelsEh();
    height[c] = tree[static_cast<size_t>(node[c])].Height;
  }
  // Each level climbs the columns whose titles end lowest; the root, having no parent, ends the climb.
  for (;;) {
    const Integer lowest = *std::min_element(height.begin(), height.end());
    std::vector<Integer> level = node;
    bool moved = false;
    for (size_t c = 0; c < n; ++c) {
      const Integer parent = tree[static_cast<size_t>(node[c])].Parent;
      if (height[c] != lowest || parent < 0) continue;
      node[c] = parent;
      height[c] += tree[static_cast<size_t>(parent)].Height;
      moved = true;
    }
    if (!levels.empty() && !moved) break;
    levels.push_back(std::move(level));
    if (!moved) break;
  }
  // The root's own row stands above every title: it is no title row.
  while (levels.size() > 1 &&
         std::all_of(levels.back().begin(), levels.back().end(), [](Integer v) { return v == 0; }))
    levels.pop_back();
  return levels;
}

void CalcTitleCellSpan(TTitleLevelsEh& levels, Integer level, Integer col, Integer& rowSpan,
                       Integer& colSpan) {
  rowSpan = 1;
  colSpan = 1;
  const auto at = [&levels](Integer l, Integer c) -> Integer& {
    return levels[static_cast<size_t>(l)][static_cast<size_t>(c)];
  };
  const Integer node = at(level, col);
  if (node < 0) return;
  const auto width = static_cast<Integer>(levels[static_cast<size_t>(level)].size());
  for (Integer l = level - 1; l >= 0 && at(l, col) == node; --l) {
    ++rowSpan;
    at(l, col) = -1;
  }
  for (Integer c = col + 1; c < width && at(level, c) == node; ++c) {
    ++colSpan;
    at(level, c) = -1;
  }
  for (Integer l = level - 1; l > level - rowSpan; --l)
    for (Integer c = col + 1; c < col + colSpan; ++c) at(l, c) = -1;
}

size_t TDBGridEhExport::FooterIndex(Integer footerNo, Integer col) const {
  return static_cast<size_t>(col) + static_cast<size_t>(footerNo) * static_cast<size_t>(expCols_->GetCount());
}

TField* TDBGridEhExport::FooterField(TColumnEh* column, TColumnFooterEh* footer) const {
  TDataSet* ds = dbGridEh_->GetDataSource()->GetDataSet();
  const String& name = footer->GetFieldName().empty() ? column->GetFieldName() : footer->GetFieldName();
  return name.empty() ? nullptr : ds->FindField(name);
}

void TDBGridEhExport::AccumulateFooterValues() {
  const Integer n = expCols_->GetCount();
  for (Integer f = 0; f < dbGridEh_->GetFooterRowCount(); ++f) {
    for (Integer c = 0; c < n; ++c) {
      TColumnEh* column = expCols_->GetColumn(c);
      TColumnFooterEh* footer = column->UsedFooter(f);
      TField* field = FooterField(column, footer);
      if (!field) continue;
      TFooterTotalEh& entry = footerValues_[FooterIndex(f, c)];
      if (footer->GetValueType() == fvtSum) {
        if (field->GetIsNull()) continue;
        if (IsIntegerType(field->GetDataType()))
          entry.AddWhole(field->GetAsLargeInt());
        else
          entry.Add(field->GetAsFloat());
      } else if (footer->GetValueType() == fvtCount) {
        entry.Add(1);
      }
    }
  }
}

void TFooterTotalEh::Add(double value) {
  wide += value;
  if (overflowed) return;
  try {
    exact += Currency::FromDouble(value);
  } catch (const EMathError&) {
    overflowed = true;
  } catch (const EIntOverflow&) {
    overflowed = true;
  }
}

void TFooterTotalEh::AddWhole(Int64 value) {
  integral = true;
  wide += static_cast<double>(value);
  if (!overflowed && __builtin_add_overflow(whole, value, &whole)) overflowed = true;
}

double TFooterTotalEh::ToDouble() const {
  if (overflowed) return wide;
  return integral ? static_cast<double>(whole) : exact.ToDouble();
}

String TDBGridEhExport::FormatFooterValue(Integer footerNo, Integer col) {
  TColumnEh* column = expCols_->GetColumn(col);
  TColumnFooterEh* footer = column->UsedFooter(footerNo);
  const TFooterTotalEh& total = footerValues_[FooterIndex(footerNo, col)];
  if (total.overflowed) {
    const String format = footer->GetDisplayFormat();
    return format.empty() ? FloatToStrF(total.wide, ffGeneral, 15, 0) : FormatFloat(format, total.wide);
  }
  const Currency value = total.exact;
  if (footer->GetValueType() == fvtCount)
    return footer->GetDisplayFormat().empty() ? FloatToStr(value.ToExtended())
                                              : FormatFloat(footer->GetDisplayFormat(), value.ToExtended());
  TField* field = FooterField(column, footer);
  if (!field) return String();
  String format = footer->GetDisplayFormat();
  if (format.empty())
    if (auto* numeric = dynamic_cast<TNumericField*>(field)) format = numeric->GetDisplayFormat();
  const TFieldType type = field->GetDataType();
  // A long double holds every Int64 exactly, so a formatted total keeps all its digits.
  if (IsIntegerType(type))
    return format.empty() ? IntToStr(total.whole) : FormatFloat(format, static_cast<Extended>(total.whole));
  if (type == ftFloat || type == ftCurrency) {
    if (!format.empty()) return FormatFloat(format, value.ToExtended());
    auto* floatField = dynamic_cast<TFloatField*>(field);
    if (type == ftCurrency || (floatField && floatField->GetCurrency()))
      return FloatToStrF(value.ToExtended(), ffCurrency, 15, FormatSettings.CurrencyDecimals);
    return FloatToStrF(value.ToExtended(), ffGeneral, floatField ? floatField->GetPrecision() : 15, 0);
  }
  if (type == ftBCD || type == ftFMTBcd) return format.empty() ? CurrToStr(value) : FormatCurr(format, value);
  return String();
}

void TDBGridEhExport::WriteRecord(TColumnsEhList* columns) {
  TFont font;
  TAxisColCellParamsEh* params = colCellParams_.get();
  TDBGridEhCenter* center = dbGridEh_->GetCenter();
  const bool customCenter = center && typeid(*center) != typeid(TDBGridEhCenter);
  const bool plain = !plainCells_.empty() && columns == expCols_;
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    if (plain && plainCells_[static_cast<size_t>(i)].Kind != TPlainCellEh::pcNone && WritePlainCell(i))
      continue;
    TColumnEh* column = columns->GetColumn(i);
    const bool hooks = column->OnGetCellParams || customCenter;
    font.Assign(column->GetFont());
    params->Row = -1;
    params->Col = -1;
    params->State = TGridDrawState();
    params->Font = &font;
    params->Background = column->GetColor();
    params->Alignment = column->GetAlignment();
    // The image index and check-box state only matter to the hooks that may read them; working them
    // out costs a field text per cell.
    if (hooks) {
      params->ImageIndex = column->GetImageIndex();
      params->CheckboxState = column->GetCheckboxState();
    } else {
      params->ImageIndex = -1;
      params->CheckboxState = cbUnchecked;
    }
    params->Text = column->DisplayText();
    if (dbGridEh_->OnGetCellParams) {
      TColor background = column->GetColor();
      dbGridEh_->OnGetCellParams(dbGridEh_, column, &font, background, TGridDrawState());
      params->Background = background;
    }
    column->GetColCellParams(false, params);
    WriteDataCell(column, params);
  }
}

void TDBGridEhExport::WriteFooter(TColumnsEhList* columns, Integer footerNo) {
  TFont font;
  for (Integer c = 0; c < columns->GetCount(); ++c) {
    TColumnEh* column = columns->GetColumn(c);
    TColumnFooterEh* footer = column->UsedFooter(footerNo);
    font.Assign(footer->GetFont());
    TColor color = footer->GetColor();
    TAlignment alignment = footer->GetAlignment();
    const TFooterValueType type = footer->GetValueType();
    String text = type == fvtSum || type == fvtCount ? FormatFooterValue(footerNo, c)
                                                     : dbGridEh_->GetFooterValue(footerNo, column);
    if (dbGridEh_->OnGetFooterParams)
      dbGridEh_->OnGetFooterParams(dbGridEh_, column->GetIndex(), footerNo, column, &font, color, alignment,
                                   TGridDrawState(), text);
    WriteFooterCell(c, footerNo, text, alignment, color, &font, column);
  }
}

// ======================= Tab-separated text =======================

void AppendEncodedText(std::string& out, std::u16string_view text, TExportTextEncodingEh encoding) {
  if (encoding == teUtf8Eh) {
    // Written through a pointer into room made once.
    const size_t start = out.size();
    out.resize(start + text.size() * 3);
    out.resize(static_cast<size_t>(PutUtf8(out.data() + start, text) - out.data()));
    return;
  }
  // Windows-1251: ASCII runs are copied as they are, the rest converted run by run.
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && text[end] < 0x80) ++end;
    for (size_t k = i; k < end; ++k) out.push_back(static_cast<char>(text[k]));
    i = end;
    while (end < n && text[end] >= 0x80) ++end;
    if (end > i) out += StringToCp1251(text.substr(i, end - i));
    i = end;
  }
}

void TDBGridEhExportAsText::ExportToStream(TStream* stream, bool isExportAll) {
  firstRec_ = true;
  textBytes_.clear();
  // What was walked reaches the stream all the same, as it did when written piece by piece.
  TryFinally([&] { TDBGridEhExport::ExportToStream(stream, isExportAll); }, [this] { FlushText(); });
}

void TDBGridEhExportAsText::FlushText() {
  if (GetStream()) WriteBytes(textBytes_);
  textBytes_.clear();
}

void TDBGridEhExportAsText::WriteText(std::u16string_view text) {
  AppendEncodedText(textBytes_, text, encoding_);
  if (textBytes_.size() >= (1u << 20)) FlushText();
}

void TDBGridEhExportAsText::CheckFirstRec() {
  if (firstRec_)
    firstRec_ = false;
  else
    WriteText(u"\r\n");
}

void TDBGridEhExportAsText::CheckFirstCell() {
  if (firstCell_)
    firstCell_ = false;
  else
    WriteText(u"\t");
}

void TDBGridEhExportAsText::WriteTitle(TColumnsEhList* columns) {
  CheckFirstRec();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    if (i > 0) WriteText(u"\t");
    WriteText(columns->GetColumn(i)->GetTitle()->GetCaption());
  }
}

void TDBGridEhExportAsText::BeginRecordCells() {
  CheckFirstRec();
  firstCell_ = true;
}

void TDBGridEhExportAsText::WriteRecord(TColumnsEhList* columns) {
  BeginRecordCells();
  TDBGridEhExport::WriteRecord(columns);
}

void TDBGridEhExportAsText::WriteFooter(TColumnsEhList* columns, Integer footerNo) {
  CheckFirstRec();
  firstCell_ = true;
  TDBGridEhExport::WriteFooter(columns, footerNo);
}

String TDBGridEhExportAsText::CellText(TColumnEh* column, TAxisColCellParamsEh* params) const {
  TField* field = column->GetField();
  if (field && dynamic_cast<TNumericField*>(field) && GetDBGridEh()->GetCenter() &&
      GetDBGridEh()->GetCenter()->GetPreferEditFormatForNumberFields())
    return column->EditText();
  return params->Text;
}

// The text formats write the display text alone, which a plain cell gives without its parameters.
bool TDBGridEhExportAsText::UsesPlainCells() const { return true; }

bool TDBGridEhExportAsText::WritePlainCell(Integer col) {
  CheckFirstCell();
  WriteText(PlainCellText(col));
  return true;
}

void TDBGridEhExportAsText::WriteDataCell(TColumnEh* column, TAxisColCellParamsEh* params) {
  CheckFirstCell();
  WriteText(CellText(column, params));
}

void TDBGridEhExportAsText::WriteFooterCell(Integer, Integer, const String& text, TAlignment, TColor, TFont*,
                                            TColumnEh*) {
  CheckFirstCell();
  WriteText(text);
}

void TDBGridEhExportAsUnicodeText::WriteText(std::u16string_view text) {
  textBytes_.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Char));
  if (textBytes_.size() >= (1u << 20)) FlushText();
}

// ======================= CSV =======================

void TDBGridEhExportAsCSV::ExportToStream(TStream* stream, bool isExportAll) {
  firstRec_ = true;
  textBytes_.clear();
  quoteBytes_.clear();
  separatorBytes_.clear();
  AppendEncodedText(quoteBytes_, std::u16string_view(&quoteChar_, 1), GetEncoding());
  AppendEncodedText(separatorBytes_, std::u16string_view(&separator_, 1), GetEncoding());
  asciiFrame_ = quoteChar_ != 0 && quoteChar_ < 0x80 && separator_ < 0x80;
  // A failed walk writes nothing. Appended to a memory or file stream, the document goes out in pieces
  // as it is made and a failure cuts the stream back to where it began; into any other stream it is held
  // whole until the walk completed.
  const Int64 start = stream->GetPosition();
  streaming_ = (dynamic_cast<TMemoryStream*>(stream) || dynamic_cast<TFileStream*>(stream)) &&
               start == stream->GetSize();
  textBytes_.reserve(1u << 20 | 1u << 16);
  auto drop = MakeScopeExit([this] {
    textBytes_.clear();
    chunks_.clear();
  });
  try {
    TDBGridEhExportAsText::ExportToStream(stream, isExportAll);
  } catch (...) {
    if (streaming_ && stream->GetSize() > start) {
      stream->SetSize(start);
      stream->SetPosition(start);
    }
    throw;
  }
}

void TDBGridEhExportAsCSV::SetPieceAside() {
  if (streaming_) {
    // The same buffer serves every piece: its memory stays warm.
    WriteBytes(textBytes_);
    textBytes_.clear();
    return;
  }
  chunks_.push_back(std::move(textBytes_));
  textBytes_ = std::string();
  textBytes_.reserve(1u << 20 | 1u << 16);
}

bool TDBGridEhExportAsCSV::WritePlainCell(Integer col) {
  PutCellText(PlainCellText(col));
  return true;
}

char* TDBGridEhExportAsCSV::OpenCell(size_t bytes) {
  const size_t start = textBytes_.size();
  textBytes_.resize(start + 3 + bytes);
  char* p = textBytes_.data() + start;
  if (firstCell_)
    firstCell_ = false;
  else if (separator_ != 0)
    *p++ = static_cast<char>(separator_);
  *p++ = static_cast<char>(quoteChar_);
  return p;
}

void TDBGridEhExportAsCSV::CloseCell(char* end) {
  *end++ = static_cast<char>(quoteChar_);
  textBytes_.resize(static_cast<size_t>(end - textBytes_.data()));
}

void TDBGridEhExportAsCSV::PutCellText(std::u16string_view text) {
  // UTF-8 with a one-byte separator and quote around a value without quotes: separator, quotes and value
  // go into room made once.
  if (GetEncoding() != teUtf8Eh || !asciiFrame_ || text.find(quoteChar_) != std::u16string_view::npos) {
    CheckFirstCell();
    AppendQuoted(text);
    return;
  }
  CloseCell(PutUtf8(OpenCell(text.size() * 3), text));
}

void TDBGridEhExportAsCSV::PutAsciiCell(std::string_view text) {
  if (asciiFrame_) {
    const size_t start = textBytes_.size();
    const bool first = firstCell_;
    char* p = OpenCell(text.size());
    const auto quote = static_cast<char>(quoteChar_);
    bool quoted = false;
    for (const char c : text) quoted |= (*p++ = c) == quote;
    if (!quoted) {
      CloseCell(p);
      return;
    }
    textBytes_.resize(start);
    firstCell_ = first;
  }
  cellChars_.assign(text.begin(), text.end());
  PutCellText(std::u16string_view(cellChars_.data(), cellChars_.size()));
}

namespace {

// Each windows-1251 byte as UTF-8 (no bytes for one without a character).
struct Cp1251Utf8 {
  std::array<std::array<char, 3>, 256> bytes{};
  std::array<uint8_t, 256> size{};
  Cp1251Utf8() {
    for (unsigned b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      Char c = 0;
      if (!DecodeCp1251(std::string_view(&byte, 1), &c)) continue;
      char text[4];
      size[b] = static_cast<uint8_t>(PutUtf8(text, static_cast<char32_t>(c)) - text);
      std::memcpy(bytes[b].data(), text, size[b]);
    }
  }
};

const Cp1251Utf8& Cp1251AsUtf8() {
  static const Cp1251Utf8 table;
  return table;
}

}  // namespace

bool TDBGridEhExportAsCSV::PutCp1251Cell(std::string_view bytes) {
  if (asciiFrame_) {
    // Written as read; a byte without a character or the quote character takes the cell back.
    const Cp1251Utf8& utf8 = Cp1251AsUtf8();
    const auto quote = static_cast<char>(quoteChar_);
    const size_t start = textBytes_.size();
    const bool first = firstCell_;
    const bool toUtf8 = GetEncoding() == teUtf8Eh;
    char* p = OpenCell(toUtf8 ? bytes.size() * 3 : bytes.size());
    bool plain = true;
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80) {
        *p++ = c;
        if (c == quote) {
          plain = false;
          break;
        }
      } else if (!utf8.size[b]) {
        plain = false;
        break;
      } else if (toUtf8) {
        std::memcpy(p, utf8.bytes[b].data(), 3);
        p += utf8.size[b];
      } else {
        *p++ = c;
      }
    }
    if (plain) {
      CloseCell(p);
      return true;
    }
    textBytes_.resize(start);
    firstCell_ = first;
  }
  cellChars_.resize(bytes.size());
  if (!DecodeCp1251(bytes, cellChars_.data())) return false;
  PutCellText(std::u16string_view(cellChars_.data(), cellChars_.size()));
  return true;
}

// The same text as the field's road gives (StoredFieldData, then the field's read): where a stored value
// could read otherwise through the field, the cell goes that road.
bool TDBGridEhExportAsCSV::WriteStoredCell(Integer col, const TStoredValueEh& value) {
  const TPlainCellEh& cell = GetPlainCell(col);
  if (value.Kind == TStoredValueEh::svNull) {
    PutCellText({});
    return true;
  }
  switch (cell.Kind) {
    case TPlainCellEh::pcString: {
      const auto capacity = static_cast<size_t>(std::max(cell.Field->GetSize(), 0));
      if (value.Kind == TStoredValueEh::svText) {
        std::u16string_view text(reinterpret_cast<const Char*>(value.Bytes.data()),
                                 value.Bytes.size() / sizeof(Char));
        text = text.substr(0, capacity);
        PutCellText(text.substr(0, text.find(u'\0')));
        return true;
      }
      // A longer text is cut by the field's own road.
      if (value.Kind != TStoredValueEh::svAnsiText || value.Bytes.size() > capacity) return false;
      return PutCp1251Cell(value.Bytes.substr(0, value.Bytes.find('\0')));
    }
    case TPlainCellEh::pcInteger: {
      if (value.Kind != TStoredValueEh::svSigned) return false;
      const auto number = static_cast<Int64>(value.Bits);
      Int64 low = std::numeric_limits<Integer>::min(), high = std::numeric_limits<Integer>::max();
      switch (cell.Field->GetDataType()) {
        case ftLargeint:
          low = std::numeric_limits<Int64>::min();
          high = std::numeric_limits<Int64>::max();
          break;
        case ftSmallint:
          low = -32768, high = 32767;
          break;
        case ftShortint:
          low = -128, high = 127;
          break;
        case ftByte:
          low = 0, high = 255;
          break;
        case ftWord:
          low = 0, high = 65535;
          break;
        case ftLongWord:
          low = 0, high = 4294967295LL;
          break;
        default:
          break;
      }
      if (number < low || number > high) return false;
      char text[24];
      PutAsciiCell(std::string_view(
          text, static_cast<size_t>(std::to_chars(text, text + sizeof text, number).ptr - text)));
      return true;
    }
    case TPlainCellEh::pcFloat: {
      const Char separator = FormatSettings.DecimalSeparator;
      if (value.Kind != TStoredValueEh::svFloat || separator >= 0x80) return false;
      char text[64];
      const Integer n = FloatText<char>(std::bit_cast<double>(value.Bits), cell.Precision,
                                        static_cast<char>(separator), text);
      if (n < 0) return false;
      PutAsciiCell(std::string_view(text, static_cast<size_t>(n)));
      return true;
    }
    case TPlainCellEh::pcDateTime: {
      if (value.Kind != TStoredValueEh::svFloat) return false;
      // Keyed by the stored value: the field's road may round it before formatting.
      const double key = std::bit_cast<double>(value.Bits);
      const TFieldType type = cell.Field->GetDataType();
      if (!storedDates_) storedDates_ = std::make_unique<TDateTextCacheEh>();
      if (const String* text = storedDates_->Find(key, type)) {
        PutCellText(*text);
        return true;
      }
      ReadStoredRowThroughFields();
      PutCellText(storedDates_->Keep(key, type, PlainCellText(col)));
      return true;
    }
    default:
      return false;
  }
}

void TDBGridEhExportAsCSV::AppendQuoted(std::u16string_view value) {
  const TExportTextEncodingEh encoding = GetEncoding();
  if (quoteChar_ == 0) {
    AppendEncodedText(textBytes_, value, encoding);
    return;
  }
  textBytes_ += quoteBytes_;
  const std::u16string_view text = value;
  size_t start = 0;
  for (size_t at = text.find(quoteChar_); at != std::u16string_view::npos;
       at = text.find(quoteChar_, start)) {
    AppendEncodedText(textBytes_, text.substr(start, at + 1 - start), encoding);
    textBytes_ += quoteBytes_;
    start = at + 1;
  }
  AppendEncodedText(textBytes_, text.substr(start), encoding);
  textBytes_ += quoteBytes_;
}

void TDBGridEhExportAsCSV::CheckFirstRec() {
  // Full pieces are set aside rather than copied again as the document grows.
  if (textBytes_.size() >= (1u << 20)) SetPieceAside();
  if (firstRec_)
    firstRec_ = false;
  else
    textBytes_ += "\r\n";
}

void TDBGridEhExportAsCSV::CheckFirstCell() {
  if (firstCell_)
    firstCell_ = false;
  else if (separator_ != 0)
    textBytes_ += separatorBytes_;
}

void TDBGridEhExportAsCSV::WriteTitle(TColumnsEhList* columns) {
  CheckFirstRec();
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    if (i > 0 && separator_ != 0) textBytes_ += separatorBytes_;
    AppendQuoted(columns->GetColumn(i)->GetTitle()->GetCaption());
  }
}

void TDBGridEhExportAsCSV::WriteDataCell(TColumnEh*, TAxisColCellParamsEh* params) {
  CheckFirstCell();
  AppendQuoted(params->Text);
}

void TDBGridEhExportAsCSV::WriteFooterCell(Integer, Integer, const String& text, TAlignment, TColor, TFont*,
                                           TColumnEh*) {
  CheckFirstCell();
  AppendQuoted(text);
}

void TDBGridEhExportAsCSV::WriteSuffix() {
  for (const std::string& chunk : chunks_) WriteBytes(chunk);
  WriteBytes(textBytes_);
  chunks_.clear();
  textBytes_.clear();
}
