// A full repaint of a viewport of 40 rows by 20 columns of the base grid: a thousand-row grid in its
// middle, and a hundred-million-row grid at row 0 and at row 10^7, against QTableView over a model of
// the same texts ("column:row") painting the same viewport, both rendered into a picture of the same
// size in the same run.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <cstdlib>
#include <map>
#include <memory>

#include "bench/BenchSize.h"
#include "gridlib/grids/GridsEh.h"
#include "platform/controls/Forms.h"

namespace {

constexpr int Cols = 20, VisibleRows = 40, CellW = 60, CellH = 20;
constexpr int Width = Cols * CellW, Height = VisibleRows * CellH;

void StartApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

// The base grid without fixed cells or scroll bars, so that its client area is the 40 x 20 cells.
struct BaseGrid {
  std::unique_ptr<TForm> form;
  TCustomGridEh* grid = nullptr;
  TBitmap picture{Width, Height};
  explicit BaseGrid(int rows) {
    StartApplication();
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, Width + 40, Height + 60);
    grid = new TCustomGridEh(form.get());
    grid->SetParent(form.get());
    grid->SetBorderStyle(bsNone);
    grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
    grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowEh);
    grid->SetDefaultColWidth(CellW);
    grid->SetDefaultRowHeight(CellH);
    grid->SetFixedColCount(0);
    grid->SetFixedRowCount(0);
    grid->SetColCount(Cols);
    grid->SetRowCount(rows);
    for (int c = 0; c < Cols; ++c) grid->SetColWidths(c, CellW);
    grid->SetBounds(0, 0, Width, Height);
    form->Show();
    Application->ProcessMessages();
  }
};

// The viewports are freed by main, before exit: Qt's own statics are gone when static objects die.
std::map<int, std::unique_ptr<BaseGrid>> baseGrids;

BaseGrid& Grid(int rows) {
  auto& g = baseGrids[rows];
  if (!g) g = std::make_unique<BaseGrid>(rows);
  return *g;
}

class TextModel : public QAbstractTableModel {
 public:
  explicit TextModel(int rows) : rows_(rows) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows_;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : Cols;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QString::number(index.column()) + u':' + QString::number(index.row());
  }

 private:
  int rows_;
};

struct TableView {
  TextModel model;
  QTableView view;
  QImage picture{Width, Height, QImage::Format_ARGB32_Premultiplied};
  explicit TableView(int rows) : model(rows) {
    view.setModel(&model);
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(CellH);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setDefaultSectionSize(CellW);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(Width, Height);
    view.show();
    QApplication::processEvents();
  }
};

std::map<int, std::unique_ptr<TableView>> tableViews;

TableView& Table(int rows) {
  // The view is a member: the application must exist before the object holding it is built.
  StartApplication();
  auto& t = tableViews[rows];
  if (!t) t = std::make_unique<TableView>(rows);
  return *t;
}

// Arguments: the grid's row count and its top row.
void BM_BaseGridRepaint(benchmark::State& state) {
  BaseGrid& g = Grid(static_cast<int>(state.range(0)));
  g.grid->SetTopRow(static_cast<Integer>(state.range(1)));
  for (auto _ : state) {
    g.grid->PaintTo(g.picture.GetCanvas(), 0, 0);
    benchmark::DoNotOptimize(g.picture.GetCanvas()->GetPixel(Width / 2, Height / 2));
  }
  state.SetLabel("rows " + std::to_string(g.grid->GetTopRow()) + ".." +
                 std::to_string(g.grid->GetTopRow() + 39));
}

void BM_QTableViewRepaint(benchmark::State& state) {
  TableView& t = Table(static_cast<int>(state.range(0)));
  t.view.verticalScrollBar()->setValue(static_cast<int>(state.range(1)));
  QApplication::processEvents();
  for (auto _ : state) {
    t.view.render(&t.picture);
    benchmark::DoNotOptimize(t.picture.pixel(Width / 2, Height / 2));
  }
  state.SetLabel("rows " + std::to_string(t.view.rowAt(0)) + ".." + std::to_string(t.view.rowAt(Height - 1)));
}

// A thousand rows scrolled to the middle; a hundred million at the top and at row 10^7.
void Sizes(benchmark::internal::Benchmark* b) {
  const int many = BenchSize(100'000'000, 100'000);
  b->Args({1'000, 500})->Args({many, 0})->Args({many, many / 10});
}
BENCHMARK(BM_BaseGridRepaint)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTableViewRepaint)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  tableViews.clear();
  baseGrids.clear();
  benchmark::Shutdown();
  return 0;
}
