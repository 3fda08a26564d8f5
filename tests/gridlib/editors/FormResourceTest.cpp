// Each editor written to a form resource with its own properties set away from their defaults and read
// back: what was set comes back, and writing the copy gives the same resource.
#include <gtest/gtest.h>

#include <functional>

#include "gridlib/base/DynVarsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "gridlib/editors/DBImageEh.h"
#include "gridlib/editors/DBRichEditEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/platform/data/conformance/TestDataSet.h"

namespace {

// Writes a form holding one editor to a memory stream, reads it into a second form, and compares
// the two. Each case in the table builds an editor, optionally prepares lists, buttons or named
// values, and gives property paths with values; one loop runs the same steps for all of them.
// After the listed properties and the case's own check, the copy is written again and must give
// the same bytes, which covers what the table does not name. A separate test shows that an edit
// mask taken over from the bound field stays out of the resource.
struct ResourceCase {
  // Printed with a failure through SCOPED_TRACE, so it should tell the cases apart.
  const char* name;
  // Must return a TControl owned by the given owner: the loop casts the result to TControl without
  // a check and leaves freeing it to the form.
  std::function<TComponent*(TComponent* owner)> make;
  // Property path ("ControlLabel.Caption" is the label's caption) and the value set, as read back.
  std::vector<std::pair<const Char*, Variant>> props;
  // What a property cannot set: lists, buttons, named values; runs before the properties are set.
  std::function<void(TComponent* editor)> setUp = nullptr;
  // What comes back beyond the properties, seen against the editor that was written.
  std::function<void(TComponent* written, TComponent* read)> check = nullptr;
};

std::string Bytes(TMemoryStream& stream) {
  // Takes the whole buffer whatever the stream's position. The length is passed explicitly because
  // the binary resource can contain zero bytes.
  return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
}

// The object that holds the last name of a property path, and that name.
std::pair<TObject*, String> PropHolder(TObject* instance, const String& path) {
  String rest = path;
  // For "ControlLabel.Caption" the first turn steps into the ControlLabel object and leaves
  // "Caption", which has no dot and ends the loop. A path without a dot skips the loop and returns
  // the instance it was given.
  for (size_t dot = rest.find(u'.'); dot != String::npos; dot = rest.find(u'.')) {
    // Names before the last one have to be object properties, since the walk continues inside the
    // object found here.
    instance = GetObjectProp(instance, rest.substr(0, dot));
    rest = rest.substr(dot + 1);
  }
  return {instance, rest};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a mismatch it
// returns null, and callers use the result unchecked, so a case must ask for the class its make
// function builds.
template <class T>
T* As(TComponent* c) {
  auto* t = dynamic_cast<T*>(c);
  EXPECT_NE(t, nullptr);
  return t;
}

Integer NamedInteger(TDynVarsEh* vars, const Char* name) {
  TDynVarEh* var = vars->FindDynVar(name);
  EXPECT_NE(var, nullptr) << StringToUtf8(name);
  // A missing variable gives -1 after the recorded failure, so no case should use -1 as its
  // expected value.
  return var ? var->GetAsInteger() : -1;
}

TEST(EditorFormResourceTest, PublishedPropertiesSurviveWritingAndReading) {
  // Reading a form creates the editor from the class name in the stream, so this set-up call comes
  // before any form is written or read.
  InitializeDBCtrlsEh();
  // Enumerated properties are given by the name of their value, such as "taRightJustify", and
  // numbers as numbers; the loop compares both as text.
  const ResourceCase cases[] = {
      {"edit",
       [](TComponent* o) { return new TDBEditEh(o); },
       {{u"Alignment", Variant(u"taRightJustify")},
        {u"AlwaysShowBorder", Variant(true)},
        {u"BorderStyle", Variant(u"bsNone")},
        {u"DataField", Variant(u"name")},
        {u"Flat", Variant(true)},
        {u"HighlightRequired", Variant(true)},
        {u"ReadOnly", Variant(true)},
        {u"ShowHint", Variant(true)},
        {u"Tooltips", Variant(true)},
        {u"WantReturns", Variant(true)},
        {u"WantTabs", Variant(true)},
        {u"WordWrap", Variant(true)}}},
      {"unbound edit", [](TComponent* o) { return new TDBEditEh(o); }, {{u"Text", Variant(u"Болт")}}},
      // The caption label and where it stands, the empty-data text, the length and password limits.
      {"edit with label, empty-data text and limits",
       [](TComponent* o) { return new TDBEditEh(o); },
       {{u"ControlLabel.Caption", Variant(u"Цех")},
        {u"ControlLabel.Visible", Variant(true)},
        {u"ControlLabelLocation.Position", Variant(u"lpLeftCenterEh")},
        {u"ControlLabelLocation.Spacing", Variant(8)},
        {u"EmptyDataInfo.Text", Variant(u"(не задан)")},
        {u"EmptyDataInfo.Color", Variant(static_cast<Integer>(clYellow))},
        {u"MaxLength", Variant(12)},
        {u"PasswordChar", Variant(static_cast<Integer>(u'*'))},
        {u"AutoSelect", Variant(false)}},
       nullptr,
       [](TComponent*, TComponent* read) {
         auto* edit = As<TDBEditEh>(read);
         // The caption was set explicitly, so it counts as the form's own; the plain edit below
         // shows the opposite.
         EXPECT_TRUE(edit->GetControlLabel()->GetCaptionStored());
         // Setting the text and colour of the empty-data hint must not detach its font from the
         // parent's.
         EXPECT_TRUE(edit->GetEmptyDataInfo()->GetParentFont());
       }},
      // A mask set on the editor is the form's, which a mask that follows the field is not.
      {"edit with its own mask",
       [](TComponent* o) { return new TDBEditEh(o); },
       {{u"EditMask", Variant(u"000;1;_")}},
       nullptr,
       [](TComponent*, TComponent* read) { EXPECT_TRUE(As<TDBEditEh>(read)->IsEditMaskExplicit()); }},
      {"plain edit",
       [](TComponent* o) { return new TDBEditEh(o); },
       {},
       nullptr,
       [](TComponent*, TComponent* read) {
         // The baseline for the cases above: with nothing set, reading back must not turn a
         // default into an explicit setting.
         auto* edit = As<TDBEditEh>(read);
         EXPECT_FALSE(edit->GetControlLabel()->GetVisible());
         EXPECT_FALSE(edit->GetControlLabel()->GetCaptionStored());
         EXPECT_TRUE(edit->GetAutoSelect());
         EXPECT_FALSE(edit->IsEditMaskExplicit());
       }},
      {"date",
       [](TComponent* o) { return new TDBDateTimeEditEh(o); },
       {{u"Kind", Variant(u"dtkDateTimeEh")}, {u"Flat", Variant(true)}, {u"ReadOnly", Variant(true)}}},
      {"custom date",
       [](TComponent* o) { return new TDBDateTimeEditEh(o); },
       {{u"EditFormat", Variant(u"DD.MM.YYYY HH:NN")}}},
      {"number",
       [](TComponent* o) { return new TDBNumberEditEh(o); },
       {{u"currency", Variant(true)},
        {u"DecimalPlaces", Variant(3)},
        {u"DisplayFormat", Variant(u"#,##0.000")},
        {u"Increment", Variant(2.5)},
        {u"MaxValue", Variant(1000.0)},
        {u"MinValue", Variant(-5.0)}}},
      // The form's ReadOnly reaches the editor's own flag, which keeps the field from being edited.
      {"number with buttons and named values",
       [](TComponent* o) { return new TDBNumberEditEh(o); },
       {{u"ReadOnly", Variant(true)},
        {u"EditButton.Visible", Variant(true)},
        {u"MRUList.Active", Variant(true)}},
       [](TComponent* editor) {
         auto* edit = As<TDBNumberEditEh>(editor);
         // Buttons are items of a collection and named values are created by name, so neither can
         // be reached by a property path and both are made here.
         edit->GetEditButtons()->Add()->SetStyle(ebsPlusEh);
         edit->GetDynProps()->CreateDynVar(u"Цех", Variant(7));
       },
       [](TComponent*, TComponent* read) {
         auto* edit = As<TDBNumberEditEh>(read);
         EXPECT_TRUE(edit->GetReadOnly());
         // ASSERT leaves just this lambda. It guards the access to button 0 on the next line, and
         // the loop goes on to the second writing.
         ASSERT_EQ(edit->GetEditButtons()->GetCount(), 1);
         EXPECT_EQ(edit->GetEditButtons()->GetEditButton(0)->GetStyle(), ebsPlusEh);
         EXPECT_EQ(NamedInteger(edit->GetDynProps(), u"Цех"), 7);
       }},
      {"combo",
       [](TComponent* o) { return new TDBComboBoxEh(o); },
       {{u"CaseInsensitiveTextSearch", Variant(false)}, {u"Text", Variant(u"Склад")}}},
      {"combo limited to its list",
       [](TComponent* o) { return new TDBComboBoxEh(o); },
       {{u"LimitTextToListValues", Variant(true)}, {u"AutoSelect", Variant(false)}}},
      // The lists, the chosen key and the drop-down settings, AutoDrop among them.
      {"combo with keys and drop-down box",
       [](TComponent* o) { return new TDBComboBoxEh(o); },
       {{u"DropDownBox.Align", Variant(u"daRight")},
        {u"DropDownBox.AutoDrop", Variant(true)},
        {u"DropDownBox.Rows", Variant(3)},
        {u"DropDownBox.Sizable", Variant(true)},
        {u"DropDownBox.Width", Variant(-1)}},
       [](TComponent* editor) {
         auto* combo = As<TDBComboBoxEh>(editor);
         // Texts and keys are matched by line: "2" belongs to "Склад" and "3" to "Цех".
         combo->GetItems()->SetText(u"Склад\nЦех");
         combo->GetKeyItems()->SetText(u"2\n3");
         // Set after both lists are filled, so the key finds its text.
         combo->SetValue(Variant(u"3"));
       },
       [](TComponent* written, TComponent* read) {
         auto* source = As<TDBComboBoxEh>(written);
         auto* combo = As<TDBComboBoxEh>(read);
         // Compared with the editor that was written, not with the literal, so the line endings
         // the list's text uses do not matter.
         EXPECT_EQ(combo->GetItems()->GetText(), source->GetItems()->GetText());
         EXPECT_EQ(combo->GetKeyItems()->GetText(), source->GetKeyItems()->GetText());
         // The key "3" is on the second line, and so is "Цех"; the pairing has to survive the
         // reading.
         EXPECT_EQ(StringToUtf8(combo->GetText()), "Цех");
         EXPECT_EQ(VarToStr(combo->GetValue()), u"3");
         EXPECT_TRUE(combo->GetLimitTextToListValues()) << "key items limit the text unless set otherwise";
         // The limit follows from having key items, so it must not be written as if it had been
         // set by hand.
         EXPECT_FALSE(combo->GetLimitTextToListValuesStored());
       }},
      {"image",
       [](TComponent* o) { return new TDBImageEh(o); },
       {{u"BorderStyle", Variant(u"bsNone")},
        {u"PicturePlacement", Variant(u"ipStretchEh")},
        {u"SelectionDrawStyle", Variant(u"sdsFramedEh")},
        {u"Zoom", Variant(150)}}},
      // The image and rich-edit controls keep their labels, named values and buttons like the edit box.
      {"image with label, button and named values",
       [](TComponent* o) { return new TDBImageEh(o); },
       {{u"ControlLabel.Caption", Variant(u"Фото")},
        {u"ControlLabel.Visible", Variant(true)},
        {u"ControlLabelLocation.Position", Variant(u"lpLeftTopEh")},
        {u"EditButton.Visible", Variant(true)}},
       [](TComponent* editor) { As<TDBImageEh>(editor)->GetDynProps()->CreateDynVar(u"Цех", Variant(3)); },
       [](TComponent*, TComponent* read) {
         EXPECT_EQ(NamedInteger(As<TDBImageEh>(read)->GetDynProps(), u"Цех"), 3);
       }},
      {"rich edit", [](TComponent* o) { return new TDBRichEditEh(o); }, {{u"ReadOnly", Variant(true)}}},
      {"rich edit with label, buttons and named values",
       [](TComponent* o) { return new TDBRichEditEh(o); },
       {{u"ControlLabel.Caption", Variant(u"Примечание")}},
       [](TComponent* editor) {
         auto* rich = As<TDBRichEditEh>(editor);
         rich->GetEditButtons()->Add()->SetStyle(ebsEllipsisEh);
         rich->GetDynProps()->CreateDynVar(u"Вид", Variant(u"a"));
       },
       [](TComponent*, TComponent* read) {
         auto* rich = As<TDBRichEditEh>(read);
         // Stops here if the button was lost, as the next line reads item 0.
         ASSERT_EQ(rich->GetEditButtons()->GetCount(), 1);
         EXPECT_EQ(rich->GetEditButtons()->GetEditButton(0)->GetStyle(), ebsEllipsisEh);
         EXPECT_NE(rich->GetDynProps()->FindDynVar(u"Вид"), nullptr);
       }},
      {"check",
       [](TComponent* o) { return new TDBCheckBoxEh(o); },
       {{u"AlwaysShowBorder", Variant(true)},
        {u"Flat", Variant(true)},
        {u"ReadOnly", Variant(true)},
        {u"State", Variant(u"cbChecked")},
        {u"ValueChecked", Variant(u"да")},
        {u"ValueUnchecked", Variant(u"нет")},
        {u"WordWrap", Variant(true)}}},
      {"check with named values",
       [](TComponent* o) { return new TDBCheckBoxEh(o); },
       {},
       [](TComponent* editor) { As<TDBCheckBoxEh>(editor)->GetDynProps()->CreateDynVar(u"Код", Variant(9)); },
       [](TComponent*, TComponent* read) {
         EXPECT_EQ(NamedInteger(As<TDBCheckBoxEh>(read)->GetDynProps(), u"Код"), 9);
       }},
  };
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh form for each case; declared on the stack, it frees the editor it owns at the end of
    // the turn.
    TForm source(nullptr, 0);
    // The copy is created without a name and takes this one from the stream; otherwise the two
    // writings could not be equal.
    source.SetName(u"Holder");
    auto* editor = c.make(&source);
    // The name is how the editor is found in the copy.
    editor->SetName(u"Editor");
    // A control is written as a child of its parent, so without this the resource would lack the
    // editor.
    static_cast<TControl*>(editor)->SetParent(&source);
    // Runs before the properties are set, so a listed value has the last word over anything the
    // preparation changed.
    if (c.setUp) c.setUp(editor);
    for (const auto& [path, value] : c.props) {
      const auto [holder, name] = PropHolder(editor, path);
      SetVariantProp(holder, name, value);
    }
    TMemoryStream written;
    written.WriteComponent(&source);
    // Writing leaves the position at the end; reading has to start from the beginning.
    written.SetPosition(0);
    TForm copy(nullptr, 0);
    written.ReadComponent(&copy);
    TComponent* read = copy.FindComponent(u"Editor");
    // ASSERT ends the whole test here, so the remaining cases do not run.
    ASSERT_NE(read, nullptr);
    for (const auto& [path, value] : c.props) {
      const auto [holder, name] = PropHolder(read, path);
      // Both sides are turned into text, so a number compares equal whichever variant type the
      // property returns: 150 gives "150" on each side.
      EXPECT_EQ(VarToStr(GetVariantProp(holder, name)), VarToStr(value)) << StringToUtf8(path);
    }
    // The check runs before the second writing, so it must not change the editor it looks at, or
    // the bytes would differ.
    if (c.check) c.check(editor, read);
    TMemoryStream again;
    again.WriteComponent(&copy);
    // Catches what the property list misses: a value lost in reading, or one that gets written
    // merely because it was read.
    EXPECT_EQ(Bytes(again), Bytes(written));
  }
}

// A mask taken from the bound field is not written: read back, the editor would keep it after being
// bound to another field.
TEST(EditorFormResourceTest, MaskFollowingTheFieldIsNotStored) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* data = new TTestDataSet(&source);
  data->SetName(u"Data");
  data->GetFieldDefs()->Add(u"code", ftString, 10);
  data->AddRow({Variant(u"123")});
  data->Open();
  // The mask is put on the field and not on the editor, before the two are bound.
  data->FieldByName(u"code")->SetEditMask(u"000;1;_");
  auto* ds = new TDataSource(&source);
  ds->SetName(u"Src");
  ds->SetDataSet(data);
  auto* edit = new TDBEditEh(&source);
  edit->SetName(u"Edit");
  edit->SetParent(&source);
  edit->SetDataSource(ds);
  edit->SetDataField(u"code");
  // Establishes the premise: if the editor had no mask at all, its absence from the stream would
  // prove nothing.
  ASSERT_EQ(StringToUtf8(edit->GetEditMask()), "000;1;_") << "the mask follows the field";
  TMemoryStream stream;
  stream.WriteComponent(&source);
  const std::string bytes = Bytes(stream);
  // Property names stand as plain text in the binary resource, so a search for the name is enough.
  // It covers the whole form, including the dataset and the source.
  EXPECT_EQ(bytes.find("EditMask"), std::string::npos);
}

}  // namespace
