// Variant: storage, type tests and names, and the conversions between kinds as the class library makes
// them (text through the locale's number and date routines).
#include "platform/rtl/Variant.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/VariantOps.h"

using VA = VariantAccess;

// ---- Storage ----

Variant::ArrayBox::ArrayBox(std::unique_ptr<ArrayData> data) : data_(std::move(data)) {}
// Copies the whole array, so two boxes never share elements. other must hold an array, because its
// pointer is dereferenced here.
Variant::ArrayBox::ArrayBox(const ArrayBox& other) : data_(std::make_unique<ArrayData>(*other.data_)) {}
Variant::ArrayBox::ArrayBox(ArrayBox&& other) noexcept = default;
Variant::ArrayBox& Variant::ArrayBox::operator=(const ArrayBox& other) {
  // The new copy is complete before the old array is released, so an exception while copying
  // leaves this box as it was.
  if (this != &other) data_ = std::make_unique<ArrayData>(*other.data_);
  return *this;
}
Variant::ArrayBox& Variant::ArrayBox::operator=(ArrayBox&& other) noexcept = default;
Variant::ArrayBox::~ArrayBox() = default;

Variant Variant::Null() { return Variant(varNull, std::monostate()); }
Variant Variant::FromDate(TDateTime v) { return Variant(varDate, v); }
// The code is widened to Int64 for storage; AsError and VarIsError narrow it back to Integer.
Variant Variant::FromError(Integer code) { return Variant(varError, static_cast<Int64>(code)); }
Variant Variant::FromObject(void* object) { return Variant(varObject, object); }
Variant VarFromDateTime(TDateTime v) { return Variant::FromDate(v); }

// Passes on both the TDateTime and the microsecond count it was computed from, so that the count
// need not be worked out again from a double.
Variant VarFromDateTimeMicros(Int64 micros) { return VA::MakeDateMicros(MicrosToDateTime(micros), micros); }

bool VarDateTimeMicros(const Variant& v, Int64& micros) { return VA::DateMicros(v, micros); }

// Prefers the count that VarDateTimeMicros finds. Anything else goes through AsDateTime, so Null
// and text that is no date raise a cast error, and Empty counts as day 0.
Int64 VarToDateTimeMicros(const Variant& v) {
  Int64 micros;
  return VarDateTimeMicros(v, micros) ? micros : DateTimeToMicros(v.AsDateTime());
}

// ---- Errors ----

void VarCastError(TVarType from, TVarType to) {
  // Throws on every call. Conversions such as DoubleValue rely on this: they end with this call
  // and have no return after it.
  throw EVariantTypeCastError(u"Could not convert variant of type (" + VarTypeAsText(from) +
                              u") into type (" + VarTypeAsText(to) + u")");
}

// For a value whose kind converts but which does not fit the target; VarCastError is for kinds or
// texts that have no reading in the target at all.
void VarOverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError(u"Overflow while converting variant of type (" + VarTypeAsText(from) +
                              u") into type (" + VarTypeAsText(to) + u")");
}

void VarInvalidOp() { throw EVariantInvalidOpError(u"Invalid variant operation"); }

void VarBadIndexError() { throw EVariantBadIndexError(u"Variant or safe array index out of bounds"); }

// ---- Type tests and names ----

