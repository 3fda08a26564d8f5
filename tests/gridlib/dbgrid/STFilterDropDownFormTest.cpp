// The title filter drop-down form: the value list with its search box and select-all line, ticks by
// Space, click and drag, OK and Cancel, and the command buttons above the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/dbgrid/DBGridFilterListItemsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/classes/StringList.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/ImageList.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

class STFilterDropDownFormTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
    grid_->GetSTFilter()->SetVisible(true);
    ProcessPendingEvents();
  }
  void TearDown() override {
    if (form_ && form_->GetVisible()) form_->bCancelClick(form_);
    ProcessPendingEvents();
  }
  void Open(const char16_t* field) {
    // The focus coming back to the grid from the last close must not close the new drop-down.
    ProcessPendingEvents();
    ShowDBGridTitleFilterDropDownEh(grid_, ColumnByField(grid_, field));
    form_ = DBGridFilterDropDownForm();
    ProcessPendingEvents();
    ASSERT_TRUE(form_->GetVisible());
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    TStrings* items = form_->GetFilterList()->GetItems();
    for (Integer i = 0; i < items->GetCount(); ++i) lines.push_back(StringToUtf8(items->Get(i)));
    return lines;
  }
  Integer LineOf(const std::string& text) {
    const std::vector<std::string> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == text) return static_cast<Integer>(i);
    ADD_FAILURE() << "no line " << text;
    return -1;
  }
  bool Ticked(const std::string& text) {
    TStringList* base = form_->GetBaseList();
    const Integer at = base->IndexOf(Utf8ToString(text));
    return form_->IsBaseLineTicked(at);
  }
  void Space(const std::string& text) {
    form_->GetFilterList()->SetItemIndex(LineOf(text));
    Char key = u' ';
    form_->FilterListKeyPress(form_->GetFilterList(), key);
    EXPECT_EQ(key, 0);
  }
  void Search(const char16_t* text) { form_->GetSearchEdit()->SetText(text); }
  std::string Condition(const char16_t* field) { return StringToUtf8(Filter(field)->GetExpressionStr()); }

  TDBGridFilterDropDownForm* form_ = nullptr;
};

TEST_F(STFilterDropDownFormTest, SearchNarrowsTheListAndTwoTickedValuesFilterByThemOnOk) {
  Filter(u"NAME")->SetExpressionStr(u"=Сыр");
  Open(u"NAME");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"(Выбрать все элементы)", "", "O'Neil", "Молоко",
                                               "Молоко пастер.", "Сыр", "Хлеб ржаной"}));
  EXPECT_TRUE(Ticked("Сыр"));
  EXPECT_EQ(form_->GetSelectAllState(), cbGrayed);

  // The search hides the other values but keeps their ticks; letter case does not count.
  Search(u"мол");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"(Выбрать все элементы)", "Молоко", "Молоко пастер."}));
  EXPECT_EQ(form_->GetSelectAllState(), cbUnchecked);
  // Select-all ticks only what the search shows.
  form_->ExecuteLine(0);
  EXPECT_EQ(form_->GetSelectAllState(), cbChecked);
  EXPECT_TRUE(Ticked("Молоко"));
  EXPECT_TRUE(Ticked("Молоко пастер."));
  EXPECT_FALSE(Ticked("O'Neil"));
  // Space keeps the other ticks.
  Space("Молоко пастер.");
  EXPECT_FALSE(Ticked("Молоко пастер."));
  EXPECT_TRUE(Ticked("Сыр"));
  EXPECT_EQ(form_->GetSelectAllState(), cbGrayed);
  // A key waiting in the queue does not cut the list short.
  PostKey(form_->GetSearchEdit(), u'x');
  Search(u"");
  EXPECT_EQ(Lines().size(), 7u);
  ProcessPendingEvents();
  Search(u"");

  form_->bOkClick(form_);
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_EQ(DescribeSTFilterExpression(Filter(u"NAME")->GetExpression()), "In ['Молоко','Сыр']");
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 5}));
}

