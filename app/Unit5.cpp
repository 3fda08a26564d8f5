// The personnel list and picker.
#include "app/Unit5.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/ListScreen.h"
#include "app/Unit2.h"
#include "app/Unit6.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"

// Shows the workers dataset of DataModule6, narrows it as the user types, and either maintains it
// or hands one worker to another screen. The form's Tag chooses between the two: with 0
// Button2Click edits the current row through Form2, with 11, 43, 61 or 68 it calls the handler
// stored in Pickers under that number and closes. Adding and editing both fill Form2 first, run it
// modally and then reopen the dataset, so the list shows what was saved.
TForm5* Form5 = nullptr;

TForm5::TForm5(TComponent* owner) : TForm(owner) {}

void TForm5::Published(TPropBuilder<TForm5>& p) {
  p.Method(u"FormCreate", &TForm5::FormCreate);
  p.Method(u"FormActivate", &TForm5::FormActivate);
  p.Method(u"Button1Click", &TForm5::Button1Click);
  p.Method(u"Button2Click", &TForm5::Button2Click);
  p.Method(u"Button3Click", &TForm5::Button3Click);
  p.Method(u"Edit1Change", &TForm5::Edit1Change);
  p.Method(u"Edit1KeyDown", &TForm5::Edit1KeyDown);
}

void TForm5::FormCreate(TObject*) {
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  SetUpListScreen(this, 5, DataModule6->workers, DBGrid1, DataSource1, Edit1);
}

void TForm5::FormActivate(TObject*) {
  // Cleared on activation so that a pick from an earlier showing isn't taken for a new one.
  WorkerPicked = 0;
  FocusIfVisible(Edit1);
}

void TForm5::Button1Click(TObject*) {
  TForm2* card = Form2;
  for (TEdit* box : {card->Edit1, card->Edit2, card->Edit3}) box->SetText(u"");
  card->SetCaption(u"Заведение данных нового работника");
  // Tag 1 opens the card for a new worker; Button2Click sets 2 for a change.
  card->SetTag(1);
  // The lookups keep their last choice.
  for (TDataSet* table : {card->staffpos, card->roles, card->department}) {
    table->Open();
    table->First();
  }
  card->ShowModal();
  Reopen(DataModule6->workers);
}

void TForm5::Button2Click(TObject*) {
  TDataSet* list = DataModule6->workers;
  const int tag = static_cast<int>(GetTag());
  if (tag == 0) {
    if (list->IsEmpty()) return;
    // Taken before the card opens, because reopening the list loses the position. It is a row
    // number, not an id: if rows have shifted meanwhile, the same number can land on another
    // worker.
    const Integer recNo = list->GetRecNo();
    TForm2* card = Form2;
    card->SetCaption(u"Изменение данных работника");
    card->SetTag(2);
    // The lookups are read again before their keys are set below, so the worker's role, department
    // and position are sought among current rows.
    for (TDataSet* table : {card->staffpos, card->roles, card->department}) Reopen(table);
    card->Edit1->SetText(TrimmedField(list, u"s_second_name"));
    card->Edit2->SetText(TrimmedField(list, u"s_first_name"));
    card->Edit3->SetText(TrimmedField(list, u"s_third_name"));
    SetLookupKey(card->LCB_roles, IntField(list, u"role_id"));
    SetLookupKey(card->LCB_department, IntField(list, u"dep_id"));
    SetLookupKey(card->LCB_staffpos, IntField(list, u"staff_id"));
    card->PersonId = IntField(list, u"id");
    card->ShowModal();
    Reopen(list);
    RestoreRecNo(list, recNo);
    return;
  }
  if (tag != 11 && tag != 43 && tag != 61 && tag != 68) return;
  if (!list->IsEmpty()) {
    // With Tag 43, for example, Pickers[43] receives the id and caption. A missing or empty entry
    // is skipped, since calling an empty std::function throws.
    auto handler = Pickers.find(tag);
    if (handler != Pickers.end() && handler->second)
      handler->second(IntField(list, u"id"), TrimmedField(list, u"s_caption"));
  }
  // Reached on an empty list too: the picker then closes with no handler called.
  Close();
}

void TForm5::Button3Click(TObject*) {
  DeleteGuarded(Form2->cmd_person->GetConnection(), WorkerDelete(DataModule6->workers, Form2->cmd_person));
}

// In the column pairs the first name is the table's and the second the list's field where the two
// differ, as with id_staffpos and staff_id.
TRowDelete WorkerDelete(TDataSet* list, TADOCommand* command) {
  TRowDelete d =
      ListRowDelete(list,
                    TSeenRow::Of(list, u"cmn_contractor.person",
                                 {{u"s_second_name"},
                                  {u"s_first_name"},
                                  {u"s_third_name"},
                                  {u"id_staffpos", u"staff_id"},
                                  {u"id_department", u"dep_id"},
                                  {u"id_role", u"role_id"}}),
                    u"Удалить работника?", command, u"delete from cmn_contractor.person where id =:id");
  // The worker's mirror row goes with him (its trigger): locked after him, as an hourly entry takes them.
  d.Lock = [db = command->GetConnection(), id = d.Row.Id()] {
    // The id was copied when the delete was built, so moving the list afterwards doesn't change
    // which row is locked.
    TryLockRow(db, u"accounts_dep.person", id, true, u"reference");
  };
  return d;
}

// A row stays when either its caption or its position matches the typed text.
void TForm5::Edit1Change(TObject*) {
  const String typed = Edit1->GetText();
  ApplyListFilter(DataModule6->workers, typed,
                  LikeFilter(u"s_caption", typed) + u" or " + LikeFilter(u"s_staffpos", typed));
}

void TForm5::Edit1KeyDown(TObject*, Word& Key, TShiftState) { FilterBoxKeyDown(DataModule6->workers, Key); }
