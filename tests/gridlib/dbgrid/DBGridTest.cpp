// The data grid over the test dataset: construction, columns made from fields or by hand, the stored
// form of columns, row areas, automatic widths, reading visible rows without moving the dataset, and
// moving through the records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/classes/Streams.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/ImageList.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Runs a TDBGridEh against a 100-record dataset and compares what the grid reports with what the
// dataset holds. The fixture builds a form, a closed dataset and a data source, and MakeGrid then
// joins a shown grid to them. Tests act on one side, through grid_ or data_, and check the other,
// often calling ProcessPendingEvents between the two so that queued work is done first. The form
// owns the components, so the fixture's raw pointers are valid only while form_ lives. Most
// expected numbers rest on record n having ID n and QTY 10n, which holds until a test edits or
// deletes records.
class DBGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"QTY", ftInteger, 0, false);
    // Record 1 is (1, 10) and record 100 is (100, 1000), so QTY sums to 10 * (100 * 101 / 2) =
    // 50500, the total the footer tests expect. The dataset is left closed here; MakeGrid or the
    // test opens it.
    for (int i = 1; i <= 100; ++i)
      data_->AddRow({Variant(i), Variant(u"Изделие " + IntToStr(i)), Variant(i * 10)});
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    // An exception that ends up in the application's handler, for instance one raised while events
    // are processed, becomes a test failure instead of passing unnoticed. Exceptions thrown
    // straight out of a call made by a test do not come this way.
    Application->OnException = [](TObject*, Exception* e) { ADD_FAILURE() << StringToUtf8(e->Message()); };
  }
  // The form goes first, while the handler still stands, so an exception reported during
  // destruction fails the test too. Application outlives the fixture, so the handler has to be
  // taken off it afterwards.
  void TearDown() override {
    form_.reset();
    Application->OnException = nullptr;
  }
  // Sets grid_, which Column() and the tests' own calls rely on. By default the dataset is opened
  // before the grid is attached; pass false when the test has opened it already. The events are
  // processed after Show so that row counts and widths are read from a grid that has been laid
  // out.
  TDBGridEh* MakeGrid(bool open = true) {
    if (open) data_->Open();
    grid_ = new TDBGridEh(form_.get());
    grid_->SetName(u"Grid1");
    grid_->SetParent(form_.get());
    grid_->SetAlign(alClient);
    grid_->SetDataSource(source_);
    form_->Show();
    ProcessPendingEvents();
    return grid_;
  }
  // Searches grid_ alone, so MakeGrid must have run, and columns of a second grid have to be
  // looked up on that grid. The result is used unchecked by the callers, so the field needs a
  // column.
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }
  // A second grid over the same data whose columns are read from a stored form.
  TDBGridEh* GridWithColumnsOf(TMemoryStream& stored) {
    auto* other = new TDBGridEh(form_.get());
    other->SetParent(form_.get());
    other->SetDataSource(source_);
    // Saving leaves the stream at its end, and loading reads from the current position, so it has
    // to be rewound first.
    stored.SetPosition(0);
    other->GetColumns()->LoadFromStream(&stored);
    return other;
  }
  // Written again, the grid's columns give back the stored bytes.
  static void ExpectSameColumnsStored(TDBGridEh* grid, TMemoryStream& stored) {
    TMemoryStream again;
    grid->GetColumns()->SaveToStream(&again);
    // A failed ASSERT leaves this helper at once, which keeps memcmp from reading past the shorter
    // of two streams of different sizes. It does not end the calling test.
    ASSERT_EQ(stored.GetSize(), again.GetSize());
    EXPECT_EQ(memcmp(stored.GetMemory(), again.GetMemory(), static_cast<size_t>(stored.GetSize())), 0);
  }

  // Owner of the dataset, the data source and the grids; resetting it frees them, which is why the
  // members below are plain pointers and are not deleted in TearDown.
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridTest, ANewGridHasItsDefaultsAndSharesTheProcessWideObjects) {
  // The style object is shared by the whole process, so the count is compared with its value
  // before the grid was made and not with a fixed number.
  const Integer styleGrids = GetGlobalGridStyle()->GridCount();
  auto* grid = new TDBGridEh(form_.get());
  EXPECT_EQ(grid->GetDBOptions(),
            (TDBGridOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                            dgConfirmDelete, dgCancelOnExit}));
  EXPECT_EQ(grid->GetOptionsEh(),
            (TDBGridEhOptions{dghFixed3D, dghHighlightFocus, dghClearSelection, dghDialogFind,
                              dghColumnResize, dghColumnMove, dghExtendVertLines}));
  EXPECT_EQ(grid->GetIndicatorOptions(), TDBGridEhIndicatorOptions{gioShowRowIndicatorEh});
  EXPECT_EQ(grid->GetAllowedSelections(),
            (TDBGridEhAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll}));
  EXPECT_EQ(grid->GetColumns()->GetCount(), 0);
  EXPECT_NE(dynamic_cast<TGridDataLinkEh*>(grid->GetDataLink()), nullptr);
  EXPECT_NE(dynamic_cast<TColumnDefValuesEh*>(grid->GetColumnDefValues()), nullptr);
  EXPECT_EQ(grid->GetIndicatorOffset(), 1);
  EXPECT_EQ(grid->GetStyle(), GetGlobalGridStyle());
  EXPECT_EQ(grid->GetCenter(), GetGlobalGridCenter());
  EXPECT_EQ(GetGlobalGridStyle()->GridCount(), styleGrids + 1);
  EXPECT_EQ(grid->GetEmptyDataInfo()->GetDisplayText(), u"Нет данных");
  // Deleted here and not left to the form, so that the style's count can be seen to drop again
  // within the test.
  delete grid;
  EXPECT_EQ(GetGlobalGridStyle()->GridCount(), styleGrids);
}

TEST_F(DBGridTest, ColumnsFollowTheFieldsUntilTheyAreDefinedByHand) {
  data_->Open();
  // The field is hidden before the grid is attached, so the automatic columns are ID and NAME
  // only. The column count of 3 below is those two plus the indicator.
  data_->FieldByName(u"QTY")->SetVisible(false);
  MakeGrid(false);
  ASSERT_EQ(grid_->GetColumns()->GetCount(), 2);
  EXPECT_EQ(grid_->GetColumns()->GetColumn(0)->GetTitle()->GetCaption(), u"ID");
  EXPECT_EQ(grid_->GetColCount(), 3);

  // Customized: one stored column per field, the invisible one included.
  grid_->GetColumns()->SetState(csCustomized);
  ASSERT_EQ(grid_->GetColumns()->GetCount(), 3);
  Column(u"NAME")->GetTitle()->SetCaption(u"Наименование");
  Column(u"NAME")->SetWidth(150);
  // Data column 1 is NAME, counted from zero without the indicator. DataColToGridCol turns that
  // into the grid's own numbering before the width is read, since the width set on the column must
  // also reach the laid-out cells.
  EXPECT_EQ(grid_->GetDataColWidth(grid_->DataColToGridCol(1)), 150);

  // Stored columns survive reopening, a column of a missing field stays, unbound.
  TColumnEh* lost = grid_->GetColumns()->Add();
  lost->SetFieldName(u"GONE");
  data_->Close();
  data_->Open();
  ASSERT_EQ(grid_->GetColumns()->GetCount(), 4);
  EXPECT_EQ(Column(u"NAME")->GetTitle()->GetCaption(), u"Наименование");
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 150);
  EXPECT_EQ(lost->GetField(), nullptr);

  // Back to default: emptied, then rebuilt from the fields (made anew, all visible) by the next layout.
  grid_->GetColumns()->SetState(csDefault);
  grid_->LayoutChanged();
  EXPECT_EQ(grid_->GetColumns()->GetCount(), 3);
  EXPECT_FALSE(grid_->GetColumns()->GetColumn(0)->GetStored());
}

