// Calendar arithmetic on TDateTime over a whole-millisecond time line, the local clock and the tick count.
#include "platform/rtl/DateUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <thread>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/private/RtlShared.h"

namespace {

// Calendar day number (0 = 30.12.1899) of a proleptic Gregorian date, and back.
Int64 DayFromCivil(int y, unsigned m, unsigned d) {
  // The year is taken to start in March, so January and February count with the year before and a
  // leap day falls at the very end. 29.02.2024 becomes day 365 of the year that began in March
  // 2023, and no later month has to be corrected for it.
  y -= m <= 2;
  // The 400-year cycle is rounded down, not towards zero, so yoe stays within 0..399 for negative
  // years too and can be held unsigned.
  const Int64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days before month n counted from March: 0, 31, 61, 92 and
  // so on. It holds the uneven month lengths without a table.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A cycle has 146097 days; 719468 is the distance from 1 March of year 0 to 1 January 1970. For
  // 01.01.1970 the first two terms give 584388 + 135080 = 719468, so the result is UnixDateDelta,
  // 25569.
  return era * 146097 + static_cast<Int64>(doe) - 719468 + UnixDateDelta;
}

// Undoes DayFromCivil step by step with the same constants, so the two have to be changed
// together. The year is not limited here; callers that need 1..9999 test it themselves.
void CivilFromDay(Int64 day, int& y, unsigned& m, unsigned& d) {
  const Int64 z = day - UnixDateDelta + 719468;
  const Int64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days passed so far are taken out before dividing by 365. On the last day of a cycle,
  // 146096, this leaves 145999, which gives year 399; a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 counted from March are January and February. They belong to the next calendar
  // year, which is why the year below gains one when m <= 2.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The quotient has to be rounded down, so that ms less the day's start lies in 0..MSecsPerDay-1
// before 1899 as well: -1 ms is the last millisecond of day -1. An Int64 argument picks this
// overload, while the public DayOf(TDateTime) answers the day of the month.
Int64 DayOf(Int64 ms) { return FloorDiv(ms, MSecsPerDay); }

// Local wall time of a moment, through the C library's zone rules.
TDateTime LocalFromUnixMSecs(Int64 unixMs) {
  // Rounding down keeps the milliseconds left over in 0..999 for moments before 1970 too.
  const Int64 secs = FloorDiv(unixMs, 1000);
  const time_t t = static_cast<time_t>(secs);
  tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is the zone's distance from UTC in seconds, positive to the east, as it was at that
  // moment. Adding it turns the moment into wall time still counted from 1970, and UnixDateDelta
  // then moves the zero to 30.12.1899.
  return MSecsToDateTime((secs + local.tm_gmtoff) * 1000 + (unixMs - secs * 1000) +
                         static_cast<Int64>(UnixDateDelta) * MSecsPerDay);
}

// The moment of a local wall time; in a gap or an overlap the C library's choice stands.
Int64 UnixMSecsFromLocal(Int64 localMs) {
  const Int64 day = DayOf(localMs);
  Int64 tod = localMs - day * MSecsPerDay;
  int y;
  unsigned m, d;
  CivilFromDay(day, y, m, d);
  tm local{};
  local.tm_year = y - 1900;
  local.tm_mon = static_cast<int>(m) - 1;
  local.tm_mday = static_cast<int>(d);
  local.tm_hour = static_cast<int>(tod / 3600000);
  local.tm_min = static_cast<int>(tod / 60000 % 60);
  local.tm_sec = static_cast<int>(tod / 1000 % 60);
  // A negative tm_isdst makes mktime work out by itself whether summer time applies; the zero left
  // by the initialiser would declare standard time.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  // tm has no field for milliseconds, so they are added after the conversion.
  return static_cast<Int64>(t) * 1000 + tod % 1000;
}

}  // namespace

bool TryDateTimeToMSecs(TDateTime Value, Int64& MSecs) {
  // About 27 million years either way: far past the calendar, well inside 64 bits.
  if (!std::isfinite(Value) || std::fabs(Value) > 1e10) return false;
  // The whole part carries the sign and the fraction counts up from midnight even for negative
  // values. -1.25 is 29.12.1899 06:00: -86400000 + 21600000 = -64800000. A fraction that rounds up
  // to a full day simply runs on into the next day.
  const double day = std::trunc(Value);
  const double fraction = std::fabs(Value - day);
  MSecs = static_cast<Int64>(day) * MSecsPerDay + std::llround(fraction * MSecsPerDay);
  return true;
}

// The inverse of TryDateTimeToMSecs: -64800000 lies in day -1 with 21600000 ms gone, a quarter of
// a day, and comes out as -1.25.
TDateTime MSecsToDateTime(Int64 MSecs) {
  const Int64 day = DayOf(MSecs);
  const double time = static_cast<double>(MSecs - day * MSecsPerDay) / MSecsPerDay;
  // Before 30.12.1899 the time of day is subtracted from the day number.
  return day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time;
}

TDateTime MicrosToDateTime(Int64 micros) {
  Int64 day = micros / kMicrosPerDay;
  Int64 time = micros % kMicrosPerDay;
  // Division in C++ cuts towards zero, so a negative remainder borrows a day: -1 microsecond
  // becomes day -1 with 86399999999 microseconds gone.
  if (time < 0) time += kMicrosPerDay, --day;
  const double fraction = static_cast<double>(time) / 86400e6;
  // Before 30.12.1899 the day counts down and the time of day still counts up.
  const auto whole = static_cast<double>(day);
  const double value = day >= 0 ? whole + fraction : whole - fraction;
  // Late in the day of a large day number the sum rounds to the next day's number; the last double of
  // the day is nearer to the moment than any other on it.
  if (std::fabs(value) - std::fabs(whole) >= 1)
    return std::nextafter(day >= 0 ? whole + 1 : whole - 1, whole);
  return value;
}

namespace {

// How many of the last six digits are zeros: whole milliseconds and seconds are rounder than others.
int Roundness(Int64 micros) {
  // The limit of six also ends the loop for 0, which would otherwise divide by ten without end.
  int n = 0;
  while (n < 6 && micros % 10 == 0) micros /= 10, ++n;
  return n;
}

}  // namespace

// From 2079 on a double no longer tells every microsecond apart: of the microseconds whose stamp is this
// double, the roundest is taken, so that a stamp typed or computed to the millisecond goes to the server
// as it was.
Int64 DateTimeToMicros(TDateTime value) {
  const double day = std::trunc(value);
  const Int64 nearest =
      static_cast<Int64>(day) * kMicrosPerDay + std::llround(std::fabs(value - day) * 86400e6);
  // Below day 65536 neighbouring doubles are at most 2^-37 of a day apart, about 0.63
  // microseconds, so the rounded count is already the one wanted. From there on the step is 1.26
  // microseconds or more.
  if (std::fabs(value) < 65536) return nearest;
  Int64 best = nearest;
  bool exact = MicrosToDateTime(nearest) == value;
  for (const Int64 m : {nearest - 1, nearest + 1}) {
    if (MicrosToDateTime(m) != value || (exact && Roundness(m) <= Roundness(best))) continue;
    best = m;
    exact = true;
  }
  return best;
}

namespace {

const String kDateEncodeError = u"Invalid argument to date encode";
const String kTimeEncodeError = u"Invalid argument to time encode";

[[noreturn]] void DateEncodeError() { throw EConvertError(kDateEncodeError); }

// The value's place on the time line; bad values (NaN, infinities, far outside the calendar) raise.
Int64 CheckedMSecs(TDateTime value) {
  Int64 ms;
  // The bound is 1e10 days, far wider than the calendar, so a value past the year 9999 still
  // passes. Code that needs a calendar year has to test for it on its own.
  if (!TryDateTimeToMSecs(value, ms)) DateEncodeError();
  return ms;
}

// The zeros are an answer in themselves: year 0 tells the callers of Decode that the value has no
// calendar date.
struct Parts {
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

// Does not raise. NaN, infinities and values beyond the bound give zeros throughout; a value whose
// year lies outside 1..9999 gives a zero date but its real time of day.
Parts Decode(TDateTime value) {
  Parts p;
  Int64 ms;
  if (!TryDateTimeToMSecs(value, ms)) return p;
  const Int64 day = DayOf(ms);
  Int64 tod = ms - day * kMSecsPerDay;
  int y;
  unsigned m, d;
  CivilFromDay(day, y, m, d);
  if (y >= 1 && y <= 9999) {
    p.year = static_cast<Word>(y);
    p.month = static_cast<Word>(m);
    p.day = static_cast<Word>(d);
  }
  p.hour = static_cast<Word>(tod / 3600000);
  tod %= 3600000;
  p.minute = static_cast<Word>(tod / 60000);
  tod %= 60000;
  p.second = static_cast<Word>(tod / 1000);
  p.msec = static_cast<Word>(tod % 1000);
  return p;
}

// Does not check the ranges; the encoders do that before they call it. 23:59:59,999 gives
// 86399999.
Int64 TimeMSecs(Word hour, Word minute, Word second, Word msec) {
  return ((static_cast<Int64>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
}

// "'2024.2.30 0:0:0,0' is not a valid date and time": the parts as given, the kept ones from the base
// value ("?" when there is none).
[[noreturn]] void InvalidDateTimeError(Word year, Word month, Word day, Word hour, Word minute, Word second,
                                       Word msec, TDateTime base) {
  // Decode does not raise, so the message can be built even when the base value itself is the bad
  // one.
  const Parts orig = Decode(base);
  auto part = [base](Word original, Word given) -> String {
    if (given != RecodeLeaveFieldAsIs) return IntToStr(static_cast<int>(given));
    if (base == 0) return u"?";
    return IntToStr(static_cast<int>(original));
  };
  // The separators come from the global settings, but the order is fixed as year, month, day
  // whatever ShortDateFormat says.
  const TFormatSettings& fs = FormatSettings;
  const String text = part(orig.year, year) + fs.DateSeparator + part(orig.month, month) + fs.DateSeparator +
                      part(orig.day, day) + u' ' + part(orig.hour, hour) + fs.TimeSeparator +
                      part(orig.minute, minute) + fs.TimeSeparator + part(orig.second, second) +
                      fs.DecimalSeparator + part(orig.msec, msec);
  throw EConvertError(u"'" + text + u"' is not a valid date and time");
}

Int64 DayOfValue(TDateTime value) { return DayOf(CheckedMSecs(value)); }

TDateTime DayStart(Int64 day) { return MSecsToDateTime(day * kMSecsPerDay); }
// One millisecond before the next midnight, the last moment that the time line tells apart from
// the next day.
TDateTime DayEnd(Int64 day) { return MSecsToDateTime(day * kMSecsPerDay + kMSecsPerDay - 1); }

// The same calendar day numbers for a year, month and day that are known to be valid.
Int64 DayNumber(int year, unsigned month, unsigned day) { return DayFromCivil(year, month, day); }

Word IsoDayOfWeek(Int64 day) {
  // Day 0 (30.12.1899) was a Saturday.
  Int64 r = (day + 5) % 7;
  // The remainder of a negative day is negative or zero. Day -6 gives -1, which becomes 6 and so
  // Sunday, 7.
  if (r < 0) r += 7;
  return static_cast<Word>(r + 1);
}

// Months from a to b (a <= b), counted as whole steps of IncMonth that do not pass b.
Integer WholeMonths(Int64 a, Int64 b) {
  // Needs a <= b; MonthsBetween puts its arguments in that order.
  const Int64 dayA = DayOf(a), dayB = DayOf(b);
  const Int64 todA = a - dayA * kMSecsPerDay;
  int ya, yb;
  unsigned ma, mb, da, db;
  CivilFromDay(dayA, ya, ma, da);
  CivilFromDay(dayB, yb, mb, db);
  Integer months = (yb * 12 + static_cast<int>(mb)) - (ya * 12 + static_cast<int>(ma));
  // Each step is taken from the first date and not from the previous step, so a clamped day does
  // not stick: 31 January plus one month is the end of February, plus two is 31 March.
  auto stepped = [&](Integer n) {
    const int total = ya * 12 + static_cast<int>(ma) - 1 + n;
    const int y = total / 12;
    const unsigned m = static_cast<unsigned>(total % 12) + 1;
    const unsigned last = DaysInAMonth(static_cast<Word>(y), static_cast<Word>(m));
    return DayNumber(y, m, da > last ? last : da) * kMSecsPerDay + todA;
  };
  // The difference of month numbers is too large by one at most, when the day or time in the last
  // month is not yet reached. From 31.01.2023 10:00 to 28.02.2023 09:00 the step lands on 28.02
  // 10:00, past the end, so no whole month is counted.
  if (months > 0 && stepped(months) > b) --months;
  return months;
}

}  // namespace

// ---- Encoding and decoding ----

bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

Word DaysInAMonth(Word Year, Word Month) {
  static constexpr Word kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero for a month that does not exist, so no day number can pass for valid in it. DaysInMonth
  // also gives 0 this way for a value without a calendar date.
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : kDays[Month - 1];
}

bool IsValidDate(Word Year, Word Month, Word Day) {
  return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
         Day <= DaysInAMonth(Year, Month);
}

// 24:00 and a leap second written as :60 are refused.
bool IsValidTime(Word Hour, Word Minute, Word Second, Word MilliSecond) {
  return Hour < HoursPerDay && Minute < MinsPerHour && Second < SecsPerMin && MilliSecond < MSecsPerSec;
}

bool IsValidDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond) {
  return IsValidDate(Year, Month, Day) && IsValidTime(Hour, Minute, Second, MilliSecond);
}

// Date is left untouched on failure, as are the results of the other two TryEncode functions.
bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date) {
  if (!IsValidDate(Year, Month, Day)) return false;
  Date = static_cast<TDateTime>(DayNumber(Year, Month, Day));
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time) {
  if (!IsValidTime(Hour, Min, Sec, MSec)) return false;
  // A fraction of a day without a date part, from 0 up to but not including 1: 12:00 gives 0.5.
  Time = static_cast<TDateTime>(TimeMSecs(Hour, Min, Sec, MSec)) / MSecsPerDay;
  return true;
}

bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second, Word MilliSecond,
                       TDateTime& Value) {
  if (!IsValidDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond)) return false;
  // Date and time are joined as milliseconds and not as doubles, because before 30.12.1899 the
  // fraction has to be subtracted. 29.12.1899 06:00 is -1.25, while adding 0.25 to -1 would give
  // -0.75.
  Value = MSecsToDateTime(DayNumber(Year, Month, Day) * kMSecsPerDay +
                          TimeMSecs(Hour, Minute, Second, MilliSecond));
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime result;
  if (!TryEncodeDate(Year, Month, Day, result)) DateEncodeError();
  return result;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw EConvertError(kTimeEncodeError);
  return result;
}

TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second,
                         Word MilliSecond) {
  TDateTime result;
  if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond, result))
    InvalidDateTimeError(Year, Month, Day, Hour, Minute, Second, MilliSecond, 0);
  return result;
}

// The Decode functions do not raise for a bad value but hand out the zeros of Decode, so a caller
// that cannot rule one out should test Year for 0.
void DecodeDate(TDateTime DateTime, Word& Year, Word& Month, Word& Day) {
  const Parts p = Decode(DateTime);
  Year = p.year;
  Month = p.month;
  Day = p.day;
}

void DecodeTime(TDateTime DateTime, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  const Parts p = Decode(DateTime);
  Hour = p.hour;
  Min = p.minute;
  Sec = p.second;
  MSec = p.msec;
}

void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Minute,
                    Word& Second, Word& MilliSecond) {
  const Parts p = Decode(Value);
  Year = p.year;
  Month = p.month;
  Day = p.day;
  Hour = p.hour;
  Minute = p.minute;
  Second = p.second;
  MilliSecond = p.msec;
}

bool DecodeDateFully(TDateTime DateTime, Word& Year, Word& Month, Word& Day, Word& DOW) {
  DecodeDate(DateTime, Year, Month, Day);
  // The year is tested first because DayOfWeek raises for NaN and infinities; here the weekday is
  // 0 instead.
  DOW = Year == 0 ? 0 : DayOfWeek(DateTime);
  return Year != 0 && IsLeapYear(Year);
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
  const Int64 ms = CheckedMSecs(DateTime);
  const Int64 day = DayOf(ms);
  // DateDelta moves the zero: the value 0 becomes Date 693594, and 1 January 0001, day -693593,
  // becomes Date 1.
  return TTimeStamp{static_cast<Integer>(ms - day * kMSecsPerDay), static_cast<Integer>(day + DateDelta)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
  // The time has to lie within one day and the date has to be at least 1, the same lower bound
  // MSecsToTimeStamp keeps.
  if (TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay || TimeStamp.Date <= 0)
    throw EConvertError(u"'" + IntToStr(TimeStamp.Date) + u"." + IntToStr(TimeStamp.Time) +
                        u"' is not a valid timestamp");
  return MSecsToDateTime((static_cast<Int64>(TimeStamp.Date) - DateDelta) * kMSecsPerDay + TimeStamp.Time);
}

double TimeStampToMSecs(const TTimeStamp& TimeStamp) {
  // Exact for calendar dates: the last day of 9999 is number 3652059, which makes about 3.2e14 ms,
  // well under the 2^53 up to which a double holds whole numbers.
  return static_cast<double>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time;
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
  const double days = std::floor(MSecs / MSecsPerDay);
  // The test comes before the casts, since converting a double that does not fit an Integer is
  // undefined. NaN needs isfinite because it fails both comparisons.
  if (!std::isfinite(MSecs) || days <= 0 || days > 0x7FFFFFFF) DateEncodeError();
  return TTimeStamp{static_cast<Integer>(MSecs - days * MSecsPerDay), static_cast<Integer>(days)};
}

TDateTime DateOf(TDateTime Value) { return DayStart(DayOfValue(Value)); }

// The result is not negative even for dates before 30.12.1899: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime Value) {
  const Int64 ms = CheckedMSecs(Value);
  return MSecsToDateTime(ms - DayOf(ms) * kMSecsPerDay);
}

