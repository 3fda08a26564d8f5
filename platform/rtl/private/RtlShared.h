// Inside the runtime: what several of its units share.
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

// a / b rounded towards minus infinity (C++ rounds towards zero).
inline Int64 FloorDiv(Int64 a, Int64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Milliseconds per day in the width the time line is counted in.
inline constexpr Int64 kMSecsPerDay = MSecsPerDay;

// What stands in for a character that cannot be decoded.
inline constexpr char32_t kReplacement = 0xFFFD;

[[noreturn]] inline void RaiseInvalidOp() { throw EInvalidOp(u"Invalid floating point operation"); }