TEST_F(DBGridTest, ColumnsSavedInAFormResourceLoadAndSaveUnchanged) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* name = Column(u"NAME");
  // The values set from here on cover the title, its font, the column and its font, and ID is
  // hidden as well, so that a property lost by either saving or loading shows up in the checks
  // below. QTY is left untouched to test the opposite case.
  name->GetTitle()->SetCaption(u"Наименование");
  name->GetTitle()->SetAlignment(taCenter);
  name->GetTitle()->GetFont()->SetStyle({fsBold});
  name->SetWidth(180);
  name->SetAlignment(taRightJustify);
  name->GetFont()->SetSize(14);
  Column(u"ID")->SetVisible(false);
  TMemoryStream first;
  grid_->GetColumns()->SaveToStream(&first);

  TDBGridEh* other = GridWithColumnsOf(first);
  TColumnEh* loaded = static_cast<TColumnEh*>(other->FindFieldColumn(u"NAME"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetTitle()->GetCaption(), u"Наименование");
  EXPECT_EQ(loaded->GetTitle()->GetAlignment(), taCenter);
  EXPECT_TRUE(loaded->GetTitle()->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_EQ(loaded->GetWidth(), 180);
  EXPECT_EQ(loaded->GetAlignment(), taRightJustify);
  EXPECT_EQ(loaded->GetFont()->GetSize(), 14);
  EXPECT_FALSE(static_cast<TColumnEh*>(other->FindFieldColumn(u"ID"))->GetVisible());
  // Unset values stay unset: the width of QTY still follows its field.
  EXPECT_FALSE(
      static_cast<TColumnEh*>(other->FindFieldColumn(u"QTY"))->GetAssignedValues().Contains(cvWidth));

  // Saving the loaded columns again catches what the single checks miss: a value that loading
  // wrongly marks as set would add bytes to the second stream.
  ExpectSameColumnsStored(other, first);
}

TEST_F(DBGridTest, ColumnsIndexRestoresTheOrderAndSkipsNamesPastTheEnd) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), u"\"ID\",\"NAME\",\"QTY\"");
  // A name's place in the list is the position its column moves to. QTY goes to 0 and ID to 1, and
  // NAME, which is not listed, is pushed behind them.
  grid_->GetColumns()->SetColumnsIndex(u"QTY,ID");
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), u"\"QTY\",\"ID\",\"NAME\"");
  // More names than columns, unknown and repeated names: the known ones move, nothing fails.
  grid_->GetColumns()->SetColumnsIndex(u"NAME,NOPE,ID,ID,QTY,EXTRA");
  EXPECT_EQ(grid_->GetColumns()->GetColumnsIndex(), u"\"NAME\",\"QTY\",\"ID\"");
  grid_->GetColumns()->BeginUpdate();
  EXPECT_EQ(grid_->GetColumns()->GetUpdateCount(), 1);
  grid_->GetColumns()->EndUpdate();
}

TEST_F(DBGridTest, RowAreasAndFrozenAndContraColumnsFollowTheOptions) {
  MakeGrid();
  grid_->SetFooterRowCount(2);
  Integer ac = 0, ar = 0;
  struct Case {
    Integer col, row;
    THorzCellAreaTypeEh horz;
    TVertCellAreaTypeEh vert;
    Integer areaCol, areaRow;
  };
  // Footer rows lie behind the rows counted by GetRowCount, so this count is also the index of the
  // first footer row.
  const Integer firstFooter = grid_->GetRowCount();
  // The first two numbers are grid coordinates and the last two are positions inside the area
  // found. With one indicator column and one title row, cell (2, 1) is data column 2 - 1 = 1 and
  // data row 1 - 1 = 0, and row 3 is data row 2. Footer rows count from zero again.
  const Case cases[] = {{0, 0, hctIndicatorEh, vctTitleEh, 0, 0},
                        {1, 0, hctDataEh, vctTitleEh, 0, 0},
                        {2, 1, hctDataEh, vctDataEh, 1, 0},
                        {0, 3, hctIndicatorEh, vctDataEh, 0, 2},
                        {1, firstFooter, hctDataEh, vctFooterEh, 0, 0},
                        {1, firstFooter + 1, hctDataEh, vctFooterEh, 0, 1}};
  for (const Case& c : cases) {
    const TCellAreaTypeEh t = grid_->GetCellAreaType(c.col, c.row, ac, ar);
    EXPECT_EQ(t.HorzType, c.horz) << c.col << "," << c.row;
    EXPECT_EQ(t.VertType, c.vert) << c.col << "," << c.row;
    EXPECT_EQ(ac, c.areaCol) << c.col << "," << c.row;
    EXPECT_EQ(ar, c.areaRow) << c.col << "," << c.row;
  }
  EXPECT_EQ(grid_->GetContraRowCount(), 2);

  // With the title row and the indicator gone, the data starts at the grid's origin, so cell (0,
  // 0), a title over the indicator before, is now a data cell.
  grid_->SetDBOptions(grid_->GetDBOptions() - TDBGridOptions{dgTitles, dgIndicator});
  EXPECT_EQ(grid_->TopDataOffset(), 0);
  EXPECT_EQ(grid_->GetIndicatorOffset(), 0);
  EXPECT_EQ(grid_->GetCellAreaType(0, 0, ac, ar).VertType, vctDataEh);

  // Over known columns every column cannot be frozen; over a closed dataset with automatic columns any
  // count is taken and the layout freezes all but the last. Contra keeps one scrolled column.
  for (const Integer all : {3, 10}) {
    try {
      grid_->SetFrozenCols(all);
      ADD_FAILURE() << all << " frozen of 3";
    } catch (EInvalidGridOperationEh& e) {
      EXPECT_EQ(e.Message(), u"Frozen column count must be less than scrollable column count");
    }
  }
  EXPECT_EQ(grid_->GetFrozenCols(), 0);
  data_->Close();
  // Nothing is known about the columns while the dataset is closed, so 10 is accepted. Opening
  // then yields 3 columns, of which 3 - 1 = 2 are frozen.
  grid_->SetFrozenCols(10);
  data_->Open();
  EXPECT_EQ(grid_->GetFixedColCount(), 2);
  grid_->SetFrozenCols(1);
  // ID is frozen at the left and QTY becomes the contra column at the right, which leaves NAME as
  // the one column that scrolls and therefore the last visible scrolling one.
  grid_->SetContraColCountProp(1);
  EXPECT_EQ(grid_->GetContraColCount(), 1);
  EXPECT_EQ(grid_->GetColumns()->GetLastScrollVisibleColumn(), Column(u"NAME"));
}

