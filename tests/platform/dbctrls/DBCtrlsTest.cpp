// The data-aware text, edit and lookup combo box over the array-backed test dataset: what they show,
// how the user's typing and choices reach the fields, and how bad input is refused.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/classes/Streams.h"
#include "platform/classes/StringList.h"
#include "platform/controls/Forms.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Strings.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Each test gets a fresh form that owns both datasets, both data sources and the controls under
// test. Worker rows flow from table through source to the bound controls, and department rows from
// departments through listSource to the lookup's list. The two sides meet where a test binds the
// lookup to id_department, whose values are department ids.
class DBCtrlsTest : public ::testing::Test {
 protected:
  // The order matters: fields are defined before the rows, because AddRow takes its values in
  // field order, and the dataset is opened last, which leaves its first row current. The expected
  // texts rely on that row being Иванов with department 2.
  void SetUp() override {
    InitTestApplication();
    form = new TForm(nullptr, 0);
    form->AfterConstruction();
    form->SetBounds(0, 0, 400, 300);

    // The edited table: workers with a department key.
    table = new TTestDataSet(form);
    table->GetFieldDefs()->Add(u"id", ftInteger);
    table->GetFieldDefs()->Add(u"name", ftString, 20);
    table->GetFieldDefs()->Add(u"id_department", ftInteger);
    table->AddRow({1, u"Иванов", 2});
    table->AddRow({2, u"Петров", Null()});
    table->AddRow({3, u"Сидоров", 3});
    source = new TDataSource(form);
    source->SetDataSet(table);
    table->Open();

    // The list of departments.
    departments = new TTestDataSet(form);
    departments->GetFieldDefs()->Add(u"id", ftInteger);
    departments->GetFieldDefs()->Add(u"s_caption", ftString, 30);
    departments->GetFieldDefs()->Add(u"code", ftString, 5);
    departments->AddRow({1, u"Склад", u"SK"});
    departments->AddRow({2, u"Цех", u"CH"});
    departments->AddRow({3, u"Офис", u"OF"});
    // Офис and Охрана begin with the same letter, so a typed search needs a second character to
    // tell them apart.
    departments->AddRow({4, u"Охрана", u"OX"});
    listSource = new TDataSource(form);
    listSource->SetDataSet(departments);
    departments->Open();

    other = new TEdit(form);
    other->SetParent(form);
    form->Show();
    ProcessPendingEvents();
    // Focus is parked on an edit bound to nothing, so a later Focus() on the tested control is a
    // real entry, and leaving it has somewhere to go.
    other->SetFocus();
    ProcessPendingEvents();
  }
  // The form owns the components created with it as owner, so deleting it frees them too; the raw
  // pointers below must not be deleted separately.
  void TearDown() override { delete form; }

  // The table is already open here, so binding alone has to bring the current row's value into the
  // edit. The pending events run before returning, so the caller sees a settled control.
  TDBEdit* MakeEdit(const String& field) {
    auto* edit = new TDBEdit(form);
    edit->SetParent(form);
    edit->SetTop(40);
    edit->SetDataSource(source);
    edit->SetDataField(field);
    ProcessPendingEvents();
    return edit;
  }
  // Sets up only the list side, that is, where the texts and keys come from. Until a test also
  // gives the box a data source and data field, the key lives in the box and the worker table is
  // not touched.
  TDBLookupComboBox* MakeLookup() {
    auto* box = new TDBLookupComboBox(form);
    box->SetParent(form);
    box->SetTop(80);
    box->SetListSource(listSource);
    box->SetKeyField(u"id");
    box->SetListField(u"s_caption");
    box->OnCloseUp = [this](TObject*) { ++closeUps; };
    ProcessPendingEvents();
    return box;
  }
  void Focus(TWinControl* control) {
    control->SetFocus();
    ProcessPendingEvents();
  }

  TForm* form = nullptr;
  TTestDataSet* table = nullptr;
  TTestDataSet* departments = nullptr;
  TDataSource* source = nullptr;
  TDataSource* listSource = nullptr;
  TEdit* other = nullptr;
  // Counts OnCloseUp for boxes made by MakeLookup, whether the list was closed by a choice or by
  // Esc.
  int closeUps = 0;
};

