// The grid's row panel: columns placed on lines inside one wide cell per record, the column under a
// point, automatic widths per line, a title edge that sizes its column, and the cell editor that sits
// over the focused panel column and writes only that column's field.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/DataDriverEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/classes/FormResources.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Shows what the grid draws its sizing line across.
class TSizingProbeGridEh : public TDBGridEh {
 public:
  explicit TSizingProbeGridEh(TComponent* owner) : TDBGridEh(owner) {}
  using TCustomDBGridEh::GetSizingLineBounds;
  using TCustomDBGridEh::SizingStateAtPos;
  void InvalidateRect(TGridRect gridRect) override {
    for (Integer row = gridRect.Top; row <= gridRect.Bottom; ++row) invalidatedRows.insert(row);
    TDBGridEh::InvalidateRect(gridRect);
  }
  std::set<Integer> invalidatedRows;
};

class DBGridRowPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 640, 400);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"CODE", ftString, 20, false);
    data_->GetFieldDefs()->Add(u"NOTE", ftString, 40, false);
    for (int i = 1; i <= 20; ++i)
      data_->AddRow(
          {Variant(u"Изделие " + IntToStr(i)), Variant(u"К-" + IntToStr(i)), Variant(u"примечание")});
    data_->Open();
    grid_ = ShowGridOver<TSizingProbeGridEh>(form_.get(), data_, &source_);
    grid_->SetAutoFitColWidths(false);
    // NAME and CODE on the first line, NOTE on the second.
    Column(u"NAME")->SetWidth(120);
    Column(u"CODE")->SetWidth(80);
    Column(u"NOTE")->SetWidth(150);
    Column(u"NOTE")->SetInRowLinePos(1);
    grid_->GetRowPanel()->SetActive(true);
    grid_->SetFocus();
    ProcessPendingEvents();
  }
  void TearDown() override { form_.reset(); }
  TColumnEh* Column(const String& field) { return static_cast<TColumnEh*>(grid_->FindFieldColumn(field)); }
  Integer Line() const { return grid_->GetGridLineWidth(); }
  // A point in the middle of a column's data cell of a grid row, in client coordinates.
  TPoint InDataCell(TColumnEh* column, Integer row) {
    const TRect cell = grid_->CellRectAbs(grid_->DataColToGridCol(0), row, true);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    return TPoint(cell.Left + p.DataCellLeft + p.DataCellWidth / 2, cell.Top + p.Top + p.Height / 2);
  }
  void Click(TPoint p) {
    SendMouseDown(grid_, mbLeft, p, {});
    SendMouseUp(grid_, mbLeft, p, {});
    ProcessPendingEvents();
  }

  // A point of the title panel: the right or the bottom edge of a column's title cell, less one pixel.
  TPoint TitleEdge(TColumnEh* column, bool bottom) {
    const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
    const TColumnEhInRowPanelPlacement& p = column->GetRowPlacement();
    if (bottom) return TPoint(title.Left + p.Left + p.Width / 2, title.Top + p.Top + p.Height - 1);
    return TPoint(title.Left + p.Left + p.Width - 1, title.Top + p.Top + 3);
  }
  void Drag(TPoint from, TPoint by, TShiftState shift) {
    const TPoint to(from.X + by.X, from.Y + by.Y);
    SendMouseDown(grid_, mbLeft, from, shift);
    SendMouseMove(grid_, to, shift + TShiftState{ssLeft});
    SendMouseUp(grid_, mbLeft, to, shift);
    ProcessPendingEvents();
  }
  TSizingProbeGridEh* Probe() { return static_cast<TSizingProbeGridEh*>(grid_); }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridRowPanelTest, ColumnsStandOnTheirLinesAndThePanelCoversThem) {
  const Integer w = Line(), h = grid_->InRowPanelLineHeight();
  ASSERT_GT(w, 0);
  const TColumnEhInRowPanelPlacement name = Column(u"NAME")->GetRowPlacement();
  const TColumnEhInRowPanelPlacement code = Column(u"CODE")->GetRowPlacement();
  const TColumnEhInRowPanelPlacement note = Column(u"NOTE")->GetRowPlacement();
  EXPECT_EQ(name.Left, 0);
  EXPECT_EQ(name.Width, 120);
  EXPECT_EQ(code.Left, 120 + w) << "the second starts where the first ends, past its line";
  EXPECT_EQ(code.Top, 0);
  EXPECT_EQ(note.Left, 0) << "the second line starts at the left again";
  EXPECT_EQ(note.Top, h + w);
  EXPECT_EQ(note.Height, h);
  EXPECT_EQ(grid_->GetGridMasterCellWidth(), 120 + w + 80);
  EXPECT_EQ(grid_->GetGridMasterCellHeight(), 2 * (h + w) - w);
  // Every record is one grid row as high as the panel, under a title row of the same height.
  EXPECT_EQ(grid_->GetRowHeights(grid_->GetRow()), grid_->GetGridMasterCellHeight() + w);
  EXPECT_EQ(grid_->GetRowHeights(0), grid_->GetGridMasterCellHeight() + w);

  // NOTE over both lines after a short CODE on line 1 and a long NAME on line 0: it starts past NAME.
  Column(u"CODE")->SetInRowLinePos(1);
  Column(u"NOTE")->SetInRowLinePos(0);
  Column(u"NOTE")->SetInRowLineHeight(2);
  grid_->GetColumns()->RelayoutCellsInRowPanel();
  EXPECT_EQ(Column(u"NOTE")->GetRowPlacement().Left, 120 + w);
  EXPECT_EQ(Column(u"NOTE")->GetRowPlacement().Height, 2 * (h + w) - w);

  // A hidden column takes no room and moves nothing.
  Column(u"NOTE")->SetInRowLineHeight(1);
  Column(u"CODE")->SetInRowLinePos(0);
  Column(u"CODE")->SetVisible(false);
  grid_->GetColumns()->RelayoutCellsInRowPanel();
  EXPECT_EQ(Column(u"NOTE")->GetRowPlacement().Left, 120 + w);
  EXPECT_EQ(Column(u"CODE")->GetRowPlacement().Width, 0);
}

