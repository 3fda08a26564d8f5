// Report expression values: text form, coercion and the binary operators.
#include "reportlib/engine/QREvResult.h"

#include <cmath>

#include "platform/rtl/DateFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "reportlib/engine/QRExprConsts.h"

// Turns tagged values into text, brings two operands to one kind and applies an operator to them,
// writing the outcome over the left operand. QREvOperate coerces first and hands over to
// QREvOperateSameKind, which passes errors through and picks the arithmetic by the left operand's
// kind. Operators report trouble as error values, while EvResultToText throws when given one.
// Messages are filled in order at each %s, and a %s without an argument left stays in the text.
String QRFormatMessage(const Char* message, std::initializer_list<String> args) {
  String result;
  auto arg = args.begin();
  for (const Char* p = message; *p; ++p) {
    if (p[0] == u'%' && p[1] == u's' && arg != args.end()) {
      result += *arg++;
      ++p;
    } else {
      result += *p;
    }
  }
  return result;
}

void SetErrorResult(const String& message, TQREvResult& result) {
  result.Kind = resError;
  result.StringVal = message;
  result.IsDateTime = false;
}

namespace {

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// These exact letters take part when CoerceOperands turns a boolean into text to join or compare
// it.
const Char* BoolText(bool value) { return value ? u"True" : u"False"; }

}  // namespace

// Decimal digits into the string's own storage: no allocation once it has room. Appended to the
// emptied string, as that copies without the overlap checks of an assignment.
void QRIntToText(Int64 value, String& text) {
  // Filled from the end backwards, so the digits need no reversal. The longest number takes 20
  // characters, 19 digits and the sign.
  Char digits[24];
  Char* p = digits + 24;
  // Through the unsigned magnitude, so that the smallest integer has one too.
  UInt64 magnitude = value < 0 ? 0 - static_cast<UInt64>(value) : static_cast<UInt64>(value);
  // 12345 writes "45", then "23", and leaves 1 for the code below. The pair 45 sits at index 90 of
  // the table.
  while (magnitude >= 100) {
    const size_t pair = static_cast<size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--p = static_cast<Char>(kDigitPairs[pair + 1]);
    *--p = static_cast<Char>(kDigitPairs[pair]);
  }
  // Between 0 and 99 is left here. One digit is written below 10, so there is no leading zero and
  // 0 still gives "0".
  if (magnitude >= 10) {
    const size_t pair = static_cast<size_t>(magnitude) * 2;
    *--p = static_cast<Char>(kDigitPairs[pair + 1]);
    *--p = static_cast<Char>(kDigitPairs[pair]);
  } else {
    *--p = static_cast<Char>(u'0' + magnitude);
  }
  if (value < 0) *--p = u'-';
  text.clear();
  text.append(p, static_cast<size_t>(digits + 24 - p));
}

// The target may be the value's own StringVal, as CoerceOperands passes it. That works because
// numbers and booleans are read from their own fields, and a text is not assigned to itself.
void EvResultToText(const TQREvResult& value, String& text) {
  switch (value.Kind) {
    case resInt:
      QRIntToText(value.intResult, text);
      return;
    case resDouble:
      text = FloatToStr(value.dblResult);
      return;
    case resString:
      if (&text != &value.StringVal) text = value.StringVal;
      return;
    case resBool:
      text = BoolText(value.booResult);
      return;
    case resError:
      break;
  }
  // Only an error gets here: it has no text form, so its message is raised instead.
  throw Exception(QRFormatMessage(SqrExpError, {value.StringVal}));
}

String EvResultToText(const TQREvResult& value) {
  String text;
  EvResultToText(value, text);
  return text;
}

