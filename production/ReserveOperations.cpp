// The reservation road's operations; every value reaches the statements as a bound parameter.
#include "production/ReserveOperations.h"

#include <memory>

#include "app/DbAccess.h"
#include "app/StockRows.h"
#include "app/WriteRunner.h"
#include "platform/data/Fields.h"

namespace {

Variant FieldValue(TDataSet* data, const Char* name) { return data->FieldByName(name)->GetValue(); }

double FieldFloat(TDataSet* data, const Char* name) {
  const Variant v = FieldValue(data, name);
  return v.IsNull() ? 0 : v.AsDouble();
}

// Rows a data-changing statement touched: it is run as a query that counts what it returned.
Integer RowsChanged(TADOConnection* db, const String& statement, TBoundValues values) {
  return QueryValue(db, u"with t as (" + statement + u" returning 1) select count(*) from t", values)
      .AsInteger();
}

// The line's figures, read without a lock: a write takes the line's among its declared locks.
std::unique_ptr<TADOQuery> LineRow(TADOConnection* db, Integer lineId) {
  return OpenRow(
      db,
      String(u"select as1.id, as1.id_ii, as1.id_app_doc, as1.id_ral, as1.price, as1.cost_price, "
             u"as1.cnt-as1.done as cnt_done, case when as1.accept then 1 else 0 end as accepted, "
             u"(ii.massa)::t_money as massa_1gds, ii.ral_cons, (ii.massa*as1.cnt)::t_money as gds_need, "
             u"(ii.ral_cons*as1.cnt)::t_money as ral_need, pt.id_gds, coalesce(ii1.id_type, 0) as "
             u"id_type_gds, ad.id_jur_person, ad.id_person, ad.d_mnf, ad.d_out, ") +
          FreeBlanksSql(u"ii.id") + u" as stk_gds, " + FreePaintSql(u"as1.id_ral") +
          u" as stk_ral, round((ii.massa*as1.cnt)::t_money - " + FreeBlanksSql(u"ii.id") +
          u", 4) as gds_short, round((ii.ral_cons*as1.cnt)::t_money - " + FreePaintSql(u"as1.id_ral") +
          u", 4) as ral_short "
          u"from mnf_app.app_spec as1 join cmn_inventory_items.inventory_items ii on ii.id = as1.id_ii "
          u"left join mnf_app.app_doc ad on ad.id = as1.id_app_doc "
          u"left join lateral (select p.id_gds from mnf_proc_tech.proc_tech p where p.id_inventory_items = "
          u"ii.id order by p.id limit 1) pt on true "
          u"left join cmn_inventory_items.inventory_items ii1 on ii1.id = pt.id_gds "
          u"where as1.id = :line",
      {{u"line", lineId}});
}

TLineNeeds NeedsOf(TDataSet* row) {
  TLineNeeds n;
  n.Id = IntField(row, u"id");
  n.Product = IntField(row, u"id_ii");
  n.Doc = IntField(row, u"id_app_doc");
  n.Paint = IntField(row, u"id_ral");
  n.Blank = IntField(row, u"id_gds");
  n.BlankType = IntField(row, u"id_type_gds");
  n.Accepted = IntField(row, u"accepted") != 0;
  n.Remaining = FieldFloat(row, u"cnt_done");
  n.BlankPerPiece = FieldFloat(row, u"massa_1gds");
  n.PaintPerPiece = FieldFloat(row, u"ral_cons");
  n.BlankNeed = FieldFloat(row, u"gds_need");
  n.PaintNeed = FieldFloat(row, u"ral_need");
  n.FreeBlanks = FieldFloat(row, u"stk_gds");
  n.FreePaint = FieldFloat(row, u"stk_ral");
  n.BlankShortage = FieldFloat(row, u"gds_short");
  n.PaintShortage = FieldFloat(row, u"ral_short");
  return n;
}

// The purchase of a line's shortage of item, onto the open request made for short stock that the write
// locked (joined; 0: none).
TShortage ShortageOf(TDataSet* line, Integer item, const Variant& quantity, Integer joined) {
  return {IntField(line, u"id"),
          IntField(line, u"id_app_doc"),
          FieldValue(line, u"id_person"),
          FieldValue(line, u"d_mnf"),
          item,
          quantity,
          TPurchaseRequest::Joined,
          joined};
}

// The material blank is made from: that of its own first technological process; null when it has none.
Variant BlankMaterial(TADOConnection* db, Integer blank) {
  return QueryValue(
      db,
      u"select pt.id_gds from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = :ii order by "
      u"pt.id limit 1",
      {{u"ii", blank}});
}

// The item a supply request of kind buys for a line: its bought blank or its paint; 0 when none.
Integer BoughtItem(const TLineNeeds& n, TSupplyKind kind) {
  if (kind == TSupplyKind::Paint) return n.Paint;
  return n.BlankType == 0 ? n.Blank : 0;
}

}  // namespace

