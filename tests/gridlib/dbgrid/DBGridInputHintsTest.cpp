// Hints of the data grid's cells: the pause each cell asks for, a title's own hint, the whole text of
// a title, data cell or footer that the cell cuts, the screens' data-hint events, and the hint window
// that follows the mouse from cell to cell.
#include <gtest/gtest.h>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Each test asks the grid about points in its cells. Ask and Pause send the hint messages straight
// to the grid and read back what it wrote, so no timer runs and no window opens; the last test
// goes through the application's own hint handling instead. Rows are numbered as grid rows, title
// first, so record numbers pass through DataRow.
class DBGridHintsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTestApplication();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 600, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    data_->GetFieldDefs()->Add(u"NAME", ftString, 60, false);
    // The two names are picked by length: at the NAME column's 90 pixels the first fits and the
    // second is cut, so one column gives both a cell without a hint and a cell with one.
    data_->AddRow({Variant(1), Variant(u"Болт")});
    data_->AddRow({Variant(2), Variant(u"Лист стальной горячекатаный 5 мм по ГОСТ 19903")});
    data_->Open();
    grid_ = ShowGridOver(form_.get(), data_, &source_);
    id_ = AddColumn(u"ID", u"Код", 120);
    name_ = AddColumn(u"NAME", u"Наименование", 90);
    grid_->SetFooterRowCount(1);
    ProcessPendingEvents();
  }
  void TearDown() override {
    // A pending or visible hint may still refer to the grid, so it is cancelled while the form and
    // its controls exist.
    Application->CancelHint();
    form_.reset();
  }
  TColumnEh* AddColumn(const String& field, const String& caption, Integer width) {
    TColumnEh* c = grid_->GetColumns()->Add();
    c->SetFieldName(field);
    c->GetTitle()->SetCaption(caption);
    c->SetWidth(width);
    return c;
  }
  // The row is a grid row, not a record number: 0 is the title. The column goes through
  // DataColToGridCol because the indicator stands before the data columns. The rectangle is in the
  // grid's client coordinates and holds for the current widths and reading direction, so ask again
  // after changing either.
  TRect Cell(TColumnEh* column, Integer row) {
    return static_cast<TCustomGridEh*>(grid_)->CellRect(grid_->DataColToGridCol(column->GetIndex()), row);
  }
  // Five pixels from the left edge, at half the height: left to right this lies over the beginning
  // of the text, away from a filter button at the title's end. The pause test counts on the 5 when
  // it checks the position inside the cell.
  TPoint Inside(TColumnEh* column, Integer row) {
    const TRect r = Cell(column, row);
    return TPoint(r.Left + 5, r.Top + r.Height() / 2);
  }
  // What the grid answers the hint machinery for a point.
  THintInfo Ask(TPoint p) {
    // The fields are filled beforehand as the application does it, and the grid changes what it
    // wants changed. HintStr starts as the grid's own hint, so getting that back means the cell
    // had nothing to say of itself, while an empty string means that the grid cleared it.
    THintInfo info;
    info.HintControl = grid_;
    info.CursorPos = p;
    info.CursorRect = grid_->GetClientRect();
    info.HintPos = grid_->ClientToScreen(TPoint(p.X, p.Y + 20));
    info.HintMaxWidth = 1000;
    info.HintStr = grid_->GetHint();
    // Perform returns after the handler has run, so the local info may be passed by address. The
    // message's result is dropped: the tests judge by the fields alone.
    grid_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }
  Integer Pause(TPoint p) {
    // The pause message carries no position, so the mouse is moved first to tell the grid which
    // cell is meant.
    SendMouseMove(grid_, p);
    // -1 is no real pause: it comes back when the grid leaves the value alone, as the indicator
    // case expects.
    Integer pause = -1;
    grid_->Perform(CM_HINTSHOWPAUSE, 0, reinterpret_cast<LPARAM>(&pause));
    return pause;
  }
  // Records count from 1: DataRow(1) is the first row below the titles. This holds while the grid
  // is not scrolled, which two records don't call for.
  Integer DataRow(Integer recNo) { return grid_->TopDataOffset() + recNo - 1; }
  // With a single footer row, set in SetUp, the footer is the last of all rows.
  Integer FooterRow() { return grid_->GetFullRowCount() - 1; }

  // The form owns the data set, and the raw pointers below just borrow: they are not to be used
  // after TearDown resets it.
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBGridEh* grid_ = nullptr;
  TColumnEh* id_ = nullptr;
  TColumnEh* name_ = nullptr;
};

