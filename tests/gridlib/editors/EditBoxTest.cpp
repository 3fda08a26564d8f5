// The edit box bound to a field: what it shows focused and unfocused, typing into the field, Esc,
// refused characters, a refused value that keeps its text, the unbound mode, buttons and the label.
#include <gtest/gtest.h>

#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/editors/DBImageEh.h"
#include "gridlib/editors/DBRichEditEh.h"
#include "gridlib/pickers/MemoEditFormsEh.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Forms.h"
#include "platform/graphics/ImageList.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/controls/Later.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Drives an edit box bound to a one-row dataset with synthesized keys, clicks and focus changes,
// then compares what the box shows with what the field and the stored row hold. The fixture puts
// the bound box and a plain edit on one form; the plain edit is there to take the focus away,
// which is when typed text moves into the field. Text therefore passes through three places: the
// box, the field while the dataset is in dsEdit, and the row after Post. Tests that need another
// binding or a grid as holder change the shared box or create their own controls on the same form.
class EditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 400, 300);
    data_ = new TTestDataSet(form_.get());
    data_->GetFieldDefs()->Add(u"name", ftString, 10);
    data_->GetFieldDefs()->Add(u"qty", ftInteger);
    // Values follow the order of the field definitions, so Row(0)[0] in the tests is the name and
    // index 1 the quantity.
    data_->AddRow({Variant(u"Болт"), Variant(5)});
    data_->Open();
    source_ = new TDataSource(form_.get());
    source_->SetDataSet(data_);
    edit_ = new TDBEditEh(form_.get());
    edit_->SetParent(form_.get());
    edit_->SetBounds(100, 50, 150, 24);
    edit_->SetDataSource(source_);
    edit_->SetDataField(u"name");
    other_ = new TEdit(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(100, 100, 150, 24);
    form_->Show();
    ProcessPendingEvents();
  }
  // The form owns the dataset, the source and both edits, so this one reset destroys them and
  // leaves the raw pointers below dangling.
  void TearDown() override { form_.reset(); }

  // Pumps the queue after the focus change, so that work posted by it is finished before the next
  // expectation reads the box or the field.
  void Focus(TWinControl* control) {
    control->SetFocus();
    ProcessPendingEvents();
  }

  // Owner of the components the pointers below refer to; they must not be deleted separately.
  std::unique_ptr<TForm> form_;
  TTestDataSet* data_ = nullptr;
  TDataSource* source_ = nullptr;
  TDBEditEh* edit_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(EditBoxTest, TypingGoesIntoTheFieldWhenTheEditorIsLeft) {
  EXPECT_EQ(edit_->GetText(), u"Болт");
  EXPECT_EQ(edit_->GetMaxLength(), 10) << "the field's size limits the input";
  Focus(edit_);
  // Selecting first makes the typed text replace "Болт" instead of being inserted into it.
  edit_->SelectAll();
  TypeText(edit_, u"Гайка");
  EXPECT_EQ(data_->GetState(), dsEdit) << "the first key starts the edit";
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Болт") << "not written while typing";
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Гайка");
  // Leaving the box changed the field's value; the row is compared after Post, which stores the
  // edited record.
  data_->Post();
  EXPECT_EQ(data_->Row(0)[0].AsString(), u"Гайка");
}

TEST_F(EditBoxTest, DisablingTheDatasetsControlsLeavesTheTextShown) {
  // What a footer-sum recalculation or a grid's copy does around its walk over the records.
  data_->DisableControls();
  data_->EnableControls();
  EXPECT_EQ(edit_->GetText(), u"Болт");
  // Disabling nests: two calls need two matching enables, and the text has to survive the inner
  // enable as well as the outer one.
  data_->DisableControls();
  data_->DisableControls();
  data_->EnableControls();
  data_->EnableControls();
  EXPECT_EQ(edit_->GetText(), u"Болт");
}

TEST_F(EditBoxTest, EscapeRestoresTheFieldsText) {
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"Шайба");
  SendKey(edit_, VK_ESCAPE);
  EXPECT_EQ(edit_->GetText(), u"Болт");
  // Four is the length of "Болт", so the whole text is selected and the next key would replace it.
  EXPECT_EQ(edit_->GetSelLength(), 4) << "the restored text is selected";
  // Posting after Esc shows that the typed text is gone from the pending write too, and not just
  // from the screen.
  data_->Post();
  EXPECT_EQ(data_->Row(0)[0].AsString(), u"Болт");
}

