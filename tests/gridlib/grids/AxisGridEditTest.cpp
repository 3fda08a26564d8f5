// Editing through the axis grid's cell editor as keys arrive: text, numbers, dates, pick lists and key
// lists reach the field; a value the field refuses keeps the typed text and says why; Esc gives the
// record back; a drop-down form named by the bar opens from the editor and writes back.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/pickers/CalculatorEh.h"
#include "gridlib/pickers/DateTimeCalendarPickersEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Utf.h"
#include "tests/gridlib/base/PopupPlacementSupport.h"
#include "tests/gridlib/grids/AxisGridTestSupport.h"

namespace {

class AxisGridEditTest : public AxisGridFixture {
 protected:
  void SetUp() override {
    AxisGridFixture::SetUp();
    Field(u"NAME", ftString, 20);
    Field(u"QTY", ftInteger);
    Field(u"DAY", ftDate);
    Field(u"UNIT", ftString, 10);
    Field(u"KIND", ftString, 2);
    data_->AddRow({Variant(u"Болт"), Variant(5), VarFromDateTime(EncodeDate(2026, 3, 1)), Variant(u"шт"),
                   Variant(u"M")});
    data_->AddRow({Variant(u"Гайка"), Variant(7), VarFromDateTime(EncodeDate(2026, 3, 2)), Variant(u"кг"),
                   Variant(u"P")});
    data_->Open();
    MakeGrid();
    grid_->FindFieldColumn(u"UNIT")->GetPickList()->SetText(u"шт\nкг\nм");
    TAxisBarEh* kind = grid_->FindFieldColumn(u"KIND");
    kind->GetKeyList()->SetText(u"M\nP\nS");
    kind->GetPickList()->SetText(u"Материал\nПокупное\nСобственное");
    ShowForm();
  }
  // The editor opened with F2 on the first record's cell of the field.
  TWinControl* Edit(const String& field) {
    grid_->SetSelectedIndex(grid_->FindFieldColumn(field)->GetIndex());
    SendKey(grid_, VK_F2);
    GridsEh::TInplaceEdit* editor = grid_->GetInplaceEditor();
    EXPECT_TRUE(editor && editor->Visible());
    return editor->GetEditCoreControl();
  }
  void Retype(TWinControl* inner, const String& text) {
    SendKey(inner, 'A', {ssCtrl});
    TypeText(inner, text);
  }
  String Text() { return grid_->GetInplaceEditor()->GetText(); }
  TField* F(const String& name) { return data_->FieldByName(name); }
};

TEST_F(AxisGridEditTest, TypedTextNumbersAndDatesReachTheirFields) {
  TWinControl* inner = Edit(u"NAME");
  EXPECT_EQ(Text(), u"Болт");
  Retype(inner, u"Винт М6");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(data_->GetState(), dsBrowse);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Винт М6");

  inner = Edit(u"QTY");
  Retype(inner, u"42");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 42);

  inner = Edit(u"DAY");
  const String day = DateToStr(EncodeDate(2026, 4, 15));
  Retype(inner, day);
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"DAY")->GetAsDateTime(), EncodeDate(2026, 4, 15));
}

TEST_F(AxisGridEditTest, ARefusedValueKeepsTheTypedTextAndSaysWhyAndEscRestores) {
  TWinControl* inner = Edit(u"QTY");
  Retype(inner, u"99999999999");
  // What the application's exception box would show.
  String why;
  Application->OnException = [&why](TObject*, Exception* e) { why = e->Message(); };
  SendKey(inner, VK_RETURN);
  EXPECT_NE(why.find(u"99999999999"), String::npos) << StringToUtf8(why);
  EXPECT_EQ(Text(), u"99999999999");
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 5);
  // Esc gives the record and the editor their old value back.
  SendKey(inner, VK_ESCAPE);
  EXPECT_EQ(data_->GetState(), dsBrowse);
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 5);
  EXPECT_EQ(Text(), u"5");

  inner = Edit(u"NAME");
  Retype(inner, u"Шпилька");
  SendKey(inner, VK_ESCAPE);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Болт");
}

// A read-only grid takes no typing; Esc is the grid's key only while a change waits to be posted; the
// operations allowed decide whether an empty dataset can be edited at all.
TEST_F(AxisGridEditTest, ReadOnlyPendingChangesAndAllowedOperationsDecideWhatEditingMayDo) {
  grid_->SetReadOnly(true);
  TWinControl* inner = Edit(u"NAME");
  TypeText(inner, u"x");
  EXPECT_FALSE(grid_->CanEditModify());
  EXPECT_EQ(data_->GetState(), dsBrowse);
  EXPECT_EQ(Text(), u"Болт");
  grid_->SetReadOnly(false);

  const auto wantsEsc = [this] { return grid_->Perform(CM_WANTSPECIALKEY, VK_ESCAPE, 0) != 0; };
  EXPECT_FALSE(wantsEsc());
  data_->Edit();
  F(u"QTY")->SetAsInteger(9);
  EXPECT_TRUE(wantsEsc());
  data_->Cancel();
  EXPECT_FALSE(wantsEsc());

  struct Case {
    TDBGridEhAllowedOperations allowed;
    bool empty, editable;
  };
  const Case cases[] = {
      {{alopUpdateEh}, false, true},
      {{alopUpdateEh}, true, false},
      {{alopUpdateEh, alopAppendEh}, true, true},
      {{alopUpdateEh, alopInsertEh}, true, true},
      {{alopInsertEh, alopAppendEh}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed.Bits());
    SCOPED_TRACE(c.empty);
    grid_->SetAllowedOperations(c.allowed);
    if (c.empty) data_->ClearRows();
    EXPECT_EQ(grid_->IsDataEditAllowed(), c.editable);
  }
}

