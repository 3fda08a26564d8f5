// The header of a request to production: employee, customer and the two dates, for a new request or
// the list's current one.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TButton;
class TDateTimePicker;
class TEdit;
class TGroupBox;

class TForm43 : public TForm {
  KIV_CLASS(TForm43, TForm)
 public:
  explicit TForm43(TComponent* owner);
  static void Published(TPropBuilder<TForm43>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;  // customer, filled by the picker
  TEdit* Edit2 = nullptr;  // employee, filled by the picker
  TButton* Button3 = nullptr;
  TButton* Button5 = nullptr;
  TDateTimePicker* DateTimePicker1 = nullptr;  // production date
  TDateTimePicker* DateTimePicker2 = nullptr;  // shipment date
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;

  // The chosen employee and customer; 0 while none is chosen.
  Integer PersonId = 0;
  Integer ContractorId = 0;
  // The request as the list showed it: a save over another user's change or delete is refused.
  TEditGuard Guard;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
};

extern TForm43* Form43;
