// The materials dialog of a shift record.
#include "production/Unit24.h"

#include <algorithm>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "production/Unit11.h"

TForm24* Form24 = nullptr;

namespace {

// The places of a quantity the database stores a use and its norm with.
constexpr int kUsePlaces = 6;

bool AskCap(const String& text) {
  return Application->MessageBox(text, u"Запрос", MB_YESNO | MB_ICONWARNING) == IDYES;
}

}  // namespace

TForm24::TForm24(TComponent* owner) : TForm(owner) {}

void TForm24::Published(TPropBuilder<TForm24>& p) {
  p.Method(u"FormCreate", &TForm24::FormCreate);
  p.Method(u"FormActivate", &TForm24::FormActivate);
  p.Method(u"FormClose", &TForm24::FormClose);
  p.Method(u"LCB_id_gds_useCloseUp", &TForm24::LCB_id_gds_useCloseUp);
  p.Method(u"Button1Click", &TForm24::Button1Click);
  p.Method(u"Edit7KeyPress", &TForm24::Edit7KeyPress);
}

void TForm24::FormCreate(TObject*) {
  BindComponent(this, u"LCB_id_gds_use", LCB_id_gds_use);
  BindComponent(this, u"Edit7", Edit7);
  BindComponent(this, u"DBText1", DBText1);
  BindComponent(this, u"DBText2", DBText2);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"v_cmn_gds_in", v_cmn_gds_in);
  BindComponent(this, u"v_id_cons_use", v_id_cons_use);
  BindComponent(this, u"v_id_cons_use1", v_id_cons_use1);
  BindComponent(this, u"operation", operation);
  BindComponent(this, u"sum_smena_gds_use", sum_smena_gds_use);
  if (DataModule6)
    for (TADOQuery* q : {v_cmn_gds_in, v_id_cons_use, v_id_cons_use1, operation, sum_smena_gds_use})
      q->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 24);
}

void TForm24::ShowFor(int recordId, int itemId, const String& quantity) {
  ShiftRecordId = recordId;
  ItemId = itemId;
  RecordQuantity = quantity;
  OpenWith(v_cmn_gds_in, {{u"id_smena", recordId}});
  ShowModal();
  SetLookupKey(LCB_id_gds_use, 0);
  Edit7->SetText(u"0");
}

void TForm24::FormActivate(TObject*) {
  for (TADOQuery* q : {v_id_cons_use, v_id_cons_use1}) OpenWith(q, {{u"id_smena", -1}, {u"id_gds", 0}});
}

void TForm24::FormClose(TObject*, TCloseAction&) {
  for (TADOQuery* q : {v_cmn_gds_in, v_id_cons_use, v_id_cons_use1}) q->Close();
}

void TForm24::ReadUsed() {
  OpenWith(sum_smena_gds_use, {{u"id_smena", ShiftRecordId}, {u"id_gds_use", MaterialId}});
  UsedQty = CurrentFloat(sum_smena_gds_use, u"sum_qty_use");
}

void TForm24::LCB_id_gds_useCloseUp(TObject*) {
  for (TADOQuery* q : {v_id_cons_use, v_id_cons_use1, operation}) q->Close();
  MaterialId = LookupKey(LCB_id_gds_use);
  // The norm is what the record's own step uses of the material, as the database counts it when the
  // record's insert writes its blank or paint off: a later step's pieces had their blank written off at
  // the first step and use none of it again.
  if (MaterialId != 0)
    operation->GetSQL()->SetText(
        u"select accounts_dep.smena_use_norm(:record, :material, :qty)::float8 as f_qty_from");
  OpenWith(operation, {{u"record", ShiftRecordId},
                       {u"material", MaterialId},
                       {u"qty", DecimalOf(TypedNumber(RecordQuantity))}});
  OpenWith(v_id_cons_use, {{u"id_smena", ShiftRecordId}, {u"id_gds", MaterialId}});
  OpenWith(v_id_cons_use1, {{u"id_smena", ShiftRecordId}, {u"id_gds", MaterialId}});
  ReadUsed();
  // At the six places the database keeps a norm and checks a use with.
  NormQty = RoundHalfEven(CurrentFloat(operation, u"f_qty_from"), kUsePlaces);
  // What is left of the norm, never below 0: the insert of a record whose pieces went past its line's
  // need wrote off the surplus line's leftovers too.
  Edit7->SetText(NormQty > 0 ? FloatToStr(std::max(0.0, RoundHalfEven(NormQty - UsedQty, kUsePlaces)))
                             : String(u"0"));
}