TEST_F(DBGridTest, FooterRowsTakeTheFooterParametersHeightAndLeaveTheDataRowsTheirs) {
  MakeGrid();
  grid_->SetFooterRowCount(2);
  const Integer dataRow = grid_->GetRowHeights(grid_->TopDataOffset());
  const Integer firstFooter = grid_->GetRowCount();
  ASSERT_EQ(grid_->GetFullRowCount(), firstFooter + 2);
  // The footer font is the grid's: footer rows are as high as data rows.
  EXPECT_EQ(grid_->GetRowHeights(firstFooter), dataRow);
  EXPECT_EQ(grid_->GetRowHeights(firstFooter + 1), dataRow);
  const Integer rowsBefore = grid_->VisibleDataRowCount();
  // Two footer rows each grow from one data row's height to three, so together they need 2 * (3 -
  // 1) = 4 data rows more. That is where the 4 in the last check comes from.
  grid_->GetFooterParams()->SetRowHeight(3 * dataRow);
  grid_->LayoutChanged();
  for (Integer r = grid_->GetRowCount(); r < grid_->GetFullRowCount(); ++r)
    EXPECT_EQ(grid_->GetRowHeights(r), 3 * dataRow) << r;
  EXPECT_EQ(grid_->GetRowHeights(grid_->TopDataOffset()), dataRow);
  EXPECT_EQ(grid_->VisibleDataRowCount(), rowsBefore - 4) << "the taller footers take four data rows";
}

TEST_F(DBGridTest, AutomaticWidthsFillTheClientInProportion) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  // Without the indicator and the column lines, the widths of the three columns alone have to add
  // up to the client width, so the sums below need no corrections.
  grid_->SetDBOptions(grid_->GetDBOptions() - TDBGridOptions{dgIndicator, dgColLines});
  // The widths act as proportions once fitting is on: 10, 20 and 10 give NAME half of the client
  // and ID and QTY a quarter each. The tolerances below allow for rounding to whole pixels.
  Column(u"ID")->SetWidth(10);
  Column(u"NAME")->SetWidth(20);
  Column(u"QTY")->SetWidth(10);
  grid_->SetAutoFitColWidths(true);
  // The vertical bar shows over a hundred records: the columns end where it begins.
  ASSERT_TRUE(grid_->GetVertScrollBar()->IsScrollBarShowing());
  const Integer client = grid_->GetGridClientWidth();
  EXPECT_EQ(client, grid_->GetClientWidth() - grid_->GetVertScrollBar()->ActualSize());
  const Integer id = Column(u"ID")->GetWidth(), name = Column(u"NAME")->GetWidth(),
                qty = Column(u"QTY")->GetWidth();
  EXPECT_EQ(id + name + qty, client);
  EXPECT_NEAR(name, 2 * id, 2);
  EXPECT_NEAR(qty, id, 1);  // the rounding rest is taken from or given to the last columns
  // A column held at its maximum leaves the rest to the others.
  Column(u"NAME")->SetMaxWidth(50);
  grid_->LayoutChanged();
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 50);
  EXPECT_EQ(Column(u"ID")->GetWidth() + Column(u"QTY")->GetWidth() + 50, client);
  // A closed dataset needs no vertical bar: the columns take its room once the change is done.
  Column(u"NAME")->SetMaxWidth(0);
  data_->Close();
  ProcessPendingEvents();
  ASSERT_FALSE(grid_->GetVertScrollBar()->IsScrollBarShowing());
  EXPECT_EQ(Column(u"ID")->GetWidth() + Column(u"NAME")->GetWidth() + Column(u"QTY")->GetWidth(),
            grid_->GetClientWidth());
  grid_->SetAutoFitColWidths(false);
  // Fitting did not overwrite the width set by hand: once it is switched off, the 10 from the
  // start is back.
  EXPECT_EQ(Column(u"ID")->GetWidth(), 10);
}

// The fitted cells end where the client ends, whatever lines and indicator stand between them.
TEST_F(DBGridTest, AutomaticWidthsLeaveNoGapBesideLinesAndTheIndicator) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  grid_->SetAutoFitColWidths(true);
  const TDBGridOptions plain = grid_->GetDBOptions() - TDBGridOptions{dgIndicator, dgColLines};
  // The four combinations of lines and indicator are applied to the same grid in turn, so the
  // widths must also be fitted anew when an option is switched on or off, not just on the first
  // layout.
  for (const TDBGridOptions options :
       {plain, plain + TDBGridOptions{dgColLines}, plain + TDBGridOptions{dgIndicator},
        plain + TDBGridOptions{dgIndicator, dgColLines}}) {
    grid_->SetDBOptions(options);
    ProcessPendingEvents();
    Integer cells = 0;
    // The loop runs over grid columns, so the indicator's width is part of the sum when it is
    // shown.
    for (Integer c = 0; c < grid_->GetColCount(); ++c) cells += grid_->GetColWidths(c);
    EXPECT_EQ(cells, grid_->GetGridClientWidth())
        << "lines " << options.Contains(dgColLines) << ", indicator " << options.Contains(dgIndicator);
  }
}

// Components the grid refers to without owning them are forgotten when they are freed.
TEST_F(DBGridTest, AFreedComponentTheGridRefersToIsForgotten) {
  MakeGrid();
  auto* edit = new TEdit(form_.get());
  grid_->GetRowDetailPanel()->SetActiveControl(edit);
  auto* menu = new TPopupMenu(form_.get());
  grid_->GetIndicatorTitle()->SetDropdownMenu(menu);
  auto* images = new TImageList(form_.get());
  grid_->SetTitleImages(images);
  // The three objects are deleted directly while the grid still refers to them. Without word of it
  // the grid would keep dangling pointers, and the getters below would return them instead of
  // null.
  delete edit;
  delete menu;
  delete images;
  EXPECT_EQ(grid_->GetRowDetailPanel()->GetActiveControl(), nullptr);
  EXPECT_EQ(grid_->GetIndicatorTitle()->GetDropdownMenu(), nullptr);
  EXPECT_EQ(grid_->GetTitleImages(), nullptr);
}

namespace {
// Sizes a row as the mouse does.
class TRowSizingGrid : public TDBGridEh {
 public:
  using TCustomDBGridEh::ChangeRowHeight;
  using TDBGridEh::TDBGridEh;
};
}  // namespace

