// The standard controls' event rules: check box states and clicks, radio buttons in a parent, the
// group box disabling its children, the combo box and list box with live item lists and the user's
// picks, the scroll bar's OnScroll and the 64-bit range mapping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/classes/StringList.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/testing/FormTest.h"
#include "platform/testing/TestSupport.h"

namespace {

// Builds standard controls on a test form, changes them through setters and through simulated
// clicks and keys, and compares event counters after the steps, so that a silent change is told
// apart from an announced one. The counters are seldom reset, so an expected number includes the
// steps before it and moving a step shifts the later numbers. Input is sent only after ShowForm.
// Rules about drawing are checked on pixels of a captured control, and the 64-bit range mapping at
// the end is plain arithmetic that needs no form.
class StdCtrlsTest : public FormTest {
 protected:
  // The handler keeps a reference to n, not a copy, so n has to live as long as the event can
  // still fire. Callers pass a local of the test body or a member of the fixture.
  TNotifyEvent Counter(int& n) {
    return TNotifyEvent([&n](TObject*) { ++n; });
  }
};

TEST_F(StdCtrlsTest, WrappedButtonsTakeMouseClicksOnce) {
  auto* button = Make<TButton>(form, Bounds(10, 10, 80, 25));
  int clicks = 0, downs = 0;
  button->OnClick = Counter(clicks);
  button->OnMouseDown =
      TMouseEvent([&downs](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++downs; });
  ShowForm();
  SendClick(button, TPoint(40, 12));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 1) << "the control's own mouse events run as well";
  // The point lies far outside the 80 by 25 button. The counter is not reset, so the total staying
  // at 1 is the proof that this click added nothing.
  SendClick(button, TPoint(200, 200));
  EXPECT_EQ(clicks, 1) << "a release outside is no click";
}

// The first row of a picture that holds a dark pixel; -1 when none does.
Integer FirstDarkRow(TBitmap* picture, Integer width, Integer height) {
  // Scanning row by row makes the first hit the topmost one. Only the low byte of the colour, its
  // red part, is compared: enough for black text on white, where it runs from 0 to 0xFF, and pale
  // edge pixels of a glyph are passed over.
  for (Integer y = 0; y < height; ++y)
    for (Integer x = 0; x < width; ++x)
      if ((PixelAt(picture, x, y) & 0xFF) < 0x80) return y;
  return -1;
}

TEST_F(StdCtrlsTest, EditTopMarginMovesTheTextDownByItsPixels) {
  ShowForm();
  // Both parities of the room around the line: a halved margin would move the text in one of them only.
  for (Integer height : {20, 21}) {
    for (Integer margin : {1, 3}) {
      SCOPED_TRACE(testing::Message() << "height " << height << ", margin " << margin);
      // Index 0 holds the text's first row without a margin, index 1 with it; only the difference
      // is checked, so the test does not depend on the font's metrics.
      Integer rows[2] = {-1, -1};
      for (int shifted = 0; shifted < 2; ++shifted) {
        auto* edit = Make<TEdit>(form, TRect(10, 10, 110, 10 + height));
        // Without a border and with fixed colours the letters are the only dark pixels. A dark
        // frame would be found first, at the same row in both passes, and hide the shift.
        edit->SetBorderStyle(bsNone);
        edit->SetColor(clWhite);
        edit->GetFont()->SetColor(clBlack);
        edit->SetText(u"ШЖ");
        if (shifted) edit->SetTopMargin(margin);
        ProcessPendingEvents();
        // The captured picture is a temporary that lives until the end of this statement, so the
        // raw pointer is good for the call but must not be kept.
        rows[shifted] = FirstDarkRow(CaptureControl(edit).get(), edit->GetWidth(), edit->GetHeight());
        // The next pass puts its edit at the same place, so this one has to go first.
        delete edit;
      }
      // If no text was found, rows[0] would be -1, and with a margin of 1 a dark pixel in row 0
      // would satisfy the comparison below by accident.
      ASSERT_GE(rows[0], 0);
      EXPECT_EQ(rows[1], rows[0] + margin);
    }
  }
}

