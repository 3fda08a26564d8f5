// The take-over of purchase-request lines into a receipt order.
#include "stock/Unit65.h"

#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit38.h"
#include "stock/WarehouseOperations.h"

TForm65* Form65 = nullptr;

TForm65::TForm65(TComponent* owner) : TForm(owner) {}

void TForm65::Published(TPropBuilder<TForm65>& p) {
  p.Method(u"FormCreate", &TForm65::FormCreate);
  p.Method(u"Button2Click", &TForm65::Button2Click);
}

void TForm65::FormCreate(TObject*) {
  SetUpGridScreen(this, 65, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"purchase_spec", purchase_spec), Part(u"Button2", Button2),
                   Part(u"Button1", Button1), Part(u"Edit1", Edit1)});
}

namespace {

// Why a line the list showed in purchase was not taken, as it stands under its lock.
String NotTakenReason(TADOConnection* db, Integer line) {
  const Variant state =
      QueryValue(db, u"select state from stk_purchase.purchase_spec where id=:id", {{u"id", line}});
  if (state.IsNull()) return u"её удалил другой пользователь";
  if (state.AsInteger() == 0) return u"её вернули в оформление";
  if (state.AsInteger() == 1) return u"её количество или цену изменил другой пользователь";
  return u"её уже взял в приходный ордер другой пользователь";
}

// What the user is told of the lines not taken: one line's reason, or the count and each line's.
String NotTakenText(const std::vector<TChosenPurchaseLine>& lines, const TRowsReport& report,
                    const String& lastReason) {
  return lines.size() == 1
             ? u"Строка " + lines.front().Name + u" не взята в приходный ордер: " + lastReason + u"."
             : report.Text(u"взяты в приходный ордер");
}

}  // namespace

TChosenPurchaseLine ChosenPurchaseLine(TDataSet* list) {
  return {TSeenRow::Of(list, u"stk_purchase.purchase_spec",
                       {{u"id_gds", u"id_ii"}, {u"cnt"}, {u"gds_price"}, {u"state"}}),
          IntField(list, u"id_ii"),
          u"«" + TrimmedField(list, u"ii_s_caption") + u"» заявки № " +
              IntToStr(IntField(list, u"id_purchase_doc")),
          IntField(list, u"id_purchase_doc")};
}

TWrite TakeOverPurchaseLinesWrite(TADOConnection* db, TADOCommand* /*command*/, Integer order,
                                  const std::vector<TChosenPurchaseLine>& lines, TRowsReport& report,
                                  String& lastReason) {
  // The order and the items the receipt lines name (their keys take them; an item's delete takes the
  // item, then the lines naming it), then the lines' requests and every chosen line, which the runner
  // locks by id; each is compared under its lock, and one changed or gone is left.
  std::vector<TParentLock> locks = {{u"stk_stocks.stock_in", order}};
  for (const TChosenPurchaseLine& line : lines)
    locks.push_back({u"cmn_inventory_items.inventory_items", line.Item});
  for (const TChosenPurchaseLine& line : lines)
    locks.push_back({u"stk_purchase.purchase_doc", line.Request, true, true, false, u"purchases"});
  for (const TChosenPurchaseLine& line : lines)
    locks.push_back({line.Seen.Table(), line.Seen.Id(), true, true, false, u"purchases"});
  return {.Parents = locks, .Statements = [db, order, lines, &report, &lastReason] {
            report = TRowsReport();
            for (const TChosenPurchaseLine& line : lines) {
              if (!line.Seen.Unchanged(db)) {
                lastReason = NotTakenReason(db, line.Seen.Id());
                report.Refused(line.Name, lastReason);
                continue;
              }
              // The database's take-over writes the receipt line and marks the purchase line, checking
              // again what the list showed.
              QueryValue(db,
                         u"select stk_stocks.receipt_line_from_purchase(:order, :id, (:ii)::integer, "
                         u"(:cnt)::numeric, (:price)::numeric)",
                         {{u"order", order},
                          {u"id", line.Seen.Id()},
                          {u"ii", line.Seen.Value(u"id_gds")},
                          {u"cnt", line.Seen.Value(u"cnt")},
                          {u"price", line.Seen.Value(u"gds_price")}});
              report.Done();
            }
            // Nothing taken: the write is refused as a whole.
            if (report.NoneDone())
              throw EWriteRefusal(NotTakenText(lines, report, lastReason), TRefusalKind::Changed);
          }};
}

void TForm65::Button2Click(TObject*) {
  TBookmarkListEh* selected = DBGridEh1->GetSelectedRows();
  if (purchase_spec->IsEmpty() || selected->GetCount() == 0) return;
  std::vector<TChosenPurchaseLine> lines;
  for (Integer i = 0; i < selected->GetCount(); ++i) {
    purchase_spec->GotoBookmark(selected->GetItem(i));
    lines.push_back(ChosenPurchaseLine(purchase_spec));
  }
  // The chosen lines as the list showed them go in one transaction; a line another user took, set back,
  // changed or deleted meanwhile is left and told, the rest taken.
  TRowsReport report;
  String lastReason;
  const bool written = RunWriteShown(DataModule6->ADO_DB, purchase_spec,
                                     TakeOverPurchaseLinesWrite(DataModule6->ADO_DB, DataModule6->cmd_all,
                                                                Form38->OrderId, lines, report, lastReason));
  if (!written) return;
  Reopen(Form38->spec_in);
  if (report.AllDone()) {
    Close();
    return;
  }
  // Some taken: the lines left are told as a refusal is, once the list shows them as they are.
  ShowRefusal(purchase_spec, NotTakenText(lines, report, lastReason));
}