TEST_F(DBGridTest, ARowSizedByTheUserGivesEveryDataRowItsHeight) {
  data_->Open();
  TDataSource* source = nullptr;
  // This grid comes with its own data source and is not the fixture's: grid_ stays null in this
  // test, so Column() cannot be used here.
  auto* grid = ShowGridOver<TRowSizingGrid>(form_.get(), data_, &source);
  ASSERT_FALSE(grid->GetOptions().Contains(goRowSizingEh));
  grid->SetRowSizingAllowed(true);
  EXPECT_TRUE(grid->GetOptions().Contains(goRowSizingEh));
  const Integer rowsBefore = grid->VisibleDataRowCount();
  const Integer tall = 2 * grid->GetStdDefaultRowHeight();
  // The third data row is the one sized, but the new height goes to the grid's row height and so
  // to the data rows as a whole. The row height in text lines stays at 0, so the height in pixels
  // alone decides. Taller rows leave room for fewer of them.
  grid->ChangeRowHeight(grid->TopDataOffset() + 2, tall);
  EXPECT_EQ(grid->GetRowHeight(), tall);
  EXPECT_EQ(grid->GetRowLines(), 0);
  for (Integer r = grid->TopDataOffset(); r < grid->GetRowCount(); ++r)
    EXPECT_EQ(grid->GetRowHeights(r), tall) << r;
  EXPECT_LT(grid->VisibleDataRowCount(), rowsBefore);
}

// Calls nest: only the last finish shows the cells again, and a finish too many is refused.
TEST_F(DBGridTest, TheLoadingStatusHidesTheCellsUntilTheLastFinish) {
  MakeGrid();
  int cellsDrawn = 0;
  grid_->OnDrawColumnCell = [&cellsDrawn](TObject*, const TRect&, Integer, TColumnEh*, TGridDrawState) {
    ++cellsDrawn;
  };
  // Two starts need two finishes. After the first finish one start is still open, so the loading
  // mode must hold; the second ends it, and a third has no start to match and throws.
  grid_->StartLoadingStatus(String(), 30);
  grid_->StartLoadingStatus(u"Загрузка остатков", 0, false);
  cellsDrawn = 0;  // the picture the status fades from is the grid's own
  CaptureControl(grid_);
  EXPECT_EQ(cellsDrawn, 0);
  grid_->FinishLoadingStatus(0);
  EXPECT_TRUE(grid_->GetShowingLoadingMode());
  grid_->FinishLoadingStatus(30);
  EXPECT_FALSE(grid_->GetShowingLoadingMode());
  // This second capture shows that the zero above came from the loading status and not from a
  // handler that is never called.
  CaptureControl(grid_);
  EXPECT_GT(cellsDrawn, 0);
  try {
    grid_->FinishLoadingStatus();
    ADD_FAILURE() << "a finish without a start";
  } catch (Exception& e) {
    EXPECT_EQ(e.Message(), u"FinishLoadingStatus occurred before StartLoadingStatus");
  }
}

TEST_F(DBGridTest, ColumnWidthLimitsApplyMaximumThenMinimum) {
  MakeGrid();
  TColumnEh* qty = Column(u"QTY");
  // Setting the width to the default it already has must not count as an assigned value, or the
  // column would stop following its field and the width would be stored.
  const Integer def = qty->DefaultWidth();
  qty->SetWidth(def);
  EXPECT_FALSE(qty->GetAssignedValues().Contains(cvWidth));
  // The limits contradict each other on purpose, which makes their order visible. 120 is first cut
  // to the maximum of 100 and then raised to the minimum of 150; in the other order the result
  // would be 100.
  qty->SetMaxWidth(100);
  qty->SetMinWidth(150);
  qty->SetWidth(120);
  EXPECT_EQ(qty->GetWidth(), 150);
}

TEST_F(DBGridTest, PaintingAndReadingVisibleRowsNeverMoveTheDataset) {
  MakeGrid();
  // The targets are the first record, one near the top, one in the middle and the last, so the
  // current record sits at different places among the visible rows while the others are read.
  for (const Integer target : {1, 4, 57, 100}) {
    data_->SetRecNo(target);
    ProcessPendingEvents();
    ReadEveryVisibleRow(grid_, data_, source_);
    EXPECT_EQ(data_->RecNo(), target);
    ExpectRowsShowTheirRecords(grid_, data_);
  }
  EXPECT_GT(grid_->InstantReadRecordCount(), 5);
}

TEST_F(DBGridTest, MoveByStepsPagesAndStopsAtTheEnds) {
  MakeGrid();
  const Integer page = grid_->VisibleDataRowCount();
  ASSERT_GT(page, 3);
  struct Step {
    Integer distance, recNo;
    bool bof, eof;
  };
  // The steps build on one another. Moving from record 2 back to 1 reaches the first record
  // without setting Bof; the next -1 finds nothing before it and sets Bof. The jumps by 1000 stop
  // at record 100 with Eof and at record 1 with Bof.
  const Step steps[] = {{1, 2, false, false},           {-1, 1, false, false},    {-1, 1, true, false},
                        {page, 1 + page, false, false}, {-page, 1, false, false}, {1000, 100, false, true},
                        {-1000, 1, true, false}};
  for (const Step& s : steps) {
    grid_->MoveBy(s.distance);
    EXPECT_EQ(data_->RecNo(), s.recNo) << s.distance;
    EXPECT_EQ(grid_->Bof(), s.bof) << s.distance;
    EXPECT_EQ(grid_->Eof(), s.eof) << s.distance;
    // The grid's current row and the data link's active record describe the same place, one
    // counted with the title row and one without, so they must agree after each move.
    EXPECT_EQ(grid_->GetRow() - grid_->TopDataOffset(), grid_->GetDataLink()->GetActiveRecord())
        << s.distance;
  }
}

TEST_F(DBGridTest, NavigationFollowsRowsInsertedAndDeletedByAnotherUser) {
  MakeGrid();
  // The changes go straight to the dataset and not through the grid, which has to learn of them
  // from its data link. One record goes and one is added, so the count is 100 again, but from
  // position 10 on the ID no longer equals the record number.
  data_->SetRecNo(10);
  data_->Delete();
  data_->Append();
  data_->FieldByName(u"ID")->SetAsInteger(1000);
  data_->FieldByName(u"NAME")->SetAsString(u"Новое");
  data_->Post();
  ProcessPendingEvents();
  EXPECT_EQ(data_->RecordCount(), 100);
  data_->First();
  // From record 1 nine steps lead to record 10, which now holds ID 11.
  grid_->MoveBy(9);
  EXPECT_EQ(data_->FieldByName(u"ID")->GetAsInteger(), 11) << "record 10 is gone";
  grid_->MoveBy(1000);
  EXPECT_EQ(data_->FieldByName(u"ID")->GetAsInteger(), 1000);
  EXPECT_TRUE(grid_->Eof());
  ExpectRowsShowTheirRecords(grid_, data_);
  EXPECT_EQ(grid_->GetRow() - grid_->TopDataOffset(), grid_->GetDataLink()->GetActiveRecord());
}

TEST_F(DBGridTest, SavedVerticalPositionComesBackAfterTheDatasetIsReread) {
  MakeGrid();
  data_->SetRecNo(40);
  // Record 40 plus 3 makes 43 current. Its screen row is noted along with its number, because the
  // restored position must match in both.
  grid_->MoveBy(3);
  ProcessPendingEvents();
  const Integer row = grid_->GetRow();
  const Integer recNo = data_->RecNo();
  grid_->SaveVertPos(u"ID");
  data_->Close();
  data_->Open();
  // Reopening has lost the position, so the record has to be found again by its value in the key
  // field ID and then put back on the same screen row.
  grid_->RestoreVertPos(u"ID");
  EXPECT_EQ(data_->RecNo(), recNo);
  EXPECT_EQ(grid_->GetRow(), row);
}

