// The function library and the built-in functions: registration order and builder codes, the
// functions' results and error texts, and the aggregates over a dataset with and without a reset.
#include <gtest/gtest.h>

#include <memory>

#include "ExprTestSupport.h"
#include "platform/classes/Lists.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variant.h"
#include "reportlib/engine/QREvElements.h"
#include "reportlib/engine/QRExtraFunctions.h"
#include "reportlib/engine/QRFunctionLibrary.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

TEST(QRFunctionLibraryTest, RegistersBuiltInsThenExtrasInOrder) {
  TQRFunctionLibrary* library = QRFunctionLibrary();
  // The check is a lower bound, so functions registered after the extras do no harm, and it is an
  // ASSERT because the entry at index 48 is dereferenced below.
  ASSERT_GE(library->GetEntries()->GetCount(), 49);
  const char16_t* const first[] = {u"IF",      u"STR",    u"UPPER",         u"LOWER",    u"PRETTY", u"TIME",
                                   u"DATE",    u"COPY",   u"SUM",           u"COUNT",    u"MAX",    u"MIN",
                                   u"AVERAGE", u"TRUE",   u"FALSE",         u"INT",      u"FRAC",   u"SQRT",
                                   u"DIV",     u"TYPEOF", u"FORMATNUMERIC", u"PAGECOUNT"};
  for (int i = 0; i < static_cast<int>(std::size(first)); ++i)
    EXPECT_EQ(library->GetEntry(i)->GetName(), first[i]) << i;
  EXPECT_EQ(library->GetEntry(48)->GetName(), u"PADRIGHT");
  // An index past the end gives null instead of failing; the loop that collects the statistical
  // names below relies on this to stop.
  EXPECT_EQ(library->GetEntry(100000), nullptr);

  // The lookup ignores case: the lower-case name finds the entry registered as COPY.
  TQRLibraryEntry* copy = library->GetEntry(library->IndexOf(u"copy"));
  EXPECT_EQ(copy->GetItem(), TQREvCopyFunction::StaticClass());
  EXPECT_EQ(copy->GetData(), u"7SNN");
  EXPECT_EQ(copy->GetDescription(), u"COPY(<X>, <St>,<Len>)|Returns a substring of string X");
  EXPECT_EQ(library->GetEntry(library->IndexOf(u"DIV"))->GetDescription(),
            u"DIV(<X>, <Y>) | Integer division of <X> by <Y>");
  // The comparison is exact, so the doubled apostrophe and the trailing space belong to the
  // registered description and must stay.
  EXPECT_EQ(library->GetEntry(library->IndexOf(u"CURRENCY"))->GetDescription(),
            u"CURRENCY|Returns Windows'' default currency ");

  // The builder lists a category by the first digit of the code.
  std::vector<String> statistical;
  for (int i = 0; TQRLibraryEntry* entry = library->GetEntry(i); ++i)
    if (entry->GetData().front() == u'3') statistical.push_back(entry->GetName());
  EXPECT_EQ(statistical, (std::vector<String>{u"SUM", u"COUNT", u"MAX", u"MIN", u"AVERAGE"}));

  // GetFunction hands over a new element that the caller owns. For a name it does not know it
  // gives an error element carrying the message, not null, so the failure can show up as the value
  // of the expression.
  std::unique_ptr<TQREvElement> made = library->GetFunction(u"sum");
  EXPECT_NE(dynamic_cast<TQREvSumFunction*>(made.get()), nullptr);
  EXPECT_TRUE(made->GetIsAggreg());
  std::unique_ptr<TQREvElement> unknown = library->GetFunction(u"NOPE");
  auto* error = dynamic_cast<TQREvElementError*>(unknown.get());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetErrorMessage(), u"Unknown function : NOPE");
}

