// The issue to production.
#include "stock/Unit72.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RtlMath.h"
#include "platform/rtl/Strings.h"
#include "production/ReserveOperations.h"
#include "production/Unit48.h"

TForm72* Form72 = nullptr;

namespace {

// Free quantity of the warehouse chosen in box among the rows of list; 0 when none is chosen.
double FreeIn(TADOQuery* list, TDBLookupComboBox* box) {
  const Variant key = box->GetKeyValue();
  if (key.IsNull() || !list->GetActive()) return 0;
  const Variant free = list->Lookup(u"id", key, u"cnt");
  return free.IsNull() ? 0 : free.AsDouble();
}

int KeyOf(TDBLookupComboBox* box) {
  const Variant key = box->GetKeyValue();
  return key.IsNull() ? 0 : key.AsInteger();
}

}  // namespace

TForm72::TForm72(TComponent* owner) : TForm(owner) {}

void TForm72::Published(TPropBuilder<TForm72>& p) {
  p.Method(u"FormCreate", &TForm72::FormCreate);
  p.Method(u"Edit1KeyPress", &TForm72::Edit1KeyPress);
  p.Method(u"Edit1Exit", &TForm72::Edit1Exit);
  p.Method(u"Button1Click", &TForm72::Button1Click);
  p.Method(u"Button2Click", &TForm72::Button2Click);
}

void TForm72::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Label5", Label5);
  BindComponent(this, u"cb_stock", cb_stock);
  BindComponent(this, u"cb_ral_stock", cb_ral_stock);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Stock", Stock);
  BindComponent(this, u"ral_stock", ral_stock);
  if (DataModule6)
    for (TADOQuery* q : {Stock, ral_stock}) q->SetConnection(DataModule6->ADO_DB);
  for (TADOQuery* q : {Stock, ral_stock}) ShowStockCaptions(q, u"свободно", u"cnt");
  AccountingFormSetUp(this, 72);
  ChooseExcessWarehouses = [this](TExcessIssue& issue) { return ChooseExcess(issue); };
  ShowOrdinaryIssue = [this](const TOrdinaryIssue& issue) { return ShowOrdinary(issue); };
}

// The blanks needed as the issue line holds them (stk_stocks.spec_out.cnt_gds, four places): rounded to
// two places the label showed 19,78 where the written line and the material needs screens (47, 48) say
// 19,775, and a quantity is never shown rounded otherwise than it is written.
namespace {
String BlanksText(double blanks) { return FloatToStr(RoundTo(blanks, -4)); }
}  // namespace

void TForm72::Edit1Exit(TObject*) {
  // The excess road keeps the need the reservation put there.
  if (GetTag() == 48 || !ordinary_) return;
  Variant quantity;
  if (!TryDecimalValue(Trim(Edit1->GetText()), quantity)) return;
  Label5->SetCaption(BlanksText(ordinary_->BlankPerPiece * quantity.AsDouble()));
}

bool TForm72::ShowOrdinary(const TOrdinaryIssue& issue) {
  OpenWith(Stock, {{u"id_ii", issue.Blank}});
  ral_stock->Close();
  if (issue.Paint > 0) OpenWith(ral_stock, {{u"id_ii", issue.Paint}});
  cb_ral_stock->SetEnabled(issue.Paint > 0);
  cb_stock->SetKeyValue(Variant());
  cb_ral_stock->SetKeyValue(Variant());
  Edit1->SetEnabled(true);
  Edit1->SetText(issue.Quantity);
  Label5->SetCaption(BlanksText(issue.BlankNeed));
  ShowRequest(issue.Doc);
  SetTag(0);
  ordinary_ = &issue;
  chosen_ = false;
  ShowModal();
  ordinary_ = nullptr;
  Stock->Close();
  ral_stock->Close();
  return chosen_;
}

void TForm72::ShowRequest(int doc) { GroupBox1->SetCaption(u"Заявка в производство № " + IntToStr(doc)); }

void TForm72::WriteOrdinary() {
  const TOrdinaryIssue& issue = *ordinary_;
  Form48->IssueDone = 0;
  const String typed = Trim(Edit1->GetText());
  if (typed.empty() || cb_stock->GetKeyValue().IsNull() ||
      (issue.Paint > 0 && cb_ral_stock->GetKeyValue().IsNull())) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  Variant quantity;
  if (const String refusal = TypedNumberRefusal(DataModule6->ADO_DB, typed, TTypedNumber::Quantity,
                                                u"mnf_app.app_spec", u"cnt", quantity);
      !refusal.empty()) {
    ErrorBox(refusal);
    return;
  }
  // Refused, the lines and the warehouses' free stock are shown as another user left them.
  if (!RunShown(
          [this] {
            RefreshReserveLists();
            ReloadList(Stock);
            ReloadList(ral_stock);
          },
          [&] {
            IssueToProduction(DataModule6->ADO_DB, DataModule6->cmd_all, issue.LineId, quantity,
                              KeyOf(cb_stock), issue.Paint > 0 ? KeyOf(cb_ral_stock) : 0,
                              Variant(issue.Remaining));
          }))
    return;
  RefreshReserveLists();
  Form48->IssueDone = 1;
  chosen_ = true;
  SetModalResult(mrOk);
}

void TForm72::Edit1KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key, true); }

bool TForm72::ChooseExcess(TExcessIssue& issue) {
  OpenWith(Stock, {{u"id_ii", issue.Blank}});
  ral_stock->Close();
  if (issue.Paint > 0) OpenWith(ral_stock, {{u"id_ii", issue.Paint}});
  cb_ral_stock->SetEnabled(issue.Paint > 0);
  cb_stock->SetKeyValue(Variant());
  cb_ral_stock->SetKeyValue(Variant());
  Edit1->SetEnabled(false);
  Edit1->SetText(FloatToStr(issue.Surplus));
  Label5->SetCaption(BlanksText(issue.Blanks()));
  ShowRequest(issue.Doc);
  SetTag(48);
  excess_ = &issue;
  chosen_ = false;
  ShowModal();
  excess_ = nullptr;
  Edit1->SetEnabled(true);
  Stock->Close();
  ral_stock->Close();
  return chosen_;
}

void TForm72::Button1Click(TObject*) {
  if (GetTag() != 48) {
    if (ordinary_) WriteOrdinary();
    return;
  }
  if (!excess_) return;
  TExcessIssue& issue = *excess_;
  if (Trim(Edit1->GetText()).empty() || cb_stock->GetKeyValue().IsNull() ||
      (issue.Paint > 0 && cb_ral_stock->GetKeyValue().IsNull())) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  // Checked against the chosen warehouse, not all of them: its reserve may not pass what it holds.
  // Asked of the warehouses' stock as it is now, read again first (the save asks again under its locks);
  // the form stays open for another warehouse.
  const auto readAgain = [this] {
    ReloadList(Stock);
    ReloadList(ral_stock);
  };
  readAgain();
  if (RoundTo(issue.Blanks() - FreeIn(Stock, cb_stock), -4) > 0) {
    ShowRefusal(readAgain, u"Недостаточно ТМЦ!");
    return;
  }
  if (issue.Paint > 0 && RoundTo(issue.PaintNeed() - FreeIn(ral_stock, cb_ral_stock), -4) > 0) {
    ShowRefusal(readAgain, u"Недостаточно краски!");
    return;
  }
  issue.BlankStock = KeyOf(cb_stock);
  issue.PaintStock = issue.Paint > 0 ? KeyOf(cb_ral_stock) : 0;
  chosen_ = true;
  SetModalResult(mrOk);
}

void TForm72::Button2Click(TObject*) { SetModalResult(mrCancel); }