TEST_F(EditBoxTest, IntegerFieldRefusesLettersAndABadTextKeepsItsText) {
  // Rebinds the box from the string field to the integer one, so the characters it accepts now
  // follow qty.
  edit_->SetDataField(u"qty");
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"1ж2");
  EXPECT_EQ(edit_->GetText(), u"12") << "the letter is refused";
  // A value the field refuses: the text stays and the error says why.
  edit_->SelectAll();
  // Eleven digits pass the character filter but exceed 2147483647, the largest 32-bit integer, so
  // the refusal comes when the text is written to the field and not while typing.
  TypeText(edit_, u"99999999999");
  // Called directly instead of by moving the focus, so the exception reaches this macro.
  EXPECT_THROW(edit_->GetDataLink()->UpdateRecord(), Exception);
  EXPECT_EQ(edit_->GetText(), u"99999999999");
  EXPECT_EQ(data_->FieldByName(u"qty")->GetAsInteger(), 5);
}

TEST_F(EditBoxTest, ReadOnlyDatasetDropsTypingSilently) {
  data_->SetReadOnly(true);
  // The dataset turned read-only after the box was bound, so the link is reset before typing
  // starts.
  edit_->GetDataLink()->Reset();
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"xyz");
  EXPECT_EQ(edit_->GetText(), u"Болт");
  EXPECT_EQ(data_->GetState(), dsBrowse);
}

TEST_F(EditBoxTest, UnboundEditorKeepsItsTextAsValue) {
  auto* free = new TDBEditEh(form_.get());
  free->SetParent(form_.get());
  free->SetText(u"abc");
  EXPECT_EQ(free->GetValue().AsString(), u"abc");
  // Without a field the link itself holds the value, and the box's text and this variant have to
  // agree.
  EXPECT_EQ(free->GetDataLink()->DataIndependentValue.AsString(), u"abc");
  // A fresh unbound box counts as empty; the temporary is destroyed at the end of the statement,
  // well before its owner.
  EXPECT_TRUE(TDBEditEh(form_.get()).IsEmpty());
}

TEST_F(EditBoxTest, UpdateDataHandlerReplacesTheWrite) {
  int calls = 0;
  edit_->OnUpdateData = [&](TObject*, bool& handled) {
    ++calls;
    // Reporting the update as handled makes the box skip its own write, which is why the field
    // still reads "Болт" below.
    handled = true;
  };
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"Винт");
  Focus(other_);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Болт");
  // The modified flag is cleared although nothing reached the field, so the same text is not
  // offered to the handler again as a pending change.
  EXPECT_FALSE(edit_->GetModified());
}

// A visible main button with no handler of its own edits the text in the shared memo editor: an
// ellipsis as a dialog on click, a drop-down button as a drop-down form on mouse-down.
TEST_F(EditBoxTest, DefaultButtonEditsTheTextInTheMemoEditor) {
  TEditButtonEh* button = edit_->GetEditButton();
  button->SetVisible(true);
  button->SetStyle(ebsEllipsisEh);
  ProcessPendingEvents();
  // The editor window is shared, so the test takes the global instance and fails at once if it is
  // of another class.
  auto* memo = dynamic_cast<TMemoEditWinEh*>(TMemoEditWinEh::GetGlobalRef());
  ASSERT_TRUE(memo);
  // Entry 0 is the main button; added buttons come after it.
  TEditButtonControlEh* control = edit_->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  auto run = [&](TModalResult result) {
    String seen;
    // The steps are handed over before Click, because Click does not return until the modal memo
    // closes. They record the text the memo opened with, replace it, and close it by setting the
    // modal result.
    TLater later([&] {
      seen = memo->Memo1->GetText();
      memo->Memo1->SetText(u"Гайка");
      memo->SetModalResult(result);
    });
    control->Click();
    return seen;
  };
  EXPECT_EQ(run(mrCancel), u"Болт");
  EXPECT_EQ(data_->GetState(), dsBrowse) << "Cancel changes nothing";
  // The memo opens with "Болт" again, so the "Гайка" entered in the cancelled run was not kept.
  // This time Ok writes it to the field without a focus change.
  EXPECT_EQ(run(mrOk), u"Болт");
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Гайка");
  // Drops the edit made through Ok, so the drop-down half starts from an unedited record.
  data_->Cancel();

  button->SetStyle(ebsDropDownEh);
  ProcessPendingEvents();
  // The control is fetched again after the style change, so the test does not rely on the box
  // keeping the same one.
  control = edit_->GetButtonsBox()->GetBtnCtlList()[0].EditButtonControl;
  // A drop-down form is not modal: the click returns with the memo open, and the test can work on
  // it directly.
  SendClick(control, TPoint(control->GetWidth() / 2, control->GetHeight() / 2));
  ASSERT_TRUE(memo->GetVisible());
  EXPECT_TRUE(memo->GetDropDownMode());
  // The button stays pressed for as long as its form is down and is released when the form closes.
  EXPECT_TRUE(control->GetAlwaysDown());
  memo->Memo1->SetText(u"Шайба");
  memo->sbOk->Click();
  ProcessPendingEvents();
  EXPECT_FALSE(memo->GetVisible());
  EXPECT_FALSE(control->GetAlwaysDown());
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Шайба");
}

