// Variant arithmetic, logic and comparison: the class library's promotion and Null rules, with a
// "not comparable" answer for values that share no kind.
#include "platform/rtl/VariantOps.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

using VA = VariantAccess;

namespace {

// Division has no entry because operator/ works in doubles for every kind and never enters
// Arithmetic.
enum class Op { Add, Sub, Mul };

// Arrays, object references and error codes take part in no arithmetic.
void CheckOperand(const Variant& v) {
  // Callers run this before their Null test, so an array combined with Null raises instead of
  // giving Null.
  const TVarType t = v.Type();
  if (v.IsArray() || t == varObject || t == varError) VarInvalidOp();
}

[[noreturn]] void Overflow() { throw EVariantOverflowError(u"Variant overflow"); }

bool IsWide(TVarType t) { return t == varInt64 || t == varUInt64; }

// The kind of an integer result: Integer while 32-bit operands fit, Int64 otherwise, UInt64 when both
// operands are unsigned and an Int64 cannot hold it (or an UInt64 operand keeps it unsigned).
Variant FitInteger(__int128 r, TVarType ta, TVarType tb) {
  // The operand kinds set the smallest result kind and the value may widen it: Byte 200 + Byte 100
  // gives Integer 300, Integer 2147483647 + 1 gives Int64 2147483648, and Int64 1 + 1 stays Int64.
  const bool wide = IsWide(ta) || IsWide(tb);
  const bool unsignedOperands = IsUnsignedIntType(ta) && IsUnsignedIntType(tb);
  const bool fitsUInt64 = r >= 0 && r <= static_cast<__int128>(std::numeric_limits<UInt64>::max());
  const bool fitsInt64 = r >= std::numeric_limits<Int64>::min() && r <= std::numeric_limits<Int64>::max();
  if (!wide && r >= std::numeric_limits<Integer>::min() && r <= std::numeric_limits<Integer>::max())
    return Variant(static_cast<Integer>(r));
  // Tested before Int64 so that small UInt64 results stay unsigned. UInt64 5 - LongWord 7 is -2,
  // fails this test and becomes an Int64.
  if (unsignedOperands && (ta == varUInt64 || tb == varUInt64) && fitsUInt64)
    return Variant(static_cast<UInt64>(r));
  if (fitsInt64) return Variant(static_cast<Int64>(r));
  // Reached by results above the Int64 maximum from narrower unsigned operands: 4294967295 *
  // 4294967295 as LongWords is 18446744065119617025, which only UInt64 holds. With a signed
  // operand such a result raises.
  if (unsignedOperands && fitsUInt64) return Variant(static_cast<UInt64>(r));
  Overflow();
}

// A float result that ran out of range although its operands did not.
double CheckFloat(double r, double x, double y) {
  // Only an infinity made by the operation itself raises. One that came in with an operand is
  // passed on, as is NaN.
  if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) throw EOverflow(u"Floating point overflow");
  return r;
}

double Apply(Op op, double x, double y) {
  switch (op) {
    case Op::Add:
      return CheckFloat(x + y, x, y);
    case Op::Sub:
      return CheckFloat(x - y, x, y);
    case Op::Mul:
      return CheckFloat(x * y, x, y);
  }
  return 0;
}

Variant Concat(const Variant& a, const Variant& b) {
  // Two 8-bit texts stay 8-bit; a mixed pair goes through UTF-16 and gives a varUString.
  if (a.Type() == varString && b.Type() == varString) return Variant(VA::Ansi(a) + VA::Ansi(b));
  return Variant(StrValue(a) + StrValue(b));
}

// The kinds whose zero Empty can take on. Time stamps are left out, so Empty beside a stamp
// becomes the integer 0 and moves it by no days.
bool IsNumberType(TVarType t) {
  return IsIntType(t) || t == varSingle || t == varDouble || t == varCurrency || t == varDate ||
         t == varFMTBcd;
}

