// Currency arithmetic through 128-bit intermediates, conversions and text forms.
#include "platform/rtl/Currency.h"

#include <cmath>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/private/RtlShared.h"

namespace {

using Int128 = __int128;

// Turns amounts held as integers scaled by 10,000 into results, text and back. The Currency and
// integer operators compute in 128 bits, round by DivRoundHalfEven where they divide, and narrow
// through Checked, which raises on overflow. Floating input goes through TryScale and text through
// DecimalToScaled; both yield a scaled Int64 that FromRaw wraps. Output runs the other way:
// CurrToDecimal produces the digits and the shared float formatter lays them out. Overloads
// without settings pass on the global FormatSettings.
constexpr Int128 kMaxValue = INT64_MAX;
constexpr Int128 kMinValue = INT64_MIN;

[[noreturn]] void RaiseIntOverflow() { throw EIntOverflow(u"Currency overflow: the result is out of range"); }
[[noreturn]] void RaiseCurrencyOverflow() {
  throw EOverflow(u"Currency overflow: the value is out of range");
}
[[noreturn]] void RaiseZeroDivide() { throw EZeroDivide(u"Floating point division by zero"); }

// The range test has to come before the cast, which would otherwise drop the high bits silently.
// floatPath selects EOverflow instead of EIntOverflow.
Int64 Checked(Int128 v, bool floatPath) {
  if (v > kMaxValue || v < kMinValue) {
    if (floatPath) RaiseCurrencyOverflow();
    RaiseIntOverflow();
  }
  return static_cast<Int64>(v);
}

// n / d rounded to nearest, halves to even; d != 0.
Int128 DivRoundHalfEven(Int128 n, Int128 d) {
  // With the sign moved to n, the remainder test below can compare against a positive d.
  if (d < 0) {
    n = -n;
    d = -d;
  }
  Int128 q = n / d;
  Int128 r = n % d;
  const Int128 twice = (r < 0 ? -r : r) * 2;
  // Division truncates toward zero, so the correction moves away from it: 25000 / 10000 is a tie
  // with q = 2 and stays 2, while 35000 gives q = 3 and becomes 4. The direction comes from n
  // because q may be 0, as in -7 / 10, which becomes -1.
  if (twice > d || (twice == d && (q & 1) != 0)) q += n < 0 ? -1 : 1;
  return q;
}

// The digits of rec rounded to 4 decimals as a scaled integer; false when out of range.
bool DecimalToScaled(TFloatRec rec, Int64& scaled) {
  if (rec.IsNan() || rec.IsInf()) return false;
  // rec is a copy, so this rounding leaves the caller's digits alone.
  RoundDecimalHalfEven(rec, 1000, 4);
  if (rec.Digits.empty()) {
    scaled = 0;
    return true;
  }
  const int places = rec.Exponent + 4;  // digits before the scaled integer's end
  // The largest Int64 has 19 digits. Stopping here also keeps the loop below from overflowing its
  // 128-bit sum.
  if (places > 19) return false;
  Int128 v = 0;
  for (int i = 0; i < places; ++i) {
    // Positions past the stored digits count as zeros: "12345" with Exponent 4 (1234.5) has 8
    // places and gives 12345000.
    const int digit = i < static_cast<int>(rec.Digits.size()) ? rec.Digits[i] - '0' : 0;
    v = v * 10 + digit;
  }
  // Negating before the range test lets the most negative amount through, whose magnitude does not
  // fit an Int64.
  if (rec.Negative) v = -v;
  if (v > kMaxValue || v < kMinValue) return false;
  scaled = static_cast<Int64>(v);
  return true;
}

// Rounds v * 10000 halves to even; false when out of range.
bool TryScale(Extended v, Int64& scaled) {
  if (std::isnan(v) || std::isinf(v)) return false;
  const Extended x = v * Currency::kScale;
  // Far from a half the binary product decides: below 2^40 the shortest decimal of the double lies
  // within 2e-4 of it in these units. Near a half, the double is read as the decimal it prints as.
  if (std::fabs(x) < 0x1p40L) {
    const Extended frac = std::fabs(x - std::trunc(x));
    // 1.2345 scales to about 12345, far from a half, and is rounded directly; 1.23455 scales to
    // about 12345.5 and goes on to the decimal reading.
    if (std::fabs(frac - 0.5L) > 1e-3L) {
      scaled = static_cast<Int64>(std::llrint(x));
      return true;
    }
  }
  return DecimalToScaled(FloatToDecimal(v), scaled);
}

String Quoted(const String& s) { return u"'" + s + u"'"; }

}  // namespace