TEST(QRFunctionLibraryTest, SecondRegistrationOfANameIsSkipped) {
  const int before = QRFunctionLibrary()->GetEntries()->GetCount();
  // The entry is offered under the same spelling and then in lower case, since a name counts as
  // taken whatever its case.
  RegisterQRFunctionOnce(TQREvTrue::StaticClass(), u"SUM", u"SUM|other", u"5", u"test");
  RegisterQRFunctionOnce(TQREvTrue::StaticClass(), u"sum", u"SUM|other", u"5", u"test");
  EXPECT_EQ(QRFunctionLibrary()->GetEntries()->GetCount(), before);
  // Had TQREvTrue replaced the registered class, SUM(1) would give the "Too many arguments" error
  // that TRUE(1) gives in the table below. The total is 0 because no aggregate pass has run.
  EXPECT_EQ(Eval(u"SUM(1)"), "int:0");
}

TEST(QRFunctionLibraryTest, BuiltInFunctions) {
  // DIV rounds its operands to integers first and then cuts the quotient towards zero: 7.5 becomes
  // 8 and gives 4, 0.4 becomes 0 and so counts as a division by zero, and -7 by 2 gives -3. The
  // lowest 64-bit integer is built by a subtraction because its positive counterpart does not fit
  // the type. COPY counts from 1 and treats a start of 0 as 1. Expected floats carry the decimal
  // comma of the locale.
  ExpectTable({
      {u"DIV(7, 2)", "int:3"},
      {u"DIV(-7, 2)", "int:-3"},
      {u"DIV(7.5, 2)", "int:4"},
      {u"DIV(6.5, 2)", "int:3"},
      {u"DIV(1, 0)", "error:Division by Zero"},
      {u"DIV(1, 0.4)", "error:Division by Zero"},
      {u"DIV('a', 1)", "error:Wrong arguments for DIV"},
      {u"DIV(1)", "error:Wrong arguments for DIV"},
      {u"DIV(1E30, 1)", "error:Wrong arguments for DIV"},
      {u"DIV(12000000000, 5)", "int:2400000000"},
      {u"INT(-2.7)", "int:-2"},
      {u"INT(2.7)", "int:2"},
      {u"INT(5)", "int:5"},
      {u"INT('5')", "error:Wrong arguments for INT"},
      {u"INT(1E300)", "error:Wrong arguments for INT"},
      {u"FRAC(5)", "float:0"},
      {u"FRAC(-2.5)", "float:-0,5"},
      {u"FRAC('x')", "error:"},
      {u"SQRT(16)", "float:4"},
      {u"SQRT(2.25)", "float:1,5"},
      {u"SQRT(-1)", "error:Invalid argument to SQRT function"},
      {u"SQRT('4')", "error:Invalid argument to SQRT function"},
      {u"SQRT()", "error:Invalid argument to SQRT function"},
      {u"STR(12)", "str:12"},
      {u"STR(-6000000000)", "str:-6000000000"},
      {u"STR(0)", "str:0"},
      {u"STR((0 - 9223372036854775807) - 1)", "str:-9223372036854775808"},
      {u"STR(9223372036854775807)", "str:9223372036854775807"},
      // A literal of the left side's kind is read in place; another kind is still coerced.
      {u"STR(7) + 'x' + 'y'", "str:7xy"},
      {u"'a' + 1", "str:a1"},
      {u"1 + 'a'", "str:1a"},
      {u"2 * 3 - 1", "int:5"},
      {u"1 / 0 + 1", "error:Cannot divide by 0"},
      {u"STR(1.5)", "str:1,5"},
      {u"STR(1 = 1)", "str:True"},
      {u"STR('a')", "error:Conversion error"},
      {u"STR(1 / 0)", "error:Conversion error"},
      {u"STR(1, 2)", "error:Conversion error"},
      {u"UPPER('abc')", "str:ABC"},
      {u"UPPER('привет')", "str:ПРИВЕТ"},
      {u"LOWER('ABC Ёж')", "str:abc ёж"},
      {u"UPPER(5)", "error:"},
      {u"UPPER(1 / 0)", "error:Cannot divide by 0"},
      {u"UPPER()", "error:Missing argument for UPPER"},
      {u"LOWER('a', 'b')", "error:Missing argument for LOWER"},
      {u"PRETTY('hELLO wORLD')", "str:Hello world"},
      {u"PRETTY('мОСКВА')", "str:Москва"},
      {u"PRETTY('')", "str:"},
      {u"PRETTY()", "error:Missing argument for PRETTY"},
      {u"COPY('abcdef', 0, 2)", "str:ab"},
      {u"COPY('abcdef', 3, 10)", "str:cdef"},
      {u"COPY('abcdef', 7, 1)", "str:"},
      {u"COPY('abcdef', 2, -1)", "str:"},
      {u"COPY('abcdef', 1.5, 2)", "error:"},
      {u"COPY('abcdef', 1)", "error:"},
      // Never half of a surrogate pair: U+1F600 is two code units.
      {u"COPY('a\U0001F600b', 3, 2)", "str:b"},
      {u"COPY('a\U0001F600b', 1, 2)", "str:a"},
      {u"COPY('a\U0001F600b', 2, 2)", "str:\U0001F600"},
      {u"IF(1, 'a', 'b')", "error:Wrong arguments for IF"},
      {u"IF(TRUE, 'a')", "error:Wrong arguments for IF"},
      {u"IF(TRUE, 1, 1 / 0)", "int:1"},
      {u"TYPEOF(1/2)", "str:FLOAT"},
      {u"TYPEOF(1)", "str:INTEGER"},
      {u"TYPEOF('a')", "str:STRING"},
      {u"TYPEOF(TRUE)", "str:BOOLEAN"},
      {u"TYPEOF(1/0)", "str:ERROR"},
      {u"TYPEOF(1, 2)", "error:Wrong arguments for TypeOf"},
      {u"FORMATNUMERIC('0.00', 3.14159)", "str:3,14"},
      {u"FORMATNUMERIC('#,##0', 1234567)", "str:1\u00A0234\u00A0567"},
      {u"FORMATNUMERIC(3, 3)", "error:"},
      {u"TRUE", "bool:True"},
      {u"FALSE", "bool:False"},
      {u"TRUE(1)", "error:Too many arguments"},
      {u"FALSE()", "bool:False"},
      {u"COUNT(1)", "error:COUNT - Too many arguments"},
      {u"COUNT", "int:0"},
      {u"TIME(1)", "error:"},
      {u"DATE('x')", "error:"},
  });
}

