// Painting data and indicator cells: what the cell events see and in which order, hidden duplicates and
// the indicator of a grouped grid, the detail panel's sign, and the title's filter button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "platform/controls/StyleManager.h"
#include "platform/rtl/ScopeGuard.h"
#include "tests/gridlib/dbgrid/DBGridColumnChecks.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// The pixels of a rectangle of a picture, line by line.
std::vector<TColor> PixelsIn(TBitmap* picture, const TRect& r) {
  std::vector<TColor> all;
  for (Integer y = r.Top; y < r.Bottom; ++y)
    for (Integer x = r.Left; x < r.Right; ++x) all.push_back(PixelAt(picture, x, y));
  return all;
}

// Whether anything is drawn in the rectangle over a fill that runs top to bottom: some line across it
// is not of one colour.
bool DrawnAcross(TBitmap* picture, const TRect& r) {
  for (Integer y = r.Top; y < r.Bottom; ++y)
    for (Integer x = r.Left; x < r.Right; ++x)
      if (PixelAt(picture, x, y) != PixelAt(picture, r.Left, y)) return true;
  return false;
}

// Two groups by A: 1 holds the records 1 and 2, 2 holds the record 3; B is "x" in all three.
class DBGridGroupedCellsTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    table_->GetFieldDefs()->Add(u"ID", ftInteger);
    table_->GetFieldDefs()->Add(u"A", ftInteger);
    table_->GetFieldDefs()->Add(u"B", ftWideString, 10);
    table_->CreateDataSet();
    for (Integer id = 1; id <= 3; ++id) AppendRecord({Variant(id), Variant(id <= 2 ? 1 : 2), Variant(u"x")});
    grid_ = ShowGrid();
    TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
    groups->SetDefaultStateExpanded(true);
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
    level->SetColumn(Column(u"A"));
    groups->SetActive(true);
    ProcessPendingEvents();
  }
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }
  // The flat list: group 1, record 1, record 2, group 2, record 3 (footers are off).
  Integer GridRowOfFlat(Integer flat) const { return grid_->TopDataOffset() + flat; }
  // The colour at a point of a record cell away from its right-aligned number.
  TColor FillOf(TBitmap* picture, const String& field, Integer flat) {
    const TRect r =
        grid_->CellRect(grid_->DataColToGridCol(Column(field)->GetIndex()), GridRowOfFlat(flat), false);
    return PixelAt(picture, r.Left + r.Width() / 2, r.Top + 2);
  }

  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridGroupedCellsTest, HiddenDuplicatesCompareRecordsOfOneGroupAndLeaveTheCellsRecordInPlace) {
  TColumnEh* b = Column(u"B");
  b->SetHideDuplicates(true);
  TField* id = table_->FieldByName(u"ID");
  std::map<Integer, Integer> idAtParams, idAtDraw;
  std::map<Integer, String> texts;
  grid_->OnGetCellParams = [&](TObject*, TColumnEh* c, TFont*, TColor&, TGridDrawState) {
    // The first call of a row is its own; the duplicate check asks again on the neighbours.
    if (c == b) idAtParams.emplace(grid_->CurrentColCellParams()->Row, id->GetAsInteger());
  };
  grid_->OnDrawColumnCell = [&](TObject*, const TRect&, Integer, TColumnEh* c, TGridDrawState) {
    if (c != b) return;
    idAtDraw[grid_->CurrentColCellParams()->Row] = id->GetAsInteger();
    texts[grid_->CurrentColCellParams()->Row] = grid_->CurrentColCellParams()->Text;
  };
  CaptureControl(grid_);
  grid_->OnGetCellParams = nullptr;
  grid_->OnDrawColumnCell = nullptr;
  // The first record under a group row shows its value: the group row above is no neighbour.
  EXPECT_EQ(texts[GridRowOfFlat(1)], u"x");
  EXPECT_EQ(texts[GridRowOfFlat(2)], u"");
  EXPECT_EQ(texts[GridRowOfFlat(4)], u"x");
  // Each record row's cell is drawn on its own record from the parameters to the last event.
  const std::map<Integer, Integer> expected = {
      {GridRowOfFlat(1), 1}, {GridRowOfFlat(2), 2}, {GridRowOfFlat(4), 3}};
  EXPECT_EQ(idAtParams, expected);
  EXPECT_EQ(idAtDraw, expected);
}

