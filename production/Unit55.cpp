// Form 55: the production side's request lines, their reservation at once and the clearing of their work.
#include "production/Unit55.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit23.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/RtlMath.h"
#include "production/ReserveOperations.h"

TForm55* Form55 = nullptr;

namespace {

void InfoBox(const String& text) { Application->MessageBox(text, u"Сообщение", MB_ICONINFORMATION); }

// The purchase requests list, where it is open, shows the new requests.
void RefreshPurchaseRequests() {
  if (TComponent* list = Application->FindComponent(u"Form60"))
    if (auto* requests = dynamic_cast<TDataSet*>(list->FindComponent(u"purchase_doc")))
      if (requests->GetActive()) ReopenKeepingSort(requests);
}

}  // namespace

TWrite LineAtOnceWrite(TDataSet* list) {
  TADOConnection* db = DataModule6->ADO_DB;
  const Integer lineId = IntField(list, u"id");
  // What the user saw the line still need: a part another user split off or reserved meanwhile would leave
  // other than the list showed reserved.
  const TField* left = list->FindField(u"cnt_done");
  const Variant seenLeft = left ? left->GetValue() : Variant();
  // The database reserves the whole line at once, over the warehouses that hold its blanks and paint free,
  // the most free first, under its own locks in the house order, and refuses in Russian what changed.
  return {.Statements =
              [db, lineId, seenLeft] {
                QueryValue(db, u"select mnf_app.reserve_line(:line, null, (:seen)::numeric, null, null)",
                           {{u"line", lineId}, {u"seen", seenLeft}});
              },
          .Undone = u"ничего не зарезервировано"};
}

TWrite ClearLineWorkWrite(Integer lineId, const std::optional<String>& seenWorks) {
  TADOConnection* db = DataModule6->ADO_DB;
  return {
      // The stock the line's issue lines drew from, every row of what its records wrote off (their delete
      // gives it back), what the surplus lines of their saves hold (closed with them) and the line's
      // product (back in production, the line is waited for there by an excess saved beside), in the runner's
      // order before the line and its records: the acceptance of a record takes its items before the
      // record too.
      .StockRead =
          [db, lineId] {
            std::vector<TStockLock> stock;
            const std::unique_ptr<TADOQuery> drawn = OpenRow(
                db,
                u"select id_gds, id_stock from stk_stocks.spec_out where id_app_spec=:line union "
                u"select w.id_item, 0 from accounts_dep.smena s join accounts_dep.smena_write_off w "
                u"on w.id_smena=s.id where s.id_doc_item=:line union select so.id_gds, 0 from "
                u"accounts_dep.smena s join accounts_dep.smena_surplus x on x.id_smena=s.id join "
                u"stk_stocks.spec_out so on so.id_app_spec=x.id_line where s.id_doc_item=:line union select "
                u"id_ii, 0 from mnf_app.app_spec where id=:line order by 1, 2",
                {{u"line", lineId}});
            for (drawn->First(); !drawn->GetEof(); drawn->Next())
              stock.push_back({IntField(drawn.get(), u"id_gds"), IntField(drawn.get(), u"id_stock")});
            return stock;
          },
      // The line, then the surplus lines its records' saves made (after it, as they were made).
      .ParentsRead =
          [db, lineId] {
            std::vector<TParentLock> lines{{u"mnf_app.app_spec", lineId, true, true}};
            const std::unique_ptr<TADOQuery> surplus = OpenRow(
                db,
                u"select distinct x.id_line from accounts_dep.smena s join accounts_dep.smena_surplus "
                u"x on x.id_smena=s.id where s.id_doc_item=:line order by 1",
                {{u"line", lineId}});
            for (surplus->First(); !surplus->GetEof(); surplus->Next())
              lines.push_back({u"mnf_app.app_spec", IntField(surplus.get(), u"id_line"), true, true});
            return lines;
          },
      // The line's records after the lines, as posting takes them: an acceptance under way is waited for,
      // and a record accepted since the list was read is seen. Locked through the owner: the journal's
      // logins update no record themselves.
      .Children =
          [db, lineId] {
            LockChildren(db,
                         u"select count(public.kiv_lock_row('shift', 'accounts_dep.smena'::regclass, t.id)) "
                         u"from (select id from accounts_dep.smena where id_doc_item=:id order by id) t",
                         lineId);
          },
      // The database's clearing deletes the records, gives back what they wrote off, closes their
      // surplus lines and writes their days' hours, together or not at all; it refuses, naming them,
      // accepted records and what stands on a surplus line, and compares the works the list showed.
      .Statements =
          [db, lineId, seenWorks] {
            // Posted or deleted since the list showed it open: a line the user no longer sees as it is.
            const Variant taken =
                QueryValue(db, u"select accept_stock from mnf_app.app_spec where id=:id", {{u"id", lineId}});
            if (taken.IsNull() || taken.AsInteger() == 2) throw ERowChanged(kRowChangedText);
            RunStatement(DataModule6->cmd_all, u"select mnf_app.clear_line_work(:line, :seen)",
                         {{u"line", lineId}, {u"seen", seenWorks ? Variant(*seenWorks) : Variant()}});
          }};
}

