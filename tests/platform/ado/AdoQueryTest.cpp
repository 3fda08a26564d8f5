// TADOQuery against the real server: parameters, types, field classes, batches, bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

using AdoQueryTest = AdoTest;

TEST_F(AdoQueryTest, CastsDateLiteralAndTwoParametersRun) {
  TADOQuery* q = Query(
      u"select :amount::numeric(10,2) as amount, to_char(:moment::timestamp, 'DD.MM.YYYY HH24:MI:SS') as "
      u"moment,\n"
      u"       to_timestamp('05.03.2024 13:14:15', 'DD.MM.YYYY HH24:MI:SS')::timestamp as parsed");
  // Two parameters is the whole point of this count: the `::numeric` and `::timestamp` casts, and
  // the `:MI` and `:SS` inside the quoted formats, also start with a colon and must stay plain
  // text.
  ASSERT_EQ(q->Parameters()->GetCount(), 2);
  // The value goes out with three decimals and the server's cast to numeric(10,2) rounds it.
  // Numeric rounds a half away from zero, so 1234.565 comes back as 1234.57.
  q->Parameters()->ParamByName(u"amount")->SetValue(VarFMTBcdCreate(u"1234.565", 10, 3));
  // The statement spells the name in lower case, so this lookup also pins that parameter names are
  // found regardless of case.
  q->Parameters()->ParamByName(u"MOMENT")->SetValue(
      VarFromDateTime(EncodeDateTime(2024, 3, 5, 13, 14, 15, 0)));
  q->Open();
  ASSERT_EQ(q->RecordCount(), 1);
  EXPECT_TRUE(q->FieldByName(u"amount")->InheritsFrom(TBCDField::StaticClass()));
  EXPECT_EQ(BcdToSqlStr(q->FieldByName(u"amount")->GetAsBCD()), u"1234.57");
  EXPECT_EQ(q->FieldByName(u"moment")->GetAsString(), u"05.03.2024 13:14:15");
  EXPECT_EQ(q->FieldByName(u"parsed")->GetAsDateTime(), EncodeDateTime(2024, 3, 5, 13, 14, 15, 0));
}

// Sends Cyrillic, typographic signs and an emoji to the server as parameters, finds the row again
// by the same text, and reads it back through the fields.
TEST_F(AdoQueryTest, CyrillicTextRoundTripsThroughParametersAndResults) {
  Exec(u"create table t.names(id serial primary key, name varchar(50), note text)");
  const String name = u"Ёлка «Щука» — ЪЫЬ эюя ё";
  TADOQuery* ins = Query(u"insert into t.names(name, note) values (:name, :note)");
  ins->Parameters()->ParamByName(u"name")->SetValue(Variant(name));
  ins->Parameters()->ParamByName(u"note")->SetValue(Variant(String(u"примечание 😀")));
  EXPECT_EQ(ins->ExecSQL(), 1);
  TADOQuery* q = Query(u"select name, note, length(name) as len from t.names where name = :name");
  q->Parameters()->ParamByName(u"name")->SetValue(Variant(name));
  q->Open();
  ASSERT_EQ(q->RecordCount(), 1);
  EXPECT_EQ(q->FieldByName(u"name")->GetAsString(), name);
  EXPECT_EQ(q->FieldByName(u"note")->GetAsString(), u"примечание 😀");
  // The server's length counts characters while size() counts UTF-16 units. They agree because
  // each character of this name is a single unit; the emoji in the note takes two, so the same
  // check on the note would not hold.
  EXPECT_EQ(q->FieldByName(u"len")->GetAsInteger(), static_cast<int>(name.size()));
  EXPECT_TRUE(
      q->Locate(u"name", Variant(String(u"ёлка «щука» — ъыь ЭЮЯ Ё")), TLocateOptions{loCaseInsensitive}));
}

// Stores texts that would end a literal or start another statement if they were pasted into the
// SQL: a closing quote, a backslash before a quote, a dollar quote, a bare semicolon. Each must
// arrive as data.
TEST_F(AdoQueryTest, ParameterValuesNeverBecomeStatementText) {
  Exec(u"create table t.victim(id int primary key, s text)");
  Exec(u"insert into t.victim values (1, 'keep')");
  const String hostile[] = {
      u"x'); drop table t.victim; --", u"1; delete from t.victim",     u"'' or 1=1 --",
      u"\\'; select pg_sleep(0); --",  u"$$; drop table t.victim; $$",
  };
  // Row 1 is the witness inserted above, so the new rows start at 2.
  int id = 2;
  for (const String& value : hostile) {
    TADOQuery* ins = Query(u"insert into t.victim(id, s) values (:id, :s)");
    ins->Parameters()->ParamByName(u"id")->SetValue(Variant(id++));
    ins->Parameters()->ParamByName(u"s")->SetValue(Variant(value));
    EXPECT_EQ(ins->ExecSQL(), 1);
    // Comparing on the server shows that the stored text equals the sent one character for
    // character. The five values differ from each other, so each is found exactly once.
    TADOQuery* q = Query(u"select count(*) as n from t.victim where s = :s");
    q->Parameters()->ParamByName(u"s")->SetValue(Variant(value));
    q->Open();
    EXPECT_EQ(q->FieldByName(u"n")->GetAsInteger(), 1) << StringToUtf8(value);
  }
  // The witness row and the five inserted ones make 6. A delete or drop that had run from inside a
  // value would change this count or make the query fail.
  EXPECT_EQ(Scalar(u"select count(*) from t.victim"), u"6");
  EXPECT_EQ(Scalar(u"select s from t.victim where id = 1"), u"keep");
}