TEST_F(DBGridHintsTest, CellsWithToolTipsAskForNoPauseAndEventsDecideFirst) {
  // 700 differs from every value the handlers below set, so a result of 700 can be told apart as
  // the application's own pause.
  Application->SetHintPause(700);
  name_->SetToolTips(true);
  name_->GetTitle()->SetToolTips(true);
  id_->GetTitle()->SetToolTips(true);
  // This title has both tool tips and a hint of its own; the hint wins, so the case below expects
  // the usual 700 and not 0.
  id_->GetTitle()->SetHint(u"Код изделия");
  name_->GetFooter()->SetToolTips(true);
  struct Case {
    const char* what;
    TPoint at;
    Integer pause;
  };
  const Case cases[] = {
      {"data cell of a column with tool tips", Inside(name_, DataRow(2)), 0},
      {"data cell without", Inside(id_, DataRow(2)), 700},
      {"title with tool tips", Inside(name_, 0), 0},
      {"title with its own hint", Inside(id_, 0), 700},
      {"footer with tool tips", Inside(name_, FooterRow()), 0},
      {"indicator", TPoint(3, Inside(id_, DataRow(1)).Y), -1},
  };
  // The cases run before any handler is attached, since the handlers would replace these pauses.
  for (const Case& c : cases) EXPECT_EQ(Pause(c.at), c.pause) << c.what;
  Integer columnAsked = 0;
  name_->OnHintShowPause = [&](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*, Integer& pause,
                               bool& processed) {
    ++columnAsked;
    pause = 50;
    processed = true;
  };
  // It writes 300 for every cell but claims just the title row. Over the title 300 stands and the
  // column is not asked; over a data row processed stays false, so the column's handler runs next
  // and its 50 replaces the 300.
  grid_->OnHintShowPause = [](TCustomDBGridEh*, TPoint, TGridCoord cell, TPoint inCell, TColumnEh* column,
                              Integer& pause, bool& processed) {
    EXPECT_EQ(column->GetFieldName(), u"NAME");
    EXPECT_EQ(inCell.X, 5);
    pause = 300;
    processed = cell.Y == 0;
  };
  EXPECT_EQ(Pause(Inside(name_, 0)), 300) << "the grid's handler processed it";
  EXPECT_EQ(columnAsked, 0);
  EXPECT_EQ(Pause(Inside(name_, DataRow(1))), 50) << "the column is asked after the grid";
  EXPECT_EQ(columnAsked, 1);
}

TEST_F(DBGridHintsTest, TitlesShowTheirHintOrTheCaptionTheCellCuts) {
  // By the usual hint convention the part before the bar is the short hint, shown at the mouse,
  // and the part after it is the long one.
  id_->GetTitle()->SetHint(u"Код изделия|Внутренний номер");
  THintInfo info = Ask(Inside(id_, 0));
  EXPECT_EQ(info.HintStr, u"Код изделия") << "a title's hint shows even when its caption fits";
  EXPECT_EQ(info.CursorRect, Cell(id_, 0));

  name_->GetTitle()->SetToolTips(true);
  // The same caption is asked about at 300 pixels, where it fits, and at 40, where it is cut, so
  // the width alone decides between the two answers.
  name_->SetWidth(300);
  ProcessPendingEvents();
  EXPECT_EQ(Ask(Inside(name_, 0)).HintStr, u"") << "a caption that fits needs no hint";
  name_->SetWidth(40);
  ProcessPendingEvents();
  info = Ask(Inside(name_, 0));
  EXPECT_EQ(info.HintStr, u"Наименование");
  EXPECT_EQ(info.HintPos, grid_->ClientToScreen(TPoint(Cell(name_, 0).Left - 1, Cell(name_, 0).Top - 1)))
      << "over the caption, where the cell writes it";
  EXPECT_EQ(info.HintWindowClass, THintWindowEh::StaticClass());

  name_->GetTitle()->SetToolTips(false);
  EXPECT_EQ(Ask(Inside(name_, 0)).HintStr, grid_->GetHint()) << "without tool tips the grid's own hint";
}

