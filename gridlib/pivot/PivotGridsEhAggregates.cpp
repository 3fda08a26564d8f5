// Pivot grid: the aggregate calculators of the summary functions and the shared routines of key values,
// function names and date slicing.
#include <charconv>
#include <cmath>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// ---- Shared routines ----

TVariantRelationship PivotNullAwareCompareEh(const Variant& a, const Variant& b) {
  // Null is settled before anything else: two Nulls are equal, and a single Null ranks below any
  // other value, so the comparisons further down never receive one.
  const bool nullA = VarIsNull(a), nullB = VarIsNull(b);
  if (nullA || nullB) return nullA && nullB ? vrEqual : (nullA ? vrLessThan : vrGreaterThan);
  if (VarIsArray(a) && VarIsArray(b)) {
    // Arrays are compared element by element from index 0, recursing so that Nulls and nested
    // arrays inside follow the same rules. Only the range both arrays share is looked at: (2020,
    // 5) against (2020, 5, 7) gives vrEqual, while (2020, Null) against (2020, 5) gives
    // vrLessThan.
    const int high = std::min(VarArrayHighBound(a, 1), VarArrayHighBound(b, 1));
    for (int i = 0; i <= high; ++i) {
      TVariantRelationship r = PivotNullAwareCompareEh(a.GetElement(i), b.GetElement(i));
      if (r != vrEqual) return r;
    }
    return vrEqual;
  }
  return VarCompareValuesEh(a, b);
}

// Counts how many leading key values agree, stopping at the first difference. The limit is the
// smallest of both sizes and count, so neither vector is read past its end, and a count of zero or
// less gives 0. Keys (A, B, C) and (A, B, D) with count 3 give 2.
Integer PivotKeyPrefixLengthEh(const std::vector<Variant>& a, const std::vector<Variant>& b, Integer count) {
  const Integer n = std::min({static_cast<Integer>(a.size()), static_cast<Integer>(b.size()), count});
  Integer i = 0;
  while (i < n && VarSameValue(a[static_cast<size_t>(i)], b[static_cast<size_t>(i)])) ++i;
  return i;
}

// The size test comes first because a shorter key that is a prefix of a longer one would otherwise
// match over its whole length.
bool PivotKeysEqualEh(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  return a.size() == b.size() &&
         PivotKeyPrefixLengthEh(a, b, static_cast<Integer>(a.size())) == static_cast<Integer>(a.size());
}

// Result codes: 0 equal, 1 when a comes first, 2 when b comes first, 3 when the values have no
// order. Empty is tested before Null and ranks last, so the full order is Null, ordinary values,
// Empty.
Integer PivotKeyValueCompareEh(const Variant& a, const Variant& b) {
  const bool emptyA = VarIsEmpty(a), emptyB = VarIsEmpty(b);
  if (emptyA || emptyB) return emptyA && emptyB ? 0 : (emptyA ? 2 : 1);
  const bool nullA = VarIsNull(a), nullB = VarIsNull(b);
  // Null stands before every value, on either side, so that both directions agree.
  if (nullA || nullB) return nullA && nullB ? 0 : (nullA ? 1 : 2);
  switch (VarCompareValue(a, b)) {
    case vrEqual:
      return 0;
    case vrLessThan:
      return 1;
    case vrGreaterThan:
      return 2;
    default:
      return 3;
  }
}

// Keys of different length have no order and give 3. Otherwise the first non-zero code decides,
// which includes a 3 from a pair that can't be compared; later elements are then not examined.
Integer PivotKeyArrayCompareEh(const std::vector<Variant>& a, const std::vector<Variant>& b) {
  if (a.size() != b.size()) return 3;
  for (size_t i = 0; i < a.size(); ++i)
    if (Integer c = PivotKeyValueCompareEh(a[i], b[i])) return c;
  return 0;
}

String PivotKeyValueTextEh(const Variant& value) {
  if (VarIsEmptyOrNull(value)) return String();
  const TVarType type = VarType(value);
  // Floating-point values bypass VarToStr: to_chars writes the shortest text that reads back as
  // the same double, so two different doubles never share a text. That form needs at most 24
  // characters, well within the buffer.
  if (type == varDouble || type == varSingle) {
    char buffer[64];
    const double d = value.AsDouble();
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string text(buffer, result.ptr);
    // to_chars ignores the locale and writes a point, so the separator is replaced afterwards to
    // match the current format settings.
    for (char& c : text)
      if (c == '.') c = static_cast<char>(FormatSettings.DecimalSeparator);
    return Utf8ToString(text);
  }
  if (type == varDate) {
    // Milliseconds are written out only when present, so that two moments within the same second
    // keep different texts. Dates without them take the ordinary conversion below.
    Word h, n, s, ms;
    DecodeTime(value.AsDateTime(), h, n, s, ms);
    if (ms != 0) return FormatDateTime(u"dd.mm.yyyy hh:nn:ss.zzz", value.AsDateTime());
  }
  return VarToStr(value);
}