TEST_F(StdCtrlsTest, CheckBoxFromCodeClicksOnlyWhenTheValueChanges) {
  auto* box = Make<TCheckBox>(form, Bounds(10, 10, 120, 20));
  int clicks = 0;
  box->OnClick = Counter(clicks);
  // Each entry gives the state to set and the running total of clicks afterwards. Setting the
  // state the box already has, as in the first, third and last entries, leaves the total alone;
  // grayed counts as a change like the others.
  struct Step {
    TCheckBoxState state;
    int clicksAfter;
  } steps[] = {{cbUnchecked, 0}, {cbChecked, 1},   {cbChecked, 1},
               {cbGrayed, 2},    {cbUnchecked, 3}, {cbUnchecked, 3}};
  for (const Step& s : steps) {
    box->SetState(s.state);
    EXPECT_EQ(box->GetState(), s.state);
    EXPECT_EQ(clicks, s.clicksAfter) << "state " << s.state;
  }
  box->SetChecked(true);
  EXPECT_EQ(clicks, 4);
  box->SetChecked(true);
  EXPECT_EQ(clicks, 4);
  EXPECT_TRUE(box->GetChecked());
  // Grayed is a third state, not a kind of checked: the box was checked just before, and
  // GetChecked now answers false.
  box->SetState(cbGrayed);
  EXPECT_FALSE(box->GetChecked());
}

TEST_F(StdCtrlsTest, CheckBoxUserClickCyclesThroughGrayedOnlyWithAllowGrayed) {
  auto* box = Make<TCheckBox>(form, Bounds(10, 10, 120, 20));
  box->SetCaption(u"Флаг");
  ShowForm();
  int clicks = 0;
  box->OnClick = Counter(clicks);
  std::vector<TCheckBoxState> seen;
  for (int i = 0; i < 3; ++i) {
    SendClick(box, TPoint(8, 10));
    seen.push_back(box->GetState());
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbChecked}));
  EXPECT_EQ(clicks, 3);

  // The three clicks above left the box checked, so it is put back to unchecked to start the
  // second cycle from a known state. This raises OnClick too, but the counter is not read again.
  box->SetState(cbUnchecked);
  box->SetAllowGrayed(true);
  seen.clear();
  for (int i = 0; i < 3; ++i) {
    SendClick(box, TPoint(8, 10));
    seen.push_back(box->GetState());
  }
  EXPECT_EQ(seen, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
  // The space key toggles the focused box as a click does.
  box->SetFocus();
  // The last of the three clicks ended at unchecked, so one more toggle leads to grayed.
  SendKey(box, VK_SPACE);
  EXPECT_EQ(box->GetState(), cbGrayed);
}

TEST_F(StdCtrlsTest, RadioButtonUnchecksItsSiblingsOnlyAndClicksWhenChecked) {
  auto* a = Make<TRadioButton>(form, Bounds(10, 10, 100, 20));
  auto* b = Make<TRadioButton>(form, Bounds(10, 30, 100, 20));
  auto* group = Make<TGroupBox>(form, Bounds(150, 10, 200, 100));
  auto* other = Make<TRadioButton>(group, Bounds(10, 20, 100, 20));
  int clicksA = 0, clicksB = 0;
  a->OnClick = Counter(clicksA);
  b->OnClick = Counter(clicksB);
  // Checked before its neighbours outside the group, so that a search for siblings reaching beyond
  // the common parent would uncheck it and be noticed below.
  other->SetChecked(true);
  a->SetChecked(true);
  EXPECT_EQ(clicksA, 1);
  b->SetChecked(true);
  EXPECT_FALSE(a->GetChecked());
  EXPECT_TRUE(b->GetChecked());
  EXPECT_TRUE(other->GetChecked()) << "another parent is another group";
  EXPECT_EQ(clicksA, 1) << "unchecking is silent";
  EXPECT_EQ(clicksB, 1);
  b->SetChecked(true);
  EXPECT_EQ(clicksB, 1);

  ShowForm();
  // A user's click on an unchecked button follows the same path as SetChecked: it raises OnClick
  // once, bringing the total to 2, and unchecks b.
  SendClick(a, TPoint(8, 10));
  EXPECT_TRUE(a->GetChecked());
  EXPECT_FALSE(b->GetChecked());
  EXPECT_EQ(clicksA, 2);
  SendClick(a, TPoint(8, 10));
  EXPECT_TRUE(a->GetChecked()) << "a click on a checked radio button keeps it checked";
}

