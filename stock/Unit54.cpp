// The header form of a finished-goods receipt order.
#include "stock/Unit54.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "stock/WarehouseOperations.h"

// Takes a date, a producing department and a warehouse from the user and writes a new receipt
// order from them. Creation binds the controls and connects both department queries, activation
// fills them, and the button checks the choices, writes the order and closes the form.
// NewGoodsReceipt makes the write itself; the button runs it inside the write runner, which holds
// both departments meanwhile.
TForm54* Form54 = nullptr;

Integer NewGoodsReceipt(TDateTime date, Integer department, Integer warehouse) {
  // The default-constructed row stands for no listed order, so a new one is written instead of an
  // old one changed.
  return SaveReceiptOrder(DataModule6->ADO_DB, TSeenRow(), date, u"0", department, warehouse);
}

TForm54::TForm54(TComponent* owner) : TForm(owner) {}

void TForm54::Published(TPropBuilder<TForm54>& p) {
  p.Method(u"FormCreate", &TForm54::FormCreate);
  p.Method(u"FormActivate", &TForm54::FormActivate);
  p.Method(u"Button1Click", &TForm54::Button1Click);
}

void TForm54::FormCreate(TObject*) {
  BindComponent(this, u"DateT", DateT);
  BindComponent(this, u"lcb_dep_from", lcb_dep_from);
  BindComponent(this, u"lcb_stock", lcb_stock);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"dep_from", dep_from);
  BindComponent(this, u"dep_in", dep_in);
  dep_from->SetConnection(DataModule6->ADO_DB);
  dep_in->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 54);
}

void TForm54::FormActivate(TObject*) {
  // Runs at every activation, so a date picked earlier gives way to the server's current day.
  DateT->SetDate(ServerToday());
  dep_from->Open();
  dep_in->Open();
}

void TForm54::Button1Click(TObject*) {
  // Trimmed first, so a text of blanks counts as missing.
  if (RequiredMissing({Trim(lcb_dep_from->GetText()), Trim(lcb_stock->GetText())})) return;
  const Integer from = LookupKey(lcb_dep_from), warehouse = LookupKey(lcb_stock);
  TADOConnection* db = DataModule6->ADO_DB;
  // Both chosen from lists read earlier: a department deleted meanwhile is refused, and neither may go
  // before the order is committed (the runner takes them by id, its fixed order).
  const bool written = RunWriteShown(
      db, nullptr,
      {.Parents = {{u"cmn_department.department", from}, {u"cmn_department.department", warehouse}},
       .Statements = [&] { NewGoodsReceipt(DateT->GetDate(), from, warehouse); }});
  // A refused write keeps the form open and rereads both lists, so the next choice is made from
  // current departments.
  if (!written) {
    Reopen(dep_from);
    Reopen(dep_in);
    return;
  }
  Close();
}