// With cell-to-cell navigation the arrow keys walk the panel's lines, Up and Down going on to the
// record above or below past the panel's edge and keeping to the column a run of them began in.
TEST_F(DBGridRowPanelTest, ArrowKeysGoFromCellToCellOverThePanelsLines) {
  grid_->GetRowPanel()->SetNavKeysNavigationType(rpntCellToCellEh);
  data_->First();
  grid_->SetSelectedIndex(Column(u"NAME")->GetIndex());
  ProcessPendingEvents();
  struct Step {
    const char* what;
    Word key;
    const char16_t* column;
    Integer recNo;
  };
  const Step steps[] = {
      {"down to the line below", VK_DOWN, u"NOTE", 1},
      {"down past the bottom: the next record's top", VK_DOWN, u"NAME", 2},
      {"up past the top: the record above's bottom", VK_UP, u"NOTE", 1},
      {"up to the line above", VK_UP, u"NAME", 1},
      {"up at the first record stays", VK_UP, u"NAME", 1},
      {"right along the line", VK_RIGHT, u"CODE", 1},
      {"right at the line's end stays", VK_RIGHT, u"CODE", 1},
      {"down from the right column", VK_DOWN, u"NOTE", 1},
      {"down again keeps to the column the run began in", VK_DOWN, u"CODE", 2},
      {"left along the line", VK_LEFT, u"NAME", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    SendKey(grid_, step.key);
    EXPECT_EQ(grid_->GetColumns()->GetColumn(grid_->GetSelectedIndex())->GetFieldName(), step.column);
    EXPECT_EQ(data_->RecNo(), step.recNo);
  }
  // Row to row, the default, moves the record and keeps the column.
  grid_->GetRowPanel()->SetNavKeysNavigationType(rpntRowToRowEh);
  SendKey(grid_, VK_DOWN);
  EXPECT_EQ(grid_->GetColumns()->GetColumn(grid_->GetSelectedIndex())->GetFieldName(), u"NAME");
  EXPECT_EQ(data_->RecNo(), 3);
}

// Tab follows the collection's order, or the panel's lines from left to right when it is asked to.
TEST_F(DBGridRowPanelTest, TabGoesAlongThePanelsLinesWhenAsked) {
  Column(u"NAME")->SetIndex(2);  // CODE, NAME on the first line, NOTE on the second; NOTE comes second
  ProcessPendingEvents();
  TDBGridColumnsEh* columns = grid_->GetColumns();
  ASSERT_LT(Column(u"CODE")->GetRowPlacement().Left, Column(u"NAME")->GetRowPlacement().Left);
  EXPECT_EQ(columns->GetNextTabColumn(Column(u"CODE"), true), Column(u"NOTE"));
  EXPECT_EQ(columns->GetLastTabColumn(), Column(u"NAME"));
  grid_->GetRowPanel()->SetTabNavigationType(rpntLeftToRightPriorityEh);
  EXPECT_EQ(columns->GetNextTabColumn(Column(u"CODE"), true), Column(u"NAME"));
  EXPECT_EQ(columns->GetNextTabColumn(Column(u"NAME"), true), Column(u"NOTE"));
  EXPECT_EQ(columns->GetNextTabColumn(Column(u"NOTE"), false), Column(u"NAME"));
  EXPECT_EQ(columns->GetNextTabColumn(Column(u"NOTE"), true), Column(u"NOTE"));
  EXPECT_EQ(columns->GetLastTabColumn(), Column(u"NOTE"));
}

TEST_F(DBGridRowPanelTest, APointFindsTheCellItIsInLinesIncludedAndNothingOutside) {
  const Integer w = Line(), h = grid_->InRowPanelLineHeight();
  struct Case {
    TPoint at;
    const Char* field;  // nil: no column
  };
  const Case cases[] = {{TPoint(0, 0), u"NAME"},
                        {TPoint(119 + w, h - 1), u"NAME"},
                        {TPoint(120 + w, 0), u"CODE"},
                        {TPoint(10, h + w), u"NOTE"},
                        {TPoint(149 + w, h + w + 1), u"NOTE"},
                        {TPoint(150 + w, h + w + 1), nullptr},
                        {TPoint(500, 0), nullptr}};
  for (const Case& c : cases) {
    TColumnEh* found = grid_->GetColumnInRowPanelAtPos(c.at, false);
    EXPECT_EQ(found, c.field ? Column(c.field) : nullptr) << c.at.X << "," << c.at.Y;
    TRect r;
    EXPECT_EQ(grid_->GetCellRectInRowPanelAtPos(c.at, r, true), found);
    if (!found) {
      EXPECT_TRUE(r.IsEmpty());
    }
  }
  TRect r;
  EXPECT_EQ(grid_->GetCellRectInRowPanelAtPos(TPoint(120, 0), r, false), nullptr)
      << "the line right of a cell belongs to it only with its lines";
}

TEST_F(DBGridRowPanelTest, AutomaticWidthsShareEachLineInProportion) {
  grid_->SetGridLineWidth(0);
  Column(u"NOTE")->SetInRowLinePos(0);
  Column(u"NAME")->SetAutoFitColWidth(false);
  Column(u"NAME")->SetVisible(false);
  struct Case {
    Integer room, code, note;
  };
  for (const Case& c : {Case{400, 100, 300}, Case{401, 100, 301}, Case{200, 50, 150}}) {
    Column(u"CODE")->SetWidth(100);
    Column(u"NOTE")->SetWidth(300);
    grid_->GetColumns()->FixupAutoFitColWidths(c.room);
    EXPECT_EQ(Column(u"CODE")->GetWidth(), c.code) << c.room;
    EXPECT_EQ(Column(u"NOTE")->GetWidth(), c.note) << c.room;
  }
}

TEST_F(DBGridRowPanelTest, ALineTwoClickEditsOnlyTheThirdColumnsField) {
  TDBGridOptions o = grid_->GetDBOptions();
  o.Include(dgEditing);
  grid_->SetDBOptions(o);
  data_->SetRecNo(3);
  ProcessPendingEvents();
  const Integer row = grid_->GetRow();
  Click(InDataCell(Column(u"NOTE"), row));
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NOTE")->GetIndex());
  Click(InDataCell(Column(u"NOTE"), row));
  ASSERT_TRUE(grid_->InplaceEditorVisible()) << "the second press on the focused cell opens the editor";
  // The editor stands over NOTE's data cell on line 2.
  const TRect cell = grid_->CellRectAbs(grid_->DataColToGridCol(0), row, true);
  const TRect editor = grid_->GetInplaceEditor()->GetBoundsRect();
  const TColumnEhInRowPanelPlacement& p = Column(u"NOTE")->GetRowPlacement();
  EXPECT_EQ(editor.Top, cell.Top + p.Top);
  EXPECT_EQ(editor.Bottom, cell.Top + p.Top + p.Height);
  EXPECT_GE(editor.Left, cell.Left + p.DataCellLeft);
  EXPECT_LE(editor.Right, cell.Left + p.DataCellLeft + p.DataCellWidth);
  EXPECT_EQ(grid_->GetInplaceEditor()->GetEditText(), u"примечание");
  SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), VK_END);
  for (Char ch : String(u" срочно")) SendChar(grid_->GetInplaceEditor()->GetEditCoreControl(), ch);
  SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), VK_RETURN);
  ProcessPendingEvents();
  if (data_->GetState() != dsBrowse) data_->Post();
  EXPECT_EQ(data_->RecNo(), 3);
  EXPECT_EQ(data_->FieldByName(u"NOTE")->GetAsString(), u"примечание срочно");
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Изделие 3");
  EXPECT_EQ(data_->FieldByName(u"CODE")->GetAsString(), u"К-3");
}

