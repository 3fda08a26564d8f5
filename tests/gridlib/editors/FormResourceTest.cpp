// Each editor written to a form resource with its own properties set away from their defaults and read
// back: what was set comes back, and writing the copy gives the same resource.
#include <gtest/gtest.h>

#include <functional>

#include "gridlib/base/DynVarsEh.h"
#include "gridlib/editors/DBCtrlsEh.h"
#include "platform/classes/Streams.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"

namespace {

struct ResourceCase {
  const char* name;
  std::function<TComponent*(TComponent* owner)> make;
  // Property name and the value set, as GetVariantProp answers it after reading.
  std::vector<std::pair<const Char*, Variant>> props;
};

std::string Bytes(TMemoryStream& stream) {
  return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
}

TEST(EditorFormResourceTest, PublishedPropertiesSurviveWritingAndReading) {
  InitializeDBCtrlsEh();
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
      {"combo",
       [](TComponent* o) { return new TDBComboBoxEh(o); },
       {{u"CaseInsensitiveTextSearch", Variant(false)}, {u"Text", Variant(u"Склад")}}},
      {"check",
       [](TComponent* o) { return new TDBCheckBoxEh(o); },
       {{u"AlwaysShowBorder", Variant(true)},
        {u"Flat", Variant(true)},
        {u"ReadOnly", Variant(true)},
        {u"State", Variant(u"cbChecked")},
        {u"ValueChecked", Variant(u"да")},
        {u"ValueUnchecked", Variant(u"нет")},
        {u"WordWrap", Variant(true)}}},
  };
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm source(nullptr, 0);
    source.SetName(u"Holder");
    auto* editor = c.make(&source);
    editor->SetName(u"Editor");
    static_cast<TControl*>(editor)->SetParent(&source);
    for (const auto& [name, value] : c.props) SetVariantProp(editor, name, value);
    TMemoryStream written;
    written.WriteComponent(&source);
    written.SetPosition(0);
    TForm copy(nullptr, 0);
    written.ReadComponent(&copy);
    TComponent* read = copy.FindComponent(u"Editor");
    ASSERT_NE(read, nullptr);
    for (const auto& [name, value] : c.props)
      EXPECT_EQ(VarToStr(GetVariantProp(read, name)), VarToStr(value)) << StringToUtf8(name);
    TMemoryStream again;
    again.WriteComponent(&copy);
    EXPECT_EQ(Bytes(again), Bytes(written));
  }
}

// A form's ReadOnly reaches the editor's own flag, which keeps the field from being edited; the buttons
// and the bag of named values go with the form too.
TEST(EditorFormResourceTest, ReadOnlyButtonsAndNamedValuesComeBack) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* edit = new TDBNumberEditEh(&source);
  edit->SetName(u"Edit");
  edit->SetParent(&source);
  edit->SetReadOnly(true);
  edit->GetEditButtons()->Add()->SetStyle(ebsPlusEh);
  edit->GetEditButton()->SetVisible(true);
  edit->GetDynProps()->CreateDynVar(u"Цех", Variant(7));
  edit->GetMRUList()->SetActive(true);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TDBNumberEditEh*>(copy.FindComponent(u"Edit"));
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->GetReadOnly());
  ASSERT_EQ(read->GetEditButtons()->GetCount(), 1);
  EXPECT_EQ(read->GetEditButtons()->GetEditButton(0)->GetStyle(), ebsPlusEh);
  EXPECT_TRUE(read->GetEditButton()->GetVisible());
  EXPECT_TRUE(read->GetMRUList()->GetActive());
  ASSERT_NE(read->GetDynProps()->FindDynVar(u"Цех"), nullptr);
  EXPECT_EQ(read->GetDynProps()->FindDynVar(u"Цех")->GetAsInteger(), 7);
}

}  // namespace