String PivotFunctionDisplayNameEh(TPivotValueTypeEh function) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  switch (function) {
    case svtSumEh:
      return texts->GetPivotSumFunctionSum();
    case svtCountEh:
      return texts->GetPivotSumFunctionCount();
    case svtAvgEh:
      return texts->GetPivotSumFunctiontAvg();
    case svtMaxEh:
      return texts->GetPivotSumFunctionMax();
    case svtMinEh:
      return texts->GetPivotSumFunctionMin();
    case svtCountDistinctEh:
      return texts->GetPivotSumFunctionCountDistinct();
    case svtProductEh:
      return texts->GetPivotSumFunctionProduct();
    case svtStDevEh:
      return texts->GetPivotSumFunctionStDev();
    case svtStDevpEh:
      return texts->GetPivotSumFunctionStDevp();
    case svtVarEh:
      return texts->GetPivotSumFunctionVar();
    case svtVarpEh:
      return texts->GetPivotSumFunctionVarp();
    case svtCustomEh:
      return texts->GetPivotSumFunctionCustom();
  }
  return String();
}

String PivotFunctionShortNameEh(TPivotValueTypeEh function) {
  // The enum value is used directly as the index, without a range check, so the table must stay in
  // the enum's numeric order and grow with it.
  static const char16_t* const names[] = {u"Sum",     u"Count", u"Avarge", u"Max", u"Min",  u"Count Distinct",
                                          u"Product", u"StDev", u"StDevp", u"Var", u"Varp", u"Custom"};
  return names[function];
}

String PivotSliceLevelSuffixEh(TFieldDateTimeSliceLevelEh level) {
  // Indexed by the slice level itself; a level added to or moved in the enum needs the same change
  // here and in the format table of PivotSliceLevelDisplayFormatEh.
  static const char16_t* const names[] = {u"Non", u"Year", u"Quarter", u"Month", u"Week",
                                          u"Day", u"Hour", u"Min",     u"Sec",   u"MSec"};
  return names[level];
}

String PivotSliceLevelDisplayNameEh(TFieldDateTimeSliceLevelEh level) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  switch (level) {
    case dtslNonEh:
      return texts->GetPivotSliceNonDisplayNameEh();
    case dtslYearEh:
      return texts->GetPivotSliceYearDisplayNameEh();
    case dtslQuarterEh:
      return texts->GetPivotSliceQuarterDisplayNameEh();
    case dtslMonthEh:
      return texts->GetPivotSliceMonthDisplayNameEh();
    case dtslWeekEh:
      return texts->GetPivotSliceWeekDisplayNameEh();
    case dtslDayEh:
      return texts->GetPivotSliceDayDisplayNameEh();
    case dtslHourEh:
      return texts->GetPivotSliceHourDisplayNameEh();
    case dtslMinEh:
      return texts->GetPivotSliceMinDisplayNameEh();
    case dtslSecEh:
      return texts->GetPivotSliceSecDisplayNameEh();
    case dtslMSecEh:
      return texts->GetPivotSliceMSecDisplayNameEh();
  }
  return String();
}

String PivotSliceLevelDisplayFormatEh(TFieldDateTimeSliceLevelEh level) {
  // Quarter and month share a format because PivotSliceDateTimeEh turns a quarter into its first
  // day: the third quarter of 2024 shows as 2024/07.
  static const char16_t* const formats[] = {u"",
                                            u"YYYY",
                                            u"YYYY/MM",
                                            u"YYYY/MM",
                                            u"YYYY/WW",
                                            u"YYYY/MM/DD",
                                            u"YYYY/MM/DD HH",
                                            u"YYYY/MM/DD HH:NN",
                                            u"YYYY/MM/DD HH:NN:SS",
                                            u""};
  return formats[level];
}

