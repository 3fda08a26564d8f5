// The roles list of role administration.
#include "app/Unit35.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit58.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"

// Lists the roles from the data module's role query, which is opened on activation and closed with
// the form. Both button handlers fill the shared dialog Form58, show it modally and then reread
// the list, whatever the dialog's outcome.
TForm35* Form35 = nullptr;

TForm35::TForm35(TComponent* owner) : TForm(owner) {}

void TForm35::Published(TPropBuilder<TForm35>& p) {
  p.Method(u"FormCreate", &TForm35::FormCreate);
  p.Method(u"FormActivate", &TForm35::FormActivate);
  p.Method(u"FormClose", &TForm35::FormClose);
  p.Method(u"Button1Click", &TForm35::Button1Click);
  p.Method(u"Button2Click", &TForm35::Button2Click);
}

void TForm35::FormCreate(TObject*) {
  SetUpGridScreen(this, 35, &TDataModule6::role,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"Button1", Button1), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm35::FormActivate(TObject*) { DataModule6->role->Open(); }

void TForm35::FormClose(TObject*, TCloseAction&) { DataModule6->role->Close(); }

void TForm35::Button1Click(TObject*) {
  TForm58* edit = Form58;
  edit->Edit1->SetText(u"");
  edit->Edit2->SetText(u"");
  edit->CheckBox1->SetChecked(true);
  // Here Tag 0 means a new role and 1 an existing one, the reverse of the Tags the counterparties
  // list gives its dialog.
  edit->SetTag(0);
  edit->ShowModal();
  Reopen(DataModule6->role);
}

void TForm35::Button2Click(TObject*) {
  TDataSet* roles = DataModule6->role;
  const Integer recNo = roles->GetRecNo();
  if (roles->IsEmpty()) return;
  TForm58* edit = Form58;
  edit->SetTag(1);
  edit->Edit2->SetText(TrimmedField(roles, u"s_caption"));
  edit->Edit1->SetText(TrimmedField(roles, u"s_name"));
  edit->CheckBox1->SetChecked(IntField(roles, u"b_active") != 0);
  edit->ShowModal();
  Reopen(roles);
  // Rereading loses the place, so the record number taken before the dialog leads back to it; a
  // changed row order would make it point at another role.
  RestoreRecNo(roles, recNo);
}
