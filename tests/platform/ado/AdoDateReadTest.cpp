// Dates and timestamps read from the server as the values it sent, on both roads of a query's rows:
// the ones the program cannot hold are refused in plain words, never read as another date.
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

using AdoDateReadTest = AdoTest;

// Microseconds since 30.12.1899 of a day and a time of day.
Int64 Micros(Word year, Word month, Word day, Int64 timeMicros = 0) {
  return static_cast<Int64>(EncodeDate(year, month, day)) * kMicrosPerDay + timeMicros;
}

TEST_F(AdoDateReadTest, ValuesReadAsSentAndThoseOutOfRangeAreRefused) {
  const Int64 lastMicro = kMicrosPerDay - 1;
  // The data's day, and the same day of the month a thousand years before.
  const Int64 today = StrToInt64(Scalar(u"select current_date - date '1899-12-30'")) * kMicrosPerDay;
  const Int64 yearsBack =
      StrToInt64(Scalar(u"select current_date - (current_date - interval '1000 years')::date")) *
      kMicrosPerDay;
  const struct Case {
    const char16_t* expression;
    Int64 micros;             // the value read, when read
    bool null;                // read as null
    const char16_t* refused;  // what the refusal says the column holds, when refused
  } cases[] = {
      {u"date '2024-03-05'", Micros(2024, 3, 5), false, nullptr},
      {u"timestamp '2024-03-05 13:14:15.123456'", Micros(2024, 3, 5, 47655123456), false, nullptr},
      {u"timestamp '1899-12-29 23:59:59.5'", Micros(1899, 12, 29, 86399500000), false, nullptr},
      {u"null::date", 0, true, nullptr},
      {u"null::timestamp", 0, true, nullptr},
      // The infinities: the first and the last moment the program holds.
      {u"date 'infinity'", Micros(9999, 12, 31), false, nullptr},
      {u"date '-infinity'", Micros(1, 1, 1), false, nullptr},
      {u"timestamp 'infinity'", Micros(9999, 12, 31, lastMicro), false, nullptr},
      {u"timestamp '-infinity'", Micros(1, 1, 1), false, nullptr},
      {u"date '10000-01-01'", 0, false, u"дата 10000 года"},
      {u"date '123456-07-08'", 0, false, u"дата 123456 года"},
      {u"timestamp '0001-12-31 23:00 BC'", 0, false, u"дата до нашей эры"},
      {u"timestamp '0044-03-15 10:00 BC'", 0, false, u"дата до нашей эры"},
      {u"timestamp '10000-01-01 01:02:03'", 0, false, u"дата 10000 года"},
      // What the driver reads the infinities and the years past 9999 as, when it is the value.
      {u"timestamp '9999-12-31 23:59:59'", Micros(9999, 12, 31, 86399000000), false, nullptr},
      {u"current_date", today, false, nullptr},
      {u"current_date::timestamp", today, false, nullptr},
      {u"(current_date - interval '1000 years')::date", today - yearsBack, false, nullptr},
  };
  OnEveryRoad([&](bool inTransaction) {
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.expression));
      if (c.refused) {
        ExpectValueRefused(c.expression,
                           String(u"Не удалось показать данные: в столбце «v» есть ") + c.refused +
                               u", а программа показывает только даты с 01.01.0001 по 31.12.9999.",
                           inTransaction);
        continue;
      }
      TField* f = OpenValueAmongRows(c.expression)->FieldByName(u"v");
      EXPECT_EQ(f->IsNull(), c.null);
      if (!c.null) {
        EXPECT_EQ(VarToDateTimeMicros(f->GetAsVariant()), c.micros)
            << "read as " << StringToUtf8(f->GetAsString());
      }
    }
  });
}

}  // namespace