// One column type: a SQL expression, the field class it must produce, and the text expected from
// the field. A null text means that only the class is checked.
struct TypeCase {
  const Char* expression;
  TClass fieldClass;
  const Char* text;  // AsString of the value
};

// The class can hang on precision as well as on type: numeric(10,2) gives TBCDField, while
// numeric(28,6) gives TFMTBCDField. The texts are those the user sees, with a decimal comma and
// day-first dates, and char(3) keeps its padding blank. The text of a timestamptz depends on the
// session's time zone, so it is left unchecked.
TEST_F(AdoQueryTest, FieldClassesFollowTheDriversColumnTypes) {
  const TypeCase cases[] = {
      {u"1::int2", TSmallintField::StaticClass(), u"1"},
      {u"-2::int4", TIntegerField::StaticClass(), u"-2"},
      {u"9000000000::int8", TLargeintField::StaticClass(), u"9000000000"},
      {u"12.5::numeric(10,2)", TBCDField::StaticClass(), u"12,5"},
      {u"123456789.123456::numeric(28,6)", TFMTBCDField::StaticClass(), u"123456789,123456"},
      {u"1.5::real", TFloatField::StaticClass(), u"1,5"},
      {u"2.25::float8", TFloatField::StaticClass(), u"2,25"},
      {u"12.34::money", TBCDField::StaticClass(), u"12,34"},
      {u"'текст'::text", TWideStringField::StaticClass(), u"текст"},
      {u"'вц'::varchar(20)", TWideStringField::StaticClass(), u"вц"},
      {u"'ab'::char(3)", TWideStringField::StaticClass(), u"ab "},
      {u"'2024-03-05'::date", TDateField::StaticClass(), u"05.03.2024"},
      {u"'13:14:15'::time", TTimeField::StaticClass(), u"13:14:15"},
      {u"'2024-03-05 13:14:15'::timestamp", TDateTimeField::StaticClass(), u"05.03.2024 13:14:15"},
      {u"'2024-03-05 13:14:15+00'::timestamptz", TDateTimeField::StaticClass(), nullptr},
      {u"true", TStringField::StaticClass(), u"1"},
      {u"false", TStringField::StaticClass(), u"0"},
      {u"'\\x0102'::bytea", TBlobField::StaticClass(), nullptr},
      {u"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", TGuidField::StaticClass(),
       u"{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"},
  };
  // Each expression gets its own query, and the checks do not stop the loop, so one run reports
  // every type that differs. InheritsFrom accepts a subclass of the expected class too.
  for (const TypeCase& c : cases) {
    TADOQuery* q = Query(String(u"select ") + c.expression + u" as v");
    q->Open();
    TField* f = q->FieldByName(u"v");
    EXPECT_TRUE(f->InheritsFrom(c.fieldClass))
        << StringToUtf8(c.expression) << " gave " << StringToUtf8(f->ClassName());
    if (c.text) {
      EXPECT_EQ(StringToUtf8(f->GetAsString()), StringToUtf8(c.text)) << StringToUtf8(c.expression);
    }
  }
}

// A timestamp as the fields give it: the day, and the time of day away from 30.12.1899.
double Moment(int year, int month, int day, int hour, int minute, int second, int micros) {
  const double date = EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
  // The microseconds of the day are a whole number far below 2^53, so they are exact in a double
  // and the division rounds once. 13:14:15 is 47655 seconds, or 0.5515625 of a day. The expected
  // values are compared bit for bit in effect, so the arithmetic must not lose more than that.
  const double time = ((hour * 3600.0 + minute * 60 + second) * 1e6 + micros) / 86400e6;
  // Before 30.12.1899 the day number is negative but the time still counts away from zero, so it
  // is subtracted: 29.12.1899 06:00 is -1 - 0.25 = -1.25. Adding it would give -0.75, which stands
  // for another moment. Day 0 itself takes the adding branch.
  return date >= 0 ? date + time : date - time;
}

// Exact equality with two corrections. NaN differs from itself, so two NaNs are matched
// explicitly; 0.0 equals -0.0, so the sign bits are compared as well.
testing::AssertionResult SameValue(double got, double expected) {
  if ((std::isnan(got) && std::isnan(expected)) ||
      (got == expected && std::signbit(got) == std::signbit(expected)))
    return testing::AssertionSuccess();
  // Seventeen significant digits tell any two different doubles apart, so a difference in the last
  // bit shows in the message.
  return testing::AssertionFailure() << std::setprecision(17) << got << " where " << expected;
}

