// The counterparties list and picker.
#include "app/Unit34.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit14.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"

// Shows the counterparties of the data module's shared jur_person query, to be filtered, added,
// changed, deleted or picked for another screen. The form's Tag decides what Button2Click does: 0
// edits the current row in Form14, 60 puts it into the current purchase request, and 39, 43, 61
// and 68 pass it to a handler in Pickers. So the Tag, and the handler where one is used, must be
// set before the pick. CheckBox1Click swaps the query's SQL text, and FormClose puts the full
// list's text back.
TForm34* Form34 = nullptr;

const Char* const kCounterpartiesText =
    u"select jp.* from cmn_contractor.jur_person jp\norder by jp.s_caption";
// The join yields a counterparty once per purchase document, so distinct folds three documents
// into one row, and a counterparty with none drops out. This text orders by id, the full list by
// short name.
const Char* const kCounterpartiesWithPurchasesText =
    u"SELECT distinct  jp.* FROM cmn_contractor.jur_person jp, stk_purchase.purchase_doc pd where "
    u"pd.id_jur_person = jp.id  order by jp.id";

TForm34::TForm34(TComponent* owner) : TForm(owner) {}

void TForm34::Published(TPropBuilder<TForm34>& p) {
  p.Method(u"FormCreate", &TForm34::FormCreate);
  p.Method(u"Button1Click", &TForm34::Button1Click);
  p.Method(u"Button2Click", &TForm34::Button2Click);
  p.Method(u"Button3Click", &TForm34::Button3Click);
  p.Method(u"Edit1Change", &TForm34::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm34::Edit1KeyDown);
  p.Method(u"CheckBox1Click", &TForm34::CheckBox1Click);
  p.Method(u"FormClose", &TForm34::FormClose);
}

void TForm34::FormCreate(TObject*) {
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  BindComponent(this, u"CheckBox1", CheckBox1);
  SetUpListScreen(this, 34, DataModule6->jur_person, DBGrid1, DataSource1, Edit1);
}

void TForm34::Button1Click(TObject*) {
  TForm14* edit = Form14;
  // Tag 1 tells Form14 that the row is new, 0 that it exists. The dialog object is reused, so its
  // boxes are cleared of the last row shown.
  edit->SetTag(1);
  for (TEdit* box : {edit->Edit1, edit->Edit2, edit->Edit3, edit->Edit4}) box->SetText(u"");
  edit->ShowModal();
}

void TForm34::Button2Click(TObject*) {
  TDataSet* list = DataModule6->jur_person;
  const int tag = static_cast<int>(GetTag());
  if (tag == 0) {
    if (list->IsEmpty()) return;
    const Integer recNo = list->GetRecNo();
    TForm14* edit = Form14;
    edit->SetTag(0);
    // The boxes cross over: Edit2 takes the short name and Edit1 the full one.
    edit->Edit2->SetText(TrimmedField(list, u"s_caption"));
    edit->Edit1->SetText(TrimmedField(list, u"s_full_caption"));
    edit->Edit3->SetText(TrimmedField(list, u"s_inn"));
    edit->Edit4->SetText(TrimmedField(list, u"s_ogrn"));
    edit->ShowModal();
    RestoreRecNo(list, recNo);
    return;
  }
  if (tag == 60) {
    // The purchase request takes the counterparty at once: the request as the list showed it, still
    // drawn up, and the counterparty still there.
    if (!list->IsEmpty()) {
      auto* requests =
          dynamic_cast<TDataSet*>(Application->FindComponent(u"Form60")->FindComponent(u"purchase_doc"));
      // The cast gives null both for a missing component and for one that is not a dataset, so
      // either raises here.
      if (!requests) throw EComponentError(u"Component 'purchase_doc' not found");
      const Integer recNo = requests->GetRecNo();
      const Integer supplier = IntField(list, u"id");
      const Integer request = IntField(requests, u"id");
      if (RunWriteShown(DataModule6->ADO_DB, requests,
                        {.Parents = {{u"cmn_contractor.jur_person", supplier}},
                         .Row = TSeenRow::Of(requests, u"stk_purchase.purchase_doc",
                                             {{u"id_jur_person"}, {u"id_person"}, {u"d_in"}, {u"state"}}),
                         .Statements =
                             [&] {
                               RunStatement(DataModule6->cmd_all,
                                            u"select stk_purchase.purchase_request_supplier(:id, :jp)",
                                            {{u"jp", supplier}, {u"id", request}});
                             },
                         .Right = u"purchases"})) {
        Reopen(requests);
        RestoreRecNo(requests, recNo);
      }
    }
    // The picker closes whether or not the request was written, and on an empty list too.
    Close();
    return;
  }
  if (tag != 39 && tag != 43 && tag != 61 && tag != 68) return;
  if (!list->IsEmpty()) {
    const Integer id = IntField(list, u"id");
    auto handler = Pickers.find(tag);
    // Using find keeps Pickers unchanged when the Tag has no entry. A zero id or an empty handler
    // picks nothing, yet the form still closes.
    if (id != 0 && handler != Pickers.end() && handler->second)
      handler->second(id, TrimmedField(list, u"s_full_caption"));
  }
  Close();
}

// Only builds the delete; DeleteGuarded runs it. The four columns seen are the same four that
// Form14 is given to edit.
TRowDelete CounterpartyDelete(TADOCommand* command, TDataSet* list) {
  return ListRowDelete(list,
                       TSeenRow::Of(list, u"cmn_contractor.jur_person",
                                    {{u"s_caption"}, {u"s_full_caption"}, {u"s_ogrn"}, {u"s_inn"}}),
                       u"Удалить строку?", command, u"delete from cmn_contractor.jur_person where id=:id");
}

void TForm34::Button3Click(TObject*) {
  DeleteGuarded(DataModule6->ADO_DB, CounterpartyDelete(DataModule6->cmd_all, DataModule6->jur_person));
}

void TForm34::Edit1Change(TObject*) {
  // The filter looks at the short name, although a pick hands over the full one.
  ApplyListFilter(DataModule6->jur_person, Edit1->GetText(),
                  LikeFilter(u"s_caption", Edit1->GetText(), true));
}

void TForm34::Edit1KeyDown(TObject*, Word& Key, TShiftState) {
  FilterBoxKeyDown(DataModule6->jur_person, Key);
}

void TForm34::CheckBox1Click(TObject*) {
  TADOQuery* list = DataModule6->jur_person;
  list->GetSQL()->SetText(CheckBox1->GetChecked() ? kCounterpartiesWithPurchasesText : kCounterpartiesText);
  list->Open();
}

void TForm34::FormClose(TObject*, TCloseAction&) {
  // The query outlives this form's showing, so a narrowed text would otherwise reach its next
  // user.
  DataModule6->jur_person->GetSQL()->SetText(kCounterpartiesText);
}