TEST_F(STFilterDropDownFormTest, ClicksDragsAndCancelOnlyTouchTheFormsTicks) {
  Filter(u"NAME")->SetExpressionStr(u"=Сыр");
  Open(u"NAME");
  TCustomListboxEh* list = form_->GetFilterList();
  auto centre = [&](const std::string& text) {
    const TRect r = list->GetItemRect(LineOf(text));
    return TPoint(r.Left + 30, (r.Top + r.Bottom) / 2);
  };
  // A first click toggles the value without clearing the others.
  SendClick(list, centre("O'Neil"));
  EXPECT_TRUE(Ticked("O'Neil"));
  EXPECT_TRUE(Ticked("Сыр"));
  // A drag from an unticked line ticks the range.
  SendDrag(list, centre("Молоко"), list, centre("Молоко пастер."));
  EXPECT_TRUE(Ticked("Молоко"));
  EXPECT_TRUE(Ticked("Молоко пастер."));
  // Grayed select-all clears everything shown.
  EXPECT_EQ(form_->GetSelectAllState(), cbGrayed);
  SendClick(list, centre("(Выбрать все элементы)"));
  EXPECT_EQ(form_->GetSelectAllState(), cbUnchecked);
  EXPECT_FALSE(Ticked("Сыр"));
  // Esc cancels: the condition stays.
  SendKey(form_, VK_ESCAPE);
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_EQ(Condition(u"NAME"), "=Сыр");

  // OK with nothing ticked empties the condition.
  Open(u"NAME");
  EXPECT_TRUE(Ticked("Сыр"));
  Space("Сыр");
  EXPECT_FALSE(Ticked("Сыр"));
  form_->bOkClick(form_);
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_EQ(Condition(u"NAME"), "");
  EXPECT_EQ(STFilteredIds(table_).size(), 6u);
}

TEST_F(STFilterDropDownFormTest, CommandButtonsRunOnTheColumnAndCloseWithoutApplyingTicks) {
  Open(u"NAME");
  EXPECT_FALSE(form_->SortButton1->GetVisible());
  EXPECT_FALSE(form_->SortButton2->GetVisible());
  EXPECT_TRUE(form_->ClearFilterButton->GetVisible());
  EXPECT_EQ(StringToUtf8(form_->CustomFilterButton->GetCaption()), "(Условие...)");
  // The search box stands below the last button.
  EXPECT_GT(form_->GetSearchEdit()->GetTop(), form_->LineMenuButton2->GetTop());
  form_->bCancelClick(form_);

  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghAutoSortMarking);
  ColumnByField(grid_, u"NAME")->GetTitle()->SetTitleButton(true);
  Filter(u"KIND")->SetExpressionStr(u"=1");
  Filter(u"NAME")->SetExpressionStr(u"=Сыр");
  grid_->ApplyFilter();
  Open(u"NAME");
  EXPECT_TRUE(form_->SortButton1->GetVisible());
  EXPECT_LT(form_->SortButton2->GetTop(), form_->ClearFilterButton->GetTop());
  form_->ExecuteLine(LineOf("O'Neil"));
  form_->MenuButtonClick(form_->SortButton2);
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_EQ(ColumnByField(grid_, u"NAME")->GetTitle()->GetSortMarker(), smDownEh);
  EXPECT_EQ(Condition(u"NAME"), "=Сыр");

  Open(u"NAME");
  form_->MenuButtonClick(form_->ClearColumnFilterButton);
  EXPECT_EQ(Condition(u"NAME"), "");
  EXPECT_EQ(Condition(u"KIND"), "=1");
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{1, 3, 5}));

  Open(u"NAME");
  form_->MenuButtonClick(form_->ClearFilterButton);
  EXPECT_EQ(Condition(u"KIND"), "");
  EXPECT_EQ(STFilteredIds(table_).size(), 6u);
}

