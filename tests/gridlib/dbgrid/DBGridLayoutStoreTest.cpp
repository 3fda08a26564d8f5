// The grid's layout in an INI file and in a settings keeper: what is saved comes back, and a store
// edited by hand with values out of range loads without harm, the bad values passed over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "gridlib/base/SettingsKeepersEh.h"
#include "platform/classes/IniFiles.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

// Saves a grid's layout to an INI store or a settings keeper, wipes it from the live columns,
// reads it back and compares. The round trips share one path: ArrangeLayout sets values unlike the
// plain ones, the store is written, ResetLayout puts the plain ones back, and ExpectArrangedLayout
// then proves that the values came from the store. Damaged stores are read over a ResetLayout
// state too, so a value passed over shows as its plain one.
class DBGridLayoutStoreTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    grid_->SetName(u"Grid1");
    ASSERT_EQ(grid_->GetColumns()->GetCount(), 4);
  }
  TColumnEh* Column(const char16_t* field) { return ColumnByField(grid_, field); }
  // Field names in column order.
  String Order() {
    String text;
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
      text += grid_->GetColumns()->GetColumn(i)->GetFieldName() + u" ";
    return text;
  }
  // The layout the tests save: NAME first and wide, sorted down by QTY, KIND hidden.
  void ArrangeLayout() {
    // ID NAME QTY KIND becomes NAME ID QTY KIND, so this one move gives both NAME and ID a new
    // index.
    Column(u"NAME")->SetIndex(0);
    Column(u"NAME")->SetWidth(140);
    Column(u"QTY")->GetTitle()->SetSortMarker(smDownEh);
    Column(u"QTY")->GetTitle()->SetSortIndex(1);
    Column(u"KIND")->SetVisible(false);
    Column(u"ID")->SetDropDownRows(12);
    Column(u"ID")->SetDropDownWidth(230);
    Column(u"ID")->SetInRowLinePos(1);
    Column(u"ID")->SetInRowLineHeight(2);
    grid_->SetRowHeight(30);
    grid_->SetRowLines(2);
  }
  void ExpectArrangedLayout(bool withPlaces) {
    EXPECT_EQ(Order(), u"NAME ID QTY KIND ");
    EXPECT_EQ(Column(u"NAME")->GetWidth(), 140);
    EXPECT_EQ(Column(u"QTY")->GetTitle()->GetSortMarker(), smDownEh);
    EXPECT_EQ(Column(u"QTY")->GetTitle()->GetSortIndex(), 1);
    EXPECT_FALSE(Column(u"KIND")->GetVisible());
    EXPECT_EQ(Column(u"ID")->GetDropDownRows(), 12U);
    EXPECT_EQ(Column(u"ID")->GetDropDownWidth(), 230);
    if (withPlaces) {
      EXPECT_EQ(Column(u"ID")->GetInRowLinePos(), 1);
      EXPECT_EQ(Column(u"ID")->GetInRowLineHeight(), 2);
    }
  }
  // Back to the order ID NAME QTY KIND with nothing sorted, hidden or sized.
  void ResetLayout() {
    // Places are filled from the left, so each move leaves the columns already placed where they
    // are, whatever order the test left behind. From NAME ID QTY KIND, putting ID at 0 already
    // gives ID NAME QTY KIND.
    for (const char16_t* field : {u"ID", u"NAME", u"QTY", u"KIND"}) {
      TColumnEh* column = Column(field);
      column->SetIndex(field == String(u"ID")     ? 0
                       : field == String(u"NAME") ? 1
                       : field == String(u"QTY")  ? 2
                                                  : 3);
      column->SetWidth(60);
      column->SetVisible(true);
      column->GetTitle()->SetSortMarker(smNoneEh);
      column->GetTitle()->SetSortIndex(0);
      column->SetDropDownRows(7);
      column->SetDropDownWidth(0);
      column->SetInRowLinePos(0);
      column->SetInRowLineHeight(1);
    }
    grid_->SetRowHeight(0);
    grid_->SetRowLines(0);
    ASSERT_EQ(Order(), u"ID NAME QTY KIND ");
  }
};

