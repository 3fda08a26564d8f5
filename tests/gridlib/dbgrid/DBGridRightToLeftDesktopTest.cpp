// The data grid laid out right to left, driven through a real X server with a window manager: a click
// on each of a cell's buttons where it is drawn runs that button, a click on a group row's sign, drawn
// at the row's right, opens the group, the vertical scroll bar at the left scrolls the rows, and the
// title's filter button at the title's left opens the column's list, whose search box shows what is
// typed into it; the filter row's editor stands over its cell and drops its list from the cell's right
// edge. Runs when KIV_DESKTOP_TESTS is set and the program is on an X display (tools/desktop).
#include <cstdlib>
#include <string>

#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "gridlib/dbgrid/STColumnFilterEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"

namespace {

class DBGridRightToLeftDesktopTest : public MemTableGridTest {
 protected:
  void SetUp() override {
    if (!DesktopTestsEnabled()) GTEST_SKIP() << "needs an X desktop: KIV_DESKTOP_TESTS=1 tools/desktop ...";
    MemTableGridTest::SetUp();
    form_->SetCaption(u"KIV data grid host");
    form_->SetBounds(50, 50, 640, 360);
  }
  void Show() {
    grid_ = ShowGrid();
    ASSERT_TRUE(ShowActiveWithFocus(form_.get(), "KIV data grid host", grid_)) << DesktopState();
  }
  // xdotool runs while our loop waits; its events are handled afterwards, before these return.
  void ClickAt(TPoint client) { ClickOn(grid_, client); }
  static void ClickOn(TControl* control, TPoint client) {
    ASSERT_TRUE(DesktopClick(control, client)) << "the click never reached the program; " << DesktopState();
  }
  static void Do(const std::string& args) {
    ASSERT_TRUE(Xdotool(args)) << args << ": the program never had all of it; " << DesktopState();
  }
  void Screenshot(const std::string& name) {
    if (const char* dir = std::getenv("KIV_SCREENSHOT_DIR"))
      RunDesktopCommand("import -window root " + std::string(dir) + "/" + name + ".png");
  }

  TDBGridEh* grid_ = nullptr;
};

TEST_F(DBGridRightToLeftDesktopTest, RightToLeftCellButtonsAndTheGroupSignTakeClicksWhereTheyAreDrawn) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"A", ftInteger);
  table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  table_->CreateDataSet();
  for (Integer i = 0; i < 6; ++i)
    AppendRecord({Variant(i), Variant(i / 3), Variant(u"Изделие " + IntToStr(i))});
  ASSERT_NO_FATAL_FAILURE(Show());
  grid_->SetBiDiMode(bdRightToLeft);
  TColumnEh* name = grid_->GetColumns()->GetColumn(2);
  name->SetWidth(200);
  String clicked;
  const auto add = [&](TEditButtonHorzPlacementEh placement, const String& what) {
    TCellButtonEh* b = name->GetCellButtons()->Add();
    b->SetStyle(placement == ebhpLeftEh ? ebsPlusEh : ebsMinusEh);
    b->SetHorzPlacement(placement);
    b->OnClick = [&clicked, what](TObject*, bool& handled) {
      clicked = what;
      handled = true;
    };
    return b;
  };
  TCellButtonEh* left = add(ebhpLeftEh, u"left");
  TCellButtonEh* right = add(ebhpRightEh, u"right");
  ProcessPendingEvents();
  const Integer col = grid_->DataColToGridCol(name->GetIndex()), row = grid_->TopDataOffset() + 1;
  const TRect cell = grid_->CellRect(col, row, true);
  Screenshot("data-grid-rtl-cell-buttons");
  for (TCellButtonEh* button : {left, right}) {
    const TRect laid = grid_->GetCellPlaceBox(col, row)->FindChildBoxByControl(button)->GetCtrlClientRect();
    clicked.clear();
    ClickAt(TPoint(cell.Right - 1 - (laid.Left + laid.Width() / 2), cell.Top + laid.Top + laid.Height() / 2));
    EXPECT_EQ(StringToUtf8(clicked), button == left ? "left" : "right");
  }
  name->GetCellButtons()->Clear();

  TDBGridEhDataGroupsEh* groups = grid_->GetDataGrouping();
  auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
  level->SetColumn(grid_->GetColumns()->GetColumn(1));
  groups->SetDefaultStateExpanded(false);
  groups->SetActive(true);
  ProcessPendingEvents();
  TGroupDataTreeNodeEh* first = groups->GetGroupDataTree()->GetFlatVisibleItem(0);
  const TRect groupCell = grid_->CellRect(grid_->DataColToGridCol(0), grid_->TopDataOffset(), false);
  ClickAt(TPoint(groupCell.Right - 9, (groupCell.Top + groupCell.Bottom) / 2));
  EXPECT_TRUE(first->GetExpanded());
  Screenshot("data-grid-rtl-group-opened");
}