std::vector<TParentLock> RequestOfLine(TADOConnection* db, Integer lineId) {
  const Variant doc =
      QueryValue(db, u"select id_app_doc from mnf_app.app_spec where id=:id", {{u"id", lineId}});
  if (doc.IsNull()) return {};
  return {{u"mnf_app.app_doc", doc.AsInteger()}};
}

String FreeBlanksSql(const String& product) {
  return u"(select coalesce(sum(s.count-s.reserve),0) from stk_stocks.stock s where s.id_ii in (select "
         u"pt.id_gds from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = " +
         product + u"))";
}

String FreePaintSql(const String& paint) {
  return u"(select coalesce(sum(s.count-s.reserve),0) from stk_stocks.stock s where s.id_ii = " + paint +
         u")";
}

Variant OpenRequestHolding(TADOConnection* db, Integer item, Integer only) {
  return QueryValue(db,
                    u"select pd.id from stk_purchase.purchase_doc pd where pd.state = 0 and pd.is_ai = 1 and "
                    u"(:only = 0 or pd.id = :only) and exists (select 1 from stk_purchase.purchase_spec ps "
                    u"where ps.id_purchase_doc = pd.id and ps.id_gds = :ii) order by pd.id limit 1",
                    {{u"ii", item}, {u"only", only}});
}

bool BuyShortage(TADOConnection* db, const TShortage& s) {
  // The owner's function reads the line's request, employee and date itself, and answers null when
  // something was bought or asked for the line already; the open request it may join the write locked.
  return !QueryValue(db, u"select stk_purchase.purchase_for_shortage(:line, :ii, :q, :own, :joined)",
                     {{u"line", s.Line},
                      {u"ii", s.Item},
                      {u"q", s.Quantity},
                      {u"own", s.Request == TPurchaseRequest::Own},
                      {u"joined", s.Joined}})
              .IsNull();
}

Integer WriteIssueLine(TADOConnection* db, const TIssueLine& line) {
  return InsertReturningId(
      db,
      u"INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, "
      u"id_app_doc, "
      u"id_app_spec, id_stock) VALUES(:ii, 0, :q, coalesce((:price)::numeric, 0), now()::t_datetime, :taken, "
      u":doc, :line, :w) RETURNING id",
      {{u"ii", line.Item},
       {u"q", line.Quantity},
       {u"price", line.Price},
       {u"taken", line.Taken},
       {u"doc", line.Doc},
       {u"line", line.Line},
       {u"w", line.Warehouse}});
}

void HoldIssueLine(TADOConnection* db, TADOCommand* command, const TIssueLine& line, TStockOrder order,
                   const String& refusal) {
  const Integer id = WriteIssueLine(db, line);
  const TStockSpread spread = HoldForLine(db, id, line.Warehouse, line.Quantity, order);
  if (!spread.Done()) throw EReserveRefusal(refusal);
  RunStatement(command, u"UPDATE stk_stocks.spec_out SET price=:price WHERE id=:id",
               {{u"price", spread.Price}, {u"id", id}});
}

void IssueFromWarehouse(TADOConnection* db, TADOCommand* command, const TIssueLine& line,
                        const String& refusal) {
  HoldIssueLine(db, command, line, TStockOrder::ById, refusal);
}

void CheckIssueQuantity(TADOConnection* db, const Variant& quantity) {
  // Said as the forms say it of a quantity typed.
  if (StoredQuantity(db, quantity, 4).IsNull()) throw EReserveRefusal(u"Количество должно быть больше нуля!");
}