TEST(QRFunctionLibraryTest, TimeAndDateGiveTheClockAsText) {
  // This reading comes before the evaluation and the one in the check after it, so the evaluated
  // date must match one of the two even when the day changes in between.
  const String today = DateToStr(Date());
  const std::string date = Eval(u"DATE");
  // Midnight may pass between the two readings.
  EXPECT_TRUE(date == "str:" + Utf8(today) || date == "str:" + Utf8(DateToStr(Date()))) << date;
  // H:mm:ss, the long time format of the locale.
  const std::string time = Eval(u"TIME");
  TDateTime parsed;
  EXPECT_EQ(time.substr(0, 4), "str:") << time;
  // The first four characters are the "str:" prefix that Describe puts before a text; only what
  // follows is the time.
  EXPECT_TRUE(TryStrToTime(Utf8ToString(time.substr(4)), parsed)) << time;
  // The last colon and the two digits after it make three characters, so a final part below ten
  // must keep its leading zero.
  EXPECT_EQ(time.size() - time.rfind(':'), 3u) << time;
}

// ---- Aggregates ----

class QRAggregateTest : public testing::Test {
 protected:
  // Five records serve all the aggregate tests. A and F rise steadily, while S and D are out of
  // order, so that neither the first nor the last record happens to hold their maximum or minimum
  // by position alone.
  void SetUp() override {
    data_ = std::make_unique<TTestDataSet>(nullptr);
    data_->SetName(u"Lines");
    data_->GetFieldDefs()->Add(u"A", ftInteger);
    data_->GetFieldDefs()->Add(u"F", ftFloat);
    data_->GetFieldDefs()->Add(u"S", ftWideString, 10);
    data_->GetFieldDefs()->Add(u"B", ftBoolean);
    data_->GetFieldDefs()->Add(u"BIG", ftLargeint);
    data_->GetFieldDefs()->Add(u"D", ftDate);
    const int a[] = {1, 2, 3, 4, 5};
    const double f[] = {0.5, 1.5, 2.5, 3.5, 4.5};
    const char16_t* s[] = {u"b", u"c", u"a", u"e", u"d"};
    const bool b[] = {true, false, true, true, false};
    // As printed texts these dates would sort the wrong way round: 31.12.2023 would be the largest
    // and 01.02.2024 the smallest, the reverse of their order in time. MAX and MIN over D
    // therefore show which comparison is used.
    const TDateTime d[] = {EncodeDate(2024, 1, 15), EncodeDate(2024, 2, 1), EncodeDate(2023, 12, 31),
                           EncodeDate(2024, 1, 2), EncodeDate(2024, 1, 20)};
    // Every BIG value is beyond 32 bits, from 4000000000 to 20000000000, and together they make
    // 60000000000.
    for (int i = 0; i < 5; ++i)
      data_->AddRow({Variant(a[i]), Variant(f[i]), Variant(s[i]), Variant(b[i]),
                     Variant(Int64(4000000000) * (i + 1)), Variant::FromDate(d[i])});
    data_->Open();
    // The list gets a plain pointer while data_ stays the owner. The evaluators are given the
    // address of this list, so the fixture must outlive them.
    dataSets_.Add(data_.get());
  }

