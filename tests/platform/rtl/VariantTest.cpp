// Variant kinds, type tests and names, Empty against Null, and the conversions between kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/platform/rtl/VariantTestSupport.h"

namespace {

// A pointer or 8-bit text must never slip in as a Boolean or as guessed text.
static_assert(!std::is_constructible_v<Variant, const char*>);
// C++ converts any object pointer to bool implicitly, so a plain bool constructor would let these
// through and store True for a non-null address.
static_assert(!std::is_constructible_v<Variant, void*>);
static_assert(!std::is_constructible_v<Variant, int*>);
// nullptr needs its own check, because it converts to any pointer type and a const Char* parameter
// would accept it.
static_assert(!std::is_constructible_v<Variant, std::nullptr_t>);
static_assert(std::is_constructible_v<Variant, const Char*>);
// std::vector moves elements while growing only if the move cannot throw, and copies them
// otherwise.
static_assert(std::is_nothrow_move_constructible_v<Variant>);
// `a[i] = x` must not compile: it would assign to a copy of the element.
static_assert(!std::is_assignable_v<Variant, int>);
// A bare Variant as the first argument stands for a temporary on the left of the assignment, while
// Variant& in the next check stands for a named variable, which must stay assignable.
static_assert(!std::is_assignable_v<Variant, const Variant&>);
static_assert(std::is_assignable_v<Variant&, int>);

// The time parts default to midnight, so a date alone is enough: FullStamp(2024, 1, 15) is
// 15.01.2024 00:00:00.
TSQLTimeStamp FullStamp(SmallInt y, Word m, Word d, Word h = 0, Word n = 0, Word s = 0) {
  TSQLTimeStamp ts;
  ts.Year = y, ts.Month = m, ts.Day = d, ts.Hour = h, ts.Minute = n, ts.Second = s;
  return ts;
}

// The C++ type of each initializer selects the constructor, so the casts in the table matter: a
// bare 5 is an int and gives varInteger, while Byte(5) gives varByte. Some types share a kind:
// Extended is held as varDouble, and a single Char becomes varUString.
TEST(Variant, EachCppTypeGivesItsKind) {
  int object = 0;
  const struct {
    Variant value;
    TVarType type;
  } cases[] = {
      {Variant(), varEmpty},
      {Variant::Null(), varNull},
      {Null(), varNull},
      {Unassigned(), varEmpty},
      {5, varInteger},
      {Int64(5), varInt64},
      {SmallInt(5), varSmallint},
      {ShortInt(5), varShortInt},
      {Byte(5), varByte},
      {Word(5), varWord},
      {LongWord(5), varLongWord},
      {UInt64(5), varUInt64},
      {1.5f, varSingle},
      {1.5, varDouble},
      {Extended(1.5), varDouble},
      {true, varBoolean},
      {u"abc", varUString},
      {String(u"abc"), varUString},
      {Char(u'Ж'), varUString},
      {StringToAnsi(u"abc"), varString},
      {Currency(1.5), varCurrency},
      {StrToBcd(u"1.5"), varFMTBcd},
      {FullStamp(2024, 1, 15), varSQLTimeStamp},
      {TSQLTimeStampOffset{}, varSQLTimeStampOffset},
      {Variant::FromDate(45000), varDate},
      {VarFromDateTime(45000), varDate},
      {Variant::FromError(3), varError},
      {Variant::FromObject(&object), varObject},
      {VarArrayOf({1, 2}), varArray | varVariant},
      {VarArrayOfBytes({1, 2}), varArray | varByte},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing row by its kind and value, since all rows share this
    // line.
    EXPECT_EQ(VarType(c.value), c.type) << testing::PrintToString(c.value);
    EXPECT_EQ(VarIsType(c.value, c.type), true);
  }
}

// An array kind is its element kind with the varArray bit set, and is named "Array " plus the
// element's name. A number that is no known kind comes out as a dollar sign and four hex digits,
// as 0x007F does in the last row.
TEST(Variant, TypeNamesAreTheClassLibrarys) {
  const struct {
    TVarType type;
    const char* name;
  } cases[] = {
      {varEmpty, "Empty"},
      {varNull, "Null"},
      {varSmallint, "Smallint"},
      {varInteger, "Integer"},
      {varSingle, "Single"},
      {varDouble, "Double"},
      {varCurrency, "Currency"},
      {varDate, "Date"},
      {varOleStr, "OleStr"},
      {varError, "Error"},
      {varBoolean, "Boolean"},
      {varVariant, "Variant"},
      {varShortInt, "ShortInt"},
      {varByte, "Byte"},
      {varWord, "Word"},
      {varLongWord, "LongWord"},
      {varInt64, "Int64"},
      {varUInt64, "UInt64"},
      {varString, "String"},
      {varUString, "UnicodeString"},
      {varArray | varVariant, "Array Variant"},
      {varArray | varByte, "Array Byte"},
      {0x007F, "$007F"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(VarTypeAsText(c.type)), c.name);
}

// In these rows a value is numeric exactly when it is ordinal or floating. Boolean counts as
// ordinal, and Currency and BCD count as floating although they hold decimals. A null object
// reference is clear, but Null is not.
TEST(Variant, ClassificationFollowsTheClassLibrary) {
  int object = 0;
  const struct {
    Variant value;
    // The flags in each row are positional, so their order here must match the order of the
    // columns in the table.
    bool ordinal, floating, numeric, str, array, clear;
  } cases[] = {
      {Variant(), false, false, false, false, false, true},
      {Null(), false, false, false, false, false, false},
      {5, true, false, true, false, false, false},
      {UInt64(5), true, false, true, false, false, false},
      {true, true, false, true, false, false, false},
      {1.5, false, true, true, false, false, false},
      {1.5f, false, true, true, false, false, false},
      {Currency(1), false, true, true, false, false, false},
      {StrToBcd(u"1"), false, true, true, false, false, false},
      {Variant::FromDate(1), false, false, false, false, false, false},  // a date is not a number
      {u"5", false, false, false, true, false, false},
      {StringToAnsi(u"5"), false, false, false, true, false, false},
      {VarArrayOf({1}), false, false, false, false, true, false},
      {Variant::FromObject(nullptr), false, false, false, false, false, true},
      {Variant::FromObject(&object), false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.value));
    EXPECT_EQ(VarIsOrdinal(c.value), c.ordinal);
    EXPECT_EQ(VarIsFloat(c.value), c.floating);
    EXPECT_EQ(VarIsNumeric(c.value), c.numeric);
    EXPECT_EQ(VarIsStr(c.value), c.str);
    EXPECT_EQ(VarIsArray(c.value), c.array);
    EXPECT_EQ(VarIsClear(c.value), c.clear);
  }
}

// Walks one Empty and one Null through the type tests, text, casts, arithmetic and comparison, so
// that a change which merges the two in one place fails here.
TEST(Variant, EmptyAndNullStayDistinctEverywhere) {
  const Variant empty, null = Null();
  EXPECT_TRUE(VarIsEmpty(empty));
  EXPECT_FALSE(VarIsNull(empty));
  EXPECT_TRUE(VarIsNull(null));
  EXPECT_FALSE(VarIsEmpty(null));
  EXPECT_TRUE(VarIsEmptyOrNull(empty));
  EXPECT_TRUE(VarIsEmptyOrNull(null));
  EXPECT_FALSE(VarIsClear(null));

  // Both read as "" through VarToStr, but only Empty converts to a number.
  EXPECT_EQ(VarToStr(empty), u"");
  EXPECT_EQ(VarToStr(null), u"");
  // The default replaces Null alone; Empty keeps its own text in the next check.
  EXPECT_EQ(VarToStrDef(null, u"нет"), u"нет");
  EXPECT_EQ(VarToStrDef(empty, u"нет"), u"");
  EXPECT_EQ(empty.AsInteger(), 0);
  EXPECT_EQ(empty.AsString(), u"");
  EXPECT_FALSE(empty.AsBoolean());
  EXPECT_EQ(empty.AsDateTime(), 0);
  // The accessor's message names Null as the source kind and the accessor's own kind as the
  // target.
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([&] { null.AsInteger(); }),
            "Could not convert variant of type (Null) into type (Integer)");
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([&] { null.AsString(); }),
            "Could not convert variant of type (Null) into type (UnicodeString)");
  EXPECT_THROW(VarToDateTime(null), EVariantTypeCastError);

  // Arithmetic: Empty is a zero, Null swallows everything.
  EXPECT_EQ(KindAndText(empty + 5), "Integer 5");
  // Beside text, Empty acts as empty text and not as the number 0, so no digit appears in the
  // result.
  EXPECT_EQ(KindAndText(empty + u"ab"), "UnicodeString ab");
  EXPECT_EQ(VarType(empty + empty), varEmpty);
  // Null wins over Empty too, as the next line shows, so the result of a sum with Null in it is
  // Null and never a number.
  EXPECT_EQ(VarType(null + 5), varNull);
  EXPECT_EQ(VarType(null + empty), varNull);

  // Comparison: each equals only itself.
  EXPECT_TRUE(empty == empty);
  EXPECT_TRUE(null == null);
  EXPECT_FALSE(empty == null);
  EXPECT_TRUE(empty != null);
  // The result is "not equal" in both directions, not less or greater, so neither of the two sorts
  // before the other.
  EXPECT_EQ(VarCompareValue(empty, null), vrNotEqual);
  EXPECT_EQ(VarCompareValue(null, empty), vrNotEqual);

  // Empty and Null may be cast into each other, whereas an ordinary value may not become Null: the
  // table further down expects a cast error for 5 to varNull.
  EXPECT_EQ(VarType(VarAsType(empty, varNull)), varNull);
  EXPECT_EQ(VarType(VarAsType(null, varEmpty)), varEmpty);
}

