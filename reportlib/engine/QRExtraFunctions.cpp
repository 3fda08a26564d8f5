// The extra report expression functions and the component and property lookups they rest on.
#include "reportlib/engine/QRExtraFunctions.h"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "platform/classes/IniFiles.h"
#include "platform/classes/Registry.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QREvEnvironment.h"
#include "reportlib/engine/QRFunctionLibrary.h"

namespace {

// Padding beyond this many characters is refused: a mistyped length must not exhaust the memory.
constexpr Int64 kMaxPadLength = 1 << 20;
// Day, month and year steps beyond these leave the calendar anyway; refusing them early keeps the
// arithmetic inside 64 bits.
constexpr Int64 kMaxDateStep = 10'000'000;
// Bounds the hours, minutes and seconds of CALCTIME one by one. Steps within it stay far below the
// 64-bit limit of about 9.2e18, even after the carries are added.
constexpr Int64 kMaxTimeStep = 1'000'000'000'000;

// Every extra function fails the same way: an error without a message, whatever went wrong inside.
template <class Compute>
void Guarded(TQREvResult& result, Compute compute) {
  // The error goes in first, so a computation that finds its arguments unsuitable just returns
  // without touching result. The early returns in the functions below rely on this.
  SetErrorResult(String(), result);
  try {
    compute();
  } catch (const std::exception&) {
    // Set again because the computation may have changed result before it raised. Anything not
    // derived from std::exception passes through to the caller.
    SetErrorResult(String(), result);
  }
}

// The index is tested before the slot is read: GetArgument does no bounds check, and the slots
// outlive an evaluation, so an index past ArgCount() could show a value left from an earlier one.
bool IsText(const TQREvElementFunction& f, int index) {
  return index < f.ArgCount() && f.GetArgument(index).Kind == resString;
}
// The kind must match exactly. A double such as 2.0 is not taken as an integer, so the calling
// function ends with the error result.
bool IsInt(const TQREvElementFunction& f, int index) {
  return index < f.ArgCount() && f.GetArgument(index).Kind == resInt;
}
// Call this and Int only after IsText or IsInt has accepted the index. The reference points into
// the argument slot and holds only until the arguments are evaluated again.
const String& Text(const TQREvElementFunction& f, int index) { return f.GetArgument(index).StringVal; }
Int64 Int(const TQREvElementFunction& f, int index) { return f.GetArgument(index).intResult; }

// Rounds toward minus infinity where "/" rounds toward zero, so that negative steps borrow
// correctly from the next larger unit. For -1 and 12, "/" gives 0 with remainder -1; the signs
// differ, so q becomes -1. The divisor must not be 0.
Int64 FloorDiv(Int64 a, Int64 b) {
  Int64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
// For a positive divisor the answer lies in 0..b-1, also when a is negative: FloorMod(-1, 12) is
// -1 - (-1 * 12) = 11.
Int64 FloorMod(Int64 a, Int64 b) { return a - FloorDiv(a, b) * b; }

// A date text as the locale writes it, with or without a time.
TDateTime ReadDate(const String& text) { return StrToDateTime(text); }

// Finds a dataset by name that also has the named field. As the field is part of the test, a
// component of the same name without it does not end the search. On return field is always set, to
// null when nothing was found.
TDataSet* DataSetWithField(const String& dataSetName, const String& fieldName, TField*& field) {
  TComponent* found = FindComponentOnForms(dataSetName, false, [&](TComponent* c) {
    auto* dataSet = dynamic_cast<TDataSet*>(c);
    return dataSet && dataSet->FindField(fieldName);
  });
  // The cast needs no check: the search accepts only components that are a TDataSet, and a null
  // result stays null.
  auto* dataSet = static_cast<TDataSet*>(found);
  field = dataSet ? dataSet->FindField(fieldName) : nullptr;
  return dataSet;
}

// Widens text with blanks to length characters, in front when left is true. A text already that
// long, or a zero or negative length, gives the text back uncut. Padding "ab" to 5 adds 5 - 2 = 3
// blanks. The exception for an excessive length becomes the error result in Guarded.
String Pad(const String& text, Int64 length, bool left) {
  if (length > kMaxPadLength) throw EArgumentOutOfRangeException(u"PAD length");
  // Must come before the subtraction below, which is unsigned and would wrap round to a huge count
  // for a length shorter than the text.
  if (length <= static_cast<Int64>(text.size())) return text;
  const String blanks(static_cast<size_t>(length) - text.size(), u' ');
  return left ? blanks + text : text + blanks;
}
}  // namespace

// ---- Registration ----

void RegisterExtraFunctions(TQRFunctionLibrary& library) {
  struct TEntry {
    TQRLibraryItemClass cls;
    const Char* name;
    const Char* data;
    const Char* description;
  };
  // One row per function, in the field order of TEntry. library.Add takes the description before
  // the data, so keep the two apart when changing either side.
  const TEntry entries[] = {
      {TQREvPageCountFunction::StaticClass(), u"PAGECOUNT", u"7",
       u"PAGECOUNT|Returns the total number of pages"},
      {TQREvDetailCountFunction::StaticClass(), u"DETAILCOUNT", u"4",
       u"DETAILCOUNT|Returns the number of detail records"},
      {TQREvDetailNoFunction::StaticClass(), u"DETAILNO", u"4",
       u"DETAILNO|Returns the current record number"},
      {TQREvColumnNoFunction::StaticClass(), u"COLUMNNO", u"4",
       u"COLUMNNO|Returns the current column number"},
      {TQREvCurrencyFunction::StaticClass(), u"CURRENCY", u"7",
       u"CURRENCY|Returns Windows'' default currency "},
      {TQREvQueryParamFunction::StaticClass(), u"QUERYPARAM", u"7SS",
       u"QUERYPARAM(<Q>,<P>)|Gets parameter value from a query"},
      {TQREvStrToIntFunction::StaticClass(), u"STRTOINT", u"7S", u"STRTOINT(<X>)|Converts String to Integer"},
      {TQREvStrToNumFunction::StaticClass(), u"STRTONUM", u"7S", u"STRTONUM(<X>)|Converts String to number"},
      {TQREvGetCaptionFunction::StaticClass(), u"GETCAPTION", u"7S",
       u"GETCAPTION(<S>)|Returns a component''s caption"},
      {TQREvRecordCountFunction::StaticClass(), u"RECORDCOUNT", u"7S",
       u"RECORDCOUNT(<DS>)|Returns a dataset's record count"},
      {TQREvReadINIFunction::StaticClass(), u"READINI", u"7SSS",
       u"READINI(<S1>,<S2>,<S3>)|Reads entry S3 in section S2 from INI file S1"},
      {TQREvReadRegistryFunction::StaticClass(), u"READREGISTRY", u"7SSS",
       u"READREGISTRY(S1,S2,S3)|Reads entry S3 in section S2 from registry key S1"},
      {TQREvReformatDateFunction::StaticClass(), u"REFORMATDATE", u"7SS",
       u"REFORMATDATE(<D>,<F>)|Formats a date (and time)"},
      {TQREvCalcDateFunction::StaticClass(), u"CALCDATE", u"1SNNN",
       u"CALCDATE( DT, D, M, Y )|Adds D days, M months and Y years to a given date DT"},
      {TQREvExtractDayFunction::StaticClass(), u"EXTRACTDAY", u"1S",
       u"EXTRACTDAY(<DATE>)|Gets only the day from a given date."},
      {TQREvExtractMonthFunction::StaticClass(), u"EXTRACTMONTH", u"1S",
       u"EXTRACTMONTH(<DATE>)|Gets only the month from a given date."},
      {TQREvExtractYearFunction::StaticClass(), u"EXTRACTYEAR", u"1S",
       u"EXTRACTYEAR(<DATE>)|Gets only the year from a given date."},
      {TQREvDayOfWeekFunction::StaticClass(), u"DAYOFWEEK", u"1S",
       u"DAYOFWEEK(<DATE>)|Returns the day of the week (1..7) for a given date."},
      {TQREvDayStringFunction::StaticClass(), u"DAYSTRING", u"1N",
       u"DAYSTRING(<D>)|Returns the day name for the given day (1=Sunday,2=...)."},
      {TQREvMonthStringFunction::StaticClass(), u"MONTHSTRING", u"1N",
       u"MONTHSTRING(<M>)|Returns the month name for the given month (1..12)."},
      {TQREvCalcTimeFunction::StaticClass(), u"CALCTIME", u"1SNNN",
       u"CALCTIME( T, H, M, S )|Adds H hours, M minutes and S seconds to a given time T"},
      {TQREvTrimFunction::StaticClass(), u"TRIM", u"7S",
       u"TRIM(<S>)|Removes leading and trailing blanks from a string"},
      {TQREvChrFunction::StaticClass(), u"CHR", u"7N",
       u"CHR(<I>)|Converts the ordinal ASCII value to a character"},
      {TQREvIsNullFunction::StaticClass(), u"ISNULL", u"4SS",
       u"ISNULL(TABLE,FIELD)|Checks if a table's field contains no data."},
      {TQREvAbsFunction::StaticClass(), u"ABS", u"2N", u"ABS(<I>)|Returns the absolute value of I."},
      {TQREvFieldLenFunction::StaticClass(), u"FIELDLEN", u"4SS",
       u"FIELDLEN(TABLE,FIELD)|Returns the data field size in characters."},
      {TQREvPadLeftFunction::StaticClass(), u"PADLEFT", u"7SN",
       u"PADLEFT(<S>,<Len>)|Fills up the string S to Len characters."},
      {TQREvPadRightFunction::StaticClass(), u"PADRIGHT", u"7SN",
       u"PADRIGHT(<S>,<Len>)|Fills up the string S to Len characters"},
  };
  // A name the library already holds is skipped. Calling this twice therefore adds nothing, and a
  // function registered earlier under one of these names stays in force.
  for (const TEntry& e : entries)
    if (library.IndexOf(e.name) < 0) library.Add(e.cls, e.name, e.description, kBuiltInVendor, e.data);
}

void RegisterQRFunctionOnce(TQRLibraryItemClass ElementClass, const String& Name, const String& Description,
                            const String& Data, const String& Vendor) {
  // The same rule for the process-wide library: the first registration of a name wins and a later
  // one is ignored without a sign to the caller.
  if (QRFunctionLibrary()->IndexOf(Name) < 0)
    RegisterQRFunction(ElementClass, Name, Description, Data, Vendor);
}

// ---- Components and properties ----

TComponent* FindComponentOnForms(const String& Name, bool dataModules,
                                 const std::function<bool(TComponent*)>& accepts) {
  // Without a host there are no forms to search. Callers take null as "not found", so the
  // functions end with the error result instead of raising.
  if (!GetQRExprHost()) return nullptr;
  // Owners are asked in the order the host lists them, and each offers only the component its
  // FindComponent returns. When accepts refuses that one, the search goes on with the next owner,
  // so a name used on several forms can still lead to the right kind of component.
  for (TComponent* owner : GetQRExprHost()->GetComponentOwners(dataModules)) {
    TComponent* found = owner->FindComponent(Name);
    if (found && accepts(found)) return found;
  }
  return nullptr;
}

TComponent* FindReportComponent(const String& Name, TClass ComponentClass, const String& FieldName) {
  // Searches with dataModules set, unlike most lookups here. A null ComponentClass matches
  // nothing. An empty FieldName accepts every component of the class; otherwise the component must
  // also be a dataset that has the field.
  return FindComponentOnForms(Name, true, [&](TComponent* c) {
    if (!ComponentClass || !c->InheritsFrom(ComponentClass)) return false;
    if (FieldName.empty()) return true;
    auto* dataSet = dynamic_cast<TDataSet*>(c);
    return dataSet && dataSet->FindField(FieldName);
  });
}

// The first report in owner order, then in component order, or null. With several reports open,
// DETAILCOUNT, DETAILNO and COLUMNNO all read this one, whichever report the expression itself
// belongs to.
IQRExprReport* FirstReportOnForms() {
  if (!GetQRExprHost()) return nullptr;
  for (TComponent* form : GetQRExprHost()->GetComponentOwners(false)) {
    for (int j = 0; j < form->GetComponentCount(); ++j)
      if (auto* report = dynamic_cast<IQRExprReport*>(form->GetComponent(j))) return report;
  }
  return nullptr;
}

bool GetBoolProperty(const TObject* Control, const String& PropName) {
  const TPropInfo* info = Control ? GetPropInfo(Control, PropName) : nullptr;
  // Only the ordinal value 1 counts as true. A null object, an unknown property and a property
  // without an ordinal getter all give false, so the caller cannot tell them from a property that
  // is false.
  return info && info->GetOrd && info->GetOrd(Control) == 1;
}

String GetStringProperty(const TObject* Component, const String& PropName) {
  // An empty answer can mean a null object, an unknown property, one without a string getter, or a
  // property that is really empty.
  const TPropInfo* info = Component ? GetPropInfo(Component, PropName) : nullptr;
  return info && info->GetStr ? info->GetStr(Component) : String();
}

// ---- Report counters ----

void TQREvPageCountFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // Arguments are refused here, while the three report counters below ignore any they are given.
    if (ArgCount() != 0) return;
    // The sheet is found by this fixed component name as well as by its interface. Renaming the
    // component makes PAGECOUNT give the error result.
    TComponent* found = FindComponentOnForms(
        u"VaruzUvuzed", true, [](TComponent* c) { return dynamic_cast<IQRExprLabelSheet*>(c) != nullptr; });
    // The second cast is used without a null check because the search accepted the component by
    // the very same cast.
    if (found) result.SetInt(dynamic_cast<IQRExprLabelSheet*>(found)->GetTotalPageCount());
  });
}

void TQREvDetailCountFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // When no report is found nothing is set, and the error from Guarded remains rather than a
    // count of 0.
    if (IQRExprReport* report = FirstReportOnForms()) result.SetInt(report->GetRecordCount());
  });
}

void TQREvDetailNoFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (IQRExprReport* report = FirstReportOnForms()) result.SetInt(report->GetRecordNumber());
  });
}

void TQREvColumnNoFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (IQRExprReport* report = FirstReportOnForms()) result.SetInt(report->GetCurrentColumn());
  });
}

// ---- Components and datasets on the forms ----

void TQREvGetCaptionFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1 || !IsText(*this, 0)) return;
    // Accepts two kinds of component: those that offer IQRExprCaption and those with a published
    // Caption property. A component of that name with neither is passed over for one on a later
    // form.
    TComponent* found = FindComponentOnForms(Text(*this, 0), false, [](TComponent* c) {
      return dynamic_cast<IQRExprCaption*>(c) || HasPublishedProperty(c, u"Caption");
    });
    if (!found) return;
    // The interface goes first, so a component that has both answers with its current caption and
    // not with the stored property.
    if (auto* expr = dynamic_cast<IQRExprCaption*>(found))
      result.SetString(expr->GetCurrentCaption());
    else
      result.SetString(GetStringProperty(found, u"Caption"));
  });
}

void TQREvRecordCountFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1 || !IsText(*this, 0)) return;
    TComponent* found = FindComponentOnForms(
        Text(*this, 0), false, [](TComponent* c) { return dynamic_cast<TDataSet*>(c) != nullptr; });
    if (found) result.SetInt(static_cast<TDataSet*>(found)->RecordCount());
  });
}

void TQREvIsNullFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 2 || !IsText(*this, 0) || !IsText(*this, 1)) return;
    TField* field;
    // A table or field that is not found gives the error result, not true, so a mistyped name does
    // not pass for an empty field.
    if (DataSetWithField(Text(*this, 0), Text(*this, 1), field)) result.SetBool(field->IsNull());
  });
}

void TQREvFieldLenFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 2 || !IsText(*this, 0) || !IsText(*this, 1)) return;
    TField* field;
    if (DataSetWithField(Text(*this, 0), Text(*this, 1), field)) result.SetInt(field->GetSize());
  });
}

void TQREvQueryParamFunction::Calculate(TQREvResult& result) { SetErrorResult(String(), result); }

// ---- Conversions, settings and files ----

void TQREvCurrencyFunction::Calculate(TQREvResult& result) {
  // Read at each evaluation, so a change of the format settings shows in the next value. Arguments
  // are ignored, and with nothing to look up or convert there is no need for Guarded.
  result.SetString(FormatSettings.CurrencyString);
}

void TQREvStrToIntFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // A text that is no integer makes the conversion raise, which Guarded turns into the error
    // result; it does not read as 0.
    if (ArgCount() == 1 && IsText(*this, 0)) result.SetInt(StrToInt64(Text(*this, 0)));
  });
}

void TQREvStrToNumFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() == 1 && IsText(*this, 0))
      result.SetDouble(static_cast<double>(StrToFloat(Text(*this, 0))));
  });
}

void TQREvReadINIFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 3 || !IsText(*this, 0) || !IsText(*this, 1) || !IsText(*this, 2)) return;
    TIniFile ini(ExpandFileName(Text(*this, 0)));
    // The empty default means that a missing section or entry gives an empty string, not an error.
    result.SetString(ini.ReadString(Text(*this, 1), Text(*this, 2), String()));
  });
}

void TQREvReadRegistryFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 3 || !IsText(*this, 0) || !IsText(*this, 1) || !IsText(*this, 2)) return;
    // Opened for reading only, so the user needs no right to write to the key. A missing entry
    // gives an empty string, as with READINI.
    TRegIniFile registry(Text(*this, 0), KEY_READ);
    result.SetString(registry.ReadString(Text(*this, 1), Text(*this, 2), String()));
  });
}

// ---- Dates and times ----

void TQREvReformatDateFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 2 || !IsText(*this, 0) || !IsText(*this, 1)) return;
    result.SetString(FormatDateTime(Text(*this, 1), ReadDate(Text(*this, 0))));
  });
}

