// The header form of a purchase request.
#include "stock/Unit61.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit34.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateUtils.h"
#include "stock/Unit60.h"

// Edits the header of a purchase request and saves it as a new request or over the listed one. The
// requests list sets Tag and the date before showing the form, and for a change also the names and
// ids. The pickers replace an id and its name, and the save button hands the ids, the date and the
// guard to SaveRequestHeader.
TForm61* Form61 = nullptr;

TForm61::TForm61(TComponent* owner) : TForm(owner) {}

void TForm61::Published(TPropBuilder<TForm61>& p) {
  p.Method(u"FormCreate", &TForm61::FormCreate);
  p.Method(u"Button1Click", &TForm61::Button1Click);
  p.Method(u"Button2Click", &TForm61::Button2Click);
  p.Method(u"Button3Click", &TForm61::Button3Click);
  p.Method(u"Button5Click", &TForm61::Button5Click);
}

void TForm61::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"DateTimePicker1", DateTimePicker1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  AccountingFormSetUp(this, 61);
  // The list is looked up through a function when needed, because Form60 may not exist yet; it
  // then answers null. The last function tells a new request, Tag 1, which has no listed row to
  // compare.
  Guard.Attach(
      this, u"stk_purchase.purchase_doc",
      [] { return Form60 ? static_cast<TDataSet*>(Form60->purchase_doc) : nullptr; },
      {{u"id_jur_person"}, {u"id_person"}, {u"d_in"}, {u"state"}}, [this] { return GetTag() == 1; });
  Guard.Right = u"purchases";
}

void TForm61::Button5Click(TObject*) {
  // The id kept here is what the save passes as its parameter; the box only shows the name.
  PickFromList(Form5, DataModule6->workers, 61, [this](Integer id, const String& caption) {
    PersonId = id;
    if (id != 0) Edit2->SetText(caption);
  });
}

void TForm61::Button3Click(TObject*) {
  PickFromList(Form34, DataModule6->jur_person, 61, [this](Integer id, const String& caption) {
    ContractorId = id;
    if (id != 0) Edit1->SetText(caption);
  });
}

void TForm61::Button2Click(TObject*) { Close(); }

// Both statements share one parameter list, though only the edit uses :id, taken from the guard's
// row. DateOf drops the time of day, so a picker holding 14:30 still gives the plain day.
void TForm61::Button1Click(TObject*) {
  // The date goes as a date, whatever the server's date style.
  SaveRequestHeader(
      this, Guard, ContractorId, PersonId,
      u"select stk_purchase.purchase_request_add(:contractor, :person, cast(:d_in as date))",
      u"select stk_purchase.purchase_request_edit(:id, :contractor, :person, cast(:d_in as date))",
      {{u"contractor", ContractorId},
       {u"person", PersonId},
       {u"d_in", Variant::FromDate(DateOf(DateTimePicker1->GetDate()))},
       {u"id", Guard.RowId()}});
}
