// The shipment sources screen.
#include "stock/Unit70.h"

#include <cmath>
#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit69.h"
#include "stock/Unit71.h"
#include "stock/WarehouseOperations.h"

TForm70* Form70 = nullptr;

void AddShipmentLine(TADOConnection* db, TADOCommand* /*cmd*/, Integer stockOutId,
                     const TShipmentSource& source, const Variant& quantity, Integer stockId) {
  // The line keeps four places: what it stores is what the counter and the reserve get.
  const Variant stored = StoredQuantity(db, quantity, 4);
  if (stored.IsNull()) throw EWarehouseRefusal(u"Количество должно быть больше нуля!");
  const TBoundValues values = {
      {u"id_ii", source.ItemId},    {u"id_ral", source.RalId}, {u"id_app_doc", source.AppDocId},
      {u"price", source.Price},     {u"cnt", stored},          {u"id_stock", stockId},
      {u"id_stock_out", stockOutId}};
  // The shipment request was read with the list: one another user deleted meanwhile takes no line and
  // no reserve held by nothing. The item's rows in the warehouse, then the shipment request, the request
  // to production, the product's counter and the request's lines of it (those ready to ship, and every
  // one the state's update below moves), read first and locked in the runner's order.
  RunWrite(
      db,
      {.Items = {source.ItemId},
       .Stock = {{source.ItemId, stockId}},
       // The request before its counter and lines: the shipment line names it.
       .Parents = {{u"stk_stocks.stock_out", stockOutId}, {u"mnf_app.app_doc", source.AppDocId}},
       .ParentsRead =
           [&] {
             std::vector<TParentLock> rows;
             const std::unique_ptr<TADOQuery> read =
                 OpenRow(db,
                         u"select 'mnf_app.app_spec_ship' as t, id from mnf_app.app_spec_ship where "
                         u"id_app_doc=:id_app_doc and id_ii=:id_ii and id_ral=:id_ral union all select "
                         u"'mnf_app.app_spec', id from mnf_app.app_spec where id_app_doc=:id_app_doc and "
                         u"id_ii=:id_ii and id_ral=:id_ral and accept_stock=2 and state in (3, 4)",
                         values);
             for (read->First(); !read->GetEof(); read->Next())
               rows.push_back(
                   {read->FieldByName(u"t")->GetAsString(), IntField(read.get(), u"id"), true, true});
             return rows;
           },
       .Statements =
           [&] {
             // What is left to put on shipment lines, read again under the counter's lock: another user may
             // have added a line since the list was read.
             const Variant counter = QueryValue(db,
                                                u"select shipped from mnf_app.app_spec_ship where "
                                                u"id_app_doc=:id_app_doc and id_ii=:id_ii and id_ral=:id_ral",
                                                values);
             if (counter.IsNull()) throw EWarehouseRefusal(u"У заявки нет этой продукции к отгрузке.");
             // The price the list showed is still that of the request's lines, held until the commit: the
             // line is not written at a price another user has changed since. Lines taken back out of the
             // finished-goods stock or shipped meanwhile leave nothing to choose, whatever their price.
             const auto posted = OpenRow(
                 db,
                 u"select count(*) as n, count(*) filter (where as1.price = (:price)::numeric) as at_price "
                 u"from mnf_app.app_spec as1 where as1.id_app_doc=:id_app_doc and as1.id_ii=:id_ii and "
                 u"as1.id_ral=:id_ral and as1.accept_stock=2 and as1.state in (3, 4)",
                 values);
             // Only a product the list showed ready was changed by another user; any other has simply
             // nothing in the finished-goods stock to ship.
             if (IntField(posted.get(), u"n") == 0 && !source.Listed)
               throw EWarehouseRefusal(
                   u"Этой продукции заявки нет на складе готовой продукции: отгружать нечего. Строка "
                   u"отгрузки не добавлена.");
             if (IntField(posted.get(), u"n") == 0)
               throw EWarehouseRefusal(
                   u"Этой продукции заявки на складе готовой продукции к отгрузке больше нет: её изменил "
                   u"другой пользователь. Строка отгрузки не добавлена, список обновлён.",
                   TRefusalKind::Changed);
             if (IntField(posted.get(), u"at_price") == 0)
               throw EWarehouseRefusal(
                   u"Цену продукции в заявке изменил другой пользователь: строка отгрузки не добавлена. "
                   u"Список обновлён, выберите продукцию заново.",
                   TRefusalKind::Changed);
             // Made counts every line of the product and colour taken into stock, whatever state it has gone
             // on to since: shipped counts what all of them put on shipment lines. The need is what the
             // request ordered less that; until all of it is made, what is made is the bound.
             const auto bounds = OpenRow(
                 db,
                 u"select (t.ordered - t.shipped)::numeric(20, 4) as need, greatest(t.made - t.shipped, "
                 u"0)::numeric(20, 4) as made_left from (select coalesce((select sum(as1.done) from "
                 u"mnf_app.app_spec as1 where as1.id_app_doc=:id_app_doc and as1.id_ii=:id_ii and "
                 u"as1.id_ral=:id_ral and as1.accept_stock=2), 0) as made, ash.shipped, ash.cnt as ordered "
                 u"from mnf_app.app_spec_ship ash where ash.id_app_doc=:id_app_doc and ash.id_ii=:id_ii and "
                 u"ash.id_ral=:id_ral) t",
                 values);
             const double asked = stored.AsDouble();
             const double most = CurrentFloat(bounds.get(), u"made_left");
             if (asked > CurrentFloat(bounds.get(), u"need") + 1e-9)
               throw EWarehouseRefusal(u"Количество не может быть больше потребности: " +
                                       (most > 0
                                            ? u"к отгрузке осталось " + FloatToStr(RoundTo(most, -4)) + u"."
                                            : String(u"к отгрузке больше ничего не осталось.")));
             if (asked > most + 1e-9)
               throw EWarehouseRefusal(u"Количество не может быть больше остатка на складе: " +
                                       FloatToStr(RoundTo(most, -4)));
             // The line, its reserve, the stage of the request's lines and the counter are the server's to
             // write: it checks all of the above again under the same locks.
             QueryValue(db,
                        u"select stk_stocks.shipment_line_add(:id_stock_out, :id_app_doc, :id_ii, :id_ral, "
                        u":id_stock, (:cnt)::numeric, (:price)::numeric)",
                        values);
           },
       // The counter and the request's lines are no login's to update: locked through the owner.
       .Right = u"shipment"});
}