// Works on the time line because the sign of the fraction can change with the date: 1.25 moved to
// day -1 becomes -1.25. When either value is bad this raises before DateTime is changed.
void ReplaceDate(TDateTime& DateTime, TDateTime NewDate) {
  const Int64 ms = CheckedMSecs(DateTime);
  const Int64 tod = ms - DayOf(ms) * kMSecsPerDay;
  DateTime = MSecsToDateTime(DayOfValue(NewDate) * kMSecsPerDay + tod);
}

void ReplaceTime(TDateTime& DateTime, TDateTime NewTime) {
  const Int64 ms = CheckedMSecs(NewTime);
  const Int64 tod = ms - DayOf(ms) * kMSecsPerDay;
  DateTime = MSecsToDateTime(DayOfValue(DateTime) * kMSecsPerDay + tod);
}

// ---- Parts ----

Word DaysInMonth(TDateTime Value) {
  const Parts p = Decode(Value);
  return DaysInAMonth(p.year, p.month);
}

Word DaysInAYear(Word Year) { return IsLeapYear(Year) ? 366 : 365; }
Word DaysInYear(TDateTime Value) { return DaysInAYear(YearOf(Value)); }

// Turns the ISO number into one that starts on Sunday: Sunday 7 becomes 1, Monday 1 becomes 2,
// Saturday 6 becomes 7.
Word DayOfWeek(TDateTime DateTime) { return static_cast<Word>(IsoDayOfWeek(DayOfValue(DateTime)) % 7 + 1); }
Word DayOfTheWeek(TDateTime Value) { return IsoDayOfWeek(DayOfValue(Value)); }

