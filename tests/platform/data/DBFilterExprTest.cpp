// The filter-expression parser and evaluator: tree shapes, results over a record, and the errors
// every rejected text raises.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "platform/data/DBFilterExpr.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Takes filter texts through TFilterExpr, from parsing to result. Resolve gives the parser field
// types from this table, and ReaderOf gives the evaluator the values of a record; both match names
// without regard to case. The tests compare dumped trees, match results, typed reads against
// Variant reads, and error messages gathered by ErrorOf. Aggregates follow their own order: reset,
// accumulate row by row, then evaluate. The LIKE matcher and its escaping are also tested
// directly, without an expression.
const std::map<String, TFieldType>& Types() {
  static const std::map<String, TFieldType> types = {
      {u"A", ftInteger},         {u"B", ftInteger},      {u"C", ftInteger}, {u"F", ftInteger},
      {u"Name", ftString},       {u"Flag", ftBoolean},   {u"D", ftDate},    {u"Amount", ftFloat},
      {u"Field Name", ftString}, {u"Quoted", ftBoolean},
  };
  return types;
}

// Leaves the field pointer null on purpose: there is no data set behind these tests, and the type
// is what the parser gets to work with. An unknown name raises the database error that the "Nope"
// case expects.
void Resolve(const String& name, TField*& field, TFieldType& type) {
  field = nullptr;
  for (const auto& [known, t] : Types()) {
    if (AnsiSameText(known, name)) {
      type = t;
      return;
    }
  }
  DatabaseErrorFmt(SFieldNotFound, {name});
}

// Holds a value for every name in Types. F is typed as an integer but holds Null, which makes it
// the field for the null cases.
std::map<String, Variant> Record() {
  return {{u"A", 1},
          {u"B", 2},
          {u"C", 5},
          {u"F", Null()},
          {u"Name", u"O'Brien"},
          {u"Flag", true},
          {u"D", Variant::FromDate(EncodeDate(2021, 3, 4))},
          {u"Amount", 12.5},
          {u"Field Name", u"x"},
          {u"Quoted", true}};
}

// Captures the record by reference, so the record must outlive the returned reader; passing a
// temporary would leave it dangling. A name not in the record yields an empty Variant instead of
// an error.
TFilterExpr::TFieldReader ReaderOf(const std::map<String, Variant>& record) {
  return [&record](const TExprNode& node) {
    for (const auto& [name, value] : record)
      if (AnsiSameText(name, node.Name)) return value;
    return Variant();
  };
}

// Parses and also evaluates, so an error from either stage comes back as its message. Another
// standard exception class gets a prefix, which makes the comparison fail even if the message is
// right. A text that passes both stages gives "(accepted)".
std::string ErrorOf(const String& text, TParserOptions parserOptions = {poExtSyntax}) {
  try {
    TFilterExpr expr(text, {}, parserOptions, &Resolve);
    std::map<String, Variant> record = Record();
    expr.Evaluate(ReaderOf(record));
  } catch (const EDatabaseError& e) {
    return StringToUtf8(e.Message());
  } catch (const std::exception& e) {
    return std::string("wrong exception class: ") + e.what();
  }
  return "(accepted)";
}