// Text typed into a cell whose bar then leaves (hidden, removed, or replaced by a loaded layout) never
// reaches the field of the bar that takes its column.
TEST_F(AxisGridEditTest, TextTypedIntoABarThatLeavesIsNotPostedIntoItsNeighbour) {
  TMemoryStream layout;
  {
    // Customizing rebuilds the bars: the bar is looked up after it.
    grid_->GetAxisBars()->SetState(csCustomized);
    auto* saved = grid_->FindFieldColumn(u"NAME");
    saved->SetVisible(false);
    grid_->GetAxisBars()->SaveToStream(&layout);
    saved->SetVisible(true);
  }
  // The test grid's bars leave the layout to the caller, as the data grid's columns do at once.
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"hidden",
       [this] {
         grid_->FindFieldColumn(u"NAME")->SetVisible(false);
         grid_->LayoutChanged();
       }},
      {"removed",
       [this] {
         delete grid_->FindFieldColumn(u"NAME");
         grid_->LayoutChanged();
       }},
      {"layout loaded",
       [this, &layout] {
         layout.SetPosition(0);
         grid_->GetAxisBars()->LoadFromStream(&layout);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid_->GetAxisBars()->SetState(csCustomized);
    for (Integer i = 0; i < grid_->GetAxisBars()->GetCount(); ++i)
      grid_->GetAxisBars()->GetAxisBar(i)->SetVisible(true);
    if (!grid_->FindFieldColumn(u"NAME")) {
      TAxisBarEh* bar = grid_->GetAxisBars()->Add();
      bar->SetFieldName(u"NAME");
      bar->SetIndex(0);
    }
    grid_->LayoutChanged();
    TWinControl* inner = Edit(u"NAME");
    Retype(inner, u"7");
    c.leave();
    ProcessPendingEvents();
    // An editor still shown holds the text of the bar it now stands on.
    if (grid_->GetInplaceEditor() && grid_->GetInplaceEditor()->Visible()) {
      EXPECT_EQ(Text(), u"5");
    }
    if (grid_->GetInplaceEditor() && grid_->GetInplaceEditor()->Visible())
      SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), VK_RETURN);
    else
      SendKey(grid_, VK_RETURN);
    if (data_->GetState() != dsBrowse) data_->Post();
    EXPECT_EQ(F(u"QTY")->GetAsInteger(), 5);
    EXPECT_EQ(F(u"NAME")->GetAsString(), u"Болт");
  }
}

TEST_F(AxisGridEditTest, PickListsOpenByKeysAndWriteTheChosenEntry) {
  TWinControl* inner = Edit(u"UNIT");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  EXPECT_EQ(editor->GetEditStyle(), esPickList);
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  EXPECT_EQ(editor->GetPickList()->GetItemIndex(), 0);
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_RETURN);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(Text(), u"м");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"UNIT")->GetAsString(), u"м");

  // Typing completes from the list; Esc on an open list takes nothing.
  inner = Edit(u"UNIT");
  Retype(inner, u"к");
  EXPECT_EQ(Text(), u"кг");
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, VK_UP);
  SendKey(inner, VK_ESCAPE);
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(Text(), u"кг");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"UNIT")->GetAsString(), u"кг");
}

// The gaps left of and right of the text-dark columns in an area of the control's picture; -1 when none.
std::pair<Integer, Integer> DarkGaps(TControl* control, const TRect& area) {
  std::unique_ptr<TBitmap> shot = CaptureControl(control);
  Integer first = -1, last = -1;
  for (Integer x = area.Left; x < area.Right; ++x)
    for (Integer y = area.Top; y < area.Bottom; ++y) {
      const TColor c = PixelAt(shot.get(), x, y);
      if (GetRValue(c) >= 96 || GetGValue(c) >= 96 || GetBValue(c) >= 96) continue;
      if (first < 0) first = x;
      last = x;
      break;
    }
  if (first < 0) return {-1, -1};
  return {first - area.Left, area.Right - 1 - last};
}

// Right to left the editor reads as its cell: a left-justified text stands at its right edge, and its
// pick list's entries at the list's right edge.
TEST_F(AxisGridEditTest, RightToLeftTheEditorsTextAndItsListsEntriesStandAtTheRightEdge) {
  for (const bool rtl : {false, true}) {
    const char* what = rtl ? "right to left" : "left to right";
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    TWinControl* inner = Edit(u"NAME");
    // Unselected, the letters are dark.
    SendKey(inner, VK_END);
    ProcessPendingEvents();
    const auto [before, after] = DarkGaps(inner, inner->GetClientRect());
    ASSERT_GE(before, 0) << what;
    EXPECT_TRUE(rtl ? after < before : before < after) << what << ": gaps " << before << ", " << after;
    SendKey(inner, VK_ESCAPE);

    // A pick list's entries read as the editor: from its right edge right to left.
    inner = Edit(u"UNIT");
    SendKey(inner, VK_DOWN, {ssAlt});
    auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
    ASSERT_TRUE(editor->GetListVisible()) << what;
    TPopupListboxGridEh* list = editor->GetPickList()->GetListGrid();
    const auto [lead, trail] = DarkGaps(list, list->GetItemRect(1));
    ASSERT_GE(lead, 0) << what;
    EXPECT_TRUE(rtl ? trail < lead : lead < trail) << what << ": gaps " << lead << ", " << trail;
    SendKey(inner, VK_ESCAPE);
    SendKey(inner, VK_ESCAPE);
  }
}