Word DayOfTheYear(TDateTime Value) {
  const Int64 day = DayOfValue(Value);
  int y;
  unsigned m, d;
  CivilFromDay(day, y, m, d);
  // Counted from 1: 1 January gives 1, 31 December 365 or 366.
  return static_cast<Word>(day - DayNumber(y, 1, 1) + 1);
}

// These readers go through Decode and so give 0 rather than raise for a value it cannot place.
Word YearOf(TDateTime Value) { return Decode(Value).year; }
Word MonthOf(TDateTime Value) { return Decode(Value).month; }
Word DayOf(TDateTime Value) { return Decode(Value).day; }
Word HourOf(TDateTime Value) { return Decode(Value).hour; }
Word MinuteOf(TDateTime Value) { return Decode(Value).minute; }
Word SecondOf(TDateTime Value) { return Decode(Value).second; }
Word MilliSecondOf(TDateTime Value) { return Decode(Value).msec; }

// Year can differ from YearOf around New Year. 01.01.2021 was a Friday, its week's Thursday was
// 31.12.2020, so the answer is week 53 of 2020. A week number should be shown or compared together
// with this year.
Word WeekOfTheYear(TDateTime Value, Word& Year) {
  const Int64 day = DayOfValue(Value);
  // The week belongs to the year that holds its Thursday.
  const Int64 thursday = day - IsoDayOfWeek(day) + 4;
  int y;
  unsigned m, d;
  CivilFromDay(thursday, y, m, d);
  Year = static_cast<Word>(y);
  return static_cast<Word>((thursday - DayNumber(y, 1, 1)) / 7 + 1);
}

