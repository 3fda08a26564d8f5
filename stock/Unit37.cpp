// The list of receipt orders.
#include "stock/Unit37.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "stock/Unit38.h"
#include "stock/Unit39.h"
#include "stock/WarehouseOperations.h"

// Lists the receipt orders of stock_in and leads to their headers and lines. Adding and editing
// share the modal Form39: its tag is 1 for a new order and 0 for an existing one, and its boxes
// are filled before it is shown. A double click or the cell button opens Form38 on the lines of
// the current order. The lookup and line queries are open only while their window is up, and
// guards close them afterwards.
TForm37* Form37 = nullptr;

TForm37::TForm37(TComponent* owner) : TForm(owner) {}

void TForm37::Published(TPropBuilder<TForm37>& p) {
  p.Method(u"FormCreate", &TForm37::FormCreate);
  p.Method(u"Button1Click", &TForm37::Button1Click);
  p.Method(u"Button2Click", &TForm37::Button2Click);
  p.Method(u"Button3Click", &TForm37::Button3Click);
  p.Method(u"DBGridEh1DblClick", &TForm37::DBGridEh1DblClick);
  p.Method(u"DBGridEh1Columns5CellButtons0Click", &TForm37::DBGridEh1Columns5CellButtons0Click);
  p.Method(u"DBGridEh1GetCellParams", &TForm37::DBGridEh1GetCellParams);
  p.Method(u"DBGridEh1TitleClick", &TForm37::DBGridEh1TitleClick);
}

void TForm37::FormCreate(TObject*) {
  SetUpGridScreen(this, 37, &TDataModule6::stock_in,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"cnt_order_in", cnt_order_in), Part(u"Button1", Button1), Part(u"Button2", Button2),
                   Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm37::Button1Click(TObject*) {
  // Form39 is reused between calls, so each value a former order may have left in it is reset here
  // before it is shown.
  TForm39* header = Form39;
  header->SetTag(1);
  for (TEdit* box : {header->Edit1, header->Edit2, header->Edit3}) box->SetText(u"");
  // The date comes from the server, so a wrong clock on the workstation does not reach the new
  // order.
  header->DateTimePicker1->SetDate(ServerToday());
  header->ContractorId = 0;
  // The department query is opened before the key is set, so that the lookup has its rows. A new
  // order passes -1 where an edited one passes its id_department.
  header->department->Open();
  SetLookupKey(header->cb_department, -1);
  auto close = MakeScopeExit([header] { header->department->Close(); });
  header->ShowModal();
}

void TForm37::Button2Click(TObject*) {
  TDataSet* orders = DataModule6->stock_in;
  // With no orders there is no current row to fill the header from, so the form is not opened.
  if (orders->IsEmpty()) return;
  TForm39* header = Form39;
  header->SetTag(0);
  // The query stays open through ShowModal, as the department box needs its rows while the user
  // chooses; the guard closes it on every way out.
  header->department->Open();
  auto close = MakeScopeExit([header] { header->department->Close(); });
  header->Edit1->SetText(orders->FieldByName(u"id")->GetAsString());
  header->Edit2->SetText(TrimmedField(orders, u"id_accomp_doc"));
  header->Edit3->SetText(TrimmedField(orders, u"jp_caption"));
  header->DateTimePicker1->SetDate(orders->FieldByName(u"date_in")->GetAsDateTime());
  header->ContractorId = IntField(orders, u"id_jur_pers");
  SetLookupKey(header->cb_department, IntField(orders, u"id_department"));
  header->ShowModal();
}

void TForm37::Button3Click(TObject*) {
  // The lines go with the order, and not an order whose line was accepted meanwhile.
  DeleteReceiptOrder(DataModule6->ADO_DB, DataModule6->stock_in, cnt_order_in,
                     u"Удалить ордер (будут удалены все строки спецификации)?");
}

void TForm37::DBGridEh1DblClick(TObject*) {
  TDataSet* orders = DataModule6->stock_in;
  if (orders->IsEmpty()) return;
  TForm38* lines = Form38;
  // The order's id is kept on the form and is also the parameter of spec_in, so the window and its
  // rows belong to the same order.
  lines->OrderId = IntField(orders, u"id");
  OpenWith(lines->spec_in, {{u"id_stock_in", lines->OrderId}});
  auto close = MakeScopeExit([lines] { lines->spec_in->Close(); });
  lines->ShowModal();
}

void TForm37::DBGridEh1Columns5CellButtons0Click(TObject* Sender, bool& Handled) {
  // Marks the click as dealt with, then takes the same path as a double click on the row.
  Handled = true;
  DBGridEh1DblClick(Sender);
}

void TForm37::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background,
                                     TGridDrawState State) {
  // The current row keeps the grid's selection colours, which read in every style.
  if (State.Contains(gdSelected) || State.Contains(gdRowSelected)) return;
  TDataSet* orders = DataModule6->stock_in;
  // An order is coloured once its cnt_accept is above 0: 2 colours the row, 0 leaves it plain. The
  // checks before it keep the field from being read on a closed or empty list.
  if (orders->GetActive() && !orders->IsEmpty() && IntField(orders, u"cnt_accept") > 0) {
    Background = static_cast<TColor>(15658751);
    // A dark style's light text would not read on the light red.
    AFont->SetColor(clBlack);
  }
}

void TForm37::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  // Each entry holds a field and its two sort orders. Orders of the same date stay in ascending id
  // order whichever way the date runs; under the document, contractor and department columns,
  // equal values are listed from the latest date.
  ToggleSort(DataModule6->stock_in, Column->GetFieldName(),
             {{u"date_in", u"date_in, id ASC", u"date_in DESC, id ASC"},
              {u"id", u"id ASC", u"id DESC"},
              {u"id_accomp_doc", u"id_accomp_doc  ASC, date_in DESC", u"id_accomp_doc, date_in DESC"},
              {u"jp_caption", u"jp_caption ASC, date_in DESC", u"jp_caption, date_in DESC"},
              {u"dep_caption", u"dep_caption ASC, date_in DESC", u"dep_caption, date_in DESC"}});
}