TEST_F(DBGridRowPanelTest, MovingToAnotherPanelCellStoresTheTextAndLoadsTheNextCell) {
  TDBGridOptions o = grid_->GetDBOptions();
  o << dgEditing << dgAlwaysShowEditor;
  grid_->SetDBOptions(o);
  data_->SetRecNo(2);
  ProcessPendingEvents();
  const Integer row = grid_->GetRow();
  Click(InDataCell(Column(u"CODE"), row));
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  EXPECT_EQ(grid_->GetInplaceEditor()->GetEditText(), u"К-2");
  // The loaded text is selected: typing replaces it.
  for (Char ch : String(u"К-2Б")) SendChar(grid_->GetInplaceEditor()->GetEditCoreControl(), ch);
  ProcessPendingEvents();
  Click(InDataCell(Column(u"NAME"), row));
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NAME")->GetIndex());
  ASSERT_TRUE(grid_->InplaceEditorVisible());
  EXPECT_EQ(grid_->GetInplaceEditor()->GetEditText(), u"Изделие 2") << "the editor took the new cell";
  EXPECT_EQ(data_->FieldByName(u"CODE")->GetAsString(), u"К-2Б") << "the first cell kept its text";
  EXPECT_EQ(data_->FieldByName(u"NAME")->GetAsString(), u"Изделие 2");
  EXPECT_EQ(data_->FieldByName(u"NOTE")->GetAsString(), u"примечание");
}

TEST_F(DBGridRowPanelTest, DraggingATitleEdgeSizesThatColumnAndTheRestFollow) {
  TGridOptionsEh o = grid_->GetOptions();
  ASSERT_TRUE(o.Contains(goColSizingEh));
  const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
  const TColumnEhInRowPanelPlacement& name = Column(u"NAME")->GetRowPlacement();
  const TPoint edge(title.Left + name.Left + name.Width - 1, title.Top + name.Top + 3);
  SendMouseDown(grid_, mbLeft, edge, {});
  SendMouseMove(grid_, TPoint(edge.X + 30, edge.Y), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(edge.X + 30, edge.Y), {});
  ProcessPendingEvents();
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 150);
  EXPECT_EQ(Column(u"CODE")->GetRowPlacement().Left, 150 + Line());
  EXPECT_EQ(Column(u"NOTE")->GetWidth(), 150) << "the column below keeps its width";
}