Word WeekOfTheYear(TDateTime Value) {
  Word year;
  return WeekOfTheYear(Value, year);
}

Word WeeksInAYear(Word Year) {
  const Word jan1 = IsoDayOfWeek(DayNumber(Year, 1, 1));
  // A year has 53 weeks when it has 53 Thursdays. 365 days are 52 weeks and one day, so 1 January
  // must be a Thursday, or a Wednesday in a leap year, as in 2020.
  return jan1 == 4 || (jan1 == 3 && IsLeapYear(Year)) ? 53 : 52;
}

Word WeeksInYear(TDateTime Value) { return WeeksInAYear(YearOf(Value)); }

// ---- Steps ----

void IncAMonth(Word& Year, Word& Month, Word& Day, Integer NumberOfMonths) {
  // Months are counted through from year 0, so year changes need no case of their own: January
  // 2024 less one month is 24287, which is year 2023 and month index 11, December.
  const Int64 total = static_cast<Int64>(Year) * 12 + (static_cast<Int64>(Month) - 1) + NumberOfMonths;
  Int64 y = total / 12, m = total % 12;
  if (m < 0) {
    m += 12;
    --y;
  }
  Year = static_cast<Word>(y);
  Month = static_cast<Word>(m + 1);
  const Word last = DaysInAMonth(Year, Month);
  // The day is cut to the length of the new month: 31.01.2024 plus one month gives 29.02.2024. The
  // cut is not undone by stepping back, which gives 29.01.
  if (Day > last) Day = last;
}

