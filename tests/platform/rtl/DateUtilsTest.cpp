// Calendar arithmetic: encode/decode against an independent calendar, negative dates, milliseconds,
// steps with day clamping, ISO weeks, starts and ends, spans, Unix time and the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/rtl/DateTestSupport.h"

namespace {

namespace chr = std::chrono;

// The field types match what the chrono parts convert to: year to a signed int, month and day to
// unsigned.
struct Ymd {
  int y;
  unsigned m, d;
};

// The calendar of the standard library: an oracle that shares no code with ours.
Ymd OracleDate(int serial) {
  // Serial 0 is 1899-12-30 and later days count up from it, so serial 61 gives 1900-03-01 and
  // serial -1 gives 1899-12-29.
  const chr::sys_days day = chr::sys_days(chr::year(1899) / chr::December / 30) + chr::days(serial);
  const chr::year_month_day ymd(day);
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

// Turns a raised EConvertError into its message, so a test can compare the exact text. An
// exception of another type is not caught here and fails the calling test.
template <class F>
std::string ConvertErrorOf(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.what();
  }
  // Reached when f returns normally. The text matches none of the expected messages, so a missing
  // exception shows up as a plain string mismatch.
  return "no EConvertError";
}

}  // namespace

TEST(DateUtils, EncodeDecodeAgreesWithTheStandardCalendarOverTheWholeRange) {
  // Every day near the epoch and the leap days of interest, then a stride over 0001..9999.
  auto check = [](int serial) {
    // ASSERT_EQ returns from this lambda and not from the test, so after a mismatch the loops
    // below go on with the next serial.
    const Ymd want = OracleDate(serial);
    Word y, m, d;
    DecodeDate(serial, y, m, d);
    ASSERT_EQ(y, want.y) << serial;
    ASSERT_EQ(m, want.m) << serial;
    ASSERT_EQ(d, want.d) << serial;
    // Encoding the decoded parts must give the serial back exactly, which ties the two directions
    // together as well as to the oracle.
    ASSERT_EQ(EncodeDate(y, m, d), serial);
  };
  for (int serial = -800; serial <= 800; ++serial) check(serial);
  // Serial -693593 is 0001-01-01 and 2958465 is 9999-12-31. The last step of 997 lands on 2958418,
  // 47 days short of the end, so the final day needs its own check below.
  for (int serial = -693593; serial <= 2958465; serial += 997) check(serial);
  check(-693593);
  check(2958465);
}

