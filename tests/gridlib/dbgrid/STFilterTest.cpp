// The filter row's conditions: typed texts parsed into condition records and turned into the
// dataset's filter text, malformed texts refused with their messages, the column's condition kept
// whole on a bad text, and the same texts applied through a grid to an in-memory table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/dbgrid/STFilterExpressionEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/data/DBFilterExpr.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

// One row gives a typed text and the two results it must lead to. The operand type is part of the
// input because the same shape of text reads differently by type: a bare `5` under botNumber means
// equality, a bare `abc` under botString means a pattern.
struct STFParseCase {
  const char16_t* text;
  TSTOperandTypeEh type;
  const char* parsed;     // DescribeSTFilterExpression of the record
  const char16_t* where;  // the dataset's filter text on field F
};

// Checks two stages in a row for each text: the parser fills a record, then
// STExpressionConditionText turns that record into filter text. Checking both shows which stage
// broke when a row fails.
TEST(STFilterParserTest, TypedTextsGiveConditionsAndFilterTexts) {
  // Shapes to keep in the filter text: a Null in a list is moved out of In(...) into `OR [F] Is
  // Null`, or `AND [F] Is Not Null` for Not In, because a comparison with Null matches nothing. An
  // OR pair is put in parentheses and an AND pair is not, since AND binds tighter when more
  // conditions are joined. A list inside a pair becomes equalities: `> 1 and in (2, 3)` gives `[F]
  // > 1 AND ([F] = 2 OR [F] = 3)`.
  const STFParseCase cases[] = {
      // Bare values: Like for text, = for numbers.
      {u"abc", botString, "Like 'abc'", u" [F] Like 'abc'"},
      {u"  5 ", botNumber, "= 5", u" [F] = 5"},
      {u"ab cd", botString, "Like 'ab cd'", u" [F] Like 'ab cd'"},
      // Every operator.
      {u"= abc", botString, "= 'abc'", u" [F] = 'abc'"},
      {u"<> abc", botString, "<> 'abc'", u" [F] <> 'abc'"},
      {u"!= abc", botString, "<> 'abc'", u" [F] <> 'abc'"},
      {u"> b", botString, "> 'b'", u" [F] > 'b'"},
      {u"< b", botString, "< 'b'", u" [F] < 'b'"},
      {u">= b", botString, ">= 'b'", u" [F] >= 'b'"},
      {u"<= b", botString, "<= 'b'", u" [F] <= 'b'"},
      {u"~ ab%", botString, "Like 'ab%'", u" [F] Like 'ab%'"},
      {u"like ab%", botString, "Like 'ab%'", u" [F] Like 'ab%'"},
      {u"!~ ab%", botString, "NotLike 'ab%'", u" Not ( [F] Like 'ab%')"},
      {u"not like ab%", botString, "NotLike 'ab%'", u" Not ( [F] Like 'ab%')"},
      {u"=null", botString, "Null", u" [F] IS NULL"},
      {u"= NULL", botNumber, "Null", u" [F] IS NULL"},
      {u"<>null", botString, "NotNull", u" [F] IS NOT NULL"},
      {u"!=null", botString, "NotNull", u" [F] IS NOT NULL"},
      // In lists, quoted Cyrillic values, Null elements.
      {u"in ('Молоко','Хлеб ржаной')", botString, "In ['Молоко','Хлеб ржаной']",
       u" ([F] In('Молоко' ,  'Хлеб ржаной') )"},
      {u"!in ('a','b')", botString, "NotIn ['a','b']", u" ([F] Not In('a' ,  'b') )"},
      {u"not in (a, b)", botString, "NotIn ['a','b']", u" ([F] Not In('a' ,  'b') )"},
      {u"in ('a', null)", botString, "In ['a',Null]", u" ([F] In('a')  OR [F] Is Null )"},
      {u"not in ('a', null)", botString, "NotIn ['a',Null]", u" ([F] Not In('a')  AND [F] Is Not Null )"},
      {u"in (null, null)", botString, "In [Null,Null]", u" ([F] Is Null )"},
      {u"!in (null, null)", botString, "NotIn [Null,Null]", u" ([F] Is Not Null )"},
      {u"in (1,2,3)", botNumber, "In [1,2,3]", u" ([F] In(1 ,  2 ,  3) )"},
      {u"in (1, null)", botNumber, "In [1,Null]", u" ([F] In(1)  OR [F] Is Null )"},
      // Numbers with a comma and with a point are written with a point.
      {u"> 1,5", botNumber, "> 1.5", u" [F] > 1.5"},
      {u"> 1.5", botNumber, "> 1.5", u" [F] > 1.5"},
      {u"5,5", botNumber, "= 5.5", u" [F] = 5.5"},
      {u"in ('1,5', 2.25)", botNumber, "In [1.5,2.25]", u" ([F] In(1.5 ,  2.25) )"},
      // Quotes.
      {u"'O''Brien'", botString, "Like 'O'Brien'", u" [F] Like 'O''Brien'"},
      {u"= 'O''Neil'", botString, "= 'O'Neil'", u" [F] = 'O''Neil'"},
      // Two conditions.
      {u">=10 and <20", botNumber, ">= 10 AND < 20", u" [F] >= 10 AND [F] < 20"},
      {u"abc and def", botString, "Like 'abc' AND Like 'def'", u" [F] Like 'abc' AND [F] Like 'def'"},
      {u"=a or =b", botString, "= 'a' OR = 'b'", u"( [F] = 'a' OR [F] = 'b')"},
      {u"='a' | ='b'", botString, "= 'a' OR = 'b'", u"( [F] = 'a' OR [F] = 'b')"},
      {u"> 1 & < 5", botNumber, "> 1 AND < 5", u" [F] > 1 AND [F] < 5"},
      {u"=null or > 5", botNumber, "Null OR > 5", u"( [F] IS NULL OR [F] > 5)"},
      {u"> 1 and in (2, 3)", botNumber, "> 1 AND In [2,3]", u" [F] > 1 AND ([F] = 2 OR [F] = 3)"},
      // Texts that are taken whole as a pattern.
      {u"=5 xyz", botString, "= '5 xyz'", u" [F] = '5 xyz'"},
      {u"in (1,2", botString, "Like 'in (1,2'", u" [F] Like 'in (1,2'"},
      {u">null", botString, "Like '>null'", u" [F] Like '>null'"},
      // Dates.
      {u">= now", botDateTime, ">= 'now'", u" [F] >= 'now'"},
      {u"= 01.02.2024", botDateTime, "= 01.02.2024", u" [F] = '01.02.2024'"},
      // Stamps as the grid and the pivot write them: milliseconds after a point or the locale's comma.
      {u"= 05.03.2024 10:20:31.250", botDateTime, "= 05.03.2024", u" [F] = '05.03.2024 10:20:31,250'"},
      {u"< 05.03.2024 10:20:31,5", botDateTime, "< 05.03.2024", u" [F] < '05.03.2024 10:20:31,500'"},
      {u"= 05.03.2024 00:00:00.5", botDateTime, "= 05.03.2024", u" [F] = '05.03.2024 0:00:00,500'"},
      // Blanks only.
      {u"   ", botString, "", u""},
  };
  for (const auto& c : cases) {
    // A new record for each row, so that no operator or operand of the previous text can make this
    // row pass.
    TSTFilterExpressionEh e;
    // The type must be set before the parse, as the parser reads the operands by it: `5,5` becomes
    // the number 5.5 under botNumber.
    e.ExpressionType = c.type;
    ParseSTFilterExpression(c.text, e, fdoAuto);
    // The description is a looser check than the filter text: it leaves quotes inside a value
    // undoubled and shows a stamp by its date alone. For `= 05.03.2024 10:20:31.250` the
    // milliseconds are therefore proved by the next check.
    EXPECT_EQ(DescribeSTFilterExpression(e), c.parsed) << StringToUtf8(c.text);
    EXPECT_EQ(StringToUtf8(STExpressionConditionText(e, u"F")), StringToUtf8(c.where))
        << StringToUtf8(c.text);
  }
}

