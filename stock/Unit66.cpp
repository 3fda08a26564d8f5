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
  const Char* const column = GetTag() != 0 ? u"cnt" : u"gds_price";
  const Variant shown = lines->FieldByName(column)->GetValue();
  TRefusalKind refused = TRefusalKind::Changed;
  // The request before its line, as the owner's function takes them; the function compares the value
  // with the one shown and the quantity with the need, exactly, under the line's lock.
  const bool written = RunWriteShown(
      DataModule6->ADO_DB, [] { RefreshPurchaseLists(); },
      {.Parents = {{u"stk_purchase.purchase_doc", IntField(lines, u"id_purchase_doc"), true, true}},
       .Row = seen,
       .Statements =
           [&] {
             RunStatement(DataModule6->cmd_all,
                          u"select stk_purchase.purchase_line_set(:id, (:q)::integer = 1, :v, :seen)",
                          {{u"id", line}, {u"q", GetTag() != 0 ? 1 : 0}, {u"v", value}, {u"seen", shown}});
           },
       .Right = u"purchases"},
      false, &refused);
  if (!written && refused == TRefusalKind::Rule) return;
  if (written) RefreshPurchaseLists();
  Close();
}
