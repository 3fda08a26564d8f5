// The report grid by products.
#include "stock/Unit13.h"

#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "stock/Unit12.h"

// Shows the period's rows of i_Report in a grid, with the product kind as words. Button1 joins the
// query to DataSource1 and leaves filtering and opening to SelectReportRows; the cell handler
// leaves the kind text to DrawProductKind. Form12's grid uses the same two helpers. FormCreate has
// to run before the handlers, since it binds the control pointers they use.
TForm13* Form13 = nullptr;

TForm13::TForm13(TComponent* owner) : TForm(owner) {}

void TForm13::Published(TPropBuilder<TForm13>& p) {
  p.Method(u"FormCreate", &TForm13::FormCreate);
  p.Method(u"Button1Click", &TForm13::Button1Click);
  p.Method(u"Button2Click", &TForm13::Button2Click);
  p.Method(u"Button3Click", &TForm13::Button3Click);
  p.Method(u"DBGrid1DrawColumnCell", &TForm13::DBGrid1DrawColumnCell);
}

void TForm13::FormCreate(TObject*) {
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"RadioGroup1", RadioGroup1);
  BindComponent(this, u"DTPicker1", DTPicker1);
  BindComponent(this, u"DTPicker2", DTPicker2);
  AccountingFormSetUp(this, 13);
}

void TForm13::Button1Click(TObject*) {
  // The grid shows what "Отбор" selects.
  DataSource1->SetDataSet(DataModule6->i_Report);
  SelectReportRows(DataModule6->i_Report, RadioGroup1, DTPicker1, DTPicker2);
}

// "Печать" is there without a printout behind it.
void TForm13::Button2Click(TObject*) {}

void TForm13::Button3Click(TObject*) { Close(); }

void TForm13::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, Integer DataCol, TColumn* Column,
                                    TGridDrawState State) {
  // The grid's own drawing has to precede DrawProductKind, which clears the naimen cell and writes
  // over it.
  DBGrid1->DefaultDrawColumnCell(Rect, DataCol, Column, State);
  DrawProductKind(DBGrid1, Rect, Column);
}