TEST(STFilterParserTest, TheResultTellsWhetherASecondConditionWasRead) {
  TSTFilterExpressionEh e;
  e.ExpressionType = botNumber;
  EXPECT_TRUE(ParseSTFilterExpression(u">=10 and <20", e, fdoAuto));
  // The record still holds `>= 10 AND < 20` from the call before, so this also shows that the
  // result speaks of the new text and not of what the record held.
  EXPECT_FALSE(ParseSTFilterExpression(u">=10", e, fdoAuto));
}

TEST(STFilterParserTest, ARunOfNotMarksIsReadInLinearTime) {
  // Each NOT once looked ahead through all the others: 60 of them never finished.
  String text = u"=a ";
  // Work that doubled with each mark would take about 2^60 steps here, so a return to it shows as
  // a test that does not end. No time is measured.
  for (int i = 0; i < 60; ++i) text += u"! ";
  text += u"b";
  TSTFilterExpressionEh e;
  e.ExpressionType = botString;
  // The marks inside a value are its text: the whole run is one value to compare with.
  ParseSTFilterExpression(text, e, fdoAuto);
  // substr(1) drops the leading `=`; the rest, with its marks and the blanks between them, is
  // expected back unchanged as one value.
  EXPECT_EQ(DescribeSTFilterExpression(e), "= '" + StringToUtf8(text.substr(1)) + "'");
}

TEST(STFilterParserTest, PastedTextsOfAnyLengthAreReadOrRefusedWithoutRunningOutOfStack) {
  // Runs of NOT were read by recursion: 25,000 "!" ended the program. Each text of 100,000
  // characters parses or is refused with the parser's message.
  auto repeat = [](const char16_t* piece, size_t length) {
    // Whole pieces are added until the length is reached, so a piece whose size does not divide
    // the length would overshoot it. The pieces used below have 1, 2 or 4 characters and give
    // exactly 100,000. An empty piece would loop forever.
    String text;
    while (text.size() < length) text += piece;
    return text;
  };
  const size_t n = 100000;
  // In each row exactly one of the two expectations is non-empty, and that tells whether the text
  // is to be accepted or refused. The checks in the loop rely on this.
  const struct {
    String text;
    const char* parsed;   // the record's description begins so; empty when refused
    const char* message;  // the refusal's message up to the text
  } cases[] = {
      {repeat(u"!", n), "", "Ошибка в выражении: "},
      {repeat(u"not ", n), "", "Ошибка в выражении: "},
      {repeat(u"! ", n) + u"~ x", "", "Ошибка в выражении: "},
      {u"a" + repeat(u" !", n), "Like 'a ! !", ""},
      {u"a" + repeat(u" ", n) + u"b", "Like 'a    ", ""},
      {u"a" + repeat(u" not", n), "Like 'a not", ""},
      {u"=a" + repeat(u" !", n) + u" ~ b", "", "Пропущен AND или OR: "},
      {u"=a or" + repeat(u" (", n), "", "Неверное выражение: "},
  };
  for (const auto& c : cases) {
    TSTFilterExpressionEh e;
    e.ExpressionType = botString;
    const std::string parsed = c.parsed, message = c.message;
    // Both outcomes are judged here without asking beforehand which one is due. An expectation
    // left empty makes its prefix check pass by itself, so the second check in each branch is the
    // one that catches the wrong outcome.
    try {
      ParseSTFilterExpression(c.text, e, fdoAuto);
      EXPECT_EQ(DescribeSTFilterExpression(e).substr(0, parsed.size()), parsed);
      // Reached only when the text was accepted. A row that expects a refusal has an empty
      // description, so this check fails for it, and the printed text is cut to 20 characters to
      // keep the log readable.
      EXPECT_NE(parsed, "") << "accepted: " << StringToUtf8(c.text.substr(0, 20));
    } catch (const Exception& error) {
      // Converted to UTF-8 first, so that the prefix sizes below are counted in bytes on both
      // sides. A Cyrillic letter takes two bytes there.
      const std::string text = StringToUtf8(error.Message());
      EXPECT_EQ(text.substr(0, message.size()), message) << text.substr(0, 60);
      // After the prefix the message must quote the complete typed text, even at 100,000
      // characters, but without its outer blanks. Trim matters for the run of `not `, which ends
      // in a blank.
      EXPECT_EQ(text.substr(message.size()), StringToUtf8(Trim(c.text)));
    }
  }
  // A single NOT still negates what follows it, also after blanks.
  TSTFilterExpressionEh e;
  e.ExpressionType = botString;
  // The blanks between the mark and the operator must not break the pair: `!` followed by `~` is
  // read as NotLike, just as the joined `!~` is.
  ParseSTFilterExpression(u"!   ~ Мол%", e, fdoAuto);
  EXPECT_EQ(DescribeSTFilterExpression(e), "NotLike 'Мол%'");
  // Here the mark stands before an operator, so `! ~ b` starts a new condition instead of
  // continuing the value `a`. In the runs above, where no operator follows, the marks stay part of
  // the value.
  EXPECT_THROW(ParseSTFilterExpression(u"a ! ~ b", e, fdoAuto), Exception)
      << "a second condition wants AND or OR";
}