// Nothing refreshes the caption by hand: the dataset's moves and its closing must reach the
// control by themselves.
TEST_F(DBCtrlsTest, DBTextFollowsTheCursor) {
  auto* text = new TDBText(form);
  text->SetParent(form);
  text->SetDataSource(source);
  text->SetDataField(u"name");
  EXPECT_EQ(text->GetCaption(), u"Иванов");
  EXPECT_EQ(text->GetWidth(), 65);  // no automatic size: the caption does not resize it
  table->Next();
  EXPECT_EQ(text->GetCaption(), u"Петров");
  table->Last();
  EXPECT_EQ(text->GetCaption(), u"Сидоров");
  table->Close();
  EXPECT_EQ(text->GetCaption(), u"");
  // The message returns the link as a plain number, hence the cast. The field name outlives the
  // closing of the dataset, so reopening can bind again.
  EXPECT_EQ(reinterpret_cast<TFieldDataLink*>(text->Perform(CM_GETDATALINK))->GetFieldName(), u"name");
}

TEST_F(DBCtrlsTest, DBEditShowsTheFieldAndPostsWhatIsTyped) {
  TDBEdit* edit = MakeEdit(u"name");
  EXPECT_EQ(edit->GetText(), u"Иванов");
  // The limit is the size given to the name field in SetUp, taken over by binding.
  EXPECT_EQ(edit->GetMaxLength(), 20);
  Focus(edit);
  EXPECT_EQ(table->GetState(), dsBrowse);
  // With everything selected, the first typed character replaces the old name instead of adding to
  // it.
  edit->SelectAll();
  TypeText(edit, u"Кузнецов");
  EXPECT_EQ(table->GetState(), dsEdit);
  // Not yet in the field: the dataset asks for it when it posts.
  EXPECT_EQ(table->FieldByName(u"name")->GetAsString(), u"Иванов");
  table->Post();
  EXPECT_EQ(table->GetState(), dsBrowse);
  EXPECT_EQ(table->FieldByName(u"name")->GetAsString(), u"Кузнецов");
  // Row reads the dataset's stored values directly, so this proves that the post reached the
  // storage and not just the record being edited.
  EXPECT_EQ(table->Row(0)[1], Variant(u"Кузнецов"));
  table->Next();
  EXPECT_EQ(edit->GetText(), u"Петров");
}

// Leaving the edit moves its text into the field but does not post. The dataset therefore stays in
// dsEdit, and Cancel can still bring the old name back to both field and edit.
TEST_F(DBCtrlsTest, DBEditWritesTheFieldOnExit) {
  TDBEdit* edit = MakeEdit(u"name");
  Focus(edit);
  edit->SelectAll();
  TypeText(edit, u"Новиков");
  Focus(other);
  EXPECT_EQ(table->GetState(), dsEdit);
  EXPECT_EQ(table->FieldByName(u"name")->GetAsString(), u"Новиков");
  table->Cancel();
  EXPECT_EQ(edit->GetText(), u"Иванов");
}

TEST_F(DBCtrlsTest, EscTakesBackTheTypingAndTheRecordStays) {
  TDBEdit* edit = MakeEdit(u"name");
  Focus(edit);
  edit->SelectAll();
  TypeText(edit, u"Ошибка");
  SendKey(edit, VK_ESCAPE);
  EXPECT_EQ(edit->GetText(), u"Иванов");
  EXPECT_TRUE(form->GetVisible());
  // A post after Esc must not bring the abandoned text back.
  table->Post();
  EXPECT_EQ(table->FieldByName(u"name")->GetAsString(), u"Иванов");
}

// Bad input is stopped at two levels. A letter is refused as a single character, while "1-2" is
// made of characters an integer may contain and fails only when the whole text is converted. That
// happens inside Post, before the row is stored, so the row keeps 2 and the dataset stays in
// dsEdit.
TEST_F(DBCtrlsTest, BadNumberRaisesTheFieldsErrorAndKeepsTheRecord) {
  TDBEdit* edit = MakeEdit(u"id_department");
  Focus(edit);
  edit->SelectAll();
  // Letters are refused by the field as they are typed.
  TypeText(edit, u"x");
  // The refused key also leaves the selected text alone: "2" is not deleted to make room for it.
  EXPECT_EQ(edit->GetText(), u"2");
  edit->SelectAll();
  TypeText(edit, u"1-2");
  EXPECT_THROW(table->Post(), EDatabaseError);
  EXPECT_EQ(table->GetState(), dsEdit);
  EXPECT_EQ(table->Row(0)[2], Variant(2));
  // Leaving raises the same error and the edit keeps the focus.
  String seen;
  // The exit error is raised while a focus change is handled, so it is reported to the
  // application's handler and not thrown into the test. The lambda refers to the local string, so
  // it must be removed before the test ends.
  Application->OnException = [&](TObject*, Exception* e) { seen = e->Message(); };
  other->SetFocus();
  ProcessPendingEvents();
  Application->OnException = TExceptionEvent();
  EXPECT_FALSE(seen.empty());
  EXPECT_TRUE(edit->Focused());
  table->Cancel();
  EXPECT_EQ(table->Row(0)[2], Variant(2));
  EXPECT_EQ(edit->GetText(), u"2");
}