// The title keeps room for the filter button only while the filter row lies in the titles and the
// column's filter shows; a press there opens the column's drop-down, a press beside it stays a title click.
TEST_F(STFilterDropDownFormTest, TitleFilterButtonHasRoomOnlyWhenShownAndItsPressOpensTheColumnsDropDown) {
  struct Case {
    bool rowVisible;
    TSTFilterLocationEh location;
    bool columnVisible;
    bool flat;
    Integer width;
  };
  const Integer flatWidth = DefaultEditButtonWidthEh() + (ThemesEnabledEh() ? 0 : 1);
  const Integer scrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  const Case cases[] = {
      {true, stflInTitleFilterEh, true, false, scrollWidth},
      {true, stflInTitleFilterEh, true, true, flatWidth},
      {false, stflInTitleFilterEh, true, false, 0},
      {true, stflUnderTitleFilterEh, true, false, 0},
      {true, stflInTitleFilterEh, false, true, 0},
  };
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  const Integer col = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rowVisible) + std::to_string(c.location) + std::to_string(c.columnVisible) +
                 std::to_string(c.flat));
    grid_->GetSTFilter()->SetVisible(c.rowVisible);
    grid_->GetSTFilter()->SetLocation(c.location);
    name->GetSTFilter()->SetVisible(c.columnVisible);
    grid_->SetFlat(c.flat);
    ProcessPendingEvents();
    EXPECT_EQ(name->GetTitle()->GetFilterButtonAreaWidth(), c.width);
    const TRect cell = grid_->TCustomGridEh::CellRect(col, 0);
    const TRect button = grid_->InTitleFilterButtonRect(col, 0);
    if (c.width == 0) {
      EXPECT_TRUE(button.IsEmpty());
      continue;
    }
    EXPECT_EQ(button.Width(), std::min(c.width, cell.Width() / 2));
    EXPECT_LE(button.Right, cell.Right);
    EXPECT_GE(button.Right, cell.Right - 1);
    EXPECT_GE(button.Top, cell.Top);
    EXPECT_LE(button.Bottom, cell.Bottom);
  }
  EXPECT_TRUE(grid_->InTitleFilterButtonRect(col, 1).IsEmpty()) << "data rows have no title button";

  grid_->GetSTFilter()->SetVisible(true);
  grid_->GetSTFilter()->SetLocation(stflInTitleFilterEh);
  name->GetSTFilter()->SetVisible(true);
  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghAutoSortMarking);
  name->GetTitle()->SetTitleButton(true);
  ProcessPendingEvents();
  const TRect button = grid_->InTitleFilterButtonRect(col, 0);
  const TPoint centre((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  SendMouseMove(grid_, TPoint(button.Left - 10, centre.Y));
  SendMouseMove(grid_, centre);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetHotTrackEditButton(), 0) << "the button under the mouse is hot";
  SendMouseMove(grid_, TPoint(button.Left - 10, centre.Y));
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetHotTrackEditButton(), -1);
  SendClick(grid_, TPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ProcessPendingEvents();
  form_ = DBGridFilterDropDownForm();
  EXPECT_TRUE(form_->GetVisible());
  EXPECT_EQ(form_->GetColumn(), name);
  EXPECT_EQ(name->GetTitle()->GetSortMarker(), smNoneEh) << "the button does not sort";
  EXPECT_TRUE(grid_->FInTitleFilterListboxVisible);
  form_->bCancelClick(form_);
  ProcessPendingEvents();
  EXPECT_FALSE(grid_->FInTitleFilterListboxVisible);

  SendClick(grid_, TPoint(button.Left - 10, (button.Top + button.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_NE(name->GetTitle()->GetSortMarker(), smNoneEh) << "beside the button the title click sorts";

  // Right to left the title is shown mirrored, its button too: at the title's left end, lit where it is
  // drawn when the mouse is over it, and a press there opens the form.
  grid_->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  const TRect shown = MirrorRectEh(grid_->InTitleFilterButtonRect(col, 0), grid_->GetClientWidth());
  const TRect title = grid_->CellRect(col, 0, true);
  EXPECT_LT(shown.Left - title.Left, title.Right - shown.Right) << "the button sits at the title's left";
  const TPoint middle((shown.Left + shown.Right) / 2, (shown.Top + shown.Bottom) / 2);
  const auto buttonPixels = [&] {
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    std::vector<TColor> pixels;
    for (Integer x = shown.Left + 1; x < shown.Right - 1; ++x)
      pixels.push_back(PixelAt(picture.get(), x, shown.Top + 2));
    return pixels;
  };
  SendMouseMove(grid_, TPoint(shown.Right + 10, middle.Y));
  ProcessPendingEvents();
  const std::vector<TColor> plain = buttonPixels();
  SendMouseMove(grid_, TPoint(middle.X, middle.Y - 1));
  SendMouseMove(grid_, middle);
  EXPECT_EQ(grid_->GetHotTrackEditButton(), 0) << "right to left";
  EXPECT_NE(buttonPixels(), plain) << "right to left the button lights up where it is drawn";
  const TSortMarkerEh marker = name->GetTitle()->GetSortMarker();
  SendClick(grid_, middle);
  ProcessPendingEvents();
  EXPECT_TRUE(form_->GetVisible()) << "right to left";
  EXPECT_EQ(name->GetTitle()->GetSortMarker(), marker) << "right to left the button does not sort";
}

// The search text shows on a light yellow ground in every value line it narrowed the list to; the clear
// button, with its picture, is enabled only while there is text to clear.
TEST_F(STFilterDropDownFormTest, SearchTextIsMarkedInTheValueLinesAndTheClearButtonEmptiesIt) {
  Open(u"NAME");
  TCustomListboxEh* list = form_->GetFilterList();
  TEditButtonEh* clear = form_->GetSearchEdit()->GetEditButtons()->GetEditButton(0);
  EXPECT_FALSE(clear->GetEnabled());
  TCustomImageList* images = clear->GetImages()->GetStateImages(ebstNormalEh);
  ASSERT_NE(images, nullptr);
  EXPECT_GT(images->GetCount(), clear->GetImages()->GetNormalIndex());
  EXPECT_EQ(clear->GetImages()->GetStateImages(ebstDisabledEh), images);

  const auto marked = [&](const std::string& text) {
    std::unique_ptr<TBitmap> picture = CaptureControl(list);
    const TRect r = list->GetItemRect(LineOf(text));
    Integer hits = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x)
        if (PixelAt(picture.get(), x, y) == FilterSearchHighlightColor) ++hits;
    return hits > 0;
  };
  EXPECT_FALSE(marked("Молоко"));
  Search(u"мол");
  ProcessPendingEvents();
  EXPECT_TRUE(clear->GetEnabled());
  EXPECT_TRUE(marked("Молоко"));
  EXPECT_TRUE(marked("Молоко пастер."));
  EXPECT_FALSE(marked("(Выбрать все элементы)"));
  // Only the matching part is marked: the line's end keeps the list's ground.
  {
    std::unique_ptr<TBitmap> picture = CaptureControl(list);
    const TRect r = list->GetItemRect(LineOf("Молоко пастер."));
    EXPECT_NE(PixelAt(picture.get(), r.Right - 3, (r.Top + r.Bottom) / 2), FilterSearchHighlightColor);
  }

  bool handled = false;
  form_->SearchButtonClick(clear, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(StringToUtf8(form_->GetSearchEdit()->GetText()), "");
  EXPECT_EQ(Lines().size(), 7u);
  EXPECT_FALSE(clear->GetEnabled());
  ProcessPendingEvents();
  EXPECT_FALSE(marked("Молоко"));
}

// The press that closed the form by taking its activation away arrives after the close: it must not
// open the same column's form again, while another column's opens at once.
TEST_F(STFilterDropDownFormTest, TheClickThatClosesTheFormDoesNotReopenIt) {
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  Open(u"NAME");
  form_->bCancelClick(form_);
  EXPECT_FALSE(form_->GetVisible());
  ShowDBGridTitleFilterDropDownEh(grid_, name);
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_FALSE(grid_->FInTitleFilterListboxVisible);
  ShowDBGridTitleFilterDropDownEh(grid_, ColumnByField(grid_, u"KIND"));
  EXPECT_TRUE(form_->GetVisible());
  EXPECT_EQ(form_->GetColumn(), ColumnByField(grid_, u"KIND"));
  form_->bCancelClick(form_);
  // Once the queue has moved on, the button opens it again.
  Open(u"NAME");
  EXPECT_EQ(form_->GetColumn(), name);

  // A press on the button of the open form closes it and leaves it closed.
  grid_->SetOptionsEh(grid_->GetOptionsEh() << dghAutoSortMarking);
  name->GetTitle()->SetTitleButton(true);
  const Integer col = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name));
  const TRect button = grid_->InTitleFilterButtonRect(col, 0);
  SendClick(grid_, TPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_FALSE(form_->GetVisible());
  EXPECT_FALSE(grid_->FInTitleFilterListboxVisible);
  EXPECT_EQ(name->GetTitle()->GetSortMarker(), smNoneEh);
}

// Each column keeps the size the user left its form at; the shared form itself keeps its own.
TEST_F(STFilterDropDownFormTest, AResizedFormReopensAtItsSizeForItsColumnOnly) {
  Open(u"NAME");
  const Integer width = form_->GetWidth(), height = form_->GetHeight();
  form_->SetBounds(form_->GetLeft(), form_->GetTop(), width + 120, height + 80);
  form_->bCancelClick(form_);
  EXPECT_EQ(form_->GetWidth(), width);
  EXPECT_EQ(Filter(u"NAME")->GetDropDownFormParams()->GetFormWidth(), width + 120);

  Open(u"KIND");
  EXPECT_EQ(form_->GetWidth(), width);
  EXPECT_EQ(form_->GetHeight(), height);
  form_->bCancelClick(form_);

  Open(u"NAME");
  EXPECT_EQ(form_->GetWidth(), width + 120);
  EXPECT_EQ(form_->GetHeight(), height + 80);
  // The list follows the form's size.
  EXPECT_GT(form_->GetFilterList()->GetWidth(), width + 120 - 60);
  form_->bOkClick(form_);

  // A right-to-left grid hangs the form from the title's right edge.
  grid_->SetBiDiMode(bdRightToLeft);
  ProcessPendingEvents();
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  const TRect title =
      grid_->TCustomGridEh::CellRect(grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name)), 0);
  Open(u"NAME");
  EXPECT_EQ(form_->GetLeft() + form_->GetWidth(), grid_->ClientToScreen(TPoint(title.Right, 0)).X);
  form_->bCancelClick(form_);
  grid_->SetBiDiMode(bdLeftToRight);

  // Without saving the form opens at its own size.
  Filter(u"NAME")->GetDropDownFormParams()->SetSaveFormSize(false);
  Open(u"NAME");
  EXPECT_EQ(form_->GetWidth(), width);
}

