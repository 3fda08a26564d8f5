// The text helpers of the ADO components: ":name" markers and the two connection-string forms.
#include <gtest/gtest.h>

#include "platform/ado/ADODB.h"
#include "platform/ado/AdoSql.h"
#include "platform/data/Params.h"
#include "platform/rtl/Utf.h"

namespace {

// One row of the marker table: the SQL as a caller writes it, the text expected once its markers
// are replaced, and the names taken out of it.
struct ParamCase {
  const Char* sql;
  const Char* text;
  // One name for each "?", in the order of the text, with its case kept and repeats listed again:
  // "select :x::int, :x" gives x, x. An empty list means that the text has to come back unchanged.
  std::vector<String> names;
};

// A colon starts a marker only when a name or a quoted name follows it and it is not part of a
// cast, a slice such as [1:2] or a pair such as a:b. Quoted text, comments and dollar-quoted
// bodies are copied untouched, and a literal left open runs to the end of the text, so the :x
// inside it stays.
TEST(AdoSql, ParameterMarkersBecomePositionalOutsideQuotesCommentsAndCasts) {
  const ParamCase cases[] = {
      {u"select * from t where a = :a and b=:B", u"select * from t where a = ? and b=?", {u"a", u"B"}},
      {u"select :x::int, :x", u"select ?::int, ?", {u"x", u"x"}},
      {u"select a::numeric(10,2) from t where d = :d", u"select a::numeric(10,2) from t where d = ?", {u"d"}},
      {u"select ':no', \":no\" from t where x = :yes", u"select ':no', \":no\" from t where x = ?", {u"yes"}},
      {u"select 'it''s :no' where x=:p", u"select 'it''s :no' where x=?", {u"p"}},
      {u"select to_char(d, 'DD.MM.YYYY HH24:MI:SS') where d > :from",
       u"select to_char(d, 'DD.MM.YYYY HH24:MI:SS') where d > ?",
       {u"from"}},
      {u"select 1 -- :no\nwhere a = :a /* :no */", u"select 1 -- :no\nwhere a = ? /* :no */", {u"a"}},
      {u"select $$ :no $$, $f$ :no $f$ where a = :a", u"select $$ :no $$, $f$ :no $f$ where a = ?", {u"a"}},
      {u"select arr[1:2], a:b from t", u"select arr[1:2], a:b from t", {}},
      {u"select :\"my name\"", u"select ?", {u"my name"}},
      {u"select :имя", u"select ?", {u"имя"}},
      {u"select 'unterminated :x", u"select 'unterminated :x", {}},
      {u"select : x", u"select : x", {}},
  };
  for (const ParamCase& c : cases) {
    const TParsedSql parsed = ParseSqlParameters(c.sql);
    // Compared as UTF-8 so that a mismatch, Cyrillic names included, can be read in the failure
    // message.
    EXPECT_EQ(StringToUtf8(parsed.Text), StringToUtf8(c.text)) << StringToUtf8(c.sql);
    EXPECT_EQ(parsed.Names, c.names) << StringToUtf8(c.sql);
  }
}

// An empty result means that the text is not one plain select. Otherwise the select comes back
// without the comments and semicolon around it. A semicolon counts only outside quotes and
// comments, and anything but a comment after it, even a lone literal, makes a second statement.
// "into" refuses the text at the outer level but not inside parentheses, and a text opening with
// "with" or a parenthesis is refused too.
TEST(AdoSql, OnlyALoneSelectIsReadThroughACursor) {
  const std::pair<const Char*, const Char*> cases[] = {
      {u"select a from t where b = ?", u"select a from t where b = ?"},
      {u"  -- rows\n SELECT 1 ;  -- done\n", u"SELECT 1"},
      {u"select ';', '; drop', $$;$$ /* ; */ from t -- ;", u"select ';', '; drop', $$;$$ /* ; */ from t"},
      {u"select (select x into y from z) from t", u"select (select x into y from z) from t"},
      {u"select * from t for update", u"select * from t for update"},
      {u"select 1; select 2", u""},
      {u"select 1; ';'", u""},
      {u"select a into b from t", u""},
      {u"with d as (delete from t returning *) select * from d", u""},
      {u"(select 1)", u""},
      {u"insert into t select 1", u""},
      {u"update t set a = 1; select 1", u""},
      {u"", u""},
  };
  for (const auto& [sql, query] : cases)
    EXPECT_EQ(StringToUtf8(SingleQueryText(sql)), StringToUtf8(query)) << StringToUtf8(sql);
}

// A function that is not known counts as one that writes, because running the query again would
// repeat its effect: a second nextval would use up more numbers. Parentheses after words such as
// in, exists or numeric are not calls, and a name inside a literal or a comment is ignored, while
// a quoted name followed by a parenthesis is a call like any other.
TEST(AdoSql, OnlyAQueryCallingWhatIsKnownToReadMayBeRunAgain) {
  const std::pair<const Char*, bool> cases[] = {
      {u"select id, name from t.item where id in (1, 2) order by id", true},
      {u"select count(*), sum(qty)::numeric(18, 2), round((?)::numeric, 6) from t.item", true},
      {u"select x from (select g as x from generate_series(1, 5) g) s where exists (select 1)", true},
      {u"select 'nextval(' || name, \"nextval\" from t -- nextval(\n", true},
      {u"select nextval('t.s') from generate_series(1, 1500)", false},
      {u"select t.note(g) from generate_series(1, 1500) g", false},
      {u"select \"note\"(g) from generate_series(1, 1500) g", false},
      {u"select * from accounts_dep.report(?)", false},
      {u"select pg_advisory_lock(1)", false},
      {u"select NEXTVAL ('s')", false},
  };
  for (const auto& [sql, reads] : cases)
    EXPECT_EQ(CallsOnlyReadingFunctions(sql), reads) << StringToUtf8(sql);
}

// Names match without regard to case here, so :a and :A share one parameter, although
// ParseSqlParameters lists both spellings.
TEST(AdoSql, ParametersAreReadFromTheTextKeepingValuesOfSameNames) {
  TParameters params(nullptr);
  params.ParseSQL(u"select :a, :b, :A", true);
  ASSERT_EQ(params.GetCount(), 2);
  params.ParamByName(u"B")->SetValue(Variant(5));
  // The second parse rebuilds the list from the new text: a is gone, c comes first, and b keeps
  // the 5 that was set through "B", along with the integer type it got from it.
  params.ParseSQL(u"select :c, :b", true);
  ASSERT_EQ(params.GetCount(), 2);
  EXPECT_EQ(params.GetItem(0)->GetName(), u"c");
  EXPECT_EQ(params.ParamByName(u"b")->GetValue().AsInteger(), 5);
  EXPECT_EQ(params.ParamByName(u"b")->GetDataType(), ftInteger);
  try {
    params.ParamByName(u"zz");
    FAIL() << "an unknown parameter was found";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Parameter 'zz' not found");
  }
}

// Both sides are created as ftUnknown, so the type can come only from the value. The two classes
// take it by different roads: CreateParameter gets the value in the call, TParam through a later
// SetValue.
TEST(AdoSql, ParametersTakeTheSameTypeFromAValueAsQueryParams) {
  struct Case {
    Variant value;
    TFieldType type;
  };
  const Case cases[] = {
      {Variant(Word(7)), ftWord},      {Variant(Byte(7)), ftSmallint}, {Variant(7), ftInteger},
      {Variant(Int64(7)), ftLargeint}, {Variant(1.5), ftFloat},        {Variant(u"x"), ftWideString},
  };
  TParameters ado(nullptr);
  TParams query;
  for (const Case& c : cases) {
    // The name is the same on every pass, so the returned parameter is checked rather than one
    // looked up by name.
    EXPECT_EQ(ado.CreateParameter(u"p", ftUnknown, pdInput, 0, c.value)->GetDataType(), c.type) << c.type;
    TParam* param = query.CreateParam(ftUnknown, u"p", ptInput);
    param->SetValue(c.value);
    EXPECT_EQ(param->GetDataType(), c.type) << c.type;
  }
  // A byte array is binary on both sides, never the small integer of its elements.
  TParam* bytes = query.CreateParam(ftUnknown, u"bytes", ptInput);
  bytes->SetValue(VarArrayOfBytes({1, 2, 3}));
  EXPECT_EQ(bytes->GetDataType(), ftBlob);
  EXPECT_EQ(ado.CreateParameter(u"bytes", ftUnknown, pdInput, 0, VarArrayOfBytes({1, 2, 3}))->GetDataType(),
            ftVarBytes);
}

// A connection string as configured, and the exact text expected for the driver manager, including
// the order of its keys and the closing semicolon.
struct ConnectionCase {
  const Char* given;
  const Char* odbc;
};

// From the provider form, Data Source, User ID and Password become DSN, UID and PWD in that order,
// the contents of Extended Properties follow, and Provider and Persist Security Info are dropped.
// Values are unquoted before they are quoted again: "a;b}c" loses its quotes and becomes {a;b}}c},
// its closing brace doubled.
TEST(AdoSql, ConnectionStringsReachTheDriverManagerInItsForm) {
  const ConnectionCase cases[] = {
      // An ODBC string goes as it is.
      {u"DRIVER={PostgreSQL UNICODE};DATABASE=erp;SERVER=db1;PORT=5432;UID=sys;PWD=x;",
       u"DRIVER={PostgreSQL UNICODE};DATABASE=erp;SERVER=db1;PORT=5432;UID=sys;PWD=x;"},
      // The provider form becomes a data-source string.
      {u"Provider=MSDASQL.1;Password=mbrtwqe;Persist Security Info=True;User ID=sys;Data Source=kiv_erp_dev",
       u"DSN=kiv_erp_dev;UID=sys;PWD=mbrtwqe;"},
      // A value that would break the string is put in braces.
      {u"Provider=MSDASQL.1;Password=\"a;b}c\";User ID=sys;Data Source=plant",
       u"DSN=plant;UID=sys;PWD={a;b}}c};"},
      {u"Provider=MSDASQL.1;Password={p;w};User ID= sys ;Data Source=plant;Extended Properties=\"Port=5433\"",
       u"DSN=plant;UID=sys;PWD={p;w};Port=5433;"},
  };
  for (const ConnectionCase& c : cases)
    EXPECT_EQ(StringToUtf8(OdbcConnectionString(c.given)), StringToUtf8(c.odbc)) << StringToUtf8(c.given);
}

TEST(AdoSql, ConnectionStringValuesHonourBracesAndQuotes) {
  // Blanks around names and values are dropped, a doubled closing brace or quote inside a quoted
  // value stands for one, the empty piece between two semicolons makes no pair, and "D=" makes a
  // pair with an empty value. That leaves four pairs.
  const TConnectionPairs pairs = ParseConnectionString(u"A=1; B = {x;y}} z} ;C=\"q\"\"r;s\";;D=");
  // Stops the test here on a wrong count, since the lines below index the pairs.
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0].second, u"1");
  EXPECT_EQ(pairs[1].first, u"B");
  EXPECT_EQ(pairs[1].second, u"x;y} z");
  EXPECT_EQ(pairs[2].second, u"q\"r;s");
  EXPECT_EQ(pairs[3].second, u"");
  EXPECT_EQ(QuoteConnectionValue(u"plain"), u"plain");
  EXPECT_EQ(QuoteConnectionValue(u"a;b"), u"{a;b}");
}