  // Prepares the expression and runs an aggregate pass on each of the next count records.
  std::unique_ptr<TQREvaluator> Aggregate(const String& expression, int count) {
    // The dataset is not rewound here: the passes start at the current record and leave the cursor
    // on the one after the last they counted. A test that has already moved the cursor calls First
    // before this.
    auto e = std::make_unique<TQREvaluator>();
    e->SetDataSets(&dataSets_);
    e->Prepare(expression);
    e->Reset();
    Passes(*e, count);
    return e;
  }

  void Passes(TQREvaluator& e, int count) {
    // The pass reads the current record, so it must come before Next; the other way round the
    // first record would be lost. A count larger than the records left ends quietly at Eof.
    for (int i = 0; i < count && !data_->Eof(); ++i) {
      e.DoAggregate();
      data_->Next();
    }
  }

  std::unique_ptr<TTestDataSet> data_;
  TList dataSets_;
};

TEST_F(QRAggregateTest, TotalsOverTheRecords) {
  struct TCase {
    const char16_t* expression;
    int records;
    const char* expected;
  };
  // Worked examples: SUM([A] * 2) + 1 adds the 1 once, when the value is read, so 30 becomes 31.
  // In SUM(SUM([A])) the inner total runs 1, 3, 6 and the outer one adds these up to 10; AVERAGE
  // divides the same 10 by 3. In the IF case record 1 does not choose the SUM branch, yet its
  // value is counted, which makes 6 and not 5.
  for (const TCase& c : {
           TCase{u"SUM([A])", 3, "int:6"},
           TCase{u"SUM([A])", 0, "int:0"},
           TCase{u"SUM([F])", 2, "float:2"},
           TCase{u"SUM([BIG])", 5, "int:60000000000"},
           TCase{u"SUM([A] * 2) + 1", 5, "int:31"},
           TCase{u"COUNT", 4, "int:4"},
           TCase{u"AVERAGE([A])", 2, "float:1,5"},
           TCase{u"AVERAGE([A])", 0, "float:0"},
           TCase{u"MAX([S])", 3, "str:c"},
           TCase{u"MIN([S])", 5, "str:a"},
           TCase{u"MAX([A])", 5, "int:5"},
           TCase{u"MIN([F])", 5, "float:0,5"},
           TCase{u"MIN([B])", 2, "bool:False"},
           TCase{u"MAX([B])", 1, "bool:True"},
           TCase{u"MAX([A])", 0, "int:0"},
           // Dates by their moment: the latest is 01.02.2024, the earliest 31.12.2023.
           TCase{u"MAX([D])", 5, "str:01.02.2024"},
           TCase{u"MIN([D])", 5, "str:31.12.2023"},
           TCase{u"SUM([S])", 2, "error:"},
           TCase{u"SUM([A], 1)", 2, "error:"},
           TCase{u"SUM([NOFIELD])", 2, "error:Unknown function : NOFIELD"},
           TCase{u"MAX(1, 2)", 1, "error:"},
           // A total inside another is evaluated on each pass, though the outer one's value is not.
           TCase{u"SUM(SUM([A]))", 3, "int:10"},
           TCase{u"MAX(COUNT)", 3, "int:3"},
           TCase{u"MIN(SUM([F]))", 3, "float:0,5"},
           TCase{u"AVERAGE(SUM([A]))", 3, "float:3,33333333333333"},
           TCase{u"STR(SUM([A]))", 3, "str:6"},
           TCase{u"IF([A] > 1, SUM([A]), 0)", 3, "int:6"},
       }) {
    // The case before left the cursor behind the records it counted.
    data_->First();
    auto e = Aggregate(c.expression, c.records);
    EXPECT_EQ(Describe(e->Value()), c.expected) << Utf8(c.expression);
  }
}