// The default operator decides what a text without an operator means. A wildcard is added on the
// side the operator leaves open, but a text that brings its own is kept: `%abc` under
// fdoBeginsWith stays `%abc` and does not become `%abc%`. With fdoNotIn the single value stays a
// scalar, described without the brackets of a list.
TEST(STFilterParserTest, DefaultOperatorsMakePatternsOfBareValues) {
  const struct {
    TSTFilterDefaultOperatorEh op;
    const char16_t* text;
    const char* parsed;
  } cases[] = {
      {fdoEndsWith, u"abc", "Like '%abc'"},
      {fdoBeginsWith, u"abc", "Like 'abc%'"},
      {fdoBeginsWith, u"%abc", "Like '%abc'"},
      {fdoContains, u"abc", "Like '%abc%'"},
      {fdoDoesntContain, u"abc", "NotLike '%abc%'"},
      {fdoEqual, u"abc", "= 'abc'"},
      {fdoNotIn, u"a", "NotIn 'a'"},
  };
  for (const auto& c : cases) {
    TSTFilterExpressionEh e;
    e.ExpressionType = botString;
    ParseSTFilterExpression(c.text, e, c.op);
    EXPECT_EQ(DescribeSTFilterExpression(e), c.parsed) << StringToUtf8(c.text);
  }
}

// Messages come in two forms. Errors of structure quote the whole typed text, while errors of a
// value quote just the value: `in (1, x)` names `x`. For the range rows, `0,00001e-305` is 1e-310,
// below the smallest normal double of about 2.225e-308, and 1.7976931348623157e308 rounded to 15
// digits is 1.79769313486232e308, above the largest double.
TEST(STFilterParserTest, MalformedTextsAreRefusedWithTheirMessages) {
  const struct {
    const char16_t* text;
    TSTOperandTypeEh type;
    const char16_t* message;
  } cases[] = {
      {u"'abc", botString, u"Отсутствует кавычка: 'abc"},
      {u"= 'a", botString, u"Отсутствует кавычка: = 'a"},
      {u"made in china", botString, u"'(' пропущена: made in china"},
      {u"(5", botString, u"Ошибка в выражении: (5"},
      {u"=5 and", botString, u"Ошибка в выражении: =5 and"},
      {u"='a' b", botString, u"Пропущен AND или OR: ='a' b"},
      {u"'Молоко', 'Хлеб'", botString, u"Пропущен AND или OR: 'Молоко', 'Хлеб'"},
      {u"=", botString, u"Пропущено выражение после оператора: ="},
      {u"null", botString, u"Пропущено выражение после оператора: null"},
      {u"not null", botString, u"Пропущено выражение после оператора: not null"},
      {u"in ()", botString, u"Пропущено выражение после оператора: in ()"},
      {u"> 1 and > null", botNumber, u"Пропущено выражение перед Null: > 1 and > null"},
      {u"=1 and (", botNumber, u"Неверное выражение: =1 and ("},
      // A relation where a condition belongs.
      {u"& 5", botString, u"Ошибка в выражении: & 5"},
      {u"or", botString, u"Ошибка в выражении: or"},
      {u"=1 and or 2", botNumber, u"Неверное выражение: =1 and or 2"},
      // A third condition is refused, not dropped.
      {u"> 1 and < 5 and <> 3", botNumber, u"Ошибка в выражении: > 1 and < 5 and <> 3"},
      {u"> abc", botNumber, u"Значение не является числом: abc"},
      {u"in (1, x)", botNumber, u"Значение не является числом: x"},
      {u"= 32.13.2024", botDateTime, u"Значение не является датой: 32.13.2024"},
      // Texts the float reader takes but a condition text cannot carry, and numbers where a date is due.
      {u"> inf", botNumber, u"Значение не является числом: inf"},
      {u"= nan", botNumber, u"Значение не является числом: nan"},
      {u"in (1, -INF)", botNumber, u"Значение не является числом: -INF"},
      // Numbers no normal double holds, and those whose condition text (15 digits) rounds out of range.
      {u">1e-311", botNumber, u"Значение не является числом: 1e-311"},
      {u"< -1e400", botNumber, u"Значение не является числом: -1e400"},
      {u"in (1, 4.9e-324)", botNumber, u"Значение не является числом: 4.9e-324"},
      {u"= 0,00001e-305", botNumber, u"Значение не является числом: 0,00001e-305"},
      {u"> 1,7976931348623157e308", botNumber, u"Значение не является числом: 1,7976931348623157e308"},
      {u"> 2.2250738585072014e-308", botNumber, u"Значение не является числом: 2.2250738585072014e-308"},
      {u"= 5", botDateTime, u"Значение не является датой: 5"},
      {u">= 20240101", botDateTime, u"Значение не является датой: 20240101"},
  };
  for (const auto& c : cases) {
    TSTFilterExpressionEh e;
    e.ExpressionType = c.type;
    try {
      ParseSTFilterExpression(c.text, e, fdoAuto);
      // Needed because an accepted text raises nothing, and without this line the row would pass
      // with no check made.
      ADD_FAILURE() << "accepted: " << StringToUtf8(c.text);
    } catch (const Exception& error) {
      EXPECT_EQ(StringToUtf8(error.Message()), StringToUtf8(c.message));
    }
  }
}