// Floats and texts in every form the server writes them, beside dates and timestamps, plain and odd
// values mixed in the rows of one block, through a lone query and inside a transaction: each reads as
// its value. Texts longer than their bound buffer and characters beyond the basic plane included.
TEST_F(AdoQueryTest, FloatsTextsAndDatesReadAsTheirValuesInEveryFormTheServerWrites) {
  struct Case {
    const char16_t* date;
    double dateValue;
    const char16_t* timestamp;
    double timestampValue;
    const char16_t* number;
    double numberValue;
    const char16_t* real;
    // The double nearest to the server's decimal text, not the widened float: a real 0.1 must read
    // as 0.1, not as 0.10000000149011612.
    double realValue;
    String text;
    // The limit of 5 counts characters, not units: five emoji fit the column, yet take 10 UTF-16
    // units or 20 bytes of UTF-8.
    const char16_t* shortText;  // varchar(5)
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The server's infinity of a timestamp: the last moment the program holds, on the last day.
  const double lastMoment =
      MicrosToDateTime(static_cast<Int64>(EncodeDate(9999, 12, 31) + 1) * kMicrosPerDay - 1);
  // 9002 UTF-16 units, or 18004 bytes of UTF-8. The surrogate pair stands at the very end, so a
  // text cut short or split inside the last character is noticed.
  const String longText = String(9000, u'ж') + u"😀";
  // Each row pairs plain values with odd ones: the first and last dates, a time before day 0,
  // infinities, NaN, negative zero, and 1e-310, which is below the smallest normal double. The day
  // 1899-12-30 is zero itself.
  const Case cases[] = {
      {u"2024-03-05", Moment(2024, 3, 5, 0, 0, 0, 0), u"2024-03-05 13:14:15",
       Moment(2024, 3, 5, 13, 14, 15, 0), u"2.25", 2.25, u"0.1", 0.1, u"Ёлка «щука»", u"ёжик"},
      {u"0001-01-01", Moment(1, 1, 1, 0, 0, 0, 0), u"infinity", lastMoment, u"Infinity", inf, u"Infinity",
       inf, longText, u"😀😀😀😀😀"},
      {u"9999-12-31", Moment(9999, 12, 31, 0, 0, 0, 0), u"2024-03-05 13:14:15.5",
       Moment(2024, 3, 5, 13, 14, 15, 500000), u"-0", -0.0, u"-0", -0.0, u"", u""},
      {u"1899-12-30", 0, u"1899-12-29 23:59:59.000001", Moment(1899, 12, 29, 23, 59, 59, 1), u"NaN",
       std::nan(""), u"NaN", std::nan(""), u"строка вторая 😀", u"ab😀"},
      {u"2038-01-19", Moment(2038, 1, 19, 0, 0, 0, 0), u"2024-03-05 00:00:00.05",
       Moment(2024, 3, 5, 0, 0, 0, 50000), u"1e-310", 1e-310, u"1e-45", 1e-45, u"a b", u"ёёёёё"},
      {u"1850-01-01", Moment(1850, 1, 1, 0, 0, 0, 0), u"2100-12-31 23:59:59.999999",
       Moment(2100, 12, 31, 23, 59, 59, 999999), u"-1.7976931348623157e308", -1.7976931348623157e308,
       u"3.4028235e+38", 3.4028235e+38, u"€ 中文 ש", u"x"},
  };
  String rows;
  int n = 0;
  // Builds one values list so that the cases arrive in the rows of one result. The texts are
  // pasted between single quotes without escaping, so a case added here must not contain a single
  // quote. The leading number keeps the order of the cases.
  for (const Case& c : cases)
    rows += String(rows.empty() ? u"" : u", ") + u"(" + IntToStr(++n) + u", '" + c.date + u"'::date, '" +
            c.timestamp + u"'::timestamp, '" + c.number + u"'::float8, '" + c.real + u"'::real, '" + c.text +
            u"'::text, '" + c.shortText + u"'::varchar(5))";
  // The same rows are read twice: first by a query on its own, then inside a transaction, since
  // the two take different ways through the connection.
  for (const bool inTransaction : {false, true}) {
    if (inTransaction) connection_->BeginTrans();
    // The order by n is needed because the loop below walks the cases and the rows in step, one
    // Next for each case.
    TADOQuery* q = Query(u"select * from (values " + rows + u") v(n, d, ts, f, r, x, s) order by n");
    q->Open();
    for (const Case& c : cases) {
      const std::string row = StringToUtf8(String(c.date) + u", " + c.timestamp + u", " + c.number) +
                              (inTransaction ? " in a transaction" : "");
      EXPECT_TRUE(SameValue(q->FieldByName(u"d")->GetAsDateTime(), c.dateValue)) << row;
      EXPECT_TRUE(SameValue(q->FieldByName(u"ts")->GetAsDateTime(), c.timestampValue)) << row;
      EXPECT_TRUE(SameValue(q->FieldByName(u"f")->GetAsFloat(), c.numberValue)) << row;
      EXPECT_TRUE(SameValue(q->FieldByName(u"r")->GetAsFloat(), c.realValue))
          << row << ", real " << StringToUtf8(c.real);
      EXPECT_EQ(StringToUtf8(q->FieldByName(u"x")->GetAsString()), StringToUtf8(c.text)) << row;
      EXPECT_EQ(StringToUtf8(q->FieldByName(u"s")->GetAsString()), StringToUtf8(c.shortText)) << row;
      q->Next();
    }
    if (inTransaction) connection_->RollbackTrans();
  }
}

// A boolean comes as a narrow string field holding "1" or "0", and a null boolean stays null
// rather than turning into "0".
TEST_F(AdoQueryTest, BooleansArriveAsEightBitText) {
  TADOQuery* q = Query(u"select true as yes, false as no, null::bool as unknown");
  q->Open();
  EXPECT_TRUE(q->FieldByName(u"yes")->InheritsFrom(TStringField::StaticClass()));
  // In the VCL a wide string field descends from the plain one, so the check above alone would
  // also accept a wide field.
  EXPECT_FALSE(q->FieldByName(u"yes")->InheritsFrom(TWideStringField::StaticClass()));
  EXPECT_EQ(q->FieldByName(u"yes")->GetSize(), 5);
  EXPECT_EQ(q->FieldByName(u"yes")->GetAsString(), u"1");
  EXPECT_EQ(q->FieldByName(u"no")->GetAsString(), u"0");
  EXPECT_TRUE(q->FieldByName(u"unknown")->IsNull());
}

// A string field's typed read is a view of the stored text (the caller's scratch stays unused); a value
// being edited reads as edited.
TEST_F(AdoQueryTest, TypedTextReadsViewTheStoredValue) {
  Exec(u"create table t.v(id int primary key, name varchar(20))");
  // The three rows are the three states that must be told apart: a text, a null and an empty
  // string.
  Exec(u"insert into t.v values (1, 'Ёлка 😀'), (2, null), (3, '')");
  TADOQuery* q = Query(u"select * from t.v order by id");
  q->Open();
  TField* name = q->FieldByName(u"name");
  std::vector<Char> scratch;
  std::u16string_view text;
  for (; !q->Eof(); q->Next()) {
    const bool read = name->ReadText(text, scratch);
    // A null makes ReadText return false, while an empty string returns true with a view of length
    // zero. The view is therefore used only when the read succeeded.
    EXPECT_EQ(read, !name->IsNull());
    EXPECT_EQ(String(text.data(), read ? text.size() : 0), name->GetAsString());
  }
  // Still empty after all three rows, which shows that each text was handed out as a view and not
  // copied into the caller's buffer.
  EXPECT_TRUE(scratch.empty());
  q->First();
  // From here the field holds a pending value that was never posted. ReadText must return that
  // value, and Cancel drops it so that the table keeps its row.
  q->Edit();
  name->SetAsString(u"новое");
  ASSERT_TRUE(name->ReadText(text, scratch));
  EXPECT_EQ(String(text), u"новое");
  q->Cancel();
}

// Columns that share a name are numbered in their order: id, id_1, id_2. The fourth column, id_1x,
// resembles a numbered name without being equal to one, and all four must remain separate fields.
TEST_F(AdoQueryTest, RepeatedColumnNamesGetSuffixes) {
  TADOQuery* q = Query(u"select 1 as id, 2 as id, 3 as ID, 4 as id_1x");
  q->Open();
  ASSERT_EQ(q->GetFieldCount(), 4);
  EXPECT_EQ(q->GetFields()->GetField(0)->GetFieldName(), u"id");
  EXPECT_EQ(q->GetFields()->GetField(1)->GetFieldName(), u"id_1");
  // The server folds the unquoted ID to id.
  EXPECT_EQ(q->GetFields()->GetField(2)->GetFieldName(), u"id_2");
  // Reading by the new names shows that each suffix leads to its own column and not back to the
  // first id.
  EXPECT_EQ(q->FieldByName(u"id_1")->GetAsInteger(), 2);
  EXPECT_EQ(q->FieldByName(u"id_2")->GetAsInteger(), 3);
}

// With `where false` the server still describes the columns, so the fields exist although there is
// no row. Reading them gives an empty text, 0 or null instead of raising, and the record number is
// -1.
TEST_F(AdoQueryTest, AnEmptyResultReadsAsEmptyValues) {
  TADOQuery* q = Query(u"select 1 as n, 'x'::text as s, now() as d where false");
  q->Open();
  EXPECT_TRUE(q->IsEmpty());
  EXPECT_EQ(q->RecordCount(), 0);
  EXPECT_EQ(q->RecNo(), -1);
  EXPECT_EQ(q->FieldByName(u"s")->GetAsString(), u"");
  EXPECT_EQ(q->FieldByName(u"n")->GetAsInteger(), 0);
  EXPECT_TRUE(q->FieldByName(u"d")->IsNull());
}

TEST_F(AdoQueryTest, NullParametersAndNullsInResults) {
  Exec(u"create table t.n(id int, amount numeric(15,4), d date, s text)");
  TADOQuery* ins = Query(u"insert into t.n values (:id, :amount, :d, :s)");
  ins->Parameters()->ParamByName(u"id")->SetValue(Variant(1));
  // The three nulls go into columns of different types (numeric, date and text), so a null must be
  // acceptable to the server whatever the column's type is.
  ins->Parameters()->ParamByName(u"amount")->SetValue(Variant::Null());
  ins->Parameters()->ParamByName(u"d")->SetValue(Variant::Null());
  ins->Parameters()->ParamByName(u"s")->SetValue(Variant::Null());
  EXPECT_EQ(ins->ExecSQL(), 1);
  TADOQuery* q = Query(u"select * from t.n");
  q->Open();
  EXPECT_TRUE(q->FieldByName(u"amount")->IsNull());
  EXPECT_TRUE(q->FieldByName(u"d")->IsNull());
  EXPECT_TRUE(q->FieldByName(u"s")->IsNull());
  // A null reads as an empty text, so the text alone cannot tell it from an empty string; IsNull
  // above is what does.
  EXPECT_EQ(q->FieldByName(u"s")->GetAsString(), u"");
}

// If an empty string were sent as null, the first expression would be null instead of true and the
// second would be true. The expected "1" and "0" are the texts of true and false.
TEST_F(AdoQueryTest, AnEmptyTextParameterIsAnEmptyStringNotNull) {
  TADOQuery* q = Query(u"select cast(:a as text) = '' as empty, cast(:b as text) is null as missing");
  q->Parameters()->ParamByName(u"a")->SetValue(Variant(String()));
  q->Parameters()->ParamByName(u"b")->SetValue(Variant(String()));
  q->Open();
  EXPECT_EQ(q->FieldByName(u"empty")->GetAsString(), u"1");
  EXPECT_EQ(q->FieldByName(u"missing")->GetAsString(), u"0");
}

TEST_F(AdoQueryTest, ParameterKindsReachTheServerTyped) {
  // Integers, decimals, dates and bytes go typed; doubles, booleans and text go as literals whose type
  // the statement decides (the driver's way), so they are read here through casts.
  TADOQuery* q = Query(
      u"select pg_typeof(:i)::text as i, pg_typeof(:big)::text as big, pg_typeof(:c)::text as c,\n"
      u"       pg_typeof(:d)::text as d, pg_typeof(:bytes)::text as bytes, :c::text as ctext,\n"
      u"       :d::text as dtext, length(:bytes) as blen, (:f::float8 * 2)::text as f2, (not :b::bool)::text "
      u"as nb,\n"
      u"       length(:long::bytea) as longlen");
  // The names :c, :d and :bytes stand twice in the statement, and setting each once by name fills
  // both places.
  q->Parameters()->ParamByName(u"i")->SetValue(Variant(5));
  q->Parameters()->ParamByName(u"big")->SetValue(Variant(Int64(9000000000)));
  q->Parameters()->ParamByName(u"f")->SetValue(Variant(1.5));
  // A Currency counts ten-thousandths, so the raw 123456789 is 12345.6789, and all four decimals
  // must reach the server.
  q->Parameters()->ParamByName(u"c")->SetValue(Variant(Currency::FromRaw(123456789)));
  q->Parameters()->ParamByName(u"d")->SetValue(VarFromDateTime(EncodeDateTime(2024, 3, 5, 1, 2, 3, 456)));
  q->Parameters()->ParamByName(u"b")->SetValue(Variant(true));
  // The leading zero byte would end a C string. The length of 4 checked below shows that the value
  // travels with its size.
  q->Parameters()->ParamByName(u"bytes")->SetValue(VarArrayOfBytes(TBytes{0, 1, 2, 255}));
  q->Parameters()->ParamByName(u"long")->SetValue(VarArrayOfBytes(TBytes(100000, 7)));
  q->Open();
  EXPECT_EQ(q->FieldByName(u"i")->GetAsString(), u"integer");
  EXPECT_EQ(q->FieldByName(u"big")->GetAsString(), u"bigint");
  EXPECT_EQ(q->FieldByName(u"c")->GetAsString(), u"numeric");
  EXPECT_EQ(q->FieldByName(u"ctext")->GetAsString(), u"12345.6789");
  EXPECT_EQ(q->FieldByName(u"d")->GetAsString(), u"timestamp without time zone");
  EXPECT_EQ(q->FieldByName(u"dtext")->GetAsString(), u"2024-03-05 01:02:03.456");
  EXPECT_EQ(q->FieldByName(u"bytes")->GetAsString(), u"bytea");
  EXPECT_EQ(q->FieldByName(u"blen")->GetAsInteger(), 4);
  EXPECT_EQ(q->FieldByName(u"longlen")->GetAsInteger(), 100000);
  EXPECT_EQ(q->FieldByName(u"f2")->GetAsString(), u"3");
  EXPECT_EQ(q->FieldByName(u"nb")->GetAsString(), u"false");
}

TEST_F(AdoQueryTest, ALoneQueryIsReadInPiecesAndLeavesNoTransactionOpen) {
  Exec(u"create table t.piece(id int primary key)");
  const String pid = Scalar(u"select pg_backend_pid()");
  // The session's state as another client sees it.
  auto state = [&] {
    // Asked through psql because a session that looks itself up while running the query finds
    // itself active. An "idle" here means that no transaction was left open, and "idle in
    // transaction" that one still is.
    return PsqlText(database_, "select state from pg_stat_activity where pid = " + StringToUtf8(pid));
  };
  // More rows than several pieces; each row also says how many cursors its session has declared.
  const String declared = u"(select count(*) from pg_cursors where name = 'kiv_rows')";
  auto rows = [&](const String& tag, const String& n) {
    // The last two columns tell how the rows were fetched: `cursors` shows whether the session had
    // the cursor declared, and `seen` whether the query ran in the transaction that holds the
    // uncommitted row.
    return u"select g, " + tag + u"::text as tag, " + declared +
           u" as cursors, (select count(*) from t.piece) as seen from generate_series(1, " + n +
           u") g order by g";
  };
  // With parameters and without: the road differs (without them the declaration and the first piece
  // go together). A failing query fails in a later piece or in the first.
  const struct {
    bool transaction, parameters;
    const char16_t* failAt;
  } cases[] = {{false, true, u"7000"}, {false, false, u"5"}, {true, true, u"7000"}};
  for (const auto& c : cases) {
    const bool transaction = c.transaction;
    SCOPED_TRACE(transaction ? "inside a transaction" : "on its own");
    SCOPED_TRACE(c.parameters ? "with parameters" : "without parameters");
    if (transaction) {
      connection_->BeginTrans();
      // Left uncommitted: the query below must see this row, and the rollback must take it away
      // again.
      Exec(u"insert into t.piece values (1)");
    }
    // Both texts ask for the same 12001 rows with the same tag, so the checks below serve either
    // form.
    TADOQuery* q = c.parameters ? Query(rows(u":tag", u":n")) : Query(rows(u"'метка'", u"12001"));
    if (c.parameters) {
      q->Parameters()->ParamByName(u"tag")->SetValue(Variant(String(u"метка")));
      q->Parameters()->ParamByName(u"n")->SetValue(Variant(12001));
    }
    q->Open();
    ASSERT_EQ(q->RecordCount(), 12001);
    q->Last();
    EXPECT_EQ(q->FieldByName(u"g")->GetAsInteger(), 12001);
    EXPECT_EQ(q->FieldByName(u"tag")->GetAsString(), u"метка");
    // Inside a transaction the rows come the plain way.
    EXPECT_EQ(q->FieldByName(u"cursors")->GetAsInteger(), transaction ? 0 : 1);
    EXPECT_EQ(q->FieldByName(u"seen")->GetAsInteger(), transaction ? 1 : 0);
    // The dataset is still open here. On its own the query must already have ended its
    // transaction; inside the caller's transaction it must leave that one running.
    EXPECT_EQ(state(), transaction ? "idle in transaction" : "idle");
    // A failure among the rows: reported, the cursor gone, the link usable.
    TADOQuery* bad =
        Query(u"select 1 / (g - " + String(c.failAt) + u") as r from generate_series(1, 12000) g");
    EXPECT_THROW(bad->Open(), EDatabaseError);
    EXPECT_FALSE(bad->GetActive());
    // After an error PostgreSQL refuses further statements in the transaction until it is rolled
    // back, so this must come before the next query. It also removes the inserted row, which is
    // why the count is 0 in each case.
    if (transaction) connection_->RollbackTrans();
    EXPECT_EQ(Scalar(u"select count(*) from t.piece"), u"0");
    EXPECT_EQ(state(), "idle");
  }
}

TEST_F(AdoQueryTest, ADateTypedParameterTakesADoubleDate) {
  // A date picker's value is a plain double; the parameter's DataType says what it is.
  TADOQuery* q = Query(u"select :data::date = date '2024-03-05' as same");
  q->Parameters()->ParamByName(u"data")->SetDataType(ftDateTime);
  // EncodeDate gives the day number, 45356 for this date. Without the DataType it would go out as
  // a number like any other double.
  q->Parameters()->ParamByName(u"data")->SetValue(Variant(EncodeDate(2024, 3, 5)));
  q->Open();
  EXPECT_EQ(q->FieldByName(u"same")->GetAsString(), u"1");
}

TEST_F(AdoQueryTest, BatchesRunEveryStatement) {
  Exec(u"create table t.b(id int)");
  TADOQuery* batch = Query(
      u"insert into t.b values (1);\ninsert into t.b values (2), (3);\nupdate t.b set id = id + 10 where id "
      u"> 1;");
  // The counts of the statements are added up: 1 row, then 2, then the 2 rows that the update
  // finds with an id above 1.
  EXPECT_EQ(batch->ExecSQL(), 5);
  EXPECT_EQ(batch->RowsAffected(), 5);
  // Opening a batch: the first row set is the dataset, the statements after it run too.
  TADOQuery* open = Query(u"delete from t.b where id = 1; select count(*) as n from t.b; truncate t.b;");
  open->Open();
  // The delete before the select has already run, leaving 12 and 13, and the truncate after it
  // must not disturb the rows already taken as the dataset. The zero below shows that the truncate
  // ran as well.
  EXPECT_EQ(open->FieldByName(u"n")->GetAsInteger(), 2);
  EXPECT_EQ(Scalar(u"select count(*) from t.b"), u"0");
  // A failing statement in the middle is reported with the server's text.
  TADOQuery* bad = Query(u"insert into t.b values (1); select nosuch from t.b;");
  try {
    bad->Open();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"nosuch"), String::npos) << StringToUtf8(e.Message());
  }
  // A failed Open must leave the dataset closed, not half open.
  EXPECT_FALSE(bad->GetActive());
}

