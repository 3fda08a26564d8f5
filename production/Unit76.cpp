// The day list of hourly work.
#include "production/Unit76.h"

#include <memory>
#include <vector>

#include "app/DbAccess.h"
#include "app/EditGuard.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit45.h"
#include "app/Unit6.h"
#include "app/WriteRunner.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "production/Unit77.h"

// Shows the hourly work entries of the day set in the date picker and lets the user add, change,
// delete and price them. ReopenDay is the one place that reads the list, with the picker's date as
// its parameter. Adding and changing go through the shared Form77, whose Tag tells the two apart,
// 0 for a new entry and 1 for the current one. Deleting and pricing call database functions, after
// which the day is read again.
TForm76* Form76 = nullptr;

TForm76::TForm76(TComponent* owner) : TForm(owner) {}

void TForm76::Published(TPropBuilder<TForm76>& p) {
  p.Method(u"FormCreate", &TForm76::FormCreate);
  p.Method(u"FormActivate", &TForm76::FormActivate);
  p.Method(u"DTPcker1Change", &TForm76::DTPcker1Change);
  p.Method(u"CBox1Click", &TForm76::CBox1Click);
  p.Method(u"Button5Click", &TForm76::Button5Click);
  p.Method(u"Button6Click", &TForm76::Button6Click);
  p.Method(u"Button7Click", &TForm76::Button7Click);
  p.Method(u"Button1Click", &TForm76::Button1Click);
  p.Method(u"Button8Click", &TForm76::Button8Click);
}

void TForm76::FormCreate(TObject*) {
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"fatigue", fatigue);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button6", Button6);
  BindComponent(this, u"Button7", Button7);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button8", Button8);
  BindComponent(this, u"DTPcker1", DTPcker1);
  BindComponent(this, u"CBox1", CBox1);
  fatigue->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 76);
  // The journal opens the screen through this hook. The day is set before ShowModal because
  // FormActivate reads the list for whatever date the picker holds.
  JournalScreens().HourlyWork = [](TDateTime day) {
    Form76->DTPcker1->SetDateTime(day);
    Form76->ShowModal();
  };
}

// A list not yet open gives record number 0, and no place is restored. DateOf drops the time of
// day, so a picker at 14:30 still asks for the plain date. The place is a position, so after a
// change of day it falls on an unrelated entry.
void TForm76::ReopenDay() {
  const Integer recNo = fatigue->GetActive() ? fatigue->GetRecNo() : 0;
  fatigue->Close();
  fatigue->GetParameters()->ParamByName(u"d_date")->SetValue(
      Variant::FromDate(DateOf(DTPcker1->GetDateTime())));
  fatigue->Open();
  if (recNo > 0) RestoreRecNo(fatigue, recNo);
}

void TForm76::FormActivate(TObject*) {
  ReopenDay();
  // Set back on each activation, so another value lasts only until the form is next activated.
  Shift = 1;
}

void TForm76::DTPcker1Change(TObject*) {
  // DayOfTheWeek counts from Monday as 1, so Saturday gives 6 and Sunday 7, and both tick the box.
  // Each change of date sets it anew, over a tick made by hand.
  const Word day = DayOfTheWeek(DTPcker1->GetDateTime());
  CBox1->SetChecked(day == 6 || day == 7);
  ReopenDay();
}

// Changes only the look of the box: bold red when ticked, plain when not.
void TForm76::CBox1Click(TObject*) {
  TFont* font = CBox1->GetFont();
  if (CBox1->GetChecked()) {
    font->SetStyle(TFontStyles{fsBold});
    font->SetColor(clRed);
  } else {
    font->SetStyle(TFontStyles{});
    font->SetColor(clWindowText);
  }
}

void TForm76::Button5Click(TObject*) {
  TForm77* entry = Form77;
  entry->SetTag(0);
  // The lists are opened before the keys are set in them and closed once the dialog returns.
  // Form77 keeps its values between uses, so each field is reset here, and the box is enabled
  // again because Button6Click leaves it disabled.
  entry->OpenLists();
  SetLookupKey(entry->cb_person, 0);
  SetLookupKey(entry->cb_item, 0);
  entry->Edit6->SetText(u"0");
  entry->CBox1->SetChecked(false);
  entry->CBox1->SetEnabled(true);
  SetLookupKey(entry->cb_type_work, 7777);
  entry->ShowModal();
  entry->CloseLists();
}

void TForm76::Button6Click(TObject*) {
  if (fatigue->IsEmpty()) return;
  TForm77* entry = Form77;
  entry->SetTag(1);
  entry->OpenLists();
  SetLookupKey(entry->cb_person, IntField(fatigue, u"id_p"));
  SetLookupKey(entry->cb_item, IntField(fatigue, u"id_nom"));
  entry->Edit6->SetText(fatigue->FieldByName(u"cnt")->GetAsString());
  SetLookupKey(entry->cb_type_work, IntField(fatigue, u"id_o"));
  // Any value of i_night but 0 ticks the box. It is shown but disabled, so the user cannot switch
  // it while changing an entry.
  entry->CBox1->SetChecked(IntField(fatigue, u"i_night") != 0);
  entry->CBox1->SetEnabled(false);
  entry->ShowModal();
  entry->CloseLists();
}

void TForm76::Button7Click(TObject*) {
  if (fatigue->IsEmpty()) return;
  // Taken now and captured by value, so the delete goes to the entry the user chose even if the
  // list's current row moves before Remove runs.
  const Integer id = IntField(fatigue, u"id");
  TRowDelete d;
  d.List = fatigue;
  d.Row = TSeenRow::Of(
      fatigue, u"accounts_dep.fatigue",
      {{u"id_nom"}, {u"id_o"}, {u"id_p"}, {u"d_date"}, {u"cnt"}, {u"price"}, {u"i_holiday"}, {u"i_night"}});
  d.Question = u"Удалить позицию из списка?";
  d.Right = u"timesheet";
  // The entry and its timesheet hours go together in the owner's function: the day's cell keeps the
  // hours left, the other days of the row stay.
  d.Remove = [id] {
    RunStatement(DataModule6->cmd_all, u"select accounts_dep.hourly_work_delete(:id)", {{u"id", id}});
  };
  // The outcome is not tested: the day is read again whether or not the entry was deleted.
  DeleteGuarded(DataModule6->ADO_DB, d);
  ReopenDay();
}

void TForm76::Button1Click(TObject*) {
  Word year, month, day;
  // Only the year and month are used, so any day of March prices the whole of March, not just the
  // day on the screen.
  DecodeDate(DTPcker1->GetDateTime(), year, month, day);
  // One call, from the shift records as they are: the owner's function locks the month's entries by id
  // first, an entry added meanwhile with the others; a refusal is told in Russian and changes nothing.
  RunWriteShown(DataModule6->ADO_DB, fatigue, {.Statements = [&] {
                  RunStatement(DataModule6->cmd_all, u"select accounts_dep.hourly_work_price_month(:y, :m)",
                               {{u"y", int(year)}, {u"m", int(month)}});
                }});
  ReopenDay();
}

void TForm76::Button8Click(TObject*) { Close(); }
