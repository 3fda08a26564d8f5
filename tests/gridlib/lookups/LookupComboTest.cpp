// The lookup combo box over a list of departments: the key and its text, typing that searches the list,
// stepping, Delete on a required key, the list-source filter with typed wildcards and quotes, a list
// changed by someone else, and the drop-down chosen from with keys and the mouse.
#include <gtest/gtest.h>

#include "gridlib/lookups/DBLookupComboEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/gridlib/base/PopupPlacementSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// gtest compares and prints narrow strings, so text goes through UTF-8 here. The expected literals
// with Cyrillic letters match only if they are UTF-8 too.
std::string ComboU8(const String& s) { return StringToUtf8(s); }

// The form owns every component, and the pointers kept beside it only borrow. A bound box edits
// the dept field of the single people_ record and looks its key up in depts_. An unbound box only
// looks up. A test gets its box from Make, acts on it with simulated input, then reads the box,
// the list dataset or the people_ field. Moving the focus to other_ is what makes a bound box
// write its key.
class LookupComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TForm>(nullptr, 0);
    form_->SetBounds(0, 0, 420, 320);
    depts_ = new TTestDataSet(form_.get());
    depts_->GetFieldDefs()->Add(u"id", ftInteger);
    depts_->GetFieldDefs()->Add(u"name", ftString, 40);
    // Each id equals the record's position, so a step down adds one to the key. The names come in
    // near pairs: "Склад 50%" and "Склад 500", "Цех_1" and "Цех-1", "Отдел [x]" and "Отдел x". A
    // filter that took %, _ or [x] as wildcards would let the neighbour through as well.
    const std::vector<std::pair<int, const Char*>> rows = {
        {1, u"Abc"},   {2, u"Бухгалтерия"}, {3, u"Склад 50%"},  {4, u"Склад 500"}, {5, u"Цех_1"},
        {6, u"Цех-1"}, {7, u"O'Neil"},      {8, u"Цех сборки"}, {9, u"Отдел [x]"}, {10, u"Отдел x"},
    };
    for (const auto& [id, name] : rows) depts_->AddRow({Variant(id), Variant(name)});
    depts_->Open();
    list_ = new TDataSource(form_.get());
    list_->SetDataSet(depts_);
    people_ = new TTestDataSet(form_.get());
    people_->GetFieldDefs()->Add(u"id", ftInteger);
    people_->GetFieldDefs()->Add(u"dept", ftInteger);
    // The bound field starts at key 2, so a bound box first shows "Бухгалтерия". Several tests
    // count their steps from there.
    people_->AddRow({Variant(100), Variant(2)});
    people_->Open();
    data_ = new TDataSource(form_.get());
    data_->SetDataSet(people_);
    // A second control that can take the focus, for tests that need the box to lose it.
    other_ = new TEdit(form_.get());
    other_->SetParent(form_.get());
    other_->SetBounds(10, 280, 100, 24);
  }
  // Freeing the form frees the datasets, sources and boxes it owns, so the borrowed pointers are
  // invalid from here on.
  void TearDown() override { form_.reset(); }

  // Builds a box over the departments list and returns it while the form keeps ownership. Without
  // bound it has no data source, so its key lives in the box alone. The form is shown and its
  // events are run before returning, because the tests go on to focus the box, click its buttons
  // and measure its list.
  TDBLookupComboboxEh* Make(bool bound, TDBLookupComboboxEhStyle style = csDropDownListEh) {
    auto* box = new TDBLookupComboboxEh(form_.get());
    box->SetParent(form_.get());
    box->SetBounds(10, 10, 200, 24);
    box->SetStyle(style);
    box->SetKeyField(u"id");
    box->SetListField(u"name");
    box->SetListSource(list_);
    if (bound) {
      box->SetDataSource(data_);
      box->SetDataField(u"dept");
    }
    form_->Show();
    ProcessPendingEvents();
    return box;
  }
  // Runs the queued events too, so that what follows from the focus change is done before the
  // caller checks anything.
  void Focus(TWinControl* control) {
    control->SetFocus();
    ProcessPendingEvents();
  }
  // The names the list dataset lets through now.
  std::vector<std::string> VisibleNames() {
    // Walks the dataset's own cursor and leaves it at the end, so call this only where the current
    // record no longer matters.
    std::vector<std::string> names;
    for (depts_->First(); !depts_->GetEof(); depts_->Next())
      names.push_back(ComboU8(depts_->FieldByName(u"name")->GetAsString()));
    return names;
  }

  // The sole owner. The raw pointers below are valid only while this form lives.
  std::unique_ptr<TForm> form_;
  TTestDataSet* depts_ = nullptr;
  TTestDataSet* people_ = nullptr;
  TDataSource* list_ = nullptr;
  TDataSource* data_ = nullptr;
  TEdit* other_ = nullptr;
};

TEST_F(LookupComboTest, UnboundKeyShowsItsTextAndAMissingKeyNone) {
  auto* box = Make(false);
  int changes = 0;
  // Counts notifications, so the test can tell a real key change from setting the same key twice.
  box->OnKeyValueChanged = [&](TObject*) { ++changes; };
  EXPECT_TRUE(box->GetListActive());
  EXPECT_FALSE(box->GetKeyTextIndependent());
  box->SetKeyValue(Variant(3));
  EXPECT_EQ(ComboU8(box->GetText()), "Склад 50%");
  EXPECT_EQ(changes, 1);
  box->SetKeyValue(Variant(3));
  EXPECT_EQ(changes, 1) << "the same key again changes nothing";
  // The ids end at 10, so 42 has no record. The box has to keep the key and show an empty text,
  // not fall back to the previous key 3.
  box->SetKeyValue(Variant(42));
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 42) << "a key the list lacks is kept";
  EXPECT_EQ(box->GetText(), u"");
  box->SetKeyValue(Variant::Null());
  EXPECT_TRUE(box->GetKeyValue().IsNull());

  // Without any settings the box is a plain text edit.
  auto* plain = new TDBLookupComboboxEh(form_.get());
  // This box gets no key field, list field or source, so its text stands on its own and SetText is
  // taken as it is.
  plain->SetParent(form_.get());
  EXPECT_TRUE(plain->GetKeyTextIndependent());
  plain->SetText(u"свободный текст");
  EXPECT_EQ(ComboU8(plain->GetText()), "свободный текст");
}

