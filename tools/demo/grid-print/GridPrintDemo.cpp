// A data grid over the demo database's stock printed through the grid print service: "Просмотр"
// (F5) opens the preview window, "Параметры страницы" (F6) the page-setup dialog, "Печать" (F7)
// prints at once (to PDF on a machine without a printer). The page header is "&[Page]/&[Pages]".
//   kiv_grid_print_demo CONNECTION-STRING [STYLE] [PDF-FILE]   STYLE: "Windows" (default) or "Onyx Blue"
#include <cstdio>
#include <cstdlib>

#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/PreviewFormEh.h"
#include "gridlib/exchange/PrintServiceEh.h"
#include "gridlib/memtable/GridDataSetFeaturesEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Messages.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/StyleManager.h"
#include "platform/printing/PrintingLibrary.h"
#include "platform/rtl/Utf.h"
#include "tools/demo/StockDemoData.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_grid_print_demo CONNECTION-STRING [STYLE] [PDF-FILE]\n");
    return 2;
  }
  Application->Initialize();
  InitializePrinting();
  InitDBGridEhUnit();
  RegisterGridDataSetFeaturesEh();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);
  // KIV_DEMO_DRAG_MS stretches the column drag window's flight, so that a desktop check can watch it.
  if (const char* ms = std::getenv("KIV_DEMO_DRAG_MS")) {
    GetGlobalGridStyle()->SetTitleStartColumnMovingAnimationTime(static_cast<Cardinal>(std::atoi(ms)));
    GetGlobalGridStyle()->SetTitleFinishColumnMovingAnimationTime(static_cast<Cardinal>(std::atoi(ms)));
  }
  if (argc > 3) {
    Printer()->SetOutputFileName(Utf8ToString(argv[3]));
    PrinterPreview()->GetPrinterObject()->SetOutputFileName(Utf8ToString(argv[3]));
  }

  auto* form = new TForm(Application, 0);
  form->SetCaption(u"Печать таблицы: склад");
  form->SetBounds(40, 40, 900, 520);
  form->SetKeyPreview(true);
  TDataSource* source = OpenStockDemoData(form, argv[1]);

  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetAlign(alTop);
  panel->SetHeight(36);
  auto* grid = new TDBGridEh(form);
  grid->SetName(u"StockGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetDataSource(source);
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == u"marka") column->SetWidth(260);
  }

  auto* service = new TDBGridPrintServiceEh(form);
  service->SetGrid(grid);
  service->GetPageHeader()->SetCenterText(u"&[Page]/&[Pages]");
  service->GetPageHeader()->SetLineType(pcltSingleLineEh);
  service->GetPageFooter()->SetLeftText(u"Остатки на складе, &[ShortDate]");
  service->SetTextBeforeContent(u"Остатки на складе");
  service->SetScale(200);
  PrinterPreview()->SetTitle(u"Склад");

  auto run = [service](void (*action)(TDBGridPrintServiceEh*)) {
    try {
      action(service);
    } catch (const Exception& e) {
      Application->MessageBox(u"Не удалось напечатать таблицу.\n" + e.Message(), u"Ошибка", MB_ICONSTOP);
    }
  };
  auto preview = [run] { run([](TDBGridPrintServiceEh* s) { s->Preview(); }); };
  auto setup = [run] { run([](TDBGridPrintServiceEh* s) { s->DoPrinterSetupDialog(nullptr); }); };
  auto print = [run] { run([](TDBGridPrintServiceEh* s) { s->Print(); }); };
  const std::pair<const Char*, std::function<void()>> buttons[] = {
      {u"Просмотр (F5)", preview}, {u"Параметры страницы (F6)", setup}, {u"Печать (F7)", print}};
  Integer left = 8;
  for (const auto& entry : buttons) {
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetBounds(left, 5, 180, 26);
    button->SetCaption(entry.first);
    const std::function<void()> action = entry.second;
    button->OnClick = [action](TObject*) { action(); };
    left += 188;
  }
  form->OnKeyDown = [preview, setup, print](TObject*, Word& key, TShiftState) {
    // Handled here: the key goes no further.
    const Word pressed = key;
    if (pressed == VK_F5 || pressed == VK_F6 || pressed == VK_F7) key = 0;
    if (pressed == VK_F5) preview();
    if (pressed == VK_F6) setup();
    if (pressed == VK_F7) print();
  };
  // Not modal: the preview window beside it must take keys and clicks. The program ends with the form.
  form->Show();
  while (form->GetVisible() && !Application->GetTerminated()) Application->HandleMessage();
  return 0;
}
