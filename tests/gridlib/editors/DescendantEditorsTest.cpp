// The date-time edit, the combo box and the check box bound to fields of the test dataset.
#include <gtest/gtest.h>

#include <functional>

#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/base/PopupPlacementSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

std::string EditorU8(const String& s) { return StringToUtf8(s); }

class EditorsOnDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FormatSettings = TFormatSettings::Russian();
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"at", ftDateTime);
    data_->GetFieldDefs()->Add(u"dept", ftInteger);
    data_->GetFieldDefs()->Add(u"active", ftBoolean);
    data_->GetFieldDefs()->Add(u"flag", ftString, 5);
    data_->AddRow({Variant::FromDate(EncodeDate(2024, 4, 15) + EncodeTime(9, 0, 0, 0)), Variant(2),
                   Variant(true), Variant(u"YES")});
    data_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    other_ = new TEdit(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(10, 200, 100, 24);
  }
  void TearDown() override { form_.reset(); }
  template <class T>
  T* Make(const Char* field) {
    auto* control = new T(form_.get());
    control->SetParent(form_.get());
    control->SetBounds(10, 10, 180, 24);
    control->SetDataSource(source_);
    control->SetDataField(field);
    form_->Show();
    ProcessPendingEvents();
    return control;
  }
  void Focus(TWinControl* control) {
    control->SetFocus();
    ProcessPendingEvents();
  }
  String At() { return FormatDateTime(u"dd.mm.yyyy hh:nn:ss", data_->FieldByName(u"at")->GetAsDateTime()); }

  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(EditorsOnDataTest, DateEditTypesStepsCompletesAndKeepsTheTime) {
  auto* edit = Make<TDBDateTimeEditEh>(u"at");
  Focus(other_);
  EXPECT_EQ(EditorU8(edit->GetText()), "15.04.2024");
  Focus(edit);
  edit->SetSelStart(0);
  edit->SetSelLength(0);
  TypeText(edit, u"29022024");
  Focus(other_);
  EXPECT_EQ(EditorU8(At()), "29.02.2024 09:00:00") << "the date editor keeps the field's time";

  // No year: completed from today on leaving (a new year may begin meanwhile).
  Focus(edit);
  edit->SelectAll();
  SendKey(edit, VK_DELETE);
  edit->SetSelStart(0);
  const Word yearBefore = YearOf(Date());
  TypeText(edit, u"2702");
  Focus(other_);
  const std::string completed =
      EditorU8(FormatDateTime(u"dd.mm.yyyy", data_->FieldByName(u"at")->GetAsDateTime()));
  EXPECT_TRUE(completed == EditorU8(u"27.02." + IntToStr(yearBefore)) ||
              completed == EditorU8(u"27.02." + IntToStr(YearOf(Date()))))
      << completed;

  // Up on the month, Esc takes it back.
  Focus(edit);
  edit->SetSelStart(3);
  edit->SetSelLength(0);
  SendKey(edit, VK_UP);
  EXPECT_EQ(EditorU8(edit->GetText().substr(3, 2)), "03");
  SendKey(edit, VK_ESCAPE);
  EXPECT_EQ(EditorU8(edit->GetText().substr(3, 2)), "02");

  EXPECT_THROW(edit->SetText(u"45.13.2024"), Exception);
}