TEST_F(StdCtrlsTest, DisabledGroupBoxDisablesItsChildrenForInput) {
  auto* group = Make<TGroupBox>(form, Bounds(10, 10, 200, 120));
  group->SetCaption(u"Группа");
  auto* box = Make<TCheckBox>(group, Bounds(10, 20, 120, 20));
  auto* label = Make<TLabel>(group, Bounds(10, 50, 100, 20));
  auto* filler = Make<TPanel>(group, Bounds(0, 0, 10, 10));
  filler->SetAlign(alBottom);
  ShowForm();
  // 120 is the group's full height. A child aligned to the outer edge would end exactly there, so
  // a smaller value shows that room is left for the frame.
  EXPECT_LT(filler->GetTop() + filler->GetHeight(), 120) << "the frame keeps aligned children inside";
  filler->SetAlign(alTop);
  EXPECT_GT(filler->GetTop(), 5) << "the caption takes room from aligned children";
  filler->SetAlign(alNone);
  filler->SetVisible(false);

  // IsEnabled takes the parents into account while GetEnabled reads the control's own flag. That
  // is why enabling the group again, further down, is enough to bring the box back without
  // touching it.
  group->SetEnabled(false);
  ProcessPendingEvents();
  EXPECT_FALSE(box->IsEnabled());
  EXPECT_FALSE(label->IsEnabled());
  EXPECT_TRUE(box->GetEnabled()) << "the child's own flag is untouched";
  int clicks = 0;
  box->OnClick = Counter(clicks);
  SendClick(box, TPoint(8, 10));
  SendKey(box, VK_SPACE);
  EXPECT_EQ(box->GetState(), cbUnchecked);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(box->CanFocus());

  group->SetEnabled(true);
  ProcessPendingEvents();
  SendClick(box, TPoint(8, 10));
  EXPECT_EQ(box->GetState(), cbChecked);
}

class ComboBoxTest : public StdCtrlsTest {
 protected:
  // The items are filled in before the handlers are attached, so whatever that raises cannot count
  // and the counters start at 0. The months get indices 0 to 2. The focus is set after the form is
  // shown, ready for the key tests.
  void SetUp() override {
    StdCtrlsTest::SetUp();
    combo = Make<TComboBox>(form, Bounds(10, 10, 150, 21));
    combo->SetStyle(csDropDownList);
    combo->GetItems()->SetText(u"Январь\nФевраль\nМарт");
    combo->OnChange = Counter(changes);
    combo->OnClick = Counter(clicks);
    ShowForm();
    combo->SetFocus();
  }
  TComboBox* combo = nullptr;
  // Stays at 0 unless a test attaches it to OnSelect, since SetUp leaves that event unassigned:
  // its assignment alone changes which events a pick raises.
  int changes = 0, clicks = 0, selects = 0;
};