// Works on the functions that write the text, without the parser. A double is written with a
// point, while a string that looks like a number, `1,5`, keeps its comma and gets quotes, so the
// variant's type decides and not its content.
TEST(STFilterParserTest, NumbersInConditionTextsTakeAPointInEveryLocale) {
  EXPECT_EQ(StringToUtf8(STFilterLiteralEh(Variant(1.5), nullptr, nullptr)), "1.5");
  EXPECT_EQ(StringToUtf8(STFilterLiteralEh(Variant(-1234567.25), nullptr, nullptr)), "-1234567.25");
  EXPECT_EQ(StringToUtf8(STFilterLiteralEh(Variant(u"1,5"), nullptr, nullptr)), "'1,5'");
  // With these flags a list is written as equalities joined by OR instead of In(...), the same
  // form that a list takes inside a pair of conditions.
  EXPECT_EQ(StringToUtf8(GetOneFieldConditionText(foIn, VarArrayOf({Variant(1.0), Variant(2.0)}), u"Qty",
                                                  nullptr, nullptr, true, false, false)),
            " ([Qty] = 1 OR [Qty] = 2)");
  // A field name with a semicolon stands for several fields, and the array supplies their values
  // by position: A takes 1 and B takes 'x'. The parts are joined by AND, as the whole key has to
  // match.
  EXPECT_EQ(StringToUtf8(GetOneFieldConditionText(foEqual, VarArrayOf({Variant(1.0), Variant(u"x")}), u"A;B",
                                                  nullptr, nullptr, true, false, true)),
            "(  [A] = 1 AND  [B] = 'x' )");
  // With these flags foNull gives `= NULL`, unlike the `IS NULL` that the parser's conditions on a
  // field give. The flags choose between the forms, so callers cannot swap them freely.
  EXPECT_EQ(StringToUtf8(GetOneFieldConditionText(foNull, Null(), u"A", nullptr, nullptr, true, true, true)),
            " [A] = NULL");
}

// The counterpart of the refused range texts: these lie just inside the limits and must survive
// being written as text and read again by the dataset's filter. `= 0e-400` is a true zero and not
// a number too small to hold, so it is accepted and matches 0.0.
TEST(STFilterParserTest, NumbersAtTheEndsOfTheRangeGiveATextTheDatasetFilterReads) {
  const struct {
    const char16_t* text;
    double value;
    bool selected;
  } cases[] = {
      {u"> 2.3e-308", 2.4e-308, true},
      {u"< -1,79769313486231e308", -1.7976931348623157e308, true},
      {u"= 0e-400", 0.0, true},
      {u"> 1e308", 1e307, false},
  };
  for (const auto& c : cases) {
    TSTFilterExpressionEh e;
    e.ExpressionType = botNumber;
    ParseSTFilterExpression(c.text, e, fdoAuto);
    // The filter is compiled without a dataset: the callback that resolves a field name supplies
    // no field object, just the type to compare by.
    TFilterExpr filter(STExpressionConditionText(e, u"F"), TFilterOptions(), TParserOptions{poExtSyntax},
                       [](const String&, TField*& field, TFieldType& type) {
                         field = nullptr;
                         type = ftFloat;
                       });
    // The second callback supplies the record's value during evaluation and returns the row's
    // number whatever node it is asked about. That is enough, as the condition names a single
    // field.
    EXPECT_EQ(filter.Matches([v = c.value](const TExprNode&) { return Variant(v); }), c.selected)
        << StringToUtf8(c.text);
  }
}

TEST(STFilterParserTest, AStampWithMillisecondsSelectsThatStampInTheDatasetFilter) {
  const TDateTime stamp = EncodeDateTime(2024, 3, 5, 10, 20, 31, 250);
  // Both spellings mean 250 milliseconds. The digits after the separator are a decimal fraction of
  // a second, so `,25` is 250 and not 25.
  for (const char16_t* text : {u"= 05.03.2024 10:20:31.250", u"= 05.03.2024 10:20:31,25"}) {
    TSTFilterExpressionEh e;
    e.ExpressionType = botDateTime;
    ParseSTFilterExpression(text, e, fdoAuto);
    TFilterExpr filter(STExpressionConditionText(e, u"F"), TFilterOptions(), TParserOptions{poExtSyntax},
                       [](const String&, TField*& field, TFieldType& type) {
                         field = nullptr;
                         type = ftDateTime;
                       });
    // The second value is a quarter of a second earlier, 10:20:31.000; a TDateTime counts days,
    // hence the division by SecsPerDay. If the fraction were lost on the way, the two outcomes
    // would be swapped. The lambda copies the value under a new name because C++17 does not let it
    // capture a structured binding directly.
    for (const auto& [value, selected] :
         {std::pair{stamp, true}, std::pair{stamp - 0.25 / SecsPerDay, false}})
      EXPECT_EQ(filter.Matches([date = value](const TExprNode&) { return Variant::FromDate(date); }),
                selected)
          << StringToUtf8(text) << " " << StringToUtf8(filter.Text());
  }
}