// A separator typed where the mask has already moved the caret past one stands for that separator; it
// must not skip the element the caret waits at.
TEST_F(EditorsOnDataTest, DateEditTakesATypedSeparatorAsTheOneAtTheCaret) {
  struct Case {
    const char* name;
    TDateTimeKindEh kind;
    bool overSelection;
    const Char* typed;
    const char* shown;
    const char* posted;
  };
  const Case cases[] = {
      {"full date into a blank box", dtkDateEh, false, u"20.12.2026", "20.12.2026", "20.12.2026 09:00:00"},
      {"full date over the selected text", dtkDateEh, true, u"05.03.2025", "05.03.2025",
       "05.03.2025 09:00:00"},
      {"one-digit day and month", dtkDateEh, true, u"1.2.2026", "01.02.2026", "01.02.2026 09:00:00"},
      {"date and time with both separators", dtkDateTimeEh, true, u"20.12.2026 10:30", "20.12.2026 10:30",
       "20.12.2026 10:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_->Edit();
    data_->FieldByName(u"at")->SetAsDateTime(EncodeDate(2024, 4, 15) + EncodeTime(9, 0, 0, 0));
    data_->Post();
    auto* edit = Make<TDBDateTimeEditEh>(u"at");
    edit->SetKind(c.kind);
    Focus(edit);
    edit->SelectAll();
    if (!c.overSelection) {
      SendKey(edit, VK_DELETE);
      edit->SetSelStart(0);
      edit->SetSelLength(0);
    }
    TypeText(edit, c.typed);
    Focus(other_);
    EXPECT_EQ(EditorU8(edit->GetText()).substr(0, std::string(c.shown).size()), c.shown);
    EXPECT_EQ(EditorU8(At()), c.posted);
    delete edit;
  }
}

// A whole date pasted while the mask's caret block stands at the start replaces the whole text.
TEST_F(EditorsOnDataTest, DatePastedAtTheStartReplacesTheWholeText) {
  auto* date = Make<TDBDateTimeEditEh>(u"at");
  Focus(date);
  date->SetSelStart(0);
  date->SetSelLength(1);
  Clipboard()->SetAsText(u"01.05.2023");
  SendKey(date, 'V', TShiftState{ssCtrl});
  EXPECT_EQ(EditorU8(date->GetText()), "01.05.2023");
  Focus(other_);
  EXPECT_EQ(EditorU8(At()), "01.05.2023 09:00:00") << "the time the format does not show stays";
}

// A day or hour the calendar lacks is refused in Russian, on leaving and on posting alike, and the field
// and the text keep the value before it: never moved to the month's last day or clamped to 23:59.
TEST_F(EditorsOnDataTest, DateEditRefusesADayOrHourThatDoesNotExist) {
  struct Case {
    TDateTimeKindEh kind;
    const Char* typed;
    bool refused;
  };
  const Case cases[] = {
      {dtkDateEh, u"31022026", true},  {dtkDateEh, u"29022026", true}, {dtkDateEh, u"30022024", true},
      {dtkDateEh, u"00012026", true},  {dtkDateEh, u"3102", true},     {dtkDateEh, u"29022024", false},
      {dtkDateEh, u"31122026", false}, {dtkTimeEh, u"2400", true},     {dtkTimeEh, u"1260", true},
      {dtkTimeEh, u"2359", false},
  };
  auto* edit = Make<TDBDateTimeEditEh>(u"at");
  const TDateTime before = EncodeDate(2024, 4, 15) + EncodeTime(9, 0, 0, 0);
  for (const Case& c : cases) {
    for (bool posting : {false, true}) {
      SCOPED_TRACE(EditorU8(c.typed) + (posting ? " posted" : " left"));
      data_->Edit();
      data_->FieldByName(u"at")->SetAsDateTime(before);
      data_->Post();
      edit->SetKind(c.kind);
      const String shown = edit->GetText();
      Focus(edit);
      edit->SetSelStart(0);
      edit->SetSelLength(0);
      TypeText(edit, c.typed);
      String refusal;
      const TExceptionEvent saved = Application->OnException;
      Application->OnException = [&](TObject*, Exception* e) { refusal = e->Message(); };
      try {
        if (posting)
          data_->Post();
        else
          Focus(other_);
      } catch (const EConvertError& e) {
        refusal = e.Message();
      }
      Application->OnException = saved;
      const double after = data_->FieldByName(u"at")->GetAsDateTime();
      if (!c.refused) {
        EXPECT_EQ(EditorU8(refusal), "");
        EXPECT_NE(after, static_cast<double>(before));
      } else {
        EXPECT_EQ(refusal.rfind(c.kind == dtkDateEh ? u"Неверная дата «" : u"Неверное время «", 0), 0u)
            << EditorU8(refusal);
        EXPECT_EQ(after, static_cast<double>(before));
        EXPECT_EQ(EditorU8(edit->GetText()), EditorU8(shown));
      }
      Focus(other_);
      if (data_->GetState() != dsBrowse) data_->Cancel();
    }
  }
}

TEST_F(EditorsOnDataTest, TimeEditKeepsTheDate) {
  auto* edit = Make<TDBDateTimeEditEh>(u"at");
  edit->SetKind(dtkTimeEh);
  Focus(edit);
  edit->SetSelStart(0);
  edit->SetSelLength(0);
  TypeText(edit, u"1830");
  Focus(other_);
  EXPECT_EQ(EditorU8(At()), "15.04.2024 18:30:00");
  EXPECT_THROW(edit->SetEditFormat(u"DDD"), Exception);
  EXPECT_EQ(edit->GetKind(), dtkTimeEh) << "a bad format changes nothing";
}

TEST_F(EditorsOnDataTest, ComboInKeyModeShowsTextsAndPostsKeys) {
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Бухгалтерия\nСклад\nЦех");
  combo->GetKeyItems()->SetText(u"1\n2\n3\n4\n5");
  EXPECT_EQ(EditorU8(combo->GetText()), "Склад");
  EXPECT_EQ(combo->GetItemIndex(), 1);
  Focus(combo);
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(EditorU8(combo->GetText()), "Цех");
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(EditorU8(combo->GetText()), "Цех") << "no wrap past the last item";
  // Typing completes from the list: "Б" picks the first item.
  TypeText(combo, u"Б");
  EXPECT_EQ(EditorU8(combo->GetText()), "Бухгалтерия");
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 1);

  // A key without a shown text steps back onto the list rather than to Null.
  combo->SetValue(Variant(u"5"));
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 5);
  EXPECT_EQ(combo->GetItemIndex(), 4);
  EXPECT_EQ(combo->GetText(), u"");
  Focus(combo);
  SendKey(combo, VK_UP);
  EXPECT_EQ(EditorU8(combo->GetText()), "Цех");
  EXPECT_FALSE(combo->GetValue().IsNull());
}

