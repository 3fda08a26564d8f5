// Values on their way from the server into fields and back: each read must equal what psql prints,
// a field set to its own value and posted must leave the row byte for byte as it was (the server's
// md5 of the row, read with psql), and the value bound as a parameter must find its own row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/data/DataSource.h"
#include "platform/rtl/Bcd.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/platform/ado/AdoFixture.h"

namespace {

class AdoRoundTripTest : public AdoTest {
 protected:
  std::string Psql(const std::string& sql) { return PsqlText(database_, sql); }
  // The server's md5 of every row of a table, in key order.
  std::string TableMd5(const std::string& table) {
    return Psql("select string_agg(md5(x::text), ',' order by id) from " + table + " x");
  }
  // Opens the table, lets `touch` set fields of the row with the id, posts, and closes.
  template <class Touch>
  void EditRow(const String& table, int id, Touch touch) {
    TADOQuery* q = Query(u"select * from " + table + u" order by id");
    q->Open();
    ASSERT_TRUE(q->Locate(u"id", Variant(id), TLocateOptions()));
    q->Edit();
    touch(q);
    q->Post();
    q->Close();
  }
  // How many rows of the table hold the value in the column, the value bound as a parameter.
  int RowsWith(const String& table, const String& column, const Variant& value, TFieldType type) {
    TADOQuery* q = Query(u"select count(*) as n from " + table + u" where " + column + u" = :v");
    q->Parameters()->ParamByName(u"v")->SetDataType(type);
    q->Parameters()->ParamByName(u"v")->SetValue(value);
    q->Open();
    return q->FieldByName(u"n")->GetAsInteger();
  }
};

TEST_F(AdoRoundTripTest, IdColumnTakesItsOwnFifteenDigitValueBack) {
  Exec(u"create table t.ids(id int primary key, ref t_id, amount t_money)");
  Exec(u"insert into t.ids values (1, 999999999999999, 12345678901.1234), (2, -123456789012345, -0.0001)");
  const std::string before = TableMd5("t.ids");
  for (int id : {1, 2}) {
    EditRow(u"t.ids", id, [](TADOQuery* q) {
      for (const Char* name : {u"ref", u"amount"}) {
        TField* f = q->FieldByName(name);
        f->SetAsString(f->GetAsString());
      }
    });
  }
  EXPECT_EQ(TableMd5("t.ids"), before);
  TADOQuery* q = Query(u"select * from t.ids order by id");
  q->Open();
  EXPECT_EQ(q->FieldByName(u"ref")->GetAsString(), u"999999999999999");
  EXPECT_EQ(dynamic_cast<TBCDField*>(q->FieldByName(u"ref"))->GetSize(), 0);
  EXPECT_EQ(dynamic_cast<TBCDField*>(q->FieldByName(u"amount"))->GetSize(), 4);
}

TEST_F(AdoRoundTripTest, UnconstrainedNumericKeepsEveryDigit) {
  Exec(u"create table t.n(id int primary key, v numeric, fixed numeric(28,6))");
  Exec(
      u"insert into t.n values (1, 12345678901234567890.123456789012, 1.5), (2, -1e-30, 2), "
      u"(3, 0.1234567, 3)");
  const std::string before = TableMd5("t.n");
  for (int id : {1, 2, 3})
    EditRow(u"t.n", id, [](TADOQuery* q) {
      TField* f = q->FieldByName(u"v");
      f->SetAsBCD(f->GetAsBCD());
    });
  EXPECT_EQ(TableMd5("t.n"), before);
  // A new value keeps its decimals in the free column and is rounded to the fixed column's scale.
  EditRow(u"t.n", 3, [](TADOQuery* q) {
    q->FieldByName(u"v")->SetAsString(u"0,000000012345");
    q->FieldByName(u"fixed")->SetAsString(u"0,0000005");
  });
  EXPECT_EQ(Psql("select v::text || ' ' || fixed::text from t.n where id = 3"), "0.000000012345 0.000000");
}

TEST_F(AdoRoundTripTest, NumericBeyondThirtyTwoDigitsReadsWhatFits) {
  Exec(u"create table t.wide(id int primary key, v numeric)");
  Exec(u"insert into t.wide values (1, 1/3::numeric*1000*(1/7::numeric)), (2, 2.5)");
  const std::string before = TableMd5("t.wide");
  TADOQuery* q = Query(u"select * from t.wide order by id");
  q->Open();
  // 47.619047619047619046190476190476190476190: the first 32 digits, rounded.
  EXPECT_EQ(q->FieldByName(u"v")->GetAsString(), u"47,619047619047619046190476190476");
  q->Close();
  EditRow(u"t.wide", 1, [](TADOQuery* e) {
    TField* f = e->FieldByName(u"v");
    f->SetAsBCD(f->GetAsBCD());
  });
  EXPECT_EQ(TableMd5("t.wide"), before);
  // An integer part the field cannot hold is refused once, with the column's name.
  Exec(u"insert into t.wide values (3, 1e40)");
  TADOQuery* big = Query(u"select * from t.wide order by id");
  try {
    big->Open();
    ADD_FAILURE() << "a 41-digit value was read";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find(u"«v»"), String::npos) << StringToUtf8(e.Message());
  }
}

