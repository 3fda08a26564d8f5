// The report grid by products: the shift records' sums of a period per product and operation, in the
// class library's grid, with the product kind written out. Created at start-up; nothing opens it, and
// its "Печать" does nothing.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TColumn;
class TDBGrid;
class TDataSource;
class TDateTimePicker;
class TRadioGroup;

class TForm13 : public TForm {
  KIV_CLASS(TForm13, TForm)
 public:
  explicit TForm13(TComponent* owner);
  static void Published(TPropBuilder<TForm13>& p);

  TDBGrid* DBGrid1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TRadioGroup* RadioGroup1 = nullptr;
  TDateTimePicker* DTPicker1 = nullptr;
  TDateTimePicker* DTPicker2 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void DBGrid1DrawColumnCell(TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column,
                             TGridDrawState State);
};

extern TForm13* Form13;