TEST_F(DBGridTest, ScrollBarLinesJumpPastTheVisibleRowsAndTheWheelStepsOneRecord) {
  MakeGrid();
  const Integer page = grid_->VisibleDataRowCount();
  data_->SetRecNo(50);
  ProcessPendingEvents();
  TAxisGridDataLinkEh* link = grid_->GetDataLink();
  // The active record is a zero-based place among the visible rows, so subtracting it gives the
  // record number of the top row. If record 50 stood at place 9, the top row would show record 41.
  const Integer firstShown = data_->RecNo() - link->GetActiveRecord();
  // With 41 as the top record and 15 rows shown, a line down makes 41 + 15 = 56 current, wherever
  // the current record stood before. The page up that follows goes back from there by one page.
  grid_->VertScroll(SB_LINEDOWN, 0);
  EXPECT_EQ(data_->RecNo(), firstShown + link->GetRecordCount()) << "the record below the last visible one";
  grid_->VertScroll(SB_PAGEUP, 0);
  EXPECT_EQ(data_->RecNo(), firstShown + link->GetRecordCount() - page);
  grid_->VertScroll(SB_BOTTOM, 0);
  EXPECT_EQ(data_->RecNo(), 100);
  grid_->VertScroll(SB_TOP, 0);
  EXPECT_EQ(data_->RecNo(), 1);
  // The thumb position is taken as a record number here, because this dataset can number its
  // records.
  grid_->VertScroll(SB_THUMBPOSITION, 30);
  EXPECT_EQ(data_->RecNo(), 30);
  grid_->DoMouseWheelDown(TShiftState{ssCtrl}, TPoint{10, 40});
  EXPECT_EQ(data_->RecNo(), 31);
}

TEST_F(DBGridTest, SavedBookmarkKeepsTheCurrentRowsPlaceAcrossARefresh) {
  MakeGrid();
  data_->SetRecNo(60);
  grid_->MoveBy(2);
  ProcessPendingEvents();
  const Integer row = grid_->GetRow(), recNo = data_->RecNo();
  grid_->SaveBookmark();
  // The offset remembers where the current record stands relative to the reference row, which is
  // what lets RestoreBookmark bring back the screen row and not just the record.
  EXPECT_EQ(grid_->GetLookedOffset(), grid_->GetDataLink()->GetActiveRecord() - grid_->ReferenceBufferRow());
  data_->Refresh();
  // Moving to the first record makes sure the restore has something to undo.
  data_->First();
  grid_->RestoreBookmark();
  EXPECT_EQ(data_->RecNo(), recNo);
  EXPECT_EQ(grid_->GetRow(), row);
}

TEST_F(DBGridTest, ANestedReadingReturnsToTheOuterRowAndTheLastToTheRecord) {
  MakeGrid();
  data_->SetRecNo(5);
  ProcessPendingEvents();
  TAxisGridDataLinkEh* link = grid_->GetDataLink();
  const Integer active = link->GetActiveRecord();
  const Integer firstShown = data_->RecNo() - active;
  TField* id = data_->FieldByName(u"ID");
  // The argument is a zero-based place among the visible rows. If the top row shows record 1,
  // entering 1 and then 3 makes the field read ID 2 and then ID 4. Enter and leave must pair up,
  // since each leave returns to the state before its own enter, and the last returns to record 5.
  grid_->InstantReadEnter(1);
  grid_->InstantReadEnter(3);
  EXPECT_EQ(id->GetAsInteger(), firstShown + 3);
  grid_->InstantReadLeave();
  EXPECT_EQ(id->GetAsInteger(), firstShown + 1) << "back to the outer reading";
  grid_->InstantReadLeave();
  EXPECT_EQ(link->GetActiveRecord(), active);
  EXPECT_EQ(id->GetAsInteger(), 5);
}

// The bar numbers records where the dataset can; a filtered test dataset cannot, and its bar has five
// positions: the ends, the middle, and a page either side of it.
TEST_F(DBGridTest, VerticalBarNumbersRecordsOrStandsAtTheEndsOrTheMiddle) {
  MakeGrid();
  const Integer page = grid_->VisibleDataRowCount();
  Integer pos = 0, min = 0, barPage = 0, max = 0;
  data_->SetRecNo(30);
  grid_->CalcVertScrollBarParams(pos, min, barPage, max);
  // The bar's page is the number of visible rows, and a thumb of that length can move no further
  // than max - page + 1. With max = 100 + page - 1 that is exactly 100, the last record.
  EXPECT_EQ((std::vector<Integer>{pos, min, barPage, max}),
            (std::vector<Integer>{30, 1, page, 100 + page - 1}));

  // The filter accepts everything, so the same 100 records remain and the expected IDs stay
  // simple; what changes is that the dataset can no longer number them.
  data_->OnFilterRecord = [](TDataSet*, bool& accept) { accept = true; };
  data_->SetFiltered(true);
  TField* id = data_->FieldByName(u"ID");
  struct Step {
    Integer code, thumb, id, pos;
  };
  // Thumb 4 goes to the last record and 0 to the first. Thumb 1 is a page back, which from the
  // first record leads nowhere, and 3 is a page on, to record 1 + page. Thumb 2 leaves the record
  // alone. Away from both ends the bar reads 2, so 3 also ends up at 2.
  const Step steps[] = {{SB_THUMBPOSITION, 4, 100, 4},      {SB_THUMBPOSITION, 0, 1, 0},
                        {SB_THUMBPOSITION, 1, 1, 0},        {SB_THUMBPOSITION, 3, 1 + page, 2},
                        {SB_THUMBPOSITION, 2, 1 + page, 2}, {SB_BOTTOM, 0, 100, 4}};
  for (const Step& s : steps) {
    grid_->VertScroll(s.code, s.thumb);
    grid_->CalcVertScrollBarParams(pos, min, barPage, max);
    EXPECT_EQ(id->GetAsInteger(), s.id) << s.code << "/" << s.thumb;
    EXPECT_EQ((std::vector<Integer>{pos, min, barPage, max}), (std::vector<Integer>{s.pos, 0, 0, 4}))
        << s.code << "/" << s.thumb;
  }
  data_->Close();
  grid_->CalcVertScrollBarParams(pos, min, barPage, max);
  // On a closed dataset the page of 2 covers the whole range from 0 to 1, which leaves nothing to
  // scroll.
  EXPECT_EQ((std::vector<Integer>{pos, min, barPage, max}), (std::vector<Integer>{0, 0, 2, 1}));
}