TDateTime PivotSliceDateTimeEh(TDateTime value, TFieldDateTimeSliceLevelEh level) {
  if (level == dtslNonEh || level == dtslMSecEh) return value;
  // Weeks can't join the cascade below, since a week may begin in the previous month or year:
  // Wednesday 2025-01-01 belongs to Monday 2024-12-30. The floor drops the time of day first.
  if (level == dtslWeekEh) return StartOfTheWeek(std::floor(value));
  Word y, m, d, h, n, s, ms;
  DecodeDateTime(value, y, m, d, h, n, s, ms);
  // Each level enters at its own case and falls through, resetting every finer part, so the case
  // order must run from coarse to fine. For 2024-08-17 14:35:20, the hour level gives 14:00:00 on
  // the same day and the month level gives 2024-08-01 00:00:00.
  switch (level) {
    case dtslYearEh:
      m = 1;
      [[fallthrough]];
    case dtslQuarterEh:
      // The quarter's key is its first day.
      m = static_cast<Word>((m - 1) / 3 * 3 + 1);
      [[fallthrough]];
    case dtslMonthEh:
      d = 1;
      [[fallthrough]];
    case dtslDayEh:
      h = 0;
      [[fallthrough]];
    case dtslHourEh:
      n = 0;
      [[fallthrough]];
    case dtslMinEh:
      s = 0;
      [[fallthrough]];
    case dtslSecEh:
      ms = 0;
      break;
    default:
      break;
  }
  return EncodeDateTime(y, m, d, h, n, s, ms);
}

// ---- Calculators ----

void TPivotGridAggregateFunctionCalculatorEh::ResetAggrHolder() {
  // Null stands for "no value seen yet"; the sum, count, maximum, minimum and product calculators
  // test for it to recognise their first value.
  Value = Variant::Null();
  SrvVars.clear();
}

void TPivotGridAggregateFunctionCalculatorEh::AggrValue(const Variant&) {}

Variant TPivotGridAggregateFunctionCalculatorEh::FinalizeAggregation() { return Value; }

void TPivotGridSumFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  // Doubles, the common case, are added as the general addition would, without its dispatch.
  if (AValue.Type() == varDouble && Value.Type() == varDouble) {
    Value = Variant(Value.AsDouble() + AValue.AsDouble());
    return;
  }
  // The first value is taken over as it is, keeping its type, and later Nulls are skipped. A group
  // holding only Nulls therefore sums to Null, not 0.
  if (VarIsNull(Value))
    Value = AValue;
  else if (!VarIsNull(AValue))
    Value += AValue;
}

void TPivotGridCountFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  if (VarIsNull(AValue)) return;
  // Counting starts from Null, so a group without any non-Null value ends as Null and not as 0.
  if (VarIsNull(Value))
    Value = Variant(1);
  else
    Value += Variant(1);
}

void TPivotGridAverageFunctionCalculatorEh::ResetAggrHolder() {
  Value = Variant::Null();
  // Slot 0 holds the number of values and slot 1 their sum. AggrValue indexes both without
  // checking, so this reset must run before the first value is added.
  SrvVars = {Variant(0), Variant::Null()};
}

void TPivotGridAverageFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  if (VarIsNull(AValue)) return;
  SrvVars[0] += Variant(1);
  if (VarIsNull(SrvVars[1]))
    SrvVars[1] = AValue;
  else
    SrvVars[1] += AValue;
}

Variant TPivotGridAverageFunctionCalculatorEh::FinalizeAggregation() {
  // Guards against a holder that was never reset and against dividing by zero. Nulls enter neither
  // slot: 2, Null, 4 gives 6 / 2 = 3.
  if (SrvVars.size() < 2 || SrvVars[0].AsInteger() == 0 || VarIsNull(SrvVars[1]))
    Value = Variant::Null();
  else
    Value = SrvVars[1] / SrvVars[0];
  return Value;
}

void TPivotGridMaxFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  // The first value seeds the result, since nothing can be ranked against the initial Null. The
  // strict comparison keeps the earlier of two equal values.
  if (VarIsNull(Value))
    Value = AValue;
  else if (!VarIsNull(AValue) && AValue > Value)
    Value = AValue;
}

void TPivotGridMinFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  if (VarIsNull(Value))
    Value = AValue;
  else if (!VarIsNull(AValue) && AValue < Value)
    Value = AValue;
}

void TPivotGridCountDistinctFunctionCalculatorEh::ResetAggrHolder() {
  TPivotGridAggregateFunctionCalculatorEh::ResetAggrHolder();
  FTexts.clear();
}

void TPivotGridCountDistinctFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  // The exact text, so that values that print alike at 15 digits still count apart.
  FTexts.push_back(PivotKeyValueTextEh(AValue));
}