// Brings text and Empty to a number for arithmetic with `other`: text becomes a Double (a decimal
// beside a decimal), Empty the zero of the other's kind.
Variant NumericOperand(const Variant& v, const Variant& other) {
  // Beside text Empty also becomes the integer 0, so Empty - "5" is 0 - 5.0 and gives the Double
  // -5.
  if (v.IsEmpty()) return IsNumberType(other.Type()) ? VarAsType(v, other.Type()) : Variant(0);
  if (!VarIsStr(v)) return v;
  // Text goes straight to a decimal here, because a detour through Double would round a value such
  // as "0.1" to binary first.
  if (other.Type() == varFMTBcd) return Variant(v.AsBcd());
  return Variant(v.AsDouble());
}

TDateTime StampMoment(const Variant& v) {
  return v.Type() == varSQLTimeStamp ? SQLTimeStampToDateTime(VA::Stamp(v))
                                     : SQLTimeStampOffsetToDateTime(VA::StampOffset(v));
}

// A time stamp moved by a number of days keeps its kind (and its zone); stamp - stamp is their distance.
Variant StampArithmetic(Op op, const Variant& a, const Variant& b) {
  const bool stampA = IsStampType(a.Type()), stampB = IsStampType(b.Type());
  // This case has to precede the check below, which turns down two stamps. The stamps may be of
  // different kinds, since both are reduced to a TDateTime; the result is a Double in days.
  if (op == Op::Sub && stampA && stampB) return Variant(StampMoment(a) - StampMoment(b));
  // What remains valid is stamp + number, number + stamp and stamp - number. A product, a sum of
  // two stamps and number - stamp have no meaning as a moment.
  if (op == Op::Mul || stampA == stampB || (op == Op::Sub && stampB)) VarInvalidOp();
  const Variant& stamp = stampA ? a : b;
  // The other operand counts days, so subtracting 0.5 moves the stamp back twelve hours.
  const double days = (stampA ? b : a).AsDouble();
  const double sign = op == Op::Sub ? -1 : 1;
  if (stamp.Type() == varSQLTimeStamp)
    return Variant(DateTimeToSQLTimeStamp(SQLTimeStampToDateTime(VA::Stamp(stamp)) + sign * days));
  const TSQLTimeStampOffset& ts = VA::StampOffset(stamp);
  // The days are added to the stamp without its offset, and the same offset hours and minutes are
  // then put back, so the result stays in the zone it started in.
  const TDateTime wall = SQLTimeStampToDateTime(SQLTimeStampOffsetToSQLTimeStamp(ts));
  return Variant(DateTimeToSQLTimeStampOffset(wall + sign * days, ts.TimeZoneHour, ts.TimeZoneMinute));
}

Variant CurrencyArithmetic(Op op, const Variant& a, const Variant& b) {
  try {
    if (a.Type() == varCurrency && b.Type() == varCurrency) {
      const Currency x = VA::Money(a), y = VA::Money(b);
      return Variant(op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y);
    }
    // The integer multiplies the money directly instead of being made a Currency first, so it need
    // not lie within Currency's own range. Either side may be the money.
    if (op == Op::Mul) {
      const bool moneyA = a.Type() == varCurrency;
      return Variant(CurrencyMulInt(moneyA ? VA::Money(a) : VA::Money(b), (moneyA ? b : a).AsInt64()));
    }
    // For sums and differences both sides must be Currency, so here the integer is converted and
    // has to fit.
    const Currency x = a.AsCurrency(), y = b.AsCurrency();
    return Variant(op == Op::Add ? x + y : x - y);
  } catch (const EIntOverflow&) {
    // An overflow in Currency's arithmetic and one in converting an operand reach the caller as
    // the same Variant overflow.
    Overflow();
  } catch (const EVariantOverflowError&) {
    Overflow();
  }
}