// These two share the type column with real kinds, so their values must differ from any kind a
// conversion can return, or CheckConversions would take the wrong branch.
constexpr TVarType kCast = 0xFFF1;      // EVariantTypeCastError expected
constexpr TVarType kOverflow = 0xFFF2;  // EVariantOverflowError expected

// One row of a conversion table. A row that expects an exception leaves the text out, because
// CheckConversions reads it only after a successful cast.
struct ConversionCase {
  Variant from;
  TVarType to;
  // Kept apart from the requested kind because the two can differ: Null cast to varVariant is
  // still varNull.
  TVarType type;  // of the result, or kCast / kOverflow
  const char* text = "";
};

// Runs each row through VarAsType and expects either the named exception or a result with the
// right kind and text. A mismatch is reported and the loop goes on, but an exception in a row that
// expects a value ends the test, leaving later rows unchecked.
void CheckConversions(const std::vector<ConversionCase>& cases) {
  for (const auto& c : cases) {
    // Labels a failure with its row, for example "Integer(300) -> Byte".
    SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + Utf8(VarTypeAsText(c.to)));
    if (c.type == kCast) {
      EXPECT_THROW(VarAsType(c.from, c.to), EVariantTypeCastError);
    } else if (c.type == kOverflow) {
      EXPECT_THROW(VarAsType(c.from, c.to), EVariantOverflowError);
    } else {
      const Variant r = VarAsType(c.from, c.to);
      EXPECT_EQ(VarType(r), c.type);
      // The text goes through VarToStr and so through the current format settings, which is why
      // the tables expect a decimal comma and day.month.year.
      EXPECT_EQ(Utf8(VarToStr(r)), c.text);
    }
  }
}

