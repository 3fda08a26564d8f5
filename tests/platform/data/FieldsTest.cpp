// Field classes: which class each type makes, conversions between the As* forms and text, display
// and edit formats, ranges, validation, old values and blobs, with the framework's error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/classes/Streaming.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"
#include "tests/ErrorText.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Opens one dataset with a column for each field type and puts its single row into edit state, so
// that tests can set values at once. F() finds a field by its short column name, and the tests
// write through one form, such as text, float or variant, and read through another. Expected texts
// use a decimal comma and day.month.year. Refused values are checked by their message, and often
// also by what the field still holds afterwards.
class FieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds_ = new TTestDataSet(&owner_);
    TFieldDefs* defs = ds_->GetFieldDefs();
    defs->Add(u"S", ftString, 10);
    defs->Add(u"W", ftWideString, 10);
    defs->Add(u"I", ftInteger);
    defs->Add(u"SI", ftSmallint);
    defs->Add(u"WD", ftWord);
    defs->Add(u"L", ftLargeint);
    defs->Add(u"FL", ftFloat);
    defs->Add(u"CU", ftCurrency);
    // The size is the number of decimals and the precision the number of digits in all, which
    // leaves 8 digits before the comma. That is why 123456789,5 overflows further down.
    defs->Add(u"BC", ftBCD, 2)->SetPrecision(10);
    defs->Add(u"FB", ftFMTBcd, 4);
    defs->Add(u"BO", ftBoolean);
    defs->Add(u"DT", ftDateTime);
    defs->Add(u"DA", ftDate);
    defs->Add(u"TI", ftTime);
    defs->Add(u"TS", ftTimeStamp);
    defs->Add(u"BY", ftBytes, 4);
    defs->Add(u"VB", ftVarBytes, 8);
    defs->Add(u"BL", ftBlob);
    defs->Add(u"ME", ftMemo);
    defs->Add(u"WM", ftWideMemo);
    defs->Add(u"VA", ftVariant);
    defs->Add(u"AI", ftAutoInc);
    defs->Add(u"GU", ftGuid);
    defs->Add(u"SG", ftSingle);
    defs->Add(u"LW", ftLongWord);
    // A row without values, so the columns start out null.
    ds_->AddRow({});
    ds_->Open();
    // Setting a field is refused outside edit and insert, so the fixture leaves the row in edit
    // state; a test that wants another state must post or cancel first.
    ds_->Edit();
  }

  TField* F(const Char* name) { return ds_->FieldByName(name); }

  TComponent owner_{nullptr};
  TTestDataSet* ds_ = nullptr;
};

TEST_F(FieldsTest, EachTypeMakesItsFieldClass) {
  struct Case {
    const Char* field;
    TClass cls;
  } cases[] = {
      {u"S", TStringField::StaticClass()},        {u"W", TWideStringField::StaticClass()},
      {u"I", TIntegerField::StaticClass()},       {u"SI", TSmallintField::StaticClass()},
      {u"WD", TWordField::StaticClass()},         {u"L", TLargeintField::StaticClass()},
      {u"FL", TFloatField::StaticClass()},        {u"CU", TCurrencyField::StaticClass()},
      {u"BC", TBCDField::StaticClass()},          {u"FB", TFMTBCDField::StaticClass()},
      {u"BO", TBooleanField::StaticClass()},      {u"DT", TDateTimeField::StaticClass()},
      {u"DA", TDateField::StaticClass()},         {u"TI", TTimeField::StaticClass()},
      {u"TS", TSQLTimeStampField::StaticClass()}, {u"BY", TBytesField::StaticClass()},
      {u"VB", TVarBytesField::StaticClass()},     {u"BL", TBlobField::StaticClass()},
      {u"ME", TMemoField::StaticClass()},         {u"WM", TWideMemoField::StaticClass()},
      {u"VA", TVariantField::StaticClass()},      {u"AI", TAutoIncField::StaticClass()},
      {u"GU", TGuidField::StaticClass()},         {u"SG", TSingleField::StaticClass()},
      {u"LW", TLongWordField::StaticClass()},
  };
  // The class must match exactly here; the checks below cover descent.
  for (const Case& c : cases) EXPECT_EQ(F(c.field)->ClassType(), c.cls) << StringToUtf8(c.field);
  // The "is a" tests other code relies on.
  EXPECT_TRUE(F(u"W")->Is<TStringField>());
  EXPECT_TRUE(F(u"AI")->Is<TIntegerField>());
  EXPECT_TRUE(F(u"CU")->Is<TFloatField>());
  EXPECT_TRUE(F(u"FB")->Is<TBCDField>());
  EXPECT_TRUE(F(u"FB")->Is<TNumericField>());
  EXPECT_TRUE(F(u"DA")->Is<TDateTimeField>());
  EXPECT_TRUE(F(u"WM")->Is<TMemoField>());
  EXPECT_TRUE(F(u"WM")->Is<TBlobField>());
  EXPECT_TRUE(F(u"VB")->Is<TBinaryField>());
  // The 64-bit field does not descend from the 32-bit one, so code that tests for TIntegerField
  // must handle it separately.
  EXPECT_FALSE(F(u"L")->Is<TIntegerField>());
  // A GUID as text has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all.
  EXPECT_EQ(F(u"GU")->GetSize(), 38);
  EXPECT_EQ(F(u"S")->GetSize(), 10);
  EXPECT_EQ(F(u"FL")->GetAlignment(), taRightJustify);
  EXPECT_EQ(F(u"S")->GetAlignment(), taLeftJustify);
  EXPECT_EQ(FindClass(u"TBCDField"), TBCDField::StaticClass())
      << "form resources create fields by class name";
}