TDateTime IncMonth(TDateTime DateTime, Integer NumberOfMonths) {
  const Int64 ms = CheckedMSecs(DateTime);
  const Int64 day = DayOf(ms);
  int y;
  unsigned m, d;
  CivilFromDay(day, y, m, d);
  const Int64 total = static_cast<Int64>(y) * 12 + (m - 1) + NumberOfMonths;
  // In months from year 0, 12 is January 0001 and 120000 would be January 10000. The target is
  // tested here because IncAMonth narrows the year to Word without a range check.
  if (total < 12 || total >= 10000 * 12) DateEncodeError();
  Word year = static_cast<Word>(y), month = static_cast<Word>(m), dd = static_cast<Word>(d);
  IncAMonth(year, month, dd, NumberOfMonths);
  const TDateTime date = EncodeDate(year, month, dd);
  // EncodeDate gives a whole number, so the cast yields the day number exactly; the time of day is
  // then put back on the time line.
  return MSecsToDateTime(static_cast<Int64>(date) * kMSecsPerDay + (ms - day * kMSecsPerDay));
}

// Inherits the clamping of IncMonth: 29.02.2024 plus one year is 28.02.2025.
TDateTime IncYear(TDateTime Value, Integer NumberOfYears) {
  return IncMonth(Value, static_cast<Integer>(static_cast<Int64>(NumberOfYears) * 12));
}

TDateTime IncMilliSecond(TDateTime Value, Int64 NumberOfMilliSeconds) {
  return MSecsToDateTime(CheckedMSecs(Value) + NumberOfMilliSeconds);
}

TDateTime IncWeek(TDateTime Value, Integer NumberOfWeeks) {
  // Widened before multiplying, because 25 days in milliseconds already exceed 32 bits.
  return IncMilliSecond(Value, static_cast<Int64>(NumberOfWeeks) * 7 * kMSecsPerDay);
}
TDateTime IncDay(TDateTime Value, Integer NumberOfDays) {
  return IncMilliSecond(Value, static_cast<Int64>(NumberOfDays) * kMSecsPerDay);
}
TDateTime IncHour(TDateTime Value, Int64 NumberOfHours) {
  return IncMilliSecond(Value, NumberOfHours * 3600000);
}
TDateTime IncMinute(TDateTime Value, Int64 NumberOfMinutes) {
  return IncMilliSecond(Value, NumberOfMinutes * 60000);
}
TDateTime IncSecond(TDateTime Value, Int64 NumberOfSeconds) {
  return IncMilliSecond(Value, NumberOfSeconds * 1000);
}

// ---- Recoding ----

bool TryRecodeDateTime(TDateTime Value, Word Year, Word Month, Word Day, Word Hour, Word Minute, Word Second,
                       Word MilliSecond, TDateTime& Result) {
  // A value without a calendar date decodes to zeros, so unless year, month and day are all given
  // the encoding below fails and the answer is false.
  Parts p = Decode(Value);
  auto take = [](Word& part, Word given) {
    if (given != RecodeLeaveFieldAsIs) part = given;
  };
  take(p.year, Year);
  take(p.month, Month);
  take(p.day, Day);
  take(p.hour, Hour);
  take(p.minute, Minute);
  take(p.second, Second);
  take(p.msec, MilliSecond);
  // The day is not clamped as in IncMonth: 31 January with the month set to 2 is refused.
  return TryEncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec, Result);
}

