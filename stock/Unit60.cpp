// The list of purchase requests.
#include "stock/Unit60.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit34.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "stock/Unit61.h"
#include "stock/Unit62.h"

TForm60* Form60 = nullptr;

TForm60::TForm60(TComponent* owner) : TForm(owner) {}

void TForm60::Published(TPropBuilder<TForm60>& p) {
  p.Method(u"FormCreate", &TForm60::FormCreate);
  p.Method(u"Button1Click", &TForm60::Button1Click);
  p.Method(u"Button2Click", &TForm60::Button2Click);
  p.Method(u"Button3Click", &TForm60::Button3Click);
  p.Method(u"Button4Click", &TForm60::Button4Click);
  p.Method(u"DBGridEh1DblClick", &TForm60::DBGridEh1DblClick);
  p.Method(u"DBGridEh1Columns2CellButtons0Click", &TForm60::DBGridEh1Columns2CellButtons0Click);
}

void TForm60::FormCreate(TObject*) {
  SetUpGridScreen(this, 60, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"purchase_doc", purchase_doc), Part(u"Button1", Button1), Part(u"Button2", Button2),
                   Part(u"Button3", Button3), Part(u"Button4", Button4)});
}

void TForm60::Button4Click(TObject*) { Close(); }

void TForm60::Button1Click(TObject*) {
  // The executor and supplier stay as the dialog's last use left them.
  TForm61* header = Form61;
  header->SetTag(1);
  header->DateTimePicker1->SetDateTime(ServerToday() + 1);
  header->ShowModal();
}

namespace {

const Char* const kDrawnUpKeepsHeader =
    u"Заявка ещё оформляется: её шапку можно изменить после закрытия спецификации, а поставщика выбирают "
    u"кнопкой в столбце «Контрагент». Ничего не изменено.";
const Char* const kDrawnUpStays =
    u"Заявка ещё оформляется: удалить её можно после закрытия спецификации. Заявка не удалена.";
const Char* const kSupplierInHeader =
    u"Заявка уже передана в закупку: поставщика меняют кнопкой «Изменить». Ничего не изменено.";

}  // namespace

void TForm60::Button2Click(TObject*) {
  // A request being drawn up keeps its header; one in purchase or done may have it changed.
  if (!purchase_doc->GetActive() || purchase_doc->IsEmpty()) return;
  if (IntField(purchase_doc, u"state") <= 0) {
    ShowRefusal(purchase_doc, kDrawnUpKeepsHeader);
    return;
  }
  TForm61* header = Form61;
  header->SetTag(0);
  header->DateTimePicker1->SetDateTime(purchase_doc->FieldByName(u"d_in")->GetAsDateTime());
  header->Edit2->SetText(TrimmedField(purchase_doc, u"s_person_caption"));
  header->Edit1->SetText(TrimmedField(purchase_doc, u"s_jp_caption"));
  header->PersonId = IntField(purchase_doc, u"id_person");
  header->ContractorId = IntField(purchase_doc, u"id_jur_person");
  header->ShowModal();
}

TRowDelete PurchaseRequestDelete(TADOCommand* command, TDataSet* requests) {
  TADOConnection* db = command->GetConnection();
  // The request goes with its lines through the owner's function, which locks the lines after it and
  // keeps a request drawn up or with a line in a receipt order.
  TRowDelete d = ListRowDelete(
      requests,
      TSeenRow::Of(requests, u"stk_purchase.purchase_doc", {{u"id_jur_person"}, {u"id_person"}, {u"state"}}),
      u"Удалить заявку (будут удалены все строки спецификации)?", command, String());
  d.Right = u"purchases";
  d.Remove = [command, id = d.Row.Id()] {
    RunStatement(command, u"select stk_purchase.purchase_request_delete(:id)", {{u"id", id}});
  };
  // A request being drawn up stays, read afresh before the question and again under the lock.
  d.Refusal = [db, id = d.Row.Id()]() -> String {
    const Variant state =
        QueryValue(db, u"select state from stk_purchase.purchase_doc where id=:id", {{u"id", id}});
    return !state.IsNull() && state.AsInteger() <= 0 ? String(kDrawnUpStays) : String();
  };
  return d;
}

void TForm60::Button3Click(TObject*) {
  if (!purchase_doc->GetActive() || purchase_doc->IsEmpty()) return;
  DeleteGuarded(DataModule6->cmd_all->GetConnection(),
                PurchaseRequestDelete(DataModule6->cmd_all, purchase_doc));
}

void TForm60::DBGridEh1DblClick(TObject*) {
  if (!purchase_doc->GetActive() || purchase_doc->IsEmpty()) return;
  TForm62* lines = Form62;
  // A request past drawing up shows its lines read-only.
  const bool editable = IntField(purchase_doc, u"state") == 0;
  auto enable = [lines](bool on) {
    for (TButton* b : {lines->Button1, lines->Button2, lines->Button3}) b->SetEnabled(on);
  };
  if (!editable) enable(false);
  auto restore = MakeScopeExit([&] {
    enable(true);
    lines->purchase_spec->Close();
  });
  lines->SetTag(editable ? 1 : 0);
  lines->DocId = IntField(purchase_doc, u"id");
  OpenWith(lines->purchase_spec, {{u"id_purchase_doc", lines->DocId}});
  lines->ShowModal();
}

void TForm60::DBGridEh1Columns2CellButtons0Click(TObject*, bool& Handled) {
  Handled = true;
  if (!purchase_doc->GetActive() || purchase_doc->IsEmpty()) return;
  if (IntField(purchase_doc, u"state") != 0) {
    ShowRefusal(purchase_doc, kSupplierInHeader);
    return;
  }
  // The counterparties list writes the supplier itself when it picks for form 60.
  PickFromList(Form34, DataModule6->jur_person, 60, TPickHandler());
}
