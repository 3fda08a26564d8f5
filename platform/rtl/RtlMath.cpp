// Rounding, tolerance comparisons, MulDiv, integer division helpers and the random generator.
#include "platform/rtl/RtlMath.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/private/RtlShared.h"

namespace {

// Supplies the runtime's arithmetic in three groups. Conversions to Int64 pass through one range
// check, and decimal rounding works on the digit string from FloatToDecimal instead of scaling the
// binary value. Tolerance comparisons fall back on the resolutions below when epsilon is 0. The
// random functions share one generator and lock its mutex while using the engine.
constexpr Extended kExtendedResolution = 1E-16L;
constexpr Double kDoubleResolution = 1E-12;
constexpr Single kSingleResolution = 1E-4F;

Int64 CheckedToInt64(Extended v) {
  // 2^63 is exact in long double; anything at or past it does not fit.
  if (std::isnan(v) || !(v < 0x1p63L) || v < -0x1p63L) RaiseInvalidOp();
  return static_cast<Int64>(v);
}

// Decimal rounding of v to 10^digits. A double stays a double, so the result compares equal to the
// literal that shows it (RoundTo(1.015, -2) == 1.02).
Extended RoundDecimalTo(Extended v, int digits, bool halfEven) {
  // These have no digits to round; returning early also keeps the sign of -0.
  if (std::isnan(v) || std::isinf(v) || v == 0) return v;
  const bool isDouble = static_cast<Extended>(static_cast<double>(v)) == v;
  // Digits is negated because the rounding routines count decimals: for RoundTo(1.015, -2) the
  // digits "1015" are cut to two decimals, and the tie after the odd 1 goes up to 1.02. The
  // precision of 100000 is far above any digit count here, so only the decimals limit applies.
  TFloatRec rec = FloatToDecimal(v);
  if (halfEven)
    RoundDecimalHalfEven(rec, 100000, -digits);
  else
    RoundDecimal(rec, 100000, -digits);
  // Everything was rounded away, as with -0.004 at two decimals; the sign survives as -0.
  if (rec.Digits.empty()) return v < 0 ? -0.0L : 0.0L;
  return isDouble ? static_cast<Extended>(DecimalToDouble(rec)) : DecimalToFloat(rec);
}

template <class T>
bool SameWithin(T a, T b, T epsilon, T resolution) {
  // The tolerance grows with the smaller magnitude but never drops below the resolution: for
  // Doubles near 1000000 it is about 1E-6, near 0 it is 1E-12.
  if (epsilon == 0) epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * resolution, resolution);
  return a > b ? (a - b) <= epsilon : (b - a) <= epsilon;
}

// The fixed initial seed gives the same sequence in each run until RandSeed or Randomize is
// called.
struct Generator {
  std::mutex mutex;
  std::mt19937_64 engine{0x5DEECE66DULL};
};

Generator& TheGenerator() {
  static Generator generator;
  return generator;
}

}  // namespace

Int64 Round(Extended v) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even.
  return CheckedToInt64(std::nearbyint(v));
}

Int64 Trunc(Extended v) { return CheckedToInt64(std::trunc(v)); }
Int64 Floor(Extended v) { return CheckedToInt64(std::floor(v)); }
Int64 Ceil(Extended v) { return CheckedToInt64(std::ceil(v)); }
Extended Int(Extended v) { return std::trunc(v); }
Extended Frac(Extended v) { return v - std::trunc(v); }

Extended RoundTo(Extended v, int digits) { return RoundDecimalTo(v, digits, true); }
Extended SimpleRoundTo(Extended v, int digits) { return RoundDecimalTo(v, digits, false); }

Extended Power(Extended base, Extended exponent) {
  // Comes first, so exponent 0 gives 1 for any base, even NaN.
  if (exponent == 0) return 1;
  // Integral exponents go through IntPower, so a negative base works and small powers are exact.
  if (exponent == std::trunc(exponent) && std::fabs(exponent) <= INT32_MAX)
    return IntPower(base, static_cast<int>(exponent));
  return std::pow(base, exponent);
}

Extended IntPower(Extended base, int exponent) {
  // Widened before negation, because the negative of the smallest int does not fit in an int.
  long long n = exponent;
  const bool invert = n < 0;
  if (invert) n = -n;
  Extended result = 1;
  Extended square = base;
  // Squares the base once per bit of n and multiplies in the set bits: 3^5 has bits 101, so the
  // result goes 3, then 3 * 81 = 243.
  while (n > 0) {
    if (n & 1) result *= square;
    square *= square;
    n >>= 1;
  }
  return invert ? 1 / result : result;
}