TVarType VarType(const Variant& v) { return v.Type(); }
bool VarIsType(const Variant& v, TVarType type) { return v.Type() == type; }
// Compares the full type code, so an array of Integer does not match varInteger. An empty list
// gives false.
bool VarIsType(const Variant& v, std::initializer_list<TVarType> types) {
  for (TVarType t : types)
    if (v.Type() == t) return true;
  return false;
}
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
// An object variant holding a null pointer counts as clear, but Null does not.
bool VarIsClear(const Variant& v) {
  return v.IsEmpty() || (v.Type() == varObject && VA::Object(v) == nullptr);
}
bool VarIsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }
bool VarIsOrdinal(const Variant& v) { return IsIntType(v.Type()) || v.Type() == varBoolean; }
// Dates are left out, although the conversions below read them as floating-point day counts.
bool VarIsFloat(const Variant& v) {
  const TVarType t = v.Type();
  return t == varSingle || t == varDouble || t == varCurrency || t == varFMTBcd;
}
bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }
bool VarIsStr(const Variant& v) { return IsStrType(v.Type()); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsError(const Variant& v) { return v.Type() == varError; }
// code is written only when the answer is true.
bool VarIsError(const Variant& v, Integer& code) {
  if (v.Type() != varError) return false;
  code = static_cast<Integer>(VA::Signed(v));
  return true;
}
bool VarIsFMTBcd(const Variant& v) { return v.Type() == varFMTBcd; }
bool VarIsSQLTimeStamp(const Variant& v) { return v.Type() == varSQLTimeStamp; }
bool VarIsSQLTimeStampOffset(const Variant& v) { return v.Type() == varSQLTimeStampOffset; }
bool VarIsObject(const Variant& v) { return v.Type() == varObject; }
void VarClear(Variant& v) { v = Variant(); }

namespace {

// One row of kTypeNames. type carries no varArray bit, because VarTypeAsText masks the code before
// it searches.
struct TypeName {
  TVarType type;
  const Char* name;
};

// The custom kinds are named as the class library names its custom variant types.
constexpr TypeName kTypeNames[] = {
    {varEmpty, u"Empty"},
    {varNull, u"Null"},
    {varSmallint, u"Smallint"},
    {varInteger, u"Integer"},
    {varSingle, u"Single"},
    {varDouble, u"Double"},
    {varCurrency, u"Currency"},
    {varDate, u"Date"},
    {varOleStr, u"OleStr"},
    {varDispatch, u"Dispatch"},
    {varError, u"Error"},
    {varBoolean, u"Boolean"},
    {varVariant, u"Variant"},
    {varUnknown, u"Unknown"},
    {varShortInt, u"ShortInt"},
    {varByte, u"Byte"},
    {varWord, u"Word"},
    {varLongWord, u"LongWord"},
    {varInt64, u"Int64"},
    {varUInt64, u"UInt64"},
    {varString, u"String"},
    {varUString, u"UnicodeString"},
    {varFMTBcd, u"FMTBcdVariantType"},
    {varSQLTimeStamp, u"SQLTimeStampVariantType"},
    {varSQLTimeStampOffset, u"SQLTimeStampOffsetVariantType"},
    {varObject, u"ObjectVariantType"},
};

}  // namespace

String VarTypeAsText(TVarType type) {
  const TVarType base = type & varTypeMask;
  // The hex form stands when no row matches, so an unlisted code still gets a name: 0x7F reads
  // "$007F". A listed one is replaced in the loop, and an array of Integer becomes "Array
  // Integer".
  String name = u"$" + IntToHex(static_cast<Integer>(base), 4);
  for (const TypeName& n : kTypeNames)
    if (n.type == base) name = n.name;
  if (type & varArray) name = u"Array " + name;
  return name;
}

// ---- Conversions ----

namespace {

// Text that is a Boolean word ("True", "False") converts to numbers as -1 and 0, as the class library
// lets it. Numeric text is no such word: it must not turn into -1 when it is merely out of range.
bool BoolText(const String& s, Int64& value) {
  bool b;
  Extended x;
  // TryStrToBool accepts numbers as well as words, so the float test has to turn numbers away
  // first. value stays untouched on false.
  if (TryStrToFloat(s, x) || !TryStrToBool(s, b)) return false;
  value = b ? -1 : 0;
  return true;
}

// A float rounded halves to even into [min, max]; NaN, infinities and values outside overflow.
__int128 RoundedInRange(long double x, TVarType from, TVarType to, __int128 min, __int128 max) {
  // The half on each side lets through values that may still round into range: for an Integer,
  // -2147483648.5 rounds to the even -2147483648 and is accepted. Testing before the cast matters,
  // since converting a NaN or a float too large for __int128 is undefined.
  if (!std::isfinite(x) || x < static_cast<long double>(min) - 0.5L ||
      x > static_cast<long double>(max) + 0.5L)
    VarOverflowError(from, to);
  const long double r = std::nearbyint(x);  // the default rounding mode: halves to even
  // Catches what the rounding pushed out: 2147483647.5 passes the first test but rounds to
  // 2147483648.
  if (r < static_cast<long double>(min) || r > static_cast<long double>(max)) VarOverflowError(from, to);
  return static_cast<__int128>(r);
}

// The integer value of any kind, checked against [min, max] with `to` named in the errors.
__int128 IntegerValue(const Variant& v, TVarType to, __int128 min, __int128 max) {
  // Null must have been refused by the caller through CheckNotNull; here it would not be read as
  // zero. r is 128 bits wide, so the ranges of both Int64 and UInt64 fit and one check at the end
  // serves every target.
  const TVarType t = v.Type();
  __int128 r;
  if (t == varEmpty) {
    r = 0;
  } else if (IsIntType(t) || t == varBoolean) {
    r = IntegerOf(v);
  } else if (IsFloatStoredType(t)) {
    r = RoundedInRange(VA::Float(v), t, to, min, max);
  } else if (t == varCurrency) {
    r = VA::Money(v).ToInt64();
  } else if (t == varFMTBcd) {
    // The BCD routine's own overflow is turned into the variant one, so callers see the same
    // exception whatever the source kind.
    try {
      r = BcdToInteger(VA::Bcd(v));
    } catch (const EBcdOverflowException&) {
      VarOverflowError(t, to);
    }
  } else if (IsStrType(t)) {
    // Integer text is tried first because it needs no rounding. Boolean words come next, and the
    // float reading last: it rounds fractions and also takes integers too large for Int64 that may
    // still fit a UInt64.
    const String s = StrValue(v);
    Int64 i;
    Extended x;
    if (TryStrToInt64(s, i) || BoolText(s, i))
      r = i;
    else if (TryStrToFloat(s, x))
      r = RoundedInRange(x, t, to, min, max);
    else
      VarCastError(t, to);
  } else if (IsStampType(t)) {
    // A stamp is taken as a day count and rounded, so noon or later can give the next day: 1.75
    // becomes 2.
    r = RoundedInRange(v.AsDateTime(), t, to, min, max);
  } else {
    VarCastError(t, to);
  }
  // Branches that did not check the range themselves are caught here. The text "True" asked for as
  // a Byte arrives as -1 and overflows.
  if (r < min || r > max) VarOverflowError(t, to);
  return r;
}

// The range comes from T, while `to` only names the target in errors, so the two must agree:
// SmallInt goes with varSmallint and allows -32768 to 32767.
template <class T>
T IntegerAs(const Variant& v, TVarType to) {
  return static_cast<T>(IntegerValue(v, to, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Dates and stamps come out as day counts. Text is read only as a number or a Boolean word, never
// as a date, so AsDateTime and the stamp conversions parse their text before they turn to this
// function.
double DoubleValue(const Variant& v, TVarType to) {
  const TVarType t = v.Type();
  if (t == varEmpty) return 0;
  if (IsIntType(t) || t == varBoolean) return static_cast<double>(IntegerOf(v));
  if (IsFloatStoredType(t)) return VA::Float(v);
  if (t == varCurrency) return VA::Money(v).ToDouble();
  if (t == varFMTBcd) return BcdToDouble(VA::Bcd(v));
  if (IsStrType(t)) {
    const String s = StrValue(v);
    double x;
    Int64 b;
    if (TryStrToFloat(s, x)) return x;
    if (BoolText(s, b)) return static_cast<double>(b);
    VarCastError(t, to);
  }
  if (t == varSQLTimeStamp) return SQLTimeStampToDateTime(VA::Stamp(v));
  if (t == varSQLTimeStampOffset) return SQLTimeStampOffsetToDateTime(VA::StampOffset(v));
  VarCastError(t, to);
}

// Rounds a single's value to the 7 digits it holds, so 0.1f reads "0,1" and not its binary expansion.
TFloatRec SingleDigits(float x) {
  TFloatRec rec = FloatToDecimal(x);
  // 0.1f is stored as 0.100000001490116..., whose first seven digits are 0.1000000, so just 0.1 is
  // left.
  RoundDecimalHalfEven(rec, 7, 9999);
  return rec;
}

// Only Null is refused. Empty passes, and the callers turn it into zero, false or a null stamp.
void CheckNotNull(const Variant& v, TVarType to) {
  if (v.IsNull()) VarCastError(varNull, to);
}

}  // namespace

// Fractions round halves to even: 2.5 gives 2 and 3.5 gives 4. A double of 3e9 raises the overflow
// error.
Integer Variant::AsInteger() const {
  CheckNotNull(*this, varInteger);
  return IntegerAs<Integer>(*this, varInteger);
}

Int64 Variant::AsInt64() const {
  CheckNotNull(*this, varInt64);
  return IntegerAs<Int64>(*this, varInt64);
}

// Negative values overflow instead of wrapping round: -1 raises an error.
UInt64 Variant::AsUInt64() const {
  CheckNotNull(*this, varUInt64);
  return IntegerAs<UInt64>(*this, varUInt64);
}

Double Variant::AsDouble() const {
  CheckNotNull(*this, varDouble);
  return DoubleValue(*this, varDouble);
}

Single Variant::AsSingle() const {
  CheckNotNull(*this, varSingle);
  // Text goes to the float overload first. What that refuses falls through to DoubleValue, which
  // still takes Boolean words and raises the cast error for other text.
  if (IsStrType(type_)) {
    float x;
    if (TryStrToFloat(StrValue(*this), x)) return x;
  }
  const double d = DoubleValue(*this, varSingle);
  // Infinities and NaN pass into the single unchanged; a finite 1e39 is beyond FLT_MAX and raises.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) VarOverflowError(type_, varSingle);
  return static_cast<Single>(d);
}

Currency Variant::AsCurrency() const {
  CheckNotNull(*this, varCurrency);
  const TVarType t = type_;
  // The Currency routines report overflow with exceptions of their own, which the handlers below
  // turn into the variant overflow error.
  try {
    if (t == varEmpty) return Currency();
    if (t == varCurrency) return VA::Money(*this);
    // Must come before the general integer branch: its cast to Int64 would make values from 2^63
    // on negative.
    if (t == varUInt64) return Currency(VA::Unsigned(*this));
    if (IsIntType(t) || t == varBoolean) return Currency(static_cast<Int64>(IntegerOf(*this)));
    if (t == varFMTBcd) {
      Currency c;
      if (!BcdToCurr(VA::Bcd(*this), c)) VarOverflowError(t, varCurrency);
      return c;
    }
    if (IsStrType(t)) {
      const String s = StrValue(*this);
      Currency c;
      Int64 b;
      if (TryStrToCurr(s, c)) return c;
      if (BoolText(s, b)) return Currency(b);
      Extended x;
      // Text that is a number and yet was refused by TryStrToCurr is reported as an overflow; only
      // text that is no number gets the cast error.
      if (TryStrToFloat(s, x)) VarOverflowError(t, varCurrency);
      VarCastError(t, varCurrency);
    }
    // Floats, dates and stamps arrive here. Kinds without a numeric reading get their cast error
    // from DoubleValue.
    return Currency::FromDouble(DoubleValue(*this, varCurrency));
  } catch (const EIntOverflow&) {
    VarOverflowError(t, varCurrency);
  } catch (const EOverflow&) {
    VarOverflowError(t, varCurrency);
  }
}

bool Variant::AsBoolean() const {
  CheckNotNull(*this, varBoolean);
  const TVarType t = type_;
  if (t == varEmpty) return false;
  if (t == varBoolean) return VA::Bool(*this);
  if (IsIntType(t)) return IntegerOf(*this) != 0;
  // Nothing is rounded before the test, so 0.1 is true, and so is NaN, which compares unequal to
  // 0.
  if (IsFloatStoredType(t)) return VA::Float(*this) != 0;
  // Looks at the stored Value itself, so an amount of 0.0001 is already true.
  if (t == varCurrency) return VA::Money(*this).Value != 0;
  if (t == varFMTBcd) return !IsBcdZero(VA::Bcd(*this));
  if (IsStrType(t)) {
    bool b;
    if (TryStrToBool(StrValue(*this), b)) return b;
  }
  // Reached by text that TryStrToBool refuses and by kinds with no Boolean reading, SQL time
  // stamps among them.
  VarCastError(t, varBoolean);
}

// Null raises here; VarToStr is the variant of this call that gives "" for it.
String Variant::AsString() const {
  const TVarType t = type_;
  switch (t) {
    case varEmpty:
      return String();
    case varNull:
      // The call throws, so control does not run on into the Boolean case.
      VarCastError(t, varUString);
    case varBoolean:
      return BoolToStr(VA::Bool(*this), true);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
      // Signed and unsigned kinds are read through different accessors. A new integer kind belongs
      // in the group that matches how VarAsType stores it, Int64 or UInt64.
      return IntToStr(static_cast<long long>(VA::Signed(*this)));
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
      return IntToStr(static_cast<unsigned long long>(VA::Unsigned(*this)));
    case varSingle:
      // FloatToStr would show the digits of the widened double; SingleDigits first cuts the value
      // to the seven digits a single holds.
      return DecimalToStrF(SingleDigits(static_cast<float>(VA::Float(*this))), ffGeneral, 7, 0,
                           FormatSettings);
    case varDouble:
      return FloatToStr(VA::Float(*this));
    case varDate:
      return DateTimeToStr(VA::Float(*this));
    case varCurrency:
      return CurrToStr(VA::Money(*this));
    case varUString:
    case varOleStr:
      return VA::Text(*this);
    case varString:
      return AnsiToString(VA::Ansi(*this));
    case varFMTBcd:
      return BcdToStr(VA::Bcd(*this));
    case varSQLTimeStamp:
      return SQLTimeStampToStr(String(), VA::Stamp(*this));
    case varSQLTimeStampOffset:
      return SQLTimeStampOffsetToStr(String(), VA::StampOffset(*this));
    default:
      // Arrays, objects and error codes have no text form and end here.
      VarCastError(t, varUString);
  }
}

AnsiString Variant::AsAnsiString() const {
  // ANSI text is returned as stored, without a trip through UTF-16 and back.
  if (type_ == varString) return VA::Ansi(*this);
  // Tested before AsString so that the error names varString as the target and not varUString.
  if (type_ == varNull) VarCastError(varNull, varString);
  return StringToAnsi(AsString());
}

TDateTime Variant::AsDateTime() const {
  CheckNotNull(*this, varDate);
  // Text has to read as a date and time; there is no second try as a day number. Other kinds are
  // day counts, so the integer 2 is 1 January 1900.
  if (IsStrType(type_)) {
    TDateTime d;
    if (TryStrToDateTime(StrValue(*this), d)) return d;
    VarCastError(type_, varDate);
  }
  return DoubleValue(*this, varDate);
}

TBcd Variant::AsBcd() const {
  CheckNotNull(*this, varFMTBcd);
  const TVarType t = type_;
  try {
    if (t == varEmpty) return TBcd();
    if (t == varFMTBcd) return VA::Bcd(*this);
    if (t == varCurrency) return CurrencyToBcd(VA::Money(*this));
    // Goes through decimal text because the integer branch below casts to Int64, which cannot hold
    // the upper half of the range.
    if (t == varUInt64) return StrToBcd(IntToStr(static_cast<unsigned long long>(VA::Unsigned(*this))));
    if (IsIntType(t) || t == varBoolean) return IntegerToBcd(static_cast<Int64>(IntegerOf(*this)));
    // Must precede the general float branch, or 0.1f would be converted from its widened value
    // instead of from the digits 0.1.
    if (t == varSingle) return DecimalToBcd(SingleDigits(static_cast<float>(VA::Float(*this))));
    if (IsFloatStoredType(t)) return DoubleToBcd(VA::Float(*this));
    if (IsStrType(t)) {
      const String s = StrValue(*this);
      TBcd b;
      Int64 i;
      if (TryStrToBcd(s, b)) return b;
      // A Boolean word gives -1 or 0, as in the other numeric conversions.
      if (BoolText(s, i)) return IntegerToBcd(i);
      StrToBcd(s);  // raises the overflow for too many digits; other bad text falls through
    }
  } catch (const EBcdOverflowException&) {
    VarOverflowError(t, varFMTBcd);
  } catch (const EConvertError&) {
  }
  // Reached when no branch took the kind, and also after a swallowed EConvertError, so malformed
  // text ends as a cast error.
  VarCastError(t, varFMTBcd);
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
  CheckNotNull(*this, varSQLTimeStamp);
  const TVarType t = type_;
  // Empty becomes the null stamp, while AsDateTime makes it day 0.
  if (t == varEmpty) return NullSQLTimeStamp;
  if (t == varSQLTimeStamp) return VA::Stamp(*this);
  if (t == varSQLTimeStampOffset) return SQLTimeStampOffsetToSQLTimeStamp(VA::StampOffset(*this));
  if (IsStrType(t)) {
    TSQLTimeStamp ts;
    if (TryStrToSQLTimeStamp(StrValue(*this), ts)) return ts;
    VarCastError(t, varSQLTimeStamp);
  }
  // Without this test DoubleValue would turn a Boolean into a day number and so into a date.
  // AsDateTime makes no such exception.
  if (t == varBoolean) VarCastError(t, varSQLTimeStamp);
  // Numbers and dates are both taken as day counts.
  return DateTimeToSQLTimeStamp(DoubleValue(*this, varSQLTimeStamp));
}

TSQLTimeStampOffset Variant::AsSQLTimeStampOffset() const {
  CheckNotNull(*this, varSQLTimeStampOffset);
  const TVarType t = type_;
  if (t == varEmpty) return NullSQLTimeStampOffset;
  if (t == varSQLTimeStampOffset) return VA::StampOffset(*this);
  // Refused for the same reason as in AsSQLTimeStamp: a Boolean would pass as a day number.
  if (t == varBoolean) VarCastError(t, varSQLTimeStampOffset);
  // A stamp without a zone, and any date, is the machine's local time.
  TSQLTimeStamp ts;
  if (t == varSQLTimeStamp) {
    ts = VA::Stamp(*this);
  } else if (IsStrType(t)) {
    // Text is parsed as a stamp without a zone and then shares the path of varSQLTimeStamp below.
    if (!TryStrToSQLTimeStamp(StrValue(*this), ts)) VarCastError(t, varSQLTimeStampOffset);
  } else {
    return DateTimeToSQLTimeStampOffset(DoubleValue(*this, varSQLTimeStampOffset));
  }
  // A null stamp maps straight to the null offset stamp and is not sent through TDateTime as if it
  // were a moment.
  if (ts == NullSQLTimeStamp) return NullSQLTimeStampOffset;
  return DateTimeToSQLTimeStampOffset(SQLTimeStampToDateTime(ts));
}

void* Variant::AsObject() const {
  // Null gives nullptr here instead of the cast error that the numeric and date conversions raise.
  if (type_ == varEmpty || type_ == varNull) return nullptr;
  if (type_ != varObject) VarCastError(type_, varObject);
  return VA::Object(*this);
}

Integer Variant::AsError() const {
  // Accepts error variants only; even Empty and plain integers raise.
  if (type_ != varError) VarCastError(type_, varError);
  return static_cast<Integer>(VA::Signed(*this));
}

String VarToStr(const Variant& v) { return v.IsNull() ? String() : v.AsString(); }
// The default stands in for Null only. Empty still gives "".
String VarToStrDef(const Variant& v, const String& defaultValue) {
  return v.IsNull() ? defaultValue : v.AsString();
}
String VarToWideStr(const Variant& v) { return VarToStr(v); }
String VarToWideStrDef(const Variant& v, const String& defaultValue) { return VarToStrDef(v, defaultValue); }
TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
TBcd VarToBcd(const Variant& v) { return v.AsBcd(); }
TSQLTimeStamp VarToSQLTimeStamp(const Variant& v) { return v.AsSQLTimeStamp(); }
TSQLTimeStampOffset VarToSQLTimeStampOffset(const Variant& v) { return v.AsSQLTimeStampOffset(); }

Variant VarAsType(const Variant& v, TVarType type) {
  const TVarType from = v.Type();
  // Returning the value itself also serves arrays asked for in their own type, which the array
  // test below would refuse.
  if (type == from || type == varVariant) return v;
  if (type == varEmpty) return Variant();
  // Array conversions are not done element by element: once the cases above are past, an array on
  // either side is an error.
  if ((type & varArray) || v.IsArray()) VarCastError(from, type);
  if (type == varNull) {
    // Only Empty can become Null; Null to Null has already returned above.
    if (from != varEmpty) VarCastError(from, type);
    return Variant::Null();
  }
  // From here on Null raises for every target. That includes varObject, although AsObject alone
  // would answer nullptr.
  CheckNotNull(v, type);
  switch (type) {
    case varSmallint:
      // IntegerAs checks the narrow range first, and the value is then stored widened to Int64
      // under its own type code. The unsigned kinds below do the same with UInt64.
      return VA::Make(type, static_cast<Int64>(IntegerAs<SmallInt>(v, type)));
    case varInteger:
      return VA::Make(type, static_cast<Int64>(IntegerAs<Integer>(v, type)));
    case varShortInt:
      return VA::Make(type, static_cast<Int64>(IntegerAs<ShortInt>(v, type)));
    case varInt64:
      return VA::Make(type, IntegerAs<Int64>(v, type));
    case varByte:
      return VA::Make(type, static_cast<UInt64>(IntegerAs<Byte>(v, type)));
    case varWord:
      return VA::Make(type, static_cast<UInt64>(IntegerAs<Word>(v, type)));
    case varLongWord:
      return VA::Make(type, static_cast<UInt64>(IntegerAs<LongWord>(v, type)));
    case varUInt64:
      return VA::Make(type, IntegerAs<UInt64>(v, type));
    case varSingle:
      return Variant(v.AsSingle());
    case varDouble:
      return Variant(v.AsDouble());
    case varDate:
      return Variant::FromDate(v.AsDateTime());
    case varCurrency:
      return Variant(v.AsCurrency());
    case varBoolean:
      return Variant(v.AsBoolean());
    case varUString:
      return Variant(v.AsString());
    case varOleStr:
      // Made with an explicit type code, because a Variant built directly from a String is the
      // varUString result above.
      return VA::Make(type, v.AsString());
    case varString:
      return Variant(v.AsAnsiString());
    case varFMTBcd:
      return Variant(v.AsBcd());
    case varSQLTimeStamp:
      return Variant(v.AsSQLTimeStamp());
    case varSQLTimeStampOffset:
      return Variant(v.AsSQLTimeStampOffset());
    case varObject:
      return Variant::FromObject(v.AsObject());
    case varError:
      return Variant::FromError(v.AsError());
    case varDispatch:
    case varUnknown:
      // No value converts to an interface kind; one that already has the type was returned at the
      // top.
      VarCastError(from, type);
    default:
      // An unknown target code gets its own exception, which tells a bad request from a value that
      // will not convert.
      throw EVariantBadVarTypeError(u"Invalid variant type");
  }
}

// ---- FMTBcd and SQL time stamps ----

Variant VarFMTBcdCreate(const TBcd& value) { return Variant(value); }

// The text is parsed in full first, and NormalizeBcd then fits the result to precision and scale.
Variant VarFMTBcdCreate(const String& value, Word precision, Word scale) {
  TBcd b;
  NormalizeBcd(StrToBcd(value), b, precision, scale);
  return Variant(b);
}

Variant VarFMTBcdCreate(double value, Word precision, Word scale) {
  TBcd b;
  NormalizeBcd(DoubleToBcd(value), b, precision, scale);
  return Variant(b);
}

Variant VarSQLTimeStampCreate(const TSQLTimeStamp& value) { return Variant(value); }
// The value is a day count, converted as AsSQLTimeStamp does for numbers and dates.
Variant VarSQLTimeStampCreate(TDateTime value) { return Variant(DateTimeToSQLTimeStamp(value)); }
Variant VarSQLTimeStampCreate(const String& value) { return Variant(StrToSQLTimeStamp(value)); }
Variant VarSQLTimeStampOffsetCreate(const TSQLTimeStampOffset& value) { return Variant(value); }
// A TDateTime carries no zone, so it is taken as the machine's local time, as in
// AsSQLTimeStampOffset.
Variant VarSQLTimeStampOffsetCreate(TDateTime value) { return Variant(DateTimeToSQLTimeStampOffset(value)); }