TEST_F(DBGridTest, TheHorizontalBarStaysShownWhileItsExtraPanelIs) {
  MakeGrid();
  TGridScrollBarEh* bar = grid_->GetHorzScrollBar();
  ASSERT_FALSE(bar->IsScrollBarShowing()) << "three narrow columns fit";
  // The columns still fit, so the extra panel is the sole reason for the bar to appear, and hiding
  // the panel must take the bar away again.
  grid_->GetHorzDBScrollBar()->GetExtraPanel()->SetVisible(true);
  EXPECT_TRUE(bar->IsScrollBarShowing());
  EXPECT_TRUE(grid_->ScrollBarPanel());
  grid_->GetHorzDBScrollBar()->GetExtraPanel()->SetVisible(false);
  EXPECT_FALSE(bar->IsScrollBarShowing());
  EXPECT_FALSE(grid_->ScrollBarPanel());
}

TEST_F(DBGridTest, SelectedRowsAreForgottenWhenTheDatasetIsReopened) {
  MakeGrid();
  data_->SetRecNo(5);
  grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  data_->SetRecNo(9);
  grid_->GetSelectedRows()->SetCurrentRowSelected(true);
  ASSERT_EQ(grid_->GetSelectedRows()->GetCount(), 2);
  data_->Close();
  data_->Open();
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 0);
}

TEST_F(DBGridTest, SelectionNoticesWaitForTheEndOfAnUpdateWhichAnExceptionAlsoEnds) {
  MakeGrid();
  TDBGridEhSelection* selection = grid_->GetSelection();
  int notices = 0;
  grid_->OnSelectionChanged = [&notices](TObject*) { ++notices; };
  // The three selections inside the callback are reported as one change when the update ends.
  // Selecting rows one after another keeps the earlier ones, so 3, 5 and 8 are all selected.
  selection->Update([&] {
    for (Integer recNo : {3, 5, 8}) {
      data_->SetRecNo(recNo);
      grid_->GetSelectedRows()->SetCurrentRowSelected(true);
    }
  });
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(selection->GetSelectionType(), gstRecordBookmarks);
  EXPECT_EQ(grid_->GetSelectedRows()->GetCount(), 3);

  notices = 0;
  // The exception must get through to the caller, yet the update still has to be closed: the count
  // returns to zero and the Clear made before the throw is reported once. Otherwise later notices
  // would be held back for good.
  EXPECT_THROW(selection->Update([&] {
    selection->Clear();
    throw Exception(u"отказ");
  }),
               Exception);
  EXPECT_EQ(selection->GetUpdateCount(), 0);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(selection->GetSelectionType(), gstNon);
}

TEST_F(DBGridTest, SelectionShapesAnswerWhichCellsAreSelected) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  TDBGridEhSelection* selection = grid_->GetSelection();
  data_->SetRecNo(4);
  const TBookmark row4 = data_->GetBookmark();
  data_->SetRecNo(6);
  const TBookmark row6 = data_->GetBookmark();
  data_->SetRecNo(9);
  const TBookmark row9 = data_->GetBookmark();

  // A click and a Shift-click on the same cell select no rectangle.
  selection->GetRect()->Select(1, row4, false);
  selection->GetRect()->Select(1, row4, true);
  EXPECT_EQ(selection->GetSelectionType(), gstNon);
  // The rectangle now spans columns 1 to 2 and records 4 to 6. Column 0 lies outside it at a
  // record inside, and record 9 lies outside it in a column inside, so both directions are
  // checked.
  selection->GetRect()->Select(2, row6, true);
  ASSERT_EQ(selection->GetSelectionType(), gstRectangle);
  EXPECT_TRUE(selection->DataCellSelected(1, row4));
  EXPECT_TRUE(selection->DataCellSelected(2, row6));
  EXPECT_FALSE(selection->DataCellSelected(0, row6));
  EXPECT_FALSE(selection->DataCellSelected(1, row9));
  EXPECT_FALSE(selection->DataCellSelected(-1, row4)) << "the indicator";

  // Columns stay in collection order whatever order they are picked in.
  selection->GetColumns()->Select(grid_->GetColumns()->GetColumn(2), false);
  selection->GetColumns()->Select(grid_->GetColumns()->GetColumn(0), true);
  selection->GetColumns()->Select(grid_->GetColumns()->GetColumn(1), true);
  ASSERT_EQ(selection->GetSelectionType(), gstColumns);
  for (Integer i = 0; i < 3; ++i) EXPECT_EQ(selection->GetColumns()->GetColumn(i)->GetIndex(), i);
  EXPECT_TRUE(selection->DataCellSelected(1, row9));
  EXPECT_FALSE(selection->DataCellSelected(-1, row9));
  selection->GetColumns()->InvertSelect(grid_->GetColumns()->GetColumn(1));
  EXPECT_FALSE(selection->DataCellSelected(1, row9));
  // A freed column leaves the selection, anchor included: nothing may point at it afterwards.
  ASSERT_EQ(selection->GetColumns()->GetAnchor(), grid_->GetColumns()->GetColumn(1));
  // Column 1 was the anchor but had just been deselected, so freeing it clears the anchor and
  // leaves columns 0 and 2 selected.
  delete grid_->GetColumns()->GetColumn(1);
  EXPECT_EQ(selection->GetColumns()->GetAnchor(), nullptr);
  ASSERT_EQ(selection->GetColumns()->GetCount(), 2);
  // The former column 2 has moved up to index 1. It is still selected, so this time the count
  // falls, from 2 to 1.
  delete grid_->GetColumns()->GetColumn(1);
  ASSERT_EQ(selection->GetColumns()->GetCount(), 1);
  EXPECT_EQ(selection->GetColumns()->GetColumn(0), grid_->GetColumns()->GetColumn(0));

  selection->SelectAll();
  // Selecting everything takes in the indicator cells at -1, which a selection of columns did not.
  EXPECT_TRUE(selection->DataCellSelected(-1, row9));
  selection->Clear();
  EXPECT_FALSE(selection->DataCellSelected(0, row9));

  // Without a dataset there are no records to compare: selecting a rectangle is refused.
  grid_->SetDataSource(nullptr);
  EXPECT_THROW(selection->GetRect()->Select(1, row4, false), EInvalidGridOperationEh);
  EXPECT_EQ(selection->GetSelectionType(), gstNon);
}

TEST_F(DBGridTest, TheEditorStaysHiddenOverASelectionThatAnEditWouldClear) {
  MakeGrid();
  grid_->SetDBOptions(grid_->GetDBOptions() + TDBGridOptions{dgAlwaysShowEditor});
  grid_->SetEditorMode(true);
  // The editor must be able to show before a selection exists; otherwise the refusal below could
  // have another cause than the selection.
  ASSERT_TRUE(grid_->CanEditShow());
  data_->SetRecNo(4);
  const TBookmark row4 = data_->GetBookmark();
  data_->SetRecNo(6);
  grid_->GetSelection()->GetRect()->Select(1, row4, false);
  grid_->GetSelection()->GetRect()->Select(2, data_->GetBookmark(), true);
  ASSERT_EQ(grid_->GetSelection()->GetSelectionType(), gstRectangle);
  EXPECT_FALSE(grid_->CanEditShow());
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghClearSelection});
  EXPECT_TRUE(grid_->CanEditShow()) << "the selection stays while typing";
}