// Each drop-down of the editor hangs under the edge its text starts from: the editor's left edge left to
// right, its right edge right to left.
TEST_F(AxisGridEditTest, EachDropDownHangsFromTheEditorsLeadingEdge) {
  InitializeCalculatorEh();
  InitializeDateTimeCalendarPickersEh();
  grid_->FindFieldColumn(u"QTY")->SetButtonStyle(TCellButtonStyleEh::cbsDropDown);
  struct Case {
    const Char* field;
    TEditStyle style;
  };
  const Case cases[] = {{u"UNIT", esPickList}, {u"DAY", esDateCalendar}, {u"QTY", esDropDown}};
  for (const bool rtl : {false, true}) {
    grid_->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
    ProcessPendingEvents();
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.field) + (rtl ? ", right to left" : ", left to right"));
      TWinControl* inner = Edit(c.field);
      auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
      ASSERT_EQ(editor->GetEditStyle(), c.style);
      // Wider than the editor, so that one edge tells from the other.
      grid_->FindFieldColumn(c.field)->SetDropDownWidth(editor->GetWidth() + 80);
      // In the middle of the screen, where neither screen edge moves the drop-down.
      CentreOnScreen(editor);
      SendKey(inner, VK_DOWN, {ssAlt});
      ASSERT_TRUE(editor->GetListVisible());
      ExpectHangingFromLeadingEdge(editor, editor->GetActiveList(), rtl);
      SendKey(inner, VK_ESCAPE);
      EXPECT_FALSE(editor->GetListVisible());
      SendKey(inner, VK_ESCAPE);
    }
  }
}

// Posted texts come back in the MRU list: their first letters drop it down filtered to them, an emptied
// text closes it, a backspace on an empty text shows them all; keys walk it, Enter or a click takes one.
TEST_F(AxisGridEditTest, TheMRUListOffersPostedTextsWhileTyping) {
  TAxisBarEh* name = grid_->FindFieldColumn(u"NAME");
  name->GetMRUList()->SetActive(true);
  for (const Char* posted : {u"Шайба 6", u"Шуруп 4x16", u"Винт М6"}) {
    TWinControl* inner = Edit(u"NAME");
    Retype(inner, posted);
    SendKey(inner, VK_RETURN);
  }
  EXPECT_EQ(name->GetMRUList()->GetItems()->GetCount(), 3);

  TWinControl* inner = Edit(u"NAME");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  auto shown = [editor] {
    String all;
    if (editor->GetMRUListDroppedDown())
      for (Integer i = 0; i < editor->GetMRUListControl()->GetItems()->GetCount(); ++i)
        all += editor->GetMRUListControl()->GetItems()->Get(i) + u";";
    return StringToUtf8(all);
  };
  Retype(inner, u"ш");
  EXPECT_EQ(shown(), "Шайба 6;Шуруп 4x16;");
  EXPECT_TRUE(editor->GetMRUListControl()->GetVisible());
  TypeText(inner, u"у");
  EXPECT_EQ(shown(), "Шуруп 4x16;");
  TypeText(inner, u"x");
  EXPECT_EQ(shown(), "");
  SendKey(inner, VK_BACK);
  SendKey(inner, VK_BACK);
  EXPECT_EQ(shown(), "Шайба 6;Шуруп 4x16;");
  SendKey(inner, VK_BACK);
  EXPECT_EQ(shown(), "");
  SendKey(inner, VK_BACK);
  EXPECT_EQ(shown(), "Шайба 6;Шуруп 4x16;Винт М6;");

  // Down twice, Enter: the second entry is the text; the key that closed the list posted nothing.
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(Text(), u"Шуруп 4x16");
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Винт М6");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Шуруп 4x16");

  // Esc closes the list taking nothing; a click on an entry takes it.
  inner = Edit(u"NAME");
  SendKey(inner, 'A', {ssCtrl});
  SendKey(inner, VK_BACK);
  SendKey(inner, VK_BACK);
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_ESCAPE);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(Text(), u"");
  // Posted again, the screw went to the end.
  SendKey(inner, VK_BACK);
  EXPECT_EQ(shown(), "Шайба 6;Винт М6;Шуруп 4x16;");
  TPopupListboxGridEh* list = editor->GetMRUListControl()->GetListGrid();
  const Integer row = editor->GetMRUListControl()->GetItemHeight();
  SendClick(list, TPoint(10, row + row / 2));
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(Text(), u"Винт М6");
}