TEST_F(AdoQueryTest, OpenWithoutARowSetAndServerErrorsRaiseClearly) {
  try {
    Query(u"select nosuch_column from pg_class")->Open();
    FAIL() << "no error";
  } catch (const EADOError& e) {
    // 42703 is PostgreSQL's code for an undefined column. The wording checked next is the server's
    // English text, so the test relies on a server that reports in English.
    EXPECT_EQ(e.SQLState(), u"42703");
    EXPECT_NE(e.Message().find(u"column \"nosuch_column\" does not exist"), String::npos);
    EXPECT_GE(connection_->Errors()->Count(), 1);
    EXPECT_EQ(connection_->Errors()->GetItem(0).SQLState, u"42703");
  }
  Exec(u"create table t.e(id int)");
  TADOQuery* noRows = Query(u"insert into t.e values (1)");
  // An insert without a returning clause yields no row set, so there is nothing to open and Open
  // raises, but by then the server has carried out the insert.
  EXPECT_THROW(noRows->Open(), EDatabaseError);
  // The statement ran all the same, as a statement sent to the server does.
  EXPECT_EQ(Scalar(u"select count(*) from t.e"), u"1");
  // The connection goes on after errors.
  EXPECT_EQ(Scalar(u"select 2"), u"2");
}

// Mixes three rows of very long values with hundreds of short ones in the same columns, so that
// neither a cut value nor remains of a longer one can pass.
TEST_F(AdoQueryTest, LongTextsAndBinaryValuesComeWhole) {
  Exec(u"create table t.big(id int, s text, v varchar, b bytea)");
  Exec(
      u"insert into t.big select g, repeat('ж', 20000 + g), repeat('x', 300), decode(repeat('00ff', 40000), "
      u"'hex') "
      u"from generate_series(1, 3) g");
  Exec(u"insert into t.big select g, 'short', 'v', '\\x01' from generate_series(4, 600) g");
  TADOQuery* q = Query(u"select * from t.big order by id");
  q->Open();
  ASSERT_EQ(q->RecordCount(), 600);
  // Row g holds 20000 + g letters, so the first has 20001 and the third 20003. The bytea is two
  // bytes repeated 40000 times, 80000 in all.
  EXPECT_EQ(q->FieldByName(u"s")->GetAsString().size(), 20001u);
  EXPECT_EQ(q->FieldByName(u"v")->GetAsString().size(), 300u);
  EXPECT_EQ(q->FieldByName(u"b")->GetAsBytes().size(), 80000u);
  q->Next();
  q->Next();
  EXPECT_TRUE(q->FieldByName(u"s")->GetAsString() == String(20003, u'ж'));
  q->Last();
  EXPECT_EQ(q->FieldByName(u"s")->GetAsString(), u"short");
  // A single byte, although the first rows held 80000 in this column.
  EXPECT_EQ(q->FieldByName(u"b")->GetAsBytes(), TBytes{1});
}

