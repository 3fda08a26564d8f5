// Form 55, the production side's list of request lines: the reservation of a line's blanks and paint at
// once (or, with stock short, the supply requests for it), and the clearing of the work recorded for a
// line ("Очистить работы", shown when the shift journal opens the screen).
#pragma once

#include <optional>

#include "app/WriteRunner.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TADOQuery;
class TButton;
class TCheckBox;
class TDBGridEh;
class TDataSource;
class TEdit;

class TForm55 : public TForm {
  KIV_CLASS(TForm55, TForm)
 public:
  explicit TForm55(TComponent* owner);
  static void Published(TPropBuilder<TForm55>& p);

  TDBGridEh* DBGridEh1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TADOQuery* app_spec = nullptr;
  TCheckBox* CheckBox1 = nullptr;  // "Все"
  TButton* Button1 = nullptr;      // "Очистить работы"
  TButton* Button2 = nullptr;      // "На склад"
  TButton* Button4 = nullptr;      // "Выход"
  TEdit* Edit2 = nullptr;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  void DBGridEh1DblClick(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);

 private:
  // The supply requests of a line whose stock is short, without a question.
  void RequestSupply();
  // Reopens the list on the same record number.
  void Refresh();
};

extern TForm55* Form55;

// The write that reserves the blanks and, for a painted line, the paint of list's current request line
// (as the user saw it) at once: the items' stock locked first, then the line, compared; its needs read from
// the line as it is then. The need of each item is spread over the rows of every warehouse that holds it
// free, the most free first (mnf_app.reserve_line); each row drawn on gets an issue line of its part, not yet
// taken by the warehouse. Refused, writing nothing, when the free stock no longer covers a need or the
// line changed or went, or another user reserved it meanwhile (of kind Changed).
TWrite LineAtOnceWrite(TDataSet* list);

// The write that clears the work recorded for request line lineId, locking in the runner's order the
// stock the line's issue lines drew from, the line and then its shift records. What the line's shift
// records wrote off (blanks at the first step of the route, paint at painting) goes back to the warehouse
// rows it was written off from, reserved again for the line; the line and its route count nothing done,
// the line is in production again, its shift records are deleted and their workers' timesheet days
// recomputed. Refused (EWriteRefusal), nothing changed: the line is gone or its products were taken
// into stock (of kind Changed), or some of its records are accepted (named), which may not be deleted.
// seenWorks, when given, is the line's shift records as the list showed them (its works): records added,
// changed or deleted since refuse the clearing.
TWrite ClearLineWorkWrite(Integer lineId, const std::optional<String>& seenWorks);