// A size the user gave the MRU list with its grip is kept for the next time it drops down.
TEST_F(AxisGridEditTest, TheMRUListKeepsTheSizeItsGripGave) {
  TMRUListEh* mru = grid_->FindFieldColumn(u"NAME")->GetMRUList();
  mru->SetActive(true);
  for (const Char* posted : {u"Шайба 6", u"Шуруп 4x16", u"Винт М6"}) {
    TWinControl* inner = Edit(u"NAME");
    Retype(inner, posted);
    SendKey(inner, VK_RETURN);
  }
  TWinControl* inner = Edit(u"NAME");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  SendKey(inner, 'A', {ssCtrl});
  SendKey(inner, VK_BACK);
  SendKey(inner, VK_BACK);
  TPopupListboxFormEh* list = editor->GetMRUListControl();
  ASSERT_TRUE(editor->GetMRUListDroppedDown());
  ASSERT_EQ(list->GetRowCount(), 3);
  const Integer width = list->GetWidth() + 40;
  list->SetBounds(list->GetLeft(), list->GetTop(), width, list->GetHeight() - list->GetItemHeight());
  SendKey(inner, VK_ESCAPE);
  EXPECT_EQ(mru->GetRows(), 2);
  EXPECT_EQ(mru->GetWidth(), width);

  SendKey(inner, VK_BACK);
  ASSERT_TRUE(editor->GetMRUListDroppedDown());
  EXPECT_EQ(list->GetRowCount(), 2);
  EXPECT_EQ(list->GetWidth(), width);
}

// A paste takes only what the bar accepts and what fits; in a list bar it completes an entry or, when
// the bar is limited to its list, changes nothing; a cut of part of a limited text is refused.
TEST_F(AxisGridEditTest, PastesTakeWhatTheBarAcceptsAndCompleteListEntries) {
  auto paste = [](TWinControl* inner, const String& clip, Integer selStart, Integer selLength) {
    Clipboard()->SetAsText(clip);
    auto* editor = static_cast<GridsEh::TInplaceEdit*>(inner->GetParent());
    editor->SetSel(selStart, selLength);
    inner->Perform(WM_PASTE, 0, 0);
  };
  TWinControl* inner = Edit(u"QTY");
  paste(inner, u"4a2", 0, 1);
  EXPECT_EQ(Text(), u"42");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"QTY")->GetAsInteger(), 42);

  inner = Edit(u"NAME");
  paste(inner, String(30, u'x'), 4, 0);
  EXPECT_EQ(Text(), u"Болт" + String(16, u'x')) << "the field holds 20 characters";

  TAxisBarEh* unit = grid_->FindFieldColumn(u"UNIT");
  unit->SetLimitTextToListValues(true);
  inner = Edit(u"UNIT");
  paste(inner, u"к", 0, 2);
  EXPECT_EQ(Text(), u"кг");
  paste(inner, u"zz", 0, 2);
  EXPECT_EQ(Text(), u"кг") << "nothing of the list starts so";
  grid_->GetInplaceEditor()->SetSel(0, 1);
  inner->Perform(WM_CUT, 0, 0);
  EXPECT_EQ(Text(), u"кг");

  inner = Edit(u"KIND");
  paste(inner, u"Соб", 0, static_cast<Integer>(Text().size()));
  EXPECT_EQ(Text(), u"Собственное");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"KIND")->GetAsString(), u"S");
}

// The form goes away whole, its grid's editor holding the focus, a typed text and an open list; nothing
// reports an error on the way.
TEST_F(AxisGridEditTest, AFormGoesAwayWhileTheEditorHasTheFocusAndAnOpenList) {
  for (const Char* field : {u"NAME", u"UNIT"}) {
    if (!form_) SetUp();
    TWinControl* inner = Edit(field);
    inner->SetFocus();
    ProcessPendingEvents();
    TypeText(inner, u"x");
    if (String(field) == u"UNIT") SendKey(inner, VK_DOWN, {ssAlt});
    EXPECT_TRUE(inner->Focused());
    grid_ = nullptr;
    form_.reset();
    ProcessPendingEvents();
  }
}

TEST_F(AxisGridEditTest, KeyListsShowTheirTextsAndStoreTheirKeys) {
  TWinControl* inner = Edit(u"KIND");
  EXPECT_EQ(Text(), u"Материал");
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_DOWN);
  SendKey(inner, VK_DOWN, {ssAlt});
  EXPECT_EQ(Text(), u"Собственное");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"KIND")->GetAsString(), u"S");

  // Typing the start of a shown text picks its key.
  inner = Edit(u"KIND");
  Retype(inner, u"По");
  EXPECT_EQ(Text(), u"Покупное");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"KIND")->GetAsString(), u"P");
}

