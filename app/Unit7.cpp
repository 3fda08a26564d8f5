// The inventory item editor.
#include "app/Unit7.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"

// Checks what was typed about one inventory item and writes it as one row of
// cmn_inventory_items.inventory_items. The form's tag picks the mode: 1 inserts a new row, any
// other value updates the row whose id Guard holds. FormCreate has to run first, since it binds
// the controls, connects the lookup queries and attaches Guard. On saving, control passes from the
// box checks to Guard.Save, which is given the statement to run, and then to the shared list in
// DataModule6, which is reopened before the form closes.
TForm7* Form7 = nullptr;

TForm7::TForm7(TComponent* owner) : TForm(owner) {}

void TForm7::Published(TPropBuilder<TForm7>& p) {
  p.Method(u"FormCreate", &TForm7::FormCreate);
  p.Method(u"FormActivate", &TForm7::FormActivate);
  p.Method(u"FormClose", &TForm7::FormClose);
  p.Method(u"Button1Click", &TForm7::Button1Click);
  p.Method(u"Edit2KeyPress", &TForm7::Edit2KeyPress);
  p.Method(u"FormMouseWheelDown", &TForm7::FormMouseWheelDown);
  p.Method(u"FormMouseWheelUp", &TForm7::FormMouseWheelUp);
}

void TForm7::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Edit4", Edit4);
  BindComponent(this, u"Edit5", Edit5);
  BindComponent(this, u"Edit6", Edit6);
  BindComponent(this, u"cb_msm", cb_msm);
  BindComponent(this, u"combo_nomenclature", combo_nomenclature);
  BindComponent(this, u"cb_operation_state", cb_operation_state);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"nomenclature", nomenclature);
  BindComponent(this, u"operation_state", operation_state);
  BindComponent(this, u"msm", msm);
  // The three lookup queries are the form's own but run on the data module's connection, so
  // DataModule6 must exist before this form is created.
  for (TADOQuery* list : {nomenclature, operation_state, msm}) list->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 7);
  // These ten columns are the ones the UPDATE in Button1Click sets; a column added there belongs
  // here too. The lambda reads the tag when it is called, not now, so one attached guard serves
  // both adding and changing.
  Guard.Attach(this, u"cmn_inventory_items.inventory_items", DataModule6->inventory_items,
               {{u"marka"},
                {u"massa"},
                {u"id_nom"},
                {u"id_type"},
                {u"width"},
                {u"thick"},
                {u"ral"},
                {u"id_msm"},
                {u"ral_cons"},
                {u"massa_kg"}},
               [this] { return GetTag() == 1; });
  Guard.Limit(Edit1, u"marka");
}

void TForm7::OpenLookups() {
  for (TADOQuery* list : {msm, operation_state, nomenclature}) list->Open();
}

void TForm7::CloseLookups() {
  for (TADOQuery* list : {msm, operation_state, nomenclature}) list->Close();
}

void TForm7::FormActivate(TObject*) { FocusIfVisible(Edit1); }

// Closes the nomenclature list alone; msm and operation_state are closed by CloseLookups.
void TForm7::FormClose(TObject*, TCloseAction&) { nomenclature->Close(); }

// Works on Sender rather than on Edit2, so the handler can serve every number box it is wired to.
void TForm7::Edit2KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key); }

void TForm7::FormMouseWheelDown(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({combo_nomenclature}, VK_DOWN);
}

void TForm7::FormMouseWheelUp(TObject*, TShiftState, TPoint, bool&) {
  StepFocusedLookup({combo_nomenclature}, VK_UP);
}

// Each check that fails returns before anything is written and leaves the form open with its
// contents. The order is the name, then type and unit, then the numbers.
void TForm7::Button1Click(TObject*) {
  const String name = Trim(Edit1->GetText());
  if (RequiredMissing({{Edit1, name}})) return;
  // Without a type or a unit the item would be written with keys nobody chose; ask for them instead.
  if (cb_operation_state->GetText().empty() || cb_msm->GetText().empty()) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  // Pasted text gets past the key filter; it is refused here, before anything is written.
  Variant materialUse, length, thickness, paintUse, mass;
  const String table = u"cmn_inventory_items.inventory_items";
  // The chain stops at the first box that is refused. Each box is checked against the column it
  // will be stored in, and the names differ: length goes to width, thickness to thick.
  if (!BoxNumber(Edit2, u"Расх. МТР", table, u"massa", materialUse) ||
      !BoxNumber(Edit3, u"Длина (мм)", table, u"width", length) ||
      !BoxNumber(Edit4, u"Толщина (мм)", table, u"thick", thickness) ||
      !BoxNumber(Edit5, u"Расх. краски", table, u"ral_cons", paintUse) ||
      !BoxNumber(Edit6, u"Масса", table, u"massa_kg", mass))
    return;
  TADOQuery* items = DataModule6->inventory_items;
  // A kind box that shows no kind writes none (0), also when it was given a key of no kind (-1 from
  // the menu's list).
  const Integer kind = combo_nomenclature->GetText().empty() ? 0 : LookupKey(combo_nomenclature);
  // One list serves both statements, though the insert has no :id. The painted flag is not asked
  // for but derived from the paint use: 2.5 gives 1, while 0 gives 0.
  const TBoundValues values = {{u"name", name},
                               {u"kind", kind},
                               {u"material", materialUse},
                               {u"type", LookupKey(cb_operation_state)},
                               {u"length", length},
                               {u"thickness", thickness},
                               {u"painted", paintUse.AsDouble() > 0 ? 1 : 0},
                               {u"unit", LookupKey(cb_msm)},
                               {u"paint", paintUse},
                               {u"mass", mass},
                               {u"id", Guard.RowId()}};
  const bool adding = GetTag() == 1;
  // The pairs name the rows the item refers to, by table and key: its kind, type and unit. The
  // kind's key is 0 when none was chosen.
  const bool saved = Guard.Save(
      DataModule6->ADO_DB,
      {{u"cmn_inventory_items.nomenclature", kind},
       {u"cmn_inventory_items.ii_type", LookupKey(cb_operation_state)},
       {u"cmn_msm.msm", LookupKey(cb_msm)}},
      [&] {
        if (adding) {
          // The flag is bound as a number and cast in steps, integer to boolean to t_boolean, so 1
          // is stored as true and 0 as false.
          RunStatement(
              DataModule6->cmd_all,
              u"insert into cmn_inventory_items.inventory_items(marka, id_nom, massa,id_type, width, thick, "
              u"ral, id_msm, ral_cons,massa_kg)VALUES(:name, :kind, :material, :type, :length, :thickness, "
              u"(:painted)::integer::boolean::t_boolean, :unit, :paint, :mass)",
              values);
          return;
        }
        RunOnRow(DataModule6->cmd_all,
                 u"UPDATE cmn_inventory_items.inventory_items SET marka=:name, massa=:material, "
                 u"id_nom=:kind, id_type=:type, width=:length, thick=:thickness, "
                 u"ral=(:painted)::integer::boolean::t_boolean, id_msm=:unit, ral_cons=:paint, "
                 u"massa_kg=:mass where id=:id",
                 values);
      });
  // Refused: a new row stays on the screen with what was typed; a changed one is opened again from
  // the list, which shows the other user's change.
  if (!saved && Guard.KeepsTyped(adding)) return;
  // Reached after a save and also after a refused change that does not keep the typed text. The
  // sort is read before the reopening and set again after it, so the list keeps the user's order.
  const String sort = items->GetSort();
  Reopen(items);
  items->SetSort(sort);
  Close();
}
