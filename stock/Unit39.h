// The header of a receipt order: date, accompanying document, counterparty and raw-material
// warehouse; adds a new order (Tag 1) or changes the current one.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Types.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;
class TDateTimePicker;
class TEdit;
class TGroupBox;

class TForm39 : public TForm {
  KIV_CLASS(TForm39, TForm)
 public:
  explicit TForm39(TComponent* owner);
  static void Published(TPropBuilder<TForm39>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;  // number, shown when editing
  TDateTimePicker* DateTimePicker1 = nullptr;
  TEdit* Edit2 = nullptr;  // accompanying document
  TEdit* Edit3 = nullptr;  // counterparty, filled by the picker
  TButton* Button3 = nullptr;
  TDBLookupComboBox* cb_department = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TDataSource* DataSource2 = nullptr;
  TADOQuery* department = nullptr;

  // The chosen counterparty.
  Integer ContractorId = 0;
  // The order as the list showed it: a save over another user's change or delete is refused.
  TEditGuard Guard;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Edit1KeyPress(TObject* Sender, Char& Key);
};

extern TForm39* Form39;