TEST_F(ComboBoxTest, ItemIndexFromCodeRaisesNoEventAndTextFollowsIt) {
  // With three items, 7 is past the end and ends up as -1 with an empty text, the same as clearing
  // the selection. The last case shows that a valid index works again after that.
  struct Case {
    Integer set, index;
    const Char* text;
  } cases[] = {{1, 1, u"Февраль"}, {2, 2, u"Март"}, {-1, -1, u""}, {7, -1, u""}, {0, 0, u"Январь"}};
  for (const Case& c : cases) {
    combo->SetItemIndex(c.set);
    EXPECT_EQ(combo->GetItemIndex(), c.index) << c.set;
    EXPECT_EQ(combo->GetText(), c.text) << c.set;
  }
  // In the list-only style a text is a way to select: a matching item becomes current, and a text
  // no item has clears both the selection and the text instead of being kept.
  combo->SetText(u"Март");
  EXPECT_EQ(combo->GetItemIndex(), 2);
  combo->SetText(u"нет такого");
  EXPECT_EQ(combo->GetItemIndex(), -1);
  EXPECT_EQ(combo->GetText(), u"");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(clicks, 0);
}

TEST_F(ComboBoxTest, UserPickRaisesClickAndChangeOrSelectWhenAssigned) {
  combo->SetItemIndex(0);
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), u"Февраль");
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, 1) << "without OnSelect the pick raises OnChange";

  // The class library raises OnSelect instead of OnChange when OnSelect is assigned.
  combo->OnSelect = Counter(selects);
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ComboBoxTest, ChangingItemsKeepsTheWidgetAndSelectionInStep) {
  combo->SetItemIndex(1);
  // Inserting in front moves the selected item from index 1 to 2. The list is now Декабрь, Январь,
  // Февраль, Март, which the indices below rely on.
  combo->GetItems()->Insert(0, u"Декабрь");
  EXPECT_EQ(combo->GetItemIndex(), 2) << "the selection follows its item";
  EXPECT_EQ(combo->GetText(), u"Февраль");
  // The widget has the new list: the next item down is the one after the selection.
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(combo->GetText(), u"Март");
  EXPECT_EQ(combo->GetItemIndex(), 3);

  combo->GetItems()->Delete(3);
  EXPECT_EQ(combo->GetItemIndex(), -1) << "a deleted selection leaves none";
  EXPECT_EQ(combo->GetText(), u"");
  // The new item takes index 3, freed by the deletion, so one step up from it reaches Февраль at
  // index 2.
  combo->GetItems()->Add(u"Апрель");
  combo->SetItemIndex(3);
  EXPECT_EQ(combo->GetText(), u"Апрель");
  SendKey(combo, VK_UP);
  EXPECT_EQ(combo->GetText(), u"Февраль");

  combo->GetItems()->Clear();
  EXPECT_EQ(combo->GetItemIndex(), -1);
  // Sorting is switched on while the list is empty, so it is the two additions that have to find
  // their places: А is added second but ends up at index 0.
  combo->SetSorted(true);
  combo->GetItems()->Add(u"Б");
  combo->GetItems()->Add(u"А");
  combo->SetItemIndex(0);
  EXPECT_EQ(combo->GetText(), u"А");
}

TEST_F(ComboBoxTest, ItemsKeepTheirObjects) {
  TObject marker;
  // The item goes after the three months from SetUp, hence index 3. The object comes back as the
  // same address, not as a copy.
  combo->AddItem(u"С объектом", &marker);
  EXPECT_EQ(combo->GetItems()->Objects(3), &marker);
  combo->SetItemIndex(3);
  EXPECT_EQ(combo->GetItems()->Objects(combo->GetItemIndex()), &marker);
}