TEST_F(DBGridGroupedCellsTest, TheIndicatorReadsARecordRowByItsRecordAndMarksAPartlySelectedGroup) {
  grid_->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRowselCheckboxesEh});
  grid_->GetSelection()->SetSelectionType(gstRecordBookmarks);
  table_->SetRecNo(3);
  ProcessPendingEvents();
  // The left part of an indicator cell: its fill, and the check boxes drawn over it.
  const auto pixels = [&](TBitmap* picture, Integer flat) {
    const TRect r = grid_->CellRect(0, GridRowOfFlat(flat), false);
    return PixelsIn(picture, TRect(r.Left + 1, r.Top + 1, r.Right - 12, r.Bottom - 1));
  };
  std::unique_ptr<TBitmap> none = CaptureControl(grid_);
  table_->SetRecNo(1);
  grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  table_->SetRecNo(3);
  ProcessPendingEvents();
  std::unique_ptr<TBitmap> one = CaptureControl(grid_);
  // Record 1 is marked in its own row, not in the row of the view's first record.
  EXPECT_NE(pixels(one.get(), 1), pixels(none.get(), 1));
  EXPECT_EQ(pixels(one.get(), 2), pixels(none.get(), 2));
  EXPECT_EQ(pixels(one.get(), 2), pixels(one.get(), 4)) << "records 2 and 3 alike";
  // Its group shows the two boxes; the other group stays as it was.
  EXPECT_NE(pixels(one.get(), 0), pixels(none.get(), 0));
  EXPECT_NE(pixels(one.get(), 0), pixels(one.get(), 1));
  EXPECT_EQ(pixels(one.get(), 3), pixels(none.get(), 3));
}

// The first column of a record row shares its cell with the group indent: the data part is still filled
// in the column's colour, not in the colour the indent was drawn with.
TEST_F(DBGridGroupedCellsTest, ARecordsFirstCellBesideTheGroupIndentTakesItsColumnsColour) {
  auto restoreStyle = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  grid_->SetBorderStyle(bsNone);  // the picture's points are the grid's client points
  table_->SetRecNo(3);
  grid_->SetSelectedIndex(Column(u"A")->GetIndex());  // no ID cell is current
  struct Case {
    const char16_t* style;
    TColor own;  // the ID column's own colour, clNone for the grid's
    TColor expected;
  };
  for (const Case& c :
       {Case{u"Windows", clNone, static_cast<TColor>(ColorToRGB(clWindow))},
        Case{u"Onyx Blue", clNone, clNone}, Case{u"Windows", RGB(255, 255, 200), RGB(255, 255, 200)}}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(c.style, false));
    Column(u"ID")->SetColor(c.own == clNone ? grid_->GetColor() : c.own);
    ProcessPendingEvents();
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    // Without a stated colour the ID cells match the plain cells of column A.
    const TColor expected = c.expected == clNone ? FillOf(picture.get(), u"A", 1) : c.expected;
    for (Integer flat : {1, 2, 4})
      EXPECT_EQ(FillOf(picture.get(), u"ID", flat), expected)
          << StringToUtf8(c.style) << ", own colour " << c.own << ", row " << flat;
  }
}

// Up and Down walk over the group rows: the grid's current row follows the current node, and of the
// record cells only the one under it, in the current column, is painted as current.
TEST_F(DBGridGroupedCellsTest, KeysOverGroupRowsLeaveOneCurrentCell) {
  table_->SetRecNo(1);
  grid_->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->Focused());
  TGridGroupDataTreeEh* tree = grid_->GetDataGrouping()->GetGroupDataTree();
  const std::vector<String> fields = {u"ID", u"A"};
  struct Step {
    Word key;
    Integer flat;  // the row the current node is on after the key
  };
  for (const Step& s : {Step{VK_UP, 0}, Step{VK_DOWN, 1}, Step{VK_DOWN, 2}, Step{VK_DOWN, 3},
                        Step{VK_DOWN, 4}, Step{VK_UP, 3}, Step{VK_UP, 2}}) {
    SendKey(grid_, s.key);
    ProcessPendingEvents();
    const std::string what =
        std::string(s.key == VK_UP ? "Up" : "Down") + " to row " + std::to_string(s.flat);
    ASSERT_EQ(tree->IndexOfVisibleNode(grid_->GetCurGroupDataNode()), s.flat) << what;
    EXPECT_EQ(grid_->GetRow(), GridRowOfFlat(s.flat)) << what;
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    const auto plain = static_cast<TColor>(ColorToRGB(clWindow));
    std::vector<std::pair<Integer, String>> marked;
    for (Integer flat : {1, 2, 4})
      for (const String& field : fields)
        if (FillOf(picture.get(), field, flat) != plain) marked.emplace_back(flat, field);
    // A group row as the current one leaves every record cell plain.
    std::vector<std::pair<Integer, String>> expected;
    if (s.flat != 0 && s.flat != 3) expected.emplace_back(s.flat, u"ID");
    EXPECT_EQ(marked, expected) << what;
  }
}

