// The function library of report expressions and the built-in functions.
#include "reportlib/engine/QRFunctionLibrary.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/StringList.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/QREvElements.h"
#include "reportlib/engine/QRExprConsts.h"
#include "reportlib/engine/QRExtraFunctions.h"

namespace {

// Registers the built-in functions under the names expressions use. A new one needs a row here and
// a class that implements it; the rows are added without a check for a repeated name.
void RegisterBuiltInFunctions(TQRFunctionLibrary& library) {
  // The fields stand in the order class, name, data, description, which is not the order Add
  // takes. The last three share one type, so the compiler would not notice a row with two of them
  // swapped.
  struct TEntry {
    TQRLibraryItemClass cls;
    const Char* name;
    const Char* data;
    const Char* description;
  };
  const TEntry entries[] = {
      {TQREvIfFunction::StaticClass(), u"IF", u"5BVV",
       u"IF(<Exp>, <X>, <Y>)|Returns <X> or <Y> depending on the boolean expression <Exp>"},
      {TQREvStrFunction::StaticClass(), u"STR", u"7N", u"STR(<X>)|Convert a numeric <X> to a string"},
      {TQREvUpperFunction::StaticClass(), u"UPPER", u"7S",
       u"UPPER(<X>)|Converts a string to upper case letters"},
      {TQREvLowerFunction::StaticClass(), u"LOWER", u"7S",
       u"LOWER(<X>)|Converts a string to lower case letters"},
      {TQREvPrettyFunction::StaticClass(), u"PRETTY", u"7S",
       u"PRETTY(<X>)|Makes the first character upper case and the rest lower case"},
      {TQREvTimeFunction::StaticClass(), u"TIME", u"1", u"TIME|Return current time as a string"},
      {TQREvDateFunction::StaticClass(), u"DATE", u"1", u"DATE|Return current date as a string"},
      {TQREvCopyFunction::StaticClass(), u"COPY", u"7SNN",
       u"COPY(<X>, <St>,<Len>)|Returns a substring of string X"},
      {TQREvSumFunction::StaticClass(), u"SUM", u"3N", u"SUM(<X>)|Sums the numeric <X>"},
      {TQREvCountFunction::StaticClass(), u"COUNT", u"3", u"COUNT|Increments for each iteration"},
      {TQREvMaxFunction::StaticClass(), u"MAX", u"3V", u"MAX(<X>)|Returns the highest <X>"},
      {TQREvMinFunction::StaticClass(), u"MIN", u"3V", u"MIN(<X>)|Returns the lowest <X>"},
      {TQREvAverageFunction::StaticClass(), u"AVERAGE", u"3N",
       u"AVERAGE(<X>)|Returns the average of numeric <X>"},
      {TQREvTrue::StaticClass(), u"TRUE", u"5", u"TRUE|boolean value"},
      {TQREvFalse::StaticClass(), u"FALSE", u"5", u"FALSE|boolean value"},
      {TQREvIntFunction::StaticClass(), u"INT", u"2N", u"INT(<X>)|Returns the integer part of <X>"},
      {TQREvFracFunction::StaticClass(), u"FRAC", u"2N", u"FRAC(<X>)|Returns the fractional part of <X>"},
      {TQREvSQRTFunction::StaticClass(), u"SQRT", u"2N", u"SQRT(<X>)|Returns square root of <X>"},
      {TQREvDivFunction::StaticClass(), u"DIV", u"2NN", u"DIV(<X>, <Y>) | Integer division of <X> by <Y>"},
      {TQREvTypeOfFunction::StaticClass(), u"TYPEOF", u"6N", u"TYPEOF(<Exp>)|Returns the data type of <Exp>"},
      {TQREvFormatNumericFunction::StaticClass(), u"FORMATNUMERIC", u"7SN",
       u"FORMATNUMERIC(<F>,<N>)|Formats numeric <N> using the mask in <F>"},
  };
  for (const TEntry& e : entries) library.Add(e.cls, e.name, e.description, kBuiltInVendor, e.data);
}

// Runs once, from the initializer in QRFunctionLibrary. Both registration calls get the library as
// a parameter because asking QRFunctionLibrary for it here would re-enter a static that is still
// being initialized.
TQRFunctionLibrary* StartLibrary() {
  ArgSeparator = u',';
  // Lives until the process ends: evaluators held by static objects may still ask for it while
  // other statics are being destroyed.
  auto* library = new TQRFunctionLibrary();
  RegisterBuiltInFunctions(*library);
  // Comes after the built-in functions: an extra function is registered only when its name is
  // free, so on a clash the built-in one stays.
  RegisterExtraFunctions(*library);
  return library;
}
}  // namespace