// A day and microseconds of it as TDateTime, the way the server's value is nearest.
TDateTime StampOf(int year, int month, int day, Int64 micros) {
  const double date = EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
  const double time = static_cast<double>(micros) / 86400e6;
  return date >= 0 ? date + time : date - time;
}

TEST_F(AdoRoundTripTest, TimesAndStampsKeepTheirMicroseconds) {
  Exec(u"create table t.tm(id int primary key, t time, ts timestamp, tz timestamptz)");
  Exec(
      u"insert into t.tm values (1, '23:59:59.999999', '1850-06-15 12:34:56.123456', "
      u"'1850-06-15 12:34:56.123456+03'), (2, '00:00:00.000001', '2100-12-31 23:59:59.999999', "
      u"'2100-12-31 23:59:59.999999+03'), (3, '12:00:00.5', '2024-02-29 00:00:00.000001', null)");
  const std::string before = TableMd5("t.tm");
  TADOQuery* q = Query(u"select * from t.tm order by id");
  q->Open();
  EXPECT_EQ(q->FieldByName(u"t")->GetAsString(), u"23:59:59");
  EXPECT_EQ(q->FieldByName(u"t")->GetAsDateTime(), 86399999999 / 86400e6);
  EXPECT_EQ(q->FieldByName(u"ts")->GetAsDateTime(), StampOf(1850, 6, 15, 45296123456));
  EXPECT_EQ(q->FieldByName(u"ts")->GetAsString(), u"15.06.1850 12:34:56");
  q->Next();
  EXPECT_EQ(q->FieldByName(u"t")->GetAsDateTime(), 1 / 86400e6);
  EXPECT_EQ(q->FieldByName(u"ts")->GetAsDateTime(), StampOf(2100, 12, 31, 86399999999));
  q->Close();
  for (int id : {1, 2, 3})
    EditRow(u"t.tm", id, [](TADOQuery* e) {
      for (const Char* name : {u"t", u"ts", u"tz"}) {
        TField* f = e->FieldByName(name);
        if (!f->IsNull()) f->SetAsDateTime(f->GetAsDateTime());
      }
    });
  EXPECT_EQ(TableMd5("t.tm"), before);
  EXPECT_EQ(RowsWith(u"t.tm", u"t", VarFromDateTime(86399999999 / 86400e6), ftTime), 1);
  EXPECT_EQ(RowsWith(u"t.tm", u"ts", VarFromDateTime(StampOf(1850, 6, 15, 45296123456)), ftDateTime), 1);
}

// After 2079 a double no longer holds every microsecond; a stamp to the millisecond, as users type
// them, still finds its own row as a parameter (these came back a microsecond off).
TEST_F(AdoRoundTripTest, StampsAfter2079ToTheMillisecondFindTheirRow) {
  Exec(u"create table t.late(id int primary key, ts timestamp)");
  const struct {
    const Char* text;
    int year;
    Int64 micros;
  } stamps[] = {{u"2100-12-31 00:00:00.004", 2100, 4000},
                {u"2100-12-31 00:00:00.007", 2100, 7000},
                {u"2100-12-31 23:59:59.999", 2100, 86399999000},
                {u"2300-12-31 12:00:00.015", 2300, 43200015000}};
  int id = 0;
  for (const auto& s : stamps)
    Exec(u"insert into t.late values (" + IntToStr(++id) + u", '" + s.text + u"')");
  for (const auto& s : stamps)
    EXPECT_EQ(RowsWith(u"t.late", u"ts", VarFromDateTime(StampOf(s.year, 12, 31, s.micros)), ftDateTime), 1)
        << StringToUtf8(s.text);
}