TEST_F(DBGridTest, FooterAggregatesFollowTheDatasetAndTheApplicationsHandlersStillRun) {
  int appPosts = 0;
  // The handler is set before the sum list is switched on. While active, the list uses the
  // dataset's events for itself, and it has to pass them on to this handler and give it back when
  // switched off.
  data_->AfterPost = [&appPosts](TDataSet*) { ++appPosts; };
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  Column(u"QTY")->GetFooter()->SetValueType(fvtSum);
  Column(u"ID")->GetFooter()->SetValueType(fvtCount);
  Column(u"NAME")->GetFooter()->SetValueType(fvtStaticText);
  // Plain text needs no aggregate, so this footer has no entry in the sum list and its value is
  // null.
  EXPECT_EQ(Column(u"NAME")->GetFooter()->GetDBSum(), nullptr);
  EXPECT_TRUE(Column(u"NAME")->GetFooter()->GetSumValue().IsNull());
  grid_->GetSumList()->SetActive(true);
  EXPECT_EQ(Column(u"QTY")->GetFooter()->GetSumValue().AsInt64(), 50500);  // 10 + 20 + ... + 1000
  EXPECT_EQ(Column(u"ID")->GetFooter()->GetSumValue().AsInt64(), 100);

  data_->SetRecNo(1);
  data_->Edit();
  data_->FieldByName(u"QTY")->SetAsInteger(15);
  data_->Post();
  data_->SetRecNo(2);
  data_->Delete();
  EXPECT_EQ(appPosts, 1);
  // Record 1 went from 10 to 15 and record 2, with 20, was deleted: 50500 + 5 - 20 = 50485. The
  // deletion raises no AfterPost, so the application's counter stands at 1.
  EXPECT_EQ(Column(u"QTY")->GetFooter()->GetSumValue().AsInt64(), 50500 + 5 - 20);
  EXPECT_EQ(Column(u"ID")->GetFooter()->GetSumValue().AsInt64(), 99);

  // A footer that stops aggregating leaves the sum list.
  const Integer sums = grid_->GetSumList()->GetSumCollection()->GetCount();
  Column(u"ID")->GetFooter()->SetValueType(fvtNon);
  EXPECT_EQ(grid_->GetSumList()->GetSumCollection()->GetCount(), sums - 1);
  grid_->GetSumList()->SetActive(false);
  data_->SetRecNo(1);
  data_->Edit();
  data_->Post();
  EXPECT_EQ(appPosts, 2) << "the handler is back on the dataset";
}

TEST_F(DBGridTest, AtDesignTimeTheSumsFollowTheDatasetWithoutTakingItsHandlers) {
  int appPosts = 0;
  const TDataSetNotifyEvent appAfterPost = [&appPosts](TDataSet*) { ++appPosts; };
  data_->AfterPost = appAfterPost;
  MakeGrid();
  // This has to precede switching on the sum list, which at design time leaves the dataset's
  // handlers where they are.
  grid_->SetDesigning(true);
  grid_->GetColumns()->SetState(csCustomized);
  Column(u"QTY")->GetFooter()->SetValueType(fvtSum);
  Column(u"ID")->GetFooter()->SetValueType(fvtCount);
  // Both events write to the same list, so a recalculation adds at least two entries, and the
  // first of them shows who the sender was.
  std::vector<TObject*> recalcSenders;
  grid_->OnSumListRecalcAll = [&](TObject* sender) { recalcSenders.push_back(sender); };
  grid_->OnSumListAfterRecalcAll = [&](TObject* sender) { recalcSenders.push_back(sender); };
  grid_->GetSumList()->SetActive(true);
  EXPECT_EQ(Column(u"QTY")->GetFooter()->GetSumValue().AsInt64(), 50500);
  EXPECT_EQ(Column(u"ID")->GetFooter()->GetSumValue().AsInt64(), 100);
  ASSERT_GE(recalcSenders.size(), 2u);
  EXPECT_EQ(recalcSenders.front(), grid_->GetSumList()) << "the sum list is the Sender";

  // The designed dataset keeps its own handler; the grid recalculates on the change it is told of.
  data_->SetRecNo(1);
  data_->Edit();
  data_->FieldByName(u"QTY")->SetAsInteger(15);
  data_->Post();
  EXPECT_EQ(appPosts, 1);
  EXPECT_EQ(Column(u"QTY")->GetFooter()->GetSumValue().AsInt64(), 50500 + 5);
  // Emptying the handler while the sums are active exposes a list that puts back a saved handler
  // on switching off: AfterPost would then be set again.
  data_->AfterPost = nullptr;
  grid_->GetSumList()->SetActive(false);
  EXPECT_FALSE(data_->AfterPost) << "letting go restores nothing it never took";
  grid_->SetDesigning(false);
}

