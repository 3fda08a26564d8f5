// A full repaint of a viewport of 40 data rows by 20 columns of the data grid over an in-memory table
// of 10^3 and of 10^7 records (titles, indicator and lines as a screen shows them), against
// QTableView over a model of the same texts painting the same viewport, both into a picture of the
// same size in the same run. The grid is scrolled to the middle of the table. The two are timed
// alone, and in turn within each iteration (the pairs' ratio is the figure to quote on a shared machine).
// Then the same viewport of a grouped grid over 10^6 records, 1000 groups of 1000 records all open, at
// the first and at the last row, against QTableView over the same rows: each group's row with its
// title in the first column, then its records.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchSize.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "gridlib/dbgrid/DBGridEhGrouping.h"
#include "gridlib/memtable/MemTableDataEh.h"
#include "gridlib/memtable/MemTableEh.h"
#include "platform/controls/Forms.h"

namespace {

constexpr int Cols = 20, VisibleRows = 40, CellW = 60, CellH = 20;
constexpr int Width = Cols * CellW + 14, Height = (VisibleRows + 1) * CellH;

void StartApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
  InitializeMemTableEh();
}

// The text of a cell, shared by both peers: the record number in even columns, a derived amount in odd.
// The table holds the two fields; the grid's twenty columns show them in turn.
int CellValue(int col, int row) { return col % 2 == 0 ? row + 1 : (row + 1) * 7 % 1000; }

// A borderless grid without scroll bars over the table, at the viewport's size.
TDBGridEh* BareGridOver(TForm* form, TMemTableEh* table) {
  table->First();
  auto* source = new TDataSource(form);
  source->SetDataSet(table);
  auto* grid = new TDBGridEh(form);
  grid->SetParent(form);
  grid->SetBorderStyle(bsNone);
  grid->GetHorzScrollBar()->SetVisibleMode(sbNeverShowEh);
  grid->GetVertScrollBar()->SetVisibleMode(sbNeverShowEh);
  grid->SetDataSource(source);
  grid->SetBounds(0, 0, Width, Height);
  return grid;
}

struct DataGrid {
  std::unique_ptr<TForm> form;
  TMemTableEh* table = nullptr;
  TDBGridEh* grid = nullptr;
  TBitmap picture{Width, Height};
  explicit DataGrid(int rows) {
    StartApplication();
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, Width + 40, Height + 60);
    table = new TMemTableEh(form.get());
    table->GetFieldDefs()->Add(u"F0", ftInteger);
    table->GetFieldDefs()->Add(u"F1", ftInteger);
    table->CreateDataSet();
    TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
    for (int r = 0; r < rows; ++r) {
      TMemoryRecordEh* rec = list->NewRecord();
      for (int c = 0; c < 2; ++c) rec->SetDataValue(c, dvvValueEh, Variant(CellValue(c, r)));
      list->AddRecord(rec);
    }
    grid = BareGridOver(form.get(), table);
    for (int c = 0; c < Cols; ++c) {
      TColumnEh* column = grid->GetColumns()->Add();
      column->SetFieldName(c % 2 == 0 ? u"F0" : u"F1");
      column->GetTitle()->SetCaption(u"F" + IntToStr(c));
      column->SetWidth(CellW);
    }
    grid->SetRowHeight(CellH);
    table->SetRecNo(rows / 2);
    form->Show();
    Application->ProcessMessages();
  }
};