TEST_F(DBGridRightToLeftDesktopTest, RightToLeftTheVerticalBarAtTheLeftScrollsAndTheTitleButtonOpensTheList) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  table_->CreateDataSet();
  // Latin names: the virtual desktop's keyboard types Latin letters.
  for (Integer i = 0; i < 60; ++i) AppendRecord({Variant(i), Variant(u"Bolt M" + IntToStr(i % 7))});
  table_->First();
  ASSERT_NO_FATAL_FAILURE(Show());
  grid_->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  Screenshot("data-grid-rtl-scroll-bar");
  // The bar changes sides with the mode itself, before anything else lays the grid out again.
  TGridScrollBarPanelControlEh* bar = grid_->GetVertScrollBarPanelControl();
  EXPECT_EQ(bar->GetLeft(), 0);
  const Integer top = grid_->GetTopRow();
  // The bar's lower arrow, at the foot of the bar.
  ClickAt(TPoint(bar->GetLeft() + bar->GetWidth() / 2, bar->GetTop() + bar->GetHeight() - 4));
  EXPECT_GT(grid_->GetTopRow(), top) << "the bar at the left scrolls the rows";

  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  grid_->GetSTFilter()->SetVisible(true);
  TColumnEh* name = grid_->GetColumns()->GetColumn(1);
  name->SetWidth(200);
  name->GetSTFilter()->SetVisible(true);
  ProcessPendingEvents();
  Screenshot("data-grid-rtl-title-buttons");
  const TRect button = MirrorRectEh(
      grid_->InTitleFilterButtonRect(grid_->DataColToGridCol(name->GetIndex()), 0), grid_->GetClientWidth());
  const TRect title = grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), 0, true);
  EXPECT_LT(button.Left - title.Left, title.Right - button.Right);
  ClickAt(TPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  // The list comes on screen, and its search box is clicked where the X server shows it.
  TFilterDropDownForm* form = DBGridFilterDropDownForm();
  ASSERT_TRUE(ProcessEventsUntil([form] { return ShownOnScreen(form); }))
      << "the title's button opens the column's list; " << DesktopState();
  ASSERT_TRUE(form->GetVisible()) << "the title's button opens the column's list";
  Screenshot("data-grid-rtl-title-list-open");
  // Typed into the search box the text reads from its right edge, whole, beside the clear button.
  TDBEditEh* search = form->GetSearchEdit();
  ClickOn(search, TPoint(search->GetWidth() / 2, search->GetHeight() / 2));
  Do("type --delay 60 'olt M3'");
  Screenshot("data-grid-rtl-title-list-search");
  EXPECT_EQ(StringToUtf8(search->GetText()), "olt M3");
  TStrings* lines = form->GetFilterList()->GetItems();
  EXPECT_GE(lines->IndexOf(u"Bolt M3"), 0);
  EXPECT_LT(lines->GetCount(), 8) << "the list narrowed to the typed text";
  form->bCancelClick(form);
  ProcessPendingEvents();
}

// Right to left a click in the filter row's cell opens its editor over that cell; the editor's list
// opens under its right edge with its values at the right.
TEST_F(DBGridRightToLeftDesktopTest, RightToLeftTheFilterRowsEditorAndItsListStandOverTheCell) {
  table_->GetFieldDefs()->Add(u"ID", ftInteger);
  table_->GetFieldDefs()->Add(u"NAME", ftWideString, 20);
  table_->CreateDataSet();
  for (Integer i = 0; i < 6; ++i) AppendRecord({Variant(i), Variant(u"Изделие номер " + IntToStr(i))});
  table_->First();
  ASSERT_NO_FATAL_FAILURE(Show());
  grid_->SetBiDiMode(bdRightToLeft);
  grid_->GetSTFilter()->SetVisible(true);
  TColumnEh* name = grid_->GetColumns()->GetColumn(1);
  name->SetWidth(60);
  ProcessPendingEvents();
  const TRect cell =
      grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), grid_->TopDataOffset() - 1, true);
  ClickAt(TPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  TInplaceFilterEditEh* editor = grid_->GetFilterEdit();
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->GetVisible());
  EXPECT_TRUE(editor->GetLeft() >= cell.Left && editor->GetLeft() + editor->GetWidth() <= cell.Right)
      << "the editor over its cell";
  Do("key alt+Down");
  Screenshot("data-grid-rtl-filter-row-list");
  ASSERT_TRUE(editor->GetListVisible());
  TPopupListboxFormEh* list = editor->GetPopupListbox();
  EXPECT_NEAR(list->GetLeft() + list->GetWidth(), editor->ClientToScreen(TPoint(editor->GetWidth(), 0)).X, 3);
  Do("key Escape");
}

}  // namespace