// A grid hosting the edit box over a cell: it sees the editor's messages and keys first.
class FakeCellHolder : public TWinControl, public IInplaceEditHolderEh {
 public:
  explicit FakeCellHolder(TComponent* owner) : TWinControl(owner) {}
  bool InplaceEditorCanModify(TWinControl*) override { return canModify; }
  // Gives the recorded click away once: the time is zeroed after reading, so a later call reports
  // no click.
  void GetMouseDownInfo(TPoint& pos, Integer& time) override {
    pos = downPos;
    time = downTime;
    downTime = 0;
  }
  void InplaceEditorWndProc(TWinControl*, TMessage& message) override {
    // A non-zero result marks the message as taken. With swallowed at 0 nothing but WM_NULL would
    // match.
    if (message.Msg == swallowed) message.Result = 1;
  }
  void InplaceEditorKeyDown(TWinControl*, Word& key, TShiftState) override {
    // A zeroed key tells the caller that the key was consumed.
    if (key == takenKey) key = 0;
  }
  void InplaceEditorKeyPress(TWinControl*, Char&) override {}
  void InplaceEditorKeyUp(TWinControl*, Word&, TShiftState) override {}

  bool canModify = false;
  // Screen coordinates, as the test fills it through ClientToScreen.
  TPoint downPos;
  // On the clock of GetMessageTime, in milliseconds; 0 stands for no click.
  Integer downTime = 0;
  UINT swallowed = 0;
  Word takenKey = 0;
};

TEST_F(EditBoxTest, CellEditorAnswersToItsHolder) {
  // The inner catch checks the message and throws again, so that the macro still sees the
  // exception. A plain TEdit is refused because it does not implement the holder interface.
  EXPECT_THROW(
      try { edit_->SetInplaceEditHolder(other_); } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"InplaceEditHolder have to support IInplaceEditHolderEh interface");
        throw;
      },
      Exception);
  auto* grid = new FakeCellHolder(form_.get());
  grid->SetParent(form_.get());
  grid->SetBounds(0, 150, 300, 100);
  auto* cell = new TDBEditEh(grid);
  cell->SetParent(grid);
  cell->SetDataSource(source_);
  cell->SetDataField(u"qty");
  cell->SetInplaceEditHolder(grid);
  ASSERT_TRUE(cell->GetInplaceMode());
  // Left, top, right, bottom: the cell is 100 wide and 20 high. Placing the editor also shows it.
  cell->Move(TRect(10, 10, 110, 30));
  ProcessPendingEvents();
  EXPECT_TRUE(cell->GetVisible());
  EXPECT_EQ(cell->GetLeft(), 10);

  // Messages and keys the holder takes never reach the editor.
  cell->SetFocus();
  ProcessPendingEvents();
  grid->swallowed = WM_CHAR;
  TypeText(cell, u"7");
  EXPECT_EQ(cell->GetText(), u"5");
  grid->swallowed = 0;
  // With the text selected, Delete would empty the box if the key got through, so an unchanged "5"
  // proves that it did not.
  cell->SelectAll();
  grid->takenKey = VK_DELETE;
  SendKey(cell, VK_DELETE);
  EXPECT_EQ(cell->GetText(), u"5");

  // A click right after the grid's own click arrives as a double click.
  int doubleClicks = 0;
  cell->OnMouseDown = TMouseEvent([&](TObject*, TMouseButton, TShiftState shift, Integer, Integer) {
    if (shift.Contains(ssDouble)) ++doubleClicks;
  });
  // The same point the click below uses, and 50 ms earlier, so the pair is close enough in place
  // and time to count as a double click.
  grid->downPos = cell->ClientToScreen(TPoint(20, 10));
  grid->downTime = static_cast<Integer>(GetMessageTime()) - 50;  // the grid's click, just before
  SendClick(cell, TPoint(20, 10));
  EXPECT_EQ(doubleClicks, 1);
  // The holder zeroed its click time when the first click asked for it, so this one has nothing to
  // pair with.
  SendClick(cell, TPoint(20, 10));
  EXPECT_EQ(doubleClicks, 1) << "the grid's click was used up";

  // A read-only field stays writable when the holder says so.
  data_->FieldByName(u"qty")->SetReadOnly(true);
  grid->canModify = true;
  cell->GetDataLink()->Reset();
  // Reads the flag through the base edit class. The field alone would make the box read-only; the
  // holder's canModify overrules it.
  EXPECT_FALSE(static_cast<TCustomEdit*>(cell)->GetReadOnly());
  data_->FieldByName(u"qty")->SetReadOnly(false);

  // An empty rectangle hides the editor and gives the focus back to the holder.
  cell->Move(TRect());
  ProcessPendingEvents();
  EXPECT_FALSE(cell->GetVisible());
  EXPECT_TRUE(grid->Focused());
}

