// The header form of a request to production.
#include "stock/Unit43.h"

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

// Edits one row of mnf_app.app_doc. FormCreate has to run first, as it binds the controls and
// attaches Guard to the row current in app_doc. The two pickers then put their choice into
// PersonId and ContractorId, and the text boxes hold just the captions. Button1Click reads those
// ids, not the texts, and hands them with both dates to SaveRequestHeader.
TForm43* Form43 = nullptr;

TForm43::TForm43(TComponent* owner) : TForm(owner) {}

void TForm43::Published(TPropBuilder<TForm43>& p) {
  p.Method(u"FormCreate", &TForm43::FormCreate);
  p.Method(u"Button1Click", &TForm43::Button1Click);
  p.Method(u"Button3Click", &TForm43::Button3Click);
  p.Method(u"Button5Click", &TForm43::Button5Click);
}

// The control pointers stay null until bound here by name, and the handlers use them without a
// check.
void TForm43::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"Edit1", Edit1);
  BindComponent(this, u"Edit2", Edit2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"DateTimePicker1", DateTimePicker1);
  BindComponent(this, u"DateTimePicker2", DateTimePicker2);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  AccountingFormSetUp(this, 43);
  // The state too: a request shipped meanwhile is no longer one whose header may be changed.
  Guard.Attach(this, u"mnf_app.app_doc", DataModule6->app_doc,
               {{u"id_jur_person"}, {u"id_person"}, {u"d_mnf"}, {u"d_out"}, {u"state"}},
               [this] { return GetTag() == 1; });
}

void TForm43::Button5Click(TObject*) {
  // The callback stores the id even when it is 0, which means none chosen; the caption is replaced
  // only for a real choice.
  PickFromList(Form5, DataModule6->workers, 43, [this](Integer id, const String& caption) {
    PersonId = id;
    if (id != 0) Edit2->SetText(caption);
  });
}

void TForm43::Button3Click(TObject*) {
  PickFromList(Form34, DataModule6->jur_person, 43, [this](Integer id, const String& caption) {
    ContractorId = id;
    if (id != 0) Edit1->SetText(caption);
  });
}

// One parameter list serves both statements: the INSERT has no :id, while the UPDATE finds its row
// by Guard.RowId(). A parameter renamed in one text must be renamed in the other and in the list.
void TForm43::Button1Click(TObject*) {
  // The dates go as dates, whatever the server's date style; the time of day is not written.
  SaveRequestHeader(this, Guard, ContractorId, PersonId,
                    u"INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out)"
                    u"VALUES(:contractor, :person, :d_mnf, :d_out) RETURNING id",
                    u"UPDATE mnf_app.app_doc SET id_jur_person=:contractor, id_person=:person, d_mnf=:d_mnf, "
                    u"d_out=:d_out where id=:id",
                    {{u"contractor", ContractorId},
                     {u"person", PersonId},
                     {u"d_mnf", Variant::FromDate(DateOf(DateTimePicker1->GetDate()))},
                     {u"d_out", Variant::FromDate(DateOf(DateTimePicker2->GetDate()))},
                     {u"id", Guard.RowId()}});
}