// A title cell's bottom edge sizes its column's number of lines; its right edge its width. A dotted
// line shows the edge until the release (over the sized cell alone with Shift); cells whose edge was
// at the same place go along unless Shift is held.
TEST_F(DBGridRowPanelTest, ATitleCellsBottomEdgeSizesItsLinesAndItsRightEdgeItsWidth) {
  grid_->SetRowSizingAllowed(true);
  Column(u"NOTE")->SetWidth(120);  // its right edge meets NAME's
  ProcessPendingEvents();
  const Integer h = grid_->InRowPanelLineHeight();
  struct Case {
    const char* what;
    const Char* field;
    bool bottom;
    TPoint by;
    TShiftState shift;
    Integer nameLines, codeLines, nameWidth, noteWidth;
  };
  const Case cases[] = {
      {"one line down: CODE ends on the same line and goes along",
       u"NAME",
       true,
       TPoint(0, h),
       {},
       2,
       2,
       120,
       120},
      {"with Shift the cell goes alone", u"NAME", true, TPoint(0, h), {ssShift}, 2, 1, 120, 120},
      {"less than half a line is no change", u"CODE", true, TPoint(0, h / 2 - 1), {}, 1, 1, 120, 120},
      {"above the cell's top is no change", u"NAME", true, TPoint(0, -2 * h), {}, 1, 1, 120, 120},
      {"the width: NOTE's edge was at the same place", u"NAME", false, TPoint(30, 0), {}, 1, 1, 150, 150},
      {"the width with Shift", u"NAME", false, TPoint(30, 0), {ssShift}, 1, 1, 150, 120},
      {"an edge within 4 pixels of another cell's snaps to it: NOTE's to CODE's",
       u"NOTE",
       false,
       TPoint(80 + Line() - 3, 0),
       {ssShift},
       1,
       1,
       120,
       120 + Line() + 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (TColumnEh* column : {Column(u"NAME"), Column(u"CODE")}) column->SetInRowLineHeight(1);
    Column(u"NAME")->SetWidth(120);
    Column(u"CODE")->SetWidth(80);
    Column(u"NOTE")->SetWidth(120);
    ProcessPendingEvents();
    const TPoint from = TitleEdge(Column(c.field), c.bottom);
    EXPECT_EQ(Probe()->SizingStateAtPos(from.X, from.Y), c.bottom ? gsRowSizingEh : gsColSizingEh);
    Drag(from, c.by, c.shift);
    EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
    EXPECT_EQ(Column(u"NAME")->GetInRowLineHeight(), c.nameLines);
    EXPECT_EQ(Column(u"CODE")->GetInRowLineHeight(), c.codeLines);
    EXPECT_EQ(Column(u"NAME")->GetWidth(), c.nameWidth);
    EXPECT_EQ(Column(u"NOTE")->GetWidth(), c.noteWidth);
  }

  // While the mouse is down the width waits and the line shows where the edge is going.
  Column(u"NAME")->SetInRowLineHeight(1);
  Column(u"CODE")->SetInRowLineHeight(1);
  ProcessPendingEvents();
  const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
  for (const bool shift : {false, true}) {
    const TPoint from = TitleEdge(Column(u"CODE"), true);
    SendMouseDown(grid_, mbLeft, from, shift ? TShiftState{ssShift} : TShiftState{});
    SendMouseMove(grid_, TPoint(from.X, from.Y + 5), {ssLeft});
    EXPECT_EQ(grid_->GetGridState(), gsRowSizingEh);
    Integer start = 0, stop = 0;
    Probe()->GetSizingLineBounds(start, stop);
    const TColumnEhInRowPanelPlacement& code = Column(u"CODE")->GetRowPlacement();
    if (shift) {
      EXPECT_EQ(start, title.Left + code.Left);
      EXPECT_EQ(stop, title.Left + code.Left + code.Width);
    } else {
      EXPECT_LT(start, title.Left + code.Left);
    }
    EXPECT_EQ(Column(u"CODE")->GetInRowLineHeight(), 1);
    SendMouseUp(grid_, mbLeft, TPoint(from.X, from.Y + 5), {});
    ProcessPendingEvents();
  }
  // With traced sizing the width follows the mouse at once and no line shows.
  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghTraceColSizing);
  const TPoint name = TitleEdge(Column(u"NAME"), false);
  SendMouseDown(grid_, mbLeft, name, {});
  SendMouseMove(grid_, TPoint(name.X + 10, name.Y), {ssLeft});
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 130);
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  SendMouseUp(grid_, mbLeft, TPoint(name.X + 10, name.Y), {});
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 130);
  grid_->SetOptionsEh(grid_->GetOptionsEh() >> dghTraceColSizing);

  // Esc during the sizing leaves the cell as it was, and the mouse no longer sizes it.
  const TPoint from = TitleEdge(Column(u"CODE"), true);
  SendMouseDown(grid_, mbLeft, from, {});
  SendMouseMove(grid_, TPoint(from.X, from.Y + 3 * h), {ssLeft});
  SendKey(grid_, VK_ESCAPE);
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  SendMouseMove(grid_, TPoint(from.X, from.Y + 4 * h), {ssLeft});
  SendMouseUp(grid_, mbLeft, TPoint(from.X, from.Y + 4 * h), {});
  EXPECT_EQ(Column(u"CODE")->GetInRowLineHeight(), 1);
  // No row sizing in the panel over the indicator: the rows follow the panel's lines.
  const TRect indicator = grid_->CellRectAbs(0, grid_->GetRow(), true);
  EXPECT_EQ(Probe()->SizingStateAtPos(indicator.Left + 2, indicator.Bottom - 1), gsNormalEh);
}

// A double click on a title cell's right edge widens it to the next cell on its lines.
TEST_F(DBGridRowPanelTest, ADoubleClickOnARightEdgeFillsTheRoomToTheNextCell) {
  Column(u"CODE")->SetInRowLinePos(1);  // NAME alone on line 0, CODE and NOTE on line 1
  ProcessPendingEvents();
  const Integer panel = grid_->GetGridMasterCellWidth();
  const TPoint edge = TitleEdge(Column(u"NAME"), false);
  SendDblClick(grid_, edge);
  ProcessPendingEvents();
  EXPECT_EQ(Column(u"NAME")->GetWidth(), panel) << "to the panel's right edge";
  const TPoint note = TitleEdge(Column(u"NOTE"), false);
  SendDblClick(grid_, note);
  EXPECT_EQ(Column(u"NOTE")->GetWidth(), 150) << "its edge is the panel's: nothing to fill";
}

TEST_F(DBGridRowPanelTest, SwitchingOnFocusesTheFirstColumnAndAssignTakesActiveOnly) {
  grid_->SetSelectedIndex(Column(u"CODE")->GetIndex());
  grid_->GetRowPanel()->SetActive(false);
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"CODE")->GetIndex()) << "the focus stays on its column";
  grid_->SetSelectedIndex(Column(u"NOTE")->GetIndex());
  TGridRowPanelEh other(nullptr);
  other.SetActive(true);
  other.SetNavKeysNavigationType(rpntCellToCellEh);
  grid_->SetRowPanel(&other);
  EXPECT_TRUE(grid_->IsRowPanelActive());
  EXPECT_EQ(grid_->GetCol(), grid_->GetIndicatorOffset());
  EXPECT_EQ(grid_->GetSelectedIndex(), Column(u"NOTE")->GetIndex());
  EXPECT_EQ(grid_->GetRowPanel()->GetNavKeysNavigationType(), rpntRowToRowEh);
}

// Every panel column of a record that is not the current one shows its own text, not only the first:
// here the grid is a panel from its first paint on.
TEST_F(DBGridRowPanelTest, EveryColumnOfEveryRecordShowsItsText) {
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  auto* source = new TDataSource(form.get());
  source->SetDataSet(data_);
  auto* grid = new TDBGridEh(form.get());
  grid->SetParent(form.get());
  grid->SetAlign(alClient);
  grid->SetAutoFitColWidths(false);
  grid->SetDataSource(source);
  auto column = [grid](const Char* field) { return static_cast<TColumnEh*>(grid->FindFieldColumn(field)); };
  column(u"NOTE")->SetInRowLinePos(1);
  grid->GetRowPanel()->SetActive(true);
  data_->SetRecNo(1);
  form->Show();
  ProcessPendingEvents();
  const Integer row = grid->GetRow() + 1;
  std::unique_ptr<TBitmap> picture = CaptureControl(grid);
  for (const Char* field : {u"NAME", u"CODE", u"NOTE"}) {
    const TRect cell = grid->CellRectAbs(grid->DataColToGridCol(0), row, true);
    const TColumnEhInRowPanelPlacement& p = column(field)->GetRowPlacement();
    // The texts are short: the cell's right end is its background.
    const TColor background = PixelAt(picture.get(), cell.Left + p.DataCellLeft + p.DataCellWidth - 3,
                                      cell.Top + p.Top + p.Height / 2);
    bool ink = false;
    for (Integer x = cell.Left + p.DataCellLeft + 2; x < cell.Left + p.DataCellLeft + 40 && !ink; ++x)
      for (Integer y = cell.Top + p.Top + 2; y < cell.Top + p.Top + p.Height - 2 && !ink; ++y)
        ink = PixelAt(picture.get(), x, y) != background;
    EXPECT_TRUE(ink) << StringToUtf8(field);
  }
}

