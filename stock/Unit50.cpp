// The finished-goods warehouse screen.
#include "stock/Unit50.h"

#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "stock/Unit51.h"
#include "stock/Unit67.h"
#include "stock/Unit73.h"

// Shows the stock query in a grid and opens the receipts, move and request screens from it. The
// receipts and request forms are shared global objects, so each handler sets the tag and opens the
// form's query before ShowModal, then closes that query on leaving.
TForm50* Form50 = nullptr;

TForm50::TForm50(TComponent* owner) : TForm(owner) {}

void TForm50::Published(TPropBuilder<TForm50>& p) {
  p.Method(u"FormCreate", &TForm50::FormCreate);
  p.Method(u"FormActivate", &TForm50::FormActivate);
  p.Method(u"FormClose", &TForm50::FormClose);
  p.Method(u"Button1Click", &TForm50::Button1Click);
  p.Method(u"Button2Click", &TForm50::Button2Click);
  p.Method(u"Button3Click", &TForm50::Button3Click);
}

void TForm50::FormCreate(TObject*) {
  SetUpGridScreen(this, 50, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1), Part(u"stock", stock),
                   Part(u"Button1", Button1), Part(u"Button2", Button2), Part(u"Button3", Button3),
                   Part(u"Edit1", Edit1)});
}

void TForm50::FormActivate(TObject*) {
  // Only rows that hold or reserve something.
  stock->SetFilter(u"count>0 or reserve>0");
  // A row with count 0 and reserve 3 stays; one with 0 in both is hidden.
  stock->SetFiltered(true);
}

void TForm50::FormClose(TObject*, TCloseAction&) { stock->SetFiltered(false); }

void TForm50::Button1Click(TObject*) {
  TForm51* receipts = Form51;
  receipts->SetTag(0);
  receipts->stock_in->Open();
  // The form object outlives the dialog and keeps its last button visibility, so both are set at
  // every opening.
  receipts->Button1->SetVisible(true);
  receipts->Button3->SetVisible(true);
  // Runs when the handler is left, also by an exception from ShowModal.
  auto close = MakeScopeExit([receipts] { receipts->stock_in->Close(); });
  receipts->ShowModal();
}

void TForm50::Button2Click(TObject*) {
  // Finished goods move between the finished-goods and the blanks warehouses.
  if (stock->IsEmpty()) return;
  OpenMoveForm(50, DataSource1, u"type =1 OR type =0");
}

void TForm50::Button3Click(TObject*) {
  TForm67* requests = Form67;
  requests->SetTag(50);
  requests->stock_out->Open();
  auto close = MakeScopeExit([requests] { requests->stock_out->Close(); });
  requests->ShowModal();
  // Rereads the stock after the dialog; stock_out is still open here, as its guard fires at the
  // closing brace.
  Reopen(stock);
}