// ---- The library ----

TQRLibrary::TQRLibrary() : Entries(std::make_unique<TStringList>(true)) {}

TQRLibrary::~TQRLibrary() = default;

// The entry is created here and handed to the list together with its name. Duplicates are not
// refused; a lookup by name returns the match with the lowest index.
void TQRLibrary::Add(TQRLibraryItemClass aItem, const String& AName, const String& ADescription,
                     const String& AVendor, const String& AData) {
  Entries->AddObject(AName, new TQRLibraryEntry(aItem, AName, ADescription, AVendor, AData));
}

// An index outside the list gives null, so the -1 of a failed IndexOf can be passed in. The cast
// relies on Add storing nothing but TQRLibraryEntry objects.
TQRLibraryEntry* TQRLibrary::GetEntry(int Index) const {
  if (Index < 0 || Index >= Entries->GetCount()) return nullptr;
  return static_cast<TQRLibraryEntry*>(Entries->GetObject(Index));
}

// Linear search that ignores case, so sum and SUM find the same entry. Returns -1 when the name is
// unknown.
int TQRLibrary::IndexOf(const String& name) const {
  for (int i = 0; i < Entries->GetCount(); ++i)
    if (SameText(Entries->Get(i), name)) return i;
  return -1;
}

// Creates a new element on each call, owned by the caller, so two uses of SUM do not share a
// total. An unknown name does not give null but an error element carrying the message, which lets
// the failure surface as a result.
std::unique_ptr<TQREvElement> TQRFunctionLibrary::GetFunction(const String& Name) const {
  const int index = IndexOf(Name);
  if (index < 0) return std::make_unique<TQREvElementError>(QRFormatMessage(SqrUnknownFunction, {Name}));
  return std::unique_ptr<TQREvElement>(GetEntry(index)->GetItem()->Create<TQREvElement>());
}

TQRFunctionLibrary* QRFunctionLibrary() {
  // Built on the first call, so code that registers a function during static initialization
  // already finds the built-in and extra functions in place.
  static TQRFunctionLibrary* const library = StartLibrary();
  return library;
}

void RegisterQRFunction(TQRLibraryItemClass ElementClass, const String& Name, const String& Description,
                        const String& Data, const String& Vendor) {
  // Data and Vendor change places here: this function takes Data first, Add takes Vendor first.
  // Both are strings, so a mix-up would still compile.
  QRFunctionLibrary()->Add(ElementClass, Name, Description, Vendor, Data);
}

// ---- Built-in functions ----

namespace {
void WrongArguments(const Char* name, TQREvResult& result) {
  SetErrorResult(QRFormatMessage(SqrWrongArguments, {name}), result);
}

// value and result may be the same object, as in STR. The text is therefore made first, while Kind
// and the date flag still describe the value, and only then are they overwritten.
void ToText(const TQREvResult& value, TQREvResult& result) {
  EvResultToText(value, result.StringVal);
  result.Kind = resString;
  result.IsDateTime = false;
}
}  // namespace