TLineNeeds ReadLineNeeds(TADOConnection* db, Integer lineId) {
  auto row = LineRow(db, lineId);
  if (row->IsEmpty()) throw EReserveRefusal(u"Строка заявки не найдена: её удалили.");
  return NeedsOf(row.get());
}

TBlankRequestMade MakeBlankRequest(TADOConnection* db, TADOCommand* command, const TBlankRequest& request) {
  if (!QueryValue(db, u"select 1 from mnf_app.app_doc where id_app_spec = :line limit 1",
                  {{u"line", request.Line}})
           .IsNull())
    return TBlankRequestMade::Already;
  const Variant material = BlankMaterial(db, request.Blank);
  if (material.IsNull()) return TBlankRequestMade::NoProcess;
  const Integer doc =
      InsertReturningId(db,
                        u"INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, "
                        u"id_app_doc, id_app_spec) "
                        u"VALUES(:jp, :person, :mnf, :out, :doc, :line) RETURNING id",
                        {{u"jp", request.Customer},
                         {u"person", request.Person},
                         {u"mnf", request.MakeDate},
                         {u"out", request.ShipDate},
                         {u"doc", request.Doc},
                         {u"line", request.Line}});
  RunStatement(command,
               u"INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, cost_price, "
               u"master_id) select :ii, :q, :doc, 0, :material, :price, coalesce(ii.cost_price, 0), -1 "
               u"from cmn_inventory_items.inventory_items ii where ii.id = :ii",
               {{u"ii", request.Blank},
                {u"q", request.Quantity},
                {u"doc", doc},
                {u"material", material},
                {u"price", request.Price}});
  return TBlankRequestMade::Made;
}

String BlankRequestText(TBlankRequestMade made) {
  switch (made) {
    case TBlankRequestMade::Made:
      return u"Создана заявка на производство заготовок";
    case TBlankRequestMade::Already:
      return u"Заявка на производство заготовок уже создана";
    case TBlankRequestMade::NoProcess:
      break;
  }
  return u"Нет ТП для производства заготовок";
}

TSeenRow SupplyLineSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"mnf_app.app_spec", {{u"id_ii"}, {u"id_ral"}, {u"accept"}});
}