// For looking at: a grouped grid with record numbers, row-select boxes (one group partly selected) and a
// filtered column's title button, in both visual styles, focused as on a desktop.
TEST_F(DBGridGroupedCellsTest, PicturesOfAGroupedGridWithRowBoxesInBothVisualStyles) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the pictures";
  auto restoreStyle = MakeScopeExit([] { TStyleManager::TrySetStyle(u"Windows", false); });
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghShowRecNo});
  grid_->SetIndicatorOptions({gioShowRowIndicatorEh, gioShowRecNoEh, gioShowRowselCheckboxesEh});
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid_->GetSTFilter()->SetVisible(true);
  Column(u"B")->GetSTFilter()->SetExpressionStr(u"x");
  Column(u"B")->SetHideDuplicates(true);
  grid_->GetSelection()->SetSelectionType(gstRecordBookmarks);
  table_->SetRecNo(2);
  grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  table_->SetRecNo(3);
  grid_->SetFocus();
  for (const char16_t* style : {u"Windows", u"Onyx Blue"}) {
    ASSERT_TRUE(TStyleManager::TrySetStyle(style, false));
    ProcessPendingEvents();
    CaptureControl(form_.get())
        ->SaveToFile(Utf8ToString(dir) + u"/grouped-cells-" + (style[0] == u'W' ? u"windows" : u"onyx") +
                     u".bmp");
  }
}

// Over the in-memory table: KIND repeats in the first two records.
class DBGridColumnCellTest : public MemTableGridTest {};

TEST_F(DBGridColumnCellTest, AColumnAskedAboutItsCellsAnswersItsOwnCell) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"KIND", ftWideString, 10);
  table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  table_->CreateDataSet();
  for (const auto& [id, kind] : {std::pair{1, u"лист"}, {2, u"лист"}, {3, u"пруток"}, {4, u"пруток"}})
    AppendRecord({Variant(id), Variant(String(kind)), Variant(u"Изделие " + IntToStr(id))});
  TDBGridEh* grid = ShowGrid();
  CheckAColumnAskedAboutItsCellsAnswersItsOwnCell(grid, u"KIND");
}

TEST_F(DBGridColumnCellTest, ThreeEqualValuesOfAColumnHidingDuplicatesReadAsOneCell) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"KIND", ftWideString, 10);
  table_->CreateDataSet();
  for (Integer id = 1; id <= 6; ++id) AppendRecord({Variant(id), Variant(id <= 3 ? u"лист" : u"пруток")});
  CheckThreeEqualValuesReadAsOneCell(ShowGrid(), u"KIND");
}

TEST_F(DBGridColumnCellTest, ADefaultColumnsCaptionAndEditButtons) {
  CreateIdNameTable(3, u"Изделие ");
  TDBGridEh* grid = ShowGrid();
  CheckADefaultColumnsCaptionGoesToItsField(grid, u"NAME");
  CheckAColumnsEditButtonsTakeTheirOwnSizes(grid);
}

TEST_F(DBGridColumnCellTest, AGroupTitleCoversItsCellsExactly) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"KIND", ftWideString, 10);
  table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  table_->CreateDataSet();
  for (const auto& [id, kind] : {std::pair{1, u"лист"}, {2, u"пруток"}})
    AppendRecord({Variant(id), Variant(String(kind)), Variant(u"Изделие " + IntToStr(id))});
  CheckAGroupTitleCoversItsCellsExactly(ShowGrid());
}