// ---- A column's condition ----

class STColumnFilterTest : public STFilterGridTest {
 protected:
  // The KIND condition over the list of kind names by key.
  TSTColumnFilterEh* KindsByName() {
    // The form is passed as owner, so the source lives as long as the form unless it is deleted
    // earlier, and the tests need not free it.
    auto* namesSource = new TDataSource(form_.get());
    namesSource->SetDataSet(MakeSTFilterNames(form_.get()));
    TSTColumnFilterEh* filter = Filter(u"KIND");
    // The condition holds values of the key field while the user types and sees values of the list
    // field, so `=Второй` is turned into the key 2.
    filter->SetKeyField(u"ID");
    filter->SetListField(u"CAPTION");
    filter->SetListSource(namesSource);
    return filter;
  }
};

TEST_F(STColumnFilterTest, ABadTextLeavesTheConditionAndItsTextAsTheyWere) {
  TSTColumnFilterEh* filter = Filter(u"QTY");
  filter->SetExpressionStr(u"> 1,5");
  // The texts fail at different points: a missing second condition, an open quote, a value of the
  // wrong type, a third condition. The last one is refused after two good conditions have been
  // read, so it would show a record being overwritten during the parse. The filter is not reset
  // between texts, which also proves that one refusal leaves nothing behind for the next.
  for (const char16_t* bad : {u"> 1 and", u"'abc", u"> x", u"> 1 and < 5 and <> 3"}) {
    EXPECT_THROW(filter->SetExpressionStr(bad), Exception) << StringToUtf8(bad);
    EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "> 1,5");
    EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "> 1.5");
  }
}

// Two texts are compared here. GetExpressionStr returns what was typed, while GetExpressionAsText
// writes a text anew from the record, so `abc` comes back as `~ 'abc'`. In a number list the
// quotes carry meaning: `'1,5'` is the one value 1.5, but `!in (1,5)` holds the two values 1 and
// 5.
TEST_F(STColumnFilterTest, TheTextFormParsesBackToTheSameCondition) {
  const struct {
    const char16_t* field;
    const char16_t* typed;
    const char* asText;
  } cases[] = {
      {u"NAME", u"= 'O''Neil'", "= 'O''Neil'"},
      {u"NAME", u"abc", "~ 'abc'"},
      {u"NAME", u"in ('Молоко', null)", "In ('Молоко',Null)"},
      {u"NAME", u"=a or <>null", "= 'a' OR <>Null"},
      {u"QTY", u"5", "= 5"},
      {u"QTY", u"in ('1,5', 2)", "In ('1,5',2)"},
      {u"QTY", u"!in (1,5)", "!In (1,5)"},
      {u"QTY", u">=1,25 and <3", ">= 1,25 AND < 3"},
  };
  for (const auto& c : cases) {
    TSTColumnFilterEh* filter = Filter(c.field);
    filter->SetExpressionStr(c.typed);
    EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), StringToUtf8(c.typed));
    String text = filter->GetExpressionAsText();
    EXPECT_EQ(StringToUtf8(text), c.asText);
    // Taken before the generated text is set, because that call replaces the condition it has to
    // be compared with.
    std::string before = DescribeSTFilterExpression(filter->GetExpression());
    filter->SetExpressionStr(text);
    EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), before) << c.asText;
  }
}

TEST_F(STColumnFilterTest, PickListTextsBecomeKeysAndMistypedLookupValuesAreRefused) {
  TColumnEh* kind = ColumnByField(grid_, u"KIND");
  kind->GetPickList()->Add(u"Один");
  kind->GetPickList()->Add(u"Два");
  // Pick list and key list are matched by position, so both must be filled in the same order: the
  // first text belongs to the key `1`.
  kind->GetKeyList()->Add(u"1");
  kind->GetKeyList()->Add(u"2");
  kind->GetSTFilter()->SetExpressionStr(u"=Один");
  EXPECT_EQ(DescribeSTFilterExpression(kind->GetSTFilter()->GetExpression()), "= '1'");
  // A copy, since CheckRecodeKeyList rewrites the record it is given. With false it goes from keys
  // back to texts, `= '1'` to `= 'Один'`.
  TSTFilterExpressionEh back = kind->GetSTFilter()->GetExpression();
  kind->GetSTFilter()->CheckRecodeKeyList(back, false);
  EXPECT_EQ(DescribeSTFilterExpression(back), "= 'Один'");
  // A text missing from the pick list is kept as typed. The list dataset below is stricter and
  // refuses an unknown name.
  kind->GetSTFilter()->SetExpressionStr(u"=Три");
  EXPECT_EQ(DescribeSTFilterExpression(kind->GetSTFilter()->GetExpression()), "= 'Три'");

  // A list dataset of names by key: a typed name that is not there must not filter on blanks.
  TSTColumnFilterEh* filter = KindsByName();
  filter->SetExpressionStr(u"=Второй");
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "= 2");
  try {
    filter->SetExpressionStr(u"=Вторй");
    ADD_FAILURE() << "a mistyped value was taken";
  } catch (const Exception& error) {
    EXPECT_EQ(StringToUtf8(error.Message()), "Значение «Вторй» не найдено в списке");
  }
  // The refusal came while the text was being turned into a key, after it had parsed well, and
  // still the earlier condition on key 2 has to be in place.
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "= 2");
}