// A node prints as two numbers, then its operands. The rows pin down more than syntax: "F = NULL"
// gives the same tree as "F Is Null"; OR stays at the root when mixed with AND, whichever comes
// first; "-1.5" becomes a constant while "-A" stays a node; and NOT before LIKE or IN is a mark
// inside the node, not a node around it.
TEST(FilterExprTest, ParsesIntoTheFrameworkTree) {
  struct Case {
    const Char* text;
    const Char* tree;
  } cases[] = {
      {u"[F] In(1 ,  2)", u"(2:31 [F] (11:36 1) (11:36 2))"},
      {u"F Is Null", u"(1:1 [F])"},
      {u"F IS NOT NULL", u"(1:2 [F])"},
      {u"F = NULL", u"(1:1 [F])"},
      {u"F <> null", u"(1:2 [F])"},
      {u"NOT (A = 1)", u"(1:9 (3:3 [A] 1))"},
      {u"not not Flag", u"(1:9 (1:9 [Flag]))"},
      {u"Name = 'O''Brien'", u"(3:3 [Name] 'O''Brien')"},
      {u"Name LIKE '%ab_'", u"(3:30 [Name] '%ab_')"},
      {u"Name NOT LIKE 'a*'", u"(3:30 NOT [Name] 'a*')"},
      {u"A not in (1)", u"(2:31 NOT [A] (11:36 1))"},
      {u"A = 1 AND B > 2 OR C < 3", u"(2:11 (2:10 (3:3 [A] 1) (3:5 [B] 2)) (3:6 [C] 3))"},
      {u"A = 1 OR B > 2 AND C < 3", u"(2:11 (3:3 [A] 1) (2:10 (3:5 [B] 2) (3:6 [C] 3)))"},
      {u"A + B * 2 >= 10", u"(3:7 (2:16 [A] (2:18 [B] 2)) 10)"},
      {u"(A - B) / 2 <= 1", u"(3:8 (2:19 (2:17 [A] [B]) 2) 1)"},
      {u"-A < -1.5", u"(3:6 (1:15 [A]) -1.5)"},
      {u"UPPER(Name) = 'X'", u"(3:3 (1:33 UPPER [Name]) 'X')"},
      {u"lower(Name) = 'x'", u"(3:3 (1:34 LOWER [Name]) 'x')"},
      {u"SUBSTRING(Name, 1, 2) = 'ab'", u"(3:3 (10:35 SUBSTRING [Name] 1 2) 'ab')"},
      {u"GetDate() > D", u"(3:5 (10:35 GETDATE) [D])"},
      {u"[Field Name] <> 'x'", u"(3:4 [Field Name] 'x')"},
      {u"\"Quoted\" = TRUE", u"(3:3 [Quoted] TRUE)"},
      {u"Flag", u"[Flag]"},
      {u"D > '01.02.2020'", u"(3:5 [D] '01.02.2020')"},
      {u"  A=1  ", u"(3:3 [A] 1)"},
      {u"A = 2147483648", u"(3:3 [A] 2147483648)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    // Caught per row, so one rejected text is reported and the remaining rows still run.
    try {
      TFilterExpr expr(c.text, {}, {poExtSyntax}, &Resolve);
      EXPECT_EQ(StringToUtf8(expr.Dump()), StringToUtf8(c.tree));
    } catch (const Exception& e) {
      ADD_FAILURE() << StringToUtf8(e.Message());
    }
  }
}

// Null makes a comparison unknown, and unknown does not match: "F = 1" and "not (F = 1)" are both
// false, yet "F = 1 or A = 1" holds through its second half. Division by zero gives no match
// instead of an error. With C = 5, "C / 2 = 2.5" shows that whole numbers divide as reals, and "A
// + B * 2" is 1 + 4 = 5.
TEST(FilterExprTest, EvaluatesOverARecord) {
  struct Case {
    const Char* text;
    // These change the answer for the same text. "Name = 'O*'" matches O'Brien because a trailing
    // star asks for a partial compare; with foNoPartialCompare the star is an ordinary character
    // and the row is false.
    TFilterOptions options;
    bool expected;
  } cases[] = {
      {u"A = 1", {}, true},
      {u"A <> 1", {}, false},
      {u"A In (3, 1)", {}, true},
      {u"A not in (3, 1)", {}, false},
      {u"F In (3, 1)", {}, false},
      // Lists of constants of one kind are looked up: the same answers as element by element.
      {u"Name In ('x', 'O''Brien')", {}, true},
      {u"Name In ('o''brien', 'y')", {}, false},
      {u"Name In ('o''brien', 'y')", {foCaseInsensitive}, true},
      {u"A In (7, 1.0)", {}, true},
      {u"Amount In (12, 12.5)", {}, true},
      {u"Amount not In (12, 13)", {}, true},
      {u"F not In (3, 1)", {}, false},
      {u"F is null", {}, true},
      {u"A is not null", {}, true},
      {u"F = 1", {}, false},
      {u"not (F = 1)", {}, false},
      {u"F = 1 or A = 1", {}, true},
      {u"F = 1 and A = 2", {}, false},
      {u"Name = 'O''Brien'", {}, true},
      {u"Name like 'o%'", {}, false},
      {u"Name like 'o%'", {foCaseInsensitive}, true},
      {u"Name like '*Bri*'", {}, true},
      {u"Name like 'O_Brien'", {}, true},
      {u"Name like 'O_Brie'", {}, false},
      {u"Name not like '%z%'", {}, true},
      {u"Name = 'O*'", {}, true},
      {u"Name = 'o*'", {foCaseInsensitive}, true},
      {u"Name = 'O*'", {foNoPartialCompare}, false},
      {u"Name <> 'O*'", {}, false},
      {u"Name = 'o''brien'", {foCaseInsensitive}, true},
      {u"Name > 'A'", {}, true},
      {u"D > '01.02.2020'", {}, true},
      {u"D = '04.03.2021'", {}, true},
      {u"YEAR(D) = 2021 and MONTH(D) = 3 and DAY(D) = 4", {}, true},
      {u"A + B * 2 = 5", {}, true},
      {u"C / 2 = 2.5", {}, true},
      {u"C / 0 = 1", {}, false},
      {u"-A = -1", {}, true},
      {u"UPPER(Name) = 'O''BRIEN'", {}, true},
      {u"TRIM('  x ') = 'x'", {}, true},
      {u"TRIMLEFT('--x-', '-') = 'x-'", {}, true},
      {u"SUBSTRING(Name, 3, 3) = 'Bri'", {}, true},
      {u"SUBSTRING(Name, 3) = 'Brien'", {}, true},
      {u"Amount >= 12.5 and Flag", {}, true},
      {u"Amount > '12'", {}, true},
      {u"Flag = FALSE", {}, false},
      {u"GETDATE() > D", {}, true},
  };
  // Must stay alive through the loop, as each reader refers to it. Its date is 4 March 2021, which
  // "04.03.2021" matches because the day comes first.
  std::map<String, Variant> record = Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    try {
      TFilterExpr expr(c.text, c.options, {poExtSyntax}, &Resolve);
      EXPECT_EQ(expr.Matches(ReaderOf(record)), c.expected);
    } catch (const Exception& e) {
      ADD_FAILURE() << StringToUtf8(e.Message());
    }
  }
}