TEST_F(DBGridColumnCellTest, TheIndicatorArrowAndTheFunnelStandWhereTheyBelong) {
  CreateIdNameTable(3, u"Изделие ");
  TDBGridEh* grid = ShowGrid();
  CheckTheIndicatorArrowAndTheFunnel(grid, static_cast<TColumnEh*>(grid->FindFieldColumn(u"NAME")));
}

TEST_F(DBGridColumnCellTest, TheFittedFirstColumnMakesRoomForTheDetailSign) {
  CreateIdNameTable(5, u"Изделие длинное ");
  TDBGridEh* grid = ShowGrid();
  grid->GetColumns()->SetState(csCustomized);
  grid->GetColumns()->GetColumn(1)->SetIndex(0);
  grid->GetColumns()->GetColumn(0)->GetTitle()->SetCaption(u"Н");
  CheckTheFittedFirstColumnMakesRoomForTheDetailSign(grid);
}

class DBGridCellEventsTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    MemTableGridTest::SetUp();
    CreateIdNameTable(4, u"Изделие ");
    grid_ = ShowGrid();
    grid_->SetBorderStyle(bsNone);
    ProcessPendingEvents();
  }
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }

  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridCellEventsTest, CellEventsComeInOrderAndARowWithoutADetailPanelShowsNoSign) {
  grid_->GetRowDetailPanel()->SetActive(true);
  TColumnEh* first = grid_->GetVisibleColumns()->GetColumn(0);
  TField* id = table_->FieldByName(u"ID");
  std::vector<std::string> order;
  bool inFirstCell = false;
  grid_->OnGetCellParams = [&](TObject*, TColumnEh* c, TFont*, TColor&, TGridDrawState) {
    inFirstCell = c == first && id->GetAsInteger() == 1;
    if (inFirstCell) order.push_back("grid");
  };
  first->OnGetCellParams = [&](TObject*, bool, TAxisColCellParamsEh*) {
    if (inFirstCell) order.push_back("column");
  };
  grid_->OnCheckRowHaveDetailPanel = [&](TCustomDBGridEh*, bool& has) {
    if (inFirstCell) order.push_back("detail");
    has = id->GetAsInteger() != 2;  // record 2 has no panel
  };
  grid_->OnAdvDrawDataCell = [&](TCustomDBGridEh*, TGridCoord, TGridCoord, TColumnEh*, const TRect&,
                                 TAxisColCellParamsEh*, bool&) {
    if (inFirstCell) order.push_back("draw");
  };
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  EXPECT_EQ(order, (std::vector<std::string>{"grid", "column", "detail", "draw"}));
  // The sign's place: drawn in record 1's row, the row's plain colour in record 2's.
  const auto colours = [&](Integer dataRow) {
    const TRect r = grid_->CellRect(grid_->DataColToGridCol(0), grid_->TopDataOffset() + dataRow, false);
    const std::vector<TColor> all = PixelsIn(picture.get(), TRect(r.Left, r.Top, r.Left + 18, r.Bottom));
    return std::set<TColor>(all.begin(), all.end());
  };
  const TRect plainCell = grid_->CellRect(1, grid_->TopDataOffset() + 1, false);
  EXPECT_GT(colours(0).size(), 1U);
  EXPECT_EQ(colours(1), std::set<TColor>{PixelAt(picture.get(), plainCell.Right - 3, plainCell.Top + 1)});
}