// The filter button in a title takes its end from the caption's room: a caption it covers shows in the
// hint, and the button itself shows none.
TEST_F(DBGridHintsTest, ATitlesFilterButtonNarrowsTheCaptionsRoom) {
  name_->GetTitle()->SetToolTips(true);
  TBitmap scratch;
  scratch.SetSize(1, 1);
  scratch.GetCanvas()->GetFont()->Assign(name_->GetTitle()->GetFont());
  // The text's own width plus 14 pixels leaves room for the cell's margins but not for a button as
  // well. The width is measured in the title's font, so the test does not depend on how wide the
  // font's letters are.
  name_->SetWidth(scratch.GetCanvas()->TextWidth(name_->GetTitle()->GetCaption()) + 14);
  ProcessPendingEvents();
  ASSERT_EQ(Ask(Inside(name_, 0)).HintStr, u"") << "the caption fits its cell";
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid_->GetSTFilter()->SetVisible(true);
  ProcessPendingEvents();
  // The button is looked for in the last title row, so the row is taken from the count and not
  // assumed to be 0.
  const Integer titleRow = grid_->GetTitleRowCount() - 1;
  ASSERT_GT(name_->GetTitle()->GetFilterButtonAreaWidth(), 0);
  EXPECT_EQ(Ask(Inside(name_, titleRow)).HintStr, u"Наименование");
  const TRect button = grid_->InTitleFilterButtonRect(grid_->DataColToGridCol(name_->GetIndex()), titleRow);
  ASSERT_FALSE(button.IsEmpty());
  EXPECT_EQ(Ask(TPoint(button.Left + 2, (button.Top + button.Bottom) / 2)).HintStr, u"");
}

TEST_F(DBGridHintsTest, DataCellsShowTheirWholeTextAndTheScreensEventsMayChangeIt) {
  name_->SetToolTips(true);
  EXPECT_EQ(Ask(Inside(name_, DataRow(1))).HintStr, u"") << "\"Болт\" fits";
  // The current record is the first one, so a grid that read the current record would find "Болт"
  // here, which fits, and answer with an empty hint.
  const THintInfo cut = Ask(Inside(name_, DataRow(2)));
  EXPECT_EQ(cut.HintStr, u"Лист стальной горячекатаный 5 мм по ГОСТ 19903")
      << "the row under the mouse is read, not the current one";
  EXPECT_EQ(data_->RecNo(), 1) << "reading the row leaves the record where it was";
  EXPECT_TRUE(Cell(name_, DataRow(2)).Contains(TPoint(cut.CursorRect.Left + 1, cut.CursorRect.Top + 1)));

  grid_->SetHint(u"Список изделий");
  name_->SetToolTips(false);
  EXPECT_EQ(Ask(Inside(name_, DataRow(2))).HintStr, u"Список изделий") << "no tool tips: the grid's hint";

  name_->OnDataHintShow = [](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh* column,
                             TDBGridEhDataHintParams* params, bool& processed) {
    // The field is read through the data link as a screen would do it: 2 comes out although record
    // 1 is current, so during the event the link stands on the row under the mouse.
    params->HintStr =
        u"ID " + column->GetDBGrid()->GetDataLink()->GetDataSet()->FieldByName(u"ID")->GetAsString();
    processed = true;
  };
  EXPECT_EQ(Ask(Inside(name_, DataRow(2))).HintStr, u"ID 2") << "the event reads the row under the mouse";
  // The column's handler stays attached: "сетка" coming back shows that a processed grid event
  // keeps "ID 2" from replacing it.
  grid_->OnDataHintShow = [](TCustomDBGridEh*, TPoint, TGridCoord, TPoint, TColumnEh*,
                             TDBGridEhDataHintParams* params, bool& processed) {
    params->HintStr = u"сетка";
    processed = true;
  };
  EXPECT_EQ(Ask(Inside(name_, DataRow(2))).HintStr, u"сетка") << "the grid's event is asked first";
}

TEST_F(DBGridHintsTest, FootersWithToolTipsShowTheirTextWhereTheCellCutsIt) {
  TColumnFooterEh* footer = name_->GetFooter();
  footer->SetValueType(fvtStaticText);
  footer->SetValue(u"Итого по всем складам предприятия");
  EXPECT_EQ(Ask(Inside(name_, FooterRow())).HintStr, grid_->GetHint()) << "no tool tips, no footer hint";
  footer->SetToolTips(true);
  EXPECT_EQ(Ask(Inside(name_, FooterRow())).HintStr, u"Итого по всем складам предприятия");
  // The footer's Value is still the long text. The handler shortens what is drawn to one letter,
  // so the empty hint shows that the grid measures the text after the event.
  grid_->OnGetFooterParams = [](TObject*, Integer, Integer, TColumnEh*, TFont*, TColor&, TAlignment&,
                                TGridDrawState, String& text) { text = u"Σ"; };
  EXPECT_EQ(Ask(Inside(name_, FooterRow())).HintStr, u"") << "the screen's footer text fits";
}

