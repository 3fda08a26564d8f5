// Creating a data grid's columns as a form's resource does (twenty columns added to a grid on a form),
// with the heap bytes each column keeps, against QTableView given the same twenty column titles
// through a QStandardItemModel, in the same run. Start-up creates some four hundred such columns, and
// every fresh page of heap they touch costs a page fault.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QStandardItemModel>
#include <QTableView>
#include <cstdlib>
#include <memory>

#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/Forms.h"

namespace {

constexpr int Cols = 20;

void StartApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void BM_DataGridAddColumns(benchmark::State& state) {
  StartApplication();
  TForm form(nullptr, 0);
  double bytes = 0, gridBytes = 0;
  for (auto _ : state) {
    const double empty = HeapInUse();
    auto* grid = new TDBGridEh(&form);
    grid->SetParent(&form);
    const double before = HeapInUse();
    gridBytes += before - empty;
    for (int c = 0; c < Cols; ++c) {
      TColumnEh* column = grid->GetColumns()->Add();
      column->SetFieldName(u"F" + IntToStr(c));
      column->GetTitle()->SetCaption(u"Поле " + IntToStr(c));
    }
    bytes += HeapInUse() - before;
    delete grid;
  }
  state.counters["bytes_per_column"] = bytes / static_cast<double>(state.iterations()) / Cols;
  state.counters["bytes_per_grid"] = gridBytes / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DataGridAddColumns)->Unit(benchmark::kMicrosecond);

void BM_QTableViewColumns(benchmark::State& state) {
  StartApplication();
  QTableView view;
  double bytes = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    auto model = std::make_unique<QStandardItemModel>(0, Cols);
    for (int c = 0; c < Cols; ++c)
      model->setHorizontalHeaderItem(c, new QStandardItem(QString("Поле %1").arg(c)));
    view.setModel(model.get());
    bytes += HeapInUse() - before;
    view.setModel(nullptr);
  }
  state.counters["bytes_per_column"] = bytes / static_cast<double>(state.iterations()) / Cols;
}
BENCHMARK(BM_QTableViewColumns)->Unit(benchmark::kMicrosecond);

}  // namespace