// A number outside the target's range must raise the overflow error rather than wrap: 300 and -1
// do not fit a Byte. NaN to an integer is an overflow too. A number cast to a date counts days
// from 30.12.1899, so 42 is 10.02.1900.
TEST(VariantConversion, NumbersToEveryKind) {
  CheckConversions({
      {42, varByte, varByte, "42"},
      {300, varByte, kOverflow},
      {-1, varByte, kOverflow},
      {-1, varWord, kOverflow},
      {40000, varSmallint, kOverflow},
      {-5, varShortInt, varShortInt, "-5"},
      {42, varDouble, varDouble, "42"},
      {42, varUString, varUString, "42"},
      {42, varString, varString, "42"},
      {42, varBoolean, varBoolean, "True"},
      {0, varBoolean, varBoolean, "False"},
      {42, varDate, varDate, "10.02.1900"},
      {42, varCurrency, varCurrency, "42"},
      {42, varFMTBcd, varFMTBcd, "42"},
      {Int64(5000000000), varInteger, kOverflow},
      {Int64(5000000000), varDouble, varDouble, "5000000000"},
      {std::numeric_limits<UInt64>::max(), varInt64, kOverflow},
      {std::numeric_limits<UInt64>::max(), varUInt64, varUInt64, "18446744073709551615"},
      {LongWord(4000000000u), varInt64, varInt64, "4000000000"},
      {LongWord(4000000000u), varInteger, kOverflow},
      // Floats round to integers halves to even.
      {2.5, varInteger, varInteger, "2"},
      {3.5, varInteger, varInteger, "4"},
      {-2.5, varInteger, varInteger, "-2"},
      {2.5, varUString, varUString, "2,5"},
      {1e10, varInteger, kOverflow},
      {1e10, varInt64, varInt64, "10000000000"},
      {std::nan(""), varInteger, kOverflow},
      {1e300, varSingle, kOverflow},
      {1e300, varCurrency, kOverflow},
      {0.1, varCurrency, varCurrency, "0,1"},
      {0.1, varFMTBcd, varFMTBcd, "0,1"},
      // A Single shows the digits it holds; as a Double its binary value is kept exactly.
      {0.1f, varUString, varUString, "0,1"},
      {0.1f, varFMTBcd, varFMTBcd, "0,1"},
      {0.1f, varDouble, varDouble, "0,100000001490116"},
      {Currency(12.3456), varInteger, varInteger, "12"},
      {Currency(2.5), varInteger, varInteger, "2"},
      {Currency(12.3456), varUString, varUString, "12,3456"},
      {Currency(12.3456), varDouble, varDouble, "12,3456"},
      {Currency(12.3456), varFMTBcd, varFMTBcd, "12,3456"},
      {StrToBcd(u"123.45"), varInteger, varInteger, "123"},
      {StrToBcd(u"123.45"), varDouble, varDouble, "123,45"},
      {StrToBcd(u"123.45"), varCurrency, varCurrency, "123,45"},
      {StrToBcd(u"123.45"), varBoolean, varBoolean, "True"},
      {StrToBcd(u"123.45"), varUString, varUString, "123,45"},
      {StrToBcd(u"12345678901234567890123456789"), varCurrency, kOverflow},
      {StrToBcd(u"12345678901234567890123456789"), varInt64, kOverflow},
      // True is -1, as the class library stores it.
      {true, varInteger, varInteger, "-1"},
      {true, varDouble, varDouble, "-1"},
      {true, varCurrency, varCurrency, "-1"},
      {true, varUString, varUString, "True"},
      {false, varUString, varUString, "False"},
  });
}