TEST_F(QRAggregateTest, NormalPassesReadTheTotalWithoutAdding) {
  auto e = Aggregate(u"SUM([A])", 3);
  EXPECT_TRUE(e->GetIsAggreg());
  // After the three passes the cursor stands on record 4, so a reading that also added would give
  // 10 at once.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Describe(e->Value()), "int:6");
  e->Reset();
  EXPECT_EQ(Describe(e->Value()), "int:0");

  TQREvaluator plain;
  plain.SetDataSets(&dataSets_);
  plain.Prepare(u"[A] + 1");
  EXPECT_FALSE(plain.GetIsAggreg());
}

// A field that cannot be read adds nothing: its error is skipped as SUM skips every error, and the
// totals go on once the dataset is back.
TEST_F(QRAggregateTest, AClosedDataSetAddsNothingToTheTotals) {
  for (const char16_t* expression : {u"SUM([A])", u"SUM([F])"}) {
    data_->First();
    auto e = Aggregate(expression, 2);
    const std::string total = Describe(e->Value());
    data_->Close();
    EXPECT_NO_THROW(e->DoAggregate());
    // Reopening puts the cursor back on the first record, so the next pass adds its value again: 3
    // + 1 = 4 for A and 2 + 0.5 = 2.5 for F.
    data_->Open();
    EXPECT_EQ(Describe(e->Value()), total) << Utf8(expression);
    e->DoAggregate();
    // Wrapping one side in String compares the characters; two bare pointers would be compared by
    // address.
    EXPECT_EQ(Describe(e->Value()), expression == String(u"SUM([A])") ? "int:4" : "float:2,5")
        << Utf8(expression);
  }
}

TEST_F(QRAggregateTest, ResetStartsANewGroup) {
  auto e = Aggregate(u"SUM([A])", 2);  // records 1 and 2
  EXPECT_EQ(Describe(e->Value()), "int:3");
  // Reset clears the total but leaves the cursor alone, so the next group starts at record 3 and
  // gives 3 + 4 + 5 = 12.
  e->Reset();
  Passes(*e, 3);  // records 3, 4 and 5
  EXPECT_EQ(Describe(e->Value()), "int:12");

  // Without a reset the total runs on over both groups.
  data_->First();
  // Two aggregates in one expression each keep their own total through the same passes: 5 records
  // plus a sum of 15 make 20.
  auto running = Aggregate(u"COUNT + SUM([A])", 2);
  Passes(*running, 3);
  EXPECT_EQ(Describe(running->Value()), "int:20");

  data_->First();
  auto average = Aggregate(u"AVERAGE([F])", 2);
  // Both the sum and the count must be cleared. Records 3 to 5 then give 10.5 / 3 = 3.5, whereas a
  // count left over from the first group would divide by 5.
  average->Reset();
  EXPECT_EQ(Describe(average->Value()), "float:0");
  Passes(*average, 3);
  EXPECT_EQ(Describe(average->Value()), "float:3,5");
}