// The current cell is told by its column, not by a place that hidden columns before it shift.
TEST_F(DBGridRowPanelTest, TheStyleMarksTheCurrentCellAlsoBehindAHiddenColumn) {
  grid_->GetRowPanel()->SetActive(false);
  Column(u"NAME")->SetVisible(false);
  grid_->SetSelectedIndex(Column(u"CODE")->GetIndex());
  grid_->SetFocus();
  ProcessPendingEvents();
  ASSERT_TRUE(grid_->HasFocusWithin());
  TDBGridEhStyle style;
  const Integer row = grid_->GetRow();
  const Integer codeCol = grid_->GetCol(), noteCol = codeCol + 1;
  TColor current = clWindow, next = clWindow;
  style.HighlightDataCellColor(grid_, codeCol, row, grid_->GridColToDataCol(codeCol),
                               row - grid_->TopDataOffset(), String(), {gdSelected}, false, current, nullptr);
  style.HighlightDataCellColor(grid_, noteCol, row, grid_->GridColToDataCol(noteCol),
                               row - grid_->TopDataOffset(), String(), {gdSelected}, false, next, nullptr);
  EXPECT_EQ(current, style.GetSelectionColor());
  EXPECT_NE(next, style.GetSelectionColor());
}

// Scaling moves both edges of every panel cell by the factor, halves rounding to even, so cells that
// met before still meet.
// NAME and CODE stand on the first line, NOTE under both of them on the second.
TEST_F(DBGridRowPanelTest, ColumnWalksFollowTheLinesAndTheBaseColumn) {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  TColumnEh *name = Column(u"NAME"), *code = Column(u"CODE"), *note = Column(u"NOTE");
  struct Walk {
    const char* what;
    TColumnEh* got;
    TColumnEh* expected;
  } walks[] = {
      {"right on the line", columns->GetNextHorzColumn(name, true, false, false), code},
      {"right at the line's end stays", columns->GetNextHorzColumn(code, true, false, false), code},
      {"right at the line's end goes on below", columns->GetNextHorzColumn(code, true, true, false), note},
      {"left from a line's start goes to the line above's end",
       columns->GetNextHorzColumn(note, false, true, false), code},
      {"left from the first cell stays", columns->GetNextHorzColumn(name, false, true, false), name},
      {"up takes the leftmost overlapping cell", columns->GetNextVertColumn(note, false), name},
      {"down from either upper cell", columns->GetNextVertColumn(code, true), note},
      {"down from the last line stays", columns->GetNextVertColumn(note, true), note},
      {"top", columns->GetTopColumn(note), name},
      {"bottom", columns->GetBottomColumn(name), note},
  };
  for (const Walk& w : walks) EXPECT_EQ(w.got, w.expected) << w.what;

  // A run of Up moves that started in CODE comes back to CODE through the wide NOTE.
  columns->SetUpDownBaseColumn(code);
  EXPECT_EQ(columns->GetNextVertColumn(note, false), code);
  delete code;
  EXPECT_EQ(columns->GetUpDownBaseColumn(), nullptr);
}

// NAME moved under CODE and NOTE stands between them in the collection: Tab goes by the collection
// or by the lines as the panel is set.
TEST_F(DBGridRowPanelTest, TabFollowsTheLinesWhenThePanelGoesLeftToRightFirst) {
  TDBGridColumnsEh* columns = grid_->GetColumns();
  TColumnEh *name = Column(u"NAME"), *code = Column(u"CODE"), *note = Column(u"NOTE");
  name->SetInRowLinePos(1);
  note->SetInRowLinePos(0);
  ProcessPendingEvents();
  ASSERT_GT(name->GetRowPlacement().Top, note->GetRowPlacement().Top);
  ASSERT_LT(name->GetIndex(), note->GetIndex());
  EXPECT_EQ(columns->GetNextTabColumn(name, true), note);
  EXPECT_EQ(columns->GetNextTabColumn(note, true), note);
  EXPECT_EQ(columns->GetLastTabColumn(), note);

  grid_->GetRowPanel()->SetTabNavigationType(rpntLeftToRightPriorityEh);
  EXPECT_EQ(columns->GetNextTabColumn(code, true), note);
  EXPECT_EQ(columns->GetNextTabColumn(note, true), name);
  EXPECT_EQ(columns->GetNextTabColumn(name, true), name);
  EXPECT_EQ(columns->GetNextTabColumn(name, false), note);
  EXPECT_EQ(columns->GetLastTabColumn(), name);
  note->SetReadOnly(true);
  EXPECT_EQ(columns->GetNextTabColumn(code, true), name) << "a read-only cell is no tab stop";
}

TEST_F(DBGridRowPanelTest, ScalingKeepsTheCellEdgesTogether) {
  ASSERT_EQ(Line(), 1);
  grid_->GetColumns()->ScaleWidths(2, 3);
  EXPECT_EQ(Column(u"NAME")->GetWidth(), 181);
  EXPECT_EQ(Column(u"CODE")->GetWidth(), 120);
  EXPECT_EQ(Column(u"CODE")->GetRowPlacement().Left, 182);
  EXPECT_EQ(Column(u"NOTE")->GetWidth(), 225);
}