TEST_F(DBGridCellEventsTest, TheCellsPlaceAndTextInsetsReachTheColumnsHandler) {
  TColumnEh* name = Column(u"NAME");
  struct Case {
    bool flat, data3D;
    Integer x, y;
  };
  // Three pixels aside by default, one less in a raised cell; above, at most two, one less for each of
  // a flat look and a raised cell.
  for (const Case& c :
       {Case{false, false, 3, 2}, Case{true, false, 3, 1}, Case{false, true, 2, 1}, Case{true, true, 2, 0}}) {
    grid_->SetFlat(c.flat);
    TDBGridEhOptions options = grid_->GetOptionsEh();
    if (c.data3D)
      options.Include(dghData3D);
    else
      options.Exclude(dghData3D);
    grid_->SetOptionsEh(options);
    std::map<Integer, TRect> rects;
    Integer x = -1, y = -1;
    bool raised = !c.data3D;
    name->OnGetCellParams = [&](TObject*, bool, TAxisColCellParamsEh* p) {
      rects[p->Row] = p->GetCellRect();
      x = p->GetXFrameOffs();
      y = p->GetYFrameOffs();
      raised = p->GetThe3DRect();
    };
    CaptureControl(grid_);
    name->OnGetCellParams = nullptr;
    const std::string what = "flat " + std::to_string(c.flat) + " 3-D " + std::to_string(c.data3D);
    EXPECT_EQ(x, c.x) << what;
    EXPECT_EQ(y, c.y) << what;
    EXPECT_EQ(raised, c.data3D) << what;
    const Integer row = grid_->TopDataOffset() + 1;
    EXPECT_EQ(rects[row], grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), row, false)) << what;
  }
}

TEST_F(DBGridCellEventsTest, TheTitlesFilterButtonShowsByItsDrawTimeAndATitleHandlerMayHideIt) {
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid_->GetSTFilter()->SetVisible(true);
  TColumnEh* name = Column(u"NAME");
  TColumnEh* idColumn = Column(u"ID");
  std::map<TColumnEh*, bool> shown;
  bool hide = false;
  grid_->OnGetTitleParams = [&](TCustomDBGridEh*, TDBGridDrawTitleCellParamsEh* p) {
    shown[p->Column] = p->DrawFilterButton;
    if (hide) p->DrawFilterButton = false;
  };
  grid_->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
  CaptureControl(grid_);
  EXPECT_FALSE(shown[name]) << "not under the mouse";
  name->GetSTFilter()->SetExpressionStr(u"Изделие 2");
  std::unique_ptr<TBitmap> withButton = CaptureControl(grid_);
  EXPECT_TRUE(shown[name]) << "a filtered column shows it";
  EXPECT_FALSE(shown[idColumn]);
  grid_->GetSTFilter()->SetFilterButtonDrawTime(fbdtAlwaysEh);
  CaptureControl(grid_);
  EXPECT_TRUE(shown[idColumn]);
  // A handler's word goes: the filtered title is drawn as if it had no button.
  grid_->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
  hide = true;
  std::unique_ptr<TBitmap> hidden = CaptureControl(grid_);
  const TRect button = grid_->InTitleFilterButtonRect(grid_->DataColToGridCol(name->GetIndex()),
                                                      grid_->GetTitleRowCount() - 1);
  ASSERT_FALSE(button.IsEmpty());
  const TRect inside(button.Left + 1, button.Top + 1, button.Right - 1, button.Bottom - 1);
  EXPECT_FALSE(DrawnAcross(hidden.get(), inside));
  EXPECT_TRUE(DrawnAcross(withButton.get(), inside));

  // The button's background under the mouse: drawn always, never, or when hot, which it is.
  hide = false;
  const TPoint centre((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  SendMouseMove(grid_, TPoint(button.Left - 20, centre.Y));
  SendMouseMove(grid_, centre);
  ProcessPendingEvents();
  ASSERT_EQ(grid_->GetHotTrackEditButton(), 0);
  const auto buttonPixels = [&](TEditButtonDrawBackTimeEh backTime) {
    grid_->GetSTFilter()->SetFilterButtonDrawBackTime(backTime);
    return PixelsIn(CaptureControl(grid_).get(), button);
  };
  const std::vector<TColor> never = buttonPixels(edbtNeverEh);
  EXPECT_NE(buttonPixels(edbtAlwaysEh), never);
  EXPECT_NE(buttonPixels(edbtWhenHotEh), never);
}

// A cell a column handler blanks shows nothing but the fixed cells' colour, raised when they are.
TEST_F(DBGridCellEventsTest, ABlankCellPaintsAsAFixedCellInTheFixedColour) {
  TColumnEh* name = Column(u"NAME");
  TField* id = table_->FieldByName(u"ID");
  name->OnGetCellParams = [&](TObject*, bool, TAxisColCellParamsEh* p) {
    p->BlankCell = id->GetAsInteger() == 3;
  };
  const TColor fixed = RGB(10, 200, 10);
  grid_->SetFixedColor(fixed);
  grid_->SetFlat(true);
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghFixed3D});
  const TRect cell =
      grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), grid_->TopDataOffset() + 2, false);
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  const std::vector<TColor> all = PixelsIn(picture.get(), cell);
  EXPECT_EQ(std::set<TColor>(all.begin(), all.end()), std::set<TColor>{fixed}) << "no text, one colour";
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghFixed3D});
  picture = CaptureControl(grid_);
  EXPECT_NE(PixelAt(picture.get(), cell.Left, cell.Top + cell.Height() / 2),
            PixelAt(picture.get(), cell.Left + cell.Width() / 2, cell.Top + cell.Height() / 2))
      << "a raised edge";
}