// Under group titles the filter button stands in the column's own band at the foot of the title, its
// room is kept out of the caption when it always shows, and a press on it opens the column's form.
TEST_F(STFilterDropDownFormTest, MultiLevelTitleKeepsTheFilterButtonInTheColumnsOwnBand) {
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  TColumnEh* qty = ColumnByField(grid_, u"QTY");
  name->GetTitle()->SetCaption(u"Товар|Название");
  qty->GetTitle()->SetCaption(u"Товар|Количество");
  grid_->GetTitleParams()->SetMultiTitle(true);
  grid_->GetSTFilter()->SetFilterButtonDrawTime(fbdtAlwaysEh);
  ProcessPendingEvents();
  const auto& tree = grid_->GetHeadTree();
  const Integer leaf = grid_->LeafOf(name->GetIndex());
  ASSERT_GT(leaf, 0);
  EXPECT_GT(tree[static_cast<size_t>(leaf)].Parent, 0) << "the name stands under a group title";
  EXPECT_EQ(tree[static_cast<size_t>(leaf)].WIndent, name->GetTitle()->GetFilterButtonAreaWidth());

  const Integer col = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name));
  const TRect cell = grid_->TCustomGridEh::CellRect(col, 0);
  const Integer bandTop = cell.Bottom - tree[static_cast<size_t>(leaf)].Height + 1;
  const TRect button = grid_->InTitleFilterButtonRect(col, 0);
  ASSERT_FALSE(button.IsEmpty());
  EXPECT_GE(button.Top, bandTop);
  EXPECT_LE(button.Bottom, cell.Bottom);
  EXPECT_LE(std::abs((button.Top - bandTop) - (cell.Bottom - button.Bottom)), 1) << "centred in the band";
  // A press on the group title above does not open anything.
  SendClick(grid_, TPoint((button.Left + button.Right) / 2, cell.Top + 2));
  ProcessPendingEvents();
  form_ = DBGridFilterDropDownForm();
  EXPECT_FALSE(form_->GetVisible());
  SendClick(grid_, TPoint((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
  ProcessPendingEvents();
  EXPECT_TRUE(form_->GetVisible());
  EXPECT_EQ(form_->GetColumn(), name);

  // Shown only under the mouse, the button takes no room from the caption's wrapping.
  form_->bCancelClick(form_);
  grid_->GetSTFilter()->SetFilterButtonDrawTime(fbdtWhenCellHotEh);
  grid_->GetTitleParams()->SetMultiTitle(false);
  grid_->GetTitleParams()->SetMultiTitle(true);
  ProcessPendingEvents();
  EXPECT_EQ(grid_->GetHeadTree()[static_cast<size_t>(grid_->LeafOf(name->GetIndex()))].WIndent, 0);
}

// The command buttons: themed, the one under the mouse is the hot menu item; classic, only the focused one
// lights up; lines are never hot.
TEST_F(STFilterDropDownFormTest, MenuButtonsLightUpUnderTheMouseWhenThemed) {
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "classic");
    SetThemesEnabled(themed);
    auto restore = MakeScopeExit([] { SetThemesEnabled(true); });
    Open(u"NAME");
    TDBGridMenuButtonEh* button = form_->ClearFilterButton;
    const TRect r = button->GetClientRect();
    const auto ground = [&] { return PixelAt(CaptureControl(button).get(), 2, r.Height() / 2); };
    // The pointer an earlier case left may stand where the button opened: the plain look is taken away
    // from it.
    SendMouseMove(form_->GetSearchEdit(), TPoint(4, 4));
    ProcessPendingEvents();
    const TColor plain = ground();
    // Checked before the loop runs: the headless screen has no pointer and soon reports it gone.
    SendMouseMove(button, TPoint(r.Width() / 2, r.Height() / 2));
    EXPECT_EQ(button->IsHot(), themed);
    EXPECT_EQ(ground() != plain, themed);
    SendMouseMove(form_->GetSearchEdit(), TPoint(4, 4));
    ProcessPendingEvents();
    EXPECT_FALSE(button->IsHot());
    EXPECT_EQ(ground(), plain);
    SendMouseMove(form_->LineMenuButton2, TPoint(4, 2));
    ProcessPendingEvents();
    EXPECT_FALSE(form_->LineMenuButton2->IsHot());
    form_->bCancelClick(form_);
  }
}