TEST_F(LookupComboTest, TypingSearchesTheListAndKeepsTheTypedPartUnselected) {
  auto* box = Make(true);
  Focus(box);
  // With everything selected, the first typed character replaces "Бухгалтерия" and starts a new
  // search instead of continuing the old text.
  box->SelectAll();
  // Lower case finds "Abc" through the retry without regard to case; the tail stays selected.
  SendChar(box, u'a');
  EXPECT_EQ(ComboU8(box->GetText()), "Abc");
  // One character was typed, so the selection starts at 1 and covers the two completed characters
  // "bc". The next character then replaces that tail.
  EXPECT_EQ(box->GetSelStart(), 1);
  EXPECT_EQ(box->GetSelLength(), 2);
  // The search has already moved the box's key to 1 while the field still holds 2. The two differ
  // until the box loses the focus.
  EXPECT_EQ(people_->FieldByName(u"dept")->GetAsInteger(), 2) << "the field is written when the box posts";
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1);
  SendChar(box, u'b');
  // The typed part is now "Ab", with only "c" still selected.
  EXPECT_EQ(box->GetSelStart(), 2);
  // A character that no list text continues with changes neither key nor text.
  SendChar(box, u'z');
  EXPECT_EQ(ComboU8(box->GetText()), "Abc");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1);
  // Backspace only moves the selection's start back; the key stays.
  SendChar(box, u'\b');
  EXPECT_EQ(box->GetSelStart(), 1);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1);
  // Typed wildcards and quotes are characters of the searched text.
  box->SelectAll();
  TypeText(box, u"Склад 50%");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 3);
  box->SelectAll();
  // The quote must reach the search as a plain character. "O'" fits "O'Neil" alone, which is
  // record 7.
  TypeText(box, u"O'");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 7);
  box->SelectAll();
  TypeText(box, u"Цех_");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 5);

  Focus(other_);
  EXPECT_EQ(people_->FieldByName(u"dept")->GetAsInteger(), 5) << "leaving the box writes the key";
}

// With the list open and its source's automatic filter on, typing narrows the source to what begins with
// the typed text; a character nothing continues with keeps the narrowing of the text before it.
TEST_F(LookupComboTest, TypingIntoTheOpenListNarrowsItsSource) {
  auto* box = Make(true);
  // The automatic filter works on the drop-down's own list source. It is set to the same source as
  // the box's list, so the narrowing can be read from depts_.
  box->GetDropDownBox()->SetListSource(list_);
  box->GetDropDownBox()->SetListSourceAutoFilter(true);
  Focus(box);
  box->DropDown(nullptr);
  ASSERT_TRUE(box->GetListVisible());
  box->SelectAll();
  TypeText(box, u"Цех");
  // The text is completed to the first match, "Цех_1", but the filter holds only the typed "Цех".
  // Filtering by the completed text would leave one record instead of three.
  EXPECT_EQ(ComboU8(box->GetText()), "Цех_1");
  EXPECT_EQ(ComboU8(depts_->GetFilter()), "[name] like 'Цех*'");
  EXPECT_TRUE(depts_->GetFiltered());
  SendChar(box, u'z');
  EXPECT_EQ(ComboU8(box->GetText()), "Цех_1");
  // The refused character must neither reach the filter, which would empty the list, nor clear it.
  EXPECT_EQ(ComboU8(depts_->GetFilter()), "[name] like 'Цех*'");
  // Delete over the whole text takes the narrowing away.
  box->SelectAll();
  SendKey(box, VK_DELETE);
  EXPECT_EQ(depts_->GetFilter(), u"");
  EXPECT_TRUE(box->GetText().empty());
  box->CloseUp(false);
  EXPECT_EQ(depts_->GetFilter(), u"") << "a closed list shows its whole source again";
  EXPECT_EQ(VisibleNames().size(), 10u);
}

// The box's buttons: the drop-down button opens the list, an up-down button steps through it.
TEST_F(LookupComboTest, ButtonsOpenTheListAndStepThroughIt) {
  // The bound box starts at key 2, and the clicks below are counted from that.
  auto* box = Make(true);
  TEditButtonEh* button = box->GetEditButton();
  ProcessPendingEvents();
  TEditButtonControlEh* control = box->GetEditButtonControlByEditButton(button);
  ASSERT_NE(control, nullptr);
  SendClick(control, TPoint(control->GetWidth() / 2, control->GetHeight() / 2));
  EXPECT_TRUE(box->GetListVisible());
  box->CloseUp(false);
  button->SetStyle(ebsUpDownEh);
  ProcessPendingEvents();
  // The control is asked for again after the style change, so the test does not depend on the
  // earlier one surviving it.
  control = box->GetEditButtonControlByEditButton(button);
  // Two pixels above the bottom edge lies in the lower half, and a y of 2 in the clicks below lies
  // in the upper half.
  SendClick(control, TPoint(control->GetWidth() / 2, control->GetHeight() - 2));
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 3) << "the lower half is the next record";
  SendClick(control, TPoint(control->GetWidth() / 2, 2));
  // Two clicks up take the key from 3 through 2 to 1, which shows that each click is a single
  // step.
  SendClick(control, TPoint(control->GetWidth() / 2, 2));
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1) << "the upper half the one before";
  EXPECT_FALSE(box->GetListVisible());
}