// The bar's main button names a drop-down form: Alt+Down and the editor's button open it under the
// editor with the cell's text, typed or stored; the bar hears it open and close; an accepted value
// reaches the field, also over a text typed before, and a cancelled one leaves it; the click that
// closed the form, still queued, does not open it again.
TEST_F(AxisGridEditTest, TheMainButtonsFormOpensUnderTheEditorAndWritesBackItsValue) {
  TAxisBarEh* bar = grid_->FindFieldColumn(u"NAME");
  AxisGridTestDropDownForm form;
  bar->GetDropDownFormParams()->SetDropDownForm(&form);
  std::vector<String> events;
  bar->OnOpenDropDownForm = [&](TCustomDBAxisGridEh* grid, TAxisBarEh* column, TEditButtonEh* button,
                                TCustomForm*& dropDown, TDynVarsEh*) {
    EXPECT_EQ(grid, grid_);
    EXPECT_EQ(column, bar);
    EXPECT_EQ(button, bar->GetEditButton());
    EXPECT_EQ(dropDown, &form);
    events.push_back(u"open");
  };
  bar->OnCloseDropDownForm = [&](TCustomDBAxisGridEh*, TAxisBarEh*, TEditButtonEh*, bool accept, TCustomForm*,
                                 TDynVarsEh*) { events.push_back(accept ? u"accept" : u"cancel"); };
  TWinControl* inner = Edit(u"NAME");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  EXPECT_EQ(editor->GetEditStyle(), esDropDown);
  TEditButtonControlEh* button = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  ASSERT_TRUE(button && editor->GetButtonsBox()->GetVisible());

  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_EQ(form.opened, 1);
  EXPECT_EQ(form.bag->GetItem(0)->GetValue().AsString(), u"Болт");
  const TPoint editorTop = editor->ClientToScreen(TPoint(0, 0));
  EXPECT_EQ(form.under.Left, editorTop.X);
  EXPECT_EQ(form.under.Top, editorTop.Y);
  EXPECT_TRUE(button->GetAlwaysDown());
  SendKey(inner, VK_DOWN, {ssAlt});
  EXPECT_EQ(form.opened, 1);
  form.bag->GetItem(0)->SetValue(Variant(u"Шайба"));
  form.Finish(true);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Шайба");
  EXPECT_EQ(Text(), u"Шайба");
  EXPECT_FALSE(button->GetAlwaysDown());

  Retype(inner, u"Винт");
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_EQ(form.opened, 2);
  EXPECT_EQ(form.bag->GetItem(0)->GetValue().AsString(), u"Винт");
  form.bag->GetItem(0)->SetValue(Variant(u"Шуруп"));
  form.Finish(true);
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Шуруп");

  ProcessPendingEvents();
  inner = Edit(u"NAME");
  button = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  const TPoint middle(button->GetWidth() / 2, button->GetHeight() / 2);
  SendClick(button, middle);
  ASSERT_EQ(form.opened, 3);
  form.bag->GetItem(0)->SetValue(Variant(u"Ось"));
  form.Finish(false);
  SendClick(button, middle);
  EXPECT_EQ(form.opened, 3);
  ProcessPendingEvents();
  SendClick(button, middle);
  EXPECT_EQ(form.opened, 4);
  form.Finish(false);
  EXPECT_EQ(F(u"NAME")->GetAsString(), u"Шуруп");
  EXPECT_EQ(events, (std::vector<String>{u"open", u"accept", u"open", u"accept", u"open", u"cancel", u"open",
                                         u"cancel"}));
}

// The editor's buttons: the grid hears of a click on the main button of an ellipsis column, the
// button's own handlers run, and the memo editor (the default action) runs on the click, only when no
// handler took it. Ctrl+Enter is the keyboard's click.
TEST_F(AxisGridEditTest, EditorButtonsRaiseTheirEventsAndTheMemoWaitsForAnUntakenClick) {
  TAxisBarEh* bar = grid_->FindFieldColumn(u"NAME");
  bar->SetButtonStyle(TCellButtonStyleEh::cbsEllipsis);
  std::vector<String> events;
  grid_->OnEditButtonClick = [&](TObject* sender) {
    EXPECT_EQ(sender, grid_);
    events.push_back(u"grid");
  };
  // The memo editor is a plain routine: it reaches the event list through a local static.
  static std::vector<String>* memoEvents = nullptr;
  memoEvents = &events;
  TMemoEditProcEh oldMemoEdit = GetMemoEditProcEh();
  SetMemoEditProcEh([](String& text, const TRect&, bool) {
    memoEvents->push_back(u"memo");
    text += u" М8";
    return true;
  });
  auto restore = MakeScopeExit([oldMemoEdit] { SetMemoEditProcEh(oldMemoEdit); });
  TWinControl* inner = Edit(u"NAME");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  EXPECT_EQ(editor->GetEditStyle(), esEllipsis);
  TEditButtonControlEh* button = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  ASSERT_TRUE(button && editor->GetButtonsBox()->GetVisible());
  EXPECT_EQ(editor->FirstVisibleButtonIndex(), 0);
  const TPoint middle(button->GetWidth() / 2, button->GetHeight() / 2);

  SendClick(button, middle);
  EXPECT_EQ(events, (std::vector<String>{u"grid", u"memo"}));
  EXPECT_EQ(Text(), u"Болт М8");

  // The bar's own handler takes the click: the memo editor stays shut.
  events.clear();
  bar->GetEditButton()->OnDown = [&](TObject*, bool topButton, bool&, bool&) {
    EXPECT_TRUE(topButton);
    events.push_back(u"down");
  };
  bar->GetEditButton()->OnClick = [&](TObject*, bool& handled) {
    events.push_back(u"click");
    handled = true;
  };
  ProcessPendingEvents();
  inner = Edit(u"NAME");
  button = editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl;
  SendClick(button, middle);
  EXPECT_EQ(events, (std::vector<String>{u"down", u"grid", u"click"}));
  // Assigned handlers take the default action away even when they leave the click untaken.
  events.clear();
  bar->GetEditButton()->OnClick = [&](TObject*, bool&) { events.push_back(u"click"); };
  SendClick(button, middle);
  EXPECT_EQ(events, (std::vector<String>{u"down", u"grid", u"click"}));
  EXPECT_FALSE(bar->GetEditButton()->GetDefaultAction());

  // A further button raises its own events; the grid's event belongs to the main button.
  events.clear();
  TEditButtonEh* extra = bar->GetEditButtons()->Add();
  extra->SetVisible(true);
  extra->OnClick = [&](TObject*, bool&) { events.push_back(u"extra"); };
  ProcessPendingEvents();
  inner = Edit(u"NAME");
  ASSERT_EQ(editor->GetButtonsBox()->GetButtonsCount(), 2);
  TEditButtonControlEh* second = editor->GetButtonsBox()->BtnCtlList()[1].EditButtonControl;
  SendClick(second, TPoint(second->GetWidth() / 2, second->GetHeight() / 2));
  EXPECT_EQ(events, (std::vector<String>{u"extra"}));

  // Ctrl+Enter clicks for the keyboard and types no line feed.
  events.clear();
  SendKey(inner, VK_RETURN, {ssCtrl});
  EXPECT_EQ(events, (std::vector<String>{u"grid"}));
  EXPECT_EQ(Text().find(u'\n'), String::npos);
  EXPECT_EQ(Text().find(u'\r'), String::npos);
  SendKey(inner, VK_ESCAPE);
}