// A title click in the panel is the click of the title under the mouse, and a title dragged there moves
// no grid column.
TEST_F(DBGridRowPanelTest, ATitleClickIsTheClickedPanelTitles) {
  std::vector<TColumnEh*> clicked, buttons;
  grid_->OnTitleClick = [&](TObject*, TColumnEh* column) { clicked.push_back(column); };
  grid_->OnTitleBtnClick = [&](TObject*, Integer, TColumnEh* column) { buttons.push_back(column); };
  for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i)
    grid_->GetColumns()->GetColumn(i)->GetTitle()->SetTitleButton(true);
  const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
  for (const Char* field : {u"CODE", u"NOTE"}) {
    const TColumnEhInRowPanelPlacement& p = Column(field)->GetRowPlacement();
    Click(TPoint(title.Left + p.Left + p.Width / 2, title.Top + p.Top + p.Height / 2));
  }
  EXPECT_EQ(clicked, (std::vector<TColumnEh*>{Column(u"CODE"), Column(u"NOTE")}));
  EXPECT_EQ(buttons, (std::vector<TColumnEh*>{Column(u"CODE"), Column(u"NOTE")}));
}

// A title dragged inside the panel moves its column after the cell under the mouse, onto the line
// under it (one past the last makes a new line); a short drag stays a click, Esc drops nothing.
TEST_F(DBGridRowPanelTest, ATitleDraggedInThePanelMovesItsColumnToTheCellUnderTheMouse) {
  const Integer w = Line(), h = grid_->InRowPanelLineHeight();
  std::vector<TColumnEh*> clicked;
  grid_->OnTitleClick = [&](TObject*, TColumnEh* column) { clicked.push_back(column); };
  std::vector<std::pair<Integer, Integer>> moved;
  grid_->OnColumnMoved = [&](TObject*, Integer from, Integer to) { moved.emplace_back(from, to); };
  TDBGridTitleDragWin* box = TDBGridTitleDragWin::GetTitleDragWin();
  const auto titleRect = [&] { return grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true); };
  // A point in a column's title cell, dx from its left edge.
  const auto inTitle = [&](const Char* field, Integer dx) {
    const TColumnEhInRowPanelPlacement& p = Column(field)->GetRowPlacement();
    return TPoint(titleRect().Left + p.Left + dx, titleRect().Top + p.Top + p.Height / 2);
  };
  const auto order = [&] {
    String text;
    for (Integer i = 0; i < grid_->GetColumns()->GetCount(); ++i) {
      TColumnEh* c = grid_->GetColumns()->GetColumn(i);
      text += c->GetFieldName() + u":" + IntToStr(c->GetInRowLinePos()) + u" ";
    }
    return text;
  };
  const std::unique_ptr<TBitmap> still = CaptureControl(grid_);

  // NOTE (line 1) dragged over CODE (line 0): it follows CODE on line 0.
  TPoint from = inTitle(u"NOTE", 20), to = inTitle(u"CODE", 40);
  SendMouseDown(grid_, mbLeft, from, {});
  SendMouseMove(grid_, TPoint(from.X + 2, from.Y), {ssLeft});
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh) << "within the threshold the press stays a press";
  SendMouseMove(grid_, to, {ssLeft});
  ASSERT_EQ(grid_->GetGridState(), gsColMovingEh);
  EXPECT_TRUE(box->GetVisible());
  EXPECT_FALSE(box->GetMovePoint()->GetVisible());
  EXPECT_EQ(box->GetDrawObject(), Column(u"NOTE")->GetTitle());
  EXPECT_EQ(grid_->GetToMoveColumnIndex(), Column(u"CODE")->GetIndex());
  EXPECT_EQ(grid_->GetToMoveInRowLinePos(), 0);
  // The marker: a dotted line where NOTE's left edge will stand, at CODE's right end.
  {
    const std::unique_ptr<TBitmap> dragging = CaptureControl(grid_);
    const TColumnEhInRowPanelPlacement& code = Column(u"CODE")->GetRowPlacement();
    const Integer x = titleRect().Left + code.Left + code.Width + w - 2;
    Integer changed = 0;
    for (Integer y = titleRect().Top; y < titleRect().Top + h; ++y)
      changed += PixelAt(dragging.get(), x, y) != PixelAt(still.get(), x, y);
    EXPECT_GT(changed, h / 4);
  }
  SendMouseUp(grid_, mbLeft, to, {});
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  EXPECT_FALSE(box->GetVisible());
  EXPECT_EQ(order(), u"NAME:0 CODE:0 NOTE:0 ");
  EXPECT_EQ(Column(u"NOTE")->GetRowPlacement().Left, 120 + w + 80 + w);
  EXPECT_TRUE(clicked.empty()) << "a move is no click";
  // In the order by place NOTE stood second (at the left of line 1); now it is last.
  EXPECT_EQ(moved, (std::vector<std::pair<Integer, Integer>>{{1, 2}}));
  moved.clear();

  // NAME dragged below the last line: a line of its own, starting at the left.
  from = inTitle(u"NAME", 20);
  to = TPoint(from.X, titleRect().Bottom + 2);
  Drag(from, TPoint(to.X - from.X, to.Y - from.Y), {});
  EXPECT_EQ(order(), u"CODE:0 NAME:1 NOTE:0 ");
  EXPECT_EQ(Column(u"NAME")->GetRowPlacement().Left, 0);
  EXPECT_EQ(Column(u"NAME")->GetRowPlacement().Top, h + w);
  EXPECT_EQ(moved, (std::vector<std::pair<Integer, Integer>>{{0, 1}}));

  // A press and release on CODE is a click; dragged over NAME on line 1 it follows NAME there; then
  // dropped over itself nothing moves.
  Drag(inTitle(u"CODE", 10), TPoint(0, 0), {});
  EXPECT_EQ(clicked, std::vector<TColumnEh*>{Column(u"CODE")});
  from = inTitle(u"CODE", 10);
  to = inTitle(u"NAME", 60);
  Drag(from, TPoint(to.X - from.X, to.Y - from.Y), {});
  EXPECT_EQ(order(), u"NOTE:0 NAME:1 CODE:1 ");
  EXPECT_EQ(Column(u"CODE")->GetRowPlacement().Left, 120 + w);
  const String before = order();
  moved.clear();
  from = inTitle(u"CODE", 10);
  SendMouseDown(grid_, mbLeft, from, {});
  SendMouseMove(grid_, TPoint(from.X + 20, from.Y), {ssLeft});
  EXPECT_EQ(grid_->GetToMoveColumnIndex(), Column(u"CODE")->GetIndex());
  SendMouseUp(grid_, mbLeft, TPoint(from.X + 20, from.Y), {});
  EXPECT_EQ(order(), before);
  EXPECT_TRUE(moved.empty());

  // Esc while dragging drops nothing and leaves the mouse free.
  from = inTitle(u"NOTE", 10);
  to = inTitle(u"CODE", 40);
  SendMouseDown(grid_, mbLeft, from, {});
  SendMouseMove(grid_, to, {ssLeft});
  ASSERT_EQ(grid_->GetGridState(), gsColMovingEh);
  SendKey(grid_, VK_ESCAPE);
  EXPECT_EQ(grid_->GetGridState(), gsNormalEh);
  EXPECT_FALSE(box->GetVisible());
  EXPECT_FALSE(grid_->IsRowPanelColMoving());
  SendMouseUp(grid_, mbLeft, to, {});
  EXPECT_EQ(order(), before);
  EXPECT_EQ(clicked.size(), 1u);

  // Without column moving a drag is no move.
  grid_->SetOptionsEh(grid_->GetOptionsEh() >> dghColumnMove);
  Drag(inTitle(u"NOTE", 10), TPoint(0, 40), {});
  EXPECT_EQ(order(), before);
}

