// The header form of a shipment request.
#include "stock/Unit68.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit34.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

TForm68* Form68 = nullptr;

Integer NewShipmentRequest(Integer personId, Integer contractorId, TDateTime dateOut) {
  TADOConnection* db = DataModule6->ADO_DB;
  Integer id = 0;
  // The customer and the employee were picked from lists read earlier: they are held, in the fixed
  // order, until the request is written, and one another user deleted meanwhile is refused.
  const bool written = RunWriteShown(
      db, nullptr,
      {.Parents = {{u"cmn_contractor.jur_person", contractorId}, {u"cmn_contractor.person", personId}},
       .Statements = [&] {
         // The date goes as a date, whatever the server's date style.
         id = InsertReturningId(
             db,
             u"INSERT INTO stk_stocks.stock_out(id_person, id_jur_pers, id_accomp_doc, date_out)"
             u"VALUES(:person, :contractor, '0', :date_out) RETURNING id",
             {{u"person", personId},
              {u"contractor", contractorId},
              {u"date_out", Variant::FromDate(DateOf(dateOut))}});
       }});
  return written ? id : 0;
}

TForm68::TForm68(TComponent* owner) : TForm(owner) {}

void TForm68::Published(TPropBuilder<TForm68>& p) {
  p.Method(u"FormCreate", &TForm68::FormCreate);
  p.Method(u"Button1Click", &TForm68::Button1Click);
  p.Method(u"Button3Click", &TForm68::Button3Click);
  p.Method(u"Button5Click", &TForm68::Button5Click);
}

void TForm68::FormCreate(TObject*) {
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Edit3", Edit3);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"DateT", DateT);
  BindComponent(this, u"Button1", Button1);
  AccountingFormSetUp(this, 68);
}

void TForm68::Button5Click(TObject*) {
  PickFromList(Form5, DataModule6->workers, 68, [this](Integer id, const String& caption) {
    PersonId = id;
    if (id != 0) Edit2->SetText(caption);
  });
}

void TForm68::Button3Click(TObject*) {
  PickFromList(Form34, DataModule6->jur_person, 68, [this](Integer id, const String& caption) {
    ContractorId = id;
    if (id != 0) Edit1->SetText(caption);
  });
}

void TForm68::Button1Click(TObject*) {
  if (RequiredMissing({Trim(Edit1->GetText()), Trim(Edit2->GetText())})) return;
  // Refused: the form stays open with what was chosen, to be chosen again.
  if (GetTag() == 1 && NewShipmentRequest(PersonId, ContractorId, DateT->GetDate()) == 0) return;
  Close();
}