// The dropped-down list gets its line count from the combo's items: keys walk it and Enter takes the line.
TEST_F(EditorsOnDataTest, ComboListWalksWithTheKeysAndTakesTheLine) {
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Бухгалтерия\nСклад\nЦех");
  combo->GetKeyItems()->SetText(u"1\n2\n3");
  Focus(combo);
  combo->DropDown();
  ASSERT_TRUE(combo->GetListVisible());
  EXPECT_EQ(combo->GetPopupListbox()->GetListGrid()->GetRowCount(), 3);
  EXPECT_EQ(combo->GetPopupListbox()->GetItemIndex(), 1);
  SendKey(combo, VK_DOWN);
  SendKey(combo, VK_DOWN);
  EXPECT_EQ(combo->GetPopupListbox()->GetItemIndex(), 2) << "the last line holds";
  SendKey(combo, VK_RETURN);
  EXPECT_FALSE(combo->GetListVisible());
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 3);

  // Fewer items the next time: the list shrinks with them.
  combo->GetItems()->SetText(u"Склад");
  combo->GetKeyItems()->SetText(u"2");
  Focus(combo);
  combo->DropDown();
  EXPECT_EQ(combo->GetPopupListbox()->GetListGrid()->GetRowCount(), 1);
  SendKey(combo, VK_UP);
  SendKey(combo, VK_RETURN);
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 2);

  // A long list pages and jumps to its ends under the keys.
  String texts, keys;
  for (int i = 1; i <= 20; ++i) {
    texts += u"Цех " + IntToStr(i) + u"\n";
    keys += IntToStr(i) + u"\n";
  }
  combo->GetItems()->SetText(texts);
  combo->GetKeyItems()->SetText(keys);
  Focus(combo);
  combo->DropDown();
  TPopupListboxFormEh* list = combo->GetPopupListbox();
  SendKey(combo, VK_END, {ssCtrl});
  EXPECT_EQ(list->GetItemIndex(), 19);
  SendKey(combo, VK_HOME, {ssCtrl});
  EXPECT_EQ(list->GetItemIndex(), 0);
  SendWheel(combo, -120, TPoint(5, 5));
  EXPECT_GT(list->GetListGrid()->GetTopRow(), 0) << "the wheel scrolls the open list";
  EXPECT_TRUE(combo->GetListVisible());
  SendKey(combo, VK_HOME, {ssCtrl});
  SendKey(combo, VK_NEXT);
  const Integer paged = list->GetItemIndex();
  EXPECT_GT(paged, 1) << "a page is more than a line";
  SendKey(combo, VK_RETURN);
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), paged + 1);
}

// In a dialog the open list takes Enter and Esc before the form's default and cancel buttons do; leaving
// the box closes it.
TEST_F(EditorsOnDataTest, ComboOpenListTakesEnterAndEscAndClosesWhenLeft) {
  Integer pressed = 0;
  for (const bool isDefault : {true, false}) {
    auto* button = new TButton(form_.get());
    button->SetParent(form_.get());
    button->SetBounds(isDefault ? 200 : 300, 250, 80, 24);
    button->SetDefault(isDefault);
    button->SetCancel(!isDefault);
    button->OnClick = TNotifyEvent([&pressed](TObject*) { ++pressed; });
  }
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Бухгалтерия\nСклад\nЦех");
  combo->GetKeyItems()->SetText(u"1\n2\n3");
  Focus(combo);
  combo->DropDown();
  SendKey(combo, VK_DOWN);
  SendKey(combo, VK_RETURN);
  EXPECT_FALSE(combo->GetListVisible());
  EXPECT_EQ(EditorU8(combo->GetText()), "Цех") << "Enter takes the line";
  combo->DropDown();
  SendKey(combo, VK_UP);
  SendKey(combo, VK_ESCAPE);
  EXPECT_FALSE(combo->GetListVisible());
  EXPECT_EQ(EditorU8(combo->GetText()), "Цех") << "Esc takes nothing";
  EXPECT_EQ(pressed, 0) << "no button of the form was pressed";
  SendKey(combo, VK_RETURN);
  EXPECT_EQ(pressed, 1) << "with the list closed Enter is the form's";
  // Leaving the box closes its list, choosing nothing.
  combo->DropDown();
  combo->GetPopupListbox()->SetItemIndex(0);
  Focus(other_);
  EXPECT_FALSE(combo->GetListVisible());
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 3);
  // So does a press on a control that takes no focus: the form passes the press's notice on to it.
  auto* label = new TLabel(form_.get());
  label->SetParent(form_.get());
  label->SetBounds(200, 290, 80, 20);
  label->SetCaption(u"Отдел");
  Focus(combo);
  combo->DropDown();
  combo->GetPopupListbox()->SetItemIndex(0);
  SendClick(label, TPoint(5, 5));
  EXPECT_TRUE(combo->Focused());
  EXPECT_FALSE(combo->GetListVisible());
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 3);
}