// Stamps the server made, with any microseconds, over the whole calendar: a double no longer tells
// neighbouring microseconds apart after 2079 (at 9999 forty of them share one), and near the calendar's
// ends it even leaves the day. Each value read finds its own row as a parameter, goes back unchanged
// when set to itself, and arrives unchanged in a row inserted from it.
TEST_F(AdoRoundTripTest, StampsOfEveryYearKeepTheirMicrosecondsFromReadToWrite) {
  const char* const days[] = {"0001-01-01", "0099-12-31", "1899-12-30", "2038-01-19",
                              "2079-06-06", "2100-06-15", "9999-12-31"};
  const char* const times[] = {"00:00:00.000001", "13:45:12.345677", "23:59:59.999999"};
  Exec(u"create table t.st(id int primary key, ts timestamp, tz timestamptz)");
  Exec(u"create table t.stcopy(id int primary key, ts timestamp, tz timestamptz)");
  int rows = 0;
  for (const char* day : days)
    for (const char* time : times) {
      const String stamp = Utf8ToString(std::string(day) + " " + time);
      ++rows;
      Exec(u"insert into t.st values (" + IntToStr(rows) + u", '" + stamp + u"', '" + stamp + u"+00')");
    }
  const std::string before = TableMd5("t.st");

  TADOQuery* q = Query(u"select * from t.st order by id");
  TADOQuery* copy = Query(u"select * from t.stcopy");
  q->Open();
  copy->Open();
  for (; !q->Eof(); q->Next()) {
    const int id = q->FieldByName(u"id")->GetAsInteger();
    const std::string stamp = Psql("select ts from t.st where id = " + std::to_string(id));
    for (const Char* name : {u"ts", u"tz"}) {
      TField* f = q->FieldByName(name);
      EXPECT_EQ(RowsWith(u"t.st", name, f->GetAsVariant(), f->GetDataType()), 1)
          << stamp << " " << StringToUtf8(name) << " as a parameter";
    }
    copy->Append();
    for (const Char* name : {u"id", u"ts", u"tz"})
      copy->FieldByName(name)->SetAsVariant(q->FieldByName(name)->GetAsVariant());
    copy->Post();
  }
  q->Close();
  EXPECT_EQ(Psql("select count(*) from t.st a join t.stcopy b using (id) where a.ts = b.ts and a.tz = b.tz"),
            std::to_string(rows))
      << Psql(
             "select string_agg(a.ts || ' -> ' || b.ts, '; ') from t.st a join t.stcopy b using (id) "
             "where a.ts <> b.ts or a.tz <> b.tz");

  for (int id = 1; id <= rows; ++id)
    EditRow(u"t.st", id, [](TADOQuery* e) {
      for (const Char* name : {u"ts", u"tz"}) {
        TField* f = e->FieldByName(name);
        f->SetAsVariant(f->GetAsVariant());
      }
    });
  EXPECT_EQ(TableMd5("t.st"), before);
}

TEST_F(AdoRoundTripTest, NotANumberAndInfinitiesWriteBack) {
  Exec(u"create table t.f(id int primary key, v float8, w t_float)");
  Exec(u"insert into t.f values (1, 'NaN', 'Infinity'), (2, '-Infinity', -0.0), (3, 4.9e-324, 'NaN')");
  const std::string before = TableMd5("t.f");
  for (int id : {1, 2, 3})
    EditRow(u"t.f", id, [](TADOQuery* q) {
      for (const Char* name : {u"v", u"w"}) {
        TField* f = q->FieldByName(name);
        f->SetAsFloat(f->GetAsFloat());
      }
    });
  EXPECT_EQ(TableMd5("t.f"), before);
}

