// List boxes on the base grid: selection by index and keys, virtual lists, item objects deciding
// whether a popup closes, the popup list form snapping to whole items, and its size grip moving to
// the side the placing routine names.
#include <gtest/gtest.h>

#include <memory>

#include "gridlib/grids/GridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/testing/TestSupport.h"

namespace {

TEST(ListboxTest, SelectionByIndexAndKeys) {
  InitTestApplication();
  TForm form(nullptr, 0);
  form.SetBounds(0, 0, 200, 200);
  auto* list = new TCustomListboxEh(&form);
  list->SetParent(&form);
  list->SetBounds(0, 0, 150, 150);
  form.Show();
  list->SetFocus();
  EXPECT_EQ(list->GetRowCount(), 1);  // an empty list shows one empty row
  EXPECT_EQ(list->GetItemIndex(), -1);
  list->GetOwnItems()->Add(u"Склад");
  list->GetOwnItems()->Add(u"Цех");
  list->GetOwnItems()->Add(u"Бухгалтерия");
  EXPECT_EQ(list->GetRowCount(), 3);
  EXPECT_EQ(list->GetItemIndex(), -1);
  SendKey(list, VK_DOWN);
  EXPECT_EQ(list->GetItemIndex(), 0);
  SendKey(list, VK_DOWN);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_EQ(list->GetItemTextOf(1), u"Цех");
  list->SetItemIndex(-1);
  EXPECT_EQ(list->GetItemIndex(), -1);
  EXPECT_EQ(list->GetRow(), 0);
  list->SetItemIndex(2);
  EXPECT_EQ(list->GetItemIndex(), 2);
  try {
    list->SetCount(5);
    ADD_FAILURE() << "Count of a list that is not virtual";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Can't assign Count when list is not virtual");
  }
  list->SetVirtualItems(true);
  list->SetCount(40);
  EXPECT_EQ(list->GetRowCount(), 40);
}

class StayOpenItem : public TPopupListboxItemEh {
 public:
  bool CloseOnExecute(TCustomListboxEh*, Integer) override { return false; }
};

TEST(ListboxTest, PopupFormSnapsToWholeItemsAndItemObjectsKeepItOpen) {
  InitTestApplication();
  TPopupListboxFormEh popup(nullptr);
  popup.SetItemHeight(18);
  TStringList ext;
  ext.Add(u"первый");
  StayOpenItem stay;
  ext.AddObject(u"второй", &stay);
  popup.SetExtItems(&ext);
  popup.SetCount(ext.GetCount());
  popup.GetListGrid()->SetUseItemObjects(true);
  popup.SetBounds(10, 10, 150, 18 * 3 + 7);
  const Integer frame = popup.GetBorderSize() + 2 * popup.GetPopupBorderWidth();
  EXPECT_EQ(popup.GetRowCount(), 3);
  EXPECT_EQ(popup.GetHeight(), frame + 3 * 18);
  popup.SetBounds(10, 10, 150, 5);
  EXPECT_EQ(popup.GetRowCount(), 1);
  EXPECT_EQ(popup.GetListGrid()->GetItemTextOf(0), u"первый");

  // Sized by its top edge, it snaps there and keeps its bottom.
  popup.SetBounds(10, 100, 150, 18 * 2 + frame);
  popup.SetBounds(10, 100 - 45, 150, 18 * 2 + frame + 45);
  EXPECT_EQ(popup.GetRowCount(), 4);
  EXPECT_EQ(popup.GetTop() + popup.GetHeight(), 100 + 18 * 2 + frame);

  popup.SetBounds(10, 10, 150, 18 * 4 + frame);
  popup.Show();
  ProcessPendingEvents();
  TPopupListboxGridEh* grid = popup.GetListGrid();
  const TRect first = grid->GetItemRect(0), second = grid->GetItemRect(1);
  SendClick(grid, TPoint(first.Left + 5, first.Top + 5));
  EXPECT_TRUE(popup.GetIsMouseUpCloseListbox());
  SendClick(grid, TPoint(second.Left + 5, second.Top + 5));
  EXPECT_FALSE(popup.GetIsMouseUpCloseListbox());
  EXPECT_EQ(popup.GetItemIndex(), 1);
}

// Without an item height the list measures its font's text, also when it is sized outside a paint,
// before it ever showed.
TEST(ListboxTest, PopupFormWithoutItemHeightMeasuresItsTextWhenSized) {
  InitTestApplication();
  TPopupListboxFormEh popup(nullptr);
  popup.GetListGrid()->GetFont()->SetSize(12);
  ASSERT_EQ(popup.GetItemHeight(), 0);
  const Integer text = popup.GetListGrid()->GetTextHeight();
  ASSERT_GT(text, 12);
  const Integer frame = popup.GetBorderSize() + 2 * popup.GetPopupBorderWidth();
  popup.SetBounds(10, 10, 150, frame + 3 * text + text / 2);
  EXPECT_EQ(popup.GetRowCount(), 3);
  EXPECT_EQ(popup.GetHeight(), frame + 3 * text);
  popup.GetListGrid()->GetFont()->SetSize(20);
  EXPECT_GT(popup.GetListGrid()->GetTextHeight(), text) << "the list's own font is measured";
}

// The list of its own window: without an item height it measures its font's text when sized before it
// ever showed, snaps to whole items inside its raised frame, and shown it selects what the mouse is over.
TEST(ListboxTest, TopLevelPopupListSnapsToItsTextWithinItsFrameAndHoverSelects) {
  InitTestApplication();
  TPopupListboxEh list(nullptr);
  list.GetFont()->SetSize(12);
  for (const char16_t* item : {u"Склад", u"Цех", u"Бухгалтерия", u"Отдел кадров"})
    list.GetOwnItems()->Add(item);
  ASSERT_EQ(list.GetItemHeight(), 0);
  ASSERT_FALSE(list.HandleAllocated());
  const Integer text = list.GetTextHeight();
  ASSERT_GT(text, 12);
  EXPECT_EQ(list.GetBorderWidth(), 2) << "raised edges of its own";
  const Integer frame = list.GetBorderSize();
  EXPECT_EQ(frame, 4);
  list.SetBounds(30, 40, 160, frame + 3 * text + text / 2);
  EXPECT_EQ(list.GetRowCountProp(), 3);
  EXPECT_EQ(list.GetHeight(), frame + 3 * text);
  list.SetBounds(30, 40, 160, 2);
  EXPECT_EQ(list.GetRowCountProp(), 1) << "at least one item";
  list.SetRowCountProp(2);
  EXPECT_EQ(list.GetHeight(), frame + 2 * text);

  list.Show();
  ProcessPendingEvents();
  EXPECT_TRUE(list.GetVisible());
  EXPECT_FALSE(list.CanFocus());
  EXPECT_EQ(list.GetHeight() - list.GetClientHeight(), frame) << "the window's frame is the one measured";
  EXPECT_EQ(list.GetItemRect(1).Bottom, list.GetClientHeight()) << "two whole items fill it";
  const TRect second = list.GetItemRect(1);
  SendMouseMove(&list, TPoint(second.Left + 5, second.Top + 3));
  EXPECT_EQ(list.GetItemIndex(), 1);
  list.Hide();
  EXPECT_FALSE(list.GetVisible());
}

// The placing routine tells the popup to which side of its owner it went; the list's grip goes to the
// corner away from the owner, and the combinations the routine never pairs leave it where it is.
TEST(ListboxTest, PopupGripMovesToTheSideThePlacingRoutineNames) {
  InitTestApplication();
  TPopupListboxFormEh popup(nullptr);
  TPopupListboxGridEh* grid = popup.GetListGrid();
  const struct {
    TSizeGripPosition before;
    TSizeGripChangePosition change;
    TSizeGripPosition after;
  } cases[] = {
      {sgpTopRight, sgcpToLeft, sgpTopLeft},       {sgpBottomRight, sgcpToLeft, sgpBottomLeft},
      {sgpTopLeft, sgcpToRight, sgpTopRight},      {sgpBottomLeft, sgcpToRight, sgpBottomRight},
      {sgpBottomRight, sgcpToTop, sgpTopRight},    {sgpBottomLeft, sgcpToTop, sgpTopLeft},
      {sgpTopRight, sgcpToBottom, sgpBottomRight}, {sgpTopLeft, sgcpToBottom, sgpBottomLeft},
      {sgpTopLeft, sgcpToLeft, sgpTopLeft},        {sgpBottomRight, sgcpToRight, sgpBottomRight},
      {sgpTopRight, sgcpToTop, sgpTopRight},       {sgpBottomLeft, sgcpToBottom, sgpBottomLeft},
  };
  for (const auto& c : cases) {
    grid->SetSizeGripPostion(c.before);
    popup.Perform(WM_USER + 100, c.change, 0);
    EXPECT_EQ(grid->GetSizeGripPostion(), c.after) << c.before << " " << c.change;
  }
  // The list shows no hints of its own.
  EXPECT_EQ(grid->Perform(CM_HINTSHOW, 0, 0), 1);
}

}  // namespace