// A button's picture list freed before the editor leaves the buttons, which paint without it.
TEST_F(EditBoxTest, AFreedImageListLeavesTheButtons) {
  auto* list = new TImageList(form_.get());
  edit_->GetEditButton()->SetVisible(true);
  edit_->GetEditButton()->GetImages()->SetNormalImages(list);
  TEditButtonEh* extra = edit_->GetEditButtons()->Add();
  extra->GetImages()->SetHotImages(list);
  // One list sits in two slots of the same button, and both have to be cleared.
  extra->GetImages()->SetDisabledImages(list);
  auto* image = new TDBImageEh(form_.get());
  image->SetParent(form_.get());
  image->GetEditButton()->GetImages()->SetPressedImages(list);
  auto* rich = new TDBRichEditEh(form_.get());
  rich->SetParent(form_.get());
  TEditButtonEh* richButton = rich->GetEditButtons()->Add();
  richButton->GetImages()->SetNormalImages(list);
  // The list is deleted while four buttons on three controls still refer to it; between them they
  // cover the normal, hot, disabled and pressed slots.
  delete list;
  EXPECT_EQ(edit_->GetEditButton()->GetImages()->GetNormalImages(), nullptr);
  EXPECT_EQ(extra->GetImages()->GetHotImages(), nullptr);
  EXPECT_EQ(extra->GetImages()->GetDisabledImages(), nullptr);
  EXPECT_EQ(image->GetEditButton()->GetImages()->GetPressedImages(), nullptr);
  EXPECT_EQ(richButton->GetImages()->GetNormalImages(), nullptr);
  // Painting would use a freed list if a button had kept its pointer.
  form_->Repaint();
  ProcessPendingEvents();
}

TEST_F(EditBoxTest, VisibleButtonsNarrowTheTextAndClickThroughTheBox) {
  edit_->GetEditButton()->SetVisible(true);
  edit_->GetEditButton()->SetStyle(ebsEllipsisEh);
  TEditButtonEh* extra = edit_->GetEditButtons()->Add();
  extra->SetStyle(ebsPlusEh);
  ProcessPendingEvents();
  TEditButtonsBoxEh* box = edit_->GetButtonsBox();
  ASSERT_TRUE(box->GetVisible());
  EXPECT_EQ(box->GetButtonsCount(), 2);
  EXPECT_GT(box->GetButtonsWidth(), 0);
  // The buttons box ends flush with the right edge of the client area.
  EXPECT_EQ(box->GetLeft() + box->GetWidth(), edit_->GetClientWidth());
  int clicks = 0;
  edit_->OnButtonClick = [&](TObject*, bool& handled) {
    ++clicks;
    // Handled stops the default action, which for an ellipsis button is the modal memo editor;
    // without it Click would wait for that dialog.
    handled = true;
  };
  box->GetBtnCtlList()[0].EditButtonControl->Click();
  EXPECT_EQ(clicks, 1);
  // Extra buttons report to their own handler, not the editor's.
  int extraClicks = 0;
  extra->OnClick = [&](TObject*, bool& handled) {
    ++extraClicks;
    handled = true;
  };
  box->GetBtnCtlList()[1].EditButtonControl->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(extraClicks, 1);
}

TEST_F(EditBoxTest, LabelTakesTheFieldsNameAndStandsAboveTheEditor) {
  data_->FieldByName(u"name")->SetDisplayLabel(u"Наименование");
  edit_->GetDataLink()->Reset();
  TControlLabelEh* label = edit_->GetControlLabel();
  label->SetVisible(true);
  EXPECT_EQ(label->GetCaption(), u"Наименование");
  EXPECT_EQ(label->GetParent(), form_.get());
  EXPECT_EQ(label->GetLeft(), 100);
  // The label's bottom edge stands 3 pixels above the editor's top at 50; a label 15 high would
  // get top 32.
  EXPECT_EQ(label->GetTop(), 50 - label->GetHeight() - 3);
  edit_->SetLeft(120);
  EXPECT_EQ(label->GetLeft(), 120) << "the label follows the editor";
  edit_->SetVisible(false);
  // The qualified call reads TControl's own flag, whatever GetVisible the label class has. Showing
  // the editor again brings the label back with no second call on the label.
  EXPECT_FALSE(label->TControl::GetVisible()) << "a hidden editor hides its label";
  edit_->SetVisible(true);
  EXPECT_TRUE(label->TControl::GetVisible());
}

}  // namespace