// Text that reads as a number too large for the target is an overflow, and text that is no number
// at all is a cast error: "300" to varByte against "abc" to varInteger. A fraction is rounded with
// halves going to even, so "1,5" and "2,5" both give 2. The words True and False convert to
// integers as -1 and 0.
TEST(VariantConversion, TextToEveryKindThroughTheLocale) {
  CheckConversions({
      {u"12", varInteger, varInteger, "12"},
      {u" 12", varInteger, varInteger, "12"},
      {u"12", varByte, varByte, "12"},
      {u"300", varByte, kOverflow},
      {u"99999999999", varInteger, kOverflow},
      {u"99999999999", varInt64, varInt64, "99999999999"},
      {u"1,5", varDouble, varDouble, "1,5"},
      {u"1,5", varInteger, varInteger, "2"},
      {u"2,5", varInteger, varInteger, "2"},
      {u"1,5", varCurrency, varCurrency, "1,5"},
      {u"1,5", varFMTBcd, varFMTBcd, "1,5"},
      {u"1000000000000000", varCurrency, kOverflow},
      {u"1000000000000000000000", varInt64, kOverflow},
      {u"12", varBoolean, varBoolean, "True"},
      {u"0", varBoolean, varBoolean, "False"},
      {u"true", varBoolean, varBoolean, "True"},
      {u"False", varInteger, varInteger, "0"},
      {u"True", varInteger, varInteger, "-1"},
      {u"15.03.2023", varDate, varDate, "15.03.2023"},
      {u"15.03.2023 12:00", varDate, varDate, "15.03.2023 12:00:00"},
      {u"15.01.2024 10:30:00", varSQLTimeStamp, varSQLTimeStamp, "15.01.2024 10:30:00"},
      {u"abc", varInteger, kCast},
      {u"abc", varDouble, kCast},
      {u"abc", varCurrency, kCast},
      {u"abc", varBoolean, kCast},
      {u"abc", varDate, kCast},
      {u"abc", varFMTBcd, kCast},
      {u"abc", varSQLTimeStamp, kCast},
      {u"", varInteger, kCast},
      {u"abc", varUString, varUString, "abc"},
      {u"абв", varString, varString, "абв"},
      {u"abc", varOleStr, varOleStr, "abc"},
      {StringToAnsi(u"7"), varInteger, varInteger, "7"},
      {StringToAnsi(u"Ёж"), varUString, varUString, "Ёж"},
  });
}