// A vertical title's text runs along the cell's height: it is measured there, on one line.
TEST_F(DBGridHintsTest, AVerticalTitleIsMeasuredAlongTheCellsHeightWithoutWrap) {
  // A cell 24 wide and 80 high is too narrow for "Код" across but long enough for it along the
  // height, so turning the title is what changes the answer.
  grid_->GetTitleParams()->SetRowHeight(80);
  id_->SetWidth(24);
  id_->GetTitle()->SetToolTips(true);
  ProcessPendingEvents();
  const TPoint onTitle(Cell(id_, 0).Left + 3, Cell(id_, 0).Top + 5);
  ASSERT_EQ(Ask(onTitle).HintStr, u"Код") << "across the narrow cell the caption is cut";
  id_->GetTitle()->SetOrientation(tohVertical);
  EXPECT_EQ(Ask(onTitle).HintStr, u"") << "along the cell's height it fits";
  id_->GetTitle()->SetCaption(u"Код изделия по классификатору предприятия");
  const THintInfo cut = Ask(onTitle);
  EXPECT_EQ(cut.HintStr, u"Код изделия по классификатору предприятия");
  // 1000 is the value Ask put in, so the grid has left the limit untouched.
  EXPECT_EQ(cut.HintMaxWidth, 1000) << "one line: no width limit set for wrapping";
}

// In the row panel one grid cell holds all the columns: the hint is the column's under the mouse, its
// area that column's place in the panel.
TEST_F(DBGridHintsTest, RowPanelCellsHintTheColumnUnderTheMouseInItsPlace) {
  name_->SetToolTips(true);
  grid_->GetRowPanel()->SetActive(true);
  ProcessPendingEvents();
  // All columns share this one grid cell, so column 0 stands for the whole panel, and each
  // column's place is added to the cell's corner.
  const TRect cell = grid_->CellRectAbs(grid_->DataColToGridCol(0), DataRow(2), true);
  const TColumnEhInRowPanelPlacement& id = id_->GetRowPlacement();
  const TColumnEhInRowPanelPlacement& name = name_->GetRowPlacement();
  ASSERT_GT(name.DataCellLeft, id.DataCellLeft) << "the two columns stand side by side";
  const Integer line = grid_->GetGridLineWidth();
  const THintInfo onName =
      Ask(TPoint(cell.Left + name.DataCellLeft + 5, cell.Top + name.Top + name.Height / 2));
  EXPECT_EQ(onName.HintStr, u"Лист стальной горячекатаный 5 мм по ГОСТ 19903");
  // The text area of the column's place: its left edge on, its right edge within the place.
  EXPECT_GE(onName.CursorRect.Left, cell.Left + name.DataCellLeft);
  // The probe is 5 pixels into the place; the area's left edge must come before it, or the mouse
  // would lie outside its own hint area.
  EXPECT_LT(onName.CursorRect.Left, cell.Left + name.DataCellLeft + 5);
  EXPECT_LE(onName.CursorRect.Right, cell.Left + name.DataCellLeft + name.DataCellWidth + line);
  EXPECT_GE(onName.CursorRect.Top, cell.Top + name.Top);
  const THintInfo onId = Ask(TPoint(cell.Left + id.DataCellLeft + 5, cell.Top + id.Top + id.Height / 2));
  EXPECT_EQ(onId.HintStr, grid_->GetHint()) << "the code column has no tool tips";
  // Even without a tool tip the area is cut down to the column's place. Were it the whole cell,
  // moving on to the name column would not count as leaving it.
  EXPECT_EQ(onId.CursorRect.Right, cell.Left + id.DataCellLeft + id.DataCellWidth + line);

  // Right to left the panel stands mirrored: its places count from the cell's right edge.
  grid_->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  const TRect shown = grid_->CellRectAbs(grid_->DataColToGridCol(0), DataRow(2), true);
  // DataCellLeft counts from the leading edge in both directions. With a cell ending at 400 and a
  // DataCellLeft of 120, the name's place would end at 280 and run leftwards from there.
  const Integer nameEnd = shown.Right - name.DataCellLeft;
  const THintInfo mirrored = Ask(TPoint(nameEnd - 5, shown.Top + name.Top + name.Height / 2));
  EXPECT_EQ(mirrored.HintStr, u"Лист стальной горячекатаный 5 мм по ГОСТ 19903");
  EXPECT_LE(mirrored.CursorRect.Right, nameEnd);
  EXPECT_GT(mirrored.CursorRect.Right, nameEnd - 5);
  EXPECT_GE(mirrored.CursorRect.Left, nameEnd - name.DataCellWidth - line);
  EXPECT_GE(mirrored.CursorRect.Top, shown.Top + name.Top);
}

