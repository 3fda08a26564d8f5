// The summary-report screen.
#include "stock/Unit18.h"

#include <chrono>

#include "app/DbAccess.h"
#include "app/ExcelWriter.h"
#include "app/FormSetUp.h"
#include "app/ListScreen.h"
#include "app/Unit6.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateFormat.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Strings.h"
#include "reportlib/engine/RezavOze.h"
#include "reportlib/engine/controls/QRLabels.h"
#include "stock/PeriodReport.h"
#include "stock/Unit16.h"
#include "stock/Unit17.h"
#include "stock/Unit20.h"
#include "stock/Unit21.h"
#include "stock/Unit25.h"

// Turns the period and product kind picked on the form into a report preview or an Excel sheet.
// The five preview buttons pass a report form and the start of a title to PreviewReport, which has
// FillReport open that form's own query and then shows the preview. The Excel button opens XLS_Rep
// instead and writes it row by row. Both paths open the query with whole-day dates, then set the
// kind filter, and close the query through a scope guard.
TForm18* Form18 = nullptr;

// Any choice but 1 or 2, such as -1 when no item is picked, switches filtering off. An earlier
// filter text may stay on the data set, as it has no effect then.
void ApplyKindFilter(TDataSet* data, Integer kind) {
  if (kind == 1 || kind == 2) {
    data->SetFilter(kind == 1 ? u"naimen=0" : u"naimen=1");
    data->SetFiltered(true);
  } else {
    data->SetFiltered(false);
  }
}

// With vid "X", colour 1 gives "X (грунт)" and 3 gives "X (цвет: 3)". Null, empty, 0 and negative
// values leave "X" as it is.
String OperationWithColour(const String& vid, const Variant& color) {
  const Integer c = color.IsNull() || color.IsEmpty() ? 0 : color.AsInteger();
  if (c == 1) return vid + u" (грунт)";
  if (c > 1) return vid + u" (цвет: " + IntToStr(c) + u")";
  return vid;
}

TForm18::TForm18(TComponent* owner) : TForm(owner) {}

void TForm18::Published(TPropBuilder<TForm18>& p) {
  p.Method(u"FormCreate", &TForm18::FormCreate);
  p.Method(u"Button1Click", &TForm18::Button1Click);
  p.Method(u"Button2Click", &TForm18::Button2Click);
  p.Method(u"Button3Click", &TForm18::Button3Click);
  p.Method(u"Button4Click", &TForm18::Button4Click);
  p.Method(u"Button5Click", &TForm18::Button5Click);
  p.Method(u"Button6Click", &TForm18::Button6Click);
  p.Method(u"Button7Click", &TForm18::Button7Click);
}

void TForm18::FormCreate(TObject*) {
  BindComponent(this, u"RadioGroup1", RadioGroup1);
  BindComponent(this, u"DTPicker1", DTPicker1);
  BindComponent(this, u"DTPicker2", DTPicker2);
  BindComponent(this, u"Button1", Button1);
  BindComponent(this, u"Button2", Button2);
  BindComponent(this, u"Button3", Button3);
  BindComponent(this, u"Button4", Button4);
  BindComponent(this, u"Button5", Button5);
  BindComponent(this, u"Button6", Button6);
  BindComponent(this, u"Button7", Button7);
  BindComponent(this, u"XLS_Rep", XLS_Rep);
  if (DataModule6) XLS_Rep->SetConnection(DataModule6->ADO_DB);
  AccountingFormSetUp(this, 18);
}

void TForm18::FillReport(TPeriodReport* report, const String& title) {
  TADOQuery* query = report->Query;
  // Closed first, so that the query runs anew with these dates even if a caller left it open.
  query->Close();
  // Whole days: the time of day a picker may hold is dropped.
  const TDateTime from = DateOf(DTPicker1->GetDate());
  const TDateTime to = DateOf(DTPicker2->GetDate());
  OpenWith(query, {{u"data1", Variant::FromDate(from)}, {u"data2", Variant::FromDate(to)}});
  ApplyKindFilter(query, RadioGroup1->GetItemIndex());
  report->QRLabel1->SetCaption(title + DateToStr(from) + u" по " + DateToStr(to));
}

