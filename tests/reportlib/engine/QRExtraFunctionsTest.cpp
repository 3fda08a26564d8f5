// The extra expression functions: dates and times given as text (with CALCDATE over the whole
// calendar), padding, trimming and conversions, INI files and the registry, and the property readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ExprTestSupport.h"
#include "platform/classes/Component.h"
#include "platform/classes/Registry.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/testing/TestSupport.h"
#include "reportlib/engine/QRExtraFunctions.h"
#include "reportlib/engine/RezavOze.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// The arguments after the date are days, months and years, each of which may be negative. A day
// that does not exist in the target month runs on into the next: 31 January plus one month is 31
// February, which is 2 March in 2024 and 3 March in 2023. A time in the text is dropped from the
// result.
TEST(QRExtraFunctionsTest, CalcDateAddsDaysMonthsAndYears) {
  // Each row pairs an expression with its result, written as a type tag and a value. In the fourth
  // row, going back three months from 15.03.2024 gives 15.12.2023, one year on is 15.12.2024, and
  // ten days more is 25.12.2024. Results outside the years 1 to 9999 are errors, and so are
  // impossible dates, fractional counts and a missing argument.
  ExpectTable({
      {u"CALCDATE('31.01.2024', 0, 1, 0)", "str:02.03.2024"},
      {u"CALCDATE('31.01.2023', 0, 1, 0)", "str:03.03.2023"},
      {u"CALCDATE('15.01.2024', 0, -12, 0)", "str:15.01.2023"},
      {u"CALCDATE('15.03.2024', 10, -3, 1)", "str:25.12.2024"},
      {u"CALCDATE('15.03.2024 10:30:00', 1, 0, 0)", "str:16.03.2024"},
      {u"CALCDATE('01.01.2024', -1, 0, 0)", "str:31.12.2023"},
      {u"CALCDATE('15.05.2024', 0, -17, 0)", "str:15.12.2022"},
      // Outside 1900 to 2079, where 16-bit day numbers wrapped round.
      {u"CALCDATE('01.01.1850', 1, 0, 0)", "str:02.01.1850"},
      {u"CALCDATE('31.12.1899', 1, 0, 0)", "str:01.01.1900"},
      {u"CALCDATE('06.06.2079', 1, 0, 0)", "str:07.06.2079"},
      {u"CALCDATE('01.01.2100', 0, 0, 1)", "str:01.01.2101"},
      {u"CALCDATE('01.07.2024', 0, 0, -500)", "str:01.07.1524"},
      {u"CALCDATE('31.12.9999', 1, 0, 0)", "error:"},
      {u"CALCDATE('01.01.0001', -1, 0, 0)", "error:"},
      {u"CALCDATE('15.03.2024', 0, 0, 9000000000000)", "error:"},
      {u"CALCDATE('31.02.2024', 0, 0, 0)", "error:"},
      {u"CALCDATE('15.03.2024', 1.5, 0, 0)", "error:"},
      {u"CALCDATE('15.03.2024', 1, 0)", "error:"},
  });
}

TEST(QRExtraFunctionsTest, CalcTimeCarriesAndDropsTheDay) {
  // Hours, minutes and seconds are added and whole days thrown away, in both directions: 10:00
  // less 11 hours is 23:00, and 86400 seconds change nothing. For 999999999999 seconds the
  // remainder after whole days is 6399, which is 1:46:39. The hour is written without a leading
  // zero, and the seconds may be left out of the input.
  ExpectTable({
      {u"CALCTIME('23:59:30', 0, 0, 45)", "str:0:00:15"},
      {u"CALCTIME('10:00:00', -11, 0, 0)", "str:23:00:00"},
      {u"CALCTIME('10:59:00', 0, 1, 0)", "str:11:00:00"},
      {u"CALCTIME('10:00:00', 0, -61, -1)", "str:8:58:59"},
      {u"CALCTIME('10:00:00', 0, 0, 86400)", "str:10:00:00"},
      // A huge count is carried by division, not one step at a time.
      {u"CALCTIME('00:00:00', 0, 0, 999999999999)", "str:1:46:39"},
      {u"CALCTIME('12:00', 1, 0, 0)", "str:13:00:00"},
      {u"CALCTIME('bad', 1, 0, 0)", "error:"},
      {u"CALCTIME('10:00:00', 'a', 0, 0)", "error:"},
  });
}