TForm55::TForm55(TComponent* owner) : TForm(owner) {}

void TForm55::Published(TPropBuilder<TForm55>& p) {
  p.Method(u"FormCreate", &TForm55::FormCreate);
  p.Method(u"FormActivate", &TForm55::FormActivate);
  p.Method(u"CheckBox1Click", &TForm55::CheckBox1Click);
  p.Method(u"DBGridEh1DblClick", &TForm55::DBGridEh1DblClick);
  p.Method(u"Button1Click", &TForm55::Button1Click);
  p.Method(u"Button2Click", &TForm55::Button2Click);
}

void TForm55::FormCreate(TObject*) {
  SetUpGridScreen(this, 55, nullptr,
                  {Part(u"DBGridEh1", DBGridEh1), Part(u"DataSource1", DataSource1),
                   Part(u"app_spec", app_spec), Part(u"CheckBox1", CheckBox1), Part(u"Button1", Button1),
                   Part(u"Button2", Button2), Part(u"Button4", Button4), Part(u"Edit2", Edit2)});
  // The shift journal opens the screen with the clearing of work.
  JournalScreens().ProductionRequests = [] {
    TForm55* form = Form55;
    form->app_spec->Open();
    // Clearing deletes shift records: offered to the logins that may delete them in the journal.
    form->Button1->SetEnabled(RightsForLogin(Form45->Login).EnterShifts);
    form->Button1->SetVisible(true);
    auto hide = MakeScopeExit([form] {
      form->Button1->SetVisible(false);
      form->app_spec->Close();
    });
    form->ShowModal();
  };
}

void TForm55::FormActivate(TObject*) { CheckBox1Click(nullptr); }

void TForm55::CheckBox1Click(TObject*) {
  app_spec->SetFilter(u"cnt_done>0");
  app_spec->SetFiltered(!CheckBox1->GetChecked());
}

void TForm55::Refresh() {
  const Integer recNo = app_spec->GetRecNo();
  ReopenKeepingSort(app_spec);
  app_spec->SetFiltered(!CheckBox1->GetChecked());
  if (!app_spec->IsEmpty()) RestoreRecNo(app_spec, recNo);
}