// The peers live until the process ends: destroyed at exit they would outlive the application that
// owns their windows.
DataGrid& Grid(int rows) {
  static auto* grids = new std::map<int, std::unique_ptr<DataGrid>>;
  auto& g = (*grids)[rows];
  if (!g) g = std::make_unique<DataGrid>(rows);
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
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return QString::number(CellValue(index.column(), index.row()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? QVariant(QString("F%1").arg(section)) : QVariant(QString());
  }

 private:
  int rows_;
};

// A frameless view without scroll bars over the model, with the grid's cell sizes, shown.
void ShowBareView(QTableView& view, QAbstractTableModel& model) {
  view.setModel(&model);
  view.verticalHeader()->setDefaultSectionSize(CellH);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setFixedWidth(14);
  view.horizontalHeader()->setDefaultSectionSize(CellW);
  view.horizontalHeader()->setFixedHeight(CellH);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setFrameShape(QFrame::NoFrame);
  view.resize(Width, Height);
  view.show();
}

struct TableView {
  TextModel model;
  QTableView view;
  QImage picture{Width, Height, QImage::Format_ARGB32_Premultiplied};
  explicit TableView(int rows) : model(rows) {
    ShowBareView(view, model);
    view.verticalScrollBar()->setValue(rows / 2);
    QApplication::processEvents();
  }
};

// The views are members: the application must exist before the objects holding them are built.
TableView& Table(int rows) {
  StartApplication();
  static auto* tables = new std::map<int, std::unique_ptr<TableView>>;
  auto& t = (*tables)[rows];
  if (!t) t = std::make_unique<TableView>(rows);
  return *t;
}

void BM_DataGridRepaint(benchmark::State& state) {
  DataGrid& g = Grid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    g.grid->PaintTo(g.picture.GetCanvas(), 0, 0);
    benchmark::DoNotOptimize(g.picture.GetCanvas()->GetPixel(Width / 2, Height / 2));
  }
  state.SetLabel("record " + std::to_string(g.table->RecNo()) + ", rows on screen " +
                 std::to_string(g.grid->VisibleDataRowCount()));
}

void BM_QTableViewRepaint(benchmark::State& state) {
  TableView& t = Table(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    t.view.render(&t.picture);
    benchmark::DoNotOptimize(t.picture.pixel(Width / 2, Height / 2));
  }
  state.SetLabel("rows " + std::to_string(t.view.rowAt(0)) + ".." + std::to_string(t.view.rowAt(Height - 1)));
}

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Both peers in turn within each iteration, each timed by the processor time of this thread: the
// machine is shared, and what runs beside changes from one second to the next, so peers timed in
// separate runs (or separate repetitions) see different loads and their ratio scatters. A pair sees
// the same load within a few milliseconds; the counters are the medians of each side and of the
// pairs' ratios.
void BM_DataGridAndQTableViewInTurn(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  DataGrid& g = Grid(rows);
  TableView& t = Table(rows);
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    g.grid->PaintTo(g.picture.GetCanvas(), 0, 0);
    benchmark::DoNotOptimize(g.picture.GetCanvas()->GetPixel(Width / 2, Height / 2));
    const double middle = ThreadCpuMs();
    t.view.render(&t.picture);
    benchmark::DoNotOptimize(t.picture.pixel(Width / 2, Height / 2));
    const double end = ThreadCpuMs();
    ours.push_back(middle - start);
    theirs.push_back(end - middle);
    if (end > middle) ratios.push_back((middle - start) / (end - middle));
  }
  state.counters["grid_ms"] = Median(ours);
  state.counters["qtableview_ms"] = Median(theirs);
  state.counters["ratio"] = Median(ratios);
}

// ---- A grouped grid ----

constexpr int GroupSize = 1000;
const int GroupedRecords = BenchSize(1'000'000, 2000);

// The group row's text both peers show.
QString GroupText(int group) { return QString("G: %1").arg(group); }