TSupplyOutcome CreateSupplyRequest(TADOConnection* db, TADOCommand* command, const TSeenRow& seen,
                                   TSupplyKind kind, const TSupplyWay& way) {
  const Integer lineId = seen.Id();
  const bool joins = way.Purchase == TPurchaseRequest::Joined;
  // The open request the purchase may join, read before the locks and locked after the line's request.
  Integer joined = 0;
  TSupplyOutcome outcome;
  const auto statements = [&] {
    auto line = LineRow(db, lineId);
    if (line->IsEmpty()) throw EReserveRefusal(u"Строка заявки не найдена: её удалили.");
    const TLineNeeds n = NeedsOf(line.get());
    // What the line's own request is bought on.
    const auto shortage = [&](Integer item, const Char* field) {
      TShortage s = ShortageOf(line.get(), item, FieldValue(line.get(), field), joined);
      s.Request = way.Purchase;
      return s;
    };
    if (kind == TSupplyKind::Blanks && n.BlankShortage > 0) {
      // A product without a process names no blank to ask for.
      if (n.Blank == 0) throw ESupplyRefusal(u"Техпроцесс не найден!", 1);
      if (n.BlankType != 0) {
        const TBlankRequestMade blanks = MakeBlankRequest(
            db, command,
            {.Line = lineId,
             .Doc = n.Doc,
             .Customer = FieldValue(line.get(), u"id_jur_person"),
             .Person = FieldValue(line.get(), u"id_person"),
             .MakeDate = FieldValue(line.get(), u"d_mnf"),
             .ShipDate = FieldValue(line.get(), u"d_out"),
             .Blank = n.Blank,
             .Quantity = FieldValue(line.get(), u"gds_short"),
             .Price = way.BlanksPriced ? FieldValue(line.get(), u"price") : DecimalValue(u"0")});
        if (blanks != TBlankRequestMade::Made)
          throw ESupplyRefusal(BlankRequestText(blanks), blanks == TBlankRequestMade::Already ? 0 : 1);
        outcome = {true, 1, BlankRequestText(blanks)};
        outcome.BlankRequest = true;
      } else {
        if (!BuyShortage(db, shortage(n.Blank, u"gds_short")))
          throw ESupplyRefusal(u"Заявка на закупку МТР уже создана", 0);
        outcome = {true, 1, u"Создана заявка на закупку МТР"};
      }
      if (way.MovesLine)
        RunStatement(command, u"UPDATE mnf_app.app_spec SET state=1 WHERE id=:line", {{u"line", lineId}});
    } else if (kind == TSupplyKind::Paint && n.Paint > 0 && n.PaintShortage > 0) {
      // Whatever was bought for the line, its blanks too, stands for its paint.
      if (!BuyShortage(db, shortage(n.Paint, u"ral_short")))
        throw ESupplyRefusal(u"Заявка на закупку краски уже создана", 0);
      outcome = {true, 0, u"Создана заявка на закупку краски"};
    }
  };
  RunWrite(db,
           {.ParentsRead = [&]() -> std::vector<TParentLock> {
              joined = 0;
              auto line = LineRow(db, lineId);
              if (line->IsEmpty()) return {};
              const TLineNeeds n = NeedsOf(line.get());
              const bool blankRequest = kind == TSupplyKind::Blanks && n.Blank != 0 && n.BlankType != 0;
              // The keys of what is made take the rows it names: a blank request names the customer
              // and the employee, a purchase request the employee, before the line's request they
              // hang under; then the open request the purchase joins; then the items the new lines
              // name (a blank request's line its blank and the blank's material).
              std::vector<TParentLock> parents;
              if (blankRequest)
                parents.push_back({u"cmn_contractor.jur_person", IntField(line.get(), u"id_jur_person")});
              parents.push_back({u"cmn_contractor.person", IntField(line.get(), u"id_person")});
              parents.push_back({u"mnf_app.app_doc", n.Doc});
              const Integer item = BoughtItem(n, kind);
              const Variant open = joins && item > 0 ? OpenRequestHolding(db, item, 0) : Variant();
              if (!open.IsNull()) {
                joined = open.AsInteger();
                parents.push_back({u"stk_purchase.purchase_doc", joined, true, true, false, u"purchases"});
              }
              std::vector<Integer> items;
              if (blankRequest) {
                const Variant material = BlankMaterial(db, n.Blank);
                items = {n.Blank, material.IsNull() ? 0 : material.AsInteger()};
              } else if (item > 0) {
                items = {item};
              }
              for (Integer i : items) parents.push_back({u"cmn_inventory_items.inventory_items", i});
              return parents;
            },
            // Compared with what the user saw: a line reserved or given another product meanwhile gets
            // no request.
            .Row = seen,
            .Statements = statements,
            .Undone = u"заявка не создана"});
  return outcome;
}