// ItemIndex set from code writes the chosen key (or text) into the field at once, like Text and Value.
TEST_F(EditorsOnDataTest, ComboItemIndexSetFromCodeWritesTheField) {
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Склад\nЦех");
  combo->GetKeyItems()->SetText(u"2\n3");
  combo->SetItemIndex(1);
  EXPECT_EQ(data_->GetState(), dsEdit);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 3);
  combo->SetItemIndex(-1);
  EXPECT_TRUE(data_->FieldByName(u"dept")->IsNull());
  data_->Cancel();

  auto* free = Make<TDBComboBoxEh>(u"flag");
  free->GetItems()->SetText(u"YES\nNO");
  free->SetItemIndex(1);
  EXPECT_EQ(EditorU8(data_->FieldByName(u"flag")->GetAsString()), "NO");
  data_->Cancel();
  // A write the field refuses puts the field's value back and passes on.
  free->GetItems()->SetText(u"YES\nMUCH TOO LONG");
  free->OnUpdateData = TUpdateDataEventEh([](TObject*, bool&) { throw Exception(u"refused"); });
  EXPECT_THROW(free->SetItemIndex(1), Exception);
  EXPECT_EQ(EditorU8(free->GetText()), "YES");
}

TEST_F(EditorsOnDataTest, ComboRefusesATextThatIsNoItem) {
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Склад\nЦех");
  combo->GetKeyItems()->SetText(u"2\n3");
  combo->SetLimitTextToListValues(false);
  Focus(combo);
  combo->SelectAll();
  TypeText(combo, u"Гараж");
  EXPECT_EQ(EditorU8(combo->GetText()), "Гараж");
  EXPECT_EQ(combo->GetItemIndex(), -1);
  try {
    combo->GetDataLink()->UpdateRecord();
    FAIL() << "a text that is no item posted the old key";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(u"Гараж"), String::npos);
  }
  EXPECT_EQ(EditorU8(combo->GetText()), "Гараж");
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 2);
  SendKey(combo, VK_ESCAPE);
  EXPECT_EQ(EditorU8(combo->GetText()), "Склад");
  // The clear command clears the key too.
  combo->Perform(WM_CLEAR, 0, 0);
  EXPECT_TRUE(combo->GetValue().IsNull());
  Focus(other_);
  EXPECT_TRUE(data_->FieldByName(u"dept")->IsNull());
}

TEST_F(EditorsOnDataTest, ComboCompletesTypingAndDropsDownAsItsBoxSays) {
  auto* combo = Make<TDBComboBoxEh>(u"flag");
  combo->SetDataSource(nullptr);
  combo->SetDataField(u"");
  Integer asked = 0;
  combo->OnGetItemsList = TNotifyEvent([&](TObject*) {
    ++asked;
    combo->GetItems()->SetText(u"Болт\nБолт М8 с шестигранной головкой и мелкой резьбой\nГайка");
  });
  Focus(combo);
  combo->SelectAll();
  // A character typed at the end completes the text from the first item it begins; the rest stays
  // selected, so typing goes on over it.
  TypeText(combo, u"Га");
  EXPECT_EQ(asked, 1) << "the items are asked for when the first search needs them";
  EXPECT_EQ(EditorU8(combo->GetText()), "Гайка");
  EXPECT_EQ(combo->GetSelStart(), 2);
  EXPECT_EQ(combo->GetSelLength(), 3);
  EXPECT_EQ(combo->GetItemIndex(), 2);
  combo->SelectAll();
  TypeText(combo, u"Шайба");
  EXPECT_EQ(EditorU8(combo->GetText()), "Шайба") << "any text may stand";
  EXPECT_EQ(combo->GetItemIndex(), -1);

  // The box's settings: the widest item's width, aligned to the right edge, no size grip unless sizable.
  // Away from the screen's edges, which would move the list in.
  CentreOnScreen(combo);
  TDropDownBoxEh* box = combo->GetDropDownBox();
  combo->DropDown();
  TPopupListboxFormEh* list = combo->GetPopupListbox();
  ASSERT_TRUE(combo->GetListVisible());
  const Integer boxLeft = list->GetLeft();
  combo->CloseUp(false);
  box->SetWidth(-1);
  box->SetAlign(daRight);
  combo->DropDown();
  EXPECT_GT(list->GetWidth(), combo->GetWidth()) << "the long item is shown whole";
  EXPECT_EQ(list->GetLeft() + list->GetWidth(), boxLeft + combo->GetWidth()) << "right edges together";
  EXPECT_FALSE(list->GetListGrid()->GetSizeGripAlwaysShow());
  // OnClosingUp may refuse the choice.
  combo->OnClosingUp = TAcceptEventEh([](TObject*, bool& accept) { accept = false; });
  list->SetItemIndex(0);
  combo->CloseUp(true);
  EXPECT_EQ(EditorU8(combo->GetText()), "Шайба");
  combo->OnClosingUp = TAcceptEventEh();
  box->SetWidth(0);
  box->SetSizable(true);
  combo->DropDown();
  EXPECT_EQ(list->GetWidth(), combo->GetWidth());
  EXPECT_TRUE(list->GetListGrid()->GetSizeGripAlwaysShow());
  combo->CloseUp(false);

  // With AutoDrop a typed character opens the list.
  box->SetAutoDrop(true);
  combo->SelectAll();
  TypeText(combo, u"Б");
  EXPECT_TRUE(combo->GetListVisible());
  combo->CloseUp(false);
  EXPECT_EQ(asked, 1) << "filled items are not asked for again";
}