// Quoting and parsing have to undo each other for values that look quoted themselves, start with
// an unmatched quote or brace, or have blanks at their ends.
TEST(AdoSql, EveryQuotedValueComesBackAsGivenInBothForms) {
  const char16_t* const values[] = {u"plain",        u"a;b",         u"\"secret\"", u"'secret'",
                                    u"\"unbalanced", u"'unbalanced", u"{brace",     u"x}y",
                                    u" blank ",      u"a=b",         u"mid\"quote", u""};
  for (const char16_t* value : values) {
    const String v = value;
    const TConnectionPairs odbc = ParseConnectionString(u"PWD=" + QuoteConnectionValue(v) + u";UID=u");
    EXPECT_EQ(ConnectionValue(odbc, u"PWD"), v) << StringToUtf8(v);
    // The key after the value shows that the value ended where it should and did not swallow the
    // rest of the string.
    EXPECT_EQ(ConnectionValue(odbc, u"UID"), u"u") << StringToUtf8(v);
    // The longer road: the value is quoted, parsed out of the provider form, quoted again for ODBC
    // and parsed once more.
    const TConnectionPairs provider = ParseConnectionString(OdbcConnectionString(
        u"Provider=MSDASQL.1;Password=" + QuoteConnectionValue(v) + u";User ID=u;Data Source=d"));
    EXPECT_EQ(ConnectionValue(provider, u"PWD"), v) << StringToUtf8(v);
    EXPECT_EQ(ConnectionValue(provider, u"DSN"), u"d") << StringToUtf8(v);
  }
}

// A dot separates the parts, each quoted on its own, so a schema and its table stay two names. A
// quote inside a part is doubled.
TEST(AdoSql, IdentifiersAreQuotedPartByPart) {
  EXPECT_EQ(QuoteSqlIdentifier(u"cmn_msm.msm"), u"\"cmn_msm\".\"msm\"");
  EXPECT_EQ(QuoteSqlIdentifier(u"a\"b"), u"\"a\"\"b\"");
}

}  // namespace
