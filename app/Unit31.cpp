// The department editor.
#include "app/Unit31.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

// Adds a department when Tag is 1 and changes the listed one otherwise. The opener fills the boxes
// and opens cb_department before showing the form; Button1Click gathers the values, writes them
// through Guard, reopens the department list and closes. The warehouse kind is the index in
// type_combo, -1 for a department that is not a warehouse, and CheckBox1Click keeps the combo in
// step with the box.
TForm31* Form31 = nullptr;

TForm31::TForm31(TComponent* owner) : TForm(owner) {}

void TForm31::Published(TPropBuilder<TForm31>& p) {
  p.Method(u"FormCreate", &TForm31::FormCreate);
  p.Method(u"Button1Click", &TForm31::Button1Click);
  p.Method(u"CheckBox1Click", &TForm31::CheckBox1Click);
  p.Method(u"FormClose", &TForm31::FormClose);
  p.Method(u"FormMouseWheelDown", &TForm31::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm31::FormMouseWheelUp);
}

void TForm31::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"p_department", p_department);
  BindComponent(this, u"CheckBox1", CheckBox1);
  BindComponent(this, u"Label3", Label3);
  BindComponent(this, u"type_combo", type_combo);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"cb_department", cb_department);
  BindComponent(this, u"ds_department", ds_department);
  cb_department->SetConnection(DataModule6->ADO_DB);
  TStrings* kinds = type_combo->GetItems();
  kinds->Clear();
  // The order matters: the index is what the type column stores, so moving an entry would change
  // the meaning of saved rows.
  kinds->Add(u"Склад ГП");
  kinds->Add(u"Склад заготовок");
  kinds->Add(u"Склад сырья");
  AccountingFormSetUp(this, 31);
  // The Tag is read through a lambda because the guard is attached once, while the Tag may differ
  // at each opening.
  Guard.Attach(this, u"cmn_department.department", DataModule6->department,
               {{u"s_caption"}, {u"s_description"}, {u"id_parent"}, {u"type"}, {u"s_type"}},
               [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"s_caption");
  Guard.Limit(Edit2, u"s_description");
}

// Ticking picks the first kind and unticking clears the choice, which makes Button1Click save -1.
void TForm31::CheckBox1Click(TObject*) {
  const bool warehouse = CheckBox1->GetChecked();
  type_combo->SetItemIndex(warehouse ? 0 : -1);
  type_combo->SetEnabled(warehouse);
  Label3->SetEnabled(warehouse);
}

void TForm31::Button1Click(TObject*) {
  // Trimmed first, so a name of blanks counts as missing.
  const String name = Trim(Edit1->GetText());
  if (RequiredMissing({{Edit1, name}})) return;
  const Integer kind = type_combo->GetItemIndex();
  // Index 1 is saved as 1 with the text "Склад заготовок"; -1 has no item to read, so its text is
  // empty.
  const String kindText = kind >= 0 ? type_combo->GetItems()->Get(kind) : String();
  // One set serves both statements; the insert does not use id.
  const TBoundValues values = {{u"caption", name},
                               {u"description", Trim(Edit2->GetText())},
                               {u"parent", LookupKey(p_department)},
                               {u"type", kind},
                               {u"type_text", kindText},
                               {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  const bool saved =
      Guard.Save(DataModule6->ADO_DB, {{u"cmn_department.department", LookupKey(p_department)}}, [&] {
        if (adding) {
          RunStatement(
              DataModule6->cmd_all,
              u"insert into cmn_department.department(s_caption, s_description, id_parent, type, s_type)"
              u"VALUES(:caption, :description, :parent, :type, :type_text)",
              values);
          return;
        }
        RunOnRow(DataModule6->cmd_all,
                 u"UPDATE cmn_department.department SET s_caption=:caption, s_description=:description, "
                 u"id_parent=:parent, type=:type, s_type=:type_text where id=:id",
                 values);
      });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  // Done before Close, so the list is fresh when the opener restores its row.
  Reopen(DataModule6->department);
  Close();
}

void TForm31::FormClose(TObject*, TCloseAction&) { cb_department->Close(); }

void TForm31::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_DOWN);
}

void TForm31::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({p_department}, VK_UP);
}