TDateTime RecodeDateTime(TDateTime Value, Word Year, Word Month, Word Day, Word Hour, Word Minute,
                         Word Second, Word MilliSecond) {
  TDateTime result;
  if (!TryRecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, MilliSecond, result))
    InvalidDateTimeError(Year, Month, Day, Hour, Minute, Second, MilliSecond, Value);
  return result;
}

namespace {
constexpr Word kKeep = RecodeLeaveFieldAsIs;
}

// For 29.02.2024 the year 2023 raises here, while IncYear by -1 gives 28.02.2023.
TDateTime RecodeYear(TDateTime Value, Word Year) {
  return RecodeDateTime(Value, Year, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep);
}
TDateTime RecodeMonth(TDateTime Value, Word Month) {
  return RecodeDateTime(Value, kKeep, Month, kKeep, kKeep, kKeep, kKeep, kKeep);
}
TDateTime RecodeDay(TDateTime Value, Word Day) {
  return RecodeDateTime(Value, kKeep, kKeep, Day, kKeep, kKeep, kKeep, kKeep);
}
TDateTime RecodeHour(TDateTime Value, Word Hour) {
  return RecodeDateTime(Value, kKeep, kKeep, kKeep, Hour, kKeep, kKeep, kKeep);
}
TDateTime RecodeMinute(TDateTime Value, Word Minute) {
  return RecodeDateTime(Value, kKeep, kKeep, kKeep, kKeep, Minute, kKeep, kKeep);
}
TDateTime RecodeSecond(TDateTime Value, Word Second) {
  return RecodeDateTime(Value, kKeep, kKeep, kKeep, kKeep, kKeep, Second, kKeep);
}
TDateTime RecodeMilliSecond(TDateTime Value, Word MilliSecond) {
  return RecodeDateTime(Value, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, MilliSecond);
}
// Replaces the three parts in one go and checks the final date alone. Set one by one, 31.01 to
// 28.02 would fail if the month came first.
TDateTime RecodeDate(TDateTime Value, Word Year, Word Month, Word Day) {
  return RecodeDateTime(Value, Year, Month, Day, kKeep, kKeep, kKeep, kKeep);
}
TDateTime RecodeTime(TDateTime Value, Word Hour, Word Minute, Word Second, Word MilliSecond) {
  return RecodeDateTime(Value, kKeep, kKeep, kKeep, Hour, Minute, Second, MilliSecond);
}

// ---- Starts and ends ----

TDateTime StartOfTheDay(TDateTime Value) { return DayStart(DayOfValue(Value)); }
TDateTime EndOfTheDay(TDateTime Value) { return DayEnd(DayOfValue(Value)); }

TDateTime StartOfTheWeek(TDateTime Value) {
  const Int64 day = DayOfValue(Value);
  // Monday is 1 and stays where it is; Sunday is 7 and goes back six days.
  return DayStart(day - IsoDayOfWeek(day) + 1);
}

TDateTime EndOfTheWeek(TDateTime Value) {
  const Int64 day = DayOfValue(Value);
  return DayEnd(day - IsoDayOfWeek(day) + 7);
}

TDateTime StartOfTheMonth(TDateTime Value) {
  const Parts p = Decode(Value);
  // EncodeDate refuses year 0, so a value without a calendar date raises here.
  return EncodeDate(p.year, p.month, 1);
}

TDateTime EndOfTheMonth(TDateTime Value) {
  const Parts p = Decode(Value);
  // DayNumber does not check its arguments, so the zeros of a failed decode have to be stopped
  // before they are turned into some unrelated day. EndOfTheYear does the same.
  if (p.year == 0) DateEncodeError();
  return DayEnd(DayNumber(p.year, p.month, DaysInAMonth(p.year, p.month)));
}

TDateTime StartOfTheYear(TDateTime Value) { return EncodeDate(Decode(Value).year, 1, 1); }

TDateTime EndOfTheYear(TDateTime Value) {
  const Word year = Decode(Value).year;
  if (year == 0) DateEncodeError();
  return DayEnd(DayNumber(year, 12, 31));
}

// ---- Spans and comparisons ----

Int64 MilliSecondsBetween(TDateTime ANow, TDateTime AThen) {
  const Int64 d = CheckedMSecs(ANow) - CheckedMSecs(AThen);
  return d < 0 ? -d : d;
}