TEST_F(AdoQueryTest, PersistentFieldsDecideTheFieldClasses) {
  TADOQuery* q = Query(u"select 15::numeric(15,0) as id, 7::int4 as amount, true as flag");
  // The query given to the constructor owns the field, as with any VCL component, so the test does
  // not delete it. The fields are attached before Open, which then uses them instead of creating
  // its own.
  auto* id = new TIntegerField(q);
  id->SetFieldName(u"id");
  id->SetDataSet(q);
  auto* amount = new TBCDField(q);
  amount->SetFieldName(u"amount");
  amount->SetDataSet(q);
  q->Open();
  // The result has three columns, but once there are persistent fields no others are added, so
  // `flag` has no field and FindField returns null for it. Each field also converts: a numeric is
  // read as an integer and an int4 as a decimal.
  EXPECT_EQ(q->GetFieldCount(), 2);
  EXPECT_EQ(q->FieldByName(u"id"), id);
  EXPECT_EQ(id->GetAsInteger(), 15);
  EXPECT_EQ(amount->GetAsCurrency(), Currency(7));
  EXPECT_EQ(q->FindField(u"flag"), nullptr);
}

TEST_F(AdoQueryTest, FailuresAUserMeetsSayWhatHappenedInPlainWordsAlone) {
  Exec(u"create table t.parent(id int primary key)");
  Exec(u"create table t.child(id int primary key, parent int references t.parent)");
  Exec(u"insert into t.parent values (1)");
  Exec(u"insert into t.child values (1, 1)");
  // Created by the superuser, so the test's login has no rights on the schema and the select below
  // is refused.
  SuperuserSql(database_, "create schema kiv_closed; create table kiv_closed.secret(x int)");
  // One failing statement and the words its message must contain. The do blocks raise a chosen
  // SQLSTATE directly, so conflicts, lock waits and timeouts can be tested from one session
  // without provoking them.
  struct Case {
    const char16_t* sql;
    const char16_t* lead;  // empty: the server's text alone
  } cases[] = {
      {u"insert into t.parent values (1)", u"Такая запись уже есть"},
      {u"insert into t.child values (2, 7)", u"Запись связана с другими данными"},
      {u"delete from t.parent where id = 1", u"Запись связана с другими данными"},
      {u"select * from kiv_closed.secret", u"Недостаточно прав"},
      {u"select 1e30::numeric(5, 2)", u"Число слишком большое"},
      {u"do $$ begin raise exception 'could not serialize' using errcode = '40001'; end $$",
       u"в то же время изменяет другой пользователь"},
      {u"do $$ begin raise exception 'deadlock' using errcode = '40P01'; end $$",
       u"в то же время изменяет другой пользователь"},
      {u"do $$ begin raise exception 'busy' using errcode = '55P03'; end $$",
       u"занял другой пользователь и долго не отпускает"},
      {u"do $$ begin raise exception 'too long' using errcode = '57014'; end $$",
       u"Сервер базы данных прервал операцию"},
      {u"do $$ begin raise exception 'idle' using errcode = '25P03'; end $$",
       u"транзакция слишком долго оставалась незавершённой"},
      {u"selec 1", u""},
      {u"do $$ begin raise exception 'Своё сообщение'; end $$", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.sql));
    try {
      Exec(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const EADOError& e) {
      const String text = e.Message();
      const String server = e.ServerText();
      EXPECT_FALSE(server.empty());
      // With no words of its own for the error, the program passes on the server's text unchanged:
      // a syntax error, or a message raised by the database's own code.
      if (String(c.lead).empty()) {
        EXPECT_EQ(text, server);
        continue;
      }
      // The server's text stays with the error for whoever needs it, never in what the user reads.
      EXPECT_NE(text.find(c.lead), String::npos) << StringToUtf8(text);
      EXPECT_EQ(text.find(u'\n'), String::npos) << StringToUtf8(text);
      EXPECT_EQ(text.find(u"ERROR"), String::npos) << StringToUtf8(text);
    }
  }
  // The records stay as they were.
  EXPECT_EQ(Scalar(u"select count(*) from t.parent"), u"1");
  EXPECT_EQ(Scalar(u"select count(*) from t.child"), u"1");
}

}  // namespace