namespace {

TEST_F(EditBoxTest, MRUListOffersWhatWasPostedAndTakesTheChosenLine) {
  edit_->GetMRUList()->SetActive(true);
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"Гайка М6");
  Focus(other_);
  // A text added later does not push the posted one from index 0.
  edit_->GetMRUList()->Add(u"Винт");
  EXPECT_EQ(edit_->GetMRUList()->GetItems()->IndexOf(u"Гайка М6"), 0) << "posting adds the text";
  Focus(edit_);
  edit_->SelectAll();
  // Lower-case "га" finds "Гайка М6", so matching ignores case, while "Винт" does not begin that
  // way.
  TypeText(edit_, u"га");
  EXPECT_TRUE(edit_->GetMRUList()->GetDroppedDown()) << "a typed beginning drops the matching texts down";
  SendKey(edit_, VK_DOWN);
  // Enter takes the line Down has moved to, and the box gets the remembered spelling in place of
  // the typed "га".
  SendKey(edit_, VK_RETURN);
  EXPECT_FALSE(edit_->GetMRUList()->GetDroppedDown());
  EXPECT_EQ(edit_->GetText(), u"Гайка М6");
  Focus(other_);
  EXPECT_EQ(data_->FieldByName(u"name")->GetAsString(), u"Гайка М6");

  // Esc closes the list and keeps the typed text, which the post then stores.
  Focus(edit_);
  edit_->SelectAll();
  TypeText(edit_, u"гай");
  ASSERT_TRUE(edit_->GetMRUList()->GetDroppedDown());
  // Moves onto a line before Esc, to show that a highlighted line is not taken unless it is
  // confirmed.
  SendKey(edit_, VK_DOWN);
  SendKey(edit_, VK_ESCAPE);
  EXPECT_FALSE(edit_->GetMRUList()->GetDroppedDown());
  EXPECT_EQ(StringToUtf8(edit_->GetText()), "гай");
  Focus(other_);
  EXPECT_EQ(StringToUtf8(data_->FieldByName(u"name")->GetAsString()), "гай");

  // Backspace in an empty box offers every remembered text.
  Focus(edit_);
  edit_->SelectAll();
  SendKey(edit_, VK_DELETE);
  EXPECT_FALSE(edit_->GetMRUList()->GetDroppedDown()) << "no text, no list";
  // Backspace is sent as a character, with nothing left to erase; that is what opens the full
  // list.
  SendChar(edit_, u'\b');
  EXPECT_TRUE(edit_->GetMRUList()->GetDroppedDown());
  SendKey(edit_, VK_ESCAPE);
  EXPECT_FALSE(edit_->GetMRUList()->GetDroppedDown());
}

}  // namespace

namespace {

// Lines pasted into the one-line box come in joined by spaces and no longer than MaxLength leaves,
// also where it is not auto-sized and wants returns (the window would keep the first line only).
TEST_F(EditBoxTest, PastedLinesAreJoinedAndCutToTheMaximumLength) {
  auto* free = new TDBEditEh(form_.get());
  free->SetParent(form_.get());
  free->SetText(u"ab");
  free->SetSelStart(2);
  // Holds a CR LF, a lone CR and a trailing break. The first two become one space each and the
  // last adds none, giving "x y z" after "ab".
  Clipboard()->SetAsText(u"x\r\ny\rz\r\n");
  free->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(StringToUtf8(free->GetText()), "abx y z");
  free->SetMaxLength(9);
  free->SetSelStart(1);
  free->SetSelLength(1);
  // The text is 7 long and its selected "b" goes, so 9 - 6 = 3 characters fit: "12345 6" is cut to
  // "123".
  Clipboard()->SetAsText(u"12345\r\n6");
  free->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(StringToUtf8(free->GetText()), "a123x y z") << "the replaced selection makes room";
  auto* memo = new TDBEditEh(form_.get());
  memo->SetParent(form_.get());
  memo->SetAutoSize(false);
  memo->SetWantReturns(true);
  Clipboard()->SetAsText(u"x\r\ny");
  memo->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(StringToUtf8(memo->GetText()), "x y");
}

}  // namespace