TEST(QRExtraFunctionsTest, DatePartsAndNames) {
  // Days of the week count from Sunday as 1 to Saturday as 7, and DAYSTRING uses the same
  // numbering, so one can feed the other. Numbers outside the range are errors, and a month given
  // as text is not converted. In the format, nn stands for minutes because mm is the month.
  ExpectTable({
      {u"EXTRACTDAY('15.03.2024')", "int:15"},
      {u"EXTRACTMONTH('15.03.2024')", "int:3"},
      {u"EXTRACTYEAR('15.03.2024 12:00:00')", "int:2024"},
      {u"EXTRACTYEAR('no date')", "error:"},
      {u"DAYOFWEEK('17.03.2024')", "int:1"},
      {u"DAYOFWEEK('23.03.2024')", "int:7"},
      {u"DAYSTRING(1)", "str:воскресенье"},
      {u"DAYSTRING(7)", "str:суббота"},
      {u"DAYSTRING(0)", "error:"},
      {u"MONTHSTRING(3)", "str:Март"},
      {u"MONTHSTRING(13)", "error:"},
      {u"MONTHSTRING('3')", "error:"},
      {u"REFORMATDATE('15.03.2024 10:05:00', 'yyyy-mm-dd hh:nn')", "str:2024-03-15 10:05"},
      {u"REFORMATDATE('x', 'yyyy')", "error:"},
  });
}

TEST(QRExtraFunctionsTest, TextsAndNumbers) {
  // Padding never shortens: a width below the text's length, even a negative one, returns the text
  // unchanged, while one beyond 32 bits is an error. ABS keeps the kind of its argument and copes
  // with integers past 32 bits. CHR uses only the low 16 bits of its number: 65601 is 65536 + 65,
  // hence "A". Fractions are read and written with a decimal comma.
  ExpectTable({
      {u"PADLEFT('ab', 5)", "str:   ab"},
      {u"PADRIGHT('ab', 5)", "str:ab   "},
      {u"PADRIGHT('abcdef', 3)", "str:abcdef"},
      {u"PADLEFT('ab', -3)", "str:ab"},
      {u"PADLEFT('ab', 5000000000)", "error:"},
      {u"PADLEFT(5, 5)", "error:"},
      {u"TRIM('  two words  ')", "str:two words"},
      {u"TRIM('   ')", "str:"},
      {u"ABS(-3)", "int:3"},
      {u"ABS(-2.5)", "float:2,5"},
      {u"ABS(-6000000000)", "int:6000000000"},
      {u"ABS('a')", "error:"},
      {u"CHR(65)", "str:A"},
      {u"CHR(1046)", "str:Ж"},
      {u"CHR(65601)", "str:A"},
      {u"STRTOINT('42')", "int:42"},
      {u"STRTOINT('12345678901')", "int:12345678901"},
      {u"STRTOINT('12a')", "error:"},
      {u"STRTONUM('1,5')", "float:1,5"},
      {u"STRTONUM('x')", "error:"},
      {u"QUERYPARAM('Query1', 'ID')", "error:"},
      {u"CURRENCY", "str:₽"},
  });
}

// Counters and lookups need the report on an open form: with no form to search they are errors.
TEST(QRExtraFunctionsTest, LookupsWithoutFormsAreErrors) {
  // An error, not a zero or an empty text, so a report cannot print a made-up count. ISNULL too
  // fails instead of answering True for a dataset it cannot find.
  ExpectTable({
      {u"PAGECOUNT", "error:"},
      {u"DETAILCOUNT", "error:"},
      {u"DETAILNO", "error:"},
      {u"COLUMNNO", "error:"},
      {u"GETCAPTION('Label1')", "error:"},
      {u"RECORDCOUNT('Query1')", "error:"},
      {u"ISNULL('Query1', 'ID')", "error:"},
      {u"FIELDLEN('Query1', 'ID')", "error:"},
  });
}

// ---- Reports, components and datasets on the open forms ----

class TPropertyHolder : public TComponent {
  KIV_CLASS(TPropertyHolder, TComponent)
 public:
  explicit TPropertyHolder(TComponent* owner) : TComponent(owner) {}
  // Only what is registered here can be found by name; the C++ fields alone are invisible to the
  // property readers and to GETCAPTION. Each field is passed twice, once for reading and once for
  // writing.
  static void Published(TPropBuilder<TPropertyHolder>& p) {
    p.Bool(u"FixBottomPosition", &TPropertyHolder::fixBottom, &TPropertyHolder::fixBottom);
    p.Bool(u"StretchHeightWithBand", &TPropertyHolder::stretch, &TPropertyHolder::stretch);
    p.Str(u"Caption", &TPropertyHolder::caption, &TPropertyHolder::caption);
    p.Int(u"Count", &TPropertyHolder::count, &TPropertyHolder::count);
  }
  // The two flags differ, so a reader that gave the same answer for everything would fail one of
  // the checks.
  bool fixBottom = true;
  bool stretch = false;
  String caption = u"Итого";
  int count = 1;
};