namespace {

// Integers and decimals read as the server's values on both roads of a query's rows, each among others
// in a block of rows, so that one cell's road does not decide the rest: the limits of each integer
// kind, decimals of many digits, negative, zero, of scale 0, NaN, and nulls.
TEST_F(AdoQueryTest, IntegersAndDecimalsReadAsTheServersValues) {
  const struct Case {
    const char16_t* expression;
    const char* value;  // the integer's or the decimal's text; null for a null cell
    // Set for a value that the program must refuse with this message. Its `value` is null as well,
    // but then that does not mean a null cell.
    const char16_t* refused = nullptr;
  } cases[] = {
      {u"(-32768)::int2", "-32768"},
      {u"32767::int2", "32767"},
      {u"(-2147483648)::int4", "-2147483648"},
      {u"2147483647::int4", "2147483647"},
      {u"0::int4", "0"},
      {u"(-9223372036854775808)::int8", "-9223372036854775808"},
      {u"9223372036854775807::int8", "9223372036854775807"},
      {u"null::int4", nullptr},
      {u"null::int8", nullptr},
      {u"1234567890123456789012.123456::numeric(28,6)", "1234567890123456789012.123456"},
      {u"(-1234567890123456789012.123456)::numeric(28,6)", "-1234567890123456789012.123456"},
      {u"0::numeric(15,4)", "0"},
      {u"(-0.0001)::numeric(15,4)", "-0.0001"},
      {u"99999999999.9999::numeric(15,4)", "99999999999.9999"},
      {u"123456789012345::numeric(15,0)", "123456789012345"},
      {u"(-7)::numeric(15,0)", "-7"},
      {u"12345678901234567890123456789012::numeric", "12345678901234567890123456789012"},
      {u"0.00000000000000000000000000000001::numeric", "0.00000000000000000000000000000001"},
      {u"1e20::numeric", "100000000000000000000"},
      {u"null::numeric(15,4)", nullptr},
      // NaN the program cannot hold: refused in plain words, never read as a number.
      {u"'NaN'::numeric", nullptr,
       u"Не удалось показать данные: в столбце «v» есть значение NaN, а программа показывает только числа, в "
       u"которых не больше 32 цифр до запятой."},
  };
  // Runs the whole table of cases once for each way of reading, and passes on whether a
  // transaction is open, because a refusal must leave the caller's transaction as it was.
  OnEveryRoad([&](bool inTransaction) {
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.expression));
      // Comes before the null check because a refused case has no value either; in the other order
      // NaN would be expected to read as null.
      if (c.refused) {
        ExpectValueRefused(c.expression, c.refused, inTransaction);
        continue;
      }
      TField* f = OpenValueAmongRows(c.expression)->FieldByName(u"v");
      if (!c.value) {
        EXPECT_TRUE(f->IsNull());
        continue;
      }
      // Stops the body for this road, since the reads below would say nothing about a null field.
      // The remaining cases of the road are then skipped.
      ASSERT_FALSE(f->IsNull());
      // Integers are compared as 64-bit numbers, which covers the limits of int8. Decimals are
      // compared as text, because 28 or 32 digits do not fit a double. The text carries no
      // trailing zeros: 0::numeric(15,4) must give "0", not "0.0000".
      if (String(c.expression).find(u"::int") != String::npos)
        EXPECT_EQ(f->GetAsLargeInt(), StrToInt64(Utf8ToString(c.value)));
      else
        EXPECT_EQ(StringToUtf8(BcdToSqlStr(f->GetAsBCD())), c.value);
    }
  });
}

}  // namespace