// A date is a count of days with the time as a fraction, so 10:30 is 10.5 / 24 = 0.4375 and the
// stamp below becomes 45306.4375. A date converts to Boolean, but a stamp does not.
TEST(VariantConversion, DatesStampsAndTheKindsThatConvertToNothing) {
  int object = 0;
  // Noon on 15.03.2023. Cast to an integer it gives 45000 by halves-to-even rounding and by
  // truncation alike, so that row does not tell the two apart.
  const Variant date = Variant::FromDate(45000.5);
  const Variant stamp = FullStamp(2024, 1, 15, 10, 30);
  CheckConversions({
      {date, varUString, varUString, "15.03.2023 12:00:00"},
      {date, varDouble, varDouble, "45000,5"},
      {date, varInteger, varInteger, "45000"},
      {date, varSQLTimeStamp, varSQLTimeStamp, "15.03.2023 12:00:00"},
      {date, varBoolean, varBoolean, "True"},
      {stamp, varDate, varDate, "15.01.2024 10:30:00"},
      {stamp, varDouble, varDouble, "45306,4375"},
      {stamp, varUString, varUString, "15.01.2024 10:30:00"},
      {stamp, varBoolean, kCast},
      {Variant::FromError(5), varInteger, kCast},
      {Variant::FromError(5), varUString, kCast},
      {Variant::FromObject(&object), varInteger, kCast},
      {Variant::FromObject(&object), varUString, kCast},
      {VarArrayOf({1}), varUString, kCast},
      {VarArrayOf({1}), varInteger, kCast},
      {5, varArray | varVariant, kCast},
      {5, varNull, kCast},
      {5, varUnknown, kCast},
      {Null(), varInteger, kCast},
      {Null(), varDate, kCast},
      {Null(), varUString, kCast},
      {Null(), varNull, varNull, ""},
      {Null(), varVariant, varNull, ""},
      {Variant(), varInteger, varInteger, "0"},
      {Variant(), varUString, varUString, ""},
      {Variant(), varDate, varDate, "30.12.1899"},
      {Variant(), varFMTBcd, varFMTBcd, "0"},
  });
  // A cast to the value's own kind succeeds and keeps the error code, though casts of an error to
  // other kinds in the table fail.
  EXPECT_EQ(VarAsType(Variant::FromError(5), varError).AsError(), 5);
  // An unknown kind number raises a different exception from a known kind that the value cannot
  // become.
  EXPECT_THROW(VarAsType(5, 0x007F), EVariantBadVarTypeError);
  EXPECT_EQ(Variant::FromObject(&object).AsObject(), &object);
  // AsObject reads Null as a null pointer, unlike AsInteger and AsString, which throw on it.
  EXPECT_EQ(Null().AsObject(), nullptr);
}