// The value line under the mouse is the hot one (its check box is drawn hot); leaving the list clears it.
TEST_F(STFilterDropDownFormTest, TheValueLineUnderTheMouseIsHotUntilTheMouseLeavesTheList) {
  Open(u"NAME");
  TCustomListboxEh* list = form_->GetFilterList();
  const auto over = [&](const std::string& text) {
    const TRect r = list->GetItemRect(LineOf(text));
    return TPoint(r.Left + 40, (r.Top + r.Bottom) / 2);
  };
  EXPECT_EQ(form_->FHotLine, -1);
  SendMouseMove(list, over("Сыр"));
  EXPECT_EQ(form_->FHotLine, LineOf("Сыр"));
  SendMouseMove(list, over("Молоко"));
  EXPECT_EQ(form_->FHotLine, LineOf("Молоко"));
  SendMouseMove(form_->GetSearchEdit(), TPoint(4, 4));
  EXPECT_EQ(form_->FHotLine, -1);
}

// The current line reads in the highlight colours, themed or classic: the letters stay readable on it.
TEST_F(STFilterDropDownFormTest, TheCurrentLineReadsInTheHighlightColours) {
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "classic");
    SetThemesEnabled(themed);
    auto restore = MakeScopeExit([] { SetThemesEnabled(true); });
    Open(u"NAME");
    TCustomListboxEh* list = form_->GetFilterList();
    list->SetItemIndex(LineOf("Молоко пастер."));
    std::unique_ptr<TBitmap> picture = CaptureControl(list);
    const TRect r = list->GetItemRect(LineOf("Молоко пастер."));
    const TColor ground = StyleServices()->GetSystemColor(clHighlight);
    const TColor ink = StyleServices()->GetSystemColor(clHighlightText);
    Integer groundPixels = 0, inkPixels = 0;
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left + TDBGridFilterPopupListboxItemEh::CheckBoxAreaWidth(); x < r.Right; ++x) {
        const TColor c = PixelAt(picture.get(), x, y);
        groundPixels += c == ground ? 1 : 0;
        inkPixels += c == ink ? 1 : 0;
      }
    EXPECT_GT(groundPixels, 0);
    EXPECT_GT(inkPixels, 0);
    form_->bCancelClick(form_);
  }
}