// The size the user gives the list with its grip is the size it opens with next time; opening and
// closing alone, or a list shortened to fewer items, changes nothing.
TEST_F(EditorsOnDataTest, ComboListKeepsTheSizeTheUserGaveIt) {
  auto* combo = Make<TDBComboBoxEh>(u"flag");
  combo->SetDataSource(nullptr);
  combo->SetDataField(u"");
  TDropDownBoxEh* box = combo->GetDropDownBox();
  box->SetSizable(true);
  combo->GetItems()->SetText(u"а\nб\nв");
  combo->DropDown();
  TPopupListboxFormEh* list = combo->GetPopupListbox();
  EXPECT_EQ(list->GetRowCount(), 3) << "fewer items than rows";
  combo->CloseUp(false);
  EXPECT_EQ(box->GetRows(), 7);
  EXPECT_EQ(box->GetWidth(), 0);
  // Only widened, the short list keeps the rows the box asks for.
  combo->DropDown();
  list->SetBounds(list->GetLeft(), list->GetTop(), list->GetWidth() + 40, list->GetHeight());
  combo->CloseUp(false);
  EXPECT_EQ(box->GetRows(), 7);
  EXPECT_EQ(box->GetWidth(), combo->GetWidth() + 40);
  box->SetWidth(0);
  box->SetWidth(-1);
  combo->DropDown();
  EXPECT_EQ(list->GetWidth(), combo->GetWidth()) << "short items still give a list as wide as the box";
  combo->CloseUp(false);
  box->SetWidth(0);

  combo->GetItems()->SetText(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  combo->DropDown();
  EXPECT_EQ(list->GetRowCount(), 7);
  // The grip sizes the popup window it stands in.
  const Integer rowHeight = list->GetItemHeight();
  list->SetBounds(list->GetLeft(), list->GetTop(), list->GetWidth() + 60, list->GetHeight() - 2 * rowHeight);
  combo->CloseUp(false);
  EXPECT_EQ(box->GetRows(), 5);
  EXPECT_EQ(box->GetWidth(), combo->GetWidth() + 60);
  combo->DropDown();
  EXPECT_EQ(list->GetRowCount(), 5);
  EXPECT_EQ(list->GetWidth(), combo->GetWidth() + 60);
  combo->CloseUp(false);
  EXPECT_EQ(box->GetRows(), 5);
}

// The list hangs from the edge the box's alignment names, as the box reads, and stays on the screen: near
// the screen's edge it moves in, and more rows than the screen holds are cut to the room below.
TEST_F(EditorsOnDataTest, ComboListAlignedAsItsBoxSaysStaysOnTheScreen) {
  auto* combo = Make<TDBComboBoxEh>(u"flag");
  combo->SetDataSource(nullptr);
  combo->SetDataField(u"");
  String items;
  for (int i = 1; i <= 200; ++i) items += u"Строка " + IntToStr(i) + u"\n";
  combo->GetItems()->SetText(items);
  TDropDownBoxEh* box = combo->GetDropDownBox();
  box->SetWidth(300);
  box->SetRows(200);
  enum TExpectedX { BoxLeft, BoxRightLessWidth, BoxCentre, WorkLeft };
  struct Case {
    const char* name;
    bool rtl;
    TDropDownAlign align;
    bool nearScreenLeft;
    TExpectedX x;
  };
  const Case cases[] = {
      {"left to right, aligned right, at the screen's left", false, daRight, true, WorkLeft},
      {"right to left, aligned left, at the screen's left", true, daLeft, true, WorkLeft},
      {"right to left, aligned left", true, daLeft, false, BoxRightLessWidth},
      {"right to left, aligned right", true, daRight, false, BoxLeft},
      {"left to right, centred", false, daCenter, false, BoxCentre},
  };
  const TRect work = Screen->WorkAreaOfRect(form_->GetBoundsRect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    combo->SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
    box->SetAlign(c.align);
    form_->SetTop(work.Top);
    if (c.nearScreenLeft) {
      form_->SetLeft(work.Left);
      ProcessPendingEvents();
    } else {
      CentreOnScreen(combo);
    }
    combo->DropDown();
    ASSERT_TRUE(combo->GetListVisible());
    const TRect under = ScreenBoundsOf(combo), list = ScreenBoundsOf(combo->GetPopupListbox());
    const Integer expectedX[] = {under.Left, under.Right - 300, under.Left - (300 - under.Width()) / 2,
                                 work.Left};
    EXPECT_EQ(list.Left, expectedX[c.x]);
    EXPECT_EQ(list.Width(), 300);
    EXPECT_EQ(list.Top, under.Bottom);
    EXPECT_LE(list.Bottom, work.Bottom) << "cut to the room below";
    combo->CloseUp(false);
  }
}

TEST_F(EditorsOnDataTest, ComboLimitedToTheListTypesThroughTheItems) {
  auto* combo = Make<TDBComboBoxEh>(u"dept");
  combo->GetItems()->SetText(u"Бухгалтерия\nСклад\nСклад готовой продукции");
  combo->GetKeyItems()->SetText(u"1\n2\n3");
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  combo->SetImages(&images);
  combo->OnGetItemImageIndex =
      TListGetImageIndexEventEh([](TObject*, Integer item, Integer& image) { image = item + 10; });
  combo->UpdateImageIndex();
  EXPECT_EQ(combo->GetEditImage()->GetImageIndex(), 11) << "the shown item chooses the picture";
  Focus(combo);
  combo->SelectAll();
  TypeText(combo, u"Склад г");
  EXPECT_EQ(EditorU8(combo->GetText()), "Склад готовой продукции");
  EXPECT_EQ(combo->GetSelStart(), 7);
  TypeText(combo, u"x");
  EXPECT_EQ(EditorU8(combo->GetText()), "Склад готовой продукции")
      << "a character that fits no item is dropped";
  // Backspace gives the typed characters back one by one as selection; the item stays.
  SendKey(combo, VK_BACK);
  EXPECT_EQ(combo->GetSelStart(), 6);
  EXPECT_EQ(combo->GetSelLength(), 17);
  SendKey(combo, VK_BACK);
  EXPECT_EQ(combo->GetSelStart(), 5);
  EXPECT_EQ(combo->GetItemIndex(), 2) << "\"Склад\" alone would be another item";
  EXPECT_EQ(combo->GetEditImage()->GetImageIndex(), 12);
  // A paste goes through the items too; a click on the text opens the list.
  Clipboard()->SetAsText(u"бух");
  combo->SelectAll();
  SendKey(combo, 'V', TShiftState{ssCtrl});
  EXPECT_EQ(EditorU8(combo->GetText()), "Бухгалтерия");
  Clipboard()->SetAsText(u"Гараж");
  combo->SelectAll();
  SendKey(combo, 'V', TShiftState{ssCtrl});
  EXPECT_EQ(EditorU8(combo->GetText()), "Бухгалтерия") << "a pasted text that is no item changes nothing";
  SendClick(combo, TPoint(20, combo->GetHeight() / 2));
  EXPECT_TRUE(combo->GetListVisible());
  EXPECT_TRUE(combo->GetDroppedDown()) << "the drop-down button is held while the list is open";
  // The next click on the text closes the list again, choosing nothing.
  SendClick(combo, TPoint(20, combo->GetHeight() / 2));
  EXPECT_FALSE(combo->GetListVisible());
  EXPECT_FALSE(combo->GetDroppedDown());
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"dept")->GetAsInteger(), 1);
}