// IF evaluates only the chosen branch once it knows where the branches lie: each record, taken
// forwards and back, must still get its own branch, nested ones too, and an aggregate pass must still
// reach the aggregates of the branch not taken.
TEST_F(QRAggregateTest, IfFollowsEachRecordIntoItsBranch) {
  TQREvaluator e;
  e.SetDataSets(&dataSets_);
  // Records 1 and 2 take the COPY branch, 3 and 4 the inner STR, and 5 the inner text. The '!'
  // after the outer IF shows that evaluation goes on at the right place whichever branch was
  // skipped.
  e.Prepare(u"IF([A] > 2, IF([A] > 4, 'big', STR([A])), COPY([S], 1, 1)) + '!'");
  const char* const expected[] = {"str:b!", "str:c!", "str:3!", "str:4!", "str:big!"};
  data_->First();
  for (const char* text : expected) {
    EXPECT_EQ(Describe(e.Value()), text);
    data_->Next();
  }
  // The forward loop ran past the end, so the cursor is set on record 5 before walking back.
  data_->Last();
  for (int i = 4; i >= 0; --i) {
    EXPECT_EQ(Describe(e.Value()), expected[i]) << i;
    data_->Prior();
  }

  TQREvaluator wrong;
  wrong.SetDataSets(&dataSets_);
  wrong.Prepare(u"IF([S], 1, 2)");
  // The second evaluation already knows where the branches lie and must still report the same
  // error.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Describe(wrong.Value()), "error:Wrong arguments for IF");

  data_->First();
  TQREvaluator mixed;
  mixed.SetDataSets(&dataSets_);
  mixed.Prepare(u"IF([A] > 2, SUM([A]), COUNT)");
  mixed.Reset();
  EXPECT_EQ(Describe(mixed.Value()), "int:0");
  // Records 1 and 2 choose COUNT and read 1 and 2. From record 3 on SUM is read, and its 6
  // includes the 1 and 2 added while COUNT was chosen. The value is read before Next, so that the
  // condition sees the record just counted.
  for (const char* total : {"int:1", "int:2", "int:6", "int:10", "int:15"}) {
    mixed.DoAggregate();
    EXPECT_EQ(Describe(mixed.Value()), total);
    data_->Next();
  }
}

// Counts its computations, so that a test sees which arguments an evaluation reached.
class TCountedFunction : public TQREvElementFunction {
  KIV_CLASS(TCountedFunction, TQREvElementFunction)
 public:
  // The counter is raised before it is returned, so the value of the third computation is 3.
  void Calculate(TQREvResult& result) override { result.SetInt(++computed); }
  // The counter is static because the evaluator creates and owns the elements, out of the test's
  // reach. It runs on across evaluators until a test sets it back to zero.
  static inline int computed = 0;
};

// Knows COUNTED besides the library's names.
class TCountingEvaluator : public TQREvaluator {
 protected:
  void LookupFunction(const String& name, const String& argText) override {
    // All other names go to the base class, so IF and the rest keep their normal meaning.
    if (!SameText(name, u"COUNTED")) return TQREvaluator::LookupFunction(name, argText);
    Put(std::make_unique<TCountedFunction>());
    // COUNTED takes no arguments, but its empty argument list still has to be closed, and this
    // element must follow the function itself.
    Put(std::make_unique<TQREvElementArgumentEnd>());
  }
};

