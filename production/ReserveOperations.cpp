// The reservation road's operations; every value reaches the statements as a bound parameter.
#include "production/ReserveOperations.h"

#include <memory>

#include "app/DbAccess.h"
#include "app/WriteRunner.h"
#include "platform/data/Fields.h"

namespace {

Variant FieldValue(TDataSet* data, const Char* name) { return data->FieldByName(name)->GetValue(); }

double FieldFloat(TDataSet* data, const Char* name) {
  const Variant v = FieldValue(data, name);
  return v.IsNull() ? 0 : v.AsDouble();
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

TLineNeeds ReadLineNeeds(TADOConnection* db, Integer lineId) {
  auto row = LineRow(db, lineId);
  if (row->IsEmpty()) throw EReserveRefusal(u"Строка заявки не найдена: её удалили.");
  return NeedsOf(row.get());
}

TBlankRequestMade MakeBlankRequest(TADOConnection* db, const TBlankRequest& request) {
  if (BlankMaterial(db, request.Blank).IsNull()) return TBlankRequestMade::NoProcess;
  // The server reads the line's request, its blank and the blank's material itself and writes the request
  // with its line, or answers null when the line has one already.
  return QueryValue(db, u"select mnf_app.blank_request_make(:line, :q, :priced)",
                    {{u"line", request.Line}, {u"q", request.Quantity}, {u"priced", request.Priced}})
                 .IsNull()
             ? TBlankRequestMade::Already
             : TBlankRequestMade::Made;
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
        const TBlankRequestMade blanks =
            MakeBlankRequest(db, {.Line = lineId,
                                  .Blank = n.Blank,
                                  .Quantity = FieldValue(line.get(), u"gds_short"),
                                  .Priced = way.BlanksPriced});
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
        RunStatement(command, u"select mnf_app.line_awaits_supply(:line)", {{u"line", lineId}});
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

Integer IssueToProduction(TADOConnection* db, TADOCommand*, Integer lineId, const Variant& quantity,
                          Integer blankStock, Integer paintStock, const Variant& seenLeft) {
  Integer target = 0;
  // The reservation is the database's, whole: it locks the blank's and the paint's stock, their rows, the
  // request and the line in the house order, checks the line under its lock (reserved meanwhile, changed
  // since the list showed it, a quantity of nothing or more than it needs), splits a part off and reserves
  // it.
  RunWrite(db, {.Statements =
                    [&] {
                      target =
                          QueryValue(db,
                                     u"select mnf_app.reserve_line(:line, (:q)::numeric, (:seen)::numeric, "
                                     u":blank, :paint)",
                                     {{u"line", lineId},
                                      {u"q", quantity},
                                      {u"seen", seenLeft},
                                      {u"blank", blankStock},
                                      {u"paint", paintStock}})
                              .AsInteger();
                    },
                .Undone = u"отпуск не записан"});
  return target;
}

const Char* const kIssueLineTaken = u"Эта строка уже отпущена в производство: отпускать её больше нечего.";
const Char* const kIssueLineOfKind7 =
    u"Строки этого вида номенклатуры в производство отсюда не отпускаются: ничего не записано.";

TWrite ReleaseIssueWrite(TADOConnection* db, TADOCommand*, const TSeenRow& seen, bool shownOpen,
                         const Variant& seenQuantity) {
  const Integer issueId = seen.Id();
  // The release is the database's, whole: it locks the product (where a shift save's excess waits for a line
  // going into production), the request line and its issue lines, compares the issue line with what the list
  // showed, checks the line reserved whole, releases every issue line of it, makes its route and moves it to
  // "Пр-во". A shipment's line is refused there.
  return {.Statements = [db, issueId, seenQuantity, shownOpen] {
    QueryValue(db, u"select mnf_app.release_issue_line(:so, (:q)::numeric, :open)",
               {{u"so", issueId}, {u"q", seenQuantity}, {u"open", shownOpen}});
  }};
}

TSeenRow ReleasedLineSeen(TDataSet* list) {
  return TSeenRow::Of(list, u"stk_stocks.spec_out",
                      {{u"id_app_spec"}, {u"id_gds", u"ii_id"}, {u"id_stock"}, {u"cnt_gds"}});
}
