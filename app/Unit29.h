// The nomenclature kind editor: the kind's name and its department.
#pragma once

#include "app/EditGuard.h"
#include "platform/controls/Forms.h"

class TADOQuery;
class TButton;
class TDBLookupComboBox;
class TDataSource;
class TEdit;
class TGroupBox;

class TForm29 : public TForm {
  KIV_CLASS(TForm29, TForm)
 public:
  explicit TForm29(TComponent* owner);
  static void Published(TPropBuilder<TForm29>& p);

  TGroupBox* GroupBox1 = nullptr;
  TEdit* Edit1 = nullptr;
  TDBLookupComboBox* p_department = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TADOQuery* cb_department = nullptr;
  TDataSource* ds_department = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormMouseWheelDown(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);
  void FormMouseWheelUp(TObject* Sender, TShiftState Shift, TPoint MousePos, bool& Handled);

  // The boxes' sizes and the guard against overwriting another user's change of the row.
  TEditGuard Guard;
};

extern TForm29* Form29;