// Stands in for a report: a component, so that a form can own it, and also the interface the
// counters ask. The three numbers differ, so a counter wired to the wrong method shows up in the
// results.
class TFakeReport : public TComponent, public IQRExprReport {
  KIV_CLASS(TFakeReport, TComponent)
 public:
  explicit TFakeReport(TComponent* owner) : TComponent(owner) {}
  Integer GetRecordCount() override { return 5; }
  Integer GetRecordNumber() override { return 2; }
  Integer GetCurrentColumn() override { return 1; }
};

// The page total comes from this separate interface, not from the report, and its 7 matches none
// of the report's numbers.
class TFakeLabelSheet : public TComponent, public IQRExprLabelSheet {
  KIV_CLASS(TFakeLabelSheet, TComponent)
 public:
  explicit TFakeLabelSheet(TComponent* owner) : TComponent(owner) {}
  Integer GetTotalPageCount() override { return 7; }
};

// Gives its caption through an interface and publishes no Caption property, which covers the other
// way GETCAPTION can get its text.
class TFakeExpr : public TComponent, public IQRExprCaption {
  KIV_CLASS(TFakeExpr, TComponent)
 public:
  explicit TFakeExpr(TComponent* owner) : TComponent(owner) {}
  String GetCurrentCaption() override { return u"printed text"; }
};

// The owner deletes the component, so the plain pointer returned must not be deleted and is good
// only while the owner lives. The name is set here because the lookups go by name.
template <class T>
T* Place(TComponent* owner, const String& name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

TEST(QRExtraFormsTest, CountersAndLookupsSearchTheOpenForms) {
  InitTestApplication();
  InitializeReportEngine();
  auto form1 = std::make_unique<TForm>(nullptr, 0);
  form1->SetName(u"ReportForm");
  auto* query = Place<TTestDataSet>(form1.get(), u"Query1");
  query->GetFieldDefs()->Add(u"ID", ftInteger);
  query->GetFieldDefs()->Add(u"NAME", ftWideString, 30);
  // The dataset stands on this first row once opened, so ISNULL finds ID null and NAME filled. The
  // second row is there for the record count of 2.
  query->AddRow({Variant::Null(), Variant(u"first")});
  query->AddRow({Variant(2), Variant(u"second")});
  query->Open();
  Place<TTestDataSet>(form1.get(), u"Total");  // no caption: GETCAPTION looks further
  Place<TFakeExpr>(form1.get(), u"Expr1");
  Place<TFakeReport>(form1.get(), u"Report1");
  auto form2 = std::make_unique<TForm>(nullptr, 0);
  form2->SetName(u"OtherForm");
  // Shares its name with the dataset on the first form. That one has no caption, so the search
  // must go on to this form instead of stopping at the first match by name.
  Place<TPropertyHolder>(form2.get(), u"Total");
  auto module = std::make_unique<TDataModule>(nullptr, 0);
  module->SetName(u"Data");
  // Placed in a data module and still found: this is where PAGECOUNT gets its 7.
  Place<TFakeLabelSheet>(module.get(), u"VaruzUvuzed");
  Place<TTestDataSet>(module.get(), u"Query2")->GetFieldDefs()->Add(u"ID", ftInteger);

  // The counters take no arguments, so PAGECOUNT(1) is an error. RECORDCOUNT('Report1') fails
  // because the name belongs to a component that is not a dataset. FIELDLEN gives the declared
  // size of 30, not the length of the current text.
  ExpectTable({
      {u"PAGECOUNT", "int:7"},
      {u"PAGECOUNT(1)", "error:"},
      {u"DETAILCOUNT", "int:5"},
      {u"DETAILNO", "int:2"},
      {u"COLUMNNO", "int:1"},
      {u"GETCAPTION('Total')", "str:Итого"},
      {u"GETCAPTION('Expr1')", "str:printed text"},
      {u"GETCAPTION('Nothing')", "error:"},
      {u"RECORDCOUNT('Query1')", "int:2"},
      {u"RECORDCOUNT('Report1')", "error:"},
      {u"RECORDCOUNT('Query2')", "error:"},  // data modules are not searched
      {u"ISNULL('Query1', 'ID')", "bool:True"},
      {u"ISNULL('Query1', 'NAME')", "bool:False"},
      {u"ISNULL('Query1', 'NOPE')", "error:"},
      {u"FIELDLEN('Query1', 'NAME')", "int:30"},
      {u"FIELDLEN('Query9', 'NAME')", "error:"},
  });
  // Unlike RECORDCOUNT in the table above, this search does reach data modules.
  EXPECT_EQ(FindReportComponent(u"Query2", TDataSet::StaticClass()), module->FindComponent(u"Query2"));
  // The optional last argument narrows the match to a dataset that has such a field. With an
  // unknown field, or with a class the component is not, the answer is null, even though the name
  // exists.
  EXPECT_EQ(FindReportComponent(u"Query1", TDataSet::StaticClass(), u"NAME"), query);
  EXPECT_EQ(FindReportComponent(u"Query1", TDataSet::StaticClass(), u"NOPE"), nullptr);
  EXPECT_EQ(FindReportComponent(u"Query1", TPropertyHolder::StaticClass()), nullptr);
  // The interface is a separate base of the fake, so the component has to be cast across to it
  // before the two pointers can be compared.
  EXPECT_EQ(FirstReportOnForms(), dynamic_cast<IQRExprReport*>(form1->FindComponent(u"Report1")));
}

class QRExtraFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep runs that go on at the same time out of each
    // other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("qr-extra-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The old value is copied before the variable is overwritten, since the pointer from getenv
    // may not outlive that. With the variable pointing into the test's own directory, the settings
    // written by the registry test stay out of the user's real ones.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old) savedConfig_ = old;
    hadConfig_ = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before is removed again, not left as an empty string, which
    // other code could treat differently.
    if (hadConfig_)
      ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::string savedConfig_;
  bool hadConfig_ = false;
};

