// The posting of finished goods into a finished-goods receipt order.
#include "stock/Unit53.h"

#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "stock/WarehouseOperations.h"

TForm53* Form53 = nullptr;

namespace {

TDataSet* OwnDataSetOf(const Char* form, const Char* name) {
  TComponent* owner = Application->FindComponent(form);
  return owner ? dynamic_cast<TDataSet*>(owner->FindComponent(name)) : nullptr;
}

void ReopenIfActive(TDataSet* data) {
  if (data && data->GetActive()) ReopenKeepingSort(data);
}

}  // namespace

TForm53::TForm53(TComponent* owner) : TForm(owner) {}

void TForm53::Published(TPropBuilder<TForm53>& p) {
  p.Method(u"FormCreate", &TForm53::FormCreate);
  p.Method(u"FormActivate", &TForm53::FormActivate);
  p.Method(u"FormClose", &TForm53::FormClose);
  p.Method(u"DBGridEh1DblClick", &TForm53::DBGridEh1DblClick);
  p.Method(u"Button2Click", &TForm53::Button2Click);
  p.Method(u"Button3Click", &TForm53::Button3Click);
  p.Method(u"Button4Click", &TForm53::Button4Click);
}

void TForm53::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 53, nullptr,
      {Part(u"GroupBox1", GroupBox1), Part(u"DBEdit1", DBEdit1), Part(u"DBEdit2", DBEdit2),
       Part(u"DBEdit3", DBEdit3), Part(u"DBGridEh1", DBGridEh1), Part(u"DBGridEh2", DBGridEh2),
       Part(u"DataSource1", DataSource1), Part(u"DataSource2", DataSource2),
       Part(u"DataSource3", DataSource3), Part(u"app_spec_in", app_spec_in), Part(u"spec_in", spec_in),
       Part(u"q_job_price", q_job_price), Part(u"Button1", Button1), Part(u"Button2", Button2),
       Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm53::SetOrders(TDataSet* orders) { DataSource3->SetDataSet(orders); }

void TForm53::FormActivate(TObject*) {
  if (!DataSource3->GetDataSet()) SetOrders(OwnDataSetOf(u"Form51", u"stock_in"));
  TDataSet* orders = DataSource3->GetDataSet();
  if (!orders || !orders->GetActive() || orders->IsEmpty()) return;
  OpenWith(spec_in, {{u"id_stock_in", IntField(orders, u"id")}});
  // An order is filled once: with lines it is only shown.
  const bool filled = !spec_in->IsEmpty();
  DBGridEh2->SetVisible(filled);
  DBGridEh1->SetVisible(!filled);
  Button1->SetVisible(!filled);
  Button2->SetVisible(!filled);
  Button3->SetVisible(!filled);
  if (filled)
    app_spec_in->Close();
  else if (!app_spec_in->GetActive())
    app_spec_in->Open();
}

void TForm53::FormClose(TObject*, TCloseAction&) {
  spec_in->Close();
  app_spec_in->Close();
}

void TForm53::Button4Click(TObject*) { Close(); }

void TForm53::DBGridEh1DblClick(TObject*) {
  if (!app_spec_in->GetActive() || app_spec_in->IsEmpty()) return;
  // A line another user marked, unmarked, posted or changed meanwhile is refused and the list read again.
  const TSeenRow line = SeenLine(app_spec_in);
  const bool mark = IntField(app_spec_in, u"accept_stock") == 0;
  if (!RunWriteShown(DataModule6->ADO_DB, app_spec_in, PostingMarkWrite(DataModule6->ADO_DB, {line}, mark)))
    return;
  const Integer recNo = app_spec_in->GetRecNo();
  Reopen(app_spec_in);
  RestoreRecNo(app_spec_in, recNo);
}

void TForm53::Button2Click(TObject*) {
  if (!app_spec_in->GetActive() || app_spec_in->IsEmpty()) return;
  const Integer recNo = app_spec_in->GetRecNo();
  std::vector<TSeenRow> unmarked;
  {
    app_spec_in->DisableControls();
    auto enable = MakeScopeExit([this] { app_spec_in->EnableControls(); });
    for (app_spec_in->First(); !app_spec_in->GetEof(); app_spec_in->Next())
      if (IntField(app_spec_in, u"accept_stock") == 0) unmarked.push_back(SeenLine(app_spec_in));
  }
  if (unmarked.empty()) {
    ShowRefusal(app_spec_in, u"Все строки списка уже отмечены к оприходованию: отмечать больше нечего.");
    return;
  }
  // Every line is marked or none: the lines seen are declared to the runner, which locks them in the
  // order of their ids and compares each with the list; one changed meanwhile refuses them all, and the
  // list is read again.
  if (RunWriteShown(DataModule6->ADO_DB, app_spec_in,
                    PostingMarkWrite(DataModule6->ADO_DB, unmarked, true))) {
    Reopen(app_spec_in);
    RestoreRecNo(app_spec_in, recNo);
  }
}

TSeenRow TForm53::SeenLine(TDataSet* lines) {
  return TSeenRow::Of(lines, u"mnf_app.app_spec",
                      {{u"accept_stock"}, {u"state"}, {u"done"}, {u"cnt"}, {u"id_ii"}, {u"id_app_doc"}});
}

void TForm53::Button3Click(TObject*) {
  TDataSet* orders = DataSource3->GetDataSet();
  if (!orders || orders->IsEmpty() || !app_spec_in->GetActive()) return;
  // The order and its warehouse as they were when the posting started.
  const Integer order = IntField(orders, u"id");
  const Integer warehouse = IntField(orders, u"id_department");
  // The marked lines as the list showed them: what was made and its materials cost. The mark (and the
  // labour cost it writes) is compared under the lock on its own, so that a line unmarked meanwhile is
  // told as such.
  std::vector<TSeenRow> marked;
  {
    app_spec_in->DisableControls();
    auto enable = MakeScopeExit([this] { app_spec_in->EnableControls(); });
    for (app_spec_in->First(); !app_spec_in->GetEof(); app_spec_in->Next())
      if (IntField(app_spec_in, u"accept_stock") == 1) marked.push_back(PostedLineSeen(app_spec_in));
  }
  // Each line is posted whole or not at all, in a transaction of its own; the lines not posted are told
  // once the lists show them as they are.
  const auto stocks = [orders] {
    ReopenIfActive(OwnDataSetOf(u"Form50", u"stock"));
    ReopenIfActive(DataModule6->stock);
    ReopenIfActive(orders);
  };
  const bool posted = RunShown(
      [&] {
        stocks();
        Reopen(app_spec_in);
      },
      [&] {
        TRowsReport report;
        for (const TSeenRow& line : marked)
          report.Row(u"№ " + IntToStr(line.Id()), [&] {
            PostFinishedLine(DataModule6->ADO_DB, DataModule6->cmd_all, line, order, warehouse);
          });
        report.RaiseUnlessAllDone(u"оприходованы");
      });
  if (!posted) return;
  stocks();
  Close();
}