// The date, number and combo editors share their buttons and wheel: up-down steps the value where the
// field may change (the combo's upper half is the item before), the drop-down button opens the popup.
TEST_F(EditorsOnDataTest, DateAndNumberStepAndDropDownAlike) {
  struct Case {
    const char* name;
    std::function<TCustomDBEditEh*()> make;
    std::function<String()> stored;
    const char* afterUp;
    const char* afterDown;
    std::function<bool(TCustomDBEditEh*)> popupVisible;
  };
  const Case cases[] = {
      {"date", [this] { return Make<TDBDateTimeEditEh>(u"at"); }, [this] { return At(); },
       "16.04.2024 09:00:00", "15.04.2024 09:00:00",
       [](TCustomDBEditEh* e) { return static_cast<TDBDateTimeEditEh*>(e)->GetCalendarVisible(); }},
      {"number", [this] { return Make<TDBNumberEditEh>(u"dept"); },
       [this] { return data_->FieldByName(u"dept")->GetAsString(); }, "3", "2",
       [](TCustomDBEditEh* e) { return static_cast<TDBNumberEditEh*>(e)->GetCalculatorVisible(); }},
      {"combo",
       [this] {
         auto* combo = Make<TDBComboBoxEh>(u"dept");
         combo->GetItems()->SetText(u"Бухгалтерия\nСклад\nЦех");
         combo->GetKeyItems()->SetText(u"1\n2\n3");
         return combo;
       },
       [this] { return data_->FieldByName(u"dept")->GetAsString(); }, "1", "2",
       [](TCustomDBEditEh* e) { return static_cast<TDBComboBoxEh*>(e)->GetListVisible(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomDBEditEh* edit = c.make();
    TEditButtonEh* button = edit->GetEditButton();
    button->SetStyle(ebsUpDownEh);
    button->SetVisible(true);
    ProcessPendingEvents();
    TEditButtonControlEh* control = edit->GetEditButtonControlByEditButton(button);
    ASSERT_NE(control, nullptr);
    Focus(edit);
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    SendClick(control, TPoint(control->GetWidth() / 2, 2));
    Focus(other_);
    EXPECT_EQ(EditorU8(c.stored()), c.afterUp) << "the upper half steps up";
    Focus(edit);
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    SendWheel(edit, -120, TPoint(5, 5));
    Focus(other_);
    EXPECT_EQ(EditorU8(c.stored()), c.afterDown) << "the wheel towards the user steps down";

    edit->SetReadOnly(true);
    Focus(edit);
    SendClick(control, TPoint(control->GetWidth() / 2, 2));
    SendWheel(edit, 120, TPoint(5, 5));
    Focus(other_);
    EXPECT_EQ(EditorU8(c.stored()), c.afterDown) << "a read-only editor does not step";
    edit->SetReadOnly(false);

    button->SetStyle(ebsDropDownEh);
    ProcessPendingEvents();
    control = edit->GetEditButtonControlByEditButton(button);
    Focus(edit);
    SendClick(control, TPoint(control->GetWidth() / 2, control->GetHeight() / 2));
    EXPECT_TRUE(c.popupVisible(edit)) << "the drop-down button opens the editor's popup";
    edit->CloseUp(false);
    EXPECT_FALSE(c.popupVisible(edit));
    Focus(other_);
    edit->SetParent(nullptr);
    data_->Cancel();
  }
}

// On a desktop a press on the drop-down button first takes the activation from the open calendar, which
// closes; the press that then reaches the button does not open the calendar again.
TEST_F(EditorsOnDataTest, DateButtonPressThatClosedTheCalendarDoesNotReopenIt) {
  auto* date = Make<TDBDateTimeEditEh>(u"at");
  TEditButtonControlEh* control = date->GetEditButtonControlByEditButton(date->GetEditButton());
  ASSERT_NE(control, nullptr);
  Focus(date);
  const TPoint mid(control->GetWidth() / 2, control->GetHeight() / 2);
  SendClick(control, mid);
  ASSERT_TRUE(date->GetCalendarVisible());
  TCustomForm* calendar = nullptr;
  for (Integer i = 0; i < date->GetComponentCount(); ++i)
    if (auto* form = dynamic_cast<TCustomForm*>(date->GetComponent(i))) calendar = form;
  ASSERT_NE(calendar, nullptr);
  // The button is pressed (the form under it sees the press first), and the calendar closes refused.
  // The presses stand apart, so that no two of them make a double click.
  const TPoint corner(1, 1), far(control->GetWidth() - 2, control->GetHeight() - 2);
  const TPoint onForm = form_->ScreenToClient(control->ClientToScreen(corner));
  SendMouseDown(form_.get(), mbLeft, onForm);
  calendar->Close();
  EXPECT_FALSE(date->GetCalendarVisible());
  SendMouseUp(form_.get(), mbLeft, onForm);
  SendMouseDown(control, mbLeft, far);
  SendMouseUp(control, mbLeft, far);
  EXPECT_FALSE(date->GetCalendarVisible()) << "the press that closed the calendar does not reopen it";
  date->DropDown();
  EXPECT_TRUE(date->GetCalendarVisible()) << "only that one press is ignored";
  date->CloseUp(false);
  // A closing press on the button that never reaches it leaves no ignored opening behind.
  date->DropDown();
  SendMouseDown(form_.get(), mbLeft, onForm);
  calendar->Close();
  SendMouseUp(form_.get(), mbLeft, onForm);
  date->DropDown();
  EXPECT_TRUE(date->GetCalendarVisible()) << "the keyboard opens the calendar again";
  date->CloseUp(false);
}

TEST_F(EditorsOnDataTest, CheckBoxShowsWhatItPosts) {
  auto* box = Make<TDBCheckBoxEh>(u"active");
  box->SetValueChecked(u"Да");
  box->SetValueUnchecked(u"Нет");
  EXPECT_EQ(box->GetState(), cbChecked) << "a boolean field shows its value, whatever the texts";
  data_->Edit();
  data_->FieldByName(u"active")->Clear();
  EXPECT_EQ(box->GetState(), cbGrayed);
  data_->Cancel();
  box->SetState(cbUnchecked);
  EXPECT_FALSE(data_->FieldByName(u"active")->GetAsBoolean());
  data_->Cancel();

  auto* flag = Make<TDBCheckBoxEh>(u"flag");
  flag->SetValueChecked(u"Y;yes");
  flag->SetValueUnchecked(u"N;no;");
  EXPECT_EQ(flag->GetState(), cbChecked) << "YES matches yes, case ignored";
  flag->SetState(cbUnchecked);
  EXPECT_EQ(EditorU8(data_->FieldByName(u"flag")->GetAsString()), "N");
  data_->Edit();
  data_->FieldByName(u"flag")->SetAsString(u"");
  EXPECT_EQ(flag->GetState(), cbUnchecked) << "the list ends with ';': the empty text is unchecked";
  data_->Cancel();

  flag->SetAllowGrayed(true);
  flag->SetState(cbUnchecked);
  std::vector<TCheckBoxState> states;
  for (int i = 0; i < 3; ++i) {
    SendClick(flag, TPoint(6, 8));
    states.push_back(flag->GetState());
  }
  EXPECT_EQ(states, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
}

}  // namespace

namespace {

// The list looks like its box: the box's colour and font, the item pictures of its image list, one
// row as high as a picture, and the picture of each item chosen by the box's handler.
TEST_F(EditorsOnDataTest, ComboListTakesTheBoxsColourFontAndItemPictures) {
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(30);
  for (int i = 0; i < 3; ++i) {
    TBitmap glyph(16, 30);
    glyph.GetCanvas()->GetBrush()->SetColor(i == 2 ? clBlue : clRed);
    glyph.GetCanvas()->FillRect(TRect(0, 0, 16, 30));
    images.Add(&glyph, nullptr);
  }
  auto* combo = Make<TDBComboBoxEh>(u"flag");
  combo->GetItems()->SetText(u"YES\nNO");
  combo->SetColor(clYellow);
  combo->GetFont()->SetSize(12);
  combo->SetImages(&images);
  std::vector<std::pair<TObject*, Integer>> asked;
  combo->OnGetItemImageIndex = TListGetImageIndexEventEh([&](TObject* sender, Integer item, Integer& image) {
    asked.emplace_back(sender, item);
    image = 2;
  });
  combo->GetDropDownBox()->SetWidth(-1);
  combo->DropDown();
  TPopupListboxFormEh* list = combo->GetPopupListbox();
  ASSERT_TRUE(combo->GetListVisible());
  EXPECT_EQ(list->GetListGrid()->GetColor(), clYellow);
  EXPECT_EQ(list->GetListGrid()->GetFont()->GetSize(), 12);
  EXPECT_GE(list->GetItemHeight(), 30) << "a row holds a whole picture";
  const std::unique_ptr<TBitmap> shot = CaptureControl(list->GetListGrid());
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.front().first, combo) << "the box answers for its list";
  EXPECT_EQ(PixelAt(shot.get(), 6, list->GetItemHeight() * 3 / 2), clBlue)
      << "the handler's picture is drawn";
  combo->CloseUp(false);
}

}  // namespace

namespace {
// Esc that closes an editor's own popup closes only the popup: the text typed before stays.
TEST_F(EditorsOnDataTest, EscClosingThePopupKeepsTheTypedText) {
  auto* number = Make<TDBNumberEditEh>(u"dept");
  Focus(number);
  number->SelectAll();
  TypeText(number, u"7");
  number->DropDown();
  ASSERT_TRUE(number->GetCalculatorVisible());
  SendKey(number, VK_ESCAPE);
  EXPECT_FALSE(number->GetCalculatorVisible());
  EXPECT_EQ(EditorU8(number->GetText()), "7");

  auto* date = Make<TDBDateTimeEditEh>(u"at");
  Focus(date);
  date->SetSelStart(0);
  date->SetSelLength(0);
  TypeText(date, u"29022024");
  date->DropDown();
  ASSERT_TRUE(date->GetCalendarVisible());
  SendKey(date, VK_ESCAPE);
  EXPECT_FALSE(date->GetCalendarVisible());
  EXPECT_EQ(EditorU8(date->GetText()), "29.02.2024");
}
}  // namespace
