// The staff positions list.
#include "app/Unit26.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit27.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"

// Shows the staff positions held by the shared query DataModule6->staffpos and lets the user
// filter, add, change and delete them. Adding and changing go through the one modal editor,
// Form27: the handlers here fill its boxes and set its Tag (1 for a new row, 0 for a change)
// before ShowModal, and the editor itself writes to the database and reopens the list. Deleting
// runs from here through DeleteListRow.
TForm26* Form26 = nullptr;

TForm26::TForm26(TComponent* owner) : TForm(owner) {}

void TForm26::Published(TPropBuilder<TForm26>& p) {
  p.Method(u"FormCreate", &TForm26::FormCreate);
  p.Method(u"Button1Click", &TForm26::Button1Click);
  p.Method(u"Button2Click", &TForm26::Button2Click);
  p.Method(u"Button3Click", &TForm26::Button3Click);
  p.Method(u"Edit1Change", &TForm26::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm26::Edit1KeyDown);
}

void TForm26::FormCreate(TObject*) {
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  SetUpListScreen(this, 26, DataModule6->staffpos, DBGrid1, DataSource1, Edit1);
}

void TForm26::Button1Click(TObject*) {
  TForm27* edit = Form27;
  edit->SetTag(1);
  edit->cb_department->Open();
  edit->Edit1->SetText(u"");
  edit->Edit2->SetText(u"");
  edit->cb_department->First();
  edit->ShowModal();
}

void TForm26::Button2Click(TObject*) {
  TDataSet* list = DataModule6->staffpos;
  if (list->IsEmpty()) return;
  // A save in the editor reopens staffpos, which can lose the current row, so its number is kept
  // and put back after the window closes.
  const Integer recNo = list->GetRecNo();
  TForm27* edit = Form27;
  edit->SetTag(0);
  edit->Edit1->SetText(TrimmedField(list, u"s_caption"));
  edit->Edit2->SetText(TrimmedField(list, u"s_description"));
  // Opened before the key is set, so the row's department can be found among the query's rows.
  edit->cb_department->Open();
  SetLookupKey(edit->p_department, IntField(list, u"id_department"));
  edit->ShowModal();
  RestoreRecNo(list, recNo);
  edit->cb_department->Close();
}

void TForm26::Button3Click(TObject*) {
  // The seen row takes the same three columns that the editor's guard is given; the delete
  // statement finds the row by id alone.
  DeleteListRow(DataModule6->staffpos,
                TSeenRow::Of(DataModule6->staffpos, u"hrms_staffpos.staffpos",
                             {{u"s_caption"}, {u"s_description"}, {u"id_department"}}),
                u"Удалить строку?", DataModule6->cmd_all, u"delete from hrms_staffpos.staffpos where id=:id");
}

void TForm26::Edit1Change(TObject*) {
  ApplyListFilter(DataModule6->staffpos, Edit1->GetText(), LikeFilter(u"s_caption", Edit1->GetText()));
}

void TForm26::Edit1KeyDown(TObject*, Word& Key, TShiftState) { FilterBoxKeyDown(DataModule6->staffpos, Key); }