// The larger units are cut, not rounded: 59999 ms are 59 seconds and 0 minutes.
Int64 SecondsBetween(TDateTime ANow, TDateTime AThen) { return MilliSecondsBetween(ANow, AThen) / 1000; }
Int64 MinutesBetween(TDateTime ANow, TDateTime AThen) { return MilliSecondsBetween(ANow, AThen) / 60000; }
Int64 HoursBetween(TDateTime ANow, TDateTime AThen) { return MilliSecondsBetween(ANow, AThen) / 3600000; }
Integer DaysBetween(TDateTime ANow, TDateTime AThen) {
  // Counts full 24-hour spans and not midnights: from 23:00 to 01:00 the next day is 0 days.
  return static_cast<Integer>(MilliSecondsBetween(ANow, AThen) / kMSecsPerDay);
}

Integer MonthsBetween(TDateTime ANow, TDateTime AThen) {
  const Int64 a = CheckedMSecs(ANow), b = CheckedMSecs(AThen);
  return a <= b ? WholeMonths(a, b) : WholeMonths(b, a);
}

Integer YearsBetween(TDateTime ANow, TDateTime AThen) { return MonthsBetween(ANow, AThen) / 12; }

namespace {
TValueRelationship Sign(Int64 d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
Int64 TimeOfDayMSecs(TDateTime value) {
  const Int64 ms = CheckedMSecs(value);
  return ms - DayOf(ms) * kMSecsPerDay;
}
}  // namespace

// Both values are rounded to milliseconds first, so doubles that differ by a mere rounding error
// compare equal. NaN and infinities raise instead of comparing.
TValueRelationship CompareDateTime(TDateTime A, TDateTime B) {
  return Sign(CheckedMSecs(A) - CheckedMSecs(B));
}
// The day is taken after the rounding, so a value less than half a millisecond before midnight
// counts as the next day.
TValueRelationship CompareDate(TDateTime A, TDateTime B) { return Sign(DayOfValue(A) - DayOfValue(B)); }
TValueRelationship CompareTime(TDateTime A, TDateTime B) {
  return Sign(TimeOfDayMSecs(A) - TimeOfDayMSecs(B));
}
bool SameDateTime(TDateTime A, TDateTime B) { return CompareDateTime(A, B) == 0; }
bool SameDate(TDateTime A, TDateTime B) { return CompareDate(A, B) == 0; }
bool SameTime(TDateTime A, TDateTime B) { return CompareTime(A, B) == 0; }

// ---- Clock ----

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalFromUnixMSecs(static_cast<Int64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// Date and Time each read the clock afresh. Code that needs both should split one Now(), or a
// midnight between the two calls gives a pair that is a day off.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

Int64 DateTimeToUnix(TDateTime Value, bool InputIsUTC) {
  // A UTC value needs no more than a shift of the zero to 1970; a local one goes through the zone
  // rules.
  const Int64 ms = InputIsUTC ? CheckedMSecs(Value) - static_cast<Int64>(UnixDateDelta) * kMSecsPerDay
                              : UnixMSecsFromLocal(CheckedMSecs(Value));
  // Nearest second, halves up.
  return FloorDiv(ms + 500, 1000);
}

TDateTime UnixToDateTime(Int64 Value, bool ReturnUTC) {
  // Beyond this the value is no calendar date; keep the arithmetic from overflowing.
  constexpr Int64 kLimit = Int64{1} << 50;
  // Within the limit Value * 1000 fits 64 bits, about 1.1e18. Beyond it the result is over 1e10
  // days from zero, which CheckedMSecs refuses and Decode answers with zeros; the zone is not
  // applied to it.
  if (Value > kLimit || Value < -kLimit) return UnixDateDelta + static_cast<double>(Value) / SecsPerDay;
  const Int64 ms = Value * 1000;
  if (!ReturnUTC) return LocalFromUnixMSecs(ms);
  return MSecsToDateTime(ms + static_cast<Int64>(UnixDateDelta) * kMSecsPerDay);
}

UInt64 GetTickCount64() {
  // The steady clock is not moved when the system time is set, so differences of ticks measure
  // elapsed time; a single tick says nothing about the date.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<UInt64>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

UInt64 GetTickCount() { return GetTickCount64(); }

// The thread sleeps at least this long; the scheduler may wake it later.
void Sleep(Cardinal Milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds)); }