bool SameValue(Extended a, Extended b, Extended epsilon) {
  return SameWithin(a, b, epsilon, kExtendedResolution);
}
bool SameValue(Double a, Double b, Double epsilon) { return SameWithin(a, b, epsilon, kDoubleResolution); }
bool SameValue(Single a, Single b, Single epsilon) { return SameWithin(a, b, epsilon, kSingleResolution); }

bool IsZero(Extended v, Extended epsilon) {
  return std::fabs(v) <= (epsilon == 0 ? kExtendedResolution : epsilon);
}
bool IsZero(Double v, Double epsilon) { return std::fabs(v) <= (epsilon == 0 ? kDoubleResolution : epsilon); }
bool IsZero(Single v, Single epsilon) { return std::fabs(v) <= (epsilon == 0 ? kSingleResolution : epsilon); }
bool IsNan(Extended v) { return std::isnan(v); }
bool IsInfinite(Extended v) { return std::isinf(v); }

Integer MulDiv(Integer a, Integer b, Integer c) {
  if (c == 0) return -1;
  Int64 product = static_cast<Int64>(a) * b;
  Int64 divisor = c;
  // Moves the sign to the product, so the rounding below deals with a positive divisor only.
  if (divisor < 0) {
    product = -product;
    divisor = -divisor;
  }
  // Halves away from zero.
  const Int64 half = divisor / 2;
  // The half takes the product's sign before the truncating division: 7 / 2 becomes (7 + 1) / 2 =
  // 4, and -7 / 2 becomes -4.
  const Int64 result = (product >= 0 ? product + half : product - half) / divisor;
  if (result > INT32_MAX || result < -INT32_MAX) return -1;
  return static_cast<Integer>(result);
}

Int64 Div(Int64 a, Int64 b) {
  if (b == 0) throw EDivByZero(u"Division by zero");
  // The quotient would be 2^63, one past the largest Int64, and the division itself would be
  // undefined.
  if (a == INT64_MIN && b == -1) throw EIntOverflow(u"Integer overflow");
  return a / b;
}

Int64 Mod(Int64 a, Int64 b) {
  if (b == 0) throw EDivByZero(u"Division by zero");
  // The remainder is 0 anyway, and skipping the division avoids the same overflow for the smallest
  // Int64.
  if (b == -1) return 0;
  return a % b;
}

void DivMod(Integer dividend, Integer divisor, Integer& result, Integer& remainder) {
  // A zero divisor throws here, before either output is written.
  result = static_cast<Integer>(Div(dividend, divisor));
  remainder = static_cast<Integer>(Mod(dividend, divisor));
}

void Randomize() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  // Does not take the lock itself: RandSeed does, and the mutex is not recursive.
  RandSeed(static_cast<UInt64>(now) ^ std::random_device{}());
}

void RandSeed(UInt64 seed) {
  Generator& g = TheGenerator();
  std::lock_guard lock(g.mutex);
  g.engine.seed(seed);
}

Extended Random() {
  Generator& g = TheGenerator();
  std::lock_guard lock(g.mutex);
  // Keeps the top 53 bits and scales them by 2^-53, so the largest result is 1 - 2^-53 and never
  // 1.
  return static_cast<Extended>(g.engine() >> 11) * 0x1p-53L;
}

Integer Random(Integer range) {
  if (range <= 0) return 0;
  Generator& g = TheGenerator();
  std::lock_guard lock(g.mutex);
  return static_cast<Integer>(g.engine() % static_cast<UInt64>(range));
}

Integer RandomRange(Integer from, Integer to) {
  // After the swap the smaller bound is the included one: RandomRange(5, 1) yields 1 to 4.
  if (from > to) std::swap(from, to);
  if (from == to) return from;
  // Computed in 64 bits, since the distance between two Integers can reach 2^32 - 1.
  const Int64 span = static_cast<Int64>(to) - from;
  Generator& g = TheGenerator();
  std::lock_guard lock(g.mutex);
  return static_cast<Integer>(from + static_cast<Int64>(g.engine() % static_cast<UInt64>(span)));
}