// Answers typed what a store would: whole numbers and doubles as numbers, texts as texts, the rest
// through the Variant.
class TypedRecord final : public TFilterRecordValues {
 public:
  // Keeps a reader that refers to the record, so the record has to outlive this object.
  explicit TypedRecord(const std::map<String, Variant>& record) : reader_(ReaderOf(record)) {}
  TFilterFieldValue ReadTyped(const TExprNode& node) override {
    const Variant v = reader_(node);
    TFilterFieldValue typed;
    if (VarIsEmptyOrNull(v)) {
      typed.Kind = TFilterFieldValue::fvNull;
    } else if (VarType(v) == varInteger || VarType(v) == varDouble) {
      // Whole numbers are widened to double here, so 3 and 3.0 take the same path through the
      // typed comparison.
      typed.Kind = TFilterFieldValue::fvNumber;
      typed.Number = v.AsDouble();
    } else if (VarIsStr(v)) {
      // Stored in a member so that the text outlives this call. The next text read overwrites it,
      // so anything that refers to it is good only until then.
      text_ = VarToStr(v);
      typed.Kind = TFilterFieldValue::fvText;
      typed.Text = text_;
    }
    // Booleans and dates match none of the branches and leave with the default Kind, which sends
    // the evaluator to ReadVariant.
    return typed;
  }
  Variant ReadVariant(const TExprNode& node) override { return reader_(node); }

 private:
  TFilterExpr::TFieldReader reader_;
  String text_;
};

// Turns a result or an error into one string, so the two ways of reading can be compared even when
// a text raises an error on some record: both must then give the same message.
std::string Outcome(const std::function<bool()>& match) {
  try {
    return match() ? "true" : "false";
  } catch (const Exception& e) {
    return StringToUtf8(e.Message());
  }
}