TEST_F(AdoRoundTripTest, MultiLineTextKeepsItsLineBreaks) {
  Exec(u"create table t.txt(id int primary key, note text, line varchar(200))");
  Exec(u"insert into t.txt values (1, E'первая\\nвторая\\r\\nтретья\\n', E'a\\nb')");
  const std::string before = TableMd5("t.txt");
  TADOQuery* q = Query(u"select * from t.txt");
  q->Open();
  EXPECT_EQ(q->FieldByName(u"note")->GetAsString(), u"первая\nвторая\r\nтретья\n");
  EXPECT_EQ(q->FieldByName(u"line")->GetAsString(), u"a\nb");
  q->Close();
  EditRow(u"t.txt", 1, [](TADOQuery* e) {
    for (const Char* name : {u"note", u"line"}) {
      TField* f = e->FieldByName(name);
      f->SetAsString(f->GetAsString());
    }
  });
  EXPECT_EQ(TableMd5("t.txt"), before);
}

TEST_F(AdoRoundTripTest, ClearingABlobStoresNull) {
  Exec(u"create table t.pic(id int primary key, img bytea)");
  Exec(u"insert into t.pic values (1, '\\x00ff00'::bytea)");
  TADOQuery* q = Query(u"select * from t.pic");
  q->Open();
  q->Edit();
  q->FieldByName(u"img")->Clear();
  EXPECT_TRUE(q->FieldByName(u"img")->IsNull());
  q->Post();
  EXPECT_TRUE(q->FieldByName(u"img")->IsNull());
  EXPECT_EQ(Psql("select count(*) from t.pic where img is null"), "1");
}

// A table's text column is a memo field, written whole on insert and update; text a view or a statement
// computes stays a string field, as the screens' lists show it, and a LIKE filter finds memo values.
TEST_F(AdoRoundTripTest, TableTextColumnsAreMemosWrittenOnInsertAndUpdate) {
  Exec(u"create table t.m(id int primary key, note text, code t_code, name varchar(30), img bytea)");
  Exec(u"insert into t.m values (1, 'длинный', 'к1', 'имя', null)");
  Exec(
      u"create view t.vm as select id, note, code || '!' as shout, "
      u"case when id > 0 then 'Да' else 'Нет' end as yesno from t.m");
  TADOQuery* view = Query(u"select * from t.vm");
  view->Open();
  for (const Char* name : {u"note", u"shout", u"yesno"}) {
    EXPECT_FALSE(view->FieldByName(name)->IsBlob()) << StringToUtf8(name);
    EXPECT_NE(dynamic_cast<TStringField*>(view->FieldByName(name)), nullptr) << StringToUtf8(name);
  }
  EXPECT_EQ(view->FieldByName(u"yesno")->GetAsString(), u"Да");
  TADOQuery* computed = Query(u"select note || '!' as shout, note::text as same from t.m");
  computed->Open();
  EXPECT_FALSE(computed->FieldByName(u"shout")->IsBlob());

  TADOQuery* q = Query(u"select * from t.m order by id");
  q->Open();
  TField* note = q->FieldByName(u"note");
  EXPECT_EQ(note->GetDataType(), ftWideMemo);
  EXPECT_EQ(note->GetAsString(), u"длинный");
  EXPECT_FALSE(q->FieldByName(u"code")->IsBlob());
  EXPECT_FALSE(q->FieldByName(u"name")->IsBlob());
  // Set as the rich-text control saves its document, on a new row and on an old one.
  const String rich = u"{\\rtf1 {\\b жирный} \\u1046? 😀}\n";
  q->Append();
  q->FieldByName(u"id")->SetAsInteger(2);
  q->FieldByName(u"note")->SetAsString(rich);
  q->FieldByName(u"img")->SetAsBytes(TBytes{0, 1, 0});
  q->Post();
  EXPECT_EQ(Psql("select note || '|' || encode(img, 'hex') from t.m where id = 2"),
            StringToUtf8(rich) + "|000100");
  q->First();
  q->Edit();
  q->FieldByName(u"note")->SetAsString(u"новый");
  q->Post();
  EXPECT_EQ(Psql("select note from t.m where id = 1"), "новый");
  q->SetFilter(u"note LIKE '%жирный%'");
  q->SetFiltered(true);
  EXPECT_EQ(q->GetRecordCount(), 1);
  EXPECT_EQ(q->FieldByName(u"id")->GetAsInteger(), 2);
}