void TForm24::Button1Click(TObject*) {
  ReadUsed();
  const double available =
      CurrentFloat(v_id_cons_use, u"f_qty_free") + CurrentFloat(v_id_cons_use1, u"f_qty_free");
  if (LCB_id_gds_use->GetText().empty()) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  Variant typed;
  if (!BoxNumber(Edit7, u"Расход", u"accounts_dep.smena_gds_use", u"f_qty_use", typed)) return;
  double q = typed.AsDouble();
  // Over the norm: the rest of the norm, never below 0.
  if (RoundHalfEven(UsedQty + q - NormQty, kUsePlaces) > 0) {
    if (!(RoundHalfEven(q, kUsePlaces) > 0) ||
        !AskCap(u"Расход ТМЦ не может быть больше остатка по партии! Расходовать весь остаток по партии?"))
      return;
    q = std::max(0.0, RoundHalfEven(NormQty - UsedQty, kUsePlaces));
  }
  // Over what is left in stock for the record.
  if (RoundHalfEven(q, kUsePlaces) > RoundHalfEven(available, kUsePlaces)) {
    if (!(RoundHalfEven(q, kUsePlaces) > 0) ||
        !AskCap(u"Расход ТМЦ не может быть больше партии! Расходовать весь остаток по партии?"))
      return;
    q = std::max(0.0, RoundHalfEven(available, kUsePlaces));
  }
  if (LCB_id_gds_use->GetKeyValue().IsNull()) return;
  if (q <= 0) {
    ErrorBox(u"Расход ТМЦ не может быть 0!");
    return;
  }
  // The form has no list: refused, its figures are read again, the record's pieces now among them (a
  // brigade's split leaves the record its own share), and the offered quantity with them.
  if (!RunWriteShown(
          DataModule6->ADO_DB,
          [this] {
            const Variant pieces = QueryValue(
                DataModule6->ADO_DB, u"select trim_scale(kol_vo)::text from accounts_dep.smena where id=:s",
                {{u"s", ShiftRecordId}});
            if (!pieces.IsNull()) RecordQuantity = pieces.AsString();
            LCB_id_gds_useCloseUp(nullptr);
          },
          MaterialUseWrite(DataModule6->ADO_DB, {.Record = ShiftRecordId,
                                                 .Material = MaterialId,
                                                 .Quantity = q,
                                                 .Used = UsedQty,
                                                 .Pieces = TypedNumber(RecordQuantity)})))
    return;
  Close();
}

TWrite MaterialUseWrite(TADOConnection* db, const TMaterialUse& use) {
  // The material's stock first, then the record, as the acceptance and the posting take them: one of them
  // holding the record and this recording wait for each other at the stock, not crosswise. The database's
  // function takes them again, the record's materials after it, and checks under them what the dialog
  // proposed from: the record's pieces, what was recorded of the material, its norm and stock.
  return {.Items = {use.Material},
          .Parents = {{u"accounts_dep.smena", use.Record, true, true}},
          .Statements =
              [db, use] {
                QueryValue(db, u"select accounts_dep.smena_record_material(:s, :g, :q, :p, :u)",
                           {{u"s", use.Record},
                            {u"g", use.Material},
                            {u"q", DecimalOf(use.Quantity)},
                            {u"p", DecimalOf(use.Pieces)},
                            {u"u", DecimalOf(use.Used)}});
              },
          // The journal's logins may not lock the record themselves for this write.
          .Right = u"materials"};
}

void TForm24::Edit7KeyPress(TObject* Sender, Char& Key) { DecimalKey(Sender, Key); }