TEST_F(STColumnFilterTest, TickedValuesBecomeConditionsAndConditionsTickValues) {
  TStringList items;
  for (const char16_t* text : {u"(Все)", u"", u"O'Neil", u"Молоко"}) items.Add(text);
  auto isData = [](Integer i) { return i > 0; };
  TSTColumnFilterEh* filter = Filter(u"NAME");
  // A single ticked value is written with `=` and not as a list of one, and the quote inside it is
  // doubled so that the text can be parsed again.
  filter->ApplyCheckedListValues(&items, {false, false, true, false}, isData);
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "='O''Neil'");
  filter->ApplyCheckedListValues(&items, {true, true, false, true}, isData);
  // The empty line of a text column stands for both the empty text and Null.
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "in ('',Null,'Молоко')");
  std::vector<bool> ticked;
  // The vector comes in empty and is returned with one flag per line of the list, so the caller
  // need not size it.
  filter->FillListValuesCheckingState(&items, ticked, isData);
  EXPECT_EQ(ticked, (std::vector<bool>{false, true, false, true}));
  filter->SetExpressionStr(u"=Молоко or ='O''Neil'");
  filter->FillListValuesCheckingState(&items, ticked, isData);
  EXPECT_EQ(ticked, (std::vector<bool>{false, false, true, true}));
  // Two different values joined by AND cannot be shown as ticks, which mean a choice of either.
  // Just the first condition's value is ticked, while the same pair joined by OR above ticks both.
  filter->SetExpressionStr(u"=Молоко and ='O''Neil'");
  filter->FillListValuesCheckingState(&items, ticked, isData);
  EXPECT_EQ(ticked, (std::vector<bool>{false, false, false, true}));
  // An empty value of a number column is a Null, not an empty text.
  TStringList numbers;
  for (const char16_t* text : {u"", u"1,5"}) numbers.Add(text);
  Filter(u"QTY")->ApplyCheckedListValues(&numbers, {true, true}, [](Integer) { return true; });
  // `1,5` is quoted because a bare comma would split it into two list elements. The description
  // below confirms that it is read as the one number 1.5.
  EXPECT_EQ(StringToUtf8(Filter(u"QTY")->GetExpressionStr()), "in (Null,'1,5')");
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"QTY")->GetExpression()), "In [Null,1.5]");
}

TEST_F(STColumnFilterTest, AKeyColumnsTicksAreComparedThroughItsKeyList) {
  // The list shows the pick-list texts while the condition holds keys: a ticked «Два» came back
  // unticked, and the next tick replaced it.
  TColumnEh* kind = ColumnByField(grid_, u"KIND");
  for (const char16_t* text : {u"Один", u"Два"}) kind->GetPickList()->Add(text);
  for (const char16_t* key : {u"1", u"2"}) kind->GetKeyList()->Add(key);
  // The kind of column follows from the two lists filled above. Stopping here keeps a wrong setup
  // from being mistaken for an error in the ticks.
  ASSERT_EQ(kind->GetBarType(), ctKeyPickList);
  TStringList items;
  for (const char16_t* text : {u"(Все)", u"Один", u"Два"}) items.Add(text);
  auto isData = [](Integer i) { return i > 0; };
  TSTColumnFilterEh* filter = kind->GetSTFilter();
  filter->ApplyCheckedListValues(&items, {false, false, true}, isData);
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "= '2'");
  std::vector<bool> ticked;
  filter->FillListValuesCheckingState(&items, ticked, isData);
  EXPECT_EQ(ticked, (std::vector<bool>{false, false, true}));
  // Adds a tick to the state just read back, as a user would. The older tick on «Два» survives
  // only if reading back had found it through its key.
  ticked[1] = true;
  filter->ApplyCheckedListValues(&items, ticked, isData);
  filter->FillListValuesCheckingState(&items, ticked, isData);
  EXPECT_EQ(ticked, (std::vector<bool>{false, true, true}));
  grid_->ApplyFilter();
  // The keys 1 and 2 cover rows 1 to 5. Row 6 has neither of them and drops out.
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A column over a value list writes its chosen values as a quoted list; a quote inside a value is
// doubled, so the list read back as the filter row's In list selects the same records.
TEST_F(STColumnFilterTest, AListColumnsValuesWithAQuoteAreWrittenSoTheyFilterAgain) {
  auto* names = new TDataSource(form_.get());
  names->SetDataSet(MakeSTFilterNames(form_.get()));
  TSTColumnFilterEh* filter = Filter(u"NAME");
  // No key field is set here, so the chosen values are the list's own texts and are compared with
  // NAME directly.
  filter->SetListField(u"CAPTION");
  filter->SetListSource(names);
  TSTFilterExpressionEh chosen = filter->GetExpression();
  chosen.ExpressionType = botString;
  chosen.Operator1 = foIn;
  chosen.Operand1 = VarArrayOf({Variant(u"O'Neil"), Variant(u"Сыр")});
  filter->SetExpression(chosen);
  EXPECT_EQ(StringToUtf8(filter->GetExpressionStr()), "'O''Neil','Сыр'");
  // The text of a list column is the bare list of values. It becomes a condition for the parser
  // once the operator and parentheses are put around it.
  filter->SetExpressionStr(u"in (" + filter->GetExpressionStr() + u")");
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "In ['O'Neil','Сыр']");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{3, 5}));
}

TEST_F(STColumnFilterTest, AFreedListSourceLeavesNoListBehind) {
  auto* names = new TDataSource(form_.get());
  names->SetDataSet(MakeSTFilterNames(form_.get()));
  TSTColumnFilterEh* filter = Filter(u"KIND");
  filter->SetKeyField(u"ID");
  filter->SetListField(u"CAPTION");
  filter->SetListSource(names);
  // The filter still refers to the source when it is destroyed and must let go of it by itself; a
  // pointer kept here would dangle. The key and list field names stay set, so the missing source
  // alone has to switch the lookup off, and `=2` is then read as a plain number.
  delete names;
  EXPECT_EQ(filter->GetListSource(), nullptr);
  EXPECT_EQ(filter->GetFieldValueList(), nullptr);
  filter->SetExpressionStr(u"=2");
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "= 2");
}