// The whole calendar of the date type (years 1 to 9999), not a 16-bit day count from 1900 that wraps
// round outside 1900 to 2079.
void TQREvCalcDateFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 4 || !IsText(*this, 0) || !IsInt(*this, 1) || !IsInt(*this, 2) || !IsInt(*this, 3))
      return;
    const Int64 days = Int(*this, 1), months = Int(*this, 2), years = Int(*this, 3);
    if (std::llabs(days) > kMaxDateStep || std::llabs(months) > kMaxDateStep ||
        std::llabs(years) > kMaxDateStep)
      return;
    Word year, month, day;
    // Only the date part is taken. A time in the text is dropped, and the result is written as a
    // date alone.
    DecodeDate(ReadDate(Text(*this, 0)), year, month, day);
    // Months are counted from 0 for the division and from 1 again afterwards. November plus 3
    // gives 14: 13 / 12 carries one year and 13 mod 12 + 1 is February. January minus 1 gives 0:
    // -1 carries minus one year and 11 + 1 is December.
    const Int64 monthSum = month + months;
    const Int64 newYear = year + years + FloorDiv(monthSum - 1, 12);
    const Int64 newMonth = FloorMod(monthSum - 1, 12) + 1;
    // Must precede the casts to Word, which would cut a larger year to 16 bits. It also applies
    // before the days are added, so days that would lead back into the calendar do not rescue the
    // year.
    if (newYear < 1 || newYear > 9999) return;
    // A day beyond the new month's length runs on into the next month.
    const TDateTime shifted =
        EncodeDate(static_cast<Word>(newYear), static_cast<Word>(newMonth), 1) + (day - 1);
    // Days come last, after months and years. 31 January 2024 plus 1 month is 1 February plus 30
    // days, so 2 March, and the days count from there.
    const TDateTime target = shifted + static_cast<double>(days);
    // The days can leave the calendar again, so the range is tested a second time. The upper bound
    // is the midnight after the last day, which keeps 31 December 9999 itself valid.
    if (target < EncodeDate(1, 1, 1) || target >= EncodeDate(9999, 12, 31) + 1) return;
    result.SetString(DateToStr(target));
  });
}

void TQREvExtractDayFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() == 1 && IsText(*this, 0)) result.SetInt(DayOf(ReadDate(Text(*this, 0))));
  });
}

void TQREvExtractMonthFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() == 1 && IsText(*this, 0)) result.SetInt(MonthOf(ReadDate(Text(*this, 0))));
  });
}

void TQREvExtractYearFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() == 1 && IsText(*this, 0)) result.SetInt(YearOf(ReadDate(Text(*this, 0))));
  });
}

void TQREvDayOfWeekFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // Counts from 1 for Sunday, the numbering DAYSTRING expects, so the result can be passed
    // straight to it.
    if (ArgCount() == 1 && IsText(*this, 0)) result.SetInt(DayOfWeek(ReadDate(Text(*this, 0))));
  });
}

void TQREvDayStringFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1 || !IsInt(*this, 0)) return;
    const Int64 n = Int(*this, 0);
    // The range test guards the array, which is indexed from 0: day 1 reads entry 0. Any other
    // number keeps the error result.
    if (n >= 1 && n <= 7) result.SetString(FormatSettings.LongDayNames[static_cast<size_t>(n - 1)]);
  });
}

void TQREvMonthStringFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1 || !IsInt(*this, 0)) return;
    const Int64 n = Int(*this, 0);
    if (n >= 1 && n <= 12) result.SetString(FormatSettings.LongMonthNames[static_cast<size_t>(n - 1)]);
  });
}

