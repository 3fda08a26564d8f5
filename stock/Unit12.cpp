// The report grid by workers.
#include "stock/Unit12.h"

#include "app/DbAccess.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"
#include "stock/Unit18.h"

// Runs a period query into a grid and paints the product kind as words. Button1 attaches w_Report
// to the data source, then SelectReportRows sets the kind filter and opens the query for the
// picked dates. While the grid paints, the default drawing comes first and DrawProductKind then
// writes over the naimen cells. Both helpers take their controls as arguments, so another grid
// form can use them.
TForm12* Form12 = nullptr;

void SelectReportRows(TADOQuery* query, TRadioGroup* kind, TDateTimePicker* from, TDateTimePicker* to) {
  // ApplyKindFilter also switches the filter off for the other choices, so a kind picked for an
  // earlier selection does not stay on the query.
  ApplyKindFilter(query, kind->GetItemIndex());
  // Whole days: the time of day a picker may hold is dropped.
  OpenWith(query, {{u"data1", Variant::FromDate(DateOf(from->GetDate()))},
                   {u"data2", Variant::FromDate(DateOf(to->GetDate()))}});
}

void DrawProductKind(TDBGrid* grid, const TRect& rect, TColumn* column) {
  // CompareText ignores case, so NAIMEN matches too. Other columns keep what the grid has drawn.
  if (column->GetFieldName().empty() || CompareText(column->GetFieldName(), u"naimen") != 0) return;
  TDataSet* data = grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
  if (!data || !data->GetActive()) return;
  TCanvas* canvas = grid->GetCanvas();
  canvas->FillRect(rect);
  // With marka blank the cell stays cleared and no kind is named.
  if (Trim(data->FieldByName(u"marka")->GetAsString()).empty()) return;
  const TField* kind = data->FieldByName(u"naimen");
  // Null becomes -1 so that it cannot pass for 0: 0 and 1 get their names, while null or 2 gives
  // "Ошибка".
  const Integer value = kind->GetIsNull() ? -1 : kind->GetAsInteger();
  const Char* text = value == 0 ? u"Готовая продукция" : value == 1 ? u"Заготовки" : u"Ошибка";
  canvas->TextOut(rect.Left + 2, rect.Top + 2, text);
}

TForm12::TForm12(TComponent* owner) : TForm(owner) {}

void TForm12::Published(TPropBuilder<TForm12>& p) {
  p.Method(u"FormCreate", &TForm12::FormCreate);
  p.Method(u"Button1Click", &TForm12::Button1Click);
  p.Method(u"Button2Click", &TForm12::Button2Click);
  p.Method(u"Button3Click", &TForm12::Button3Click);
  p.Method(u"Button4Click", &TForm12::Button4Click);
  p.Method(u"DBGrid1DrawColumnCell", &TForm12::DBGrid1DrawColumnCell);
}

void TForm12::FormCreate(TObject*) {
  BindComponent(this, u"DBGrid1", DBGrid1);
  BindComponent(this, u"DataSource1", DataSource1);
  BindComponent(this, u"RadioGroup1", RadioGroup1);
  BindComponent(this, u"DTPicker1", DTPicker1);
  BindComponent(this, u"DTPicker2", DTPicker2);
  AccountingFormSetUp(this, 12);
}

void TForm12::Button1Click(TObject*) {
  // The grid shows what "Отбор" selects.
  DataSource1->SetDataSet(DataModule6->w_Report);
  SelectReportRows(DataModule6->w_Report, RadioGroup1, DTPicker1, DTPicker2);
}

// "Детальный отчет" and "Отчет" are there without a report behind them.
void TForm12::Button2Click(TObject*) {}
void TForm12::Button4Click(TObject*) {}

void TForm12::Button3Click(TObject*) { Close(); }

void TForm12::DBGrid1DrawColumnCell(TObject*, const TRect& Rect, Integer DataCol, TColumn* Column,
                                    TGridDrawState State) {
  // The default drawing comes first, or it would cover the kind text.
  DBGrid1->DefaultDrawColumnCell(Rect, DataCol, Column, State);
  DrawProductKind(DBGrid1, Rect, Column);
}