// Rows of an in-memory table take their colours and numbers from the record each row shows, not from
// the table's current record.
TEST_F(DBGridCellEventsTest, EvenAndOddRowsOfAnInMemoryTableFollowTheirOwnRecords) {
  const TColor even = RGB(200, 255, 200), odd = RGB(255, 220, 220);
  grid_->SetEvenRowColor(even);
  grid_->SetOddRowColor(odd);
  TColumnEh* name = Column(u"NAME");
  std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
  for (Integer dataRow = 1; dataRow < 4; ++dataRow) {
    const TRect r =
        grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), grid_->TopDataOffset() + dataRow, false);
    EXPECT_EQ(PixelAt(picture.get(), r.Right - 3, r.Top + 2), dataRow % 2 == 1 ? even : odd)
        << "record " << dataRow + 1;
  }
}

// A filtered dataset numbers no records; the sum list's virtual records number them for the colours.
TEST(DBGridRowColoursTest, EvenAndOddRecordsOfAnUnnumberedDatasetTakeTheirColoursFromVirtualRecords) {
  InitTestApplication();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 400, 300);
  auto* data = new TTestDataSet(form.get());
  data->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
  for (Integer i = 1; i <= 5; ++i) data->AddRow({Variant(i)});
  data->SetOnFilterRecord([](TDataSet*, bool& accept) { accept = true; });
  data->SetFiltered(true);
  data->Open();
  ASSERT_FALSE(data->IsSequenced());
  TDataSource* source = nullptr;
  TDBGridEh* grid = ShowGridOver(form.get(), data, &source);
  grid->SetBorderStyle(bsNone);
  const TColor even = RGB(200, 255, 200), odd = RGB(255, 220, 220);
  grid->SetEvenRowColor(even);
  grid->SetOddRowColor(odd);
  // A point of the cell away from its right-aligned number.
  const auto colourOfRow = [&](TBitmap* picture, Integer dataRow) {
    const TRect r = grid->CellRect(grid->DataColToGridCol(0), grid->TopDataOffset() + dataRow, false);
    return PixelAt(picture, r.Left + 3, r.Top + 2);
  };
  std::unique_ptr<TBitmap> picture = CaptureControl(grid);
  const TColor plain = colourOfRow(picture.get(), 1);
  EXPECT_EQ(colourOfRow(picture.get(), 2), plain) << "without numbers every row keeps the column's colour";
  EXPECT_NE(plain, even);
  EXPECT_NE(plain, odd);
  grid->GetSumList()->SetVirtualRecords(true);
  grid->GetSumList()->SetActive(true);
  picture = CaptureControl(grid);
  EXPECT_EQ(colourOfRow(picture.get(), 1), even);  // record 2
  EXPECT_EQ(colourOfRow(picture.get(), 2), odd);   // record 3
  EXPECT_EQ(colourOfRow(picture.get(), 3), even);

  // The record count under the record numbers, unless the scroll bar's panel shows it.
  grid->SetOptionsEh(grid->GetOptionsEh() + TDBGridEhOptions{dghShowRecNo});
  grid->SetFooterRowCount(1);
  const auto countShown = [&] {
    const TRect r = grid->CellRect(0, grid->GetRowCount(), false);
    return DrawnAcross(CaptureControl(grid).get(), TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2));
  };
  EXPECT_TRUE(countShown());
  grid->GetHorzDBScrollBar()->GetExtraPanel()->SetVisible(true);
  EXPECT_FALSE(countShown());
}

}  // namespace