TEST(DateUtils, KnownSerialNumbers) {
  // Fixed points that do not depend on the oracle. 1900-01-01 is 2, and 31 days of January plus 28
  // of February make 1900-03-01 equal 61, because 1900 is not a leap year.
  struct Case {
    Word y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},         {1900, 3, 1, 61},
      {1899, 12, 29, -1},  {1800, 1, 1, -36522}, {1, 1, 1, -693593},      {100, 1, 1, MinDateTime},
      {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(Text(MaxDateTime), "9999-12-31 23:59:59.999");
  EXPECT_EQ(Text(MinDateTime), "0100-01-01 00:00:00.000");
}

TEST(DateUtils, NegativeValuesKeepTheDayInTheIntegerAndTheTimeInTheFractionsMagnitude) {
  // The integer part -1 selects 1899-12-29 and the magnitude 0.25 of the fraction means 06:00.
  // Rounding down to -2 would select the wrong day.
  EXPECT_EQ(Text(-1.25), "1899-12-29 06:00:00.000");
  // Here the integer part is 0, so the day is the epoch itself and the sign has no effect on the
  // time: -0.75 reads the same as 0.75.
  EXPECT_EQ(Text(-0.75), "1899-12-30 18:00:00.000");
  EXPECT_EQ(Dt(1899, 12, 29, 6), -1.25);
  // On negative days the time is subtracted from the day number, so 18:00 is -1.75, a smaller
  // number than the earlier 06:00 at -1.25.
  EXPECT_EQ(Dt(1899, 12, 29, 18), -1.75);
  EXPECT_EQ(Dt(1800, 6, 15, 23, 59, 59, 999), EncodeDate(1800, 6, 15) - EncodeTime(23, 59, 59, 999));
  // Decoding and encoding again lands on the same millisecond.
  for (double v : {-1.25, -36522.5, -693593.999, -10.0000001}) {
    Word y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    // Plain equality would be too strict: -10.0000001 lies 8.64 ms into its day and decodes to 9
    // ms, so the encoded value is a slightly different double within the same millisecond.
    EXPECT_TRUE(SameDateTime(EncodeDateTime(y, m, d, h, n, s, ms), v)) << v;
  }
}

TEST(DateUtils, MillisecondsSurviveEncodeAndDecodeExactly) {
  // Every 7th millisecond of a day, on a day after and a day before 30.12.1899.
  for (Word year : {2024, 1850}) {
    // The step is 7091 ms. It shares no factor with 1000, so the 12185 samples of a day pass
    // through all millisecond values from 0 to 999.
    for (Int64 t = 0; t < MSecsPerDay; t += 7 * 1013) {
      // Splits the millisecond count with integer division: t = 86396744, the last sample, becomes
      // 23:59:56.744.
      const Word h = t / 3600000, n = t / 60000 % 60, s = t / 1000 % 60, ms = t % 1000;
      const TDateTime v = Dt(year, 7, 31, h, n, s, ms);
      Word y2, m2, d2, h2, n2, s2, ms2;
      DecodeDateTime(v, y2, m2, d2, h2, n2, s2, ms2);
      ASSERT_EQ(y2, year);
      ASSERT_EQ(d2, 31);
      ASSERT_EQ(h2, h);
      ASSERT_EQ(n2, n);
      ASSERT_EQ(s2, s);
      ASSERT_EQ(ms2, ms) << t;
    }
  }
  // Sums of fractions drift below the true value; decoding rounds them back.
  double v = EncodeDate(2024, 3, 5);
  for (int i = 0; i < 3; ++i) v += 1.0 / 3;
  EXPECT_EQ(Text(v), "2024-03-06 00:00:00.000");
  // 0.3 of a day is 7.2 hours, hence 07:12, although neither 0.1 nor 0.2 is exact in binary.
  EXPECT_EQ(Text(EncodeDate(2024, 3, 5) + 0.1 + 0.2), "2024-03-05 07:12:00.000");
  // 86399999.6 ms rounds up to a full day. The carry has to reach the date, or the result would be
  // hour 24 or midnight of the wrong day.
  EXPECT_EQ(Text(EncodeDate(2024, 3, 5) + 86399999.6 / MSecsPerDay), "2024-03-06 00:00:00.000");
  EXPECT_EQ(MilliSecondOf(EncodeTime(10, 20, 30, 999)), 999);
  // Rounding stops at the millisecond: 59.999 seconds still has second 59 and must not become 60.
  EXPECT_EQ(SecondOf(EncodeTime(10, 20, 59, 999)), 59);
}

TEST(DateUtils, InvalidPartsRaiseWithTheRuntimesMessages) {
  EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2023, 2, 29); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeDate(0, 1, 1); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeDate(10000, 1, 1); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeDate(2024, 13, 1); }), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeTime(0, 0, 0, 1000); }), "Invalid argument to time encode");
  // The combined encoder reports the whole moment, with unpadded numbers and a comma before the
  // milliseconds, instead of the shorter date or time message.
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 30, 10, 5, 0, 0); }),
            "'2024.2.30 10:5:0,0' is not a valid date and time");
  // 123 is a marker. The Try functions must return false without raising and leave the output as
  // it was, which the last check confirms after three failures.
  TDateTime out = 123;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));
  EXPECT_FALSE(TryEncodeTime(12, 60, 0, 0, out));
  EXPECT_FALSE(TryEncodeDateTime(2024, 4, 31, 0, 0, 0, 0, out));
  EXPECT_EQ(out, 123);
}

TEST(DateUtils, LeapYearsAndMonthLengths) {
  // Covers the century rule both ways: 1900 and 2100 are common years, while 1600 and 2000 divide
  // by 400 and are leap years.
  struct Case {
    Word year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true},
               {2100, false}, {1600, true}, {4, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInAMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
    EXPECT_EQ(DaysInAYear(c.year), c.leap ? 366 : 365) << c.year;
  }
  EXPECT_EQ(DaysInMonth(Dt(2024, 4, 10, 12)), 30);
  EXPECT_EQ(DaysInYear(Dt(2024, 4, 10)), 366);
  Word y, m, d, dow;
  // The result tells whether the year is a leap year, not whether decoding worked, so a valid date
  // in 2023 returns false. The weekday counts from Sunday as 1.
  EXPECT_TRUE(DecodeDateFully(Dt(2024, 3, 5, 14), y, m, d, dow));
  EXPECT_EQ(dow, 3);  // Tuesday
  EXPECT_FALSE(DecodeDateFully(Dt(2023, 3, 5), y, m, d, dow));
}