// Evaluates the condition and then only the chosen branch, so IF(X <> 0, DIV(Y, X), 0) never runs
// the division when X is 0. In an aggregate pass the base class takes over, because this shortcut
// would leave an aggregate in the branch not chosen without its value for that pass.
void TQREvIfFunction::Evaluate(TQREvResult& result) {
  if (arguments_.size() != 3 || InAggregatePass()) return TQREvElementFunction::Evaluate(result);
  TQREvResult& condition = ArgList[0];
  QREvEvaluateOperand(arguments_[0], condition);
  // A condition that is itself an error also ends here, and its own message is replaced by the one
  // about wrong arguments.
  if (condition.Kind != resBool) return WrongArguments(u"IF", result);
  QREvEvaluateOperand(arguments_[condition.booResult ? 1 : 2], result);
}

// The qualified call bypasses virtual dispatch. The cast is unchecked, so the caller must already
// know that element is a TQREvIfFunction.
void QREvEvaluateIf(TQREvElement* element, TQREvResult& result) {
  static_cast<TQREvIfFunction*>(element)->TQREvIfFunction::Evaluate(result);
}

// Used when the base class has evaluated the arguments itself; the choice then falls between two
// finished values.
void TQREvIfFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 3 || GetArgument(0).Kind != resBool) return WrongArguments(u"IF", result);
  result = GetArgument(GetArgument(0).booResult ? 1 : 2);
}

// With exactly one argument, the operand is evaluated straight into result and converted there,
// without going through the argument list. Any other count goes to the base class and ends as an
// error in Calculate.
void TQREvStrFunction::Evaluate(TQREvResult& result) {
  if (arguments_.size() != 1) return TQREvElementFunction::Evaluate(result);
  QREvEvaluateOperand(arguments_[0], result);
  // Text is refused rather than passed through, and the message of a failed operand gives way to
  // the conversion error. Calculate keeps the same rule.
  if (result.Kind == resString || result.Kind == resError) return SetErrorResult(SqrConversionError, result);
  if (result.Kind == resInt) {
    QRIntToText(result.intResult, result.StringVal);
    result.Kind = resString;
    result.IsDateTime = false;
    return;
  }
  ToText(result, result);
}

void TQREvStrFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 1) return SetErrorResult(SqrConversionError, result);
  const TQREvResult& value = GetArgument(0);
  if (value.Kind == resString || value.Kind == resError) return SetErrorResult(SqrConversionError, result);
  ToText(value, result);
}

namespace {
// UPPER, LOWER and PRETTY: one text argument; another kind gives an error carrying that argument's
// text (its message, when it is an error); another count names the function.
template <class Convert>
void TextFunction(const TQREvElementFunction& f, const Char* name, Convert convert, TQREvResult& result) {
  if (f.ArgCount() != 1) return SetErrorResult(QRFormatMessage(SqrMissingArgument, {name}), result);
  const TQREvResult& value = f.GetArgument(0);
  if (value.Kind != resString) return SetErrorResult(value.StringVal, result);
  result.SetString(convert(value.StringVal));
}
}  // namespace

void TQREvUpperFunction::Calculate(TQREvResult& result) {
  TextFunction(
      *this, u"UPPER", [](const String& s) { return AnsiUpperCase(s); }, result);
}

void TQREvLowerFunction::Calculate(TQREvResult& result) {
  TextFunction(
      *this, u"LOWER", [](const String& s) { return AnsiLowerCase(s); }, result);
}

void TQREvPrettyFunction::Calculate(TQREvResult& result) {
  TextFunction(
      *this, u"PRETTY",
      [](const String& s) {
        // The split below needs a first character: substr(1) on an empty string is out of range.
        // Otherwise "hELLO wORLD" becomes "Hello world".
        if (s.empty()) return s;
        return AnsiUpperCase(s.substr(0, 1)) + AnsiLowerCase(s.substr(1));
      },
      result);
}

void TQREvTimeFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 0) return SetErrorResult(String(), result);
  result.SetString(TimeToStr(Time()));
}

void TQREvDateFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 0) return SetErrorResult(String(), result);
  result.SetString(DateToStr(Date()));
}

// Positions count from 1, and a start below 1 is taken as 1. A range past the end is cut:
// COPY('abcdef', 5, 10) has length 6, so count becomes min(10, 6 - 5 + 1) = 2 and the result is
// 'ef'.
void TQREvCopyFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 3 || GetArgument(0).Kind != resString || GetArgument(1).Kind != resInt ||
      GetArgument(2).Kind != resInt)
    return SetErrorResult(String(), result);
  const String& text = GetArgument(0).StringVal;
  const Int64 length = static_cast<Int64>(text.size());
  Int64 start = std::max<Int64>(GetArgument(1).intResult, 1);
  Int64 count = GetArgument(2).intResult;
  // Must come before the indexing below, which needs start to lie within the text. It also covers
  // empty text, since start is at least 1.
  if (start > length || count <= 0) return result.SetString(String());
  count = std::min(count, length - start + 1);
  // Never the second half of a surrogate pair first, nor the first half last.
  if (IsLowSurrogate(text[static_cast<size_t>(start - 1)])) {
    // Start and count move together, so the end of the range stays where it was.
    ++start;
    --count;
  }
  if (count > 0 && IsHighSurrogate(text[static_cast<size_t>(start + count - 2)])) --count;
  if (count <= 0) return result.SetString(String());
  result.SetString(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

// ---- Aggregates ----

bool TQREvSumFunction::AddArgument() {
  if (ArgCount() != 1) {
    SetErrorResult(String(), SumResult);
    ResAssigned = true;
    return false;
  }
  return AddValue(GetArgument(0));
}

// The first value decides the kind of the total: a number starts it, anything else makes it an
// error that later values cannot clear. After a numeric start, text still turns it into an error,
// while a boolean or an error value is left out and reported as false.
bool TQREvSumFunction::AddValue(const TQREvResult& value) {
  if (!ResAssigned) {
    ResAssigned = true;
    if (value.IsNumeric()) {
      SumResult = value;
      return true;
    }
    // An error keeps its message, so a misspelt field says what is wrong.
    SetErrorResult(value.Kind == resError ? value.StringVal : String(), SumResult);
    return false;
  }
  if (SumResult.Kind == resError) return false;
  switch (value.Kind) {
    case resInt:
      // Past the error check the total is numeric, so one that is not an integer must be a float
      // and dblResult can be read directly.
      if (SumResult.Kind == resInt)
        QRAddInt(SumResult.intResult, value.intResult, SumResult);
      else
        SumResult.SetDouble(SumResult.dblResult + static_cast<double>(value.intResult));
      return true;
    case resDouble:
      // A float turns the total into a float instead of being cut to the integer kind.
      SumResult.SetDouble(static_cast<double>(SumResult.AsNumber()) + value.dblResult);
      return true;
    case resString:
      SetErrorResult(String(), SumResult);
      return false;
    default:
      return false;
  }
}

void TQREvSumFunction::Aggregate() { AddArgument(); }

// Shortcut for a single argument when addsInPlace_ is set. It adds without calling Aggregate, so a
// descendant that does more there, as the average does with its counter, must not have the flag
// set.
void TQREvSumFunction::AggregateArguments() {
  if (arguments_.size() != 1 || !addsInPlace_) return TQREvElementFunction::AggregateArguments();
  TQREvResult& value = ArgList[0];
  QREvEvaluateOperand(arguments_[0], value);
  // Same-kind numbers are added directly. The first value, mixed kinds and everything not numeric
  // go through AddValue, which holds the full rules.
  if (ResAssigned && value.Kind == SumResult.Kind) {
    if (value.Kind == resInt) return QRAddInt(SumResult.intResult, value.intResult, SumResult);
    if (value.Kind == resDouble) return SumResult.SetDouble(SumResult.dblResult + value.dblResult);
  }
  AddValue(value);
}

void TQREvSumFunction::Calculate(TQREvResult& result) {
  if (ResAssigned)
    result.Assign(SumResult);
  else
    result.SetInt(0);
}

// Zeroes the average as well, so a group without any values yields 0 and not the figure of the
// group before.
void TQREvAverageFunction::Reset() {
  TQREvSumFunction::Reset();
  aResult.SetDouble(0);
  Count = 0;
}

void TQREvAverageFunction::Aggregate() {
  // Only values that entered the sum are counted: a skipped boolean must not lower the average.
  if (AddArgument()) ++Count;
  if (SumResult.Kind == resError)
    SetErrorResult(SumResult.StringVal, aResult);
  else if (Count > 0)
    aResult.SetDouble(static_cast<double>(SumResult.AsNumber()) / static_cast<double>(Count));
}

void TQREvAverageFunction::Calculate(TQREvResult& result) { result.Assign(aResult); }

void TQREvCountFunction::Evaluate(TQREvResult& result) {
  EvaluateArguments();
  if (ArgCount() > 0) {
    SetErrorResult(String(SqrCountPrefix) + SqrTooManyArguments, result);
  } else {
    // Only an aggregate pass advances the counter; evaluating at other times, such as for
    // printing, reads it unchanged.
    if (InAggregatePass()) ++FCount;
    result.SetInt(FCount);
  }
  FreeArguments();
}

namespace {
// The kept value of MAX or MIN meets the next one; replaces says which order makes it the new one.
template <class Replaces>
void KeepExtreme(const TQREvElementFunction& f, TQREvResult& kept, bool& assigned, Replaces replaces) {
  if (f.ArgCount() != 1) {
    SetErrorResult(String(), kept);
    assigned = true;
    return;
  }
  const TQREvResult& value = f.GetArgument(0);
  // The first value is kept whatever its kind. If it is an error, the check below holds on to it
  // and ignores the values that follow.
  if (!assigned) {
    kept = value;
    assigned = true;
    return;
  }
  if (kept.Kind == resError) return;
  int order;
  // The order is that of the kept value against the new one: with 3 kept and 5 arriving it is
  // negative, so MAX takes the 5 and MIN stays at 3. On a tie the earlier value stays.
  if (QRCompareValues(kept, value, order)) {
    if (replaces(order)) kept = value;
  } else if (kept.IsNumeric() && value.IsNumeric()) {
    // A NaN on either side: unordered, and the newer value is kept.
    kept = value;
  }
}
}  // namespace

void TQREvMaxFunction::Aggregate() {
  KeepExtreme(*this, MaxResult, ResAssigned, [](int order) { return order < 0; });
}

void TQREvMaxFunction::Calculate(TQREvResult& result) {
  if (ResAssigned)
    result = MaxResult;
  else
    result.SetInt(0);
}

void TQREvMinFunction::Aggregate() {
  KeepExtreme(*this, MinResult, ResAssigned, [](int order) { return order > 0; });
}

void TQREvMinFunction::Calculate(TQREvResult& result) {
  if (ResAssigned)
    result = MinResult;
  else
    result.SetInt(0);
}

// ---- Logical and numeric ----

void TQREvTrue::Calculate(TQREvResult& result) {
  if (ArgCount() != 0) return SetErrorResult(SqrTooManyArguments, result);
  result.SetBool(true);
}

void TQREvFalse::Calculate(TQREvResult& result) {
  if (ArgCount() != 0) return SetErrorResult(SqrTooManyArguments, result);
  result.SetBool(false);
}

namespace {
// A float as a 64-bit integer (truncated or rounded); false when it has none (NaN, out of range).
bool FloatToInt(double value, bool round, Int64& out) {
  // The limit is 2 to the power 63, the first float above the 64-bit range. The test on the
  // absolute value also turns away exactly minus that number. out is left unset on failure, so
  // callers must check the return value.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2233720368547758e18) return false;
  out = round ? Round(value) : Trunc(value);
  return true;
}
}  // namespace

// Cuts toward zero: INT(-2.7) gives -2. A float that does not fit into 64 bits is reported as a
// wrong argument.
void TQREvIntFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 1) return WrongArguments(u"INT", result);
  const TQREvResult& value = GetArgument(0);
  Int64 integer;
  if (value.Kind == resInt)
    result.SetInt(value.intResult);
  else if (value.Kind == resDouble && FloatToInt(value.dblResult, false, integer))
    result.SetInt(integer);
  else
    WrongArguments(u"INT", result);
}

