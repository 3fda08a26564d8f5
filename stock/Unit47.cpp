// Material needs for issue.
#include "stock/Unit47.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "production/ReserveOperations.h"

TForm47* Form47 = nullptr;

TForm47::TForm47(TComponent* owner) : TForm(owner) {}

void TForm47::Published(TPropBuilder<TForm47>& p) {
  p.Method(u"FormCreate", &TForm47::FormCreate);
  p.Method(u"FormClose", &TForm47::FormClose);
  p.Method(u"Button1Click", &TForm47::Button1Click);
}

void TForm47::FormCreate(TObject*) {
  SetUpGridScreen(this, 47, &TDataModule6::spec_out,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"Button1", Button1), Part(u"Button4", Button4)});
}

void TForm47::FormClose(TObject*, TCloseAction&) {
  DataModule6->spec_out->SetFiltered(false);
  DataModule6->spec_out->Close();
}

void TForm47::Button1Click(TObject*) {
  TADOQuery* lines = DataModule6->spec_out;
  if (!lines->GetActive() || lines->IsEmpty()) return;
  TADOConnection* db = DataModule6->ADO_DB;
  // The issue line as the list showed it: released, changed or deleted by another user meanwhile, it is
  // refused in Russian and the list read again. One taken already or of kind 7 is refused by the write,
  // under its lock, whatever the list showed.
  const TSeenRow seen = ReleasedLineSeen(lines);
  const bool shownOpen = TrimmedField(lines, u"yesno") != u"Да";
  if (RunWriteShown(db, lines,
                    ReleaseIssueWrite(db, DataModule6->cmd_all, seen, shownOpen,
                                      lines->FieldByName(u"cnt_gds")->GetValue())))
    ReloadList(lines);
}