TEST_F(DBGridTest, FootersOfColumnsLoadAndSaveUnchangedAndAggregateInTheNewGrid) {
  MakeGrid();
  grid_->SetFooterRowCount(2);
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* qty = Column(u"QTY");
  qty->GetFooter()->SetValueType(fvtSum);
  qty->GetFooter()->SetDisplayFormat(u"#,##0.00");
  qty->GetFooter()->SetAlignment(taCenter);
  qty->GetFooter()->SetToolTips(false);
  qty->GetFooter()->GetFont()->SetStyle({fsBold});
  // QTY now has two footers, the main one and this one in the collection. They get different kinds
  // and opposite tooltip settings, so a loader that mixed them up would be caught.
  TColumnFooterEh* count = qty->GetFooters()->Add();
  count->SetValueType(fvtCount);
  count->SetToolTips(true);
  count->SetColor(clYellow);
  TMemoryStream first;
  grid_->GetColumns()->SaveToStream(&first);

  TDBGridEh* other = GridWithColumnsOf(first);
  auto* loaded = static_cast<TColumnEh*>(other->FindFieldColumn(u"QTY"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetFooters()->GetCount(), 1);
  // Footer rows take the collection's entries first: row 0 uses its single entry, and row 1, past
  // its end, falls back to the main footer.
  EXPECT_EQ(loaded->UsedFooter(0), loaded->GetFooters()->GetFooter(0));
  EXPECT_EQ(loaded->UsedFooter(1), loaded->GetFooter()) << "past the collection: the main footer";
  TColumnFooterEh* main = loaded->GetFooter();
  EXPECT_EQ(main->GetValueType(), fvtSum);
  EXPECT_EQ(main->GetDisplayFormat(), u"#,##0.00");
  EXPECT_EQ(main->GetAlignment(), taCenter);
  EXPECT_TRUE(main->GetFont()->GetStyle().Contains(fsBold));
  EXPECT_FALSE(main->GetAssignedValues().Contains(cvFooterColor)) << "an unset colour stays unset";
  EXPECT_FALSE(main->GetToolTips());
  EXPECT_TRUE(loaded->UsedFooter(0)->GetToolTips());
  EXPECT_EQ(loaded->UsedFooter(0)->GetColor(), clYellow);
  // The loaded footers own aggregates in the new grid's sum list.
  other->GetSumList()->SetActive(true);
  // The sums are those of the same 100 records, computed by the new grid's own list and not
  // carried over in the stream.
  EXPECT_EQ(main->GetSumValue().AsInt64(), 50500);
  EXPECT_EQ(loaded->UsedFooter(0)->GetSumValue().AsInt64(), 100);

  ExpectSameColumnsStored(other, first);
}

TEST_F(DBGridTest, FooterAggregatesFollowTheirKindAndTheColumnsField) {
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  TColumnEh* column = Column(u"QTY");
  TColumnFooterEh* footer = column->GetFooter();
  struct Case {
    TFooterValueType type;
    String fieldName;
    bool hasSum;
    TGroupOperation operation;
    String sumField;
  };
  // An average or a sum works on the footer's own field name or, when that is empty, on the
  // column's field; a count takes no field at all. The cases run on one footer in turn, so
  // aggregates must also disappear and come back. The last case leaves a sum without a field name,
  // which the check after the loop needs.
  const Case cases[] = {
      {fvtAvg, u"", true, goAvg, u"QTY"},      {fvtAvg, u"ID", true, goAvg, u"ID"},
      {fvtCount, u"ID", true, goCount, u""},   {fvtStaticText, u"ID", false, goSum, u""},
      {fvtFieldValue, u"", false, goSum, u""}, {fvtSum, u"", true, goSum, u"QTY"},
  };
  for (const Case& c : cases) {
    footer->SetValueType(c.type);
    footer->SetFieldName(c.fieldName);
    ASSERT_EQ(footer->GetDBSum() != nullptr, c.hasSum) << c.type;
    // Without an aggregate there is nothing further to compare, and GetDBSum() would be null in
    // the checks below.
    if (!c.hasSum) continue;
    EXPECT_EQ(footer->GetDBSum()->GetGroupOperation(), c.operation) << c.type;
    EXPECT_EQ(footer->GetDBSum()->GetFieldName(), c.sumField) << c.type;
  }
  // An aggregate of the column's own field follows the column to another field.
  column->SetFieldName(u"ID");
  ASSERT_NE(footer->GetDBSum(), nullptr);
  EXPECT_EQ(footer->GetDBSum()->GetFieldName(), u"ID");
}

TEST_F(DBGridTest, AreaParametersFollowTheGridUntilSet) {
  MakeGrid();
  TDBGridTitleParamsEh* title = grid_->GetTitleParams();
  TDBGridFooterParamsEh* footer = grid_->GetFooterParams();
  TDBGridOptions options = grid_->GetDBOptions();
  options.Exclude(dgRowLines);
  grid_->SetDBOptions(options);
  EXPECT_FALSE(title->GetHorzLines()) << "unset lines follow the grid's options";
  EXPECT_TRUE(title->GetVertLines());
  title->SetHorzLines(true);
  EXPECT_TRUE(title->GetHorzLines());
  // Marking the lines as not stored drops the title's own value of true, and the grid's option,
  // still without row lines, decides again.
  title->SetHorzLinesStored(false);
  EXPECT_FALSE(title->GetHorzLines());

  grid_->SetColor(clYellow);
  grid_->SetFixedColor(clSilver);
  EXPECT_EQ(footer->GetFillStyleColor(), clYellow);
  EXPECT_EQ(title->GetFillStyleColor(), clSilver);
  EXPECT_EQ(title->GetVertLineColor(), grid_->GetGridLineColors()->GetDarkColor());
  // Marking the colour as stored freezes the one in effect, silver, so the grid's change to gray
  // no longer reaches the title.
  title->SetColorStored(true);
  grid_->SetFixedColor(clGray);
  EXPECT_EQ(title->GetFillStyleColor(), clSilver) << "a stored colour stays";

  EXPECT_TRUE(title->GetParentFont());
  // Changing the title's font cuts its tie to the grid's font, while the footer, left untouched,
  // still takes the new size of 9.
  title->GetFont()->SetSize(15);
  EXPECT_FALSE(title->GetParentFont());
  grid_->GetFont()->SetSize(9);
  EXPECT_EQ(title->GetFont()->GetSize(), 15) << "the grid's font no longer reaches the title font";
  EXPECT_EQ(footer->GetFont()->GetSize(), 9);

  // The footers' vertical lines: bright only on flat footers of the window colour.
  TDBGridLineParamsEh* lines = grid_->GetGridLineParams();
  // If bright and dark were the same colour, the three comparisons below would hold whatever the
  // rule was.
  ASSERT_NE(lines->GetBrightColor(), lines->GetDarkColor());
  footer->SetColor(clWindow);
  grid_->SetOptionsEh(grid_->GetOptionsEh() - TDBGridEhOptions{dghFooter3D});
  EXPECT_EQ(lines->GetVertAreaContraVertColor(), lines->GetBrightColor());
  footer->SetColor(clYellow);
  EXPECT_EQ(lines->GetVertAreaContraVertColor(), lines->GetDarkColor());
  footer->SetColor(clWindow);
  grid_->SetOptionsEh(grid_->GetOptionsEh() + TDBGridEhOptions{dghFooter3D});
  EXPECT_EQ(lines->GetVertAreaContraVertColor(), lines->GetDarkColor());

  if (!ThemesEnabledEh()) {
    // Without themes a themed title falls back to a solid fill; the indicator keeps what it was given.
    title->SetFillStyle(cfstThemedEh);
    grid_->GetIndicatorParams()->SetFillStyle(cfstThemedEh);
    EXPECT_EQ(title->GetActualFillStyle(), cfstSolidEh);
    EXPECT_EQ(grid_->GetIndicatorParams()->GetActualFillStyle(), cfstThemedEh);
    title->SetFillStyle(cfstGradientEh);
    EXPECT_EQ(title->GetActualFillStyle(), cfstSolidEh);
    // The setting belongs to the style shared by the whole process, so it is switched off again
    // right after the check; left on, it would change the fill of titles in other tests.
    GetGlobalGridStyle()->SetGradientEnabledInClassicTheme(true);
    EXPECT_EQ(title->GetActualFillStyle(), cfstGradientEh);
    GetGlobalGridStyle()->SetGradientEnabledInClassicTheme(false);
  }
}

// For a person to look at; runs when KIV_SCREENSHOT_DIR names a folder.
TEST_F(DBGridTest, Screenshot) {
  const char* dir = std::getenv("KIV_SCREENSHOT_DIR");
  // The skip comes before the grid is made, so an ordinary run costs nothing beyond the fixture's
  // setup.
  if (!dir) GTEST_SKIP() << "set KIV_SCREENSHOT_DIR to write the picture";
  MakeGrid();
  grid_->GetColumns()->SetState(csCustomized);
  Column(u"NAME")->GetTitle()->SetCaption(u"Наименование");
  Column(u"NAME")->SetWidth(200);
  grid_->SetFooterRowCount(1);
  data_->SetRecNo(30);
  ProcessPendingEvents();
  CaptureControl(form_.get())->SaveToFile(Utf8ToString(dir) + u"/data-grid.bmp");
}

}  // namespace