// Settles Null, Empty and text first, then tests the kinds from the strongest down: time stamp,
// date, FMTBcd, Single and Double, Currency, integer. The first kind found on either side decides
// the result, so the order of the tests is the promotion rule: FMTBcd + Double is an FMTBcd, but
// Currency + Double is a Double.
Variant Arithmetic(Op op, const Variant& a, const Variant& b) {
  CheckOperand(a);
  CheckOperand(b);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (a.IsEmpty() && b.IsEmpty()) return Variant();
  // Only addition joins text: "1" + "2" is "12", while "5" - "2" passes on to NumericOperand and
  // gives the Double 3. Empty beside text returns the text itself, with its 8-bit or UTF-16 kind
  // unchanged.
  if (op == Op::Add && (VarIsStr(a) || a.IsEmpty()) && (VarIsStr(b) || b.IsEmpty())) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return Concat(a, b);
  }
  // Each side is converted by looking at the original other side, not at its converted form, so
  // swapping the operands leads to the same pair of kinds.
  const Variant x = NumericOperand(a, b), y = NumericOperand(b, a);
  const TVarType tx = x.Type(), ty = y.Type();
  // Stamps are tested before dates, so a date beside a stamp is taken as its number of days.
  if (IsStampType(tx) || IsStampType(ty)) return StampArithmetic(op, x, y);
  if (tx == varDate || ty == varDate) {
    const double r = Apply(op, x.AsDouble(), y.AsDouble());
    // A difference of two dates is a span and a product is no date, so both are plain Doubles.
    // Everything else here, number - date included, is a date again.
    if (op == Op::Mul || (tx == varDate && ty == varDate && op == Op::Sub)) return Variant(r);
    return Variant::FromDate(r);
  }
  if (tx == varFMTBcd || ty == varFMTBcd) {
    const TBcd p = x.AsBcd(), q = y.AsBcd();
    TBcd r;
    if (op == Op::Add)
      BcdAdd(p, q, r);
    else if (op == Op::Sub)
      BcdSubtract(p, q, r);
    else
      BcdMultiply(p, q, r);
    return Variant(r);
  }
  // Only two Singles give a Single; a Single beside an Integer or a Double falls to the next test
  // and gives a Double.
  if (tx == varSingle && ty == varSingle) {
    const double r = Apply(op, VA::Float(x), VA::Float(y));
    // The work is done in double, so the narrower range needs its own test: 3e38 + 3e38 is a fine
    // double but above FLT_MAX, and raises instead of becoming infinity in the cast.
    if (std::fabs(r) > FLT_MAX && std::isfinite(r)) throw EOverflow(u"Floating point overflow");
    return Variant(static_cast<float>(r));
  }
  if (tx == varSingle || tx == varDouble || ty == varSingle || ty == varDouble)
    return Variant(Apply(op, x.AsDouble(), y.AsDouble()));
  if (tx == varCurrency || ty == varCurrency) return CurrencyArithmetic(op, x, y);
  // Integers and Booleans.
  const __int128 p = IntegerOf(x), q = IntegerOf(y);
  return FitInteger(op == Op::Add ? p + q : op == Op::Sub ? p - q : p * q, tx, ty);
}

// An integer operand of div, mod and the bitwise operations: floats rounded, text parsed.
__int128 IntegerOperand(const Variant& v) {
  // Integers are read directly because AsInt64 would raise for a UInt64 above the Int64 maximum.
  if (IsIntType(v.Type()) || v.Type() == varBoolean) return IntegerOf(v);
  return v.AsInt64();
}

enum class Logic { And, Or, Xor };

// A number is not in this list, so a Boolean beside a number is combined bit by bit as integers.
bool BooleanOperand(const Variant& v) { return v.Type() == varBoolean || VarIsStr(v) || v.IsEmpty(); }