// The sign stays with the fraction: FRAC(-2.75) gives -0.75. An integer gives 0 as a float, so the
// kind of the result does not depend on the argument.
void TQREvFracFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 1) return SetErrorResult(String(), result);
  const TQREvResult& value = GetArgument(0);
  if (value.Kind == resInt)
    result.SetDouble(0);
  else if (value.Kind == resDouble)
    result.SetDouble(value.dblResult - std::trunc(value.dblResult));
  else
    SetErrorResult(String(), result);
}

void TQREvSQRTFunction::Calculate(TQREvResult& result) {
  // The order of the tests matters: the count guards the access to the argument, and the kind
  // check keeps AsNumber away from text.
  if (ArgCount() != 1 || !GetArgument(0).IsNumeric() || GetArgument(0).AsNumber() < 0)
    return SetErrorResult(SqrInvalidSqrt, result);
  result.SetDouble(std::sqrt(static_cast<double>(GetArgument(0).AsNumber())));
}

// Float operands are rounded before the division, the quotient is cut toward zero: DIV(7.6, 2) is
// 8 / 2 = 4, and DIV(-7, 2) is -3.
void TQREvDivFunction::Calculate(TQREvResult& result) {
  Int64 operands[2];
  if (ArgCount() != 2) return WrongArguments(u"DIV", result);
  for (int i = 0; i < 2; ++i) {
    const TQREvResult& value = GetArgument(i);
    if (value.Kind == resInt)
      operands[i] = value.intResult;
    else if (value.Kind != resDouble || !FloatToInt(value.dblResult, true, operands[i]))
      return WrongArguments(u"DIV", result);
  }
  // Tested after rounding, so a small float divisor counts as zero too: DIV(5, 0.3) gives this
  // error.
  if (operands[1] == 0) return SetErrorResult(SqrDivByZero, result);
  // The one quotient that leaves 64 bits.
  if (operands[0] == INT64_MIN && operands[1] == -1) return result.SetDouble(-static_cast<double>(INT64_MIN));
  result.SetInt(operands[0] / operands[1]);
}

void TQREvTypeOfFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 1) return WrongArguments(u"TypeOf", result);
  // Indexed by Kind, so the names must follow the order of that enumeration, and a new kind needs
  // a name here. An argument that failed is not passed on as an error but answered with the text
  // ERROR.
  static const Char* const names[] = {u"INTEGER", u"FLOAT", u"STRING", u"BOOLEAN", u"ERROR"};
  result.SetString(names[GetArgument(0).Kind]);
}

void TQREvFormatNumericFunction::Calculate(TQREvResult& result) {
  if (ArgCount() != 2 || GetArgument(0).Kind != resString || !GetArgument(1).IsNumeric())
    return SetErrorResult(String(), result);
  // An exception raised while formatting is turned into an error result here, so a bad mask spoils
  // this expression only and does not break off the report.
  try {
    result.SetString(FormatFloat(GetArgument(0).StringVal, static_cast<Extended>(GetArgument(1).AsNumber())));
  } catch (const Exception&) {
    SetErrorResult(SqrInvalidFormat, result);
  }
}
