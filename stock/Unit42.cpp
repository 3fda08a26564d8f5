// The lines screen of a request to production.
#include "stock/Unit42.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit41.h"
#include "stock/Unit44.h"

TForm42* Form42 = nullptr;

namespace {

const Char* const kTakenIntoWork = u"Невозможно удалить принятую в работу строку спецификации!";

}  // namespace

TForm42::TForm42(TComponent* owner) : TForm(owner) {}

void TForm42::Published(TPropBuilder<TForm42>& p) {
  p.Method(u"FormCreate", &TForm42::FormCreate);
  p.Method(u"FormActivate", &TForm42::FormActivate);
  p.Method(u"Button1Click", &TForm42::Button1Click);
  p.Method(u"Button3Click", &TForm42::Button3Click);
  p.Method(u"DBGridEh1GetCellParams", &TForm42::DBGridEh1GetCellParams);
  p.Method(u"DBGridEh1TitleClick", &TForm42::DBGridEh1TitleClick);
}

void TForm42::FormCreate(TObject*) {
  SetUpGridScreen(
      this, 42, nullptr,
      {Part(u"GroupBox1", GroupBox1), Part(u"DBEditEh1", DBEditEh1), Part(u"DBEditEh2", DBEditEh2),
       Part(u"DBEditEh3", DBEditEh3), Part(u"DBEditEh4", DBEditEh4), Part(u"DBEditEh5", DBEditEh5),
       Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1), Part(u"app_spec", app_spec),
       Part(u"in_work", in_work), Part(u"Button1", Button1), Part(u"Button2", Button2),
       Part(u"Button3", Button3), Part(u"Button4", Button4), Part(u"Edit1", Edit1)});
}

void TForm42::FormActivate(TObject*) {
  // The header shows the requests list's current request.
  if (Form41)
    for (TDBEdit* box : {DBEditEh1, DBEditEh2, DBEditEh3, DBEditEh4, DBEditEh5})
      box->SetDataSource(Form41->DataSource1);
  DBGridEh1->GetColumns()->GetColumn(7)->SetVisible(GetTag() != 1);
}

void TForm42::Button1Click(TObject*) {
  TForm44* line = Form44;
  for (TEdit* box : {line->Edit1, line->Edit2, line->Edit3}) box->SetText(u"");
  line->ral->Open();
  SetLookupKey(line->LCB_ral, 0);
  line->GroupBox1->SetCaption(u"Заявка в производство № " + IntToStr(RequestId));
  line->Label2->SetCaption(u"");
  line->SetTag(1);
  auto closeColours = MakeScopeExit([line] { line->ral->Close(); });
  line->ShowModal();
}

void TForm42::Button3Click(TObject*) {
  if (app_spec->IsEmpty()) return;
  // A line of the row's product and colour taken into work, of any price, is refused by the delete itself,
  // read afresh before the question and again under its locks.
  DeleteGuarded(DataModule6->ADO_DB, RequestLineDelete(DataModule6->cmd_all, app_spec));
}

namespace {

// The lines of one row of the lines list: its product and colour in its request, and the price and
// cost price the list showed.
struct TLinesRow {
  Integer Ii = 0, Ral = 0, Doc = 0;
  Variant Price, Cost;
};

}  // namespace