// A pick list limited to its entries: Backspace steps the caret back instead of shortening the text;
// the bar reports the editor's button held down while the list is open.
TEST_F(AxisGridEditTest, LimitedPickListsStepBackOnBackspaceAndHoldTheirButtonWhileOpen) {
  TAxisBarEh* unit = grid_->FindFieldColumn(u"UNIT");
  unit->SetLimitTextToListValues(true);
  EXPECT_FALSE(unit->GetEditButtonPressed()) << "no editor edits the bar yet";
  TWinControl* inner = Edit(u"UNIT");
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"к");
  EXPECT_EQ(Text(), u"кг");
  EXPECT_EQ(editor->GetSelStart(), 1);
  EXPECT_EQ(editor->GetSelLength(), 1);
  SendKey(inner, VK_BACK);
  EXPECT_EQ(Text(), u"кг");
  EXPECT_EQ(editor->GetSelStart(), 0);
  EXPECT_EQ(editor->GetSelLength(), 0);
  SendKey(inner, VK_BACK);
  EXPECT_EQ(editor->GetSelStart(), 0);

  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  EXPECT_TRUE(unit->GetEditButtonPressed());
  EXPECT_FALSE(grid_->FindFieldColumn(u"NAME")->GetEditButtonPressed()) << "another bar has no editor";
  SendKey(inner, VK_ESCAPE);
  EXPECT_FALSE(unit->GetEditButtonPressed());
  unit->SetEditButtonPressed(true);
  EXPECT_TRUE(editor->GetButtonsBox()->BtnCtlList()[0].EditButtonControl->GetAlwaysDown());
  unit->SetEditButtonPressed(false);
  SendKey(inner, VK_ESCAPE);
}

}  // namespace