TEST(DateUtils, DaysOfTheWeekAndOfTheYear) {
  // The two numberings differ most on Sunday, which is 1 when counted from Sunday and 7 in ISO.
  // Day 0 is a Saturday, so dates before it also check that a negative day number wraps into the
  // valid range.
  struct Case {
    TDateTime date;
    Word sundayBased, iso, dayOfYear;
  } cases[] = {
      {Dt(1899, 12, 30), 7, 6, 364},       {Dt(1899, 12, 29, 23), 6, 5, 363}, {Dt(2024, 3, 4), 2, 1, 64},
      {Dt(2024, 3, 10, 23, 59), 1, 7, 70}, {Dt(2024, 12, 31), 3, 2, 366},     {Dt(1, 1, 1), 2, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayOfWeek(c.date), c.sundayBased) << Text(c.date);
    EXPECT_EQ(DayOfTheWeek(c.date), c.iso) << Text(c.date);
    EXPECT_EQ(DayOfTheYear(c.date), c.dayOfYear) << Text(c.date);
  }
}

TEST(DateUtils, IncMonthClampsTheDayAndKeepsTheTime) {
  // The day is clamped to the length of the target month: January 31 plus one month gives February
  // 29 in 2024 and 28 in 2023. Negative counts cross year borders, so May 2024 less 13 months is
  // April 2023.
  struct Case {
    TDateTime from;
    int months;
    const char* want;
  } cases[] = {
      {Dt(2024, 1, 31, 10, 30), 1, "2024-02-29 10:30:00.000"},
      {Dt(2023, 1, 31), 1, "2023-02-28 00:00:00.000"},
      {Dt(2024, 3, 31, 23, 59, 59, 999), -1, "2024-02-29 23:59:59.999"},
      {Dt(2024, 11, 30), 3, "2025-02-28 00:00:00.000"},
      {Dt(2024, 5, 15), -13, "2023-04-15 00:00:00.000"},
      {Dt(2024, 1, 15), -1, "2023-12-15 00:00:00.000"},
      {Dt(2024, 12, 31), 12, "2025-12-31 00:00:00.000"},
      {Dt(2024, 5, 31), 0, "2024-05-31 00:00:00.000"},
      {Dt(1899, 12, 29, 6), 1, "1900-01-29 06:00:00.000"},
      {Dt(1900, 1, 31, 18), -2, "1899-11-30 18:00:00.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(IncMonth(c.from, c.months)), c.want) << Text(c.from) << c.months;
  EXPECT_EQ(Text(IncYear(Dt(2024, 2, 29), 1)), "2025-02-28 00:00:00.000");
  EXPECT_EQ(Text(IncYear(Dt(2024, 2, 29), -4)), "2020-02-29 00:00:00.000");
  // Leaving the years 1 to 9999 raises in either direction; the result is not clamped to the
  // limit.
  EXPECT_THROW(IncMonth(Dt(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncYear(Dt(1, 6, 1), -1), EConvertError);

  Word y = 2024, m = 1, d = 31;
  IncAMonth(y, m, d, 1);
  // Packs the parts as yyyymmdd so that one comparison covers the three of them.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
  y = 2024, m = 3, d = 31;
  // 25 months before March 2024 is February 2022, where day 31 becomes 28.
  IncAMonth(y, m, d, -25);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20220228);
}

TEST(DateUtils, SmallStepsAreExactAlsoBeforeTheEpoch) {
  // Plain addition of fractions would move the wrong way on negative values.
  EXPECT_EQ(Text(IncHour(Dt(1899, 12, 29, 6), 20)), "1899-12-30 02:00:00.000");
  // The right result is about -1.9993, day -1 with 23:59 as its fraction. Adding -1/1440 to 0
  // would give -0.0007, which reads as 00:01 on the 30th.
  EXPECT_EQ(Text(IncMinute(Dt(1899, 12, 30, 0, 0), -1)), "1899-12-29 23:59:00.000");
  EXPECT_EQ(Text(IncSecond(Dt(1850, 1, 1, 12), -43201)), "1849-12-31 23:59:59.000");
  EXPECT_EQ(Text(IncMilliSecond(Dt(2024, 3, 5, 23, 59, 59, 999))), "2024-03-06 00:00:00.000");
  EXPECT_EQ(Text(IncDay(Dt(2024, 2, 28, 13), 2)), "2024-03-01 13:00:00.000");
  // 13:00 on 1900-01-01 is about 2.54. Subtracting 5 directly gives -2.46, which reads as 11:00 on
  // December 28, so day and time must be handled apart.
  EXPECT_EQ(Text(IncDay(Dt(1900, 1, 1, 13), -5)), "1899-12-27 13:00:00.000");
  EXPECT_EQ(Text(IncWeek(Dt(2024, 12, 30, 8), -1)), "2024-12-23 08:00:00.000");
  // A million one-millisecond steps stay exact.
  TDateTime v = Dt(2024, 3, 5);
  // A million milliseconds are 1000 seconds, or 16:40. An error carried from step to step would
  // add up here.
  for (int i = 0; i < 1000000; ++i) v = IncMilliSecond(v);
  EXPECT_EQ(Text(v), "2024-03-05 00:16:40.000");
}

TEST(DateUtils, RecodeReplacesPartsOrRaises) {
  // The 31st is chosen so that a shorter month makes the date invalid, and the nonzero time fields
  // reveal a recode that disturbs its neighbours.
  const TDateTime v = Dt(2024, 3, 31, 14, 7, 9, 45);
  EXPECT_EQ(Text(RecodeYear(v, 2020)), "2020-03-31 14:07:09.045");
  EXPECT_EQ(Text(RecodeMonth(v, 5)), "2024-05-31 14:07:09.045");
  EXPECT_EQ(Text(RecodeDay(v, 1)), "2024-03-01 14:07:09.045");
  EXPECT_EQ(Text(RecodeHour(v, 0)), "2024-03-31 00:07:09.045");
  EXPECT_EQ(Text(RecodeMinute(v, 55)), "2024-03-31 14:55:09.045");
  EXPECT_EQ(Text(RecodeSecond(v, 0)), "2024-03-31 14:07:00.045");
  EXPECT_EQ(Text(RecodeMilliSecond(v, 999)), "2024-03-31 14:07:09.999");
  // The date moves across the epoch, so the kept time has to change from being added to the day
  // number to being subtracted from it.
  EXPECT_EQ(Text(RecodeDate(v, 1899, 12, 29)), "1899-12-29 14:07:09.045");
  EXPECT_EQ(Text(RecodeTime(Dt(1850, 1, 1, 5), 23, 0, 0, 1)), "1850-01-01 23:00:00.001");

  // Unlike IncMonth, recoding does not clamp: March 31 with month 4 raises, and the message shows
  // the recoded parts.
  EXPECT_EQ(ConvertErrorOf([&] { RecodeMonth(v, 4); }), "'2024.4.31 14:7:9,45' is not a valid date and time");
  EXPECT_EQ(ConvertErrorOf([&] { RecodeMinute(v, 60); }),
            "'2024.3.31 14:60:9,45' is not a valid date and time");
  EXPECT_EQ(ConvertErrorOf([&] { RecodeSecond(v, 60); }),
            "'2024.3.31 14:7:60,45' is not a valid date and time");
  EXPECT_THROW(RecodeYear(v, 0), EConvertError);
  TDateTime out = 7;
  // The year and the time come from v while month and day are replaced, giving 2024-02-30. The
  // call returns false and leaves the marker 7 in out.
  EXPECT_FALSE(TryRecodeDateTime(v, RecodeLeaveFieldAsIs, 2, 30, RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs,
                                 RecodeLeaveFieldAsIs, RecodeLeaveFieldAsIs, out));
  EXPECT_EQ(out, 7);
}

TEST(DateUtils, IsoWeekNumbersAroundNewYear) {
  // An ISO week belongs to the year that holds its Thursday. Sunday 2021-01-03 follows Thursday
  // 2020-12-31 and is in week 53 of 2020, while Monday 2024-12-30 precedes Thursday 2025-01-02 and
  // opens week 1 of 2025.
  struct Case {
    TDateTime date;
    Word week, year;
  } cases[] = {
      {Dt(2021, 1, 3), 53, 2020},  {Dt(2021, 1, 4), 1, 2021},          {Dt(2020, 12, 31), 53, 2020},
      {Dt(2024, 12, 30), 1, 2025}, {Dt(2024, 12, 29), 52, 2024},       {Dt(2019, 12, 30), 1, 2020},
      {Dt(2016, 1, 3), 53, 2015},  {Dt(2027, 1, 1), 53, 2026},         {Dt(2023, 1, 1), 52, 2022},
      {Dt(2024, 1, 1), 1, 2024},   {Dt(2024, 3, 5, 23, 59), 10, 2024}, {Dt(1899, 12, 30), 52, 1899},
  };
  for (const Case& c : cases) {
    Word year = 0;
    EXPECT_EQ(WeekOfTheYear(c.date, year), c.week) << Text(c.date);
    EXPECT_EQ(year, c.year) << Text(c.date);
    EXPECT_EQ(WeekOfTheYear(c.date), c.week);
  }
  // A year has 53 weeks when it starts on a Thursday, as 2015 does, or when it is a leap year
  // starting on a Wednesday, as 2020 is.
  struct Weeks {
    Word year, weeks;
  } weeks[] = {{2015, 53}, {2020, 53}, {2021, 52}, {2024, 52}, {2026, 53}, {2032, 53}, {2004, 53}};
  for (const Weeks& w : weeks) EXPECT_EQ(WeeksInAYear(w.year), w.weeks) << w.year;
  EXPECT_EQ(WeeksInYear(Dt(2020, 6, 1)), 53);
}

TEST(DateUtils, StartsAndEndsOfPeriods) {
  const TDateTime wednesday = Dt(2024, 3, 6, 14, 30);
  EXPECT_EQ(Text(StartOfTheWeek(wednesday)), "2024-03-04 00:00:00.000");
  // Ends are inclusive: the last millisecond of the period, not the start of the next one.
  EXPECT_EQ(Text(EndOfTheWeek(wednesday)), "2024-03-10 23:59:59.999");
  EXPECT_EQ(Text(StartOfTheWeek(Dt(2024, 3, 4))), "2024-03-04 00:00:00.000");
  EXPECT_EQ(Text(StartOfTheWeek(Dt(2024, 3, 10, 23, 59, 59, 999))), "2024-03-04 00:00:00.000");
  EXPECT_EQ(Text(StartOfTheWeek(Dt(2021, 1, 2))), "2020-12-28 00:00:00.000");
  // The input is -1.5 and the Monday is day -5, so the step back to Monday must start from the
  // whole day -1 and drop the time.
  EXPECT_EQ(Text(StartOfTheWeek(Dt(1899, 12, 29, 12))), "1899-12-25 00:00:00.000");
  EXPECT_EQ(Text(StartOfTheMonth(wednesday)), "2024-03-01 00:00:00.000");
  EXPECT_EQ(Text(EndOfTheMonth(Dt(2024, 2, 10))), "2024-02-29 23:59:59.999");
  EXPECT_EQ(Text(StartOfTheYear(wednesday)), "2024-01-01 00:00:00.000");
  EXPECT_EQ(Text(EndOfTheYear(wednesday)), "2024-12-31 23:59:59.999");
  EXPECT_EQ(Text(StartOfTheDay(wednesday)), "2024-03-06 00:00:00.000");
  // The end of this day is close to -2, numerically below the input -1.25 although it is later in
  // time.
  EXPECT_EQ(Text(EndOfTheDay(Dt(1899, 12, 29, 6))), "1899-12-29 23:59:59.999");
  EXPECT_EQ(Text(DateOf(Dt(1899, 12, 29, 6))), "1899-12-29 00:00:00.000");
  // The time of day comes back as a positive fraction even when the whole value is negative.
  EXPECT_EQ(TimeOf(Dt(1899, 12, 29, 6)), 0.25);
  // The calendar view's first cell: the Monday of the week holding the first of the month.
  EXPECT_EQ(Text(StartOfTheWeek(StartOfTheMonth(Dt(2024, 9, 17)))), "2024-08-26 00:00:00.000");

  TDateTime v = Dt(2024, 3, 5, 14);
  ReplaceTime(v, EncodeTime(8, 0, 0, 0));
  EXPECT_EQ(Text(v), "2024-03-05 08:00:00.000");
  // The time 08:00 survives the move to a negative day: the value becomes -1 - 1/3, not -1 + 1/3.
  ReplaceDate(v, Dt(1899, 12, 29));
  EXPECT_EQ(Text(v), "1899-12-29 08:00:00.000");
}

TEST(DateUtils, SpansCountWholeUnitsEitherWay) {
  // The distance is 3 days and 23 hours; the incomplete day is dropped, and the later argument may
  // come first.
  EXPECT_EQ(DaysBetween(Dt(2024, 3, 5, 12), Dt(2024, 3, 1, 13)), 3);
  EXPECT_EQ(DaysBetween(Dt(2024, 3, 1, 13), Dt(2024, 3, 5, 13)), 4);
  // The raw values are -1.75 and 0.25, which differ by 2.0, yet the moments are 12 hours apart.
  // Spans must be taken on a linear time scale.
  EXPECT_EQ(DaysBetween(Dt(1899, 12, 29, 18), Dt(1899, 12, 30, 6)), 0);
  EXPECT_EQ(HoursBetween(Dt(1899, 12, 29, 18), Dt(1899, 12, 30, 6)), 12);
  EXPECT_EQ(MilliSecondsBetween(Dt(2024, 3, 5, 0, 0, 0, 1), Dt(2024, 3, 4, 23, 59, 59, 999)), 2);
  // A month counts once the clamped target is reached: January 31 to February 29 is 1, to February
  // 28 is 0. The time counts too, so 11:00 on March 15 falls one hour short of the second month.
  struct Case {
    TDateTime a, b;
    int months;
  } cases[] = {
      {Dt(2023, 2, 1), Dt(2023, 3, 1), 1},           {Dt(2023, 2, 1), Dt(2023, 2, 28, 23), 0},
      {Dt(2024, 1, 31), Dt(2024, 2, 29), 1},         {Dt(2024, 1, 31), Dt(2024, 2, 28), 0},
      {Dt(2024, 1, 15, 12), Dt(2024, 3, 15, 11), 1}, {Dt(2024, 1, 15, 12), Dt(2024, 3, 15, 12), 2},
      {Dt(2020, 2, 29), Dt(2024, 2, 28), 47},        {Dt(1899, 12, 1), Dt(1900, 1, 1), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MonthsBetween(c.a, c.b), c.months) << Text(c.a) << " " << Text(c.b);
    EXPECT_EQ(MonthsBetween(c.b, c.a), c.months) << Text(c.b) << " " << Text(c.a);
  }
  // This span is 47 months, one day short of 48, so it holds 3 whole years.
  EXPECT_EQ(YearsBetween(Dt(2020, 2, 29), Dt(2024, 2, 28)), 3);
  EXPECT_EQ(YearsBetween(Dt(2000, 6, 1), Dt(2024, 6, 1)), 24);
}

TEST(DateUtils, ComparisonsWorkToTheMillisecond) {
  const TDateTime a = Dt(2024, 3, 5, 10, 0, 0, 1);
  // 0.4 ms rounds away, so the two doubles differ but name the same millisecond.
  EXPECT_TRUE(SameDateTime(a, a + 0.4 * OneMillisecond));
  EXPECT_FALSE(SameDateTime(a, IncMilliSecond(a)));
  EXPECT_EQ(CompareDateTime(a, IncMilliSecond(a)), -1);
  EXPECT_EQ(CompareDateTime(IncMilliSecond(a), a), 1);
  EXPECT_TRUE(SameDate(a, Dt(2024, 3, 5, 23, 59)));
  EXPECT_EQ(CompareDate(Dt(1899, 12, 29, 23), Dt(1899, 12, 30, 1)), -1);
  EXPECT_EQ(CompareDate(Dt(2024, 3, 5, 23), Dt(2024, 3, 5, 1)), 0);
  // Compares the time of day alone: 23:00 is later than 01:00 even though its date is over a
  // century earlier.
  EXPECT_EQ(CompareTime(Dt(1899, 12, 29, 23), Dt(2024, 3, 5, 1)), 1);
  EXPECT_TRUE(SameTime(Dt(1899, 12, 29, 6), Dt(2024, 1, 1, 6)));
}

TEST(DateUtils, TimeStampsAndMilliseconds) {
  const TTimeStamp epoch = DateTimeToTimeStamp(0);
  EXPECT_EQ(epoch.Date, DateDelta);
  EXPECT_EQ(epoch.Time, 0);
  const TTimeStamp t = DateTimeToTimeStamp(Dt(1899, 12, 29, 6));
  // The date part counts days and the time part counts milliseconds from midnight, never negative
  // here: -1.25 becomes one day before DateDelta plus 21600000 ms.
  EXPECT_EQ(t.Date, DateDelta - 1);
  EXPECT_EQ(t.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(t), -1.25);
  EXPECT_EQ(TimeStampToDateTime(MSecsToTimeStamp(TimeStampToMSecs(t))), -1.25);
  EXPECT_EQ(ConvertErrorOf([] {
              // The message prints the second initialiser before the first, so {-1, 5} reads as
              // 5.-1.
              TimeStampToDateTime(TTimeStamp{-1, 5});
            }),
            "'5.-1' is not a valid timestamp");

  Int64 ms = 0;
  EXPECT_TRUE(TryDateTimeToMSecs(-1.25, ms));
  // This count is linear: one day back and 6 hours forward make -18 hours. Scaling -1.25 directly
  // would give -30.
  EXPECT_EQ(ms, -18 * 3600000);
  EXPECT_FALSE(TryDateTimeToMSecs(std::nan(""), ms));
  EXPECT_FALSE(TryDateTimeToMSecs(1e300, ms));
  EXPECT_THROW(IncDay(std::nan("")), EConvertError);
  // Starting from 1 proves that DecodeDate writes zeros for a NaN, where IncDay raises instead.
  Word y = 1, m = 1, d = 1;
  DecodeDate(std::nan(""), y, m, d);
  EXPECT_EQ(y + m + d, 0);
}

TEST(DateUtils, UnixTimeInUtcAndLocalTime) {
  EXPECT_EQ(DateTimeToUnix(Dt(1970, 1, 1)), 0);
  EXPECT_EQ(DateTimeToUnix(Dt(2024, 3, 5, 12)), 1709640000);
  EXPECT_EQ(DateTimeToUnix(Dt(1969, 12, 31)), -86400);
  // The day is 25570 days before 1970, or -2209248000 seconds, and 06:00 adds 21600 to that.
  EXPECT_EQ(DateTimeToUnix(Dt(1899, 12, 29, 6)), -2209226400);
  EXPECT_EQ(Text(UnixToDateTime(1709640000)), "2024-03-05 12:00:00.000");
  EXPECT_EQ(Text(UnixToDateTime(-2209226400)), "1899-12-29 06:00:00.000");

  // In this POSIX notation -1 means one hour ahead of UTC, with summer time from March to October.
  // The guard needs a name: a temporary would restore the old zone at once.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(Text(UnixToDateTime(1709640000, false)), "2024-03-05 13:00:00.000");
  // This moment is 12:00 UTC in July, so summer time adds two hours, where the March value above
  // gains one.
  EXPECT_EQ(Text(UnixToDateTime(1720180800, false)), "2024-07-05 14:00:00.000");
  EXPECT_EQ(DateTimeToUnix(Dt(2024, 7, 5, 14), false), 1720180800);
  EXPECT_EQ(DateTimeToUnix(Dt(2024, 3, 5, 13), false), 1709640000);
}

TEST(DateUtils, ClockAndTickCount) {
  const TDateTime before = UnixToDateTime(std::time(nullptr), false);
  const TDateTime now = Now();
  // The time in before is cut to whole seconds and the clock runs on between the two readings, so
  // a small gap is allowed.
  EXPECT_LE(SecondsBetween(now, before), 2);
  // Midnight may pass between the two readings.
  const TDateTime day = Date();
  const TDateTime nowDay = DateOf(Now());
  EXPECT_TRUE(nowDay == day || nowDay == day + 1) << Text(day) << " " << Text(nowDay);
  EXPECT_LT(Time(), 1.0);
  EXPECT_GE(Time(), 0.0);

  const UInt64 start = GetTickCount64();
  Sleep(20);
  EXPECT_GE(GetTickCount64() - start, 20u);
  EXPECT_GE(GetTickCount(), start);
}