TEST_F(DBCtrlsTest, DBEditTakesTheFieldsMaskAndReadOnly) {
  // The mask is put on the field before the edit exists, so binding has to pick it up.
  table->FieldByName(u"name")->SetEditMask(u">LLLLLL;0;_");
  TDBEdit* edit = MakeEdit(u"name");
  EXPECT_EQ(edit->GetEditMask(), u">LLLLLL;0;_");
  // SetReadOnly only stores a flag and notifies nobody; the dataset is closed and reopened so that
  // the linked edit meets the new state. The typed letters would fit the mask, which leaves the
  // read-only dataset as the reason they are refused.
  table->SetReadOnly(true);
  table->Close();
  table->Open();
  Focus(edit);
  TypeText(edit, u"abc");
  EXPECT_EQ(table->GetState(), dsBrowse);
  EXPECT_EQ(table->FieldByName(u"name")->GetAsString(), u"Иванов");
}

// The box holds the key, and the text is found from it in the list. An unknown key and a null key
// both show an empty text, so only GetKeyValue tells them apart: after -1 it returns -1, after
// Null it returns null.
TEST_F(DBCtrlsTest, LookupKeyValueFromCodeShowsTheListText) {
  TDBLookupComboBox* box = MakeLookup();
  EXPECT_TRUE(VarIsNull(box->GetKeyValue()));
  EXPECT_EQ(box->GetText(), u"");
  box->SetKeyValue(2);
  EXPECT_EQ(box->GetText(), u"Цех");
  EXPECT_EQ(box->GetKeyValue(), Variant(2));
  // A key no row has shows nothing and is kept for the code to read back.
  box->SetKeyValue(-1);
  EXPECT_EQ(box->GetText(), u"");
  EXPECT_EQ(box->GetKeyValue(), Variant(-1));
  box->SetKeyValue(3);
  EXPECT_EQ(box->GetText(), u"Офис");
  box->SetKeyValue(Null());
  EXPECT_EQ(box->GetText(), u"");
  EXPECT_TRUE(VarIsNull(box->GetKeyValue()));
  // The list opened later shows the key set before.
  departments->Close();
  // With the list closed there is no row to take a text from, but the key is held and resolved
  // when the list opens.
  box->SetKeyValue(1);
  EXPECT_EQ(box->GetText(), u"");
  departments->Open();
  EXPECT_EQ(box->GetText(), u"Склад");
}

// The highlight in the open list is separate from the key. It starts at index 0, the row of key 1;
// two Downs bring it to index 2, and Enter makes that row's id, 3, the key.
TEST_F(DBCtrlsTest, LookupKeyboardChoosesFromTheDropDown) {
  TDBLookupComboBox* box = MakeLookup();
  box->SetKeyValue(1);
  Focus(box);
  SendKey(box, VK_DOWN, {ssAlt});
  ASSERT_TRUE(box->GetDroppedDown());
  EXPECT_EQ(box->GetDropDownCount(), 4);
  EXPECT_EQ(box->GetDropDownIndex(), 0);
  SendKey(box, VK_DOWN);
  SendKey(box, VK_DOWN);
  EXPECT_EQ(box->GetKeyValue(), Variant(1));  // nothing chosen until Enter
  SendKey(box, VK_RETURN);
  EXPECT_FALSE(box->GetDroppedDown());
  EXPECT_EQ(box->GetKeyValue(), Variant(3));
  EXPECT_EQ(box->GetText(), u"Офис");
  EXPECT_EQ(closeUps, 1);
  EXPECT_TRUE(form->GetVisible());
  // Esc closes without choosing; F4 opens too.
  SendKey(box, VK_F4);
  ASSERT_TRUE(box->GetDroppedDown());
  // Up moves the highlight from department 3 to 2, and Esc drops that move, so the key stays 3.
  // OnCloseUp still fires, which makes the count 2.
  SendKey(box, VK_UP);
  SendKey(box, VK_ESCAPE);
  EXPECT_FALSE(box->GetDroppedDown());
  EXPECT_EQ(box->GetKeyValue(), Variant(3));
  EXPECT_EQ(closeUps, 2);
}