// The typed reads answer as the Variant reads for every kind of value and comparison: Null, NaN,
// texts holding numbers, three-valued NOT, IN lists with Null, LIKE with and without case.
TEST(FilterExprTest, TypedReadsGiveTheAnswersOfVariantReads) {
  const Char* texts[] = {
      u"Amount > 1.5",
      u"Amount <= 12.5",
      u"A = 1 and Amount >= 12",
      u"not (Amount < 3)",
      u"Amount <> 2 or F = 1",
      u"Amount In (12.5, 3)",
      u"Amount not In (1, 2)",
      u"A In (1, 2)",
      u"Name like 'o%'",
      u"Name not like 'O%'",
      u"Name like '%5'",
      u"Name > 3",
      u"F > 1 or not (F < 1)",
      u"Amount = '12,5'",
      u"Name like 'O_B%' and A < 2",
      u"F not In (1, 2)",
      u"Amount is null or Name is not null",
      u"not (F is null) or A = NULL",
      u"Name In ('x', 'O''Brien')",
      u"(Amount In (12.5, 3) OR Amount Is Null)",
      u"not (Amount In (12.5, 3) OR Amount Is Null)",
      u"(Name In (1, 15) OR Name Is Null)",
      u"(Amount In (12.5, 3) OR F Is Null)",
  };
  // Four variants of the standard record: unchanged, Null in Amount and Name, NaN with a name that
  // reads as a number, and a whole number in the float field with a Cyrillic name.
  std::vector<std::map<String, Variant>> records(4, Record());
  records[1][u"Amount"] = Null();
  records[1][u"Name"] = Null();
  records[2][u"Amount"] = std::nan("");
  records[2][u"Name"] = u"15";
  records[3][u"Amount"] = 3;  // a whole number in the float field
  records[3][u"Name"] = u"Ольга";
  for (const TFilterOptions options : {TFilterOptions{}, TFilterOptions{foCaseInsensitive}}) {
    for (const Char* text : texts) {
      // Parsed once and run over all four records in both ways, so nothing kept from one
      // evaluation may affect the next.
      TFilterExpr expr(text, options, {poExtSyntax}, &Resolve);
      for (size_t r = 0; r < records.size(); ++r) {
        TypedRecord typed(records[r]);
        // On the record with Null in Amount, "not (Amount In (12.5, 3) OR Amount Is Null)" goes
        // from unknown OR true to true, and NOT makes it false. A typed path that took Null for a
        // plain non-match in the list alone would still have to agree here.
        EXPECT_EQ(Outcome([&] { return expr.Matches(typed); }),
                  Outcome([&] { return expr.Matches(ReaderOf(records[r])); }))
            << StringToUtf8(text) << " record " << r;
      }
    }
  }
}

