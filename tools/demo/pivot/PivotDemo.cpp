// A pivot over the demo database's shift records: workers down the left, shifts across the top, the
// sum of the produced quantity in the body, with the tool box at the right. F5 builds again, F6 opens
// "Параметры поля значений" for the first value field, F7 prints (to PDF on a machine without a
// printer). Layout changes in the tool box rebuild at once.
//   kiv_pivot_demo CONNECTION-STRING [STYLE] [PDF-FILE]   STYLE: "Windows" (default) or "Onyx Blue"
// KIV_DEMO_PROGRESS_MS sets the delay before the progress panel shows (default 1000 ms).
#include <cstdio>
#include <cstdlib>

#include "gridlib/pivot/EditPivotFieldEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "gridlib/pivot/PivotToolCtrlsEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/printing/PrintingLibrary.h"
#include "platform/rtl/Utf.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_pivot_demo CONNECTION-STRING [STYLE] [PDF-FILE]\n");
    return 2;
  }
  Application->Initialize();
  InitializePrinting();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);
  if (argc > 3) Printer()->SetOutputFileName(Utf8ToString(argv[3]));

  auto* form = new TForm(Application, 0);
  form->SetCaption(u"Сводная таблица: смены");
  form->SetBounds(40, 40, 1000, 600);
  form->SetKeyPreview(true);

  auto* connection = new TADOConnection(form);
  connection->SetConnectionString(Utf8ToString(argv[1]));
  connection->SetLoginPrompt(false);
  auto* query = new TADOQuery(form);
  query->SetConnection(connection);
  query->GetSQL()->SetText(u"select w_id, smena, o_id, data, kol_vo, prize from accounts_dep.smena");

  auto* source = new TPivotDataSourceEh(form);
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetAlign(alTop);
  panel->SetHeight(36);
  panel->SetCaption(String());
  auto* box = new TPivotGridToolBoxEh(form);
  box->SetName(u"ToolBox");
  box->SetParent(form);
  box->SetAlign(alRight);
  box->SetWidth(230);
  auto* grid = new TPivotGridEh(form);
  grid->SetName(u"PivotGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetShowToolTips(true);
  if (const char* ms = std::getenv("KIV_DEMO_PROGRESS_MS")) grid->SetDataBuildingProgressDelay(std::atoi(ms));

  auto build = [form, connection, query, source, grid, box] {
    try {
      if (!query->GetActive()) {
        connection->Open();
        query->Open();
        source->SetDataSet(query);
        source->GetPivotFields()->RebuildPivotFields();
        source->GetRowFields()->Add(u"w_id");
        source->GetColumnFields()->Add(u"smena");
        TPivotFieldValueInfoEh* value = source->GetValueFieldDefs()->Add();
        value->SetPivotFieldName(u"kol_vo");
        value->SetSumFunction(svtSumEh);
        grid->SetPivotDataSource(source);
        box->SetPivotDataSource(source);
        source->LoadAndBuildPivotData();
      } else {
        source->BuildPivotData();
      }
    } catch (const Exception& e) {
      Application->MessageBox(u"Не удалось построить сводную таблицу.\n" + e.Message(), u"Ошибка",
                              MB_ICONSTOP);
    }
    static_cast<void>(form);
  };
  auto valueParams = [source, box, build] {
    if (source->GetValueFieldDefs()->GetCount() == 0) return;
    if (EditPivotValueFieldEh(source->GetValueFieldDefs()->GetPivotFieldValueInfo(0),
                              box->GetVisibleAggregateFunctions())) {
      box->RefreshLists();
      build();
    }
  };
  auto print = [grid] {
    try {
      grid->GetPrintService()->Print();
    } catch (const Exception& e) {
      Application->MessageBox(u"Не удалось напечатать сводную таблицу.\n" + e.Message(), u"Ошибка",
                              MB_ICONSTOP);
    }
  };
  // A layout changed in the tool box is built once the change has settled.
  bool rebuild = false;
  grid->OnGridDefinitionChanged = [&rebuild](TObject*) { rebuild = true; };

  const std::pair<const Char*, std::function<void()>> buttons[] = {
      {u"Построить (F5)", build}, {u"Параметры поля значений (F6)", valueParams}, {u"Печать (F7)", print}};
  Integer left = 8;
  for (const auto& entry : buttons) {
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetBounds(left, 5, 230, 26);
    button->SetCaption(entry.first);
    const std::function<void()> action = entry.second;
    button->OnClick = [action](TObject*) { action(); };
    left += 238;
  }
  form->OnKeyDown = [build, valueParams, print](TObject*, Word& key, TShiftState) {
    const Word pressed = key;
    if (pressed == VK_F5 || pressed == VK_F6 || pressed == VK_F7) key = 0;
    if (pressed == VK_F5) build();
    if (pressed == VK_F6) valueParams();
    if (pressed == VK_F7) print();
  };
  form->Show();
  build();
  grid->SetFocus();
  while (form->GetVisible() && !Application->GetTerminated()) {
    Application->HandleMessage();
    if (rebuild && !grid->Dragging()) {
      rebuild = false;
      build();
    }
  }
  return 0;
}
