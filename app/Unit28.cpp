// The nomenclature kinds list.
#include "app/Unit28.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit29.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"

// Shows the nomenclature kinds and lets the user filter, sort, add, change and delete them. Form29
// is the modal editor for a kind: Tag 1 opens it for a new one, 0 for the current row. A button in
// the grid opens Form3 with the inventory items of one kind, for which this code lends the shared
// inventory_items query a filter and takes it off afterwards.
TForm28* Form28 = nullptr;

TForm28::TForm28(TComponent* owner) : TForm(owner) {}

void TForm28::Published(TPropBuilder<TForm28>& p) {
  p.Method(u"FormCreate", &TForm28::FormCreate);
  p.Method(u"Button5Click", &TForm28::Button5Click);
  p.Method(u"Button2Click", &TForm28::Button2Click);
  p.Method(u"Button3Click", &TForm28::Button3Click);
  p.Method(u"Edit1Change", &TForm28::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm28::Edit1KeyDown);
  p.Method(u"DBGridEh1TitleClick", &TForm28::DBGridEh1TitleClick);
  p.Method(u"DBGridEh1Columns2CellButtons0Click", &TForm28::DBGridEh1Columns2CellButtons0Click);
}

void TForm28::FormCreate(TObject*) {
  // The list is passed as a pointer to a member of the data module, not as the query itself.
  SetUpGridScreen(this, 28, &TDataModule6::nomenclature,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"Button5", Button5), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm28::Button5Click(TObject*) {
  TForm29* edit = Form29;
  edit->SetTag(1);
  edit->Edit1->SetText(u"");
  edit->cb_department->Open();
  edit->cb_department->First();
  edit->ShowModal();
}

void TForm28::Button2Click(TObject*) {
  TDataSet* kinds = DataModule6->nomenclature;
  if (kinds->IsEmpty()) return;
  // Kept because a save in the editor reopens the list; RestoreRecNo uses it once the window is
  // closed.
  const Integer recNo = kinds->GetRecNo();
  TForm29* edit = Form29;
  edit->SetTag(0);
  edit->Edit1->SetText(TrimmedField(kinds, u"s_caption"));
  // The departments are opened before the key is set; TForm29::FormClose closes them again.
  edit->cb_department->Open();
  SetLookupKey(edit->p_department, IntField(kinds, u"id_department"));
  edit->ShowModal();
  RestoreRecNo(kinds, recNo);
}

void TForm28::Button3Click(TObject*) {
  DeleteListRow(DataModule6->nomenclature,
                TSeenRow::Of(DataModule6->nomenclature, u"cmn_inventory_items.nomenclature",
                             {{u"s_caption"}, {u"id_department"}}),
                u"Удалить строку?", DataModule6->cmd_all,
                u"delete from cmn_inventory_items.nomenclature where id=:id");
}

void TForm28::Edit1Change(TObject*) {
  const String typed = Edit1->GetText();
  ApplyListFilter(DataModule6->nomenclature, typed, LikeFilter(u"s_caption", typed));
}

void TForm28::Edit1KeyDown(TObject*, Word& Key, TShiftState) {
  FilterBoxKeyDown(DataModule6->nomenclature, Key);
}

void TForm28::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  // Each entry holds a field and its two orders. Sorting by department keeps the names ascending
  // within a department in both directions.
  ToggleSort(DataModule6->nomenclature, Column->GetFieldName(),
             {{u"s_caption", u"s_caption ASC", u"s_caption DESC"},
              {u"s_department", u"s_department, s_caption ASC", u"s_department DESC, s_caption ASC"}});
}

void TForm28::DBGridEh1Columns2CellButtons0Click(TObject*, bool&) {
  TDataSet* kinds = DataModule6->nomenclature;
  if (kinds->IsEmpty()) return;
  const Integer kind = IntField(kinds, u"id");
  TADOQuery* items = DataModule6->inventory_items;
  items->Open();
  // For the kind with id 7 the filter is "id_nom=7".
  items->SetFilter(u"id_nom=" + IntToStr(kind));
  items->SetFiltered(true);
  TForm3* list = Form3;
  // Set before each showing, because TForm3::FormClose puts it back to -1; a new item added there
  // starts with this kind. Tag 0 makes Form3 a list to edit, not a picker.
  list->NomenclatureKindId = kind;
  list->SetTag(0);
  list->ShowModal();
  items->Close();
  // The query is shared: a filter left on it would also narrow the items at a later opening that
  // sets none of its own, such as PickInventoryItem with an empty filter.
  items->SetFiltered(false);
  items->SetFilter(u"");
}