// Typed characters add up to a prefix, compared without regard to case. "о" stops at the first
// match, Офис with id 3; "ох" no longer fits it and moves on to Охрана with id 4. OnClick fires
// once for each of the two changes.
TEST_F(DBCtrlsTest, LookupTypingSearchesTheListField) {
  TDBLookupComboBox* box = MakeLookup();
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  Focus(box);
  SendChar(box, u'о');
  EXPECT_EQ(box->GetKeyValue(), Variant(3));
  SendChar(box, u'х');
  EXPECT_EQ(box->GetText(), u"Охрана");
  EXPECT_EQ(box->GetKeyValue(), Variant(4));
  EXPECT_EQ(clicks, 2);
  // Closed, the arrows step to the neighbouring rows.
  SendKey(box, VK_UP);
  EXPECT_EQ(box->GetKeyValue(), Variant(3));
}

// The key is a shortcut value, here Delete without modifiers. The box is not bound, so the null
// stays in the box itself.
TEST_F(DBCtrlsTest, LookupNullValueKeyClearsTheKey) {
  TDBLookupComboBox* box = MakeLookup();
  box->SetNullValueKey(ShortCut(VK_DELETE, {}));
  box->SetKeyValue(2);
  Focus(box);
  SendKey(box, VK_DELETE);
  EXPECT_TRUE(VarIsNull(box->GetKeyValue()));
  EXPECT_EQ(box->GetText(), u"");
}

// Reading: department 2 shows Цех, and the second worker's null shows nothing. Writing: End
// highlights the last department and Enter puts its id, 4, into the field at once, without waiting
// for exit or Post as typed text does. The stored row changes only with Post.
TEST_F(DBCtrlsTest, BoundLookupFollowsAndWritesTheDataField) {
  TDBLookupComboBox* box = MakeLookup();
  box->SetDataSource(source);
  box->SetDataField(u"id_department");
  EXPECT_EQ(box->GetText(), u"Цех");
  table->Next();
  EXPECT_TRUE(VarIsNull(box->GetKeyValue()));
  EXPECT_EQ(box->GetText(), u"");
  Focus(box);
  SendKey(box, VK_DOWN, {ssAlt});
  SendKey(box, VK_END);
  SendKey(box, VK_RETURN);
  EXPECT_EQ(table->GetState(), dsEdit);
  EXPECT_EQ(table->FieldByName(u"id_department")->GetAsInteger(), 4);
  EXPECT_EQ(box->GetText(), u"Охрана");
  table->Post();
  EXPECT_EQ(table->Row(1)[2], Variant(4));
}

TEST_F(DBCtrlsTest, LookupShowsSeveralListFields) {
  TDBLookupComboBox* box = MakeLookup();
  box->SetListField(u"s_caption;code");
  // The index counts from 0, so 1 makes the closed box show the code field. The dropped list still
  // shows both fields, joined by two spaces.
  box->SetListFieldIndex(1);
  box->SetKeyValue(2);
  EXPECT_EQ(box->GetText(), u"CH");
  box->DropDown();
  EXPECT_EQ(box->GetDropDownItemText(1), u"Цех  CH");
  box->CloseUp(false);
  EXPECT_THROW(box->SetListField(u"missing"), EDatabaseError);
}

TEST_F(DBCtrlsTest, TheDroppedListDrawsInTheBoxsFont) {
  TDBLookupComboBox* box = MakeLookup();
  box->GetFont()->SetName(u"Liberation Serif");
  // A negative height gives the character height itself, so -19 is expected back as 19.
  box->GetFont()->SetHeight(-19);
  Focus(box);
  box->DropDown();
  ProcessPendingEvents();
  EXPECT_EQ(OpenPopupFont(), u"Liberation Serif 19");
  box->CloseUp(false);
}

// The field knows no control directly; the request has to travel through the data link to the edit
// bound to it.
TEST_F(DBCtrlsTest, FieldFocusRequestReachesItsEdit) {
  TDBEdit* edit = MakeEdit(u"name");
  EXPECT_FALSE(edit->Focused());
  table->FieldByName(u"name")->FocusControl();
  ProcessPendingEvents();
  EXPECT_TRUE(edit->Focused());
}