TEST_F(LookupComboTest, FreeTypingStyleForgetsTheKeyOfATextNotInTheList) {
  // Unlike the style Make uses by default, csDropDownEh accepts text the list does not have, and
  // the key then becomes null.
  auto* box = Make(false, csDropDownEh);
  box->SetKeyValue(Variant(2));
  Focus(box);
  box->SelectAll();
  TypeText(box, u"Скл");
  // Both "Склад 50%" and "Склад 500" begin with "Скл". Record 3 wins because it comes first in the
  // list.
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 3) << "the first name beginning with the text";
  EXPECT_EQ(ComboU8(box->GetText()), "Склад 50%");
  // Backspace takes the completed tail away and completes nothing again: the text is no list text now.
  SendKey(box, VK_BACK);
  // The completed tail "ад 50%" was selected, so Backspace removes just that and leaves what was
  // typed.
  EXPECT_EQ(ComboU8(box->GetText()), "Скл");
  EXPECT_TRUE(box->GetKeyValue().IsNull());
  // Delete removes one character; the rest is searched as it stands.
  TypeText(box, u"ад 50%");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 3);
  // The caret goes to the start with nothing selected, so Delete takes only the first letter and
  // not a selection.
  box->SetSelStart(0);
  box->SetSelLength(0);
  SendKey(box, VK_DELETE);
  EXPECT_EQ(ComboU8(box->GetText()), "клад 50%");
  EXPECT_TRUE(box->GetKeyValue().IsNull());
  box->SelectAll();
  // No name begins with "Н", so this text never finds a match on the way and the key stays null
  // throughout.
  TypeText(box, u"Нет такого");
  EXPECT_TRUE(box->GetKeyValue().IsNull());
  EXPECT_EQ(ComboU8(box->GetText()), "Нет такого");
}

TEST_F(LookupComboTest, ArrowsAndWheelStepThroughTheList) {
  auto* box = Make(false);
  Focus(box);
  box->SetKeyValue(Variant(1));
  SendKey(box, VK_DOWN);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 2);
  SendKey(box, VK_UP);
  // The first Up goes from 2 back to 1. The second has nowhere to go and must not clear the key or
  // wrap round to the last record.
  SendKey(box, VK_UP);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1) << "the first record keeps its key";
  box->SetKeyValue(Variant(10));
  SendKey(box, VK_DOWN);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 10) << "the last record keeps its key";
  // With no current position in the list there is nothing to step from, so Down lands on the first
  // record.
  box->SetKeyValue(Variant(42));
  SendKey(box, VK_DOWN);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 1) << "a key not in the list steps onto the first record";
  // A delta of -120 is one wheel notch towards the user and steps down once, from 1 to 2.
  SendWheel(box, -120, TPoint(5, 5));
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 2);
  box->SetReadOnly(true);
  SendWheel(box, -120, TPoint(5, 5));
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 2) << "a read-only box does not step";
}

TEST_F(LookupComboTest, DeleteClearsOnlyAKeyTheFieldLetsGo) {
  // A required field must hold a value, so Delete may empty the box only when the field is not
  // required. In the other case both the key and the text have to survive.
  struct Case {
    bool required;
    bool cleared;
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    people_->FieldByName(u"dept")->SetRequired(c.required);
    auto* box = Make(true);
    Focus(box);
    box->SelectAll();
    SendKey(box, VK_DELETE);
    // The field is checked only after the focus has left, since that is when the box writes its
    // key.
    Focus(other_);
    EXPECT_EQ(people_->FieldByName(u"dept")->IsNull(), c.cleared) << "required " << c.required;
    EXPECT_EQ(box->GetText().empty(), c.cleared);
    // Drops the pending edit, so the next round starts again from the stored key 2 and not from
    // the null written in this one.
    people_->Cancel();
    // The form would free the box only at the end of the test. Deleting it now keeps the next
    // round from running with two boxes bound to the same field.
    delete box;
  }
}

TEST_F(LookupComboTest, ListFilterSearchesTypedTextAsCharacters) {
  auto* box = Make(false);
  box->GetDropDownBox()->SetListSource(list_);
  // Each case gives the typed text, the expected filter expression and the names it lets through.
  // The characters %, _ and [ are wrapped in brackets and a quote is doubled, so "O'N" becomes
  // 'O''N'. The only real wildcards are the * signs the filter type adds: one at the end for
  // "begins with", one at each end for "contains". In "[x]" only the opening bracket needs
  // wrapping, which gives '[[]x]'.
  struct Case {
    const Char* typed;
    TLSAutoFilterTypeEh type;
    const Char* filter;
    std::vector<std::string> names;
  } cases[] = {
      {u"Склад 50%", lsftBeginsWithEh, u"[name] like 'Склад 50[%]*'", {"Склад 50%"}},
      {u"Цех_", lsftBeginsWithEh, u"[name] like 'Цех[_]*'", {"Цех_1"}},
      {u"O'N", lsftContainsEh, u"[name] like '*O''N*'", {"O'Neil"}},
      {u"[x]", lsftContainsEh, u"[name] like '*[[]x]*'", {"Отдел [x]"}},
      {u"цех", lsftContainsEh, u"[name] like '*цех*'", {"Цех_1", "Цех-1", "Цех сборки"}},
  };
  for (const Case& c : cases) {
    box->GetDropDownBox()->SetListSourceAutoFilterType(c.type);
    // Called directly with the text, so the filter is built without focusing the box or opening
    // its list.
    box->RefilterDropDownBoxListSource(c.typed);
    EXPECT_EQ(ComboU8(depts_->GetFilter()), ComboU8(c.filter));
    EXPECT_TRUE(depts_->GetFiltered());
    // The expression alone does not prove the matching, so the records that pass are compared as
    // well. Lower case "цех" has to find the three names written with a capital.
    EXPECT_EQ(VisibleNames(), c.names) << ComboU8(c.typed);
  }
  // An empty text takes the filter away and leaves the switch as it was.
  box->RefilterDropDownBoxListSource(String());
  EXPECT_EQ(depts_->GetFilter(), u"");
  EXPECT_TRUE(depts_->GetFiltered());
  EXPECT_EQ(VisibleNames().size(), 10u);
}

