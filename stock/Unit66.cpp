// The price and quantity form of a purchase line.
#include "stock/Unit66.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit44.h"
#include "stock/Unit62.h"

TForm66* Form66 = nullptr;

TForm66::TForm66(TComponent* owner) : TForm(owner) {}

void TForm66::Published(TPropBuilder<TForm66>& p) {
  p.Method(u"FormCreate", &TForm66::FormCreate);
  p.Method(u"Button1Click", &TForm66::Button1Click);
  p.Method(u"Button2Click", &TForm66::Button2Click);
  p.Method(u"Edit1KeyPress", &TForm66::Edit1KeyPress);
}

void TForm66::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Label7", Label7);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  AccountingFormSetUp(this, 66);
}

void TForm66::Edit1KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

void TForm66::Button2Click(TObject*) { Close(); }

void TForm66::Button1Click(TObject*) {
  const String typed = Trim(Edit1->GetText());
  if (typed.empty()) {
    ErrorBox(u"Цена не может быть 0");
    return;
  }
  TADOQuery* lines = Form62->purchase_spec;
  if (!lines->GetActive() || lines->IsEmpty()) return;
  Variant value;
  if (const String refusal = TypedNumberRefusal(
          DataModule6->ADO_DB, typed, GetTag() == 0 ? TTypedNumber::PriceOrZero : TTypedNumber::Quantity,
          u"stk_purchase.purchase_spec", GetTag() == 0 ? u"gds_price" : u"cnt", value);
      !refusal.empty()) {
    ErrorBox(refusal);
    return;
  }
  const Integer line = IntField(lines, u"id");
  // Changed only while the line and its request are still drawn up and as the list showed the line;
  // another user may have closed the request or changed the line since the lines were read, and then
  // the user is told so, the lists read again first. A quantity below the need stays in the box to be
  // put right.
  const TSeenRow seen = TSeenRow::Of(lines, u"stk_purchase.purchase_spec", {{u"cnt"}, {u"gds_price"}});
  const String undone = GetTag() != 0 ? u"Количество не записано" : u"Цена не записана";
  TRefusalKind refused = TRefusalKind::Changed;
  const bool written = RunWriteShown(
      DataModule6->ADO_DB, [] { RefreshPurchaseLists(); },
      {.Row = seen,
       .Statements =
           [&] {
             // Compared in the database, under the line's lock, exactly: a quantity equal to the need is not
             // below it.
             if (GetTag() != 0 &&
                 QueryValue(DataModule6->ADO_DB,
                            u"select case when (:q)::numeric < ps.cnt_need then 1 else 0 end from "
                            u"stk_purchase.purchase_spec ps where ps.id=:id",
                            {{u"q", value}, {u"id", line}})
                         .AsInteger() == 1)
               throw EWriteRefusal(u"Количество не может быть меньше потребности");
             const Variant changed = QueryValue(
                 DataModule6->ADO_DB,
                 String(u"UPDATE stk_purchase.purchase_spec SET ") + (GetTag() != 0 ? u"cnt" : u"gds_price") +
                     u"=:v where id=:id and state<>2 and exists (select 1 from stk_purchase.purchase_doc pd "
                     u"where pd.id=id_purchase_doc and pd.state=0) RETURNING id",
                 {{u"v", value}, {u"id", line}});
             if (changed.IsNull())
               throw EWriteRefusal(
                   undone + u": заявку уже закрыли для редактирования или строку взяли в приходный ордер.",
                   TRefusalKind::Changed);
           }},
      false, &refused);
  if (!written && refused == TRefusalKind::Rule) return;
  if (written) RefreshPurchaseLists();
  Close();
}
