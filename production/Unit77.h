// The hourly work entry dialog: worker, item group, kind, hours and the night flag of one entry.
#pragma once

#include "app/WriteRunner.h"
#include "platform/controls/Forms.h"

class TADOCommand;
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TADOQuery;
class TDBEdit;
class TDBLookupComboBox;

class TForm77 : public TForm {
  KIV_CLASS(TForm77, TForm)
 public:
  explicit TForm77(TComponent* owner);
  static void Published(TPropBuilder<TForm77>& p);

  TGroupBox* GroupBox1 = nullptr;
  TDBLookupComboBox* cb_person = nullptr;
  TDBLookupComboBox* cb_item = nullptr;
  TDBLookupComboBox* cb_type_work = nullptr;
  TEdit* Edit6 = nullptr;  // hours
  TDBEdit* DBEdit1 = nullptr;
  TCheckBox* CBox1 = nullptr;  // "Ночные"
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TADOQuery* type_work = nullptr;
  TADOQuery* persons = nullptr;
  TADOQuery* items = nullptr;

  void FormCreate(TObject* Sender);
  void Edit6KeyPress(TObject* Sender, Char& Key);
  void Button1Click(TObject* Sender);

  void OpenLists();
  void CloseLists();
};

extern TForm77* Form77;

// One hourly entry as the dialog writes it: a new one (Id 0) or the edit of entry Id, which was of
// OldWorker, OldKind and OldNight.
struct THourlyEntry {
  int Item = 0, Kind = 0, Person = 0;
  TDateTime Day{};
  int Shift = 0, Hours = 0;
  Variant Price{};
  bool Holiday = false, Night = false;
  Integer Id = 0;
  int OldWorker = 0, OldKind = 0, OldNight = 0;
};
// The write of entry through command, its timesheet cells through timesheet; seen is the entry edited
// as the list showed it.
TWrite HourlyEntryWrite(TADOCommand* command, TADOCommand* timesheet, const THourlyEntry& entry,
                        const TSeenRow& seen);
