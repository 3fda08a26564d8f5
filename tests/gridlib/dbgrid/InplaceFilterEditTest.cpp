// The filter row's editor as the user drives it: where its text stands, the current line of its list
// after typing, ticking and reopening, and the list drawn as the grid draws its selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gridlib/dbgrid/InplaceFilterEditEh.h"
#include "platform/controls/Messages.h"
#include "tests/gridlib/dbgrid/DBGridTestSupport.h"
#include "tests/gridlib/dbgrid/STFilterTestSupport.h"

namespace {

class InplaceFilterEditTest : public STFilterGridTest {
 protected:
  void SetUp() override {
    STFilterGridTest::SetUp();
    ShowFilterRow();
  }
  TInplaceFilterEditEh* Editor() { return grid_->GetFilterEdit(); }
  void Type(const String& text) {
    for (Char c : text) SendChar(Editor(), c);
  }
  void OpenByKey() {
    SendKey(Editor(), VK_DOWN, TShiftState{ssAlt});
    ASSERT_TRUE(Editor()->GetListVisible());
  }
  Integer CurrentLine() { return Editor()->GetPopupListbox()->GetItemIndex(); }
  Integer LineOf(const String& text) { return Editor()->GetItems()->IndexOf(text); }
  TPoint LinePoint(const String& text) {
    const TRect rect = Editor()->GetPopupListbox()->GetListGrid()->GetItemRect(LineOf(text));
    return TPoint(rect.Left + 30, (rect.Top + rect.Bottom) / 2);
  }
  std::string Condition(const char16_t* field) { return StringToUtf8(Filter(field)->GetExpressionStr()); }
};

TEST_F(InplaceFilterEditTest, TheListOpensWithNoCurrentLineWhateverTheCellHolds) {
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  // A typed value, applied: reopening the list and pressing Enter keeps it.
  Type(u"Сыр");
  SendChar(Editor(), u'\r');
  const std::string typed = Condition(u"NAME");
  ASSERT_EQ(STFilteredIds(table_), (std::vector<int>{5}));
  OpenByKey();
  EXPECT_EQ(CurrentLine(), -1);
  SendKey(Editor(), VK_RETURN);
  EXPECT_FALSE(Editor()->GetListVisible());
  EXPECT_EQ(Condition(u"NAME"), typed);
  SendChar(Editor(), u'\r');
  EXPECT_EQ(STFilteredIds(table_), (std::vector<int>{5}));

  // Ticked values, the list closed without a choice and opened again: the ticks stay, no line is
  // current, and the line last clicked stayed current while the list was open.
  OpenByKey();
  TPopupListboxGridEh* list = Editor()->GetPopupListbox()->GetListGrid();
  SendClick(list, LinePoint(u"Молоко"));
  SendClick(list, LinePoint(u"O'Neil"));
  EXPECT_EQ(CurrentLine(), LineOf(u"O'Neil"));
  SendKey(Editor(), VK_ESCAPE);
  ASSERT_FALSE(Editor()->GetListVisible());
  ASSERT_EQ(Condition(u"NAME"), "in ('O''Neil','Молоко')");
  OpenByKey();
  EXPECT_EQ(CurrentLine(), -1);
  const std::vector<bool>& ticks = Filter(u"NAME")->ListValuesCheckingState();
  ASSERT_EQ(static_cast<Integer>(ticks.size()), Editor()->GetItems()->GetCount());
  EXPECT_TRUE(ticks[static_cast<size_t>(LineOf(u"Молоко"))]);
  EXPECT_TRUE(ticks[static_cast<size_t>(LineOf(u"O'Neil"))]);
  EXPECT_FALSE(ticks[static_cast<size_t>(LineOf(u"Сыр"))]);
  SendKey(Editor(), VK_RETURN);
  EXPECT_EQ(Condition(u"NAME"), "in ('O''Neil','Молоко')");
}

// The first row holding a dark pixel in the text's columns (past the caret, before the button).
Integer FirstDarkRow(TControl* control) {
  auto picture = CaptureControl(control);
  for (Integer y = 0; y < control->GetHeight(); ++y)
    for (Integer x = 4; x < 40; ++x)
      if ((PixelAt(picture.get(), x, y) & 0xFF) < 0x80) return y;
  return -1;
}

TEST_F(InplaceFilterEditTest, TheTextStandsAPixelLowerThanInAPlainEditOfTheSameFont) {
  grid_->StartFilterEdit(ColumnByField(grid_, u"NAME")->GetIndex());
  TInplaceFilterEditEh* editor = Editor();
  editor->SetText(u"ШЖ");
  // The caret stands before the text, left of the columns looked at.
  editor->SetSelStart(0);
  auto* plain = new TDBComboBoxEh(form_.get());
  plain->SetParent(grid_);
  plain->SetBorderStyle(bsNone);
  plain->SetFlat(editor->GetFlat());
  plain->SetFont(editor->GetFont());
  plain->SetColor(editor->GetColor());
  plain->SetBoundsRect(editor->GetBoundsRect());
  plain->SetText(u"ШЖ");
  ProcessPendingEvents();
  const Integer plainRow = FirstDarkRow(plain);
  ASSERT_GE(plainRow, 0);
  EXPECT_EQ(FirstDarkRow(editor), plainRow + 1);
}

// Right to left the editor stands over its mirrored cell, its list opens from the cell's right edge,
// wider than the cell towards the left, and its values read from the right; left to right it opens
// from the left edge, its values at the left.
TEST_F(InplaceFilterEditTest, RightToLeftTheEditorStandsOverItsCellAndItsListOpensFromTheRight) {
  TColumnEh* name = ColumnByField(grid_, u"NAME");
  name->SetWidth(50);
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    grid_->StartFilterEdit(name->GetIndex());
    OpenByKey();
    const TRect cell =
        grid_->CellRect(grid_->DataColToGridCol(name->GetIndex()), grid_->TopDataOffset() - 1, true);
    EXPECT_TRUE(Editor()->GetLeft() >= cell.Left && Editor()->GetLeft() + Editor()->GetWidth() <= cell.Right)
        << what << ": the editor over its cell";
    TPopupListboxFormEh* popup = Editor()->GetPopupListbox();
    const TPoint box = Editor()->ClientToScreen(TPoint(0, 0));
    ASSERT_GT(popup->GetWidth(), Editor()->GetWidth()) << what << ": the list is wider than its cell";
    if (rtl)
      EXPECT_EQ(popup->GetLeft() + popup->GetWidth(), box.X + Editor()->GetWidth()) << what;
    else
      EXPECT_EQ(popup->GetLeft(), box.X) << what;
    TPopupListboxGridEh* list = popup->GetListGrid();
    const TRect line = list->GetItemRect(LineOf(u"Молоко"));
    auto picture = CaptureControl(list);
    const TColor ground = PixelAt(picture.get(), (line.Left + line.Right) / 2, line.Top + 1);
    Integer first = line.Right, last = line.Left - 1;
    for (Integer y = line.Top + 1; y < line.Bottom - 1; ++y)
      for (Integer x = line.Left; x < line.Right; ++x)
        if (PixelAt(picture.get(), x, y) != ground) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_LE(first, last) << what;
    if (rtl)
      EXPECT_LT(line.Right - 1 - last, 8) << what << ": the value at the right";
    else
      EXPECT_LT(first - line.Left, 8) << what << ": the value at the left";
    SendKey(Editor(), VK_ESCAPE);
    ASSERT_FALSE(Editor()->GetListVisible());
  }
}

}  // namespace
