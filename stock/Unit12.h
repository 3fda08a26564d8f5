// The report grid by workers: the shift records' sums of a period per worker, product and operation,
// in the class library's grid, with the product kind written out. Created at start-up; nothing opens
// it, and its "Детальный отчет" and "Отчет" do nothing.
#pragma once

#include "platform/controls/Forms.h"
#include "platform/controls/Grids.h"

class TADOQuery;
class TButton;
class TColumn;
class TDBGrid;
class TDataSource;
class TDateTimePicker;
class TRadioGroup;

class TForm12 : public TForm {
  KIV_CLASS(TForm12, TForm)
 public:
  explicit TForm12(TComponent* owner);
  static void Published(TPropBuilder<TForm12>& p);

  TDBGrid* DBGrid1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  TRadioGroup* RadioGroup1 = nullptr;
  TDateTimePicker* DTPicker1 = nullptr;
  TDateTimePicker* DTPicker2 = nullptr;

  void FormCreate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void DBGrid1DrawColumnCell(TObject* Sender, const TRect& Rect, Integer DataCol, TColumn* Column,
                             TGridDrawState State);
};

extern TForm12* Form12;

// What the two report grids share. "Отбор": query, closed, gets the period of the pickers and the
// product kind of the box, and is opened.
void SelectReportRows(TADOQuery* query, TRadioGroup* kind, TDateTimePicker* from, TDateTimePicker* to);
// The product kind column: the cell cleared, and the kind of a row with a product written in it.
void DrawProductKind(TDBGrid* grid, const TRect& rect, TColumn* column);