// Pins the wording: the source kind comes first and the target second, both spelled as
// VarTypeAsText spells them. Accessors, VarToStr and VarAsType must produce the same sentences.
TEST(VariantConversion, ErrorsNameBothKinds) {
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { Variant(u"abc").AsDouble(); }),
            "Could not convert variant of type (UnicodeString) into type (Double)");
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { VarToStr(VarArrayOf({1})); }),
            "Could not convert variant of type (Array Variant) into type (UnicodeString)");
  EXPECT_EQ(MessageOf<EVariantTypeCastError>([] { Variant(StringToAnsi(u"x")).AsInteger(); }),
            "Could not convert variant of type (String) into type (Integer)");
  EXPECT_EQ(MessageOf<EVariantOverflowError>([] { Variant(1e10).AsInteger(); }),
            "Overflow while converting variant of type (Double) into type (Integer)");
  EXPECT_EQ(MessageOf<EVariantOverflowError>([] { VarAsType(300, varByte); }),
            "Overflow while converting variant of type (Integer) into type (Byte)");
}

TEST(VariantConversion, AccessorsAgreeWithTheCasts) {
  // 1.25 is exact in binary as both Double and Single, so the checks below can compare for plain
  // equality.
  const Variant text = u"1,25";
  EXPECT_EQ(text.AsDouble(), 1.25);
  EXPECT_EQ(text.AsSingle(), 1.25f);
  EXPECT_EQ(text.AsCurrency(), Currency(1.25));
  EXPECT_EQ(text.AsInteger(), 1);
  EXPECT_EQ(text.AsInt64(), 1);
  EXPECT_EQ(BcdToStr(text.AsBcd()), u"1,25");
  EXPECT_EQ(Variant(UInt64(7)).AsUInt64(), 7u);
  // A negative value must fail, not wrap round to 18446744073709551609.
  EXPECT_THROW(Variant(Int64(-7)).AsUInt64(), EVariantOverflowError);
}

TEST(VariantConversion, TextFollowsTheCurrentFormatSettings) {
  // Starts from a copy of the current settings, so that the decimal separator is the one thing
  // that differs.
  TFormatSettings dot = FormatSettings;
  dot.DecimalSeparator = u'.';
  // Other tests in the same program expect a comma, so the change must not outlive this test.
  TFormatSettingsGuard guard(dot);
  EXPECT_EQ(VarToStr(2.5), u"2.5");
  EXPECT_EQ(Variant(u"1.5").AsDouble(), 1.5);
  // The separator is strict: once it is a point, a comma is refused rather than accepted as an
  // alternative.
  EXPECT_THROW(Variant(u"1,5").AsDouble(), EVariantTypeCastError);
}

// The last two arguments are the precision and the scale, so 123,456 with a scale of 2 becomes
// 123,46. Without them, -0.5 keeps its own digits. Text given to VarFMTBcdCreate is read with the
// locale's comma, while StrToBcd here takes a point.
TEST(VariantFMTBcd, CreatesRescaledExactDecimals) {
  const Variant b = VarFMTBcdCreate(u"123,456", 10, 2);
  EXPECT_TRUE(VarIsFMTBcd(b));
  EXPECT_EQ(VarToStr(b), u"123,46");
  EXPECT_EQ(VarToStr(VarFMTBcdCreate(1.125, 18, 2)), u"1,12");  // halves to even
  EXPECT_EQ(VarToStr(VarFMTBcdCreate(StrToBcd(u"-0.5"))), u"-0,5");
  EXPECT_EQ(BcdToStr(VarToBcd(Int64(-9000000000))), u"-9000000000");
  // The largest UInt64 fits neither an Int64 nor a Double exactly, so a detour through either
  // would change the digits.
  EXPECT_EQ(BcdToStr(VarToBcd(std::numeric_limits<UInt64>::max())), u"18446744073709551615");
  // Creating from bad text raises EConvertError, whereas casting the same text with VarAsType
  // raises EVariantTypeCastError.
  EXPECT_THROW(VarFMTBcdCreate(u"abc", 10, 2), EConvertError);
}