Integer IssueToProduction(TADOConnection* db, TADOCommand* command, Integer lineId, const Variant& quantity,
                          Integer blankStock, Integer paintStock) {
  Integer target = 0;
  // The blank's and the paint's stock locked before the line, as every stock change takes them.
  const TLineNeeds seen = ReadLineNeeds(db, lineId);
  RunWrite(
      db,
      {.Items = {seen.Blank, seen.Paint},
       // The chosen warehouses' rows of the blank and the paint, by id, before the line.
       .Stock = {{seen.Blank, blankStock}, {seen.Paint > 0 ? seen.Paint : 0, paintStock}},
       // The request before its line: the issue lines and a part split off name it, and a delete of the
       // request takes it before its lines.
       .Parents = {{u"mnf_app.app_doc", seen.Doc}},
       .Row = TSeenRow::ById(u"mnf_app.app_spec", lineId),
       .Statements =
           [&] {
             auto line = LineRow(db, lineId);
             if (line->IsEmpty()) throw EReserveRefusal(u"Строка заявки не найдена: её удалили.");
             const TLineNeeds n = NeedsOf(line.get());
             if (n.Blank != seen.Blank || n.Paint != seen.Paint) throw EReserveRefusal(kRowChangedText);
             if (n.Accepted)
               throw EReserveRefusal(
                   u"Позиция уже в работе! Её отпустил в производство другой пользователь.");
             if (blankStock <= 0 || (n.Paint > 0 && paintStock <= 0))
               throw EReserveRefusal(u"Все поля должны быть заполнены!");
             // A line of 0 pieces would stay reserved and never be made.
             CheckIssueQuantity(db, quantity);
             // The quantities as the server computes them, exactly; an excessive quantity is refused before
             // its materials are worked out, which for a huge one would not fit the issue line's column.
             const bool excess =
                 QueryValue(db,
                            u"select ((:q)::numeric > as1.cnt-as1.done)::int from mnf_app.app_spec as1 "
                            u"where as1.id = :line",
                            {{u"q", quantity}, {u"line", lineId}})
                     .AsInteger() != 0;
             if (excess) throw EReserveRefusal(u"Указано избыточное кол-во изделий!");
             auto figures =
                 OpenRow(db,
                         u"select case when (:q)::numeric = as1.cnt-as1.done then 1 else 0 end as whole, "
                         u"mnf_app.pieces_use(ii.massa, (:q)::numeric) as blanks, "
                         u"mnf_app.pieces_use(ii.ral_cons, (:q)::numeric) as paint "
                         u"from mnf_app.app_spec as1 join cmn_inventory_items.inventory_items ii on ii.id = "
                         u"as1.id_ii where as1.id = :line",
                         {{u"q", quantity}, {u"line", lineId}});
             const bool whole = IntField(figures.get(), u"whole") != 0;
             const Variant blanks = FieldValue(figures.get(), u"blanks");
             const Variant paint = FieldValue(figures.get(), u"paint");
             figures->Close();
             if (n.Blank == 0) throw EReserveRefusal(u"Техпроцесс не найден!");
             // The documents keep four places: materials that round to nothing there cannot be issued.
             if (blanks.IsNull() || blanks.AsDouble() <= 0 ||
                 (n.Paint > 0 && (paint.IsNull() || paint.AsDouble() <= 0)))
               throw EReserveRefusal(
                   u"На такое количество изделий материалов приходится меньше 0,0001: выдать нечего. Укажите "
                   u"количество больше.");
             if (whole) {
               target = lineId;
             } else {
               target =
                   QueryValue(db, u"select mnf_app.ins_app_spec(:ii, :q, :doc, :ral, :gds, :price, :cost)",
                              {{u"ii", n.Product},
                               {u"q", quantity},
                               {u"doc", n.Doc},
                               {u"ral", n.Paint},
                               {u"gds", n.Blank},
                               {u"price", FieldValue(line.get(), u"price")},
                               {u"cost", FieldValue(line.get(), u"cost_price")}})
                       .AsInteger();
               if (RowsChanged(
                       db, u"UPDATE mnf_app.app_spec SET cnt=cnt-(:q)::numeric WHERE id=:line AND NOT accept",
                       {{u"q", quantity}, {u"line", lineId}}) != 1)
                 throw EReserveRefusal(
                     u"Позиция уже в работе! Её отпустил в производство другой пользователь.");
             }
             // The line is claimed here: a second client issuing it finds it reserved and changes nothing.
             if (RowsChanged(db,
                             u"UPDATE mnf_app.app_spec SET accept=true, state=1 WHERE id=:t AND NOT accept",
                             {{u"t", target}}) != 1)
               throw EReserveRefusal(
                   u"Позиция уже в работе! Её отпустил в производство другой пользователь.");
             // The chosen warehouses themselves must hold what is reserved there, over all their rows of the
             // item, locked by the runner.
             IssueFromWarehouse(
                 db, command,
                 {.Item = n.Blank, .Quantity = blanks, .Warehouse = blankStock, .Doc = n.Doc, .Line = target},
                 u"Недостаточно ТМЦ на выбранном складе!");
             if (n.Paint > 0)
               IssueFromWarehouse(db, command,
                                  {.Item = n.Paint,
                                   .Quantity = paint,
                                   .Warehouse = paintStock,
                                   .Doc = n.Doc,
                                   .Line = target},
                                  u"Недостаточно краски на выбранном складе!");
           },
       .Undone = u"отпуск не записан"});
  return target;
}

