// The demo database's legal persons in a data grid over the table itself, editable: with "panel" every
// record is a row panel of three columns on two lines ("Наименование" and "ИНН" on the first, "Полное
// наименование" on the second); with "table" the same grid shows them side by side. The caption tells
// the focused column, the current record's id and the client point of the current record's
// "Полное наименование" cell, for desktop checks.
//   kiv_grid_row_panel_demo CONNECTION-STRING [STYLE [panel|table]]   STYLE: "Windows" or "Onyx Blue"
#include <cstdio>
#include <string>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/ado/ADODB.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kiv_grid_row_panel_demo CONNECTION-STRING [STYLE [panel|table]]\n");
    return 2;
  }
  Application->Initialize();
  InitDBGridEhUnit();
  if (argc > 2) TStyleManager::TrySetStyle(Utf8ToString(argv[2]), false);
  const bool panel = argc <= 3 || std::string(argv[3]) != "table";

  auto* form = new TForm(Application, 0);
  form->SetBounds(40, 40, 900, 560);
  auto* connection = new TADOConnection(form);
  connection->SetConnectionString(Utf8ToString(argv[1]));
  connection->SetLoginPrompt(false);
  connection->Open();
  auto* query = new TADOQuery(form);
  query->SetConnection(connection);
  query->GetSQL()->SetText(
      u"select id, s_caption, s_inn, s_full_caption from cmn_contractor.jur_person order by id");
  query->Open();
  auto* source = new TDataSource(form);
  source->SetDataSet(query);

  auto* grid = new TDBGridEh(form);
  grid->SetName(u"PersonsGrid");
  grid->SetParent(form);
  grid->SetAlign(alClient);
  grid->SetAutoFitColWidths(false);
  grid->SetDataSource(source);
  const struct {
    const char16_t* field;
    const char16_t* caption;
    Integer width, line;
  } columns[] = {{u"id", u"Код", 60, 0},
                 {u"s_caption", u"Наименование", 300, 0},
                 {u"s_inn", u"ИНН", 140, 0},
                 {u"s_full_caption", u"Полное наименование", 400, 1}};
  TColumnEh* full = nullptr;
  TColumnEh* inn = nullptr;
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    for (const auto& c : columns) {
      if (column->GetFieldName() != c.field) continue;
      column->GetTitle()->SetCaption(c.caption);
      column->SetWidth(c.width);
      column->SetInRowLinePos(c.line);
    }
    if (column->GetFieldName() == u"id") column->SetVisible(false);
    if (column->GetFieldName() == u"s_full_caption") full = column;
    if (column->GetFieldName() == u"s_inn") inn = column;
  }
  // A title cell's bottom edge sizes its column's lines.
  grid->SetRowSizingAllowed(true);
  grid->GetRowPanel()->SetActive(panel);

  auto showState = [form, grid, query, full, inn, panel] {
    const Integer index = grid->GetSelectedIndex();
    String text = String(panel ? u"Панель" : u"Таблица") + u": колонка " +
                  (index >= 0 ? grid->GetColumns()->GetColumn(index)->GetTitle()->GetCaption() : String()) +
                  u" | запись " + (query->GetActive() ? query->FieldByName(u"id")->GetAsString() : String());
    if (panel && full && grid->HandleAllocated()) {
      const TRect cell = grid->CellRectAbs(grid->DataColToGridCol(0), grid->GetRow(), true);
      const TColumnEhInRowPanelPlacement& p = full->GetRowPlacement();
      text += u" | ячейка " + IntToStr(cell.Left + p.DataCellLeft + p.DataCellWidth / 2) + u"," +
              IntToStr(cell.Top + p.Top + p.Height / 2);
      // The INN title's lines, the middle of its bottom edge and the panel's line height.
      const TRect title = grid->CellRectAbs(grid->DataColToGridCol(0), 0, true);
      const TColumnEhInRowPanelPlacement& t = inn->GetRowPlacement();
      text += u" | ИНН строк " + IntToStr(inn->GetInRowLineHeight()) + u" край " +
              IntToStr(title.Left + t.Left + t.Width / 2) + u"," +
              IntToStr(title.Top + t.Top + t.Height - 1) + u"," + IntToStr(grid->InRowPanelLineHeight());
    }
    form->SetCaption(text);
  };
  auto* timer = new TTimer(form);
  timer->SetInterval(200);
  timer->OnTimer = [showState](TObject*) { showState(); };
  timer->SetEnabled(true);
  // The form is no main form of its own: its modal loop is the program's.
  form->ShowModal();
  return 0;
}