TEST_F(ComboBoxTest, DropDownStyleTypingRaisesChangeWithCharCaseAndMaxLength) {
  combo->SetStyle(csDropDown);
  combo->SetCharCase(ecUpperCase);
  combo->SetMaxLength(5);
  // Starts with no item chosen. Of the ten letters typed, five fit and are raised to upper case,
  // giving МАРТО, which matches no item, so the index stays at -1.
  combo->SetItemIndex(-1);
  TypeText(combo, u"мартовский");
  EXPECT_EQ(combo->GetText(), u"МАРТО");
  EXPECT_GT(changes, 0);
  EXPECT_EQ(combo->GetItemIndex(), -1);
  // Upper case has to be off before the next text is set, because the test expects Март back in
  // its mixed case.
  combo->SetCharCase(ecNormal);
  combo->SetText(u"Март");
  EXPECT_EQ(combo->GetItemIndex(), 2);
  EXPECT_EQ(combo->GetText(), u"Март");
  // The typing above is only required to raise OnChange at least once, so the count is remembered
  // here and compared instead of being checked against a fixed number.
  int before = changes;
  combo->SetText(u"Январь");
  EXPECT_EQ(changes, before) << "text from code raises no OnChange";
}

// Both handlers append to one log, so the test sees the order of the two events and a repeated
// one, which separate counters would not show.
class TDropProbe : public TObject {
 public:
  void DropDown(TObject*) { log += u"down;"; }
  void CloseUp(TObject*) { log += u"up;"; }
  String log;
};

TEST_F(ComboBoxTest, DroppedDownRaisesDropDownAndCloseUp) {
  TDropProbe probe;
  combo->OnDropDown = TNotifyEvent(&probe, &TDropProbe::DropDown);
  combo->OnCloseUp = TNotifyEvent(&probe, &TDropProbe::CloseUp);
  combo->SetDroppedDown(true);
  ProcessPendingEvents();
  EXPECT_TRUE(combo->GetDroppedDown());
  combo->SetDroppedDown(false);
  ProcessPendingEvents();
  EXPECT_FALSE(combo->GetDroppedDown());
  EXPECT_EQ(probe.log, u"down;up;");
}