// A dragged cell leaving the client area on its moving side scrolls the view by half of it.
TEST_F(DBGridRowPanelTest, ADraggedCellAtTheClientsEdgeScrollsThePanel) {
  Column(u"CODE")->SetWidth(400);
  form_->SetBounds(0, 0, 300, 300);
  ProcessPendingEvents();
  ASSERT_GT(grid_->GetGridMasterCellWidth(), grid_->GetHorzAxis()->GetRolClientLen());
  const TRect title = grid_->CellRectAbs(grid_->DataColToGridCol(0), 0, true);
  const TPoint from(title.Left + 20, title.Top + 5);
  SendMouseDown(grid_, mbLeft, from, {});
  SendMouseMove(grid_, TPoint(from.X + 30, from.Y), {ssLeft});
  ASSERT_EQ(grid_->GetGridState(), gsColMovingEh);
  EXPECT_EQ(grid_->GetLeftPos(), 0) << "the box is still inside";
  SendMouseMove(grid_, TPoint(grid_->GetClientWidth() - 10, from.Y), {ssLeft});
  EXPECT_EQ(grid_->GetLeftPos(), grid_->GetHorzAxis()->GetRolClientLen() / 2);
  EXPECT_TRUE(grid_->GetTimerActive());
  SendMouseUp(grid_, mbLeft, TPoint(grid_->GetClientWidth() - 10, from.Y), {});
  EXPECT_FALSE(grid_->GetTimerActive());
  // NAME went after CODE, the cell under the mouse after the scroll.
  EXPECT_EQ(Column(u"NAME")->GetInRowLinePos(), 0);
  EXPECT_EQ(Column(u"NAME")->GetRowPlacement().Left, 400 + Line());
}

// A panel wider than the grid scrolls by pixels to show the focused column and back.
TEST_F(DBGridRowPanelTest, FocusingAColumnOutOfViewScrollsItIn) {
  Column(u"CODE")->SetWidth(200);
  form_->SetBounds(0, 0, 300, 300);
  ProcessPendingEvents();
  ASSERT_GT(grid_->GetGridMasterCellWidth(), grid_->GetHorzAxis()->GetRolClientLen());
  grid_->SetSelectedIndex(Column(u"CODE")->GetIndex());
  const TColumnEhInRowPanelPlacement& code = Column(u"CODE")->GetRowPlacement();
  const Int64 left = grid_->GetLeftPos();
  EXPECT_GT(left, 0);
  EXPECT_GE(left + grid_->GetHorzAxis()->GetRolClientLen(), code.DataCellLeft + code.DataCellWidth);
  EXPECT_LE(left, code.DataCellLeft) << "the column fits: its left end stays in view";
  grid_->SetSelectedIndex(Column(u"NOTE")->GetIndex());
  EXPECT_EQ(grid_->GetLeftPos(), 0);
  // Wider than the view: its left end shows.
  Column(u"CODE")->SetWidth(400);
  grid_->SetSelectedIndex(Column(u"CODE")->GetIndex());
  EXPECT_EQ(grid_->GetLeftPos(), Column(u"CODE")->GetRowPlacement().DataCellLeft);
}

// Two active group levels give the line's first data cell two indents less the one the rows keep.
TEST(DBGridRowPanelGrouping, TheFirstDataCellOfALineKeepsClearOfTheGroupIndent) {
  InitTestApplication();
  InitializeMemTableEh();
  auto form = std::make_unique<TForm>(nullptr, 0);
  form->SetBounds(0, 0, 640, 400);
  auto* table = new TMemTableEh(form.get());
  table->GetFieldDefs()->Add(u"A", ftInteger);
  table->GetFieldDefs()->Add(u"B", ftWideString, 10);
  table->GetFieldDefs()->Add(u"C", ftWideString, 10);
  table->CreateDataSet();
  for (int i = 0; i < 6; ++i) {
    table->Append();
    table->SetFields({Variant(i % 2), Variant(String(i % 3 ? u"x" : u"y")), Variant(u"c" + IntToStr(i))});
    table->Post();
  }
  table->First();
  TDataSource* source = nullptr;
  TDBGridEh* grid = ShowGridOver(form.get(), table, &source);
  grid->SetAutoFitColWidths(false);
  TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
  groups->SetShiftFolldataGroupRow(false);
  for (const Char* field : {u"A", u"B"}) {
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
    level->SetColumn(static_cast<TColumnEh*>(grid->FindFieldColumn(field)));
  }
  groups->SetDefaultStateExpanded(true);
  groups->SetActive(true);
  auto* c = static_cast<TColumnEh*>(grid->FindFieldColumn(u"C"));
  c->SetInRowLinePos(1);
  grid->GetRowPanel()->SetActive(true);
  ProcessPendingEvents();
  ASSERT_EQ(grid->GetExtraFirstColumnWidth(), TCustomDBGridEh::GroupIndentWidth);
  const TColumnEhInRowPanelPlacement& p = c->GetRowPlacement();
  EXPECT_EQ(p.Left, 0);
  EXPECT_EQ(p.DataCellLeft, TCustomDBGridEh::GroupIndentWidth);
  EXPECT_EQ(p.Width, c->GetWidth() + TCustomDBGridEh::GroupIndentWidth);
  EXPECT_EQ(p.DataCellWidth, c->GetWidth());
  // Group rows and record rows paint across the panel.
  EXPECT_NE(CaptureControl(grid), nullptr);
}