// The messages come from different stages: unterminated strings and stray characters, grammar,
// field types, and constants that do not fit. Where a token is at fault the message names it, so
// "A In (1 2)" complains about the 2. SUM is refused because ErrorOf by default does not pass
// poAggregate.
TEST(FilterExprTest, RejectedTextsSayWhy) {
  struct Case {
    const Char* text;
    const char* message;
  } cases[] = {
      {u"", "Expression expected but nothing found"},
      {u"A =", "Expression expected but nothing found"},
      {u"A = 1 AND", "Expression expected but nothing found"},
      {u"A = 1 )", "Filter expression incorrectly terminated"},
      {u"A = 1 B", "Filter expression incorrectly terminated"},
      {u"Name = 'abc", "Unterminated string constant"},
      {u"[Name = 1", "Unterminated field name"},
      {u"\"Name = 1", "Unterminated field name"},
      {u"A = 1 # 2", "Invalid filter expression character: '#'"},
      {u"A = 1 ; drop table", "Invalid filter expression character: ';'"},
      {u"A In ()", "IN predicate list may not be empty"},
      {u"A In (1 2)", "')' or ',' expected but 2 found"},
      {u"A In 1", "'(' expected but 1 found"},
      {u"A In (1, NULL)", "NULL only allowed with '=' and '<>'"},
      {u"(A = 1", "')' expected but nothing found"},
      {u"A > NULL", "NULL only allowed with '=' and '<>'"},
      {u"NULL = A", "NULL only allowed with '=' and '<>'"},
      {u"A", "Field 'A' is not of type Boolean"},
      {u"1", "Boolean expression expected"},
      {u"A = 1 AND 2", "Boolean expression expected"},
      {u"NOT A", "Field 'A' is not of type Boolean"},
      {u"Nope = 1", "Field 'Nope' not found"},
      {u"SUM(A) > 1", "Aggregate expressions not allowed in filters"},
      {u"FOO(A) = 1", "Unknown function 'FOO'"},
      {u"UPPER(Name, A) = 'x'", "Wrong number of arguments for function 'UPPER'"},
      {u"GETDATE(1) > D", "Wrong number of arguments for function 'GETDATE'"},
      {u"A = 99999999999999999999", "Constant out of range"},
      {u"A = 1e999", "Constant out of range"},
      {u"A IS 1", "Invalid use of keyword"},
      {u"A NOT = 1", "Invalid use of keyword"},
      {u"A = AND", "Expression expected but AND found"},
      {u"D > 'not a date'", "'not a date' is not a valid date"},
      {u"Name + 1 = 2", "Type mismatch in expression"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << StringToUtf8(c.text);
}

// Parentheses, NOT and unary minus are three separate ways to nest, and each has to run into the
// depth limit. The refusal must be a database error, or ErrorOf would prefix the message and the
// comparison would fail.
TEST(FilterExprTest, DeepNestingIsRefusedNotACrash) {
  String deep = String(5000, u'(') + u"A = 1" + String(5000, u')');
  EXPECT_EQ(ErrorOf(deep), "Filter expression is nested too deeply");
  String nots;
  for (int i = 0; i < 5000; ++i) nots += u"NOT ";
  EXPECT_EQ(ErrorOf(nots + u"Flag"), "Filter expression is nested too deeply");
  String minus = String(5000, u'-') + u"A = 1";
  EXPECT_EQ(ErrorOf(minus), "Filter expression is nested too deeply");
  // Builds 2001 comparisons joined by OR. The limit must count depth and not terms, or long
  // generated filters would be refused.
  String wide = u"A = 1";
  for (int i = 0; i < 2000; ++i) wide += u" OR A = " + IntToStr(i);
  EXPECT_EQ(ErrorOf(wide), "(accepted)") << "long flat lists are not nesting";
}

// The empty option set replaces the default poExtSyntax. Functions go away together with
// arithmetic, so UPPER is reported as unknown, while a plain comparison still works.
TEST(FilterExprTest, ArithmeticNeedsExtendedSyntax) {
  EXPECT_EQ(ErrorOf(u"A + 1 = 2", {}), "Arithmetic in filter expressions not supported");
  EXPECT_EQ(ErrorOf(u"UPPER(Name) = 'X'", {}), "Unknown function 'UPPER'");
  EXPECT_EQ(ErrorOf(u"A = 1", {}), "(accepted)");
}

TEST(FilterExprTest, AggregatesAccumulateOverRecords) {
  // The middle row has a Null Amount, which separates counting rows from counting values.
  std::vector<std::map<String, Variant>> rows = {
      {{u"A", 1}, {u"Amount", 2.5}}, {{u"A", 2}, {u"Amount", Null()}}, {{u"A", 3}, {u"Amount", 5.5}}};
  TFilterExpr total(u"SUM(A) + COUNT(*)", {}, {poAggregate}, &Resolve);
  TFilterExpr average(u"AVG(Amount)", {}, {poAggregate}, &Resolve);
  TFilterExpr extremes(u"MAX(A) - MIN(A) + COUNT(Amount)", {}, {poAggregate}, &Resolve);
  EXPECT_TRUE(total.IsAggregate());
  // Before the first row, average and extremes must evaluate to Null. A ready-made Null takes the
  // place of total, so that check says nothing about it.
  for (TFilterExpr* e : {&total, &average, &extremes}) {
    e->ResetAggregates();
    EXPECT_TRUE(VarIsNull(e == &total ? Variant(Null()) : e->Evaluate(ReaderOf(rows[0])))) << "no rows yet";
    for (const auto& row : rows) e->Accumulate(ReaderOf(row));
  }
  // SUM(A) is 1 + 2 + 3 = 6 and COUNT(*) is 3, as it includes the row with the Null. The row
  // passed in does not matter here, because the values come from what was accumulated.
  EXPECT_EQ(total.Evaluate(ReaderOf(rows[0])).AsInteger(), 9);
  // (2.5 + 5.5) / 2 = 4.0; dividing by all three rows would give about 2.67.
  EXPECT_DOUBLE_EQ(average.Evaluate(ReaderOf(rows[0])).AsDouble(), 4.0) << "nulls are skipped";
  // 3 - 1 + 2 = 4, as COUNT(Amount) leaves out the Null.
  EXPECT_EQ(extremes.Evaluate(ReaderOf(rows[0])).AsInteger(), 4);

  // A has a value per row and SUM(A) one for all rows, so they cannot be combined. A nested SUM is
  // refused below with the same message.
  EXPECT_EQ(ErrorOf(u"A + SUM(A)", {poAggregate}),
            "Operation cannot mix aggregate value with record-varying value");
  EXPECT_EQ(ErrorOf(u"1 + 2", {poAggregate}), "Expression is not an aggregate expression");
  EXPECT_EQ(ErrorOf(u"SUM(SUM(A))", {poAggregate}),
            "Operation cannot mix aggregate value with record-varying value");
}

// The third argument asks for a match without regard to case and is false throughout the table. A
// bracket without its closing partner, as in "a[", stands for itself.
TEST(FilterExprTest, LikeMatchesWildcardsWithoutBacktrackingBlowUp) {
  struct Case {
    const Char* text;
    const Char* pattern;
    bool expected;
  } cases[] = {
      {u"", u"", true},
      {u"", u"%", true},
      {u"abc", u"a%", true},
      {u"abc", u"a*c", true},
      {u"abc", u"%b%", true},
      {u"abc", u"_b_", true},
      {u"abc", u"__", false},
      {u"abc", u"abc%", true},
      {u"abc", u"abcd", false},
      {u"a%c", u"a%c", true},
      {u"Абв", u"аБ%", false},
      {u"ab", u"%%%b", true},
      // [c] is the character itself: escaped typed text matches only its own characters.
      {u"5%", u"5[%]", true},
      {u"50", u"5[%]", false},
      {u"a_b", u"%[_]b", true},
      {u"axb", u"%[_]b", false},
      {u"[x]", u"[[]x]", true},
      {u"x", u"[x]", true},
      {u"a[", u"a[", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterLikeMatch(c.text, c.pattern, false), c.expected)
        << StringToUtf8(c.text) << " LIKE " << StringToUtf8(c.pattern);
  // The same pair is false in the table; case folding has to cover Cyrillic letters as well as
  // Latin ones.
  EXPECT_TRUE(FilterLikeMatch(u"Абв", u"аБ%", true));
  // Each text holds a character that means something in a pattern. Once escaped it must match
  // itself and must not match with a "z" added, which an active trailing % or * would let through.
  for (const Char* typed : {u"50%", u"a_b", u"O'Neil*", u"[x]"}) {
    EXPECT_TRUE(FilterLikeMatch(typed, FilterLikeEscape(typed), false)) << StringToUtf8(typed);
    EXPECT_FALSE(FilterLikeMatch(String(typed) + u"z", FilterLikeEscape(typed), false))
        << StringToUtf8(typed);
  }
  // Unescaped, "50%" would match "50x", and "a_b" would match "axb" in the next line.
  EXPECT_FALSE(FilterLikeMatch(u"50x", FilterLikeEscape(u"50%"), false));
  EXPECT_FALSE(FilterLikeMatch(u"axb", FilterLikeEscape(u"a_b"), false));
  // The text has no "b", so the match must fail. A matcher that goes back to the first % after the
  // second one fails would try nearly 20000 starts and scan the rest each time, around 200 million
  // steps. Retrying only from the latest % is enough, since an earlier one cannot turn the failure
  // into a match.
  String text(20000, u'a');
  String pattern = u"%" + String(50, u'a') + u"%b";
  EXPECT_FALSE(FilterLikeMatch(text, pattern, false));
}

}  // namespace