TEST_F(QRExtraFilesTest, ReadIniReadsAKeyOfASection) {
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before anything reads it.
  std::ofstream(dir_ / "report.ini") << "[Print]\r\nTitle=Склад\r\nCopies=2\r\n";
  const String path = Utf8ToString((dir_ / "report.ini").string());
  // Section and key are matched without regard to case. A missing key or a missing file gives an
  // empty text; only a wrong number of arguments is an error. The strings behind c_str() are
  // temporaries that live until this call ends, so the table must not be moved into a variable of
  // its own.
  ExpectTable({
      {String(u"READINI('" + path + u"', 'Print', 'Title')").c_str(), "str:Склад"},
      {String(u"READINI('" + path + u"', 'print', 'COPIES')").c_str(), "str:2"},
      {String(u"READINI('" + path + u"', 'Print', 'Missing')").c_str(), "str:"},
      {u"READINI('/nonexistent/dir/x.ini', 'a', 'b')", "str:"},
      {u"READINI('a.ini', 'a')", "error:"},
  });
}

TEST_F(QRExtraFilesTest, ReadRegistryReadsBelowTheCurrentUser) {
  {
    // The block destroys the writer before the functions read, so the value must come from what
    // was stored. Each doubled backslash in the source is a single one in the expression, where it
    // needs no escaping.
    TRegIniFile registry(u"Software\\KIV\\Reports");
    registry.WriteString(u"Print", u"Printer", u"Office");
  }
  ExpectTable({
      {u"READREGISTRY('Software\\KIV\\Reports', 'Print', 'Printer')", "str:Office"},
      {u"READREGISTRY('Software\\KIV\\Reports', 'Print', 'Other')", "str:"},
      {u"READREGISTRY('Software\\KIV\\Reports', 'Print')", "error:"},
  });
}

// ---- Property readers ----

TEST(QRPropertyReadersTest, ReadPublishedPropertiesByName) {
  // Unknown names and a null object are answered with false or an empty text, never with an
  // exception. A number counts as true when read as a flag, but is not turned into text: Count
  // read as a string is empty. HasPublishedProperty is the way to tell a missing property from an
  // empty one.
  TPropertyHolder holder(nullptr);
  EXPECT_TRUE(GetBoolProperty(&holder, u"FixBottomPosition"));
  EXPECT_FALSE(GetBoolProperty(&holder, u"StretchHeightWithBand"));
  EXPECT_FALSE(GetBoolProperty(&holder, u"Missing"));
  EXPECT_TRUE(GetBoolProperty(&holder, u"Count"));  // an ordinal of 1
  EXPECT_FALSE(GetBoolProperty(nullptr, u"Count"));
  EXPECT_EQ(GetStringProperty(&holder, u"Caption"), u"Итого");
  EXPECT_EQ(GetStringProperty(&holder, u"Missing"), u"");
  EXPECT_EQ(GetStringProperty(&holder, u"Count"), u"");
  EXPECT_TRUE(HasPublishedProperty(&holder, u"Caption"));
}

}  // namespace