// A form resource switches the panel on and places the columns on their lines; written back it says
// the same.
TEST(DBGridRowPanelResource, ThePanelAndTheColumnLinesLoadAndAreWrittenBack) {
  InitTestApplication();
  InitDBGridEhUnit();
  const char kForm[] =
      "object PanelForm: TForm\n"
      "  object PanelGrid: TDBGridEh\n"
      "    Columns = <\n"
      "      item\n"
      "        FieldName = 'NAME'\n"
      "      end\n"
      "      item\n"
      "        FieldName = 'NOTE'\n"
      "        InRowLineHeight = 2\n"
      "        InRowLinePos = 1\n"
      "      end>\n"
      "    RowPanel.Active = True\n"
      "    RowPanel.NavKeysNavigationType = rpntCellToCellEh\n"
      "  end\n"
      "end\n";
  const std::string path = ::testing::TempDir() + "dbgrideh_rowpanel.dfm";
  const std::string again = ::testing::TempDir() + "dbgrideh_rowpanel_again.dfm";
  std::ofstream(path, std::ios::binary) << kForm;
  for (const std::string& file : {path, again}) {
    auto form = std::make_unique<TForm>(nullptr, 0);
    form->AfterConstruction();
    ReadComponentResFile(Utf8ToString(file), form.get());
    auto* grid = dynamic_cast<TDBGridEh*>(form->FindComponent(u"PanelGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->IsRowPanelActive()) << file;
    EXPECT_EQ(grid->GetRowPanel()->GetNavKeysNavigationType(), rpntCellToCellEh);
    TColumnEh* note = grid->GetColumns()->GetColumn(1);
    EXPECT_EQ(note->GetInRowLinePos(), 1);
    EXPECT_EQ(note->GetInRowLineHeight(), 2);
    EXPECT_EQ(grid->GetColumns()->GetColumn(0)->GetInRowLineHeight(), 1);
    if (file == path) WriteComponentResFile(Utf8ToString(again), form.get());
  }
}

}  // namespace

namespace {

TEST_F(DBGridRowPanelTest, TheFirstColumnsEditorLeavesRoomForTheDetailPanelsButton) {
  TDBGridOptions o = grid_->GetDBOptions();
  o << dgEditing << dgAlwaysShowEditor;
  grid_->SetDBOptions(o);
  const Integer row = grid_->GetRow();
  auto editorIndent = [&](TColumnEh* column) {
    Click(InDataCell(column, row));
    EXPECT_TRUE(grid_->InplaceEditorVisible());
    const TRect cell = grid_->CellRectAbs(grid_->DataColToGridCol(0), grid_->GetRow(), true);
    return grid_->GetInplaceEditor()->GetLeft() - (cell.Left + column->GetRowPlacement().DataCellLeft);
  };
  const Integer first = editorIndent(Column(u"NAME")), other = editorIndent(Column(u"CODE"));
  grid_->GetRowDetailPanel()->SetActive(true);
  ProcessPendingEvents();
  EXPECT_EQ(editorIndent(Column(u"NAME")), first + 18);
  EXPECT_EQ(editorIndent(Column(u"CODE")), other);
}

}  // namespace

namespace {

// In the panel the hot item is the column under the mouse: moving from one column to another of the
// same record repaints the record and paints the new column hot; a link column's text reacts only
// within that column's place.
TEST_F(DBGridRowPanelTest, TheHotColumnFollowsTheMouseInsideOneRecord) {
  TDBGridEhOptions options = grid_->GetOptionsEh();
  options.Include(dghHotTrack);
  grid_->SetOptionsEh(options);
  ProcessPendingEvents();
  const Integer row = grid_->TopDataOffset() + 2;
  std::set<String> hot;
  grid_->OnDrawColumnCell = [&](TObject*, const TRect&, Integer, TColumnEh* c, TGridDrawState state) {
    if (state.Contains(gdHotTrack)) hot.insert(c->GetFieldName());
  };
  const auto paintedHot = [&] {
    hot.clear();
    CaptureControl(grid_);
    return hot;
  };
  // Right of NAME's text, so that no link bound is crossed on the way to CODE.
  const TPoint name = InDataCell(Column(u"NAME"), row);
  SendMouseMove(grid_, TPoint(name.X + 50, name.Y));
  ProcessPendingEvents();
  EXPECT_EQ(paintedHot(), (std::set<String>{u"NAME"}));

  Probe()->invalidatedRows.clear();
  SendMouseMove(grid_, InDataCell(Column(u"CODE"), row));
  EXPECT_EQ(grid_->GetHotTrackCell().Y, row);
  EXPECT_EQ(Probe()->invalidatedRows, (std::set<Integer>{row}));
  EXPECT_EQ(paintedHot(), (std::set<String>{u"CODE"}));

  // Within one column nothing is repainted.
  Probe()->invalidatedRows.clear();
  const TPoint code = InDataCell(Column(u"CODE"), row);
  SendMouseMove(grid_, TPoint(code.X + 1, code.Y));
  EXPECT_TRUE(Probe()->invalidatedRows.empty());

  // A link's text lies at the left of its own place, on the second line for NOTE.
  Column(u"NOTE")->SetCellDataIsLinkProp(true);
  const TColumnEhInRowPanelPlacement& note = Column(u"NOTE")->GetRowPlacement();
  const TRect cell = grid_->CellRectAbs(grid_->DataColToGridCol(0), row, true);
  const TPoint onText(cell.Left + note.DataCellLeft + 6, cell.Top + note.Top + note.Height / 2);
  SendMouseMove(grid_, onText);
  ASSERT_FALSE(grid_->GetMouseCellTextBounds().empty());
  EXPECT_GE(grid_->GetMousePointInCellTextBoundIndex(), 0);
  EXPECT_TRUE(grid_->MouseOverCellDataLink());
  SendMouseMove(grid_, TPoint(cell.Left + note.DataCellLeft + note.DataCellWidth - 3, onText.Y));
  EXPECT_EQ(grid_->GetMousePointInCellTextBoundIndex(), -1);
  grid_->OnDrawColumnCell = nullptr;
}

}  // namespace
