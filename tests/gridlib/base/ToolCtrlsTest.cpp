// Value storage texts under the Russian profile, the ORDER BY parser, the special row, picture
// placement, the working-time calendar and the array, variant and text routines.
#include <gtest/gtest.h>

#include "gridlib/base/ToolCtrlsEh.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

// ---- Storage text ----

TEST(StorageTextTest, RoundTripsUnderTheRussianProfile) {
  // The guard puts a decimal comma and dd.MM.yyyy in force for this scope, so the points and
  // year-first dates expected below show that storage text does not follow the current profile.
  TFormatSettingsGuard russian(TFormatSettings::Russian());
  struct Case {
    Variant value;
    TVarType type;
    const Char* text;
  };
  // A date at midnight is written without a time, and the hour has no leading zero. 1899-12-30 is
  // the zero of TDateTime and must still come out as a date. Currency counts ten-thousandths, so
  // raw 12345678 is 1234.5678 and raw -5000 is -0.5, with trailing zeros dropped.
  const Case cases[] = {
      {Variant::FromDate(EncodeDate(2024, 4, 15)), varDate, u"2024-04-15"},
      {Variant::FromDate(EncodeDateTime(2024, 4, 15, 9, 5, 7, 0)), varDate, u"2024-04-15 9:05:07"},
      {Variant::FromDate(EncodeDate(1899, 12, 30)), varDate, u"1899-12-30"},
      {Variant(Currency::FromRaw(12345678)), varCurrency, u"1234.5678"},
      {Variant(Currency::FromRaw(-5000)), varCurrency, u"-0.5"},
      {Variant(1234.5), varDouble, u"1234.5"},
      {Variant(-0.125), varDouble, u"-0.125"},
      {Variant(1e20), varDouble, u"1E20"},
      {Variant(42), varInteger, u"42"},
      {Variant(u"текст, с запятой"), varUString, u"текст, с запятой"},
  };
  for (const Case& c : cases) {
    String text;
    VarToStorageStrEh(c.value, text);
    EXPECT_EQ(text, c.text) << StringToUtf8(c.text);
    Variant back;
    // The text does not carry its type, so the caller has to hand over the type it was stored
    // with; the next check makes sure the result really has it.
    StorageStrToVarEh(text, c.type, back);
    EXPECT_EQ(VarType(back), c.type) << StringToUtf8(c.text);
    EXPECT_TRUE(VarSameValue(back, c.value)) << StringToUtf8(c.text);
  }
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',') << "the profile is back after the conversions";
  EXPECT_EQ(FormatSettings.ShortDateFormat, u"dd.MM.yyyy");
}

TEST(StorageTextTest, BadTextRaisesAndLeavesNullAndTheProfile) {
  TFormatSettingsGuard russian(TFormatSettings::Russian());
  // Starts with a value so that the null found after the failed conversion can only have been put
  // there by the conversion.
  Variant value(5);
  // A comma is the decimal separator of the current profile, yet storage text accepts only a
  // point. The local date order below is refused for the same reason.
  EXPECT_THROW(StorageStrToVarEh(u"12,5", varDouble, value), EVariantTypeCastError);
  EXPECT_TRUE(VarIsNull(value));
  EXPECT_THROW(StorageStrToVarEh(u"15.04.2024", varDate, value), EVariantTypeCastError);
  EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
  EXPECT_EQ(FloatToDotStrEh(2.5L), u"2.5");
}

// ---- ORDER BY ----