TEST(QRFunctionLibraryTest, IfEvaluatesTheBranchNotChosenOnlyInAnAggregatePass) {
  struct TCase {
    const char16_t* expression;
    bool aggregate;
    const char* value;
    int computed;
  };
  // Each case is evaluated three times. COUNTED + 10 in the chosen branch is computed every time
  // and ends at 3 + 10 = 13. COUNTED in a condition is always needed: it gives 'first' once and
  // 'later' from then on.
  for (const TCase& c : {
           TCase{u"IF(1 = 1, 'a', COUNTED)", false, "str:a", 0},
           TCase{u"IF(1 = 2, 'a', COUNTED + 10)", false, "int:13", 3},
           TCase{u"IF(1 = 1, 'a', IF(2 = 2, COUNTED, COUNTED))", false, "str:a", 0},
           TCase{u"IF(COUNTED = 1, 'first', 'later')", false, "str:later", 3},
           // Wrong arguments still give their error without reaching the branches.
           TCase{u"IF(1, COUNTED, COUNTED)", false, "error:Wrong arguments for IF", 0},
           // Aggregates in either branch must count every record.
           TCase{u"IF(1 = 1, 'a', COUNTED)", true, "str:a", 3},
       }) {
    TCountedFunction::computed = 0;
    TCountingEvaluator e;
    e.Prepare(c.expression);
    TQREvResult result;
    for (int i = 0; i < 3; ++i) {
      if (c.aggregate)
        e.DoAggregate();
      else
        e.Value(result);
    }
    // The passes only feed the aggregates, so the value is read separately. This reading takes the
    // 'a' branch and leaves COUNTED at 3; reaching the other branch would make it 4.
    if (c.aggregate) e.Value(result);
    EXPECT_EQ(Describe(result), c.value) << Utf8(c.expression);
    EXPECT_EQ(TCountedFunction::computed, c.computed) << Utf8(c.expression);
  }
}

TEST_F(QRAggregateTest, SumWidensToFloatAndAverageCountsOnlyWhatItSummed) {
  // Values 1, 3 (as float 3.0) and 4.5: an integer first value must not cut the floats after it.
  auto sum = Aggregate(u"SUM(IF([A] > 1, [A] * 1.5, [A]))", 3);
  EXPECT_EQ(Describe(sum->Value()), "float:8,5");
  data_->First();
  // The opposite order: the sum starts as a float and takes the integers 2 and 3 after it, 0.5 + 2
  // + 3 = 5.5.
  auto floatFirst = Aggregate(u"SUM(IF([A] = 1, 0.5, [A]))", 3);
  EXPECT_EQ(Describe(floatFirst->Value()), "float:5,5");
  // The boolean of record 2 is skipped by the sum and must not be counted: (1 + 3) / 2.
  data_->First();
  auto average = Aggregate(u"AVERAGE(IF([A] = 2, TRUE, [A]))", 3);
  EXPECT_EQ(Describe(average->Value()), "float:2");
  // A text after numbers spoils the sum.
  data_->First();
  // The number in record 3 does not bring the sum back: the error from record 2 stays.
  auto spoilt = Aggregate(u"SUM(IF([A] = 2, 'x', [A]))", 3);
  EXPECT_EQ(Describe(spoilt->Value()), "error:");
  // MAX and MIN compare integers and floats as numbers.
  data_->First();
  auto max = Aggregate(u"MAX(IF([A] = 2, 2.5, [A]))", 2);
  EXPECT_EQ(Describe(max->Value()), "float:2,5");
  // One more pass goes on from record 3 without a reset. Its integer 3 beats 2.5, and the result
  // takes the kind of the winning value, so it turns from float to integer.
  Passes(*max, 1);
  EXPECT_EQ(Describe(max->Value()), "int:3");
  // Integer totals beyond 32 bits.
  data_->First();
  // The products of records 3 to 5 are already too large for a signed 32-bit integer, so the
  // multiplication as well as the sum must be done in 64 bits.
  auto big = Aggregate(u"SUM([A] * 1000000000)", 5);
  EXPECT_EQ(Describe(big->Value()), "int:15000000000");
}

}  // namespace