TEST_F(StdCtrlsTest, ListBoxSelectionFromCodeAndByTheUser) {
  auto* list = Make<TListBox>(form, Bounds(10, 10, 150, 120));
  list->GetItems()->SetText(u"один\nдва\nтри\nчетыре");
  int clicks = 0;
  list->OnClick = Counter(clicks);
  ShowForm();
  list->SetItemIndex(1);
  EXPECT_EQ(list->GetItemIndex(), 1);
  EXPECT_TRUE(list->GetSelected(1));
  EXPECT_EQ(list->GetSelCount(), -1) << "a single-selection list answers -1";
  EXPECT_EQ(clicks, 0);
  list->SetFocus();
  SendKey(list, VK_DOWN);
  EXPECT_EQ(list->GetItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  // Four items have the indices 0 to 3, so 4 is the first one past the end. Unlike SetItemIndex on
  // the combo box, which turns a wrong index into no selection, these calls throw.
  EXPECT_THROW(list->GetSelected(4), EListError);
  EXPECT_THROW(list->SetSelected(-1, true), EListError);

  // The item under a point, and past the last one.
  TRect r = list->ItemRect(3);
  EXPECT_EQ(list->ItemAtPos(TPoint(r.Left + 2, r.Top + 2), true), 3);
  // The point is inside the box, 120 high, but below the fourth item. The flag decides the answer
  // there: true gives -1, false gives the number of items, 4.
  EXPECT_EQ(list->ItemAtPos(TPoint(5, 115), true), -1);
  EXPECT_EQ(list->ItemAtPos(TPoint(5, 115), false), 4);

  list->GetItems()->Delete(3);
  EXPECT_EQ(list->GetCount(), 3);
  // The rectangle was taken before the deletion, so the point now falls on the empty row where the
  // fourth item used to be.
  EXPECT_EQ(list->ItemAtPos(TPoint(r.Left + 2, r.Top + 2), true), -1) << "the widget lost the item too";
}

// The mouse reaches a list box where the window system puts it (its viewport): the press selects the
// entry under it and the control's own mouse events see the same client point, so a drag started from
// OnMouseDown drops on the target, the second time in a row as well as the first.
TEST_F(StdCtrlsTest, ListBoxMouseSelectsAndStartsDragsFromItsEntries) {
  auto* list = Make<TListBox>(form, Bounds(10, 10, 150, 120));
  list->GetItems()->SetText(u"один\nдва\nтри");
  auto* target = Make<TPanel>(form, Bounds(200, 10, 150, 120));
  std::vector<Integer> pressed;
  // Every press asks for a drag, the plain click included. With false that click still ends
  // without a drop, which is why three presses are recorded below but only two drops.
  list->OnMouseDown = TMouseEvent([&](TObject*, TMouseButton, TShiftState, Integer x, Integer y) {
    pressed.push_back(list->ItemAtPos(TPoint(x, y), true));
    list->BeginDrag(false);
  });
  std::vector<String> drops;
  target->OnDragOver = TDragOverEvent([&](TObject*, TObject* source, Integer, Integer, TDragState,
                                          bool& accept) { accept = source == list; });
  // The text is read through ItemIndex at the moment of the drop, so a right entry in drops also
  // proves that the press had selected the dragged item.
  target->OnDragDrop = TDragDropEvent([&](TObject*, TObject*, Integer, Integer) {
    drops.push_back(list->GetItems()->Get(list->GetItemIndex()));
  });
  ShowForm();
  const TRect second = list->ItemRect(1);
  SendClick(list, TPoint(5, (second.Top + second.Bottom) / 2));
  EXPECT_EQ(list->GetItemIndex(), 1) << "the press picks the entry under the mouse";
  EXPECT_EQ(pressed, std::vector<Integer>{1});
  // The two entries differ from each other and from the one clicked before, so a selection left
  // over from an earlier press cannot pass for a new one.
  for (Integer entry : {2, 0}) {
    const TRect r = list->ItemRect(entry);
    SendDrag(list, TPoint(5, (r.Top + r.Bottom) / 2), target, TPoint(40, 40));
    ProcessPendingEvents();
  }
  EXPECT_EQ(pressed, (std::vector<Integer>{1, 2, 0}));
  EXPECT_EQ(drops, (std::vector<String>{u"три", u"один"}));
  EXPECT_FALSE(list->Dragging());
}

TEST_F(StdCtrlsTest, ListBoxMultiSelect) {
  auto* list = Make<TListBox>(form, Bounds(10, 10, 150, 120));
  list->SetMultiSelect(true);
  list->GetItems()->SetText(u"а\nб\nв\nг");
  ShowForm();
  list->SetSelected(0, true);
  list->SetSelected(2, true);
  // With multiple selection the count is a real one, not the -1 of a single-selection list.
  EXPECT_EQ(list->GetSelCount(), 2);
  EXPECT_TRUE(list->GetSelected(2));
  EXPECT_FALSE(list->GetSelected(1));
  list->SelectAll();
  EXPECT_EQ(list->GetSelCount(), 4);
  list->ClearSelection();
  EXPECT_EQ(list->GetSelCount(), 0);
}

TEST_F(StdCtrlsTest, OwnerDrawnListBoxPaintsItemsThroughOnDrawItem) {
  auto* list = Make<TListBox>(form, Bounds(10, 10, 150, 100));
  list->SetStyle(lbOwnerDrawFixed);
  // Items 20 high put the first in rows 0 to 19 and the second in rows 20 to 39; the pixels read
  // below at 10 and 30 lie in the middle of each.
  list->SetItemHeight(20);
  list->GetItems()->SetText(u"красный\nзелёный");
  std::vector<std::pair<Integer, TOwnerDrawState>> drawn;
  list->OnDrawItem =
      TDrawItemEvent([&](TWinControl* control, Integer index, TRect rect, TOwnerDrawState state) {
        drawn.emplace_back(index, state);
        TCanvas* canvas = static_cast<TListBox*>(control)->GetCanvas();
        canvas->GetBrush()->SetColor(index == 0 ? clRed : clGreen);
        canvas->FillRect(rect);
      });
  list->SetItemIndex(1);
  ShowForm();
  auto shot = CaptureControl(list);
  // Painting may run more than once, so only a minimum is required, and the selected state is
  // searched for in all records rather than at a fixed place.
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(PixelAt(shot.get(), 30, 10), ColorToRGB(clRed));
  EXPECT_EQ(PixelAt(shot.get(), 30, 30), ColorToRGB(clGreen));
  EXPECT_EQ(list->ItemRect(1).Height(), 20);
  bool selectedSeen = false;
  for (auto& [index, state] : drawn)
    selectedSeen = selectedSeen || (index == 1 && state.Contains(odSelected));
  EXPECT_TRUE(selectedSeen);
}

class TScrollProbe : public TObject {
 public:
  // The offered position is recorded before it is replaced, so seen holds what the bar proposed
  // and not the handler's answer. A negative override_ leaves the position alone; any other value
  // is written back through the reference.
  void Scroll(TObject*, TScrollCode code, Integer& pos) {
    codes.push_back(code);
    seen.push_back(pos);
    if (override_ >= 0) pos = override_;
  }
  void Change(TObject*) { ++changes; }
  std::vector<TScrollCode> codes;
  std::vector<Integer> seen;
  Integer override_ = -1;
  int changes = 0;
};

TEST_F(StdCtrlsTest, ScrollBarOnScrollSeesAndMayChangeTheNewPosition) {
  auto* bar = Make<TScrollBar>(form, Bounds(10, 10, 200, 17));
  bar->SetParams(10, 0, 100);
  bar->SetSmallChange(5);
  bar->SetLargeChange(20);
  TScrollProbe probe;
  bar->OnScroll = TScrollEvent(&probe, &TScrollProbe::Scroll);
  bar->OnChange = TNotifyEvent(&probe, &TScrollProbe::Change);
  ShowForm();
  bar->SetFocus();

  SendKey(bar, VK_RIGHT);
  // The step, then the end of the scroll as the system reports it.
  ASSERT_EQ(probe.codes.size(), 2u);
  EXPECT_EQ(probe.codes[0], scLineDown);
  EXPECT_EQ(probe.codes[1], scEndScroll);
  EXPECT_EQ(probe.seen[0], 15);
  EXPECT_EQ(bar->GetPosition(), 15);
  EXPECT_EQ(probe.changes, 1);

  // The page step proposes 15 + 20 = 35, which the handler replaces with 42. Index 2 is right for
  // this record because the first key left exactly two.
  probe.override_ = 42;
  SendKey(bar, VK_NEXT);
  EXPECT_EQ(probe.codes[2], scPageDown);
  EXPECT_EQ(probe.seen[2], 35);
  EXPECT_EQ(bar->GetPosition(), 42) << "the handler's position wins";
  EXPECT_EQ(probe.changes, 2);

  // The bar's maximum is 100, so 500 is cut to that. The position moves from 42 to 100, which is
  // the third change counted below.
  probe.override_ = 500;
  SendKey(bar, VK_LEFT);
  EXPECT_EQ(bar->GetPosition(), 100) << "a handler's position is kept inside the range";

  // From code: OnChange when the position moves, never OnScroll.
  size_t scrolls = probe.codes.size();
  bar->SetPosition(100);
  EXPECT_EQ(probe.changes, 3);
  // Cut to the minimum, 0. The probe would still answer 500, so ending at 0 also shows that it was
  // not asked.
  bar->SetPosition(-5);
  EXPECT_EQ(bar->GetPosition(), 0);
  EXPECT_EQ(probe.changes, 4);
  EXPECT_EQ(probe.codes.size(), scrolls);
}

TEST_F(StdCtrlsTest, ScrollBarRefusesAnImpossibleRange) {
  auto* bar = Make<TScrollBar>(form, Bounds(10, 10, 200, 17));
  EXPECT_THROW(bar->SetParams(0, 10, 5), EInvalidOperation);
  EXPECT_EQ(bar->GetMax(), 100) << "a refused change leaves the bar as it was";
  // A page of 10 fits the range 0 to 100. It no longer would with a maximum of 5, and a page of
  // 200 does not fit the range at all, so both changes are refused.
  bar->SetPageSize(10);
  EXPECT_THROW(bar->SetMax(5), EInvalidOperation);
  EXPECT_THROW(bar->SetPageSize(200), EInvalidOperation);
  // Caught by hand because the message is compared too. FAIL is reached only when nothing was
  // thrown: a minimum of 200 lies above the maximum of 100.
  try {
    bar->SetMin(200);
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), u"Scrollbar property out of range");
  }
}