TEST_F(DBGridLayoutStoreTest, AnIniFileKeepsNineIntegersPerColumnAndGivesTheLayoutBack) {
  // The process id keeps test processes running at the same time from sharing a file. The guard
  // below holds path by reference, so path must be declared first; it removes the file also when a
  // failed ASSERT leaves the test early.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kiv-layout-" + std::to_string(::getpid()) + ".ini");
  auto remove = MakeScopeExit([&path] { std::filesystem::remove(path); });
  const String file = Utf8ToString(path.string());
  ArrangeLayout();
  grid_->SaveGridLayoutIni(file, u"Stock", true);
  {
    // A separate object reads the text to pin its format: index, width, sort marker, visible, sort
    // index, drop-down rows, drop-down width, in-row line position, in-row line height. NAME at
    // place 0, 140 wide, unsorted and shown starts with 0,140,0,1,0. The grid's own entry holds
    // the row height, then the row lines.
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString(u"Stock", u"Grid1.NAME", u""), u"0,140,0,1,0,7,0,0,1");
    // ArrangeLayout gives ID no width, so the expected text takes the column's current one.
    EXPECT_EQ(ini.ReadString(u"Stock", u"Grid1.ID", u""),
              u"1," + IntToStr(Column(u"ID")->GetWidth()) + u",0,1,0,12,230,1,2");
    EXPECT_EQ(ini.ReadString(u"Stock", u"(Default)", u""), u"30,2");
  }
  ResetLayout();
  grid_->RestoreGridLayoutIni(
      file, u"Stock",
      TDBGridEhRestoreParams{grpColIndexEh, grpColWidthsEh, grpSortMarkerEh, grpColVisibleEh, grpRowHeightEh,
                             grpDropDownRowsEh, grpDropDownWidthEh, grpRowPanelColPlacementEh});
  ExpectArrangedLayout(true);
  EXPECT_EQ(grid_->GetRowHeight(), 30);
  EXPECT_EQ(grid_->GetRowLines(), 2);
  EXPECT_EQ(grid_->GetUpdateLock(), 0);

  // Without the index option the order stays, though the places are read.
  ResetLayout();
  grid_->RestoreColumnsLayoutIni(file, u"Stock", TColumnEhRestoreParams{crpColWidthsEh});
  EXPECT_EQ(Order(), u"ID NAME QTY KIND ");
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 140);
  // KIND was saved as hidden, so its staying visible shows that the width option does not bring
  // the visibility along.
  EXPECT_TRUE(Column(u"KIND")->GetVisible());
}
struct BadLayoutCase {
  const char* what;
  const Char* stored;  // the text of Grid1.NAME; NAME stands second, 60 wide, unsorted, visible
  // From here on the fields say what NAME must show after the restore. Where a stored number is
  // refused they repeat the ResetLayout value: index 1, width 60, smNoneEh, visible, line position
  // 0, line height 1.
  Integer index;
  Integer width;
  TSortMarkerEh marker;
  bool visible;
  Integer linePos;
  Integer lineHeight;
};

TEST_F(DBGridLayoutStoreTest, AHandEditedIniFileLoadsAndItsBadValuesArePassedOver) {
  // Each number is judged by itself: in 1,80,3,1,0,7,0,0,1 the marker 3 is refused while the width
  // 80 is taken. Markers are stored as 0 for none, 1 for smDownEh and 2 for smUpEh. The short text
  // "2, 80,0,1" sets index 2 and width 80 and leaves the values it lacks as they were.
  const BadLayoutCase cases[] = {
      {"all good", u"2,90,2,0,1,7,0,1,2", 2, 90, smUpEh, false, 1, 2},
      {"a negative width", u"1,-50,0,1,0,7,0,0,1", 1, 60, smNoneEh, true, 0, 1},
      {"a sort marker of three", u"1,80,3,1,0,7,0,0,1", 1, 80, smNoneEh, true, 0, 1},
      {"a negative place moves nothing", u"-1,80,1,1,0,7,0,0,1", 1, 80, smDownEh, true, 0, 1},
      {"a place past the columns moves nothing", u"9,80,0,1,0,7,0,0,1", 1, 80, smNoneEh, true, 0, 1},
      {"visibility is 0 or 1", u"1,80,0,5,0,7,0,0,1", 1, 80, smNoneEh, true, 0, 1},
      {"in-row lines far off", u"1,80,0,1,0,7,0,2147483647,2147483647", 1, 80, smNoneEh, true, 0, 1},
      {"a zero line height", u"1,80,0,1,0,7,0,3,0", 1, 80, smNoneEh, true, 3, 1},
      {"four words and a space keep the rest", u"2, 80,0,1", 2, 80, smNoneEh, true, 0, 1},
      {"no numbers at all", u"x,y,z", 1, 60, smNoneEh, true, 0, 1},
      {"numbers past the integer", u"1,99999999999,0,1", 1, 60, smNoneEh, true, 0, 1},
  };
  const TColumnEhRestoreParams all{
      crpColIndexEh,     crpColWidthsEh,     crpSortMarkerEh,          crpColVisibleEh,
      crpDropDownRowsEh, crpDropDownWidthEh, crpRowPanelColPlacementEh};
  for (const BadLayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLayout();
    TMemIniFile ini{String()};
    ini.WriteString(u"S", u"Grid1.NAME", c.stored);
    ini.WriteString(u"S", u"(Default)", u"-5,99999999999");
    // ResetLayout leaves the height at 0, so 24 tells a kept height from a reset one.
    grid_->SetRowHeight(24);
    // The same entry is read twice, by the grid's restore and then by the columns' restore, and
    // the expected values must hold after both. A stored place is absolute, so applying 2 again
    // moves nothing.
    grid_->RestoreGridLayout(
        &ini, u"S",
        TDBGridEhRestoreParams{grpColIndexEh, grpColWidthsEh, grpSortMarkerEh, grpColVisibleEh,
                               grpRowHeightEh, grpRowPanelColPlacementEh});
    grid_->RestoreColumnsLayout(&ini, u"S", all);
    TColumnEh* name = Column(u"NAME");
    EXPECT_EQ(name->GetIndex(), c.index);
    EXPECT_EQ(name->GetWidth(), c.width);
    EXPECT_EQ(name->GetTitle()->GetSortMarker(), c.marker);
    EXPECT_EQ(name->GetVisible(), c.visible);
    EXPECT_EQ(name->GetInRowLinePos(), c.linePos);
    EXPECT_EQ(name->GetInRowLineHeight(), c.lineHeight);
    EXPECT_EQ(grid_->GetRowHeight(), 24) << "a damaged grid value leaves the height";
    EXPECT_EQ(grid_->GetUpdateLock(), 0);
  }
}