// Right to left the cells stand mirrored, and so does each hint: over its own cell, the window's right
// edge where left to right its left edge stands, and the cell as the area the hint holds for.
TEST_F(DBGridHintsTest, RightToLeftEachHintStandsOverItsOwnCellMirroredOnce) {
  // At 40 pixels all three texts are cut, so each of the cases has a hint to place.
  name_->SetWidth(40);
  name_->SetToolTips(true);
  name_->GetTitle()->SetToolTips(true);
  name_->GetFooter()->SetValueType(fvtStaticText);
  name_->GetFooter()->SetValue(u"Итого по всем складам предприятия");
  name_->GetFooter()->SetToolTips(true);
  struct Case {
    const char* what;
    Integer row;
    String text;
  };
  const Case cases[] = {
      {"title", 0, u"Наименование"},
      {"data cell", DataRow(2), u"Лист стальной горячекатаный 5 мм по ГОСТ 19903"},
      {"footer", FooterRow(), u"Итого по всем складам предприятия"},
  };
  for (const bool rightToLeft : {false, true}) {
    grid_->SetBiDiMode(rightToLeft ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    for (const Case& c : cases) {
      // Taken anew for each direction, since mirroring moves the column to another place in the
      // grid.
      const TRect cell = Cell(name_, c.row);
      const THintInfo info = Ask(Inside(name_, c.row));
      const std::string what = std::string(c.what) + (rightToLeft ? ", right to left" : "");
      EXPECT_EQ(info.HintStr, c.text) << what;
      // Right and Bottom lie just past the rectangle, so the last point inside is one less on
      // each.
      EXPECT_TRUE(cell.Contains(info.CursorRect.TopLeft()) &&
                  cell.Contains(TPoint(info.CursorRect.Right - 1, info.CursorRect.Bottom - 1)))
          << what << ": the hint holds for its own cell";
      THintWindowEh window(nullptr);
      // HintPos is the window's top left corner. Its right edge, the one that matters right to
      // left, is known once the window's size for this text is added.
      const TRect size = window.CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
      const TPoint at = grid_->ScreenToClient(info.HintPos);
      // The window overlaps the cell's text from its leading edge.
      if (rightToLeft) {
        // The same tolerance as left to right, mirrored: from 1 pixel outside the cell's edge to 3
        // inside it.
        EXPECT_GE(at.X + size.Width(), cell.Right - 3) << what;
        EXPECT_LE(at.X + size.Width(), cell.Right + 1) << what;
      } else {
        EXPECT_GE(at.X, cell.Left - 1) << what;
        EXPECT_LE(at.X, cell.Left + 3) << what;
      }
    }
  }
}

// Through the application's hint machinery: a cell whose text fits does not keep the next cell from
// showing its hint.
TEST_F(DBGridHintsTest, TheHintWindowFollowsTheMouseFromCellToCell) {
  // The application shows hints just for controls that allow it. The other tests send the messages
  // themselves and do without this.
  grid_->SetShowHint(true);
  name_->SetToolTips(true);
  // A cell's tool tip asks for no pause: one would have come by the time a timer of 0 fired twice.
  SendMouseMove(grid_, Inside(name_, DataRow(1)));
  ProcessEventsUntilTimerFired(0);
  THintWindow* window = Application->GetHintWindow();
  EXPECT_TRUE(!window || !window->GetVisible()) << "\"Болт\" fits its cell";
  SendMouseMove(grid_, Inside(name_, DataRow(2)));
  EXPECT_TRUE(ProcessEventsUntil([] {
    THintWindow* shown = Application->GetHintWindow();
    return shown && shown->GetVisible();
  }));
  window = Application->GetHintWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->GetVisible());
  EXPECT_EQ(window->GetCaption(), u"Лист стальной горячекатаный 5 мм по ГОСТ 19903");
  // The ID column has no tool tips and this test gives the grid no hint, so nothing replaces the
  // window that is to go.
  SendMouseMove(grid_, Inside(id_, DataRow(2)));
  // The result of the wait is not used: if the time runs out with the window still shown, the
  // check after it fails.
  ProcessEventsUntil(
      [] { return !(Application->GetHintWindow() && Application->GetHintWindow()->GetVisible()); });
  EXPECT_FALSE(Application->GetHintWindow() && Application->GetHintWindow()->GetVisible())
      << "leaving the cell hides its hint";
}

}  // namespace