// A filter button that always shows is faint while its title is away from the mouse, plainer over the
// title and full over the button itself or once the column is filtered.
TEST_F(STFilterDropDownFormTest, AnAlwaysShownFilterButtonIsFaintUntilItsTitleIsUnderTheMouse) {
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  const Integer col = grid_->DataColToGridCol(grid_->GetVisibleColumns()->IndexOf(name));
  const TRect button = grid_->InTitleFilterButtonRect(col, 0);
  ASSERT_FALSE(button.IsEmpty());
  const TPoint centre((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  const auto darkest = [&] {
    std::unique_ptr<TBitmap> picture = CaptureControl(grid_);
    Integer least = 255;
    // The glyph in the middle; the edges belong to the frame and the grid lines.
    for (Integer y = button.Top + 3; y < button.Bottom - 3; ++y)
      for (Integer x = button.Left + 3; x < button.Right - 3; ++x)
        least = std::min(least, ColorLuminanceEh(PixelAt(picture.get(), x, y)));
    return least;
  };
  const TRect data = grid_->TCustomGridEh::CellRect(col, 3);
  SendMouseMove(grid_, TPoint(data.Left + 5, data.Top + 3));
  const Integer away = darkest();
  SendMouseMove(grid_, TPoint(button.Left - 10, centre.Y));
  const Integer overTitle = darkest();
  SendMouseMove(grid_, centre);
  const Integer overButton = darkest();
  EXPECT_GT(away, overTitle);
  EXPECT_GT(overTitle, overButton);
  Filter(u"NAME")->SetExpressionStr(u"=Сыр");
  SendMouseMove(grid_, TPoint(data.Left + 5, data.Top + 3));
  EXPECT_LT(darkest(), away) << "a filtered column's button is not faint";
}

// The form outlives the grids it opens for: it holds a column only while open, and a grid freed
// while the form is open leaves it nothing to touch on closing.
TEST_F(STFilterDropDownFormTest, TheFormHoldsItsColumnOnlyWhileOpenAndOutlivesAFreedGrid) {
  Open(u"NAME");
  form_->bCancelClick(form_);
  EXPECT_EQ(form_->GetColumn(), nullptr);
  Open(u"KIND");
  delete grid_;
  grid_ = nullptr;
  EXPECT_EQ(form_->GetColumn(), nullptr);
  form_->bCancelClick(form_);
  EXPECT_FALSE(form_->GetVisible());
}

// Right to left the value list reads as the rest of the form: each line's check box at its right end,
// the text right-aligned beside it, the search mark over the letters it marks; a press on the box
// there ticks the value.
TEST_F(STFilterDropDownFormTest, RightToLeftTheValueLinesAreMirroredWithTheirMarks) {
  TCanvas* canvas = GetScreenCanvasEh();
  const Integer boxArea = TDBGridFilterPopupListboxItemEh::CheckBoxAreaWidth();
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    Open(u"NAME");
    Search(u"мол");
    ProcessPendingEvents();
    TCustomListboxEh* list = form_->GetFilterList();
    canvas->GetFont()->Assign(list->GetFont());
    const TRect r = list->GetItemRect(LineOf("Молоко пастер."));
    std::unique_ptr<TBitmap> picture = CaptureControl(list);
    const TColor ground = PixelAt(picture.get(), (r.Left + r.Right) / 2, r.Top + 1);
    // The columns holding anything but the ground (the mark's colour counted apart), from a left edge.
    const auto span = [&](Integer left, Integer right, bool mark) {
      std::pair<Integer, Integer> found(right, left - 1);
      for (Integer x = left; x < right; ++x)
        for (Integer y = r.Top + 1; y < r.Bottom - 1; ++y) {
          const TColor c = PixelAt(picture.get(), x, y);
          if (c == ground || (c == FilterSearchHighlightColor) != mark) continue;
          found.first = std::min(found.first, x);
          found.second = std::max(found.second, x);
        }
      return found;
    };
    const TRect box = rtl ? TRect(r.Right - boxArea, r.Top, r.Right, r.Bottom)
                          : TRect(r.Left, r.Top, r.Left + boxArea, r.Bottom);
    const TRect text =
        rtl ? TRect(r.Left, r.Top, box.Left, r.Bottom) : TRect(box.Right, r.Top, r.Right, r.Bottom);
    const auto boxInk = span(box.Left, box.Right, false);
    EXPECT_LT(boxInk.first, boxInk.second) << what << ": the check box at the leading end";
    const auto trailing =
        rtl ? span(r.Left, r.Left + boxArea, false) : span(r.Right - boxArea, r.Right, false);
    EXPECT_GT(trailing.first, trailing.second) << what << ": nothing at the trailing end";
    const auto ink = span(text.Left, text.Right, false);
    ASSERT_LT(ink.first, ink.second) << what;
    EXPECT_LT(rtl ? text.Right - 1 - ink.second : ink.first - text.Left, 8)
        << what << ": the text beside the box";
    const auto mark = span(text.Left, text.Right, true);
    EXPECT_NEAR(mark.first, ink.first, 2) << what;
    EXPECT_NEAR(mark.second, ink.first + canvas->TextWidth(u"Мол"), 3) << what;

    const bool ticked = Ticked("Молоко пастер.");
    SendClick(list, TPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2));
    EXPECT_NE(Ticked("Молоко пастер."), ticked) << what;
    form_->bCancelClick(form_);
  }
}

}  // namespace