TEST_F(LookupComboTest, ListChangedElsewhereShowsTheNewText) {
  auto* box = Make(true);
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия");
  // Edit works on the current record, so the cursor is first put on the department the box shows.
  depts_->Locate(u"id", Variant(2), {});
  depts_->Edit();
  depts_->FieldByName(u"name")->SetAsString(u"Бухгалтерия и финансы");
  depts_->Post();
  // No events are run between Post and this check, so the new text has to be there as soon as Post
  // returns.
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия и финансы");
  depts_->Refresh();
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия и финансы");
  EXPECT_FALSE(box->GetModified()) << "a text shown anew is no edit of the user";
}

// The box reads its list but never steers it: code walking the list, or a grid over it, keeps the
// cursor where it put it, while a changed text still reaches the box.
TEST_F(LookupComboTest, TheListCursorStaysWhereOthersMoveIt) {
  auto* box = Make(true);
  std::vector<int> ids;
  // The limit of 20 ends the loop if something keeps pulling the cursor back. Without it such a
  // failure would hang the test instead of showing a wrong list of ids.
  for (depts_->First(); !depts_->GetEof() && ids.size() < 20; depts_->Next())
    ids.push_back(depts_->FieldByName(u"id")->GetAsInteger());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  depts_->Locate(u"id", Variant(7), {});
  EXPECT_EQ(depts_->FieldByName(u"id")->GetAsInteger(), 7);
  depts_->Refresh();
  EXPECT_EQ(depts_->FieldByName(u"id")->GetAsInteger(), 7);
  // A name changed on another record still shows, and the cursor stays on the edited record.
  depts_->Locate(u"id", Variant(2), {});
  depts_->Edit();
  depts_->FieldByName(u"name")->SetAsString(u"Финансы");
  depts_->Post();
  depts_->Locate(u"id", Variant(9), {});
  // The box's key is 2 while the cursor stands on 9. To show "Финансы" the box needs record 2, yet
  // the cursor must still be on 9 afterwards.
  depts_->Refresh();
  EXPECT_EQ(depts_->FieldByName(u"id")->GetAsInteger(), 9);
  EXPECT_EQ(ComboU8(box->GetText()), "Финансы");
}

TEST_F(LookupComboTest, LookupFieldGivesTheListAndReceivesTheKeyInItsKeyField) {
  // The dataset is closed while its fields are set up and opened again once the lookup field is
  // attached.
  people_->Close();
  for (const Char* name : {u"id", u"dept"}) people_->GetFieldDefs()->Find(name)->CreateField(form_.get());
  auto* deptName = new TStringField(form_.get());
  deptName->SetFieldName(u"dept_name");
  deptName->SetFieldKind(fkLookup);
  deptName->SetLookupDataSet(depts_);
  // The lookup goes from dept to the id in depts_ and returns the name there, so dept 2 reads as
  // "Бухгалтерия".
  deptName->SetKeyFields(u"dept");
  deptName->SetLookupKeyFields(u"id");
  deptName->SetLookupResultField(u"name");
  deptName->SetDataSet(people_);
  people_->Open();
  // Make is of no use here, because it sets the key field, list field and list source, and a box
  // on a lookup field takes these from the field and refuses to have them set.
  auto* box = new TDBLookupComboboxEh(form_.get());
  box->SetParent(form_.get());
  box->SetBounds(10, 10, 200, 24);
  box->SetDataSource(data_);
  box->SetDataField(u"dept_name");
  form_->Show();
  ProcessPendingEvents();
  EXPECT_TRUE(box->GetLookupMode());
  EXPECT_EQ(box->GetKeyField(), u"") << "the key field belongs to the lookup field";
  EXPECT_EQ(box->GetListSource(), nullptr);
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия");
  // If the setter does not throw, FAIL ends the test. Only the database error with exactly this
  // message passes.
  try {
    box->SetKeyField(u"name");
    FAIL() << "the lookup field's settings cannot be changed";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"Property already defined by lookup field");
  }
  Focus(box);
  box->SelectAll();
  // The hyphen decides the match: "Цех" alone would stop at "Цех_1", record 5, while "Цех-" fits
  // only record 6.
  TypeText(box, u"Цех-");
  Focus(other_);
  // The box is bound to dept_name, but the chosen key is stored in dept, the lookup field's key
  // field.
  EXPECT_EQ(people_->FieldByName(u"dept")->GetAsInteger(), 6);
}