// An empty text typed into a string field is stored as typed, not as NULL; clearing a memo, like
// clearing a picture, leaves no value.
TEST_F(AdoRoundTripTest, EmptyTextIsStoredAsTypedAndAClearedMemoAsNull) {
  Exec(u"create table t.e(id int primary key, v varchar(30), c t_code, x text)");
  Exec(u"insert into t.e values (1, 'a', 'b', 'c')");
  TADOQuery* q = Query(u"select * from t.e");
  q->Open();
  q->Edit();
  q->FieldByName(u"v")->SetAsString(u"");
  q->FieldByName(u"c")->SetText(u"");
  q->FieldByName(u"x")->Clear();
  q->Post();
  EXPECT_EQ(Psql("select format('%L|%L|%L', v, c, x) from t.e"), "''|''|NULL");
}

TEST_F(AdoRoundTripTest, BooleanColumnsAnswerAsBooleans) {
  Exec(u"create table t.b(id int primary key, flag boolean, ok t_boolean)");
  Exec(u"insert into t.b values (1, true, false), (2, false, true), (3, null, null)");
  const std::string before = TableMd5("t.b");
  TADOQuery* q = Query(u"select * from t.b order by id");
  q->Open();
  EXPECT_TRUE(q->FieldByName(u"flag")->GetAsBoolean());
  EXPECT_FALSE(q->FieldByName(u"ok")->GetAsBoolean());
  EXPECT_TRUE(q->FieldByName(u"flag")->GetValue().AsBoolean());
  q->Next();
  EXPECT_FALSE(q->FieldByName(u"flag")->GetAsBoolean());
  EXPECT_TRUE(q->FieldByName(u"ok")->GetAsBoolean());
  q->Next();
  EXPECT_FALSE(q->FieldByName(u"flag")->GetAsBoolean());
  q->Close();
  // As the screens read them: a flag as a number (a null as none), a condition's value as a Variant.
  q->Open();
  EXPECT_EQ(q->FieldByName(u"flag")->GetAsInteger(), 1);
  EXPECT_EQ(q->FieldByName(u"ok")->GetAsInteger(), 0);
  q->Close();
  TADOQuery* condition = Query(u"select 2 > 1 as yes, 1 > 2 as no");
  condition->Open();
  EXPECT_TRUE(condition->FieldByName(u"yes")->GetValue().AsBoolean());
  EXPECT_EQ(condition->FieldByName(u"yes")->GetValue().AsInteger(), 1);
  EXPECT_EQ(condition->FieldByName(u"no")->GetValue().AsInteger(), 0);
  for (int id : {1, 2})
    EditRow(u"t.b", id, [](TADOQuery* e) {
      for (const Char* name : {u"flag", u"ok"}) {
        TField* f = e->FieldByName(name);
        f->SetAsBoolean(f->GetAsBoolean());
      }
    });
  EXPECT_EQ(TableMd5("t.b"), before);
  EXPECT_EQ(RowsWith(u"t.b", u"flag", Variant(true), ftBoolean), 1);
  EXPECT_EQ(RowsWith(u"t.b", u"ok", Variant(false), ftBoolean), 1);
}

// Every column type the schema uses, with its edge values: each value reads as psql prints it, a row
// whose fields are all set to their own values is byte for byte the same afterwards, and each value
// bound as a parameter finds its own row.
struct ColumnCase {
  const char* name;
  const char* type;
  const char* values[3];  // rows 1..3; nullptr is NULL
};