// Destroying the box must drop its open list without reporting a close-up and without closing the
// departments dataset, which it only uses. The box leaves its owner when destroyed, so TearDown
// does not free it again.
TEST_F(DBCtrlsTest, LookupFreedWhileDroppedDownDoesNotCallBack) {
  TDBLookupComboBox* box = MakeLookup();
  Focus(box);
  box->DropDown();
  ASSERT_TRUE(box->GetDroppedDown());
  delete box;
  ProcessPendingEvents();
  EXPECT_EQ(closeUps, 0);
  EXPECT_TRUE(departments->GetActive());
}

// Form loading finds classes by name, so a control missing from the registry could not be created
// from a resource.
TEST_F(DBCtrlsTest, DataControlsAreRegisteredForFormResources) {
  EXPECT_EQ(FindClass(u"TDBEdit"), TDBEdit::StaticClass());
  EXPECT_EQ(FindClass(u"TDBText"), TDBText::StaticClass());
  EXPECT_EQ(FindClass(u"TDBLookupComboBox"), TDBLookupComboBox::StaticClass());
  EXPECT_EQ(FindClass(u"TMaskEdit"), TMaskEdit::StaticClass());
}

}  // namespace

namespace {

// The resource names no data source, so the data controls load unbound and must keep their field
// names as plain strings. The class name in the first line has to match the registered class and
// resource name below.
const char kEditForm[] = R"(object EditResourceForm: TEditResourceForm
  Caption = 'Редактирование'
  object MaskEdit1: TMaskEdit
    Left = 8
    Top = 8
    EditMask = '!99.99.9999;1;_'
    Text = '01.02.2003'
  end
  object Memo1: TMemo
    Top = 40
    Lines.Strings = (
      'первая'
      'вторая')
    ScrollBars = ssVertical
    WantReturns = False
  end
  object DBEdit1: TDBEdit
    Top = 140
    DataField = 'name'
    CharCase = ecUpperCase
  end
  object LCB_department: TDBLookupComboBox
    Top = 170
    KeyField = 'id'
    ListField = 's_caption'
    DropDownRows = 12
  end
end
)";

// Declares no fields for its controls; the test finds them by name with FindComponent.
class TEditResourceForm : public TForm {
  KIV_CLASS(TEditResourceForm, TForm)
 public:
  explicit TEditResourceForm(TComponent* owner) : TForm(owner) {}
};

// The constant exists so that the lambda runs during static initialization, before the tests
// start. The length comes from strlen and so leaves out the terminating zero.
const bool kResourceRegistered = [] {
  RegisterClass(TEditResourceForm::StaticClass());
  RegisterResource(u"TEditResourceForm", reinterpret_cast<const Byte*>(kEditForm), std::strlen(kEditForm));
  return true;
}();

TEST(DBCtrlsResourceTest, EditsAndDataControlsLoadFromAFormResource) {
  InitTestApplication();
  std::unique_ptr<TEditResourceForm> form(NewForm<TEditResourceForm>(nullptr));
  // The casts give null for a component that is missing or of another class, and the assertion
  // below stops the test before such a pointer is used.
  auto* mask = dynamic_cast<TMaskEdit*>(form->FindComponent(u"MaskEdit1"));
  auto* memo = dynamic_cast<TMemo*>(form->FindComponent(u"Memo1"));
  auto* edit = dynamic_cast<TDBEdit*>(form->FindComponent(u"DBEdit1"));
  auto* box = dynamic_cast<TDBLookupComboBox*>(form->FindComponent(u"LCB_department"));
  ASSERT_TRUE(mask && memo && edit && box);
  EXPECT_EQ(mask->GetEditText(), u"01.02.2003");
  // Text that comes from the resource does not count as the user's change.
  EXPECT_FALSE(mask->GetModified());
  EXPECT_EQ(memo->GetLines()->GetCount(), 2);
  EXPECT_EQ(memo->GetLines()->Get(1), u"вторая");
  EXPECT_EQ(memo->GetScrollBars(), ssVertical);
  EXPECT_FALSE(memo->GetWantReturns());
  EXPECT_EQ(edit->GetDataField(), u"name");
  EXPECT_EQ(edit->GetCharCase(), ecUpperCase);
  EXPECT_EQ(box->GetListField(), u"s_caption");
  EXPECT_EQ(box->GetDropDownRows(), 12);
}

}  // namespace