TEST_F(STColumnFilterTest, AValueListOfAFormattedNumberHandsOverValuesThatParse) {
  // The list gave the display text "1 234,50", which is no number to the parser.
  auto* prices = new TMemTableEh(form_.get());
  prices->GetFieldDefs()->Add(u"QTY", ftFloat);
  prices->CreateDataSet();
  for (double qty : {1234.5, 2.0}) {
    prices->Append();
    prices->FieldByName(u"QTY")->SetAsFloat(qty);
    prices->Post();
  }
  // The format changes what the field displays, not the number it stores. It is set to show that
  // the value list does not take its texts from the display.
  dynamic_cast<TNumericField*>(prices->FieldByName(u"QTY"))->SetDisplayFormat(u"#,##0.00");
  TDatasetFieldValueListEh list;
  list.SetDataSet(prices);
  list.SetFieldName(u"QTY");
  TStrings* values = list.GetValues();
  ASSERT_EQ(values->GetCount(), 2);
  std::vector<bool> ticked(2, false);
  // The line is looked up by its plain number text, so the test does not depend on the order in
  // which the list returns its values.
  ticked[static_cast<size_t>(values->IndexOf(FloatToStr(1234.5)))] = true;
  TSTColumnFilterEh* filter = Filter(u"QTY");
  filter->ApplyCheckedListValues(values, ticked, [](Integer) { return true; });
  EXPECT_EQ(DescribeSTFilterExpression(filter->GetExpression()), "= 1234.5");
}

// Rows with a Null follow SQL's rules: `!in ('1,5', 2)` leaves out rows 4 and 6, whose QTY is
// Null, and `!~ Мол%` leaves out row 6, whose NAME is Null. `Мол` without a wildcard has to match
// the whole name and so finds nothing.
TEST_F(STColumnFilterTest, ConditionsOfAllColumnsFilterTheTableAsAWhereClauseWould) {
  // Each text against the rows a WHERE of the same meaning selects (rows of MakeSTFilterTable).
  const struct {
    const char16_t* field;
    const char16_t* text;
    std::vector<int> ids;
  } cases[] = {
      {u"QTY", u"> 1,5", {2, 3, 5}},
      {u"QTY", u"> 1.5", {2, 3, 5}},
      {u"QTY", u"=null", {4, 6}},
      {u"QTY", u"<>null", {1, 2, 3, 5}},
      {u"QTY", u"in ('1,5', 2)", {1, 3}},
      {u"QTY", u"!in ('1,5', 2)", {2, 5}},
      {u"QTY", u"not in ('1,5', null)", {2, 3, 5}},
      {u"QTY", u"in ('1,5', null)", {1, 4, 6}},
      {u"QTY", u">=1,5 and <3", {1, 2, 3}},
      {u"QTY", u"<1 or >2", {2, 5}},
      {u"NAME", u"Мол", {}},
      {u"NAME", u"Мол%", {1, 2}},
      {u"NAME", u"= 'O''Neil'", {3}},
      {u"NAME", u"in ('Молоко', 'Хлеб ржаной')", {1, 4}},
      {u"NAME", u"!~ Мол%", {3, 4, 5}},
      {u"NAME", u"=null", {6}},
  };
  for (const auto& c : cases) {
    // Conditions of different columns add up, so a QTY condition left from one row would narrow
    // the NAME rows that follow.
    grid_->ClearFilter();
    try {
      Filter(c.field)->SetExpressionStr(c.text);
    } catch (const Exception&) {
      // A refused text counts as one that selects nothing: the row passes only if it expects no
      // ids. The table is not filtered in that case, so the remaining steps are skipped.
      EXPECT_TRUE(c.ids.empty()) << StringToUtf8(c.text) << " refused";
      continue;
    }
    grid_->ApplyFilter();
    EXPECT_EQ(STFilteredIds(table_), c.ids)
        << StringToUtf8(c.text) << " -> " << StringToUtf8(table_->GetFilterText());
  }
  // Two columns at once, then cleared and applied: all rows again.
  grid_->ClearFilter();
  // Setting a text changes just the column's condition; ApplyFilter joins the columns by AND and
  // hands the result to the table. `> 1` selects rows 1, 2, 3 and 5, `Мол%` selects 1 and 2, and
  // both together give 1 and 2.
  Filter(u"QTY")->SetExpressionStr(u"> 1");
  Filter(u"NAME")->SetExpressionStr(u"Мол%");
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2}));
  grid_->ClearFilter();
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(STColumnFilterTest, WithoutDatasetFeaturesApplyingTouchesNoData) {
  UnregisterDatasetFeaturesEh(TCustomMemTableEh::StaticClass());
  // The registry is shared by the whole test program, so the entry is put back even if a check
  // ends the test early. Later tests need it to filter their tables.
  auto again = MakeScopeExit([] { RegisterGridDataSetFeaturesEh(); });
  Filter(u"QTY")->SetExpressionStr(u"> 1,5");
  grid_->ApplyFilter();
  EXPECT_FALSE(table_->GetFiltered());
  EXPECT_EQ(STFilteredIds(table_).size(), 6u);
}