TEST(ScrollRange64Test, MapsLargeRangesOntoTheBarAndBackWithExactEnds) {
  struct Case {
    // The widest range has a span that does not fit into Int64. The range 5 to 5 has a single
    // value, so both ends fall on bar position 0 and BarMax has to be 0.
    Int64 min, max;
  } ranges[] = {{0, 100}, {-50, 50}, {0, Int64(1) << 40}, {INT64_MIN, INT64_MAX}, {-7, INT64_MAX}, {5, 5}};
  for (const Case& c : ranges) {
    TScrollRange64 range(c.min, c.max);
    Integer barMax = range.BarMax();
    EXPECT_LE(barMax, TScrollRange64::kBarMax);
    EXPECT_EQ(range.ToBar(c.min), 0);
    EXPECT_EQ(range.ToBar(c.max), barMax);
    EXPECT_EQ(range.FromBar(0), c.min);
    EXPECT_EQ(range.FromBar(barMax), c.max);
    // Out of range clamps.
    if (c.min > INT64_MIN) {
      // Tried only when a smaller value exists, since subtracting 1 from INT64_MIN overflows.
      EXPECT_EQ(range.ToBar(c.min - 1), 0);
    }
    EXPECT_EQ(range.FromBar(-1), c.min);
    EXPECT_EQ(range.FromBar(barMax + 1), c.max);
    // Only the ends map onto the ends; everything else stays inside, in order.
    if (static_cast<long double>(c.max) - static_cast<long double>(c.min) >= 2) {
      // The span is computed in long double, as an Int64 difference could overflow, and must be at
      // least 2 so that some value lies strictly between the ends.
      EXPECT_GT(range.ToBar(c.min + 1), 0);
      EXPECT_LT(range.ToBar(c.max - 1), barMax);
      // Halving each end before adding keeps the sum within Int64. For the widest range it gives
      // -1.
      Int64 mid = c.min / 2 + c.max / 2;
      Integer b = range.ToBar(mid);
      EXPECT_LE(range.ToBar(c.min + 1), b);
      EXPECT_LE(b, range.ToBar(c.max - 1));
      // Back from the bar lands within one bar step of where it started.
      long double step = (static_cast<long double>(c.max) - c.min) / barMax;
      // One bar step covers step values, and the extra 1 allows for rounding to whole numbers. For
      // -50 to 50 the step is 100 / 100 = 1, so the result may be off by at most 2.
      EXPECT_LE(std::fabs(static_cast<long double>(range.FromBar(b)) - mid), step + 1);
    }
  }
  // A small range maps one to one.
  TScrollRange64 small(-50, 50);
  EXPECT_EQ(small.BarMax(), 100);
  EXPECT_EQ(small.ToBar(0), 50);
  EXPECT_EQ(small.FromBar(75), 25);
  // A minimum above the maximum is refused on construction, while equal ends, as in the 5 to 5
  // case above, are accepted.
  EXPECT_THROW(TScrollRange64(1, 0), ERangeError);
}

}  // namespace
