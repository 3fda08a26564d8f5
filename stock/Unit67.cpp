// The list of shipment requests.
#include "stock/Unit67.h"

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/DateUtils.h"
#include "stock/Unit68.h"
#include "stock/Unit69.h"

// Rows of stock_out are read on activation and dropped on close, so each new showing starts from
// fresh data. The form's tag must be set before activation, since it decides which buttons appear.
// Adding a request and opening its lines both go through other shared forms, filled here before
// they are shown modally.
TForm67* Form67 = nullptr;

TForm67::TForm67(TComponent* owner) : TForm(owner) {}

void TForm67::Published(TPropBuilder<TForm67>& p) {
  p.Method(u"FormCreate", &TForm67::FormCreate);
  p.Method(u"FormActivate", &TForm67::FormActivate);
  p.Method(u"FormClose", &TForm67::FormClose);
  p.Method(u"Button1Click", &TForm67::Button1Click);
  p.Method(u"DBGridEh1DblClick", &TForm67::DBGridEh1DblClick);
}

void TForm67::FormCreate(TObject*) {
  SetUpGridScreen(this, 67, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"stock_out", stock_out), Part(u"Button1", Button1), Part(u"Button2", Button2),
                   Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm67::FormActivate(TObject*) {
  // Activation can recur while the form is open; an open query keeps its rows and current
  // position.
  if (!stock_out->GetActive()) stock_out->Open();
  // Only marketing makes requests; the warehouse ships them.
  const bool marketing = GetTag() == 32;
  // With Tag 50, for example, all three are hidden and Button4 stays.
  for (TButton* b : {Button1, Button2, Button3}) b->SetVisible(marketing);
}

void TForm67::FormClose(TObject*, TCloseAction&) { stock_out->Close(); }

void TForm67::Button1Click(TObject*) {
  TForm68* header = Form68;
  header->SetTag(1);
  // Form68 outlives each showing, so ids left from the previous one are cleared along with the
  // boxes.
  header->ContractorId = 0;
  header->PersonId = 0;
  for (TEdit* box : {header->Edit1, header->Edit2, header->Edit3}) box->SetText(u"");
  header->DateT->SetDate(ServerToday());
  header->ShowModal();
  // The newest request is the first row.
  Reopen(stock_out);
}

void TForm67::DBGridEh1DblClick(TObject*) {
  if (stock_out->IsEmpty()) return;
  TForm69* lines = Form69;
  lines->SetTag(67);
  lines->PersonId = IntField(stock_out, u"id_person");
  lines->StockOutId = IntField(stock_out, u"id");
  OpenWith(lines->app_spec, {{u"id_stock_out", lines->StockOutId}});
  // Runs even if ShowModal throws, leaving the shared Form69 closed and enabled for its next use.
  auto restore = MakeScopeExit([lines] {
    lines->app_spec->Close();
    for (TButton* b : {lines->Button1, lines->Button2, lines->Button3, lines->Button5}) b->SetEnabled(true);
  });
  lines->ShowModal();
}
