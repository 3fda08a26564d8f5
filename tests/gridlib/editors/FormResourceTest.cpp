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
      {"combo limited to its list",
       [](TComponent* o) { return new TDBComboBoxEh(o); },
       {{u"LimitTextToListValues", Variant(true)}, {u"AutoSelect", Variant(false)}}},
      {"image",
       [](TComponent* o) { return new TDBImageEh(o); },
       {{u"BorderStyle", Variant(u"bsNone")},
        {u"PicturePlacement", Variant(u"ipStretchEh")},
        {u"SelectionDrawStyle", Variant(u"sdsFramedEh")},
        {u"Zoom", Variant(150)}}},
      {"rich edit", [](TComponent* o) { return new TDBRichEditEh(o); }, {{u"ReadOnly", Variant(true)}}},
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

// What a form keeps of an edit box besides its own flags: the caption label and where it stands, the
// empty-data text, the length and password limits, and a mask set on the editor, which a mask that
// follows the field is not.
TEST(EditorFormResourceTest, LabelEmptyDataTextLimitsAndOwnMaskComeBack) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* edit = new TDBEditEh(&source);
  edit->SetName(u"Edit");
  edit->SetParent(&source);
  edit->GetControlLabel()->SetCaption(u"Цех");
  edit->GetControlLabel()->SetVisible(true);
  edit->GetControlLabelLocation()->SetPosition(lpLeftCenterEh);
  edit->GetControlLabelLocation()->SetSpacing(8);
  edit->GetEmptyDataInfo()->SetText(u"(не задан)");
  edit->GetEmptyDataInfo()->SetColor(clYellow);
  edit->SetMaxLength(12);
  edit->SetPasswordChar(u'*');
  edit->SetAutoSelect(false);
  auto* masked = new TDBEditEh(&source);
  masked->SetName(u"Masked");
  masked->SetParent(&source);
  masked->SetEditMask(u"000;1;_");
  auto* plain = new TDBEditEh(&source);
  plain->SetName(u"Plain");
  plain->SetParent(&source);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TDBEditEh*>(copy.FindComponent(u"Edit"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(StringToUtf8(read->GetControlLabel()->GetCaption()), "Цех");
  EXPECT_TRUE(read->GetControlLabel()->GetCaptionStored());
  EXPECT_TRUE(read->GetControlLabel()->GetVisible());
  EXPECT_EQ(read->GetControlLabelLocation()->GetPosition(), lpLeftCenterEh);
  EXPECT_EQ(read->GetControlLabelLocation()->GetSpacing(), 8);
  EXPECT_EQ(StringToUtf8(read->GetEmptyDataInfo()->GetText()), "(не задан)");
  EXPECT_EQ(read->GetEmptyDataInfo()->GetColor(), clYellow);
  EXPECT_TRUE(read->GetEmptyDataInfo()->GetParentFont());
  EXPECT_EQ(read->GetMaxLength(), 12);
  EXPECT_EQ(read->GetPasswordChar(), u'*');
  EXPECT_FALSE(read->GetAutoSelect());
  auto* readMasked = dynamic_cast<TDBEditEh*>(copy.FindComponent(u"Masked"));
  ASSERT_NE(readMasked, nullptr);
  EXPECT_EQ(StringToUtf8(readMasked->GetEditMask()), "000;1;_");
  EXPECT_TRUE(readMasked->IsEditMaskExplicit());
  auto* readPlain = dynamic_cast<TDBEditEh*>(copy.FindComponent(u"Plain"));
  ASSERT_NE(readPlain, nullptr);
  EXPECT_FALSE(readPlain->GetControlLabel()->GetVisible());
  EXPECT_FALSE(readPlain->GetControlLabel()->GetCaptionStored());
  EXPECT_TRUE(readPlain->GetAutoSelect());
  EXPECT_FALSE(readPlain->IsEditMaskExplicit());
  TMemoryStream again;
  again.WriteComponent(&copy);
  EXPECT_EQ(Bytes(again), Bytes(stream));
}

// The image and rich-edit controls keep their labels, named values and buttons like the edit box.
TEST(EditorFormResourceTest, ImageAndRichEditKeepTheirLabelsValuesAndButtons) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* image = new TDBImageEh(&source);
  image->SetName(u"Image");
  image->SetParent(&source);
  image->GetControlLabel()->SetCaption(u"Фото");
  image->GetControlLabel()->SetVisible(true);
  image->GetControlLabelLocation()->SetPosition(lpLeftTopEh);
  image->GetDynProps()->CreateDynVar(u"Цех", Variant(3));
  image->GetEditButton()->SetVisible(true);
  auto* rich = new TDBRichEditEh(&source);
  rich->SetName(u"Rich");
  rich->SetParent(&source);
  rich->GetControlLabel()->SetCaption(u"Примечание");
  rich->GetEditButtons()->Add()->SetStyle(ebsEllipsisEh);
  rich->GetDynProps()->CreateDynVar(u"Вид", Variant(u"a"));
  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* readImage = dynamic_cast<TDBImageEh*>(copy.FindComponent(u"Image"));
  auto* readRich = dynamic_cast<TDBRichEditEh*>(copy.FindComponent(u"Rich"));
  ASSERT_NE(readImage, nullptr);
  ASSERT_NE(readRich, nullptr);
  EXPECT_EQ(StringToUtf8(readImage->GetControlLabel()->GetCaption()), "Фото");
  EXPECT_TRUE(readImage->GetControlLabel()->GetVisible());
  EXPECT_EQ(readImage->GetControlLabelLocation()->GetPosition(), lpLeftTopEh);
  ASSERT_NE(readImage->GetDynProps()->FindDynVar(u"Цех"), nullptr);
  EXPECT_TRUE(readImage->GetEditButton()->GetVisible());
  EXPECT_EQ(StringToUtf8(readRich->GetControlLabel()->GetCaption()), "Примечание");
  ASSERT_EQ(readRich->GetEditButtons()->GetCount(), 1);
  EXPECT_EQ(readRich->GetEditButtons()->GetEditButton(0)->GetStyle(), ebsEllipsisEh);
  ASSERT_NE(readRich->GetDynProps()->FindDynVar(u"Вид"), nullptr);
}