TEST_F(LookupComboTest, DropDownIsChosenFromWithKeysAndTheMouse) {
  auto* box = Make(true);
  // More rows are allowed than there are records, so the list has to shrink to the ten it can
  // fill.
  box->GetDropDownBox()->SetRows(20);
  Focus(box);
  box->DropDown(nullptr);
  ASSERT_TRUE(box->GetListVisible());
  TPopupDataGridBoxEh* list = box->GetDataList();
  TPopupInnerDataGridEh* grid = list->GetInnerDataGrid();
  EXPECT_EQ(grid->GetRowCountProp(), 10) << "ten records open ten rows high";
  EXPECT_EQ(ComboU8(list->GetSelectedItem()), "Бухгалтерия");
  EXPECT_GE(list->GetWidth(), box->GetWidth());
  // Keys are sent to the box even while the list is open. They move the list's highlight, and the
  // box's own key stays at 2 until Enter takes the new one.
  SendKey(box, VK_DOWN);
  EXPECT_EQ(list->GetKeyValue().AsInteger(), 3);
  SendKey(box, VK_ESCAPE);
  EXPECT_FALSE(box->GetListVisible());
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 2) << "Escape leaves the key";

  box->DropDown(nullptr);
  SendKey(box, VK_DOWN);
  SendKey(box, VK_RETURN);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 3) << "Enter takes the highlighted record";
  EXPECT_EQ(ComboU8(box->GetText()), "Склад 50%");

  // A press and release on a row takes that row; a release outside the list takes nothing.
  box->DropDown(nullptr);
  // Rows count from 0, so row 4 is the fifth record, whose id is 5.
  const TRect row = grid->CellRect(0, 4, true);
  const TPoint at(row.Left + 5, (row.Top + row.Bottom) / 2);
  SendMouseDown(grid, mbLeft, at);
  SendMouseUp(grid, mbLeft, at);
  EXPECT_FALSE(box->GetListVisible());
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 5);
  // The point from the first opening is used again. All ten rows fit, so the list has no need to
  // scroll and record 5 is still in the same place.
  box->DropDown(nullptr);
  SendMouseDown(grid, mbLeft, at);
  // The press lands on a row, but the release at (-20, -20) is outside the grid. The list closes
  // and the key keeps its value.
  SendMouseUp(grid, mbLeft, TPoint(-20, -20));
  EXPECT_FALSE(box->GetListVisible());
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 5);
  Focus(other_);
  EXPECT_EQ(people_->FieldByName(u"dept")->GetAsInteger(), 5);
}

TEST_F(LookupComboTest, DropDownSettingsReachTheListAndForgetAFreedSource) {
  auto* box = Make(false);
  auto* filtered = new TDataSource(form_.get());
  // This source reads the same dataset as list_, so a filter set through a leftover reference
  // would show up in depts_.
  filtered->SetDataSet(depts_);
  box->GetDropDownBox()->SetListSource(filtered);
  delete filtered;
  EXPECT_EQ(box->GetDropDownBox()->GetListSource(), nullptr);
  // The box still has its own list source. The refilter must not fall back to it when the
  // drop-down has none.
  box->RefilterDropDownBoxListSource(u"Цех");
  EXPECT_EQ(depts_->GetFilter(), u"") << "no source, nothing filtered";

  TColumnDropDownBoxEh* settings = box->GetDropDownBox();
  // The options are an integer with one bit for each option, and a new box has only the column
  // lines on.
  EXPECT_EQ(settings->GetOptions(), 1 << dlgColLinesEh);
  // The new bit is added to the old value, so the default column lines have to survive along with
  // the row lines.
  settings->SetOptions(settings->GetOptions() | (1 << dlgRowLinesEh));
  // The list has not been opened yet, so the setting must reach the inner grid straight away.
  const TDBGridOptions options = box->GetDataList()->GetInnerDataGrid()->GetDBOptions();
  EXPECT_TRUE(options.Contains(dgRowLines));
  EXPECT_TRUE(options.Contains(dgColLines));
}

TEST_F(LookupComboTest, ColumnsMovedInTheOpenListKeepTheirOrderAfterClosing) {
  auto* box = Make(true);
  box->SetListField(u"name;id");
  // The special row's texts are matched to the columns by position: "(нет)" stands under name and
  // "0" under id.
  box->GetDropDownBox()->GetSpecRow()->SetCellsText(u"(нет);0");
  box->GetDropDownBox()->GetSpecRow()->SetVisible(true);
  Focus(box);
  box->DropDown(nullptr);
  TPopupInnerDataGridEh* grid = box->GetDataList()->GetInnerDataGrid();
  // The user drags the name column behind the id column.
  static_cast<TColumnEh*>(grid->GetColumns()->GetItem(0))->SetIndex(1);
  // Moving the column in code is not a drag by the user, so the grid's handler is called by hand
  // with the old and the new index.
  if (grid->OnColumnMoved) grid->OnColumnMoved(grid, 0, 1);
  box->CloseUp(false);
  // Closing copies the grid's column order back into the settings. The list fields, the index of
  // the shown field and the special row's texts must all move together, or the box would show the
  // id in place of the name.
  EXPECT_EQ(ComboU8(box->GetListField()), "id;name");
  EXPECT_EQ(box->GetListFieldIndex(), 1);
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия") << "the shown field is still the name";
  EXPECT_EQ(ComboU8(box->GetDropDownBox()->GetSpecRow()->GetCellsText()), "0;(нет)");
  // The next opening shows the columns in that order.
  box->DropDown(nullptr);
  EXPECT_EQ(ComboU8(static_cast<TColumnEh*>(grid->GetColumns()->GetItem(0))->GetFieldName()), "id");
  box->CloseUp(false);
}

TEST_F(LookupComboTest, SpecialRowAboveTheListIsChosenLikeARecord) {
  auto* box = Make(true);
  TSpecRowEh* spec = box->GetDropDownBox()->GetSpecRow();
  spec->SetCellsText(u"(не выбрано)");
  // No department has the id -1, so this key can only have come from the special row.
  spec->SetValue(Variant(-1));
  spec->SetVisible(true);
  Focus(box);
  box->DropDown(nullptr);
  TPopupInnerDataGridEh* grid = box->GetDataList()->GetInnerDataGrid();
  // While the special row is visible it takes row 0 of the grid and the records follow below it.
  const TRect specCell = grid->CellRect(0, 0, true);
  const TPoint at(specCell.Left + 5, (specCell.Top + specCell.Bottom) / 2);
  ASSERT_TRUE(grid->SpecRowAt(at.X, at.Y));
  SendMouseDown(grid, mbLeft, at);
  SendMouseUp(grid, mbLeft, at);
  EXPECT_FALSE(box->GetListVisible());
  EXPECT_EQ(box->GetKeyValue().AsInteger(), -1);
  EXPECT_EQ(ComboU8(box->GetText()), "(не выбрано)");
  // From the keyboard: Down from the special row reaches the first record, Up goes back to it.
  box->DropDown(nullptr);
  SendKey(box, VK_DOWN);
  // The key -1 opens the list on the special row, so one Down reaches record 1.
  EXPECT_EQ(box->GetDataList()->GetKeyValue().AsInteger(), 1);
  SendKey(box, VK_UP);
  SendKey(box, VK_RETURN);
  EXPECT_EQ(box->GetKeyValue().AsInteger(), -1);
  Focus(other_);
  // The special row's value is written to the field like any other key, although no department has
  // it.
  EXPECT_EQ(people_->FieldByName(u"dept")->GetAsInteger(), -1);
}

}  // namespace