// Carries by division instead of stepping one unit at a time, so a large count does not hang.
void TQREvCalcTimeFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 4 || !IsText(*this, 0) || !IsInt(*this, 1) || !IsInt(*this, 2) || !IsInt(*this, 3))
      return;
    const Int64 addHours = Int(*this, 1), addMinutes = Int(*this, 2), addSeconds = Int(*this, 3);
    if (std::llabs(addHours) > kMaxTimeStep || std::llabs(addMinutes) > kMaxTimeStep ||
        std::llabs(addSeconds) > kMaxTimeStep)
      return;
    TDateTime time;
    // A text that is no plain time is read as a date with a time, of which only the time is used.
    // If that fails too, the exception becomes the error result.
    if (!TryStrToTime(Text(*this, 0), time)) time = StrToDateTime(Text(*this, 0));
    Word hour, minute, second, msec;
    DecodeTime(time, hour, minute, second, msec);
    // Carries run from seconds to minutes to hours, and each unit is reduced only after its carry
    // has been taken. 23:59:30 plus 45 seconds: 75 leaves 15 and carries 1, 60 minutes leave 0 and
    // carry 1, and 24 hours become 0, giving 00:00:15.
    Int64 seconds = second + addSeconds;
    Int64 minutes = minute + addMinutes + FloorDiv(seconds, 60);
    seconds = FloorMod(seconds, 60);
    Int64 hours = hour + addHours + FloorDiv(minutes, 60);
    minutes = FloorMod(minutes, 60);
    // Whole days are dropped, so the time wraps round midnight both ways: 00:00:10 minus 20
    // seconds gives 23:59:50. All three units are now in range for the casts to Word below; the
    // milliseconds are kept as read.
    hours = FloorMod(hours, 24);
    result.SetString(TimeToStr(
        EncodeTime(static_cast<Word>(hours), static_cast<Word>(minutes), static_cast<Word>(seconds), msec)));
  });
}

// ---- Texts and numbers ----

void TQREvTrimFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1 || !IsText(*this, 0)) return;
    const String& text = Text(*this, 0);
    // The end is trimmed first, and it then bounds the search from the front. A text of blanks
    // alone leaves last at 0 and yields an empty string. Only the blank character counts; tabs and
    // line breaks stay.
    size_t last = text.size();
    while (last > 0 && text[last - 1] == u' ') --last;
    size_t first = 0;
    while (first < last && text[first] == u' ') ++first;
    result.SetString(text.substr(first, last - first));
  });
}

void TQREvChrFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // Keeps the low 16 bits, so every integer gives one character: 65 and 65601 (65536 + 65) both
    // give "A". The step through an unsigned type gives negative numbers a defined bit pattern, so
    // -1 becomes 0xFFFF.
    if (ArgCount() == 1 && IsInt(*this, 0))
      result.SetString(String(1, static_cast<Char>(static_cast<UInt64>(Int(*this, 0)) & 0xFFFF)));
  });
}

void TQREvAbsFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    if (ArgCount() != 1) return;
    // The result keeps the kind of the argument, integer or double. A value of any other kind sets
    // nothing and leaves the error.
    const TQREvResult& value = GetArgument(0);
    if (value.Kind == resInt) {
      // The smallest integer has no positive counterpart in 64 bits and negating it would
      // overflow, so this one value is answered as a double, 2 to the power 63.
      if (value.intResult == INT64_MIN)
        result.SetDouble(-static_cast<double>(INT64_MIN));
      else
        result.SetInt(value.intResult < 0 ? -value.intResult : value.intResult);
    } else if (value.Kind == resDouble) {
      result.SetDouble(std::fabs(value.dblResult));
    }
  });
}

void TQREvPadLeftFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // Blanks go in front, which lines texts up on the right. The length must be an integer; a
    // double leaves the error result.
    if (ArgCount() == 2 && IsText(*this, 0) && IsInt(*this, 1))
      result.SetString(Pad(Text(*this, 0), Int(*this, 1), true));
  });
}

void TQREvPadRightFunction::Calculate(TQREvResult& result) {
  Guarded(result, [&] {
    // Blanks go behind, so a text joined on afterwards starts at a fixed column, unless this one
    // is already longer than the length.
    if (ArgCount() == 2 && IsText(*this, 0) && IsInt(*this, 1))
      result.SetString(Pad(Text(*this, 0), Int(*this, 1), false));
  });
}