Variant LogicOp(Logic op, const Variant& a, const Variant& b) {
  CheckOperand(a);
  CheckOperand(b);
  // Null wins even where the other side would settle the answer: False and Null is Null, not
  // False.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  if (a.IsEmpty() && b.IsEmpty()) return Variant();
  // Booleans, and text or Empty beside a Boolean, combine as truth values.
  if ((a.Type() == varBoolean || b.Type() == varBoolean) && BooleanOperand(a) && BooleanOperand(b)) {
    // Both sides are converted before they are combined, so text that is no truth value raises
    // even when the other side alone would decide.
    const bool x = a.AsBoolean(), y = b.AsBoolean();
    return Variant(op == Logic::And ? x && y : op == Logic::Or ? x || y : x != y);
  }
  // On integers the operation is bitwise: 6 and 3 give 2 with And, 7 with Or and 5 with Xor.
  // FitInteger then picks the kind by the same rules as for arithmetic.
  const __int128 x = IntegerOperand(a), y = IntegerOperand(b);
  const __int128 r = op == Logic::And ? x & y : op == Logic::Or ? x | y : x ^ y;
  return FitInteger(r, a.Type(), b.Type());
}

// ---- Comparison ----

enum class Order { Less, Equal, Greater, Unordered };

template <class T>
Order OrderOf(const T& x, const T& y) {
  // Equality is tested as well instead of being assumed when neither side is less: with NaN all
  // three tests fail, and that is how Unordered comes about.
  if (x < y) return Order::Less;
  if (y < x) return Order::Greater;
  if (x == y) return Order::Equal;
  return Order::Unordered;  // NaN
}

Order OrderOfSign(int c) { return c < 0 ? Order::Less : c > 0 ? Order::Greater : Order::Equal; }

// Unicode text is compared in place; only 8-bit text is converted first.
Order CompareStrings(const Variant& a, const Variant& b) {
  // Equal 8-bit texts are settled here without converting either of them.
  if (a.Type() == varString && b.Type() == varString && VA::Ansi(a) == VA::Ansi(b)) return Order::Equal;
  // These must outlive x and y, which refer either to them or to the text inside the variants.
  String convertedA, convertedB;
  const String& x = a.Type() == varString ? (convertedA = AnsiToString(VA::Ansi(a))) : VA::Text(a);
  const String& y = b.Type() == varString ? (convertedB = AnsiToString(VA::Ansi(b))) : VA::Text(b);
  if (x == y) return Order::Equal;
  return OrderOfSign(AnsiCompareStr(x, y));
}

// Integers, Booleans (True is -1), Currency and floats: exactly where both sides are exact, else as
// doubles, which is how a Currency or a Single meets a Double.
Order CompareNumbers(const Variant& a, const Variant& b) {
  const TVarType ta = a.Type(), tb = b.Type();
  // A decimal on either side makes the comparison decimal, so the other value is converted and
  // never the decimal rounded to a Double.
  if (ta == varFMTBcd || tb == varFMTBcd) return OrderOfSign(BcdCompare(a.AsBcd(), b.AsBcd()));
  const bool intA = IsIntType(ta) || ta == varBoolean, intB = IsIntType(tb) || tb == varBoolean;
  if (intA && intB) return OrderOf(IntegerOf(a), IntegerOf(b));
  const bool moneyA = ta == varCurrency || intA, moneyB = tb == varCurrency || intB;
  if (moneyA && moneyB) {
    // An integer is raised to Currency's scaled units. The product is taken in 128 bits because a
    // large Int64 times the scale no longer fits in 64.
    const auto scaled = [](const Variant& v, bool isInt) {
      return isInt ? IntegerOf(v) * Currency::kScale : static_cast<__int128>(VA::Money(v).Value);
    };
    return OrderOf(scaled(a, intA), scaled(b, intB));
  }
  // Long double keeps integers that a double would round, where the platform gives it a wider
  // mantissa: 9007199254740993 and the Double 9007199254740992 differ here but would be equal as
  // doubles.
  if (intA) return OrderOf(static_cast<long double>(IntegerOf(a)), static_cast<long double>(b.AsDouble()));
  if (intB) return OrderOf(static_cast<long double>(a.AsDouble()), static_cast<long double>(IntegerOf(b)));
  return OrderOf(a.AsDouble(), b.AsDouble());
}