namespace {

TEST_F(LookupComboTest, ListResizedByItsGripOpensWithThatSizeNextTime) {
  auto* box = Make(true);
  box->GetDropDownBox()->SetRows(4);
  box->GetDropDownBox()->SetSizable(true);
  Focus(box);
  box->DropDown(nullptr);
  TPopupDataGridBoxEh* list = box->GetDataList();
  TPopupInnerDataGridEh* grid = list->GetInnerDataGrid();
  ASSERT_EQ(grid->GetRowCountProp(), 4);
  // Only a drag of the grip may set this flag. If opening set it too, closing would overwrite the
  // configured size.
  EXPECT_FALSE(grid->GetSizeGripResized()) << "opening is no resize of the user";
  ASSERT_EQ(grid->GetSizeGripPostion(), sgpBottomRight) << "opened below and to the right";
  TControl* grip = grid->GetCornerScrollBarPanelControl();
  ASSERT_TRUE(grip->GetVisible());
  const Integer rowHeight = grid->GetDataRowHeight();
  const Integer oldWidth = list->GetWidth();
  const TPoint from(grip->GetWidth() / 2, grip->GetHeight() / 2);
  // Three rows and a half lower: the list keeps whole rows.
  SendDrag(grip, from, grip, TPoint(from.X + 40, from.Y + 3 * rowHeight + rowHeight / 2));
  EXPECT_TRUE(grid->GetSizeGripResized());
  // Four rows plus three and a half make seven and a half, and the half row is dropped.
  EXPECT_EQ(grid->GetRowCountProp(), 7);
  // The width is not rounded as the height is. It follows the drag to the pixel.
  EXPECT_EQ(list->GetWidth(), oldWidth + 40);
  SendKey(box, VK_ESCAPE);
  // Escape gives up the choice of a record but not the new size, which goes into the drop-down's
  // settings.
  EXPECT_EQ(box->GetDropDownBox()->GetRows(), 7);
  EXPECT_EQ(box->GetDropDownBox()->GetWidth(), oldWidth + 40);

  box->DropDown(nullptr);
  EXPECT_EQ(grid->GetRowCountProp(), 7) << "the remembered size is used again";
  EXPECT_EQ(list->GetWidth(), oldWidth + 40);
  // Dragged up and left past its corner, the list keeps one row and room for its scroll bar.
  const TPoint corner(grip->GetWidth() / 2, grip->GetHeight() / 2);
  // The drag goes much further than the list is large, so both lower limits are reached at once.
  SendDrag(grip, corner, grip, TPoint(corner.X - 1000, corner.Y - 1000));
  EXPECT_EQ(grid->GetRowCountProp(), 1);
  EXPECT_GE(grid->GetWidth(), 2 * GetSystemMetrics(SM_CXVSCROLL));
  SendKey(box, VK_ESCAPE);
  EXPECT_EQ(box->GetDropDownBox()->GetRows(), 1);

  box->DropDown(nullptr);
  SendKey(box, VK_ESCAPE);
  EXPECT_EQ(box->GetDropDownBox()->GetRows(), 1) << "closing without a resize keeps the settings";
}

TEST_F(LookupComboTest, ListOpenedAboveItsBoxHasItsGripInATopCorner) {
  auto* box = Make(true);
  box->GetDropDownBox()->SetSizable(true);
  // The box at the bottom of the screen's work area: the list has no room below it.
  const TRect work = Screen->WorkAreaOfRect(TRect(0, 0, 10, 10));
  // The form's bottom edge is put on the bottom of the work area and the box at the bottom of the
  // form, which forces the list to open upwards.
  form_->SetBounds(0, work.Bottom - form_->GetHeight(), form_->GetWidth(), form_->GetHeight());
  box->SetTop(form_->GetClientHeight() - box->GetHeight());
  ProcessPendingEvents();
  Focus(box);
  box->DropDown(nullptr);
  TPopupDataGridBoxEh* list = box->GetDataList();
  ASSERT_LT(list->GetTop(), box->ClientToScreen(TPoint(0, 0)).Y) << "the list stands above the box";
  // The grip sits at the corner away from the box, because the edge next to the box stays where it
  // is while the list is resized.
  EXPECT_EQ(list->GetInnerDataGrid()->GetSizeGripPostion(), sgpTopRight);
  SendKey(box, VK_ESCAPE);
  // A list that may not be resized shows no grip, wherever it opens.
  box->GetDropDownBox()->SetSizable(false);
  box->DropDown(nullptr);
  TPopupInnerDataGridEh* grid = list->GetInnerDataGrid();
  EXPECT_EQ(grid->GetSizeGripPostion(), sgpBottomRight);
  // The position alone does not tell whether there is a grip, so its activity is checked
  // separately.
  EXPECT_FALSE(grid->GetCornerScrollBarPanelControl()->IsGripActive());
}

// The box's alignment of its list reads as the box: right to left the list hangs from the box's right
// edge, and a list aligned right from its left edge.
TEST_F(LookupComboTest, RightToLeftTheListHangsFromTheMirroredEdge) {
  auto* box = Make(true);
  // The box is 200 wide. A list of 300 cannot line up with both of its edges, so each case has
  // only one possible answer.
  box->GetDropDownBox()->SetWidth(300);
  struct Case {
    bool rtl;
    TDropDownAlign align;
    bool rightEdges;
  };
  // The right edges meet when exactly one of the two holds: right to left, or aligned right. With
  // both, the mirroring turns the alignment round and the left edges meet again.
  const Case cases[] = {
      {false, daLeft, false}, {false, daRight, true}, {true, daLeft, true}, {true, daRight, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rtl ? "right to left, " : "left to right, ") +
                 (c.align == daLeft ? "aligned left" : "aligned right"));
    box->SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
    box->GetDropDownBox()->SetAlign(c.align);
    // In the middle of the screen the list has room on either side, so its place follows from the
    // alignment and not from a screen edge.
    CentreOnScreen(box);
    Focus(box);
    box->DropDown(nullptr);
    ASSERT_TRUE(box->GetListVisible());
    const TRect under = ScreenBoundsOf(box), list = ScreenBoundsOf(box->GetDataList());
    ASSERT_GT(list.Width(), under.Width());
    if (c.rightEdges)
      EXPECT_EQ(list.Right, under.Right);
    else
      EXPECT_EQ(list.Left, under.Left);
    EXPECT_EQ(list.Top, under.Bottom);
    SendKey(box, VK_ESCAPE);
  }
}