const ColumnCase kColumns[] = {
    {"i", "integer", {"2147483647", "-2147483648", nullptr}},
    {"ti", "t_integer", {"-7", "0", nullptr}},
    {"s", "smallint", {"32767", "-32768", nullptr}},
    {"b", "bigint", {"9223372036854775807", "-9223372036854775807", nullptr}},
    {"se", "serial", {"2147483647", "-2147483648", "0"}},
    {"bse", "bigserial", {"9223372036854775807", "-9223372036854775807", "1"}},
    {"id15", "t_id", {"999999999999999", "-999999999999999", nullptr}},
    {"n150", "numeric(15,0)", {"123456789012345", "0", nullptr}},
    {"m", "t_money", {"99999999999.9999", "-0.0001", nullptr}},
    {"m154", "numeric(15,4)", {"1.5", "-12345678901.1234", nullptr}},
    {"n286", "numeric(28,6)", {"9999999999999999999999.999999", "-0.000001", nullptr}},
    {"n", "numeric", {"12345678901234567890.123456789012", "-1e-30", nullptr}},
    {"v254", "varchar(254)", {"Ёлка «щука» 😀", "x", nullptr}},
    {"code", "t_code", {"к-1", " пробелы ", nullptr}},
    {"v4000", "varchar(4000)", {"repeat('щ', 4000)", "'a''b'", nullptr}},
    {"v30", "varchar(30)", {"'\\'", "'%_'", nullptr}},
    {"txt", "text", {"строка\nвторая\r\nтретья 😀", "repeat('ж', 120000)", nullptr}},
    {"d", "date", {"1850-01-01", "2100-12-31", nullptr}},
    {"dd", "t_date", {"2038-01-19", "1899-12-30", nullptr}},
    {"tm", "time", {"23:59:59.999999", "00:00:00.000001", nullptr}},
    {"ts", "timestamp", {"1850-06-15 12:34:56.123456", "2100-12-31 23:59:59.999999", nullptr}},
    {"tdt", "t_datetime", {"1899-12-29 23:59:59.999999", "2038-01-19 03:14:08.000001", nullptr}},
    {"tz", "timestamptz", {"2038-01-19 03:14:08.000001+00", "1850-06-15 12:34:56.123456+03", nullptr}},
    {"f", "double precision", {"1.7976931348623157e308", "NaN", nullptr}},
    {"tf", "t_float", {"4.9e-324", "-Infinity", nullptr}},
    {"bo", "boolean", {"true", "false", nullptr}},
    {"tb", "t_boolean", {"false", "true", nullptr}},
    {"by", "bytea", {"\\x00ff0001", "\\x7f", nullptr}},
};