TEST_F(DBGridLayoutStoreTest, ASettingsKeeperGivesTheLayoutBackAndPassesOverBadKeys) {
  ArrangeLayout();
  Column(u"NAME")->GetSTFilter()->SetExpressionStr(u"Мол");
  TSettingsKeeperEh keeper;
  grid_->WriteSettings(
      &keeper, TDBGridEhSettingsKeeperOptions{gskoRowHeightEh},
      TColumnEhSettingsKeeperOptions{cskoColIndexEh, cskoColWidthsEh, cskoSortMarkerEh, cskoColVisibleEh,
                                     cskoDropDownRowsEh, cskoDropDownWidthEh, cskoRowPanelColPlacementEh,
                                     cskoColSTFilterEh});
  TSettingsKeeperEh* columns = nullptr;
  ASSERT_TRUE(keeper.TryGetSubsettingsValue(u"Columns", columns));
  TSettingsKeeperEh* searchPanel = nullptr;
  EXPECT_TRUE(keeper.TryGetSubsettingsValue(u"SearchPanel", searchPanel));
  ResetLayout();
  Column(u"NAME")->GetSTFilter()->SetExpressionStr(String());
  grid_->ReadSettings(&keeper);
  ExpectArrangedLayout(true);
  EXPECT_EQ(grid_->GetRowHeight(), 30);
  EXPECT_EQ(Column(u"NAME")->GetSTFilter()->GetExpressionStr(), u"Мол");

  // Keys of a damaged store: each is passed over, the rest still read.
  TSettingsKeeperEh bad;
  auto* cols = new TSettingsKeeperEh();
  auto* qty = new TSettingsKeeperEh();
  // Here values stand under key names instead of positions in a text. The sort marker and the
  // visibility are given as words, so their damage is a word that matches no value, next to
  // numbers out of range.
  qty->Add(u"ColIndex", -3);
  qty->Add(u"ColWidth", -10);
  qty->Add(u"TitleSortMarker", u"smSidewaysEh");
  qty->Add(u"TitleSortIndex", -1);
  qty->Add(u"Visible", u"Maybe");
  qty->Add(u"InRowLinePos", 2147483647);
  qty->Add(u"InRowLineHeight", -4);
  qty->Add(u"STFilterExpressionStr", u">>'");
  cols->Add(u"QTY", qty);
  auto* nobody = new TSettingsKeeperEh();
  // 0 is a good place for a real column, so the unchanged order checked below also shows that an
  // entry for an unknown field moves nothing.
  nobody->Add(u"ColIndex", 0);
  cols->Add(u"NO_SUCH_FIELD", nobody);
  bad.Add(u"Columns", cols);
  bad.Add(u"RowHeight", -7);
  ResetLayout();
  grid_->SetRowHeight(24);
  grid_->ReadSettings(&bad);
  EXPECT_EQ(Order(), u"ID NAME QTY KIND ");
  EXPECT_EQ(Column(u"QTY")->GetWidth(), 60);
  EXPECT_EQ(Column(u"QTY")->GetTitle()->GetSortMarker(), smNoneEh);
  EXPECT_TRUE(Column(u"QTY")->GetVisible());
  EXPECT_EQ(Column(u"QTY")->GetInRowLinePos(), 0);
  EXPECT_EQ(Column(u"QTY")->GetInRowLineHeight(), 1);
  EXPECT_EQ(Column(u"QTY")->GetSTFilter()->GetExpressionStr(), u"");
  EXPECT_EQ(grid_->GetRowHeight(), 24);
  EXPECT_EQ(grid_->GetUpdateLock(), 0);
}
}  // namespace