// Focused, the list link reads the drop-down's own list source; a key that list lacks still shows the
// text the box's own list gives it.
TEST_F(LookupComboTest, FocusedBoxOverANarrowerDropDownListShowsTheOwnListsText) {
  // This list holds only record 1, so key 3 exists in the box's own list but not here.
  auto* narrow = new TTestDataSet(form_.get());
  narrow->GetFieldDefs()->Add(u"id", ftInteger);
  narrow->GetFieldDefs()->Add(u"name", ftString, 40);
  narrow->AddRow({Variant(1), Variant(u"Abc")});
  narrow->Open();
  auto* narrowSource = new TDataSource(form_.get());
  narrowSource->SetDataSet(narrow);
  auto* box = Make(false);
  box->GetDropDownBox()->SetListSource(narrowSource);
  // The key is set before the box has the focus, so focusing must switch the list over without
  // losing the text already shown.
  box->SetKeyValue(Variant(3));
  Focus(box);
  EXPECT_TRUE(box->UsesDropDownBoxListSource());
  EXPECT_EQ(ComboU8(box->GetText()), "Склад 50%");
  box->SetKeyValue(Variant(1));
  EXPECT_EQ(ComboU8(box->GetText()), "Abc");
  Focus(other_);
  // The drop-down's source is read only while the box has the focus.
  EXPECT_FALSE(box->UsesDropDownBoxListSource());
}