// A value for an INSERT: a literal, or an expression when it starts so.
std::string Literal(const char* v) {
  if (!v) return "null";
  const std::string s(v);
  if (s.rfind("repeat(", 0) == 0 || s[0] == '\'') return s;
  std::string out = "E'";
  for (char c : s) {
    if (c == '\'')
      out += "''";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out + "'";
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The field's value in the form psql prints it (for the kinds whose text is exact) or as the
// TDateTime or double psql's text stands for.
bool ReadsAsPsql(TField* f, const std::string& type, const std::string& text) {
  const String field = f->GetAsString();
  if (type.find("int") != std::string::npos || type == "smallint" || type == "bigint")
    return StringToUtf8(field) == text;
  if (type.find("numeric") != std::string::npos || type == "t_id" || type == "t_money")
    return f->GetAsBCD() == StrToBcd(Utf8ToString(text));
  if (type == "double precision" || type == "t_float") {
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = f->GetAsFloat();
    return (std::isnan(expected) && std::isnan(got)) ||
           (expected == got && std::signbit(expected) == std::signbit(got));
  }
  if (type == "boolean" || type == "t_boolean") return f->GetAsBoolean() == (text == "true");
  if (type == "bytea") {
    const TBytes bytes = f->GetAsBytes();
    return std::string(bytes.begin(), bytes.end()) == FromHex(text.substr(2));
  }
  if (type == "date" || type == "t_date" || type == "time" || type.find("timestamp") != std::string::npos ||
      type == "t_datetime") {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, micros = 0;
    if (type == "time")
      std::sscanf(text.c_str(), "%d:%d:%d.%d", &hour, &minute, &second, &micros);
    else
      std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d", &year, &month, &day, &hour, &minute, &second,
                  &micros);
    const size_t point = text.find('.');
    for (size_t n = point == std::string::npos ? 6 : text.size() - point - 1; n < 6; ++n) micros *= 10;
    const Int64 time = (hour * 3600LL + minute * 60 + second) * 1000000 + micros;
    const double date = type == "time" ? 0
                                       : EncodeDate(static_cast<Word>(year), static_cast<Word>(month),
                                                    static_cast<Word>(day));
    const double fraction = static_cast<double>(time) / 86400e6;
    return f->GetAsDateTime() == (date >= 0 ? date + fraction : date - fraction);
  }
  return StringToUtf8(field) == text;
}

TEST_F(AdoRoundTripTest, EveryColumnTypeOfTheSchemaRoundTrips) {
  std::string columns, rows[3];
  for (const ColumnCase& c : kColumns) {
    columns += std::string(", ") + c.name + " " + c.type;
    for (int r = 0; r < 3; ++r) rows[r] += ", " + Literal(c.values[r]);
  }
  SuperuserSql(database_,
               "create table t.all(id int primary key" + columns + "); alter table t.all owner to sys");
  for (int r = 0; r < 3; ++r)
    SuperuserSql(database_, "insert into t.all values (" + std::to_string(r + 1) + rows[r] + ")");
  const std::string before = TableMd5("t.all");

  TADOQuery* q = Query(u"select * from t.all order by id");
  q->Open();
  for (int r = 0; r < 3; ++r, q->Next()) {
    for (const ColumnCase& c : kColumns) {
      const std::string type = c.type;
      const std::string expr = type == "timestamptz"
                                   ? std::string("to_char(") + c.name + ", 'YYYY-MM-DD HH24:MI:SS.US')"
                               : type == "bytea" ? std::string("'\\x' || encode(") + c.name + ", 'hex')"
                                                 : std::string(c.name) + "::text";
      const std::string hex =
          Psql("select coalesce(encode(convert_to(" + expr +
               ", 'UTF8'), 'hex'), 'null') from t.all where id = " + std::to_string(r + 1));
      TField* f = q->FieldByName(Utf8ToString(c.name));
      if (hex == "null") {
        EXPECT_TRUE(f->IsNull()) << c.name << " row " << r + 1;
        continue;
      }
      const std::string text = FromHex(hex);
      EXPECT_TRUE(ReadsAsPsql(f, type, text)) << c.name << " row " << r + 1 << ": psql " << text.substr(0, 60)
                                              << ", field " << StringToUtf8(f->GetAsString()).substr(0, 60);
      EXPECT_EQ(RowsWith(u"t.all", Utf8ToString(c.name), f->GetAsVariant(), f->GetDataType()), 1)
          << c.name << " row " << r + 1 << " as a parameter";
    }
  }
  q->Close();
  for (int id = 1; id <= 3; ++id)
    EditRow(u"t.all", id, [](TADOQuery* e) {
      for (const ColumnCase& c : kColumns) {
        TField* f = e->FieldByName(Utf8ToString(c.name));
        f->SetAsVariant(f->GetAsVariant());
      }
    });
  EXPECT_EQ(TableMd5("t.all"), before);
}

// A footer-like listener: on a scroll after the filter changed it walks the rows once and keeps
// their count and sum, as the grid's sum list does.
struct SumListener {
  TDataSet* dataSet = nullptr;
  bool filtered = false;
  String filter;
  bool busy = false;
  int count = 0;
  double sum = 0;
  void AfterScroll(TDataSet* d) {
    if (busy || (d->GetFiltered() == filtered && d->GetFilter() == filter)) return;
    busy = true;
    filtered = d->GetFiltered();
    filter = d->GetFilter();
    d->DisableControls();
    count = 0;
    sum = 0;
    for (d->First(); !d->Eof(); d->Next()) {
      ++count;
      sum += d->FieldByName(u"amount")->GetAsFloat();
    }
    d->First();
    d->EnableControls();
    busy = false;
  }
};

TEST_F(AdoRoundTripTest, ScrollListenersSeeTheNewFilterAtOnce) {
  Exec(u"create table t.q(id int primary key, qty int, amount numeric(15,4))");
  Exec(u"insert into t.q values (1, 1, 1), (2, 2, 3.5), (3, 3, 4), (4, 1, 6.5), (5, 5, 6.5), (6, null, 2)");
  TADOQuery* q = Query(u"select * from t.q");
  q->Open();
  SumListener listener;
  q->AfterScroll = TDataSetNotifyEvent(&listener, &SumListener::AfterScroll);
  struct Step {
    const Char* filter;
    bool filtered;
    const char* where;
  };
  const Step steps[] = {
      {u"qty > 1", true, "qty > 1"},
      {u"qty = 1", true, "qty = 1"},
      {u"qty = 1", false, "true"},
      {u"amount >= 4", true, "amount >= 4"},
  };
  for (const Step& s : steps) {
    q->SetFilter(s.filter);
    q->SetFiltered(s.filtered);
    const std::string expected =
        Psql(std::string("select count(*) || ' ' || coalesce(sum(amount), 0)::float8 ") + "from t.q where " +
             s.where);
    std::string got = std::to_string(listener.count) + " " + StringToUtf8(FloatToStr(listener.sum));
    for (char& c : got)
      if (c == ',') c = '.';
    EXPECT_EQ(got, expected) << StringToUtf8(s.filter) << " filtered " << s.filtered;
  }
}

}  // namespace