namespace {

// A number column drops down the calculator from the cell's number, or from 0 while the text is no
// number yet; keys typed in the editor go to the calculator, and Enter on its result writes it.
TEST_F(AxisGridEditTest, ANumberColumnsCalculatorTakesTheTypedKeysAndWritesItsResult) {
  InitializeCalculatorEh();
  grid_->FindFieldColumn(u"QTY")->SetButtonStyle(TCellButtonStyleEh::cbsDropDown);
  struct Case {
    const Char* typed;
    double shown;
    const Char* keys;
    Integer result;
  };
  const Case cases[] = {{u"12", 12, u"+3", 15}, {u"-", 0, u"7", 7}, {u"", 0, u"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.typed));
    TWinControl* inner = Edit(u"QTY");
    SendKey(inner, 'A', {ssCtrl});
    SendKey(inner, VK_DELETE);
    TypeText(inner, c.typed);
    SendKey(inner, VK_DOWN, {ssAlt});
    auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
    ASSERT_TRUE(editor->GetListVisible());
    auto* calculator = dynamic_cast<IPopupCalculatorEh*>(editor->GetActiveList());
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->GetValue().AsDouble(), c.shown);
    TypeText(inner, c.keys);
    EXPECT_EQ(Text(), c.typed) << "the keys were the calculator's";
    // Enter completes a pending operation first; on a result it closes the calculator taking it.
    for (int i = 0; i < 2 && editor->GetListVisible(); ++i) {
      SendKey(inner, VK_RETURN);
      ProcessPendingEvents();
    }
    EXPECT_FALSE(editor->GetListVisible());
    EXPECT_EQ(F(u"QTY")->GetAsInteger(), c.result);
    SendKey(inner, VK_ESCAPE);
    EXPECT_EQ(F(u"QTY")->GetAsInteger(), 5);
  }
}

// A cell whose edit text groups its digits ("1 234") starts the calculator at its number, not at 0.
TEST_F(AxisGridEditTest, TheCalculatorReadsANumberWrittenWithGroupSeparators) {
  InitializeCalculatorEh();
  grid_->FindFieldColumn(u"QTY")->SetButtonStyle(TCellButtonStyleEh::cbsDropDown);
  static_cast<TNumericField*>(F(u"QTY"))->SetEditFormat(u"#,##0");
  data_->Edit();
  F(u"QTY")->SetAsInteger(1234);
  data_->Post();
  TWinControl* inner = Edit(u"QTY");
  ASSERT_NE(Text().find_first_not_of(u"0123456789"), String::npos) << "the edit text is grouped";
  SendKey(inner, VK_DOWN, {ssAlt});
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_TRUE(editor->GetListVisible());
  auto* calculator = dynamic_cast<IPopupCalculatorEh*>(editor->GetActiveList());
  ASSERT_NE(calculator, nullptr);
  EXPECT_EQ(calculator->GetValue().AsDouble(), 1234);
  SendKey(inner, VK_ESCAPE);
}

// A column of kind ids shown through a lookup dataset of kind names.
class AxisGridLookupEditTest : public AxisGridFixture {
 protected:
  // One record "Болт" whose KIND_ID shows a name from a list of kinds; answers the KIND_ID bar.
  TAxisBarEh* KindBarOver(std::initializer_list<const Char*> kindNames, const Variant& key) {
    auto* kinds = new TTestDataSet(form_.get());
    kinds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    kinds->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    Integer id = 0;
    for (const Char* name : kindNames) kinds->AddRow({Variant(++id), Variant(name)});
    kinds->Open();
    Field(u"ITEM", ftString, 20);
    Field(u"KIND_ID", ftInteger);
    data_->AddRow({Variant(u"Болт"), key});
    data_->Open();
    MakeGrid();
    TAxisBarEh* kind = grid_->FindFieldColumn(u"KIND_ID");
    TDBLookupDataEh* lookup = kind->GetLookupParams();
    lookup->SetKeyFieldNames(u"KIND_ID");
    lookup->SetLookupDataSet(kinds);
    lookup->SetLookupKeyFieldNames(u"ID");
    lookup->SetLookupDisplayFieldName(u"NAME");
    return kind;
  }
};

TEST_F(AxisGridLookupEditTest, TypedNamesCompleteFromTheLookupAndStoreTheirKey) {
  TAxisBarEh* kind = KindBarOver({u"Материал", u"Покупное", u"Собственное"}, Variant(1));
  ASSERT_TRUE(kind->LookupActive());
  EXPECT_EQ(kind->GetBarType(), ctLookupField);
  EXPECT_EQ(kind->DisplayText(), u"Материал");
  ShowForm();

  grid_->SetSelectedIndex(kind->GetIndex());
  SendKey(grid_, VK_F2);
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_TRUE(editor->Visible());
  EXPECT_EQ(editor->GetEditStyle(), esLookupDataList);
  EXPECT_EQ(editor->GetText(), u"Материал");
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, 'A', {ssCtrl});
  TypeText(inner, u"по");
  EXPECT_EQ(editor->GetText(), u"Покупное");
  SendKey(inner, VK_RETURN);
  EXPECT_EQ(data_->FieldByName(u"KIND_ID")->GetAsInteger(), 2);
  EXPECT_EQ(kind->DisplayText(), u"Покупное");

  // Stepping walks the list's records round, from the first one for an empty key.
  struct Step {
    Variant from;
    Extended increment;
    Integer to;
  };
  const Step steps[] = {{Variant(2), 1, 3},  {Variant(3), 1, 1},      {Variant(1), -1, 3},
                        {Variant(2), -1, 1}, {Variant::Null(), 1, 1}, {Variant(9), -1, 1}};
  for (const Step& st : steps) {
    SCOPED_TRACE(st.to);
    data_->Edit();
    data_->FieldByName(u"KIND_ID")->SetAsVariant(st.from);
    kind->SetNextFieldValue(st.increment);
    EXPECT_EQ(data_->FieldByName(u"KIND_ID")->GetAsInteger(), st.to);
  }
  data_->Cancel();

  // The drop-down list of a lookup needs the data grid's box, which this library does not have: Alt+Down
  // says so instead of doing nothing.
  String why;
  Application->OnException = [&why](TObject*, Exception* e) { why = e->Message(); };
  SendKey(inner, VK_DOWN, {ssAlt});
  EXPECT_NE(why.find(u"data-list drop-down"), String::npos) << StringToUtf8(why);
}

// An empty list has no record to step to: the stored key stays.
TEST_F(AxisGridLookupEditTest, SteppingThroughAnEmptyListKeepsTheKey) {
  TAxisBarEh* kind = KindBarOver({}, Variant(2));
  ASSERT_TRUE(kind->LookupActive());
  for (const Extended increment : {1.0L, -1.0L}) {
    kind->SetNextFieldValue(increment);
    EXPECT_FALSE(data_->FieldByName(u"KIND_ID")->IsNull());
    EXPECT_EQ(data_->FieldByName(u"KIND_ID")->GetAsInteger(), 2);
  }
}

}  // namespace