namespace {

// Both operands of a kind: integer with float widens the integer; any other mix compares and joins
// as text (so 1 = TRUE compares "1" with "True").
void CoerceOperands(TQREvResult& left, TQREvResult& right) {
  // Errors must be left alone here, as EvResultToText would throw on them. QREvOperateSameKind
  // passes them on.
  if (left.Kind == resError || right.Kind == resError || left.Kind == right.Kind) return;
  if (left.Kind == resInt && right.Kind == resDouble) {
    // A double is exact only up to 2^53, so 9007199254740993 becomes 9007199254740992 beside a
    // float.
    left.SetDouble(static_cast<double>(left.intResult));
  } else if (left.Kind == resDouble && right.Kind == resInt) {
    right.SetDouble(static_cast<double>(right.intResult));
  } else {
    // A text stays what it is (a date text keeps its moment); the other side becomes its text.
    if (left.Kind != resString) {
      // Kind may change only after the text is made, because the conversion chooses by Kind. The
      // integer 12 plus the text 'a' becomes "12" and then "12a".
      EvResultToText(left, left.StringVal);
      left.Kind = resString;
      left.IsDateTime = false;
    }
    if (right.Kind != resString) {
      EvResultToText(right, right.StringVal);
      right.Kind = resString;
      right.IsDateTime = false;
    }
  }
}

// The six operators named are those that reach Incompatible: OR and AND on floats and texts, and
// the four orderings on booleans.
const Char* OperatorSymbol(TQREvOperator op) {
  switch (op) {
    case opLess:
      return u"<";
    case opLessOrEqual:
      return u"<=";
    case opGreater:
      return u">";
    case opGreaterOrEqual:
      return u">=";
    case opOr:
      return u"OR";
    case opAnd:
      return u"AND";
    default:
      return u"";
  }
}

// Called for arithmetic operators only, so the default stands for opDiv.
const Char* OperationWord(TQREvOperator op) {
  switch (op) {
    case opPlus:
      return SqrAdd;
    case opMinus:
      return SqrSubtract;
    case opMul:
      return SqrMultiply;
    default:
      return SqrDivide;
  }
}

// Two texts of which at least one is a date field's text compare by their moments when the other one
// reads as a date too; the letters of "01.02.2024" and "15.01.2024" would put them the wrong way round.
bool DateMoments(const TQREvResult& left, const TQREvResult& right, double& a, double& b) {
  // With no date field's text on either side the caller compares letters, even if both texts could
  // be read as dates. On a false return a may already be written, so neither output may be used.
  if (!left.IsDateTime && !right.IsDateTime) return false;
  TDateTime parsed;
  if (left.IsDateTime) {
    a = left.dblResult;
  } else if (TryStrToDateTime(left.StringVal, parsed)) {
    a = parsed;
  } else {
    return false;
  }
  if (right.IsDateTime) {
    b = right.dblResult;
  } else if (TryStrToDateTime(right.StringVal, parsed)) {
    b = parsed;
  } else {
    return false;
  }
  return true;
}

void CannotOperate(TQREvOperator op, const Char* kind, TQREvResult& result) {
  SetErrorResult(QRFormatMessage(SqrCannotOperate, {OperationWord(op), kind}), result);
}

void Incompatible(TQREvOperator op, const Char* kind, TQREvResult& result) {
  SetErrorResult(QRFormatMessage(SqrIncompatibleOperator, {OperatorSymbol(op), kind}), result);
}

void OperateInt(TQREvOperator op, TQREvResult& left, const TQREvResult& right) {
  const Int64 a = left.intResult, b = right.intResult;
  // Comparisons must leave here, as the table in QRCompare has entries for the six comparison
  // operators only.
  if (QRIsComparison(op)) return left.SetBool(QRCompare(op, a, b));
  switch (op) {
    case opPlus:
      return QRAddInt(a, b, left);
    case opMinus:
      return QRSubInt(a, b, left);
    case opMul:
      return QRMulInt(a, b, left);
    case opDiv:
      // Tested before dividing, so a zero divisor gives an error value and no infinity. Otherwise
      // the quotient is a float even for two integers: 7 / 2 is 3.5.
      if (b == 0) return SetErrorResult(SqrDivisionByZero, left);
      return left.SetDouble(static_cast<double>(a) / static_cast<double>(b));
    case opOr:
      // On integers OR and AND work bit by bit: 6 OR 3 is 7, 6 AND 3 is 2.
      return left.SetInt(a | b);
    default:
      return left.SetInt(a & b);
  }
}

void OperateDouble(TQREvOperator op, TQREvResult& left, const TQREvResult& right) {
  const double a = left.dblResult, b = right.dblResult;
  if (QRIsComparison(op)) return left.SetBool(QRCompare(op, a, b));
  switch (op) {
    case opPlus:
      return left.SetDouble(a + b);
    case opMinus:
      return left.SetDouble(a - b);
    case opMul:
      return left.SetDouble(a * b);
    case opDiv:
      // Negative zero equals 0 too and gives the same error.
      if (b == 0) return SetErrorResult(SqrDivisionByZero, left);
      return left.SetDouble(a / b);
    default:
      return Incompatible(op, SqrNumeric, left);
  }
}

void OperateString(TQREvOperator op, TQREvResult& left, const TQREvResult& right) {
  if (QRIsComparison(op)) {
    double a, b;
    if (DateMoments(left, right, a, b)) return left.SetBool(QRCompare(op, a, b));
    // The operator is applied to the sign of the letter comparison: "a" < "b" compares as a
    // negative number, and that is less than 0.
    return left.SetBool(QRCompare(op, left.StringVal.compare(right.StringVal), 0));
  }
  switch (op) {
    case opPlus:
      left.StringVal += right.StringVal;
      // The joined text is no longer a date. With the flag left on, a later comparison would use
      // the old moment in dblResult.
      left.IsDateTime = false;
      return;
    case opOr:
    case opAnd:
      return Incompatible(op, SqrString, left);
    default:
      return CannotOperate(op, SqrString, left);
  }
}

void OperateBool(TQREvOperator op, TQREvResult& left, const TQREvResult& right) {
  const bool a = left.booResult, b = right.booResult;
  switch (op) {
    case opEqual:
      return left.SetBool(a == b);
    case opUnequal:
      return left.SetBool(a != b);
    // Both sides are already evaluated, so nothing is cut short: an error on the right wins even
    // when the left side is True.
    case opOr:
      return left.SetBool(a || b);
    case opAnd:
      return left.SetBool(a && b);
    case opPlus:
    case opMinus:
    case opMul:
    case opDiv:
      return CannotOperate(op, SqrBoolean, left);
    default:
      return Incompatible(op, SqrBoolean, left);
  }
}

}  // namespace

