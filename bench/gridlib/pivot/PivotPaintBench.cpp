// A full repaint of a viewport of 40 × 20 cells of the pivot grid over 10^6 source records (row labels,
// column labels, titles, sums in the grid's number format, lines as a screen shows them), against
// QTableView over a model of the same texts painting the same viewport, both into a picture of the
// same size in the same run.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <cstdlib>
#include <memory>
#include <random>

#include "bench/BenchSize.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"

namespace {

// Both benchmarks draw the same 1400 × 800 pixel viewport and differ in the painter. Grid() builds
// one filled pivot grid on first use, and that constructor also copies the display texts of the
// viewport's cells. TableView shows those strings through TextModel, so the peer needs the pivot
// grid built first, whichever benchmark runs. Both fixtures are set up before the timed loops,
// which hold just the paint and one pixel read.
constexpr int Cols = 20, Rows = 40, CellW = 70, CellH = 20;
constexpr int Width = Cols * CellW, Height = Rows * CellH;
const int Records = BenchSize(1000000);

struct PivotGrid {
  std::unique_ptr<TForm> form;
  std::unique_ptr<TMemTableEh> table;
  std::unique_ptr<TPivotDataSourceEh> source;
  TPivotGridEh* grid = nullptr;
  TBitmap picture{Width, Height};
  // The texts of the viewport as the grid draws them, for the peer.
  std::vector<std::vector<QString>> texts;

  PivotGrid() {
    // The final 0 keeps a platform already set in the environment. Qt picks its platform when the
    // application object is created, so this has to come first.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    table = std::make_unique<TMemTableEh>(nullptr);
    table->GetFieldDefs()->Add(u"worker", ftInteger);
    table->GetFieldDefs()->Add(u"month", ftInteger);
    table->GetFieldDefs()->Add(u"qty", ftFloat);
    table->CreateDataSet();
    // The fixed seed repeats the same records in every run. 400 workers by 36 months give at most
    // 14,400 sums, far more than the 800 cells painted; a draw of 1234 becomes a qty of 12.34.
    std::mt19937 random(53);
    for (int i = 0; i < Records; ++i)
      table->AppendRecord({Variant(static_cast<int>(random() % 400)),
                           Variant(static_cast<int>(random() % 36)),
                           Variant(static_cast<double>(random() % 10000) / 100)});
    source = std::make_unique<TPivotDataSourceEh>(nullptr);
    source->SetDataSet(table.get());
    source->GetPivotFields()->RebuildPivotFields();
    source->GetRowFields()->Add(u"worker");
    source->GetColumnFields()->Add(u"month");
    TPivotFieldValueInfoEh* value = source->GetValueFieldDefs()->Add();
    value->SetPivotFieldName(u"qty");
    value->SetSumFunction(svtSumEh);
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, Width + 40, Height + 60);
    grid = new TPivotGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    // With no border and no scroll bars the cells get the whole area: 20 columns of 70 pixels fill
    // the width of 1400 exactly.
    grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
    grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowEh);
    grid->SetBounds(0, 0, Width, Height);
    grid->SetDefaultColWidth(CellW);
    grid->SetPivotDataSource(source.get());
    form->Show();
    source->LoadAndBuildPivotData();
    // Sizes are set after the build, when the column and row counts reflect the loaded data.
    for (int c = 0; c < grid->GetFullColCount(); ++c) grid->SetColWidths(c, CellW);
    for (int r = 0; r < grid->GetFullRowCount(); ++r) grid->SetRowHeights(r, CellH);
    Application->ProcessMessages();
    TPivotCellDrawParamsEh params;
    for (int r = 0; r < Rows; ++r) {
      texts.emplace_back();
      for (int c = 0; c < Cols; ++c) {
        // The grid takes column before row, while texts is indexed row first, as TextModel reads
        // it. One params object serves all cells, so its text is copied out before the next fill.
        grid->FillCellDrawParams(c, r, {}, &params);
        texts.back().push_back(QString::fromStdString(StringToUtf8(params.DisplayValue)));
      }
    }
  }
};

PivotGrid& Grid() {
  // Never deleted, so references into it, such as the one TextModel keeps to texts, stay valid
  // until the process ends.
  static auto* grid = new PivotGrid();
  return *grid;
}

class TextModel : public QAbstractTableModel {
 public:
  explicit TextModel(const std::vector<std::vector<QString>>& texts) : texts_(texts) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : Rows;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : Cols;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Column 0 is aligned left and the others right. Roles other than alignment and display get an
    // empty QVariant, which leaves fonts and colours to the view's defaults.
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                     : Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return texts_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
  }

 private:
  // Held by reference: the vector must outlive the model and keep at least Rows by Cols entries,
  // since data() indexes it unchecked.
  const std::vector<std::vector<QString>>& texts_;
};

struct TableView {
  // Declared before the view, so the view is destroyed first and never points at a dead model.
  TextModel model;
  QTableView view;
  QImage picture{Width, Height, QImage::Format_ARGB32_Premultiplied};
  explicit TableView(const std::vector<std::vector<QString>>& texts) : model(texts) {
    view.setModel(&model);
    view.verticalHeader()->hide();
    view.horizontalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(CellH);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setDefaultSectionSize(CellW);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(Width, Height);
    view.show();
    // Handles the events pending after show() here, so that their cost stays out of the first
    // timed render.
    QApplication::processEvents();
  }
};

void BM_PivotGridRepaint(benchmark::State& state) {
  PivotGrid& g = Grid();
  for (auto _ : state) {
    g.grid->PaintTo(g.picture.GetCanvas(), 0, 0);
    benchmark::DoNotOptimize(g.picture.GetCanvas()->GetPixel(Width / 2, Height / 2));
  }
  // This is the size of the whole pivot, not of the 20 x 40 cells painted.
  state.SetLabel("cells " + std::to_string(g.grid->GetFullColCount()) + " x " +
                 std::to_string(g.grid->GetFullRowCount()));
}

void BM_QTableViewRepaint(benchmark::State& state) {
  // The static survives repeated calls by the benchmark library, and its initializer builds the
  // pivot grid outside the timing even when this benchmark runs alone.
  static auto* table = new TableView(Grid().texts);
  for (auto _ : state) {
    table->view.render(&table->picture);
    benchmark::DoNotOptimize(table->picture.pixel(Width / 2, Height / 2));
  }
}

BENCHMARK(BM_PivotGridRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTableViewRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
