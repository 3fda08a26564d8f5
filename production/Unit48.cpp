// Form 48 and the excess issue of a shift record.
#include "production/Unit48.h"

#include <memory>

#include "app/DbAccess.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RtlMath.h"
#include "production/ReserveOperations.h"
#include "production/Unit46.h"

// Turns a request line of the data module's list into a stock issue, or into supply requests where
// stock is short. ReserveMaterials notes the line as seen, reads its needs afresh, then refuses,
// asks for supply through CreateSupplyRequestFor or hands a TOrdinaryIssue to the issue form.
// PrepareExcessIssue checks a surplus against free stock in a like way, but only reads. The two
// std::function hooks lead to the issue form and are empty until assigned.
TForm48* Form48 = nullptr;
std::function<bool(TExcessIssue&)> ChooseExcessWarehouses;
std::function<bool(const TOrdinaryIssue&)> ShowOrdinaryIssue;

namespace {

bool AskRequest(const String& text) {
  return Application->MessageBox(text, u"Запрос", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

// The place is kept by position, not by id: a cursor on row 5 goes back to row 5, which may be
// another line if rows came or went. A closed list stays closed. Form46 may not exist, so the
// pointer is tested before its query.
void RefreshReserveLists() {
  TADOQuery* lines = DataModule6->app_spec;
  if (lines->GetActive()) {
    const Integer recNo = lines->GetRecNo();
    lines->Close();
    lines->Open();
    if (!lines->IsEmpty()) RestoreRecNo(lines, recNo);
  }
  if (Form46 && Form46->app_spec->GetActive()) {
    const Integer recNo = Form46->app_spec->GetRecNo();
    Form46->app_spec->Close();
    Form46->app_spec->Open();
    if (!Form46->app_spec->IsEmpty()) RestoreRecNo(Form46->app_spec, recNo);
  }
}

TForm48::TForm48(TComponent* owner) : TForm(owner) {}

void TForm48::Published(TPropBuilder<TForm48>& p) {
  p.Method(u"FormCreate", &TForm48::FormCreate);
  p.Method(u"Button1Click", &TForm48::Button1Click);
}

void TForm48::FormCreate(TObject*) {
  SetUpGridScreen(this, 48, &TDataModule6::app_spec,
                  {Part(u"DBEdit1", DBEdit1), Part(u"DBEdit2", DBEdit2), Part(u"DBGridEh1", DBGridEh1),
                   Part(u"DataSource1", DataSource1), Part(u"Button1", Button1), Part(u"Button4", Button4)});
}

void TForm48::Button1Click(TObject*) { ReserveMaterials(); }

int TForm48::CreateSupplyRequest(int kind) {
  TADOQuery* lines = DataModule6->app_spec;
  if (!lines->GetActive() || lines->IsEmpty()) return 1;
  return CreateSupplyRequestFor(SupplyLineSeen(lines), kind);
}

int TForm48::CreateSupplyRequestFor(const TSeenRow& line, int kind) {
  TSupplyOutcome outcome;
  // A line that has its request already (perhaps made by another user meanwhile) is shown as it is and
  // answers as the request would have.
  int refusedResult = 0;
  // The result is noted in the catch, before the rethrow lets RunShown tell the refusal: an
  // ESupplyRefusal answers its own Result, while another failure leaves the 0.
  if (!RunShown([] { RefreshReserveLists(); },
                [&] {
                  try {
                    // The leading :: picks the free function, which the class's own
                    // CreateSupplyRequest would otherwise hide. Kind 0 asks for blanks, any other
                    // value for paint.
                    outcome = ::CreateSupplyRequest(DataModule6->ADO_DB, DataModule6->cmd_all, line,
                                                    kind == 0 ? TSupplyKind::Blanks : TSupplyKind::Paint);
                  } catch (const ESupplyRefusal& refusal) {
                    refusedResult = refusal.Result();
                    throw;
                  }
                }))
    return refusedResult;
  if (outcome.Made) {
    RefreshReserveLists();
    Application->MessageBox(outcome.Message, u"Сообщение", MB_ICONINFORMATION);
  }
  return outcome.Result;
}

int TForm48::ReserveMaterials() {
  TADOQuery* lines = DataModule6->app_spec;
  if (!lines->GetActive() || lines->IsEmpty()) return 0;
  // The line as the user chose it: a request made reopens the list, whose current row may then be
  // another line, and a supply request is refused for a line that changed since.
  const TSeenRow seen = SupplyLineSeen(lines);
  // The figures as they stand now, not as the list read them.
  TLineNeeds n;
  if (!RunShown([] { RefreshReserveLists(); },
                [&] { n = ReadLineNeeds(DataModule6->ADO_DB, IntField(lines, u"id")); }))
    return 0;
  if (n.Accepted) {
    // The list may still show the line free: another user reserved it meanwhile.
    ShowRefusal([] { RefreshReserveLists(); }, u"Позиция уже в работе!");
    return 1;
  }
  // With no blanks free there is nothing to issue, so supply is requested without a question and
  // the issue form is not opened.
  if (n.FreeBlanks <= 0) {
    CreateSupplyRequestFor(seen, 0);
    return n.BlankNeed - n.FreeBlanks > 0 ? CreateSupplyRequestFor(seen, 1) : 1;
  }
  if (n.BlankNeed == 0) {
    ShowRefusal([] { RefreshReserveLists(); }, u"Потребность ТМЦ не может быть 0");
    return 0;
  }
  if (n.PaintNeed == 0 && n.Paint != 0) {
    ShowRefusal([] { RefreshReserveLists(); }, u"Потребность краски не может быть 0");
    return 0;
  }
  // A Yes here does not end the reservation: the paint check and the issue form still follow. A
  // Yes to the paint question ends it with that request's result. A No to either goes on towards
  // the issue form, short stock or not.
  if (n.BlankShortage > 0 && AskRequest(u"Заготовок на складе недостаточно. Создать заявку?"))
    CreateSupplyRequestFor(seen, 0);
  if (n.Paint != 0 && n.PaintShortage > 0 && AskRequest(u"Краски на складе недостаточно. Создать заявку?"))
    return CreateSupplyRequestFor(seen, 1);
  // Calling an empty std::function throws std::bad_function_call, so an unassigned hook ends the
  // reservation here.
  if (!ShowOrdinaryIssue) return 0;
  TOrdinaryIssue issue;
  issue.LineId = n.Id;
  issue.Doc = n.Doc;
  issue.Blank = n.Blank;
  issue.Paint = n.Paint;
  issue.Quantity = FloatToStr(n.Remaining);
  issue.Remaining = n.Remaining;
  issue.BlankPerPiece = n.BlankPerPiece;
  issue.BlankNeed = n.BlankNeed;
  // Cleared before the form opens, so that a 1 left by an earlier issue is not taken for this
  // one's.
  IssueDone = 0;
  return ShowOrdinaryIssue(issue) ? 1 : 0;
}

// Fills issue from one query, then tells the first refusal that applies. If the line is not found,
// issue is left as it was; on a later refusal it is already filled, so a caller must go by the
// answer, not by the contents.
bool PrepareExcessIssue(int specId, double surplus, TExcessIssue& issue,
                        const std::function<void()>& reread) {
  // The inner select takes the process with the lowest id. An item without a process still gives a
  // row, with id_gds null, which is told apart below.
  std::unique_ptr<TADOQuery> line = OpenRow(
      DataModule6->ADO_DB,
      u"select as1.id_ii, as1.id_app_doc, as1.id_ral, as1.price, as1.cost_price, "
      u"ii.massa as massa_1gds, ii.ral_cons, "
      u"(select pt.id_gds from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id order by pt.id "
      u"limit 1) as id_gds, " +
          FreeBlanksSql(u"ii.id") + u" as stk_gds, " + FreePaintSql(u"as1.id_ral") +
          u" as stk_ral from mnf_app.app_spec as1 join cmn_inventory_items.inventory_items ii on ii.id = "
          u"as1.id_ii where as1.id = :id_app_spec",
      {{u"id_app_spec", specId}});
  if (line->IsEmpty()) {
    ShowRefusal(reread, u"Техпроцесс не найден!");
    return false;
  }
  issue = TExcessIssue();
  issue.SpecId = specId;
  issue.Surplus = surplus;
  issue.Product = CurrentInt(line.get(), u"id_ii");
  issue.Doc = CurrentInt(line.get(), u"id_app_doc");
  issue.Paint = CurrentInt(line.get(), u"id_ral");
  issue.Blank = CurrentInt(line.get(), u"id_gds");
  issue.BlankPerPiece = CurrentFloat(line.get(), u"massa_1gds");
  issue.PaintPerPiece = CurrentFloat(line.get(), u"ral_cons");
  issue.FreeBlanks = CurrentFloat(line.get(), u"stk_gds");
  issue.FreePaint = CurrentFloat(line.get(), u"stk_ral");
  issue.Price = line->FieldByName(u"price")->GetValue();
  issue.CostPrice = line->FieldByName(u"cost_price")->GetValue();
  // Noted while the query is still open, and as a flag of its own because issue.Blank is an int
  // and cannot hold a null.
  const bool noProcess = line->FieldByName(u"id_gds")->GetIsNull();
  line->Close();
  // The reservation's refusals first, then the issue form's. The issue lines keep four places: a need
  // that rounds to nothing there is none.
  const char16_t* refusal = nullptr;
  // The order decides which refusal is told. At 0.25 a piece a surplus of 3 needs 0.75: with 0.7
  // free, 0.05 is short and refused; with 0.74997 free, the 0.00003 short rounds to 0 and passes.
  // A missing process is told only when the stock checks pass.
  if (issue.FreeBlanks <= 0)
    refusal = u"Заготовок на складе недостаточно!";
  else if (RoundTo(issue.Blanks(), -4) <= 0)
    refusal = u"Потребность ТМЦ не может быть 0";
  else if (RoundTo(issue.PaintNeed(), -4) <= 0 && issue.Paint != 0)
    refusal = u"Потребность краски не может быть 0";
  else if (RoundTo(issue.Blanks() - issue.FreeBlanks, -4) > 0)
    refusal = u"Заготовок на складе недостаточно!";
  else if (issue.Paint != 0 && RoundTo(issue.PaintNeed() - issue.FreePaint, -4) > 0)
    refusal = u"Краски на складе недостаточно!";
  else if (noProcess)
    refusal = u"Техпроцесс не найден!";
  if (refusal) {
    ShowRefusal(reread, refusal);
    return false;
  }
  return true;
}