TRowDelete RequestLineDelete(TADOCommand* command, TDataSet* lines) {
  TADOConnection* db = command->GetConnection();
  const TLinesRow row{IntField(lines, u"id_ii"), IntField(lines, u"id_ral"), IntField(lines, u"id_app_doc"),
                      lines->FieldByName(u"price")->GetValue(),
                      lines->FieldByName(u"cost_price")->GetValue()};
  // The row as the list showed it: the lines of its price and cost price (the list shows the cost
  // price with VAT, compared as it shows it) and their total. Only they go: lines of the product and
  // colour at another price are other rows of the list.
  const String seenLines =
      u"id_ii=:id_ii and id_ral=:id_ral and id_app_doc=:id_app_doc and price=:price and "
      u"(cost_price*1.2)::t_money=:cost";
  const Variant seenTotal = lines->FieldByName(u"cnt")->GetValue();
  TRowDelete d;
  d.List = lines;
  d.Question = u"Удалить строку?";
  // The request first, kept from going meanwhile, as a delete of the request takes it before its
  // counters and lines.
  d.Parents = {{u"mnf_app.app_doc", row.Doc}};
  // The product and colour's counter, then its lines, as the shipment and the request's delete take
  // them; the lines are then read again by a statement of their own, which sees a line that an issue
  // committed meanwhile split off.
  d.Lock = [db, row] {
    const TBoundValues keys = {{u"id_ii", row.Ii}, {u"id_ral", row.Ral}, {u"id_app_doc", row.Doc}};
    // The counter is no login's to update: held through the owner for the request's write.
    QueryValue(
        db,
        u"select count(public.kiv_lock_row('requests', 'mnf_app.app_spec_ship', t.id)) from (select id "
        u"from mnf_app.app_spec_ship where id_ii=:id_ii and id_ral=:id_ral and id_app_doc=:id_app_doc "
        u"order by id) t",
        keys);
    // Nor are the lines: held through the owner too, by id.
    QueryValue(
        db,
        u"select count(public.kiv_lock_row('requests', 'mnf_app.app_spec', t.id)) from (select id from "
        u"mnf_app.app_spec where id_ii=:id_ii and id_ral=:id_ral and id_app_doc=:id_app_doc order by id) t",
        keys);
  };
  d.Refusal = [db, row, seenLines, seenTotal]() -> String {
    const auto now = OpenRow(db,
                             u"select coalesce(max(state), 0) as state, sum(case when " + seenLines +
                                 u" then cnt end) as cnt from mnf_app.app_spec where id_ii=:id_ii and "
                                 u"id_ral=:id_ral and id_app_doc=:id_app_doc",
                             {{u"id_ii", row.Ii},
                              {u"id_ral", row.Ral},
                              {u"id_app_doc", row.Doc},
                              {u"price", row.Price},
                              {u"cost", row.Cost}});
    if (IntField(now.get(), u"state") != 0) return kTakenIntoWork;
    const Variant total = now->FieldByName(u"cnt")->GetValue();
    if (total.IsNull() || total != seenTotal) return kRowChangedText;
    return String();
  };
  // The server deletes the row's lines under the same locks, again only while none of the product and
  // colour is in work and while they still come to what the list showed; the counter keeps what the lines
  // left order (the database's app_spec_drop_ship_counter).
  d.Remove = [db, row, seenTotal] {
    QueryValue(db, u"select mnf_app.request_lines_delete(:doc, :ii, :ral, :price, :cost, :seen)::text",
               {{u"doc", row.Doc},
                {u"ii", row.Ii},
                {u"ral", row.Ral},
                {u"price", row.Price},
                {u"cost", row.Cost},
                {u"seen", seenTotal}});
  };
  return d;
}

void TForm42::DBGridEh1GetCellParams(TObject*, TColumnEh*, TFont* AFont, TColor& Background,
                                     TGridDrawState State) {
  // The current row keeps the grid's selection colours, which read in every style.
  if (State.Contains(gdSelected) || State.Contains(gdRowSelected)) return;
  if (app_spec->GetActive() && !app_spec->IsEmpty() && IntField(app_spec, u"state") == 0) {
    Background = static_cast<TColor>(15658751);
    // A dark style's light text would not read on the light red.
    AFont->SetColor(clBlack);
  }
}

void TForm42::DBGridEh1TitleClick(TObject*, TColumnEh* Column) {
  ToggleSort(
      app_spec, Column->GetFieldName(),
      // An ascending text holds no "DESC": the next click reads it to turn the order round.
      {{u"ii_s_caption", u"ii_s_caption ASC, ral_s_code ASC", u"ii_s_caption DESC, ral_s_code DESC"},
       {u"cnt", u"cnt ASC, ii_s_caption ASC", u"cnt DESC, ii_s_caption DESC"},
       {u"msm_s_caption", u"msm_s_caption ASC, ii_s_caption ASC", u"msm_s_caption DESC, ii_s_caption DESC"},
       {u"ral_s_code", u"ral_s_code ASC, ii_s_caption ASC", u"ral_s_code DESC, ii_s_caption DESC"},
       {u"price", u"price ASC, ii_s_caption ASC", u"price DESC, ii_s_caption DESC"},
       {u"cost_price", u"cost_price ASC, ii_s_caption ASC", u"cost_price DESC, ii_s_caption DESC"},
       {u"s_state", u"state ASC, ii_s_caption ASC", u"state DESC, ii_s_caption DESC"}});
}