// Each row sets a text and names either the text read back or the message of the refusal. BC keeps
// two decimals and rounds exact halves to the even digit, so 12,345 gives 12,34 and 12,355 gives
// 12,36. Strings are cut to the column's 10 characters, which turns "hello world!" into "hello
// worl". A boolean accepts the beginning of its words in either case.
TEST_F(FieldsTest, TextSetAndReadBackPerFieldClass) {
  struct Case {
    const Char* field;
    const Char* text;
    const char* asString;  // or the error message
  } cases[] = {
      {u"I", u"42", "42"},
      {u"I", u" -7 ", "-7"},
      {u"I", u"abc", "'abc' is not a valid integer value for field 'I'"},
      {u"I", u"3000000000",
       "'3000000000' is not a valid value for field 'I'. The allowed range is -2147483648 to 2147483647"},
      {u"SI", u"40000", "'40000' is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {u"WD", u"-1", "'-1' is not a valid value for field 'WD'. The allowed range is 0 to 65535"},
      {u"WD", u"65535", "65535"},
      {u"L", u"9000000000", "9000000000"},
      {u"LW", u"4294967295", "4294967295"},
      {u"LW", u"-1", "'-1' is not a valid value for field 'LW'. The allowed range is 0 to 4294967295"},
      {u"FL", u"12,5", "12,5"},
      {u"FL", u"1E3", "1000"},
      {u"FL", u"abc", "'abc' is not a valid floating point value for field 'FL'"},
      {u"SG", u"0,1", "0,1"},
      {u"CU", u"1234,5", "1234,5"},
      {u"BC", u"12,345", "12,34"},
      {u"BC", u"12,355", "12,36"},
      {u"BC", u"-0,5", "-0,5"},
      {u"BC", u"123456789,5", "BCD overflow"},
      {u"BC", u"abc", "'abc' is not a valid BCD value for field 'BC'"},
      {u"FB", u"1,5", "1,5"},
      {u"BO", u"True", "True"},
      {u"BO", u"f", "False"},
      {u"BO", u"TR", "True"},
      {u"BO", u"yes", "'yes' is not a valid boolean value for field 'BO'"},
      {u"DA", u"04.03.2021", "04.03.2021"},
      {u"DA", u"31.02.2021",
       "Неверная дата «31.02.2021»: такого дня нет в календаре или дата записана не так (нужно ДД.ММ.ГГГГ)."},
      {u"TI", u"13:45:10", "13:45:10"},
      {u"DT", u"04.03.2021 13:45:10", "04.03.2021 13:45:10"},
      {u"DT", u"04.03.2021", "04.03.2021"},
      {u"TS", u"04.03.2021 13:45:10", "04.03.2021 13:45:10"},
      {u"S", u"hello world!", "hello worl"},
      {u"W", u"Привет мир!", "Привет мир"},
      {u"ME", u"Привет, мемо", "Привет, мемо"},
      {u"WM", u"漢字 и кириллица", "漢字 и кириллица"},
      {u"VA", u"anything", "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field) + " <- " + StringToUtf8(c.text));
    // Starts each case from null, so that a refused text can be told from one that was partly
    // taken, and no value is left over from the case before.
    F(c.field)->Clear();
    std::string result;
    try {
      F(c.field)->SetText(c.text);
      result = StringToUtf8(F(c.field)->GetAsString());
    } catch (const Exception& e) {
      result = StringToUtf8(e.Message());
      EXPECT_TRUE(F(c.field)->IsNull()) << "a rejected text leaves the value alone";
    }
    EXPECT_EQ(result, c.asString);
  }
}

// A typed day or hour that the calendar does not have is refused in the user's language, and the field
// keeps what it held: no rollover into the next month, no clamping to the month's last day.
TEST_F(FieldsTest, TextOfADayOrHourThatDoesNotExistIsRefusedAndTheValueKept) {
  // A value with both a date and a time, which none of the texts below would produce, so a changed
  // field is sure to show.
  const TDateTime before = EncodeDate(2025, 3, 10) + EncodeTime(8, 30, 0, 0);
  struct Case {
    const Char* field;
    const Char* text;
    bool refused;
  } cases[] = {
      {u"DA", u"31.02.2026", true},
      {u"DA", u"29.02.2026", true},
      {u"DA", u"30.02.2024", true},
      {u"DA", u"00.01.2026", true},
      {u"DA", u"31.04.2026", true},
      {u"DA", u"29.02.2024", false},
      {u"DA", u"31.12.2026", false},
      {u"TI", u"24:00", true},
      {u"TI", u"12:60", true},
      {u"TI", u"23:59", false},
      {u"DT", u"31.02.2026 10:00", true},
      {u"DT", u"01.02.2026 24:00", true},
      {u"DT", u"28.02.2026 12:00", false},
      {u"TS", u"31.02.2026 10:00", true},
      {u"TS", u"28.02.2026 12:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field) + " <- " + StringToUtf8(c.text));
    TField* f = F(c.field);
    f->SetAsDateTime(before);
    // The date column keeps just the date of this value and the time column just the time, so what
    // to compare with is taken from the field itself.
    const String was = f->GetAsString();
    try {
      f->SetText(c.text);
      // Reached when no exception came, so a case meant to be refused fails here and shows what
      // the text was taken for. The calendar decides: 29.02.2024 exists and 29.02.2026 does not.
      EXPECT_FALSE(c.refused) << "taken as " << StringToUtf8(f->GetAsString());
    } catch (const EConvertError& e) {
      EXPECT_TRUE(c.refused);
      // The message must quote the text as typed, between the same quotation marks.
      EXPECT_NE(e.Message().find(u"«" + String(c.text) + u"»"), String::npos) << StringToUtf8(e.Message());
      // The message must begin with this stem; the ending of the word is left open.
      EXPECT_EQ(e.Message().rfind(u"Неверн", 0), 0u) << StringToUtf8(e.Message());
      EXPECT_EQ(f->GetAsString(), was);
    }
  }
}

TEST_F(FieldsTest, EmptyTextClearsAndNullReadsAsZeros) {
  F(u"S")->SetText(u"");
  EXPECT_FALSE(F(u"S")->IsNull()) << "an empty string is a value of a string field";
  std::pair<const Char*, const Char*> samples[] = {{u"I", u"1"},           {u"FL", u"1,5"},
                                                   {u"CU", u"2"},          {u"BC", u"3,25"},
                                                   {u"DA", u"04.03.2021"}, {u"DT", u"04.03.2021 10:00:00"},
                                                   {u"BO", u"True"},       {u"L", u"7"}};
  for (auto [name, sample] : samples) {
    SCOPED_TRACE(StringToUtf8(name));
    // Sets a real value first, so that the empty text has something to clear.
    F(name)->SetText(sample);
    EXPECT_FALSE(F(name)->IsNull());
    F(name)->SetText(u"");
    EXPECT_TRUE(F(name)->IsNull());
    EXPECT_EQ(F(name)->GetAsString(), u"");
    EXPECT_EQ(F(name)->GetDisplayText(), u"");
    EXPECT_TRUE(VarIsNull(F(name)->GetAsVariant()));
  }
  // The typed reads answer zero or false for null instead of raising an error, so IsNull is what
  // tells a null from a stored zero.
  EXPECT_EQ(F(u"I")->GetAsInteger(), 0);
  EXPECT_EQ(F(u"FL")->GetAsFloat(), 0.0);
  EXPECT_EQ(F(u"CU")->GetAsCurrency(), Currency());
  EXPECT_EQ(F(u"DT")->GetAsDateTime(), 0.0);
  EXPECT_FALSE(F(u"BO")->GetAsBoolean());
}

TEST_F(FieldsTest, AsConversionsBetweenKinds) {
  F(u"I")->SetAsInteger(42);
  EXPECT_EQ(F(u"I")->GetAsString(), u"42");
  EXPECT_EQ(F(u"I")->GetAsFloat(), 42.0);
  EXPECT_EQ(F(u"I")->GetAsCurrency(), Currency(42));
  EXPECT_EQ(F(u"I")->GetAsLargeInt(), 42);
  EXPECT_EQ(BcdToStr(F(u"I")->GetAsBCD()), u"42");
  EXPECT_EQ(VarType(F(u"I")->GetAsVariant()), varInteger);
  // 2.5 becomes 2 here and 3.5 becomes 4 below: exact halves go to the even neighbour, not
  // upwards.
  F(u"I")->SetAsFloat(2.5);
  EXPECT_EQ(F(u"I")->GetAsInteger(), 2) << "halves round to even";
  F(u"I")->SetAsVariant(u"17");
  EXPECT_EQ(F(u"I")->GetAsInteger(), 17);

  F(u"FL")->SetAsFloat(3.5);
  EXPECT_EQ(F(u"FL")->GetAsInteger(), 4);
  // The raw form of a currency counts ten-thousandths, so 35000 is 3.5 and 12345 is 1.2345.
  EXPECT_EQ(F(u"FL")->GetAsCurrency(), Currency::FromRaw(35000));
  F(u"FL")->SetAsCurrency(Currency::FromRaw(12345));
  EXPECT_EQ(F(u"FL")->GetAsString(), u"1,2345");

  F(u"S")->SetAsString(u"123");
  EXPECT_EQ(F(u"S")->GetAsInteger(), 123);
  EXPECT_EQ(F(u"S")->GetAsFloat(), 123.0);
  F(u"S")->SetAsString(u"abc");
  EXPECT_EQ(MessageOf([&] { F(u"S")->GetAsInteger(); }), "'abc' is not a valid integer value");
  // A string field accepts "Yes" as true when read as a boolean, while the boolean field refuses
  // "yes" as input text.
  F(u"S")->SetAsString(u"Yes");
  EXPECT_TRUE(F(u"S")->GetAsBoolean());
  F(u"S")->SetAsBoolean(false);
  // A boolean written to a string field is stored as one letter, not as the word.
  EXPECT_EQ(F(u"S")->GetAsString(), u"F");
  F(u"S")->SetAsDateTime(EncodeDate(2021, 3, 4));
  EXPECT_EQ(F(u"S")->GetAsString(), u"04.03.2021");

  F(u"BO")->SetAsBoolean(true);
  EXPECT_EQ(F(u"BO")->GetAsInteger(), 1);
  EXPECT_EQ(VarType(F(u"BO")->GetAsVariant()), varBoolean);

  F(u"BC")->SetAsCurrency(Currency::FromRaw(123456));
  EXPECT_EQ(F(u"BC")->GetAsString(), u"12,35") << "12.3456 rounds to the field's 2 decimals";
  // The BCD field hands out a currency variant, and the FMTBCD field keeps its own variant type,
  // except that null is a null variant.
  EXPECT_EQ(VarType(F(u"BC")->GetAsVariant()), varCurrency);
  EXPECT_EQ(VarType(F(u"FB")->GetAsVariant()), varNull);
  // StrToBcd takes a decimal point here, while the field's text uses the comma; 1.23456 is rounded
  // to the column's 4 decimals.
  F(u"FB")->SetAsBCD(StrToBcd(u"1.23456"));
  EXPECT_EQ(F(u"FB")->GetAsString(), u"1,2346");
  EXPECT_EQ(VarType(F(u"FB")->GetAsVariant()), varFMTBcd);

  TDateTime moment = EncodeDate(2021, 3, 4) + EncodeTime(13, 45, 10, 0);
  F(u"DT")->SetAsDateTime(moment);
  EXPECT_NEAR(F(u"DT")->GetAsFloat(), moment, 1e-9);
  EXPECT_EQ(VarType(F(u"DT")->GetAsVariant()), varDate);
  EXPECT_EQ(F(u"DT")->GetAsSQLTimeStamp().Hour, 13);
  F(u"DA")->SetAsDateTime(moment);
  EXPECT_EQ(F(u"DA")->GetAsDateTime(), EncodeDate(2021, 3, 4)) << "a date field drops the time";
  F(u"TI")->SetAsDateTime(moment);
  EXPECT_NEAR(F(u"TI")->GetAsDateTime(), EncodeTime(13, 45, 10, 0), 1e-9);
  F(u"TS")->SetAsDateTime(moment);
  EXPECT_EQ(F(u"TS")->GetAsSQLTimeStamp().Year, 2021);
  EXPECT_NEAR(F(u"TS")->GetAsDateTime(), moment, 1e-9);

  F(u"L")->SetAsLargeInt(5000000000LL);
  // 5000000000 does not fit into 32 bits, and the read raises an error rather than returning a
  // cut-off number.
  EXPECT_EQ(MessageOf([&] { F(u"L")->GetAsInteger(); }), "Cannot access field 'L' as type Integer");
  // These pairs have no conversion, and the message names the type that was asked for, not the one
  // the field has.
  EXPECT_EQ(MessageOf([&] { F(u"BO")->GetAsDateTime(); }), "Cannot access field 'BO' as type DateTime");
  EXPECT_EQ(MessageOf([&] { F(u"DA")->GetAsInteger(); }), "Cannot access field 'DA' as type Integer");
  EXPECT_EQ(MessageOf([&] { F(u"BL")->GetAsFloat(); }), "Cannot access field 'BL' as type Float");
}

// A date the server gave back goes back as it came, from year 1 on; what no calendar day is stays out.
TEST_F(FieldsTest, DateFieldsTakeEveryDayFromYearOneAndRefuseTheRest) {
  const TDateTime yearOne = EncodeDate(1, 1, 1);
  F(u"DA")->SetAsDateTime(yearOne);
  EXPECT_EQ(F(u"DA")->GetAsDateTime(), yearOne);
  // The year 99 has to stay the year 99 and not be taken for a short form of 1999.
  const TDateTime beforeHundred = EncodeDate(99, 12, 31) + EncodeTime(12, 0, 0, 0);
  F(u"DT")->SetAsDateTime(beforeHundred);
  EXPECT_EQ(F(u"DT")->GetAsDateTime(), beforeHundred);
  // One day before the first day, one day past the last, and two values that are no day at all.
  // NaN compares false with any limit, so a check that asks whether a value lies outside the range
  // would let it through.
  for (double bad : {yearOne - 1, MaxDateTime + 1, std::nan(""), HUGE_VAL})
    EXPECT_EQ(MessageOf([&] { F(u"DT")->SetAsDateTime(bad); }), "Invalid value for field 'DT'") << bad;
}

// A date and time field takes every moment of the days the server keeps, and its stamp names that day
// and time: a time on 1 January 0001 lies below the day number, as every time before 30.12.1899 does.
TEST_F(FieldsTest, DateTimesTakeEveryMomentFromYearOneAndNameItsStamp) {
  // The days include leap days of the years 4 and 1600, both ends of the range, and 30.12.1899,
  // which is day 0, with a neighbour on each side where the sign changes.
  const struct {
    Word year, month, day;
  } days[] = {{1, 1, 1},      {1, 12, 31},    {4, 2, 29},     {99, 12, 31},  {100, 1, 1},   {1600, 2, 29},
              {1899, 12, 29}, {1899, 12, 30}, {1899, 12, 31}, {2038, 1, 19}, {9999, 12, 31}};
  const struct {
    Word hour, minute, second, msec;
  } times[] = {{0, 0, 0, 0}, {12, 0, 0, 0}, {23, 59, 59, 999}};
  for (const auto& d : days) {
    for (const auto& t : times) {
      // Before day 0 the time counts away from zero: 29.12.1899 12:00 is -1.5. Adding the parts as
      // plain numbers gives -1 + 0.5 = -0.5, which is noon on the next day, so date and time must
      // be combined by this function.
      const TDateTime value = EncodeDateTime(d.year, d.month, d.day, t.hour, t.minute, t.second, t.msec);
      // The stamp's year is signed and the table's is not, and braces do not allow such a
      // narrowing without the cast.
      const TSQLTimeStamp expected{
          static_cast<SmallInt>(d.year), d.month, d.day, t.hour, t.minute, t.second, t.msec};
      for (const Char* name : {u"DT", u"TS"}) {
        F(name)->SetAsDateTime(value);
        EXPECT_EQ(F(name)->GetAsSQLTimeStamp(), expected)
            << StringToUtf8(name) << " " << d.year << "-" << d.month << "-" << d.day << " " << t.hour;
        // The comparison is exact, so the value must come back unchanged even one millisecond
        // before midnight.
        EXPECT_EQ(F(name)->GetAsDateTime(), value) << StringToUtf8(name) << " " << d.year;
      }
      // The same moment held as a variant, followed by the two free functions, so that every route
      // between value and stamp gives the same answer.
      F(u"VA")->SetAsVariant(Variant::FromDate(value));
      EXPECT_EQ(F(u"VA")->GetAsSQLTimeStamp(), expected) << d.year << "-" << d.month << "-" << d.day;
      EXPECT_EQ(DateTimeToSQLTimeStamp(value), expected) << d.year << "-" << d.month << "-" << d.day;
      EXPECT_EQ(SQLTimeStampToDateTime(expected), value) << d.year << "-" << d.month << "-" << d.day;
    }
  }
}

// The typed reads answer what the As* reads answer, and false for null, without a Variant.
TEST_F(FieldsTest, TypedReadsAnswerAsTheAsReads) {
  // The caller owns this buffer, and the view returned by a text read may point into it, so a view
  // is used before the next read with the same buffer.
  std::vector<Char> scratch;
  std::u16string_view text;
  double number = 0;
  Int64 integer = 0;
  for (const Char* name : {u"S", u"W", u"I", u"FL", u"BC", u"FB", u"DT", u"BO"}) {
    SCOPED_TRACE(StringToUtf8(name));
    // Null is reported by the result alone; there is no need to ask IsNull first.
    EXPECT_FALSE(F(name)->ReadNumber(number));
    EXPECT_FALSE(F(name)->ReadText(text, scratch));
  }
  EXPECT_FALSE(F(u"L")->ReadInteger(integer));

  // The half second checks that the typed read loses none of the fraction.
  const TDateTime moment = EncodeDate(2021, 3, 4) + EncodeTime(13, 45, 10, 500);
  F(u"I")->SetAsInteger(-42);
  F(u"SI")->SetAsInteger(-7);
  // The largest value of the column; read as a signed 16-bit number it would come back as -1.
  F(u"WD")->SetAsInteger(65535);
  F(u"L")->SetAsLargeInt(5000000000LL);
  F(u"LW")->SetAsLargeInt(4000000000LL);
  F(u"FL")->SetAsFloat(2.5);
  F(u"SG")->SetAsFloat(0.25);
  F(u"CU")->SetAsCurrency(Currency::FromRaw(12345));
  F(u"BC")->SetAsString(u"3,25");
  F(u"FB")->SetAsBCD(StrToBcd(u"-1.2346"));
  F(u"DT")->SetAsDateTime(moment);
  F(u"DA")->SetAsDateTime(moment);
  F(u"TI")->SetAsDateTime(moment);
  for (const Char* name :
       {u"I", u"SI", u"WD", u"L", u"LW", u"FL", u"SG", u"CU", u"BC", u"FB", u"DT", u"DA", u"TI"}) {
    SCOPED_TRACE(StringToUtf8(name));
    // Stops the test on failure, since number would still hold the previous field's value.
    ASSERT_TRUE(F(name)->ReadNumber(number));
    // An exact comparison, for the BCD columns as well: both reads must arrive at the same double.
    EXPECT_EQ(number, F(name)->GetAsFloat());
  }
  for (const Char* name : {u"I", u"SI", u"WD", u"L", u"LW"}) {
    SCOPED_TRACE(StringToUtf8(name));
    ASSERT_TRUE(F(name)->ReadInteger(integer));
    EXPECT_EQ(integer, F(name)->GetAsLargeInt());
  }
  F(u"BO")->SetAsBoolean(true);
  ASSERT_TRUE(F(u"BO")->ReadInteger(integer));
  EXPECT_EQ(integer, 1);
  ASSERT_TRUE(F(u"BO")->ReadNumber(number));
  EXPECT_EQ(number, 1.0);

  // A string read into the caller's scratch, which keeps its room for the next read.
  F(u"S")->SetAsString(u"Ёлка");
  F(u"W")->SetAsString(u"щука 😀");
  ASSERT_TRUE(F(u"S")->ReadText(text, scratch));
  EXPECT_EQ(String(text), u"Ёлка");
  // Remembers where the buffer lies, so that a new allocation by the next read can be noticed.
  const Char* room = scratch.data();
  ASSERT_TRUE(F(u"W")->ReadText(text, scratch));
  EXPECT_EQ(String(text), u"щука 😀");
  // The second text is longer, 7 UTF-16 units against 4 because the emoji takes two, and still the
  // buffer must not move: the first read has to leave enough room for it.
  EXPECT_EQ(scratch.data(), room);
  // Other kinds give their text.
  ASSERT_TRUE(F(u"I")->ReadText(text, scratch));
  EXPECT_EQ(String(text), u"-42");
}

TEST_F(FieldsTest, DisplayAndEditFormats) {
  // These casts depend on the class each column type makes, which the first test of this fixture
  // checks.
  auto* i = static_cast<TIntegerField*>(F(u"I"));
  i->SetAsInteger(1234567);
  i->SetDisplayFormat(u"#,##0");
  i->SetEditFormat(u"0");
  // The comma in the format asks for grouping; the separator in the result is a no-break space,
  // U+00A0.
  EXPECT_EQ(i->GetDisplayText(), u"1\u00A0234\u00A0567");
  EXPECT_EQ(i->GetText(), u"1234567");

  auto* fl = static_cast<TFloatField*>(F(u"FL"));
  fl->SetAsFloat(2.5);
  EXPECT_EQ(fl->GetDisplayText(), u"2,5");
  fl->SetDisplayFormat(u"#0.00");
  EXPECT_EQ(fl->GetDisplayText(), u"2,50");
  EXPECT_EQ(fl->GetText(), u"2,50") << "without an edit format the display format edits too";
  // Clears the format, so that the currency setting decides the display text.
  fl->SetDisplayFormat(u"");
  fl->SetCurrency(true);
  // The edit text is a plain number with two decimals, while the display text goes through the
  // currency format.
  EXPECT_EQ(fl->GetText(), u"2,50");
  EXPECT_EQ(fl->GetDisplayText(), FloatToStrF(2.5, ffCurrency, 15, 2));

  auto* bc = static_cast<TBCDField*>(F(u"BC"));
  bc->SetAsFloat(1234.5);
  bc->SetDisplayFormat(u"#,##0.00");
  EXPECT_EQ(bc->GetDisplayText(), u"1\u00A0234,50");
  // The display format does not touch GetAsString, which still gives the plain number without
  // grouping or a padded decimal.
  EXPECT_EQ(bc->GetAsString(), u"1234,5");

  auto* dt = static_cast<TDateTimeField*>(F(u"DT"));
  dt->SetAsDateTime(EncodeDate(2021, 3, 4) + EncodeTime(13, 45, 10, 0));
  dt->SetDisplayFormat(u"dd.mm.yyyy hh:nn");
  EXPECT_EQ(dt->GetDisplayText(), u"04.03.2021 13:45");
  // Unlike the float field above, a date and time field without an edit format does not edit in
  // its display format, so the seconds are not lost.
  EXPECT_EQ(dt->GetText(), u"04.03.2021 13:45:10");

  auto* bo = static_cast<TBooleanField*>(F(u"BO"));
  // The true text comes before the semicolon and the false text after it. Input may be just the
  // beginning of a word, and case is ignored, so "н" means Нет.
  bo->SetDisplayValues(u"Да;Нет");
  bo->SetText(u"н");
  EXPECT_EQ(bo->GetDisplayText(), u"Нет");
  bo->SetText(u"ДА");
  EXPECT_TRUE(bo->GetAsBoolean());
  bo->SetDisplayValues(u";Нет");
  bo->SetText(u"");
  EXPECT_TRUE(bo->GetAsBoolean()) << "an empty true text makes empty input mean true";

  F(u"ME")->Clear();
  // A null memo shows its marker in small letters and a filled one in capitals; the content itself
  // comes from GetText.
  EXPECT_EQ(F(u"ME")->GetDisplayText(), u"(memo)");
  F(u"ME")->SetAsString(u"x");
  EXPECT_EQ(F(u"ME")->GetDisplayText(), u"(MEMO)");
  EXPECT_EQ(F(u"ME")->GetText(), u"x");
}

TEST_F(FieldsTest, ValidCharactersPerFieldClass) {
  struct Case {
    const Char* field;
    const Char* accepted;
    const Char* refused;
  } cases[] = {
      {u"I", u"0123456789+-", u",.eEa "}, {u"FL", u"0123456789+-,eE", u".a "},
      {u"BC", u"0123456789+-,", u"eE.a"}, {u"S", u"aZ,. я-", u""},
      {u"DT", u"0123456789.: ", u""},
  };
  // Covers single keystrokes, which is narrower than what SetText takes: the integer field refuses
  // a blank here although it accepts the text " -7 ". The float field takes the comma and the
  // exponent letter, the BCD field just the comma.
  for (const Case& c : cases) {
    for (const Char* p = c.accepted; *p; ++p)
      EXPECT_TRUE(F(c.field)->IsValidChar(*p)) << StringToUtf8(c.field) << " " << StringToUtf8(String(1, *p));
    for (const Char* p = c.refused; *p; ++p)
      EXPECT_FALSE(F(c.field)->IsValidChar(*p))
          << StringToUtf8(c.field) << " " << StringToUtf8(String(1, *p));
  }
}

TEST_F(FieldsTest, TextEventsReplaceFormatting) {
  TField* s = F(u"S");
  String received;
  // Called for both kinds of text, with display telling them apart. It reads through GetAsString
  // because GetText and GetDisplayText would lead back into this handler.
  s->OnGetText = [](TField* f, String& text, bool display) {
    text = (display ? u"<" : u"[") + f->GetAsString() + (display ? u">" : u"]");
  };
  // Takes over the storing of the text entirely. It writes through SetAsString, since SetText
  // would call the handler again.
  s->OnSetText = [&](TField* f, const String& text) {
    received = text;
    f->SetAsString(UpperCase(text));
  };
  s->SetText(u"abc");
  EXPECT_EQ(received, u"abc");
  EXPECT_EQ(s->GetDisplayText(), u"<ABC>");
  EXPECT_EQ(s->GetText(), u"[ABC]");
}

TEST_F(FieldsTest, RangesValidationAndChangeEvents) {
  auto* i = static_cast<TIntegerField*>(F(u"I"));
  i->SetMinValue(1);
  i->SetMaxValue(10);
  EXPECT_EQ(MessageOf([&] { i->SetAsInteger(11); }),
            "'11' is not a valid value for field 'I'. The allowed range is 1 to 10");
  auto* fl = static_cast<TFloatField*>(F(u"FL"));
  // No minimum is set, so the message shows it as 0.
  fl->SetMaxValue(5);
  EXPECT_EQ(MessageOf([&] { fl->SetAsFloat(6.5); }),
            "'6,5' is not a valid value for field 'FL'. The allowed range is 0 to 5");
  auto* bc = static_cast<TBCDField*>(F(u"BC"));
  // The limits of a BCD field are given as text.
  bc->SetMinValue(u"0");
  bc->SetMaxValue(u"100");
  EXPECT_EQ(MessageOf([&] { bc->SetAsFloat(-1); }),
            "'-1' is not a valid value for field 'BC'. The allowed range is 0 to 100");

  // A value inside the range, set before the handlers are attached so that they do not count it.
  i->SetAsInteger(5);
  std::vector<int> validated;
  int changes = 0;
  // While this runs the field reads as the new value, and throwing keeps that value out of the
  // record.
  i->OnValidate = [&](TField* f) {
    validated.push_back(f->GetAsInteger());
    if (f->GetAsInteger() == 7) throw EDatabaseError(u"seven is not allowed");
  };
  i->OnChange = [&](TField*) { ++changes; };
  i->SetAsInteger(6);
  EXPECT_EQ(MessageOf([&] { i->SetAsInteger(7); }), "seven is not allowed");
  EXPECT_EQ(i->GetAsInteger(), 6) << "a value the validator rejects is not stored";
  // The handler saw both 6 and 7, but just 6 was stored, so OnChange ran once: it follows a
  // successful set.
  EXPECT_EQ(validated, (std::vector<int>{6, 7}));
  EXPECT_EQ(changes, 1);
}

TEST_F(FieldsTest, OldCurAndNewValues) {
  // Ends the edit begun by the fixture, so that the value 1 can be stored as the starting point.
  ds_->Post();
  F(u"I")->GetDataSet()->Edit();
  F(u"I")->SetAsInteger(1);
  ds_->Post();
  ds_->Edit();
  F(u"I")->SetAsInteger(2);
  EXPECT_EQ(F(u"I")->GetOldValue().AsInteger(), 1);
  // During the edit the old and the current value are both the posted 1, and just the new value
  // shows the 2.
  EXPECT_EQ(F(u"I")->GetCurValue().AsInteger(), 1);
  EXPECT_EQ(F(u"I")->GetNewValue().AsInteger(), 2);
  EXPECT_TRUE(VarIsNull(F(u"S")->GetOldValue()));
  ds_->Post();
  EXPECT_EQ(F(u"I")->GetOldValue().AsInteger(), 2) << "outside editing the old value is the value";
  ds_->Insert();
  // A record being inserted has no earlier version, so its old value is null.
  EXPECT_TRUE(VarIsNull(F(u"I")->GetOldValue()));
  ds_->Cancel();
}

TEST_F(FieldsTest, BlobsAndBinaryFieldsKeepTheirBytes) {
  // Contains a zero byte and bytes above 127, which would not survive being treated as text.
  TBytes bytes = {0, 1, 2, 255, 0x98};
  auto* blob = static_cast<TBlobField*>(F(u"BL"));
  blob->SetAsBytes(bytes);
  EXPECT_EQ(blob->GetAsBytes(), bytes);
  EXPECT_EQ(blob->GetBlobSize(), 5);
  EXPECT_TRUE(blob->GetModified());
  EXPECT_EQ(blob->GetDisplayText(), u"(BLOB)");

  TMemoryStream out;
  blob->SaveToStream(&out);
  EXPECT_EQ(out.GetSize(), 5);
  TBytesStream in(TBytes{9, 8, 7});
  // The memo takes the bytes from the stream as they are, without any text conversion.
  static_cast<TBlobField*>(F(u"ME"))->LoadFromStream(&in);
  EXPECT_EQ(F(u"ME")->GetAsBytes(), (TBytes{9, 8, 7}));

  F(u"WM")->SetAsString(u"ab");
  EXPECT_EQ(F(u"WM")->GetAsBytes(), (TBytes{'a', 0, 'b', 0})) << "wide memos hold UTF-16LE";

  // The caller owns the stream that CreateBlobStream returns. Opened with bmRead, it refuses to
  // write.
  std::unique_ptr<TStream> reader(ds_->CreateBlobStream(blob, bmRead));
  EXPECT_EQ(reader->ReadAllBytes(), bytes);
  EXPECT_THROW(reader->Write("x", 1), EStreamError);

  F(u"BY")->SetAsBytes({1, 2});
  EXPECT_EQ(F(u"BY")->GetAsBytes(), (TBytes{1, 2, 0, 0})) << "fixed-size bytes are padded";
  F(u"VB")->SetAsBytes({1, 2, 3});
  // The variable-size column keeps the 3 bytes as its length and does not pad them to 8.
  EXPECT_EQ(F(u"VB")->GetAsBytes(), (TBytes{1, 2, 3}));

  ds_->Post();
  EXPECT_EQ(blob->GetAsBytes(), bytes) << "posted blobs stay";
  // After Post the dataset is browsing, so the set is refused because of the dataset's state.
  EXPECT_EQ(MessageOf([&] { blob->SetAsBytes({1}); }), "Dataset not in edit or insert mode");
  blob->SetReadOnly(true);
  // Back in edit state, so that the refusal below comes from the field's own read-only setting and
  // not from the dataset.
  ds_->Edit();
  EXPECT_EQ(MessageOf([&] { blob->Clear(); }), "Field 'BL' cannot be modified");
}

TEST_F(FieldsTest, ReadingWithoutADataSetSaysSo) {
  TIntegerField loose(nullptr);
  loose.SetFieldName(u"Loose");
  EXPECT_EQ(MessageOf([&] { loose.GetAsInteger(); }), "Field 'Loose' has no dataset");
  // An integer field has no size to set, so 5 is refused; a string field has one, but refuses a
  // negative size.
  EXPECT_EQ(MessageOf([&] { loose.SetSize(5); }), "Invalid field size");
  TStringField str(nullptr);
  EXPECT_EQ(MessageOf([&] { str.SetSize(-1); }), "Invalid field size");
}

TEST(FieldListTest, NamesMustBeUniqueAndPresent) {
  TComponent owner(nullptr);
  auto* ds = new TTestDataSet(&owner);
  ds->SetName(u"Table1");
  auto* a = new TIntegerField(&owner);
  a->SetFieldName(u"A");
  a->SetDataSet(ds);
  auto* dup = new TIntegerField(&owner);
  // Differs from the first name in case alone, which still counts as a duplicate; the message
  // repeats the name as it was given.
  dup->SetFieldName(u"a");
  EXPECT_EQ(MessageOf([&] { dup->SetDataSet(ds); }), "Table1: Duplicate field name 'a'");
  auto* unnamed = new TIntegerField(&owner);
  EXPECT_EQ(MessageOf([&] { unnamed->SetDataSet(ds); }), "Table1: Field name missing");
  // The refused fields have left nothing behind in the list.
  EXPECT_EQ(ds->GetFieldCount(), 1);
  EXPECT_EQ(MessageOf([&] { ds->Open(); }), "Table1: Field 'A' not found")
      << "a persistent field needs its column";
  EXPECT_FALSE(ds->GetActive());
  // The column now exists but has the wrong type, so the open gets further than before and fails
  // on the mismatch.
  ds->GetFieldDefs()->Add(u"A", ftString, 5);
  EXPECT_EQ(MessageOf([&] { ds->Open(); }),
            "Table1: Type mismatch for field 'A', expecting: Integer actual: String");
  // Removes the string column, since a second column with the same name would be added otherwise.
  ds->GetFieldDefs()->Clear();
  ds->GetFieldDefs()->Add(u"A", ftLargeint);
  ds->Open();
  EXPECT_TRUE(ds->GetActive()) << "a persistent integer field binds to any integer column";
  // This field also has a duplicate name, but the open dataset is what gets reported.
  EXPECT_EQ(MessageOf([&] { dup->SetDataSet(ds); }),
            "Table1: Cannot perform this operation on an open dataset");
  ds->Close();
  // Deleted directly, without detaching it first: the field takes itself out of the dataset's
  // list.
  delete a;
  EXPECT_EQ(ds->GetFieldCount(), 0) << "a freed field leaves its dataset";
}

TEST(FieldListTest, FieldsFromAFormResourceBindToTheirDataSet) {
  const char* text =
      "object Form1: TComponent\n"
      "  object Table1: TTestDataSet\n"
      "    object Table1ID: TIntegerField\n"
      "      FieldName = 'ID'\n"
      "      DisplayLabel = 'Код'\n"
      "    end\n"
      "    object Table1NAME: TStringField\n"
      "      FieldName = 'NAME'\n"
      "      Size = 30\n"
      "      Required = True\n"
      "    end\n"
      "  end\n"
      "end\n";
  // The reader creates components by class name, so the test dataset's class has to be registered
  // before the resource is read.
  RegisterClass(TTestDataSet::StaticClass());
  TStringStream input(Utf8ToString(text), TEncoding::UTF8());
  TMemoryStream binary;
  ObjectTextToBinary(&input, &binary);
  // Writing left the position at the end of the stream, and reading has to start from the front.
  binary.SetPosition(0);
  TComponent form(nullptr);
  binary.ReadComponent(&form);
  auto* table = dynamic_cast<TTestDataSet*>(form.FindComponent(u"Table1"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetFieldCount(), 2);
  TField* name = table->FieldByName(u"NAME");
  // The field stands inside Table1 in the text, but its owner is the form, the root being read.
  // The nesting decides which dataset it belongs to.
  EXPECT_EQ(name->GetOwner(), &form);
  EXPECT_EQ(name->GetSize(), 30);
  EXPECT_TRUE(name->GetRequired());
  EXPECT_EQ(table->FieldByName(u"ID")->GetDisplayLabel(), u"Код");
  // The resource brought fields but no columns, so the columns are defined here before opening.
  table->GetFieldDefs()->Add(u"ID", ftInteger);
  table->GetFieldDefs()->Add(u"NAME", ftString, 30);
  table->GetFieldDefs()->Add(u"EXTRA", ftString, 30);
  table->AddRow({1, u"one", u"extra"});
  table->Open();
  // Three columns but two fields: EXTRA gets no default field because the dataset already has
  // persistent ones.
  EXPECT_EQ(table->GetFieldCount(), 2) << "persistent fields take precedence over the columns";
  EXPECT_EQ(table->FieldByName(u"NAME")->GetAsString(), u"one");
}

}  // namespace