void TForm55::DBGridEh1DblClick(TObject*) {
  if (!app_spec->GetActive() || app_spec->IsEmpty()) return;
  if (IntField(app_spec, u"accept") != 0) {
    ShowRefusal([this] { Refresh(); }, u"Позиция уже в работе!");
    return;
  }
  const double blankNeed = CurrentFloat(app_spec, u"gds_need");
  const double paintNeed = CurrentFloat(app_spec, u"ral_need");
  const Integer paint = IntField(app_spec, u"id_ral");
  if (blankNeed > CurrentFloat(app_spec, u"stk_gds") || paintNeed > CurrentFloat(app_spec, u"stk_ral")) {
    RequestSupply();
    return;
  }
  if (blankNeed == 0) {
    ShowRefusal([this] { Refresh(); }, u"Потребность ТМЦ не может быть 0");
    return;
  }
  if (paintNeed == 0 && paint != 0) {
    ShowRefusal([this] { Refresh(); }, u"Потребность краски не может быть 0");
    return;
  }
  if (!RunWriteShown(DataModule6->ADO_DB, app_spec, LineAtOnceWrite(app_spec))) return;
  Refresh();
}

void TForm55::RequestSupply() {
  // The production list buys on a request of the line's own and asks for the blanks at no price; the line
  // keeps its stage.
  const TSupplyWay way{.Purchase = TPurchaseRequest::Own, .BlanksPriced = false, .MovesLine = false};
  // The line as the user chose it, compared by both requests: the list read again after the first may
  // stand on another row.
  const TSeenRow seen = SupplyLineSeen(app_spec);
  for (const TSupplyKind kind : {TSupplyKind::Blanks, TSupplyKind::Paint}) {
    TSupplyOutcome outcome;
    // The line has its request already (perhaps made by another user meanwhile), or no process: the
    // paint is asked for all the same. The line changed or the database refused: nothing more is asked.
    bool askNext = false;
    if (!RunShown([this] { Refresh(); },
                  [&] {
                    try {
                      outcome =
                          CreateSupplyRequest(DataModule6->ADO_DB, DataModule6->cmd_all, seen, kind, way);
                    } catch (const ESupplyRefusal&) {
                      askNext = true;
                      throw;
                    }
                  })) {
      if (askNext) continue;
      return;
    }
    if (!outcome.Made) continue;
    if (outcome.BlankRequest)
      Refresh();
    else
      RefreshPurchaseRequests();
    InfoBox(outcome.Message);
  }
}

void TForm55::Button1Click(TObject*) {
  if (!app_spec->GetActive() || app_spec->IsEmpty()) return;
  // A line whose products are in stock keeps its work: the list may be old, the user is told why.
  if (IntField(app_spec, u"accept_stock") == 2) {
    ShowRefusal([this] { Refresh(); },
                u"Продукция этой строки уже оприходована на склад: её работы не очищены.");
    return;
  }
  const Integer lineId = IntField(app_spec, u"id");
  // The line's shift records as the list showed them.
  const String seenWorks = TrimmedField(app_spec, u"works");
  // Posted or deleted by another user since the list was read, or work accepted: refused, nothing
  // cleared, the list read again.
  if (RunWriteShown(DataModule6->ADO_DB, app_spec, ClearLineWorkWrite(lineId, seenWorks), true)) Refresh();
}

void TForm55::Button2Click(TObject*) {
  if (Form45->PersonId == 0) {
    ShowRefusal(app_spec, u"Нет данных о работнике! У вашего входа не указан работник: заявка не создана.");
    return;
  }
  TADOConnection* db = DataModule6->ADO_DB;
  // The rows the request names are held in the fixed order until it is written: an employee or a
  // login another user deleted meanwhile is refused, not stored as a request of no one.
  RunWriteShown(db, app_spec,
                {.Parents = {{u"cmn_contractor.jur_person", 1},
                             {u"cmn_contractor.person", Form45->PersonId},
                             {u"adm_user.users", Form45->UserId}},
                 .Statements = [&] {
                   RunStatement(DataModule6->cmd_all,
                                u"INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, m_id)"
                                u"VALUES(1, :person, current_date, current_date, :user)",
                                {{u"person", Form45->PersonId}, {u"user", Form45->UserId}});
                 }});
}