// After the coercion both kinds agree or one side is an error, which is what the second call
// requires. 1 + 2.5 becomes 1.0 + 2.5 and gives 3.5.
void QREvOperate(TQREvOperator op, TQREvResult& left, TQREvResult& right) {
  CoerceOperands(left, right);
  QREvOperateSameKind(op, left, right);
}

void QREvOperateSameKind(TQREvOperator op, TQREvResult& left, const TQREvResult& right) {
  // The left error is looked at first, so of two errors the leftmost message survives.
  if (left.Kind == resError) return;
  if (right.Kind == resError) {
    SetErrorResult(right.StringVal, left);
    return;
  }
  // Only the left kind is tested and the right operand's field of that kind is read unchecked, so
  // operands of mixed kinds must go through QREvOperate.
  if (left.Kind == resInt)
    OperateInt(op, left, right);
  else if (left.Kind == resString)
    OperateString(op, left, right);
  else if (left.Kind == resDouble)
    OperateDouble(op, left, right);
  else if (left.Kind == resBool)
    OperateBool(op, left, right);
}

bool QRCompareValues(const TQREvResult& a, const TQREvResult& b, int& order) {
  if (a.IsNumeric() && b.IsNumeric()) {
    if (a.Kind == resInt && b.Kind == resInt) {
      // Compared and not subtracted, since a difference could leave 64 bits. On a false return
      // order is never written.
      order = a.intResult < b.intResult ? -1 : (a.intResult > b.intResult ? 1 : 0);
      return true;
    }
    const long double x = a.AsNumber(), y = b.AsNumber();
    // Without this test a NaN would fail both comparisons below and come out as equal.
    if (std::isnan(x) || std::isnan(y)) return false;
    order = x < y ? -1 : (x > y ? 1 : 0);
    return true;
  }
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
    case resString: {
      double x, y;
      if (DateMoments(a, b, x, y)) {
        order = x < y ? -1 : (x > y ? 1 : 0);
      } else {
        const int c = a.StringVal.compare(b.StringVal);
        // Brought down to -1, 0 or 1, as a text comparison may return other magnitudes.
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      return true;
    }
    case resBool:
      // False comes before True.
      order = a.booResult == b.booResult ? 0 : (a.booResult ? 1 : -1);
      return true;
    default:
      return false;
  }
}

bool QRSameValue(const TQREvResult& a, const TQREvResult& b) {
  // Nothing is coerced, so the integer 1 and the float 1.0 count as a change.
  if (a.Kind != b.Kind) return false;
  switch (a.Kind) {
    case resInt:
      return a.intResult == b.intResult;
    case resDouble:
      // A NaN never equals itself, so it counts as a change each time.
      return a.dblResult == b.dblResult;
    case resString:
      return a.StringVal == b.StringVal;
    case resBool:
      return a.booResult == b.booResult;
    case resError:
      return true;
  }
  return true;
}