const Char* const kIssueLineTaken = u"Эта строка уже отпущена в производство: отпускать её больше нечего.";
const Char* const kIssueLineOfKind7 =
    u"Строки этого вида номенклатуры в производство отсюда не отпускаются: ничего не записано.";

TWrite ReleaseIssueWrite(TADOConnection* db, TADOCommand* command, const TSeenRow& seen, bool shownOpen) {
  const Integer issueId = seen.Id();
  // The request line, read before any lock: it is locked first, then the issue line, so that two
  // warehouse clients release it one after the other. An issue line gone already is refused as
  // changed by the lock of the row.
  const Variant spec =
      QueryValue(db, u"select id_app_spec from stk_stocks.spec_out where id = :so", {{u"so", issueId}});
  const Integer r = spec.IsNull() ? 0 : spec.AsInteger();
  return {
      .Parents = {{u"mnf_app.app_spec", r, true}},
      .Row = seen,
      .Statements = [db, command, issueId, r, shownOpen] {
        auto line = OpenRow(db, u"select id_ral from mnf_app.app_spec where id = :r", {{u"r", r}});
        const Integer paintItem = line->IsEmpty() ? 0 : IntField(line.get(), u"id_ral");
        line->Close();
        auto so =
            OpenRow(db,
                    u"select case when so.accept then 1 else 0 end as accepted, so.id_stock, "
                    u"coalesce(ii.id_nom, 0) as id_nom from stk_stocks.spec_out so left join "
                    u"cmn_inventory_items.inventory_items ii on ii.id = so.id_gds where so.id = :so and "
                    u"so.id_app_spec = :r",
                    {{u"so", issueId}, {u"r", r}});
        // Moved to another request line meanwhile: not the line the user chose.
        if (so->IsEmpty()) throw EReserveRefusal(kRowChangedText);
        // Released by another user since the list showed it open: said, not passed over.
        if (shownOpen && IntField(so.get(), u"accepted") != 0)
          throw EReserveRefusal(
              u"Эту строку уже отпустил в производство другой пользователь: ничего не записано. Список "
              u"обновлён.",
              TRefusalKind::Changed);
        if (IntField(so.get(), u"accepted") != 0) throw EReserveRefusal(kIssueLineTaken);
        if (IntField(so.get(), u"id_nom") == 7) throw EReserveRefusal(kIssueLineOfKind7);
        if (IntField(so.get(), u"id_stock") == 0)
          throw EReserveRefusal(u"Необходимо указать склад отгрузки ТМЦ!");
        so->Close();
        if (paintItem > 0) {
          const Variant paintStock = QueryValue(db,
                                                u"select so.id_stock from stk_stocks.spec_out so where "
                                                u"so.id_gds = :ral and so.id_app_spec = :r "
                                                u"order by so.id limit 1",
                                                {{u"ral", paintItem}, {u"r", r}});
          if (paintStock.IsNull() || paintStock.AsInteger() == 0)
            throw EReserveRefusal(u"Необходимо указать склад отгрузки для краски!");
        }
        const Char* operations =
            u"from mnf_proc_tech.proc_tech pt, mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, "
            u"mnf_operation.operation o, mnf_operation.operation_type ot where as1.id_ii = ii.id and "
            u"as1.state=1 "
            u"and pt.id_inventory_items = ii.id and o.id_proc_tech = pt.id and o.id_type = ot.id and as1.id "
            u"= :r";
        if (QueryValue(db, String(u"select count(*) ") + operations, {{u"r", r}}).AsInteger() == 0)
          throw EReserveRefusal(u"Нет операций!");
        // The route, the stage and the materials cost (what every issue line of the line costs) are the
        // server's to write: no login writes a line's route or counters itself.
        RunStatement(command, u"select mnf_app.start_line_production(:r)", {{u"r", r}});
        RunStatement(command, u"UPDATE stk_stocks.spec_out SET accept=true WHERE id_app_spec=:r",
                     {{u"r", r}});
      }};
}

TSeenRow ReleasedLineSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"stk_stocks.spec_out",
                      {{u"id_app_spec"}, {u"id_gds", u"ii_id"}, {u"id_stock"}, {u"cnt_gds"}});
}