// Right to left the search box shows the whole of what is typed into it, from its right edge, with its
// clear button at its left.
TEST_F(STFilterDropDownFormTest, RightToLeftTheSearchBoxShowsAllItsTypedText) {
  TCanvas* canvas = GetScreenCanvasEh();
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    Open(u"NAME");
    TDBEditEh* edit = form_->GetSearchEdit();
    edit->SetFocus();
    ProcessPendingEvents();
    TypeText(edit, u"мол");
    ProcessPendingEvents();
    EXPECT_EQ(StringToUtf8(edit->GetText()), "мол") << what;
    canvas->GetFont()->Assign(edit->GetFont());
    const Integer textWidth = canvas->TextWidth(u"мол");
    // The client area, the clear button in it.
    std::unique_ptr<TBitmap> picture = CaptureControl(edit);
    const Integer width = picture->GetWidth();
    const TRect buttons = edit->GetEditButtonsRect();
    EXPECT_EQ(buttons.Left < width / 2, rtl) << what << ": the clear button";
    // The dark columns of the text, the clear button's side left out.
    const Integer from = rtl ? buttons.Right + 2 : 0, to = rtl ? width : buttons.Left - 2;
    Integer first = width, last = -1;
    for (Integer x = from; x < to; ++x)
      for (Integer y = 0; y < picture->GetHeight(); ++y) {
        const TColor c = PixelAt(picture.get(), x, y);
        if (GetRValue(c) >= 96 || GetGValue(c) >= 96 || GetBValue(c) >= 96) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    ASSERT_LE(first, last) << what << ": the text shows";
    EXPECT_GE(last - first + 1, textWidth - 3) << what << ": all the letters show";
    if (rtl)
      EXPECT_GT(first, width / 2) << what << ": the text stands at the right";
    else
      EXPECT_LT(last, width / 2) << what << ": the text stands at the left";
    form_->bCancelClick(form_);
  }
}