// The zero of a kind, for comparing Empty with it.
Variant ZeroLike(const Variant& v) {
  // Text, object references and error codes get their zeros directly, the rest through VarAsType.
  // This is why Empty equals "", 0, False and a nil object reference under operator==.
  if (VarIsStr(v)) return Variant(String());
  if (v.Type() == varObject) return Variant::FromObject(nullptr);
  if (v.Type() == varError) return Variant::FromError(0);
  return VarAsType(Variant(), v.Type());
}

// Neither side is Null. Raises EVariantTypeCastError for values that cannot be brought to one kind.
Order Compare(const Variant& a, const Variant& b) {
  // The kinds are tried in a fixed order, and the first that either side has sets how both are
  // read. Arrays must be refused before the Empty step, which would otherwise ask for the zero of
  // an array.
  if (a.IsArray() || b.IsArray()) VarInvalidOp();
  if (a.IsEmpty() && b.IsEmpty()) return Order::Equal;
  // The call repeats once at most, since ZeroLike returns a value that is not Empty.
  if (a.IsEmpty()) return Compare(ZeroLike(b), b);
  if (b.IsEmpty()) return Compare(a, ZeroLike(a));
  const TVarType ta = a.Type(), tb = b.Type();
  if (ta == varObject || tb == varObject) {
    if (ta != tb) VarCastError(ta == varObject ? tb : ta, varObject);
    // References have identity but no order. Two different ones are Unordered, so == is false and
    // so are < and > in both directions.
    return VA::Object(a) == VA::Object(b) ? Order::Equal : Order::Unordered;
  }
  if (ta == varError || tb == varError) {
    // The error names the side that is not an error code as the one that could not be converted.
    if (ta != tb) VarCastError(ta == varError ? tb : ta, varError);
    return OrderOf(VA::Signed(a), VA::Signed(b));
  }
  if (VarIsStr(a) && VarIsStr(b)) return CompareStrings(a, b);
  // The richer kind is tested first: a plain stamp or a date beside a stamp with an offset is
  // converted to one with an offset, and a date beside a plain stamp to a plain stamp.
  if (ta == varSQLTimeStampOffset || tb == varSQLTimeStampOffset)
    return OrderOfSign(CompareSQLTimeStampOffset(a.AsSQLTimeStampOffset(), b.AsSQLTimeStampOffset()));
  if (ta == varSQLTimeStamp || tb == varSQLTimeStamp)
    return OrderOfSign(CompareSQLTimeStamp(a.AsSQLTimeStamp(), b.AsSQLTimeStamp()));
  if (ta == varDate || tb == varDate) {
    // Two dates to the microsecond are ordered by it, where their doubles may be one.
    Int64 ma, mb;
    // The exact counts are used only when both dates carry one. If either is a plain date, both
    // are compared as TDateTime.
    if (VarDateTimeMicros(a, ma) && VarDateTimeMicros(b, mb)) return OrderOf(ma, mb);
    return OrderOf(a.AsDateTime(), b.AsDateTime());
  }
  // Compared as truth values, False comes before True. A Boolean beside a number goes on to
  // CompareNumbers, which uses its integer value instead.
  if (ta == varBoolean && (tb == varBoolean || VarIsStr(b))) return OrderOf(a.AsBoolean(), b.AsBoolean());
  if (tb == varBoolean && VarIsStr(a)) return OrderOf(a.AsBoolean(), b.AsBoolean());
  // Text beside a number reads as that number.
  if (VarIsStr(a)) return CompareNumbers(tb == varFMTBcd ? Variant(a.AsBcd()) : Variant(a.AsDouble()), b);
  // Text is read as a decimal beside a decimal and as a Double beside other numbers, so "10" is
  // above 9 although it sorts below "9" as text.
  if (VarIsStr(b)) return CompareNumbers(a, ta == varFMTBcd ? Variant(b.AsBcd()) : Variant(b.AsDouble()));
  return CompareNumbers(a, b);
}