Int64 Currency::FromUnits(__int128 units) { return Checked(units * kScale, false); }

Currency Currency::FromDouble(Extended v) {
  // TryScale answers false both for NaN and for values out of range, so NaN is singled out first
  // to get its own exception.
  if (std::isnan(v)) RaiseInvalidOp();
  Int64 scaled;
  if (!TryScale(v, scaled)) RaiseCurrencyOverflow();
  return FromRaw(scaled);
}

Int64 Currency::ToInt64() const { return static_cast<Int64>(DivRoundHalfEven(Value, kScale)); }

// The compound forms assign only after the binary operator has returned, so an exception leaves
// the amount unchanged.
Currency& Currency::operator+=(Currency other) { return *this = *this + other; }
Currency& Currency::operator-=(Currency other) { return *this = *this - other; }
Currency& Currency::operator*=(Currency other) { return *this = *this * other; }
Currency& Currency::operator/=(Currency other) { return *this = *this / other; }

Currency operator+(Currency a, Currency b) {
  return Currency::FromRaw(Checked(static_cast<Int128>(a.Value) + b.Value, false));
}

Currency operator-(Currency a, Currency b) {
  return Currency::FromRaw(Checked(static_cast<Int128>(a.Value) - b.Value, false));
}

// Negating MinCurrency raises EIntOverflow, as its magnitude is one above the maximum.
Currency operator-(Currency a) { return Currency::FromRaw(Checked(-static_cast<Int128>(a.Value), false)); }

Currency operator*(Currency a, Currency b) {
  // The raw product carries the scale twice, so one division by kScale restores it: 1.5 * 2.25 is
  // 15000 * 22500 = 337500000, then 33750, or 3.375.
  const Int128 product = static_cast<Int128>(a.Value) * b.Value;
  return Currency::FromRaw(Checked(DivRoundHalfEven(product, Currency::kScale), false));
}

Currency operator/(Currency a, Currency b) {
  if (b.Value == 0) RaiseZeroDivide();
  // The division cancels the scale, so the dividend is scaled once more beforehand: 1 / 3 is
  // 100000000 / 30000, giving 3333, or 0.3333.
  const Int128 dividend = static_cast<Int128>(a.Value) * Currency::kScale;
  return Currency::FromRaw(Checked(DivRoundHalfEven(dividend, b.Value), false));
}

Currency CurrencyMulInt(Currency a, Int64 n) {
  // n carries no scale, so the product needs neither rescaling nor rounding.
  return Currency::FromRaw(Checked(static_cast<Int128>(a.Value) * n, false));
}

Currency CurrencyDivInt(Currency a, Int64 n) {
  if (n == 0) RaiseZeroDivide();
  return Currency::FromRaw(Checked(DivRoundHalfEven(a.Value, n), false));
}

Currency CurrencyMulFloat(Currency a, Extended x) {
  const Extended r = static_cast<Extended>(a.Value) * x;
  // Testing NaN first gives it the invalid-operation error; infinity fails the magnitude test
  // below and raises EOverflow.
  if (std::isnan(r)) RaiseInvalidOp();
  if (!(std::fabs(r) < 0x1p63L)) RaiseCurrencyOverflow();
  return Currency::FromRaw(static_cast<Int64>(std::llrint(r)));
}