struct GroupedGrid {
  std::unique_ptr<TForm> form;
  TMemTableEh* table = nullptr;
  TDBGridEh* grid = nullptr;
  TBitmap picture{Width, Height};
  GroupedGrid() {
    StartApplication();
    form = std::make_unique<TForm>(nullptr, 0);
    form->SetBounds(0, 0, Width + 40, Height + 60);
    table = new TMemTableEh(form.get());
    table->GetFieldDefs()->Add(u"G", ftInteger);
    table->GetFieldDefs()->Add(u"F0", ftInteger);
    table->GetFieldDefs()->Add(u"F1", ftInteger);
    table->CreateDataSet();
    TRecordsListEh* list = table->GetMemTableData()->GetRecordsList();
    for (int r = 0; r < GroupedRecords; ++r) {
      TMemoryRecordEh* rec = list->NewRecord();
      rec->SetDataValue(0, dvvValueEh, Variant(r / GroupSize));
      for (int c = 0; c < 2; ++c) rec->SetDataValue(c + 1, dvvValueEh, Variant(CellValue(c, r % GroupSize)));
      list->AddRecord(rec);
    }
    grid = BareGridOver(form.get(), table);
    TColumnEh* key = grid->GetColumns()->Add();
    key->SetFieldName(u"G");
    key->SetVisible(false);
    for (int c = 0; c < Cols; ++c) {
      TColumnEh* column = grid->GetColumns()->Add();
      column->SetFieldName(c % 2 == 0 ? u"F0" : u"F1");
      column->GetTitle()->SetCaption(u"F" + IntToStr(c));
      column->SetWidth(CellW);
    }
    grid->SetRowHeight(CellH);
    TDBGridEhDataGroupsEh* groups = grid->GetDataGrouping();
    auto* level = static_cast<TDBGridEhDataGroupLevelEh*>(groups->GetGroupLevels()->Add());
    level->SetColumn(key);
    groups->SetActive(true);
    level->ExpandNodes();
    form->Show();
    Application->ProcessMessages();
  }
  void MoveTo(bool bottom) {
    if (bottom)
      table->Last();
    else
      table->First();
    Application->ProcessMessages();
  }
};

GroupedGrid& Grouped() {
  static auto* grid = new GroupedGrid;
  return *grid;
}

// The grouped grid's rows, flat: a group's row, then its records.
class GroupedModel : public TextModel {
 public:
  GroupedModel() : TextModel(GroupedRecords / GroupSize * (GroupSize + 1)) {}
  QVariant data(const QModelIndex& index, int role) const override {
    const int group = index.row() / (GroupSize + 1), inGroup = index.row() % (GroupSize + 1);
    if (inGroup > 0) return TextModel::data(this->index(inGroup - 1, index.column()), role);
    if (role != Qt::DisplayRole || index.column() != 0) return {};
    return GroupText(group);
  }
};

struct GroupedView {
  GroupedModel model;
  QTableView view;
  QImage picture{Width, Height, QImage::Format_ARGB32_Premultiplied};
  GroupedView() {
    ShowBareView(view, model);
    QApplication::processEvents();
  }
  void MoveTo(bool bottom) {
    if (bottom)
      view.scrollToBottom();
    else
      view.scrollToTop();
    QApplication::processEvents();
  }
};

GroupedView& GroupedTable() {
  StartApplication();
  static auto* view = new GroupedView;
  return *view;
}

// Argument 0: the first rows; 1: the last rows.
void BM_GroupedDataGridRepaint(benchmark::State& state) {
  GroupedGrid& g = Grouped();
  g.MoveTo(state.range(0) == 1);
  for (auto _ : state) {
    g.grid->PaintTo(g.picture.GetCanvas(), 0, 0);
    benchmark::DoNotOptimize(g.picture.GetCanvas()->GetPixel(Width / 2, Height / 2));
  }
  state.SetLabel("top row " + std::to_string(g.grid->GetTopRow()) + " of " +
                 std::to_string(g.grid->GetRowCount()) + ", rows on screen " +
                 std::to_string(g.grid->VisibleDataRowCount()));
}

void BM_GroupedQTableViewRepaint(benchmark::State& state) {
  GroupedView& t = GroupedTable();
  t.MoveTo(state.range(0) == 1);
  for (auto _ : state) {
    t.view.render(&t.picture);
    benchmark::DoNotOptimize(t.picture.pixel(Width / 2, Height / 2));
  }
  state.SetLabel("rows " + std::to_string(t.view.rowAt(0)) + ".." + std::to_string(t.view.rowAt(Height - 1)) +
                 " of " + std::to_string(t.model.rowCount()));
}

BENCHMARK(BM_DataGridRepaint)->Arg(1'000)->Arg(BenchSize(10'000'000, 2000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QTableViewRepaint)->Arg(1'000)->Arg(BenchSize(10'000'000, 2000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataGridAndQTableViewInTurn)
    ->Arg(1'000)
    ->Arg(BenchSize(10'000'000, 2000))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupedDataGridRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupedQTableViewRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