// A date to the microsecond keeps its count through copies, where its double may stand for several
// (forty at 9999) and near the calendar's ends would leave the day; arithmetic gives a plain date.
TEST(VariantDateMicros, CarriesTheExactMicrosecondAndStaysOnItsDay) {
  const struct {
    Word year, month, day;
  } days[] = {{1, 1, 1}, {99, 12, 31}, {1899, 12, 29}, {2079, 6, 6}, {2100, 6, 15}, {9999, 12, 31}};
  // The first microsecond after midnight, 13:45:12.345677, and the last microsecond of the day,
  // where rounding to a double could spill into the next day.
  const Int64 times[] = {1, 49512345677, kMicrosPerDay - 1};
  for (const auto& d : days) {
    for (const Int64 time : times) {
      // The day number becomes an integer before the multiplication, so the count never passes
      // through a double. Days before 30.12.1899 are negative while the time is still added
      // forwards: 29.12.1899 is day -1, and its first time gives -kMicrosPerDay + 1.
      const Int64 micros = static_cast<Int64>(EncodeDate(d.year, d.month, d.day)) * kMicrosPerDay + time;
      const Variant v = VarFromDateTimeMicros(micros);
      const Variant copy = v;
      EXPECT_EQ(VarType(copy), varDate);
      EXPECT_EQ(VarToDateTimeMicros(copy), micros) << d.year << " " << time;
      // A cast to the same kind must carry the exact count along, not rebuild it from the double.
      EXPECT_EQ(VarToDateTimeMicros(VarAsType(copy, varDate)), micros) << d.year << " " << time;
      // trunc cuts towards zero, so a moment on day -1 must be a double above -2 and at most -1;
      // floor would name the day before.
      EXPECT_EQ(std::trunc(VarToDateTime(copy)), EncodeDate(d.year, d.month, d.day)) << d.year << " " << time;
      EXPECT_EQ(VarToDateTime(copy), MicrosToDateTime(micros));
      // Neighbours stay apart even where their doubles are one.
      EXPECT_TRUE(VarFromDateTimeMicros(micros - 1) < v) << d.year << " " << time;
      // For the last time of the day, micros + 1 is already the next midnight, so this also checks
      // that the two sides of a day's end differ.
      EXPECT_FALSE(VarSameValue(VarFromDateTimeMicros(micros + 1), v)) << d.year << " " << time;
      Int64 carried = 0;
      // Adding even zero gives up the exact count, and VarDateTimeMicros then returns false. The
      // same goes for a date rebuilt from its double on the next line.
      EXPECT_FALSE(VarDateTimeMicros(v + 0, carried));
      EXPECT_FALSE(VarDateTimeMicros(VarFromDateTime(VarToDateTime(v)), carried));
    }
  }
}

TEST(VariantSQLTimeStamp, CreatesAndConvertsBothWays) {
  // The cast picks the date overload; a bare literal would be a Double.
  const Variant fromDate = VarSQLTimeStampCreate(TDateTime(45306.4375));
  EXPECT_TRUE(VarIsSQLTimeStamp(fromDate));
  EXPECT_EQ(VarToSQLTimeStamp(fromDate), FullStamp(2024, 1, 15, 10, 30));
  // 0.4375 is 7/16, exact in binary, so the round trip through the stamp can be compared without a
  // tolerance.
  EXPECT_EQ(VarToDateTime(fromDate), 45306.4375);
  EXPECT_EQ(VarToSQLTimeStamp(VarSQLTimeStampCreate(u"15.01.2024 10:30:00")), FullStamp(2024, 1, 15, 10, 30));
  // As with BCD, the creating function raises EConvertError for bad text, and the conversion on
  // the next line raises the variant cast error.
  EXPECT_THROW(VarSQLTimeStampCreate(u"abc"), EConvertError);
  EXPECT_THROW(VarToSQLTimeStamp(u"abc"), EVariantTypeCastError);

  // The braces zero the fields not set below, so minutes, seconds and the offset's minutes print
  // as 00.
  TSQLTimeStampOffset withZone{};
  withZone.Year = 2024, withZone.Month = 1, withZone.Day = 15, withZone.Hour = 10;
  withZone.TimeZoneHour = 3;
  const Variant zoned = VarSQLTimeStampOffsetCreate(withZone);
  EXPECT_TRUE(VarIsSQLTimeStampOffset(zoned));
  EXPECT_EQ(VarToStr(zoned), u"15.01.2024 10:00:00 +03:00");
  EXPECT_EQ(VarToSQLTimeStamp(zoned), FullStamp(2024, 1, 15, 10));  // the wall time as written
}

}  // namespace
