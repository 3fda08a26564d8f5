// The choice of the warehouse an issue line is served from.
#include "stock/Unit57.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/dbctrls/DBCtrls.h"

TForm57* Form57 = nullptr;

TForm57::TForm57(TComponent* owner) : TForm(owner) {}

void TForm57::Published(TPropBuilder<TForm57>& p) {
  p.Method(u"FormCreate", &TForm57::FormCreate);
  p.Method(u"FormActivate", &TForm57::FormActivate);
  p.Method(u"Button1Click", &TForm57::Button1Click);
}

void TForm57::FormCreate(TObject*) {
  BindComponent(this, u"LCB_id_stk", LCB_id_stk);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"stocks", stocks);
  BindComponent(this, u"Button1", Button1);
  stocks->SetConnection(DataModule6->ADO_DB);
  ShowStockCaptions(stocks, u"резерв", u"reserve");
  AccountingFormSetUp(this, 57);
}

TDataSet* TForm57::Lines() const { return lines_ ? lines_ : DataModule6->spec_out; }

void TForm57::FormActivate(TObject*) {
  TDataSet* lines = Lines();
  if (!lines->GetActive() || lines->IsEmpty()) return;
  OpenWith(stocks, {{u"id_ii", IntField(lines, u"ii_id")}});
  LCB_id_stk->SetKeyValue(Variant());
}

void TForm57::Button1Click(TObject*) {
  TDataSet* lines = Lines();
  const Integer row = LookupKey(LCB_id_stk);
  if (row == 0 || !lines->GetActive() || lines->IsEmpty()) return;
  TADOConnection* db = DataModule6->ADO_DB;
  // The line as the list showed it: another user may have served it from a warehouse, changed or
  // removed it meanwhile.
  const TSeenRow line =
      TSeenRow::Of(lines, u"stk_stocks.spec_out", {{u"id_stock"}, {u"cnt_gds"}, {u"accept"}});
  const Integer item = IntField(lines, u"ii_id");
  const Char* const shortText = u"Недостаточно ТМЦ на складе!";
  TRefusalKind refused = TRefusalKind::Rule;
  // The item's stock rows, whichever warehouses the line's reserve moves between (the row chosen among
  // them), then the line, in the runner's order. A row gone meanwhile holds nothing, as one short does.
  const bool written = RunWriteShown(
      db, lines,
      {.Items = {item},
       .Stock = {{item, 0}},
       .Row = line,
       .Statements =
           [&] {
             // A line the warehouse has taken has drawn from its row already: pointing it elsewhere
             // would part the stock from its issue.
             if (lines->FieldByName(u"accept")->GetAsBoolean())
               throw ERowChanged(u"Строка уже принята складом: склад отгрузки изменить нельзя.");
             const Variant warehouse =
                 QueryValue(db,
                            u"select s.id_stock from stk_stocks.stock s, stk_stocks.spec_out so "
                            u"where s.id = :row and s.id_ii = so.id_gds and so.id = :line",
                            {{u"row", row}, {u"line", line.Id()}});
             if (warehouse.IsNull()) throw EWriteRefusal(shortText);
             // What the line holds moves with it: reserved in the chosen warehouse's free stock, given
             // up where it was, by the database's holds. Another line's reserve there is not this line's.
             if (QueryValue(db, u"select stk_stocks.hold_move(:line, :stock)::int",
                            {{u"line", line.Id()}, {u"stock", warehouse}})
                     .AsInteger() == 0)
               throw EWriteRefusal(shortText);
           }},
      false, &refused);
  if (!written) {
    // Short, the form stays for another warehouse, whose rows are read again; a line changed meanwhile
    // is chosen again from its list.
    if (refused != TRefusalKind::Rule) {
      Close();
      return;
    }
    ReloadList(stocks);
    return;
  }
  const Integer recNo = lines->GetRecNo();
  Reopen(lines);
  RestoreRecNo(lines, recNo);
  Close();
}