// The three flags are the answers for less, equal and greater. Null and Unordered answer false
// whatever the flags say, so a <= b cannot be replaced by !(a > b): with NaN both comparisons are
// false.
bool Ordered(const Variant& a, const Variant& b, bool less, bool equal, bool greater) {
  if (a.IsNull() || b.IsNull()) return false;
  switch (Compare(a, b)) {
    case Order::Less:
      return less;
    case Order::Equal:
      return equal;
    case Order::Greater:
      return greater;
    case Order::Unordered:
      return false;
  }
  return false;
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) { return Arithmetic(Op::Add, a, b); }
Variant operator-(const Variant& a, const Variant& b) { return Arithmetic(Op::Sub, a, b); }
Variant operator*(const Variant& a, const Variant& b) { return Arithmetic(Op::Mul, a, b); }

Variant operator/(const Variant& a, const Variant& b) {
  CheckOperand(a);
  CheckOperand(b);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  // Empty reads as 0 on either side, so Empty / Empty raises EInvalidOp here, while the other
  // operators give Empty for two Empty operands.
  const double x = a.AsDouble(), y = b.AsDouble();
  if (y == 0) {
    // 0 / 0 and NaN / 0 have no value at all and raise EInvalidOp; any other dividend over zero,
    // such as 1 / 0, raises EZeroDivide.
    if (x == 0 || std::isnan(x)) throw EInvalidOp(u"Invalid floating point operation");
    throw EZeroDivide(u"Floating point division by zero");
  }
  return Variant(CheckFloat(x / y, x, y));
}

Variant operator-(const Variant& a) {
  CheckOperand(a);
  const TVarType t = a.Type();
  switch (t) {
    case varEmpty:
    case varNull:
      return a;
    case varSingle:
      return Variant(-static_cast<float>(VA::Float(a)));
    case varDouble:
      return Variant(-VA::Float(a));
    case varDate:
      return Variant::FromDate(-VA::Float(a));
    case varFMTBcd:
      return Variant(-VA::Bcd(a));
    case varCurrency:
      // Reported as a Variant overflow, as CurrencyArithmetic does for its results that do not
      // fit.
      if (VA::Money(a) == MinCurrency) Overflow();
      return Variant(-VA::Money(a));
    case varSQLTimeStamp:
    case varSQLTimeStampOffset:
      VarInvalidOp();
    default:
      // Text is negated as a number, so minus "5" is the Double -5.
      if (VarIsStr(a)) return Variant(-a.AsDouble());
      // The negated value may need another kind: Byte 5 gives Integer -5, and Integer -2147483648
      // gives Int64 2147483648. A UInt64 whose negative is below the Int64 minimum raises.
      return FitInteger(-IntegerOf(a), t, t);
  }
}

Variant VarIntDiv(const Variant& a, const Variant& b) {
  CheckOperand(a);
  CheckOperand(b);
  // Null is tested before the divisor, so Null div 0 is Null. An Empty divisor counts as 0 and
  // raises.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const __int128 x = IntegerOperand(a), y = IntegerOperand(b);
  if (y == 0) throw EDivByZero(u"Division by zero");
  // The quotient is cut toward zero, so -7 div 2 is -3. The lowest Int64 divided by -1 is one
  // above the Int64 maximum, and FitInteger raises for it.
  return FitInteger(x / y, a.Type(), b.Type());
}

Variant VarMod(const Variant& a, const Variant& b) {
  CheckOperand(a);
  CheckOperand(b);
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const __int128 x = IntegerOperand(a), y = IntegerOperand(b);
  if (y == 0) throw EDivByZero(u"Division by zero");
  // The remainder has the sign of the dividend: -7 mod 2 is -1 and 7 mod -2 is 1, which matches
  // the quotient of VarIntDiv.
  return FitInteger(x % y, a.Type(), b.Type());
}

Variant VarAnd(const Variant& a, const Variant& b) { return LogicOp(Logic::And, a, b); }
Variant VarOr(const Variant& a, const Variant& b) { return LogicOp(Logic::Or, a, b); }
Variant VarXor(const Variant& a, const Variant& b) { return LogicOp(Logic::Xor, a, b); }