class TNamedOrderByList : public TOrderByList {
 public:
  TNamedOrderByList() : TOrderByList(true) {}
  // Supplies the parser with a fixed set of fields, matched without regard to case: Name is 0, Age
  // 1, Order Date 2 and Имя 3. The parser turns -1 into its "not found" error. The loop bound has
  // to follow the length of the array.
  Integer FindFieldIndex(const String& name) override {
    const String names[] = {u"Name", u"Age", u"Order Date", u"Имя"};
    for (Integer i = 0; i < 4; ++i)
      if (SameText(names[i], name)) return i;
    return -1;
  }
  void SetFieldIndex(TOrderByItemEh* item, Integer index) override { item->FieldIndex = index; }
  // Writes each item as its field index and a or d for the direction, followed by a space, so
  // "Name DESC, [Order Date]" reads "0d 2a " and an empty list gives an empty string.
  String Describe() const {
    String s;
    for (Integer i = 0; i < GetCount(); ++i)
      s += IntToStr(GetItem(i)->FieldIndex) + (GetItem(i)->Desc ? u"d " : u"a ");
    return s;
  }
};

TEST(OrderByListTest, ParsesItemsAndSeparators) {
  struct Case {
    const Char* text;
    const Char* items;
  };
  // Comma and semicolon both separate items, and a trailing one adds no item. Of several direction
  // words the last counts, so ASC DESC is descending. A name with a space needs brackets.
  const Case cases[] = {
      {u"Name", u"0a "},
      {u"Name DESC, [Order Date]", u"0d 2a "},
      {u"Name;", u"0a "},
      {u"Name ASC DESC", u"0d "},
      {u"  name desc ;age,[Order Date] asc", u"0d 1a 2a "},
      {u"Имя", u"3a "},
      {u"", u""},
  };
  for (const Case& c : cases) {
    TNamedOrderByList list;
    // The list is filled first, so each case also shows that parsing replaces the earlier items,
    // down to an empty list for empty text.
    list.ParseOrderByStr(u"Age");
    list.ParseOrderByStr(c.text);
    EXPECT_EQ(list.Describe(), c.items) << StringToUtf8(c.text);
  }
}