TEST_F(LookupComboTest, KeysFitTheirFieldsAndAreFoundInAGivenSource) {
  auto* box = Make(false);
  TFieldsArrEh two{depts_->FieldByName(u"id"), depts_->FieldByName(u"name")};
  TFieldsArrEh one{depts_->FieldByName(u"id")};
  // One key field takes a single value, null included. Several fields need an array with exactly
  // one element for each, so for two fields a bare 5, an array of one and an array of three are
  // all refused.
  const struct {
    const TFieldsArrEh* fields;
    Variant value;
    bool fits;
  } cases[] = {
      {&one, Variant(5), true},
      {&one, Variant::Null(), true},
      {&two, Variant(5), false},
      {&two, VarArrayOf({Variant(5), Variant(u"Цех_1")}), true},
      {&two, VarArrayOf({Variant(5)}), false},
      {&two, VarArrayOf({Variant(5), Variant(u"x"), Variant(1)}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(box->KeyValueFitsKeyFields(*c.fields, c.value), c.fits);

  box->SetKeyValue(Variant(4));
  // Moves the cursor off the wanted record, so that finding key 4 really has to move it.
  depts_->First();
  EXPECT_TRUE(box->LocateKeyInSource(list_));
  EXPECT_EQ(depts_->FieldByName(u"id")->GetAsInteger(), 4);
  // A missing source, a key without a record and a null key all give false and not an error.
  EXPECT_FALSE(box->LocateKeyInSource(nullptr));
  box->SetKeyValue(Variant(42));
  EXPECT_FALSE(box->LocateKeyInSource(list_));
  box->SetKeyValue(Variant::Null());
  EXPECT_FALSE(box->LocateKeyInSource(list_));
}

// The box's drop-down events are the handlers of the drop-down's grid.
TEST_F(LookupComboTest, DropDownBoxEventsReachTheInnerGrid) {
  auto* box = Make(false);
  // Both handlers raise the same counter, so 2 at the end means each was called once.
  int titles = 0;
  box->OnDropDownBoxTitleBtnClick = [&](TObject*, Integer, TColumnEh*) { ++titles; };
  box->OnDropDownBoxSortMarkingChanged = [&](TObject*) { ++titles; };
  TPopupInnerDataGridEh* grid = box->GetDataList()->GetInnerDataGrid();
  // Asserted first, so a handler that was not passed on ends the test here instead of being called
  // while empty.
  ASSERT_TRUE(grid->OnTitleBtnClick);
  grid->OnTitleBtnClick(grid, 0, nullptr);
  ASSERT_TRUE(grid->OnSortMarkingChanged);
  grid->OnSortMarkingChanged(grid);
  EXPECT_EQ(titles, 2);
}

TEST_F(LookupComboTest, PublishedSettingsSurviveAFormResource) {
  // Reading the form creates components by class name, so the data source's class has to be
  // registered first.
  RegisterClass(TDataSource::StaticClass());
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* listSource = new TDataSource(&source);
  // The list source is stored as a reference by name, so it needs a name to be found again when
  // the form is read.
  listSource->SetName(u"Depts");
  auto* box = new TDBLookupComboboxEh(&source);
  box->SetName(u"Box");
  box->SetParent(&source);
  box->SetKeyField(u"id");
  box->SetListField(u"name;id");
  box->SetListFieldIndex(1);
  box->SetListSource(listSource);
  box->SetStyle(csDropDownEh);
  box->SetCaseInsensitiveTextSearch(false);
  box->SetFlat(true);
  box->GetDropDownBox()->SetRows(12);
  box->GetDropDownBox()->SetShowTitles(true);
  box->GetDropDownBox()->SetSizable(true);
  box->GetDropDownBox()->SetListSourceAutoFilterType(lsftContainsEh);
  box->GetDropDownBox()->GetSpecRow()->SetVisible(true);
  box->GetDropDownBox()->GetSpecRow()->SetCellsText(u"нет");
  // The settings that live in the list's inner grid.
  box->GetDropDownBox()->SetOptions((1 << dlgColumnResizeEh) | (1 << dlgRowLinesEh));
  box->GetDropDownBox()->SetSortLocal(true);
  box->GetDropDownBox()->GetColumnDefValues()->SetEndEllipsis(true);
  TGridAxisBarsEh* listColumns = box->GetDropDownBox()->GetColumns();
  // The drop-down's columns are the inner grid's own collection and not a copy, so what is added
  // below belongs to the list itself.
  ASSERT_EQ(listColumns, box->GetDataList()->GetInnerDataGrid()->GetAxisBars());
  // Emptied first, so the copy can be checked for exactly one column.
  listColumns->Clear();
  listColumns->Add()->SetFieldName(u"name");
  listColumns->GetAxisBar(0)->GetTitle()->SetCaption(u"Отдел");
  ASSERT_EQ(listColumns->GetState(), csCustomized);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  // Writing leaves the position at the end of the stream, and reading has to start from the
  // beginning.
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TDBLookupComboboxEh*>(copy.FindComponent(u"Box"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetKeyField(), u"id");
  EXPECT_EQ(read->GetListField(), u"name;id");
  EXPECT_EQ(read->GetListFieldIndex(), 1);
  // The reference must lead to the copy's own Depts and not to the one on the source form, which
  // is still alive here.
  EXPECT_EQ(read->GetListSource(), copy.FindComponent(u"Depts"));
  EXPECT_EQ(read->GetStyle(), csDropDownEh);
  EXPECT_FALSE(read->GetCaseInsensitiveTextSearch());
  EXPECT_TRUE(read->GetFlat());
  TLookupComboboxDropDownBoxEh* box2 = read->GetDropDownBox();
  EXPECT_EQ(box2->GetRows(), 12);
  EXPECT_TRUE(box2->GetShowTitles());
  EXPECT_TRUE(box2->GetSizable());
  EXPECT_EQ(box2->GetListSourceAutoFilterType(), lsftContainsEh);
  EXPECT_TRUE(box2->GetSpecRow()->GetVisible());
  EXPECT_EQ(box2->GetSpecRow()->GetCellsText(), u"нет");
  TPopupInnerDataGridEh* listGrid = read->GetDataList()->GetInnerDataGrid();
  // The bits were set as an integer through the drop-down and are compared here as the grid's set
  // of options.
  EXPECT_EQ(listGrid->GetOptions(), (TDBLookupGridEhOptions{dlgColumnResizeEh, dlgRowLinesEh}));
  EXPECT_TRUE(listGrid->GetSortLocal());
  EXPECT_TRUE(listGrid->GetAxisBarDefValues()->GetEndEllipsis());
  ASSERT_EQ(listGrid->GetAxisBars()->GetCount(), 1);
  EXPECT_EQ(listGrid->GetAxisBars()->GetAxisBar(0)->GetFieldName(), u"name");
  EXPECT_EQ(listGrid->GetAxisBars()->GetAxisBar(0)->GetTitle()->GetCaption(), u"Отдел");
}

// A copy painted for another record (as a control grid paints it) shows that record's text, while the
// box keeps its own key; a plain edit's copy shows its field's text in the box's letter case.
TEST_F(LookupComboTest, CopyPaintedForAnotherRecordShowsThatRecordsText) {
  people_->Append();
  people_->FieldByName(u"id")->SetAsInteger(101);
  people_->FieldByName(u"dept")->SetAsInteger(7);
  people_->Post();
  // Appending left the cursor on record 101, so it goes back to the one with department 2 before
  // the box is made.
  people_->First();
  auto* box = Make(true);
  EXPECT_EQ(ComboU8(box->GetText()), "Бухгалтерия");
  box->SetControlState(box->GetControlState() << csPaintCopy);
  // With the controls disabled the box is not told that the cursor moves. Its key stays 2 while
  // the copy's text is taken from the current record, whose department 7 is "O'Neil".
  people_->DisableControls();
  people_->Last();
  EXPECT_EQ(ComboU8(box->GetDisplayTextForPaintCopy()), "O'Neil");
  EXPECT_EQ(box->GetKeyValue().AsInteger(), 2);
  // The cursor returns before the controls are enabled again, so the box wakes up on the record it
  // was showing.
  people_->First();
  people_->EnableControls();

  auto* edit = new TDBEditEh(form_.get());
  edit->SetParent(form_.get());
  edit->SetCharCase(ecUpperCase);
  edit->SetDataSource(list_);
  edit->SetDataField(u"name");
  edit->SetControlState(edit->GetControlState() << csPaintCopy);
  ASSERT_TRUE(depts_->Locate(u"id", Variant(7), {}));
  ASSERT_NE(edit->GetField(), nullptr);
  // The stored name is "O'Neil". The upper case comes from the edit's CharCase and is applied to
  // the painted copy as well.
  EXPECT_EQ(ComboU8(edit->GetDisplayTextForPaintCopy()), "O'NEIL");
}

}  // namespace