TEST(EditorFormResourceTest, CheckBoxKeepsItsNamedValues) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* check = new TDBCheckBoxEh(&source);
  check->SetName(u"Check");
  check->SetParent(&source);
  check->GetDynProps()->CreateDynVar(u"Код", Variant(9));
  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TDBCheckBoxEh*>(copy.FindComponent(u"Check"));
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetDynProps()->FindDynVar(u"Код"), nullptr);
  EXPECT_EQ(read->GetDynProps()->FindDynVar(u"Код")->GetAsInteger(), 9);
}

// A combo box's lists, its chosen key and its drop-down settings come back; AutoDrop among them.
TEST(EditorFormResourceTest, ComboKeepsItsItemsKeysAndDropDownBox) {
  InitializeDBCtrlsEh();
  TForm source(nullptr, 0);
  source.SetName(u"Holder");
  auto* combo = new TDBComboBoxEh(&source);
  combo->SetName(u"Combo");
  combo->SetParent(&source);
  combo->GetItems()->SetText(u"Склад\nЦех");
  combo->GetKeyItems()->SetText(u"2\n3");
  combo->SetValue(Variant(u"3"));
  TDropDownBoxEh* box = combo->GetDropDownBox();
  box->SetAlign(daRight);
  box->SetAutoDrop(true);
  box->SetRows(3);
  box->SetSizable(true);
  box->SetWidth(-1);
  TMemoryStream stream;
  stream.WriteComponent(&source);
  stream.SetPosition(0);
  TForm copy(nullptr, 0);
  stream.ReadComponent(&copy);
  auto* read = dynamic_cast<TDBComboBoxEh*>(copy.FindComponent(u"Combo"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetItems()->GetText(), combo->GetItems()->GetText());
  EXPECT_EQ(read->GetKeyItems()->GetText(), combo->GetKeyItems()->GetText());
  EXPECT_EQ(read->GetText(), u"Цех");
  EXPECT_EQ(VarToStr(read->GetValue()), u"3");
  EXPECT_TRUE(read->GetLimitTextToListValues()) << "key items limit the text unless set otherwise";
  EXPECT_FALSE(read->GetLimitTextToListValuesStored());
  TDropDownBoxEh* readBox = read->GetDropDownBox();
  EXPECT_EQ(readBox->GetAlign(), daRight);
  EXPECT_TRUE(readBox->GetAutoDrop());
  EXPECT_EQ(readBox->GetRows(), 3);
  EXPECT_TRUE(readBox->GetSizable());
  EXPECT_EQ(readBox->GetWidth(), -1);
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
  data->FieldByName(u"code")->SetEditMask(u"000;1;_");
  auto* ds = new TDataSource(&source);
  ds->SetName(u"Src");
  ds->SetDataSet(data);
  auto* edit = new TDBEditEh(&source);
  edit->SetName(u"Edit");
  edit->SetParent(&source);
  edit->SetDataSource(ds);
  edit->SetDataField(u"code");
  ASSERT_EQ(StringToUtf8(edit->GetEditMask()), "000;1;_") << "the mask follows the field";
  TMemoryStream stream;
  stream.WriteComponent(&source);
  const std::string bytes = Bytes(stream);
  EXPECT_EQ(bytes.find("EditMask"), std::string::npos);
}

}  // namespace