TEST(STFilterRegistryTest, TheNearestRegisteredClassServesADataset) {
  InitializeMemTableEh();
  RegisterGridDataSetFeaturesEh();
  TMemTableEh table(nullptr);
  // The features are registered for TCustomMemTableEh and the table is a TMemTableEh, so the
  // search has to climb to the ancestor class.
  TDatasetFeaturesEh* features = FindDataSetFeatures(&table);
  ASSERT_NE(features, nullptr);
  EXPECT_EQ(features->GetDataSetClass(), TCustomMemTableEh::StaticClass());
  EXPECT_EQ(FindDataSetFeatures(nullptr), nullptr);
  // A class can have one entry; a second registration raises an error and does not replace the
  // first.
  EXPECT_THROW(
      RegisterDatasetFeaturesEh(TCustomMemTableEh::StaticClass(), std::make_unique<TDatasetFeaturesEh>()),
      EListError);
  // A closer entry wins over its ancestor's.
  RegisterDatasetFeaturesEh(TMemTableEh::StaticClass(), std::make_unique<TDatasetFeaturesEh>());
  EXPECT_EQ(FindDataSetFeatures(&table)->GetDataSetClass(), TMemTableEh::StaticClass());
  // Takes the closer entry out again, for the check that follows and for other tests: left in
  // place, it would go on hiding the ancestor's features from memory tables.
  UnregisterDatasetFeaturesEh(TMemTableEh::StaticClass());
  EXPECT_EQ(FindDataSetFeatures(&table)->GetDataSetClass(), TCustomMemTableEh::StaticClass());
}

// Quotes are added where the bare text would be parsed as something else. A comma matters inside a
// list and not after `=`. The words `and` and `or` matter in any case when they stand alone, so
// `чёрный or` is quoted and `color` is not. Outer blanks would be trimmed away. For `'x` the quote
// is doubled and the whole enclosed, giving `'''x'`.
TEST_F(STColumnFilterTest, OperandsAreWrittenAsTypedAndQuotedWhereTheyWouldReadOtherwise) {
  const struct {
    TSTFilterOperatorEh op;
    Variant value;
    const char* text;
  } cases[] = {
      {foIn, Variant(u"a,b"), "'a,b'"},
      {foEqual, Variant(u"a,b"), "a,b"},
      {foEqual, Variant(u"and"), "'and'"},
      {foEqual, Variant(u"Or"), "'Or'"},
      {foEqual, Variant(u"x"), "x"},
      {foEqual, Variant(u" x"), "' x'"},
      {foEqual, Variant(u"x "), "'x '"},
      {foEqual, Variant(u"'x"), "'''x'"},
      {foEqual, Variant(u"чёрный or"), "'чёрный or'"},
      {foEqual, Variant(u"color"), "color"},
      {foEqual, Null(), ""},
  };
  TSTColumnFilterEh* filter = Filter(u"NAME");
  for (const auto& c : cases)
    EXPECT_EQ(StringToUtf8(filter->GetOperandAsString(c.op, c.value)), c.text) << c.text;
  // The bounds are inclusive, so {0, 1} makes two elements. Each is quoted by its own need, and
  // `a` stays bare beside `'b,c'`.
  Variant list = VarArrayCreate({0, 1}, varVariant);
  VarArrayPut(list, Variant(u"a"), 0);
  VarArrayPut(list, Variant(u"b,c"), 1);
  EXPECT_EQ(StringToUtf8(filter->GetOperandAsString(foIn, list)), "a,'b,c'");
}

TEST_F(STColumnFilterTest, ListTextsBecomeKeysOfAnInCondition) {
  TSTColumnFilterEh* filter = KindsByName();
  // Keys are shown as their list texts.
  EXPECT_EQ(StringToUtf8(filter->GetOperandAsString(foEqual, 2)), "Второй");
  TStringList texts;
  texts.Add(u"Второй");
  // Goes the opposite way to the call above: the texts are looked up in the list dataset and their
  // keys become the condition, so the table is filtered on KIND = 2.
  filter->SetKeysFromListValues(&texts);
  grid_->ApplyFilter();
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{2, 4}));
  // The list's values come from the list dataset.
  auto values = filter->GetFieldValueList();
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(StringToUtf8(values->GetValues()->GetCommaText()), "Второй,Первый");
  // A list field that the dataset does not have gives no value list instead of an error, so
  // callers must check for null.
  filter->SetListField(u"NOSUCH");
  EXPECT_EQ(filter->GetFieldValueList(), nullptr);
}

}  // namespace

namespace {

TEST_F(STColumnFilterTest, ALookupColumnIsSearchedByTheTextItsListShows) {
  TColumnEh* kind = ColumnByField(grid_, u"KIND");
  TDBGridColumnLookupDataEh* lookup = kind->GetDBLookupParams();
  // The grid's KIND is matched with ID in the lookup dataset, and CAPTION of the record found is
  // the text to search. The parts must all be set before the lookup counts as active, which the
  // assertion confirms.
  lookup->SetKeyFieldNames(u"KIND");
  lookup->SetLookupDataSet(MakeSTFilterNames(form_.get()));
  lookup->SetLookupKeyFieldNames(u"ID");
  lookup->SetLookupDisplayFieldName(u"CAPTION");
  ASSERT_TRUE(lookup->GetLookupActive());
  // The search text belongs to the table's current record, so the cursor is moved before each
  // check.
  table_->First();
  EXPECT_EQ(StringToUtf8(grid_->GetColumnSearchText(kind)), "Первый");
  table_->Next();
  EXPECT_EQ(StringToUtf8(grid_->GetColumnSearchText(kind)), "Второй");
  table_->Last();
  EXPECT_EQ(StringToUtf8(grid_->GetColumnSearchText(kind)), "") << "a blank key shows nothing";
  // A closed list leaves nothing to find, not the key.
  table_->First();
  // The first record has a key and showed `Первый` above. With the lookup dataset closed the
  // result must be empty, because a search on the raw key would match something the user does not
  // see.
  lookup->GetLookupDataSet()->Close();
  EXPECT_EQ(StringToUtf8(grid_->GetColumnSearchText(kind)), "");
}

}  // namespace
