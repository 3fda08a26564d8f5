// The list of requests to production.
#include "stock/Unit41.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "stock/Unit42.h"
#include "stock/Unit43.h"

TForm41* Form41 = nullptr;

TForm41::TForm41(TComponent* owner) : TForm(owner) {}

void TForm41::Published(TPropBuilder<TForm41>& p) {
  p.Method(u"FormCreate", &TForm41::FormCreate);
  p.Method(u"Button1Click", &TForm41::Button1Click);
  p.Method(u"Button2Click", &TForm41::Button2Click);
  p.Method(u"Button3Click", &TForm41::Button3Click);
  p.Method(u"Button4Click", &TForm41::Button4Click);
  p.Method(u"DBGridEh1DblClick", &TForm41::DBGridEh1DblClick);
  p.Method(u"DBGridEh1Columns6CellButtons0Click", &TForm41::DBGridEh1Columns6CellButtons0Click);
  p.Method(u"DBGridEh1TitleClick", &TForm41::DBGridEh1TitleClick);
}

void TForm41::FormCreate(TObject*) {
  SetUpGridScreen(this, 41, &TDataModule6::app_doc,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"cnt_order_in", cnt_order_in), Part(u"Button1", Button1), Part(u"Button2", Button2),
                   Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm41::Button4Click(TObject*) { Close(); }

void TForm41::Button1Click(TObject*) {
  TForm43* header = Form43;
  header->SetTag(1);
  const TDateTime today = ServerToday();
  header->DateTimePicker1->SetDate(today);
  header->DateTimePicker2->SetDate(today);
  header->Edit2->SetText(u"");
  header->Edit1->SetText(u"");
  header->PersonId = 0;
  header->ContractorId = 0;
  header->ShowModal();
}

void TForm41::Button2Click(TObject*) {
  TDataSet* requests = DataModule6->app_doc;
  // Only a request still being drawn up may change.
  if (requests->IsEmpty()) return;
  if (IntField(requests, u"state") != 0) {
    ShowRefusal(requests, u"Заявка уже отгружена: изменить её нельзя. Ничего не изменено.");
    return;
  }
  TForm43* header = Form43;
  header->SetTag(0);
  header->DateTimePicker1->SetDate(requests->FieldByName(u"d_mnf")->GetAsDateTime());
  header->DateTimePicker2->SetDate(requests->FieldByName(u"d_out")->GetAsDateTime());
  header->Edit2->SetText(TrimmedField(requests, u"s_person_caption"));
  header->Edit1->SetText(TrimmedField(requests, u"s_jp_caption"));
  header->PersonId = IntField(requests, u"id_person");
  header->ContractorId = IntField(requests, u"id_jp");
  // "Записать" puts the list back on the request it wrote.
  header->ShowModal();
}

TRowDelete RequestDelete(TADOCommand* command, TDataSet* requests, TADOQuery* taken) {
  TADOConnection* db = command->GetConnection();
  const TSeenRow row = TSeenRow::Of(requests, u"mnf_app.app_doc",
                                    {{u"id_jur_person"}, {u"id_person"}, {u"d_mnf"}, {u"d_out"}, {u"state"}});
  const Integer id = row.Id();
  TRowDelete d;
  d.List = requests;
  d.Row = row;
  d.Question = u"Удалить заявку (будут удалены все строки спецификации)?";
  // The lines go with the request: the database deletes them and their products' shipment counters in
  // the same statement. Both are locked first, the counters before the lines, as a line's delete and a
  // shipment take them.
  d.Lock = [db, id] {
    // The counters are no login's to update: held through the owner for the request's write.
    LockChildren(
        db,
        u"select count(public.kiv_lock_row('requests', 'mnf_app.app_spec_ship', t.id)) from (select id "
        u"from mnf_app.app_spec_ship where id_app_doc=:id order by id) t",
        id);
    LockChildren(db,
                 u"select count(*) from (select 1 from mnf_app.app_spec where id_app_doc=:id order by id for "
                 u"update) t",
                 id);
  };
  d.Refusal = [taken, id]() -> String {
    // Counted afresh each time: another request's answer must not decide this one.
    OpenWith(taken, {{u"id_app_doc", id}});
    const Integer n = taken->GetFields()->GetField(0)->GetAsInteger();
    taken->Close();
    return n != 0 ? u"У ордера есть принятые строки спецификации!\nУдаление невозможно." : String();
  };
  d.Remove = [command, id] { RunOnRow(command, u"delete from mnf_app.app_doc where id=:id", {{u"id", id}}); };
  return d;
}

void TForm41::Button3Click(TObject*) {
  DeleteGuarded(DataModule6->ADO_DB, RequestDelete(DataModule6->cmd_all, DataModule6->app_doc, cnt_order_in));
}

void TForm41::DBGridEh1DblClick(TObject*) {
  TDataSet* requests = DataModule6->app_doc;
  if (requests->IsEmpty()) return;
  TForm42* lines = Form42;
  // A request past drawing up shows its lines read-only.
  const bool locked = IntField(requests, u"state") > 0;
  auto enable = [lines](bool on) {
    for (TButton* b : {lines->Button1, lines->Button2, lines->Button3}) b->SetEnabled(on);
  };
  if (locked) enable(false);
  auto restore = MakeScopeExit([&] {
    enable(true);
    lines->app_spec->Close();
  });
  lines->SetTag(1);
  lines->RequestId = IntField(requests, u"id");
  OpenWith(lines->app_spec, {{u"id_app_doc", lines->RequestId}});
  lines->ShowModal();
}

void TForm41::DBGridEh1Columns6CellButtons0Click(TObject* Sender, bool& Handled) {
  Handled = true;
  DBGridEh1DblClick(Sender);
}

void TForm41::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  ToggleSort(DataModule6->app_doc, Column->GetFieldName(),
             // An ascending text holds no "DESC": the next click reads it to turn the order round.
             {{u"id", u"id ASC", u"id DESC"},
              {u"s_person_caption", u"s_person_caption ASC, id ASC", u"s_person_caption DESC, id DESC"},
              {u"s_jp_caption", u"s_jp_caption ASC, id ASC", u"s_jp_caption DESC, id DESC"},
              {u"d_mnf", u"d_mnf ASC, id ASC", u"d_mnf DESC, id DESC"},
              {u"d_out", u"d_out ASC, id ASC", u"d_out DESC, id DESC"},
              {u"d_date", u"d_date ASC, s_person_caption ASC", u"d_date DESC, s_person_caption ASC"},
              {u"s_state", u"s_state ASC, id ASC", u"s_state DESC, id DESC"}});
}