Currency CurrencyDivFloat(Currency a, Extended x) {
  // Tested before dividing, since a zero divisor would yield infinity or NaN and be reported as a
  // different error.
  if (x == 0) RaiseZeroDivide();
  const Extended r = static_cast<Extended>(a.Value) / x;
  if (std::isnan(r)) RaiseInvalidOp();
  if (!(std::fabs(r) < 0x1p63L)) RaiseCurrencyOverflow();
  return Currency::FromRaw(static_cast<Int64>(std::llrint(r)));
}

TFloatRec CurrToDecimal(Currency c) {
  TFloatRec rec;
  rec.Negative = c.Value < 0;
  // Through unsigned so that the most negative amount has a magnitude too.
  UInt64 magnitude = rec.Negative ? 0 - static_cast<UInt64>(c.Value) : static_cast<UInt64>(c.Value);
  // Zero is a record without digits, which DecimalToScaled reads back as 0. Leaving here also
  // guarantees the trimming loop below a nonzero digit to stop at.
  if (magnitude == 0) {
    rec.Negative = false;
    return rec;
  }
  rec.Digits = std::to_string(magnitude);
  // Taken before the zeros are trimmed, because trimming must not move the decimal point: raw 5
  // (0.0005) has Exponent -3.
  rec.Exponent = static_cast<int>(rec.Digits.size()) - 4;
  while (rec.Digits.back() == '0') rec.Digits.pop_back();
  return rec;
}

String CurrToStr(Currency c) { return CurrToStr(c, FormatSettings); }

String CurrToStr(Currency c, const TFormatSettings& fs) {
  // 19 significant digits hold any scaled Int64, so the general form loses nothing.
  return DecimalToStrF(CurrToDecimal(c), ffGeneral, 19, 0, fs);
}

String CurrToStrF(Currency c, TFloatFormat format, int digits) {
  return CurrToStrF(c, format, digits, FormatSettings);
}

String CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs) {
  return DecimalToStrF(CurrToDecimal(c), format, 19, digits, fs);
}

String FormatCurr(const String& mask, Currency c) { return FormatCurr(mask, c, FormatSettings); }

String FormatCurr(const String& mask, Currency c, const TFormatSettings& fs) {
  return FormatDecimal(mask, CurrToDecimal(c), fs);
}

Currency StrToCurr(const String& s) { return StrToCurr(s, FormatSettings); }

Currency StrToCurr(const String& s, const TFormatSettings& fs) {
  Currency c;
  if (!TryStrToCurr(s, c, fs)) throw EConvertError(Quoted(s) + u" is not a valid floating point value");
  return c;
}

bool TryStrToCurr(const String& s, Currency& value) { return TryStrToCurr(s, value, FormatSettings); }

bool TryStrToCurr(const String& s, Currency& value, const TFormatSettings& fs) {
  TFloatRec rec;
  Int64 scaled;
  // Unreadable text and amounts out of range both return false here, with value untouched.
  if (!TryTextToDecimal(s, rec, fs.DecimalSeparator, false) || !DecimalToScaled(rec, scaled)) return false;
  value = Currency::FromRaw(scaled);
  return true;
}

Currency StrToCurrDef(const String& s, Currency defaultValue) {
  return StrToCurrDef(s, defaultValue, FormatSettings);
}

Currency StrToCurrDef(const String& s, Currency defaultValue, const TFormatSettings& fs) {
  Currency c;
  return TryStrToCurr(s, c, fs) ? c : defaultValue;
}

Currency FloatToCurr(Extended v) {
  Currency c;
  if (!TryFloatToCurr(v, c)) throw EConvertError(Quoted(FloatToStr(v)) + u" is not a valid currency value");
  return c;
}

bool TryDecimalToCurr(const TFloatRec& rec, Currency& value) {
  Int64 scaled;
  if (!DecimalToScaled(rec, scaled)) return false;
  value = Currency::FromRaw(scaled);
  return true;
}

bool TryFloatToCurr(Extended v, Currency& value) {
  Int64 scaled;
  // NaN and infinity give false here, where FromDouble raises.
  if (!TryScale(v, scaled)) return false;
  value = Currency::FromRaw(scaled);
  return true;
}