void AddShipmentLine(Integer stockOutId, const TShipmentSource& source, const Variant& quantity,
                     Integer stockId) {
  AddShipmentLine(DataModule6->ADO_DB, DataModule6->cmd_all, stockOutId, source, quantity, stockId);
}

void OpenShipmentSources(Integer personId) {
  TForm70* sources = Form70;
  sources->SetTag(1);
  sources->app_spec->SetFilter(u"id_person=" + IntToStr(personId));
  sources->app_spec->SetFiltered(true);
  sources->CheckBox1->SetChecked(false);
  sources->app_spec->Open();
  auto close = MakeScopeExit([sources] { sources->app_spec->Close(); });
  sources->ShowModal();
}

TForm70::TForm70(TComponent* owner) : TForm(owner) {}

void TForm70::Published(TPropBuilder<TForm70>& p) {
  p.Method(u"FormCreate", &TForm70::FormCreate);
  p.Method(u"Button1Click", &TForm70::Button1Click);
  p.Method(u"DBGridEh2DblClick", &TForm70::DBGridEh2DblClick);
  p.Method(u"CheckBox1Click", &TForm70::CheckBox1Click);
}

void TForm70::FormCreate(TObject*) {
  SetUpGridScreen(this, 70, nullptr,
                  {Part(u"DBGridEh2", DBGridEh2), Part(u"DataSource1", DataSource1),
                   Part(u"app_spec", app_spec), Part(u"ii_in_spec", ii_in_spec), Part(u"Button1", Button1),
                   Part(u"CheckBox1", CheckBox1), Part(u"Edit1", Edit1), Part(u"Button2", Button2)});
}

void TForm70::CheckBox1Click(TObject*) { app_spec->SetFiltered(!CheckBox1->GetChecked()); }

void TForm70::DBGridEh2DblClick(TObject* Sender) { Button1Click(Sender); }

void TForm70::Button1Click(TObject*) {
  if (GetTag() != 1 || app_spec->IsEmpty()) return;
  // A product all of whose made pieces are on shipment lines stays listed: the user is told why no line
  // is added, the list read again first, as another user may have deleted a shipment line of it meanwhile.
  if (std::nearbyint(CurrentFloat(app_spec, u"done_shipped")) <= 0) {
    ShowRefusal(app_spec,
                u"Всё сделанное этой продукции заявки уже в строках отгрузки: к отгрузке ничего не осталось. "
                u"Строка отгрузки не добавлена, список обновлён.");
    return;
  }
  TForm71* quantity = Form71;
  quantity->Edit1->SetText(app_spec->FieldByName(u"done_shipped")->GetAsString());
  const Integer stockOut = Form69 ? Form69->StockOutId : 0;
  const TShipmentSource source{IntField(app_spec, u"id_app_doc"), IntField(app_spec, u"id_ii"),
                               IntField(app_spec, u"id_ral"), app_spec->FieldByName(u"price")->GetValue(),
                               true};
  OpenWith(ii_in_spec, {{u"id_ii", source.ItemId}, {u"id_stock_out", stockOut}, {u"id_ral", source.RalId}});
  ShipQty = Variant();
  ShipStockId = 0;
  OpenWith(quantity->stock, {{u"id_ii", source.ItemId}, {u"id_ral", source.RalId}});
  // The warehouse is chosen anew for each line: the one picked for the line before may hold this
  // line's goods too, and a hurried Enter would ship from it unasked.
  quantity->cb_stock->SetKeyValue(Variant());
  quantity->SetActiveControl(quantity->Edit1);
  quantity->GroupBox1->SetCaption(u"Заявка на отгрузку № " + IntToStr(stockOut));
  auto close = MakeScopeExit([quantity] { quantity->stock->Close(); });
  quantity->ShowModal();
  if (ShipQty.IsEmpty() || ShipQty.AsDouble() <= 0 || ShipStockId <= 0) return;
  // Refused, what is left to ship and at what price are shown as they are now.
  if (!RunShown([this] { ReloadList(app_spec); },
                [&] { AddShipmentLine(stockOut, source, ShipQty, ShipStockId); }))
    return;
  if (Form69) Reopen(Form69->app_spec);
  Close();
}