void TForm18::PreviewReport(TPeriodReport* report, const String& title) {
  // Set before the query is opened, so the query is closed also when opening, preparing or
  // previewing throws. PreviewModal returns only once the preview is closed, so the rows stay
  // available to it.
  auto close = MakeScopeExit([report] { report->Query->Close(); });
  FillReport(report, title);
  report->RezavOze1->Prepare();
  report->RezavOze1->PreviewModal();
}

void TForm18::Button4Click(TObject*) { PreviewReport(ReportForm16(), u"   Отчет по рабочим за период с "); }

void TForm18::Button2Click(TObject*) { PreviewReport(ReportForm17(), u"   Отчет по продукции за период с "); }

void TForm18::Button1Click(TObject*) {
  PreviewReport(ReportForm20(), u"   Детальный отчет по рабочим за период с ");
}

void TForm18::Button3Click(TObject*) {
  PreviewReport(ReportForm21(), u"   Детальный отчет по продукции за период с ");
}

void TForm18::Button7Click(TObject*) {
  PreviewReport(ReportForm25(), u"   Детальный отчет по заявкам за период с ");
}

void TForm18::Button5Click(TObject*) { Close(); }

void TForm18::Button6Click(TObject*) {
  auto close = MakeScopeExit([this] { XLS_Rep->Close(); });
  OpenWith(XLS_Rep, {{u"data1", Variant::FromDate(DateOf(DTPicker1->GetDate()))},
                     {u"data2", Variant::FromDate(DateOf(DTPicker2->GetDate()))}});
  ApplyKindFilter(XLS_Rep, RadioGroup1->GetItemIndex());
  // Without Excel nothing is written: the cursor is put back and the guard closes XLS_Rep.
  if (OpenExcel(u"") == -1) {
    Screen->SetCursor(crDefault);
    return;
  }
  // Built once, after the filter is set, because the total stays the same during the export. With
  // 120 records the button starts at "Excel (0 из 120)".
  const String tail = u" из " + IntToStr(XLS_Rep->GetRecordCount()) + u")";
  // The count on the button is the user's only sign of progress: paint it as it goes, a few times a
  // second, without taking any input meanwhile.
  auto shown = std::chrono::steady_clock::now();
  auto showProgress = [&](int written, bool now) {
    Button6->SetCaption(u"Excel (" + IntToStr(written) + tail);
    // The caption changes on every call, but the button is repainted only 100 ms or more after the
    // last paint, unless now forces it. A row written 40 ms after a paint waits for a later one.
    if (!now && std::chrono::steady_clock::now() - shown < std::chrono::milliseconds(100)) return;
    Button6->Repaint();
    shown = std::chrono::steady_clock::now();
  };
  showProgress(0, true);
  const Char* const headings[] = {u"Наименование", u"Операция", u"Вид продукции", u"Коробки", u"Кол-во"};
  for (int c = 0; c < 5; ++c) WriteExcelCell(1, c + 1, 1, headings[c]);
  // Row 1 holds the headings, so the first record goes to row 2 and row - 1 is the number of
  // records written. An empty query leaves the headings alone and a count of 0.
  int row = 1;
  for (XLS_Rep->First(); !XLS_Rep->GetEof(); XLS_Rep->Next()) {
    ++row;
    WriteExcelCell(1, 1, row, XLS_Rep->FieldByName(u"nom")->GetAsString());
    WriteExcelCell(1, 2, row,
                   OperationWithColour(XLS_Rep->FieldByName(u"vid")->GetAsString(),
                                       XLS_Rep->FieldByName(u"color")->GetValue()));
    WriteExcelCell(1, 3, row, IntField(XLS_Rep, u"naimen") == 0 ? u"Готовая продукция" : u"Заготовки");
    // The figures the products report shows: quantities are fractional (56,5 is no 56), boxes to
    // two decimals.
    WriteExcelCell(1, 4, row, FloatToStr(XLS_Rep->FieldByName(u"mass")->GetAsFloat()));
    TField* const count = XLS_Rep->FieldByName(u"kolvo");
    // A null count gives an empty cell, so it can be told from a real zero.
    WriteExcelCell(1, 5, row, count->GetIsNull() ? String() : FloatToStr(count->GetAsFloat()));
    showProgress(row - 1, false);
  }
  // Forced, because the last rows may fall inside the 100 ms pause and leave an older count on the
  // button.
  showProgress(row - 1, true);
  ShowExcel(true);
}