TEST(OrderByListTest, ErrorsNameTheTokenAndKeepTheOldItems) {
  struct Case {
    const Char* text;
    const Char* message;
  };
  const Case cases[] = {
      {u"Name Age", u" Invalid token - \"Age\""},
      {u"Name, Salary", u" Field - \"Salary\" not found."},
      {u"[Order Date] DESC ASC x", u" Invalid token - \"x\""},
  };
  for (const Case& c : cases) {
    TNamedOrderByList list;
    // This item has to survive each failure: the final "1d " is Age descending, so a list that was
    // cleared or half filled before the error would be noticed.
    list.ParseOrderByStr(u"Age DESC");
    try {
      list.ParseOrderByStr(c.text);
      // Reached only when the parser accepts the text; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << StringToUtf8(c.text);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(list.Describe(), u"1d ");
  }
  TOrderByList base(true);
  EXPECT_THROW(base.ParseOrderByStr(u"Name"), Exception);
  // Positions count from 1, and GetToken moves pos past what it has read, so the second call
  // continues at the x. Inside brackets the comma, semicolon and blanks belong to the token, and
  // the brackets themselves are dropped.
  Integer pos = 1;
  EXPECT_EQ(base.GetToken(u"[a, b; c]x", pos), u"a, b; c");
  EXPECT_EQ(base.GetToken(u"[a, b; c]x", pos), u"x");
}

// ---- Special row ----

TEST(SpecRowTest, SplitsCellsText) {
  struct Case {
    const Char* text;
    std::vector<String> cells;
  };
  // Semicolons split cells except inside quotes, and a doubled quote stands for one. Blanks before
  // an opening quote are dropped, while those of an unquoted cell are kept, as in " b".
  const Case cases[] = {
      {u"Total;\"A;B\";x", {u"Total", u"A;B", u"x"}},
      {u"a; b", {u"a", u" b"}},
      {u"  \"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"", {}},
      {u"one", {u"one"}},
  };
  for (const Case& c : cases) {
    TSpecRowEh row(nullptr);
    row.SetCellsText(c.text);
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(row.GetCellText(static_cast<Integer>(i)), c.cells[i]) << StringToUtf8(c.text);
    // An index just past the last cell, or below zero, yields empty text and no error, so callers
    // need not know how many cells were set.
    EXPECT_EQ(row.GetCellText(static_cast<Integer>(c.cells.size())), u"");
    EXPECT_EQ(row.GetCellText(-1), u"");
  }
}

TEST(SpecRowTest, DefaultsColourAssignmentAndKeys) {
  TSpecRowEh row(nullptr);
  EXPECT_EQ(row.GetShortCut(), 32814);
  EXPECT_TRUE(row.GetShowIfNotInKeyList());
  EXPECT_FALSE(row.GetVisible());
  EXPECT_TRUE(VarIsNull(row.GetValue()));
  row.SetColor(0);
  EXPECT_FALSE(row.GetColorAssigned()) << "writing the colour already held does not assign it";
  row.SetColor(clRed);
  EXPECT_TRUE(row.GetColorAssigned());

  EXPECT_FALSE(row.LocateKey(Variant::Null())) << "an invisible row locates nothing";
  row.SetVisible(true);
  // The row's value is still null here, so a null key matches as soon as the row is visible.
  EXPECT_TRUE(row.LocateKey(Variant::Null()));
  row.SetValue(Variant(7));
  EXPECT_TRUE(row.LocateKey(Variant(7)));
  EXPECT_FALSE(row.LocateKey(Variant(8)));
  // An empty variant is not taken as a match for a row that holds 7.
  EXPECT_FALSE(row.LocateKey(Variant()));
}

TEST(SpecRowTest, ChangesInsideUpdateFireOnceAndAssignCopies) {
  TSpecRowEh row(nullptr);
  int changes = 0;
  row.OnChanged = [&](TObject*) { ++changes; };
  // Changes are held back until the matching EndUpdate, which reports the three of them as one.
  row.BeginUpdate();
  row.SetCellsText(u"x");
  row.SetVisible(true);
  row.SetValue(Variant(1));
  EXPECT_EQ(changes, 0);
  row.EndUpdate();
  EXPECT_EQ(changes, 1);

  TSpecRowEh copy(nullptr);
  int copyChanges = 0;
  copy.OnChanged = [&](TObject*) { ++copyChanges; };
  copy.Assign(&row);
  // Assign copies several properties but also notifies only once.
  EXPECT_EQ(copyChanges, 1);
  EXPECT_EQ(copy.GetCellText(0), u"x");
  EXPECT_TRUE(copy.GetVisible());
  EXPECT_FALSE(copy.GetFontAssigned());
  // Changing the font object in place is enough to mark the row's font as assigned. The first
  // Assign had no assigned font to hand on; the second one carries size 20 over.
  row.GetFont()->SetSize(20);
  EXPECT_TRUE(row.GetFontAssigned());
  copy.Assign(&row);
  EXPECT_EQ(copy.GetFont()->GetSize(), 20);
}

// ---- Picture placement and the calendar ----

TEST(PictureEhTest, PlacesA100x50PictureIn200x200) {
  InitTestApplication();
  TPictureEh picture;
  TBitmap bitmap;
  bitmap.SetSize(100, 50);
  picture.SetGraphic(&bitmap);
  const TRect area(0, 0, 200, 200);
  struct Case {
    TImagePlacementEh placement;
    TRect expected;
  };
  // Fit takes the smaller ratio, min(200/100, 200/50) = 2, giving 200x100 centred from 50 to 150.
  // Fill takes the larger, 4, giving 400x200 that overhangs by 100 on the left and right.
  // ReduceFit never enlarges, so the picture keeps its size and is centred at 50, 75. Tile returns
  // the rectangle of the first tile.
  const Case cases[] = {
      {ipFitEh, TRect(0, 50, 200, 150)},        {ipFillEh, TRect(-100, 0, 300, 200)},
      {ipReduceFitEh, TRect(50, 75, 150, 125)}, {ipBottomRightEh, TRect(100, 150, 200, 200)},
      {ipTopCenterEh, TRect(50, 0, 150, 50)},   {ipStretchEh, TRect(0, 0, 200, 200)},
      {ipTileEh, TRect(0, 0, 100, 50)},
  };
  for (const Case& c : cases) EXPECT_EQ(picture.GetDestRect(area, c.placement), c.expected) << c.placement;
  // Here the picture is too wide and is halved to 50x25. The spare height of 25 splits into 12.5,
  // which is cut to 12, so the bottom is 12 + 25 = 37.
  EXPECT_EQ(picture.GetDestRect(TRect(0, 0, 50, 50), ipReduceFitEh), TRect(0, 12, 50, 37));
}

TEST(WorkingTimeCalendarTest, WeekdaysWorkAndHoursAreEightToFive) {
  TWorkingTimeCalendarEh* calendar = GetWorkingTimeCalendarEh();
  EXPECT_TRUE(calendar->IsWorkday(EncodeDate(2024, 4, 15)));   // Monday
  EXPECT_FALSE(calendar->IsWorkday(EncodeDate(2024, 4, 20)));  // Saturday
  EXPECT_FALSE(calendar->IsWorkday(EncodeDate(2024, 4, 21)));  // Sunday
  TTimeRangesEh ranges;
  // Asked for a Saturday on purpose: the hours are returned for a day off too, so a caller has to
  // combine them with IsWorkday.
  calendar->GetWorkingTime(EncodeDate(2024, 4, 20), ranges);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_DOUBLE_EQ(ranges[0].StartTime, EncodeTime(8, 0, 0, 0));
  EXPECT_DOUBLE_EQ(ranges[0].EndTime, EncodeTime(17, 0, 0, 0));
  EXPECT_EQ(GetGridLibManager()->GetAltDecimalSeparator(), u'.');
}

// ---- Arrays, variants, text ----

TEST(ArrayRangeTest, InsertAndDeleteWithTheirErrors) {
  TVariantArrayEh items{Variant(1), Variant(2), Variant(3)};
  // A start equal to the length is allowed and appends; the new slots are empty variants.
  ArrayInsertRange(items, 3, 2);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(VarIsEmpty(items[3]));
  // Inserting in the middle turns 1, 2, 3 and two empties into 1, 2, 2, 3 and two empties. New
  // slots are not cleared there, so a caller has to fill them.
  ArrayInsertRange(items, 1, 1);
  EXPECT_EQ(items[1].AsInteger(), 2) << "the opened slot repeats the shifted value";
  EXPECT_EQ(items[2].AsInteger(), 2);
  EXPECT_EQ(items[3].AsInteger(), 3);
  // An amount of zero changes nothing and raises nothing.
  ArrayDeleteRange(items, 0, 0);
  EXPECT_EQ(items.size(), 6u);
  ArrayDeleteRange(items, 1, 2);
  EXPECT_EQ(items[1].AsInteger(), 3);
  struct Case {
    std::function<void()> call;
    const Char* message;
  };
  // Four items are left after the deletion above, so a start of 9 is past the end and 3 + 2 = 5
  // exceeds the length. The calls share one array by reference, and its length stays at four only
  // because each of them fails before changing it.
  const Case cases[] = {
      {[&] { ArrayInsertRange(items, 0, -1); }, u"ArrayInsertRange: (Amount < 0)"},
      {[&] { ArrayInsertRange(items, 9, 1); }, u"ArrayInsertRange: StartIndex > Length(Extents)"},
      {[&] { ArrayDeleteRange(items, 0, -1); }, u"ArrayDeleteRange: (Amount < 0)"},
      {[&] { ArrayDeleteRange(items, 3, 2); }, u"ArrayDeleteRange: StartIndex + Amount > Length(Extents)"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << StringToUtf8(c.message);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(VariantRoutinesTest, EqualsAndCompareUnderstandArraysAndNull) {
  // An array never equals a scalar, even when its single element does. Next, the bounds 0 and -1
  // describe an array without elements, and two of those count as unequal. Empty and null are also
  // kept apart.
  EXPECT_FALSE(VarEqualsEh(VarArrayOf({Variant(1)}), Variant(1)));
  EXPECT_FALSE(VarEqualsEh(VarArrayCreate({0, -1}, varVariant), VarArrayCreate({0, -1}, varVariant)));
  EXPECT_FALSE(VarEqualsEh(Variant(), Variant::Null()));
  EXPECT_TRUE(VarEqualsEh(VarArrayOf({Variant(1), Variant(u"a")}), VarArrayOf({Variant(1), Variant(u"a")})));
  EXPECT_FALSE(VarEqualsEh(Variant(u"abc"), Variant(5))) << "an incomparable pair is unequal, not an error";

  EXPECT_EQ(VarCompareValuesEh(Variant::Null(), Variant::Null()), vrEqual);
  EXPECT_EQ(VarCompareValuesEh(Variant::Null(), Variant(1)), vrLessThan);
  EXPECT_EQ(VarCompareValuesEh(Variant(1), Variant::Null()), vrGreaterThan);
  // Elements are compared in order and the first difference decides: 1 equals 1, then 2 is less
  // than 3.
  EXPECT_EQ(VarCompareValuesEh(VarArrayOf({Variant(1), Variant(2)}), VarArrayOf({Variant(1), Variant(3)})),
            vrLessThan);
  // An array and a scalar have no order between them, so the answer is vrNotEqual, neither less
  // nor greater.
  EXPECT_EQ(VarCompareValuesEh(VarArrayOf({Variant(1)}), Variant(1)), vrNotEqual);
  EXPECT_EQ(VarArrayToStrEh(VarArrayOf({Variant(1), VarArrayOf({Variant(u"a"), Variant(2)})})),
            u"[1, [a, 2]]");
  // The type decides, not the content: text that spells a number is still not a number.
  EXPECT_TRUE(VarIsNumberEh(Variant(Int64(5))));
  EXPECT_FALSE(VarIsNumberEh(Variant(u"5")));
}

TEST(TextSearchTest, WholeWordsAndCyrillic) {
  struct Case {
    const Char* sub;
    const Char* text;
    bool ignoreCase;
    bool wholeWords;
    Integer expected;
  };
  // Results count from 1, and 0 means not found. With whole words a match touching a letter on
  // either side is passed over and the search goes on: in "xab ab" the match at 2 follows an x, so
  // the answer is 5.
  const Case cases[] = {
      {u"ab", u"x ab,", false, true, 3},
      {u"ab", u"xab", false, true, 0},
      {u"ab", u"xab ab", false, true, 5},
      {u"ab", u"abx", false, true, 0},
      {u"ab", u"xab", false, false, 2},
      // "Р" is a letter, not a word boundary.
      {u"ПРИВЕТ", u"Мир ПРИВЕТ", false, true, 5},
      {u"ИВЕТ", u"ПРИВЕТ", false, true, 0},
      {u"ривет", u"ПРИВЕТ мир", true, true, 0},
      {u"привет", u"ПРИВЕТ мир", true, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindSubstringEh(c.sub, c.text, c.ignoreCase, 1, c.wholeWords), c.expected)
        << StringToUtf8(c.text);
  std::vector<Integer> positions;
  // Unlike FindSubstringEh, this takes the text before the substring and reports positions from 0.
  // Matches may overlap, so "aa" is found in "aaa" at both 0 and 1.
  EXPECT_TRUE(FindAllSubstringsEh(u"aaa", u"aa", positions, false, false, false));
  EXPECT_EQ(positions, (std::vector<Integer>{0, 1}));
  EXPECT_FALSE(FindAllSubstringsEh(u"xaa", u"aa", positions, true, false, true));
  EXPECT_TRUE(FindAllSubstringsEh(u"Аб аб", u"аБ", positions, true, true, false));
  EXPECT_EQ(positions, (std::vector<Integer>{0, 3}));
}

TEST(TextRoutinesTest, FormatPartsAndListLookup) {
  TCalendarDateTimeUnitsEh units;
  // The quoted 'AM' is literal text and must not count as a twelve-hour marker. Minutes are
  // written nn, which leaves mm in the second format to mean the month.
  FormatHasAmPmEh(u"hh:nn 'AM'", units);
  EXPECT_EQ(units, (TCalendarDateTimeUnitsEh{cdtuHourEh, cdtuMinuteEh}));
  FormatHasAmPmEh(u"dd.mm.yyyy h:nn am/pm", units);
  EXPECT_EQ(units, (TCalendarDateTimeUnitsEh{cdtuYearEh, cdtuMonthEh, cdtuDayEh, cdtuHourEh, cdtuMinuteEh,
                                             cdtuAmPmEh}));
  TStringList list;
  list.Add(u"Иванов");
  list.Add(u"ива");
  // Without loPartialKey the whole string has to match, so "Иванов" is passed over for index 1.
  // With it the beginning is enough and the earlier string wins. With no options at all the case
  // counts and nothing fits.
  EXPECT_EQ(LocateTextInStringsEh(&list, u"ИВА", {loCaseInsensitive}), 1);
  EXPECT_EQ(LocateTextInStringsEh(&list, u"ИВА", {loCaseInsensitive, loPartialKey}), 0);
  EXPECT_EQ(LocateTextInStringsEh(&list, u"ИВА", {}), -1);
}

TEST(TextRoutinesTest, TheFirstCharacterGivesTheReadingOrder) {
  // The default handed in differs from both plain directions, so a result that fell back to it is
  // recognisable. Only the first character is looked at: the letters after "12 " do not matter.
  // Empty text does not use the default but gives left to right.
  const struct {
    std::u16string text;
    TBiDiMode expected;
  } cases[] = {
      {u"", bdLeftToRight},
      {u"Склад", bdLeftToRight},
      {u"\u05E9\u05DC\u05D5\u05DD", bdRightToLeft},        // Hebrew
      {u"\u0645\u0631\u062D\u0628\u0627", bdRightToLeft},  // Arabic letters
      {u"\u0661\u0662", bdRightToLeft},                    // Arabic-Indic digits
      {u"12 шт", bdRightToLeftNoAlign},                    // a digit has no order of its own: the default
      {u" Склад", bdRightToLeftNoAlign},
      {u"\U0001D400", bdLeftToRight},  // a letter beyond the first plane, as a surrogate pair
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirstCharBiDiModeEh(String(c.text), bdRightToLeftNoAlign), c.expected) << StringToUtf8(c.text);
}

}  // namespace

namespace {

TEST(ApplyEditMaskTest, KeepsOrDropsLiteralsAndShowsBlanks) {
  struct Case {
    const Char* mask;
    const Char* text;
    const Char* expected;
  };
  // The mask has three parts split by semicolons: the pattern, whether literals are kept in the
  // text, and the character shown for a blank. With 1 the hyphen is part of the text, so "123-45"
  // becomes "123-45_". With 0 the result has no literals, and "12345" gains just the one missing
  // position. An empty mask returns the text unchanged.
  const Case cases[] = {
      {u"000-000;1;_", u"123-456", u"123-456"}, {u"000-000;1;_", u"123-45", u"123-45_"},
      {u"000-000;0;_", u"123456", u"123456"},   {u"000-000;0;*", u"12345", u"12345*"},
      {u"(999) 000;0;_", u"12345", u"12345_"},  {u"", u"as is", u"as is"},
  };
  for (const Case& c : cases) {
    String result;
    ApplyEditMaskEh(c.mask, c.text, result);
    EXPECT_EQ(result, c.expected) << StringToUtf8(c.mask) << " / " << StringToUtf8(c.text);
  }
}

}  // namespace
