// The data grid's print service: the visible columns at their screen widths, a title row, then every
// record of the grid's dataset as its display texts.
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/exchange/PrintServiceEh.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/ScopeGuard.h"

TDBGridPrintServiceEh::TDBGridPrintServiceEh(TComponent* owner) : TBaseGridPrintServiceEh(owner) {}

TDBGridPrintServiceEh::~TDBGridPrintServiceEh() = default;

TCanvas* TDBGridPrintServiceEh::DoGetControlCanvas() { return grid_ ? grid_->GetCanvas() : nullptr; }

void TDBGridPrintServiceEh::CalcScaledCellSizes() {
  colWidths_.clear();
  rowHeights_.clear();
  cells_.clear();
  if (!grid_) return;
  TColumnsEhList* columns = grid_->GetVisibleColumns();
  std::vector<String> titles;
  // A cell on the screen is the column's width and its line beside it; the printed cell draws its line
  // inside, so it takes both.
  const Integer line = grid_->GetDBOptions().Contains(dgColLines) ? grid_->GetGridLineWidth() : 0;
  for (Integer i = 0; i < columns->GetCount(); ++i) {
    TColumnEh* column = columns->GetColumn(i);
    colWidths_.push_back(static_cast<Integer>((column->GetWidth() + line) * GetScaleX()));
    titles.push_back(column->GetTitle()->GetCaption());
  }
  const Integer rowHeight = static_cast<Integer>(std::max(grid_->GetDefaultRowHeight(), 1) * GetScaleY());
  cells_.push_back(std::move(titles));
  rowHeights_.push_back(rowHeight);
  TDataSet* data = grid_->GetDataSource() ? grid_->GetDataSource()->GetDataSet() : nullptr;
  if (!data || !data->GetActive()) return;
  // The grid keeps its place: the walk runs with the controls disabled and returns to the record.
  data->DisableControls();
  const TBookmark mark = data->GetBookmark();
  auto restore = MakeScopeExit([&] {
    data->GotoBookmark(mark);
    data->EnableControls();
  });
  for (data->First(); !data->GetEof(); data->Next()) {
    std::vector<String> row;
    for (Integer i = 0; i < columns->GetCount(); ++i) {
      TField* field = columns->GetColumn(i)->GetField();
      row.push_back(field ? field->GetDisplayText() : String());
    }
    cells_.push_back(std::move(row));
    rowHeights_.push_back(rowHeight);
  }
}

bool TDBGridPrintServiceEh::GetCellBorderParams(Integer, Integer, Integer& width, TColor& color, Integer) {
  width = GetPenW();
  color = clGray;
  return true;
}

void TDBGridPrintServiceEh::PrintCellData(Integer col, Integer row, const TRect& rect) {
  if (row < 0 || row >= static_cast<Integer>(cells_.size())) return;
  const auto& line = cells_[static_cast<size_t>(row)];
  if (col < 0 || col >= static_cast<Integer>(line.size())) return;
  TCanvas* canvas = GetCanvas();
  TFont* font = canvas->GetFont();
  font->SetName(grid_->GetFont()->GetName());
  font->SetSize(grid_->GetFont()->GetSize());
  font->SetStyle(row == 0 ? TFontStyles{fsBold} : TFontStyles{});
  font->SetColor(clBlack);
  canvas->GetBrush()->SetStyle(bsClear);
  const Integer pad = static_cast<Integer>(2 * GetScaleX());
  canvas->TextRect(rect, rect.Left + pad, rect.Top + pad, line[static_cast<size_t>(col)]);
  canvas->GetBrush()->SetStyle(bsSolid);
}