Variant TPivotGridCountDistinctFunctionCalculatorEh::FinalizeAggregation() {
  // Sorting brings equal texts together, so comparing with the last counted one is enough. Empty
  // texts, which Nulls produce, are skipped: b, Null, a, b gives 2.
  std::sort(FTexts.begin(), FTexts.end());
  Integer count = 0;
  const String* previous = nullptr;
  for (const String& text : FTexts) {
    if (text.empty() || (previous && *previous == text)) continue;
    ++count;
    previous = &text;
  }
  // The texts are released once counted, so a repeated call without new values would give 0. The
  // previous pointer refers into this vector and must not be used after this.
  FTexts.clear();
  Value = Variant(count);
  return Value;
}

void TPivotGridProductFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  // Nulls leave the product unchanged, and a group of Nulls alone stays Null.
  if (VarIsNull(Value))
    Value = AValue;
  else if (!VarIsNull(AValue))
    Value *= AValue;
}

void TPivotGridStDevFunctionCalculatorEh::ResetAggrHolder() {
  Value = Variant::Null();
  SrvVars.clear();
}

void TPivotGridStDevFunctionCalculatorEh::AggrValue(const Variant& AValue) {
  // Every value is kept, because deviations can be taken only once the mean of the whole group is
  // known; memory therefore grows with the group.
  if (!VarIsNull(AValue)) SrvVars.push_back(AValue);
}

Variant TPivotGridStDevFunctionCalculatorEh::FinalizeAggregation() {
  // The early exit keeps both divisors, n and n - Deduction, above zero.
  const Integer n = static_cast<Integer>(SrvVars.size());
  // One value has no sample spread (Null) and a population spread of 0; the divisor decides both.
  if (n <= Deduction || n == 0) return Variant::Null();
  Variant sum(0);
  for (const Variant& v : SrvVars) sum += v;
  const Variant mean = sum / Variant(n);
  // Second pass, over the squared deviations. For 2, 4, 6 the mean is 4 and the squares add up to
  // 8; a Deduction of 1 gives 8 / 2 = 4, or 2 with DoSqrt, and a Deduction of 0 gives 8 / 3.
  Variant squares(0);
  for (const Variant& v : SrvVars) {
    const Variant deviation = v - mean;
    squares += deviation * deviation;
  }
  Variant result = squares / Variant(n - Deduction);
  if (DoSqrt) result = Variant(std::sqrt(result.AsDouble()));
  // The result is only returned: Value stays untouched and the collected values remain until the
  // next reset.
  return result;
}

// The caller owns the calculator and receives it already reset, ready for AggrValue.
std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh> CreatePivotCalculatorEh(TPivotValueTypeEh function) {
  std::unique_ptr<TPivotGridAggregateFunctionCalculatorEh> calculator;
  switch (function) {
    case svtSumEh:
      calculator = std::make_unique<TPivotGridSumFunctionCalculatorEh>();
      break;
    case svtCountEh:
      calculator = std::make_unique<TPivotGridCountFunctionCalculatorEh>();
      break;
    case svtAvgEh:
      calculator = std::make_unique<TPivotGridAverageFunctionCalculatorEh>();
      break;
    case svtMaxEh:
      calculator = std::make_unique<TPivotGridMaxFunctionCalculatorEh>();
      break;
    case svtMinEh:
      calculator = std::make_unique<TPivotGridMinFunctionCalculatorEh>();
      break;
    case svtCountDistinctEh:
      calculator = std::make_unique<TPivotGridCountDistinctFunctionCalculatorEh>();
      break;
    case svtProductEh:
      calculator = std::make_unique<TPivotGridProductFunctionCalculatorEh>();
      break;
    case svtStDevEh:
      calculator = std::make_unique<TPivotGridStDevFunctionCalculatorEh>();
      break;
    case svtStDevpEh:
      calculator = std::make_unique<TPivotGridStDevpFunctionCalculatorEh>();
      break;
    case svtVarEh:
      calculator = std::make_unique<TPivotGridVarFunctionCalculatorEh>();
      break;
    case svtVarpEh:
      calculator = std::make_unique<TPivotGridVarpFunctionCalculatorEh>();
      break;
    case svtCustomEh:
      // The custom function has no calculator here, so asking for one raises an exception instead
      // of returning null.
      throw Exception(u"Для пользовательской итоговой функции нет вычислителя: выберите другую функцию");
  }
  // The average calculator depends on this call, which creates the two slots its AggrValue writes
  // to.
  calculator->ResetAggrHolder();
  return calculator;
}
