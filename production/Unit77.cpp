// The hourly work entry dialog.
#include "production/Unit77.h"

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "production/Unit76.h"

TForm77* Form77 = nullptr;

TForm77::TForm77(TComponent* owner) : TForm(owner) {}

void TForm77::Published(TPropBuilder<TForm77>& p) {
  p.Method(u"FormCreate", &TForm77::FormCreate);
  p.Method(u"Edit6KeyPress", &TForm77::Edit6KeyPress);
  p.Method(u"Button1Click", &TForm77::Button1Click);
}

void TForm77::FormCreate(TObject*) {
  BindComponent(this, u"GroupBox1", GroupBox1);
  BindComponent(this, u"cb_person", cb_person);
  BindComponent(this, u"cb_item", cb_item);
  BindComponent(this, u"cb_type_work", cb_type_work);
  BindComponent(this, u"Edit6", Edit6);
  BindComponent(this, u"DBEdit1", DBEdit1);
  BindComponent(this, u"CBox1", CBox1);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"type_work", type_work);
  BindComponent(this, u"persons", persons);
  BindComponent(this, u"items", items);
  for (TADOQuery* q : {type_work, persons, items}) q->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 77);
}

void TForm77::OpenLists() {
  for (TADOQuery* q : {type_work, persons, items}) q->Open();
}

void TForm77::CloseLists() {
  for (TADOQuery* q : {type_work, persons, items}) q->Close();
}

void TForm77::Edit6KeyPress(TObject*, Char& Key) { DigitKey(Key); }

void TForm77::Button1Click(TObject*) {
  const int person = LookupKey(cb_person);
  const int item = LookupKey(cb_item);
  if (person == 0 || item == 0) {
    ErrorBox(u"Все поля должны быть заполнены!");
    return;
  }
  Variant typedHours;
  if (!BoxNumber(Edit6, u"Кол-во", u"accounts_dep.fatigue", u"cnt", typedHours)) return;
  // The day's hours go into one timesheet cell, which holds a day.
  if (typedHours.AsDouble() > 24) {
    ErrorBox(u"Поле «Кол-во». В сутках 24 часа: здесь можно указать не больше 24.");
    FocusIfVisible(Edit6);
    return;
  }
  const int hours = typedHours.AsInteger();
  if (hours <= 0) {
    ErrorBox(u"Нужно завести количество!");
    return;
  }
  TForm76* list = Form76;
  // An edited entry may move to another worker, kind or night flag: the owner's function writes its old
  // cell too.
  const bool editing = GetTag() != 0;
  TDataSet* entries = list->fatigue;
  const THourlyEntry entry{.Item = item,
                           .Kind = LookupKey(cb_type_work),
                           .Person = person,
                           .Day = DateOf(list->DTPcker1->GetDateTime()),
                           .Hours = hours,
                           .Holiday = list->CBox1->GetChecked(),
                           .Night = CBox1->GetChecked(),
                           .Id = editing ? IntField(entries, u"id") : 0};
  // The entry as the list showed it: one another user changed or deleted meanwhile is not overwritten.
  const TSeenRow seen = editing ? TSeenRow::Of(entries, u"accounts_dep.fatigue",
                                               {{u"id_nom"},
                                                {u"id_o"},
                                                {u"id_p"},
                                                {u"d_date"},
                                                {u"cnt"},
                                                {u"price"},
                                                {u"i_holiday"},
                                                {u"i_night"}})
                                : TSeenRow();
  TRefusalKind refused = TRefusalKind::Rule;
  const bool saved = RunWriteShown(DataModule6->ADO_DB, entries,
                                   HourlyEntryWrite(DataModule6->cmd_all, entry, seen), false, &refused);
  // A new entry, or one the login may not write, stays on the screen with what was typed.
  if (!saved && (!editing || refused == TRefusalKind::Forbidden)) return;
  list->ReopenDay();
  Close();
}

TWrite HourlyEntryWrite(TADOCommand* command, const THourlyEntry& entry, const TSeenRow& seen) {
  // The worker before his mirror row and the item group (the entry's keys take them; a worker's delete
  // takes the worker, then its trigger the mirror), then the entry as seen, locked through the owner;
  // the function then takes the timesheet month, prices the hour from the kind's norm, and writes the
  // cells under the month's lock and the 24-hour day.
  return {
      .Parents = {{u"cmn_contractor.person", entry.Person},
                  {u"accounts_dep.person", entry.Person},
                  {u"cmn_classifier.item", entry.Item}},
      .Row = seen,
      .Statements =
          [=] {
            const TBoundValues values = {
                {u"item", entry.Item},       {u"kind", entry.Kind},
                {u"person", entry.Person},   {u"day", Variant::FromDate(DateOf(entry.Day))},
                {u"cnt", entry.Hours},       {u"h", entry.Holiday ? 1 : 0},
                {u"n", entry.Night ? 1 : 0}, {u"id", entry.Id}};
            if (entry.Id == 0)
              RunStatement(command,
                           u"select accounts_dep.hourly_work_add(:item, :kind, :person, cast(:day as date), "
                           u":cnt, :h, :n)",
                           values);
            else
              RunStatement(command,
                           u"select accounts_dep.hourly_work_edit(:id, :item, :kind, :person, :cnt, :h, :n)",
                           values);
          },
      .Right = u"timesheet"};
}