Variant VarNot(const Variant& a) {
  CheckOperand(a);
  const TVarType t = a.Type();
  if (t == varNull) return a;
  if (t == varBoolean) return Variant(!VA::Bool(a));
  // "True"/"False" negate as truth values; numeric text as an integer.
  if (VarIsStr(a)) {
    const String s = StrValue(a);
    Int64 i;
    Extended x;
    bool b;
    // The numeric readings are tried first, so text that is a number is never taken as a truth
    // value: "5" goes on to the bitwise step and gives -6. Text that is neither fails there, in
    // the conversion to an integer.
    if (!TryStrToInt64(s, i) && !TryStrToFloat(s, x) && TryStrToBool(s, b)) return Variant(!b);
  }
  // Needs its own step to stay unsigned: inverted in 128 bits, 0 would be -1 and come back as an
  // Int64 instead of 18446744073709551615. The narrower unsigned kinds do take that path, so Byte
  // 0 gives Integer -1.
  if (t == varUInt64) return Variant(~VA::Unsigned(a));
  return FitInteger(~IntegerOperand(a), t, t);
}

Variant operator&(const Variant& a, const Variant& b) { return VarAnd(a, b); }
Variant operator|(const Variant& a, const Variant& b) { return VarOr(a, b); }
Variant operator^(const Variant& a, const Variant& b) { return VarXor(a, b); }
// Both operators call VarNot, so ! on an integer is bitwise too: !Variant(5) is a Variant holding
// -6, not false.
Variant operator!(const Variant& a) { return VarNot(a); }
Variant operator~(const Variant& a) { return VarNot(a); }

// The result is built in full before it is assigned, so an exception leaves the left side as it
// was. The kind may change with the value: an Integer 2147483647 += 1 becomes an Int64.
Variant& Variant::operator+=(const Variant& v) & { return *this = *this + v; }
Variant& Variant::operator-=(const Variant& v) & { return *this = *this - v; }
Variant& Variant::operator*=(const Variant& v) & { return *this = *this * v; }
Variant& Variant::operator/=(const Variant& v) & { return *this = *this / v; }

bool operator==(const Variant& a, const Variant& b) {
  // Null has to be settled here, because Compare expects that neither side is Null.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return Compare(a, b) == Order::Equal;
}
// As the plain negation of ==, this is true for Unordered pairs: NaN != NaN holds, though every
// ordering comparison of the two is false.
bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
bool operator<(const Variant& a, const Variant& b) { return Ordered(a, b, true, false, false); }
bool operator<=(const Variant& a, const Variant& b) { return Ordered(a, b, true, true, false); }
bool operator>(const Variant& a, const Variant& b) { return Ordered(a, b, false, false, true); }
bool operator>=(const Variant& a, const Variant& b) { return Ordered(a, b, false, true, true); }

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // Unlike operator==, Empty does not stand for a zero here: Empty == 0 is true, but
  // VarCompareValue answers vrNotEqual for the same pair.
  if (a.IsEmpty() || a.IsNull() || b.IsEmpty() || b.IsNull())
    return a.Type() == b.Type() ? vrEqual : vrNotEqual;
  // Compare would raise for arrays, so they are answered before it is called.
  if (a.IsArray() || b.IsArray()) return vrNotEqual;
  try {
    switch (Compare(a, b)) {
      case Order::Less:
        return vrLessThan;
      case Order::Equal:
        return vrEqual;
      case Order::Greater:
        return vrGreaterThan;
      case Order::Unordered:
        return vrNotEqual;
    }
  } catch (const EVariantError&) {
    // Two values that do not convert into each other (text that is no number against a number) have
    // no order: "not equal" is the answer the caller asked for, not a failure it must hear of.
  } catch (const EConvertError&) {
    // The same: a conversion that fails says the values are of kinds that do not compare.
  }
  // Reached only after one of the handlers above, since each order returns from within the switch.
  return vrNotEqual;
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