namespace {

class AxisGridCalendarTest : public AxisGridFixture {};

TEST_F(AxisGridCalendarTest, DateCellsDropDownTheCalendarAndTakeItsDate) {
  InitializeDateTimeCalendarPickersEh();
  Field(u"DAY", ftDate);
  data_->AddRow({VarFromDateTime(EncodeDate(2026, 3, 1))});
  data_->Open();
  MakeGrid();
  ShowForm();
  SendKey(grid_, VK_F2);
  auto* editor = static_cast<TDBAxisGridInplaceEdit*>(grid_->GetInplaceEditor());
  ASSERT_TRUE(editor->Visible());
  EXPECT_EQ(editor->GetEditStyle(), esDateCalendar);
  TWinControl* inner = editor->GetEditCoreControl();
  SendKey(inner, VK_DOWN, {ssAlt});
  ASSERT_TRUE(editor->GetListVisible());
  ASSERT_NE(editor->GetActiveList(), nullptr);
  EXPECT_TRUE(editor->GetActiveList()->GetVisible());
  // Closing it taking the shown date writes that date; Esc on a new drop-down writes nothing.
  SendKey(inner, VK_UP, {ssAlt});
  EXPECT_FALSE(editor->GetListVisible());
  EXPECT_EQ(data_->FieldByName(u"DAY")->GetAsDateTime(), EncodeDate(2026, 3, 1));
  SendKey(inner, VK_DOWN, {ssAlt});
  SendKey(inner, VK_ESCAPE);
  EXPECT_FALSE(editor->GetListVisible());
}

}  // namespace

// Delete on a value bound to a list: a whole selection clears a key (a key list's, a looked-up one),
// a part of one is refused unless the bar hears of texts not in the list; a limited pick list keeps
// its entry.
class AxisGridListDeleteTest : public AxisGridFixture {
 protected:
  void SetUp() override {
    AxisGridFixture::SetUp();
    Field(u"KIND", ftString, 2);
    Field(u"UNIT", ftString, 10);
    Field(u"KIND_ID", ftInteger);
    data_->AddRow({Variant(u"M"), Variant(u"шт"), Variant(1)});
    data_->Open();
    MakeGrid();
    kind_ = grid_->FindFieldColumn(u"KIND");
    kind_->GetKeyList()->SetText(u"M\nP");
    kind_->GetPickList()->SetText(u"Материал\nПокупное");
    TAxisBarEh* unit = grid_->FindFieldColumn(u"UNIT");
    unit->GetPickList()->SetText(u"шт\nкг");
    unit->SetLimitTextToListValues(true);
    auto* kinds = new TTestDataSet(form_.get());
    kinds->GetFieldDefs()->Add(u"ID", ftInteger, 0, false);
    kinds->GetFieldDefs()->Add(u"NAME", ftString, 20, false);
    kinds->AddRow({Variant(1), Variant(u"Материал")});
    kinds->AddRow({Variant(2), Variant(u"Покупное")});
    kinds->Open();
    TDBLookupDataEh* lookup = grid_->FindFieldColumn(u"KIND_ID")->GetLookupParams();
    lookup->SetKeyFieldNames(u"KIND_ID");
    lookup->SetLookupDataSet(kinds);
    lookup->SetLookupKeyFieldNames(u"ID");
    lookup->SetLookupDisplayFieldName(u"NAME");
    ShowForm();
  }
  // Opens the cell's editor, selects `length` characters from `start` (-1: all) and presses Delete.
  String DeleteIn(const String& field, Integer start, Integer length) {
    grid_->SetSelectedIndex(grid_->FindFieldColumn(field)->GetIndex());
    SendKey(grid_, VK_F2);
    auto* inner = dynamic_cast<TCustomEdit*>(grid_->GetInplaceEditor()->GetEditCoreControl());
    EXPECT_NE(inner, nullptr);
    if (!inner) return String();
    if (start < 0) {
      inner->SelectAll();
    } else {
      inner->SetSelStart(start);
      inner->SetSelLength(length);
    }
    SendKey(inner, VK_DELETE);
    return grid_->GetInplaceEditor()->GetText();
  }
  void Post() {
    SendKey(grid_->GetInplaceEditor()->GetEditCoreControl(), VK_RETURN);
    if (data_->GetState() != dsBrowse) data_->Post();
  }
  TAxisBarEh* kind_ = nullptr;
};

TEST_F(AxisGridListDeleteTest, APartIsRefusedAndTheWholeClearsTheKey) {
  struct Case {
    const Char* field;
    Integer start, length;
    const Char* text;    // the editor's text after Delete
    const char* stored;  // the field after Enter, "" for Null
  };
  const Case cases[] = {
      {u"KIND", 2, 3, u"Материал", "M"},    {u"KIND", -1, 0, u"", ""},    {u"UNIT", -1, 0, u"шт", "шт"},
      {u"KIND_ID", 1, 2, u"Материал", "1"}, {u"KIND_ID", -1, 0, u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field) + " from " + std::to_string(c.start));
    EXPECT_EQ(DeleteIn(c.field, c.start, c.length), c.text);
    Post();
    EXPECT_EQ(StringToUtf8(data_->FieldByName(c.field)->GetAsString()), c.stored);
    data_->Edit();
    data_->FieldByName(u"KIND")->SetAsString(u"M");
    data_->FieldByName(u"UNIT")->SetAsString(u"шт");
    data_->FieldByName(u"KIND_ID")->SetAsInteger(1);
    data_->Post();
  }
}

TEST_F(AxisGridListDeleteTest, ANotInListHandlerLetsTheSelectionGo) {
  kind_->OnNotInList = [](TObject*, const String&, bool&) {};
  EXPECT_EQ(DeleteIn(u"KIND", 2, 3), u"Маиал");
}
