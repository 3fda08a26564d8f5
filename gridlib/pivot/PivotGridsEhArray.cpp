// Pivot grid: the axis grouping trees and the cell array that mirrors the data source's result, with
// labels, merges, totals before or after their data and the binding of the trees to the key states.
#include <bit>

#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"

namespace {

// Whether the values stored from offset on are the key's, each the same value (as PivotKeysEqualEh
// tells), read in place.
bool StoredKeyIs(const TRecValuesEh& data, size_t offset, const std::vector<Variant>& key) {
  // The values must lie side by side in the record from offset on. The row key sits at offset 0
  // and the column key after it in the result lines, and the other way round in the transposed
  // ones. An empty key matches any record.
  for (size_t i = 0; i < key.size(); ++i)
    if (!VarSameValue(data[offset + i], key[i])) return false;
  return true;
}

// A result value the data source keeps as the bits of a double.
Variant ValueOfBits(uint64_t bits) {
  // Null is marked by one reserved bit pattern and is recognised by its bits, before they are read
  // as a number.
  return bits == TPivotDataSourceEh::kNullValueBits ? Variant::Null() : Variant(std::bit_cast<double>(bits));
}

}  // namespace

// ---- Cells ----

void TPivotCellEh::Clear() {
  // Value goes back to an unassigned Variant, which is not the same as the Null that FillDataCells
  // stores for a cell without a result line.
  Value = Variant();
  ClearAllButValue();
}

// Kept apart from Clear so that FillDataCells, when it reuses a match, can reset a cell and then
// assign Value just once. A field added to the cell has to be reset here too, because cells are
// recycled between layouts.
void TPivotCellEh::ClearAllButValue() {
  CelType = sctEmptyEh;
  ArrayValue.clear();
  DrawDownLine = DrawRightLine = RowVisible = ColVisible = Expanded = ShowValue = true;
  ShowGroupingSign = DrawFilterButton = false;
  HorzAggrLevelCol = HorzAggrLevelRow = VertAggrLevelCol = VertAggrLevelRow = 0;
  PivotField = nullptr;
  RowsTreeNode = ColsTreeNode = nullptr;
  // -1 stands for no position here, since 0 is a valid column, row and place in a group.
  MasterCol = MasterRow = VisRowsGroupFlatNodePos = VisColsGroupFlatNodePos = -1;
}

// ---- Axis grouping tree ----

TPivotAxisGroupingTreeEh::TPivotAxisGroupingTreeEh(TPivotGridArrayEh* grid, TPivotAxisDirectionEh axisDir)
    : TTreeListEh(TPivotAxisTreeNodeEh::StaticClass()), FAxisDir(axisDir), FGrid(grid) {}

// The answer is null without a data source; BuildTree, SetGridArrayAxisNums and
// SetVisArrayGridNums take that as an axis of no fields.
TStringList* TPivotAxisGroupingTreeEh::ActualAxisFlds() const {
  TPivotDataSourceEh* source = FGrid->GetPivotDataSource();
  if (!source) return nullptr;
  return FAxisDir == padHorizontalEh ? source->GetActualColFlds() : source->GetActualRowFlds();
}

TPivotMemTableEh* TPivotAxisGroupingTreeEh::AxisTable() const {
  TPivotDataSourceEh* source = FGrid->GetPivotDataSource();
  if (!source) return nullptr;
  return FAxisDir == padHorizontalEh ? source->ColsTable() : source->RowsTable();
}

// Only the row axis can put totals first. The column tree gives a parent after its children
// whatever RowAggrBeforeData says, and this has to agree with the order of the array's lines.
bool TPivotAxisGroupingTreeEh::AxisAggrBeforeData() const {
  return FAxisDir == padVerticalEh && FGrid->RowAggrBeforeData;
}

// Builds the tree from the detail lines of the axis table alone. A record holds its n key values
// first and its total level in field n, where 0 means detail. Total lines get no node of their
// own, as an inner node stands for the total of its group. The flat list points at nodes, so it is
// emptied before they go, and stays empty until BuildFlatList.
void TPivotAxisGroupingTreeEh::BuildTree() {
  FFlatList.clear();
  Clear();
  TPivotMemTableEh* table = AxisTable();
  TStringList* fields = ActualAxisFlds();
  const Integer n = fields ? fields->GetCount() : 0;
  if (!table || n == 0) return;
  TRecordsListEh* list = table->Records();
  Integer recIndex = 0;
  while (recIndex < list->GetCount() &&
         list->GetRec(recIndex)->GetData()[static_cast<size_t>(n)].AsInteger() != 0)
    ++recIndex;
  // A table with nothing but total lines leaves the tree empty.
  if (recIndex >= list->GetCount()) return;
  std::vector<Variant> cur(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i)
    cur[static_cast<size_t>(i)] = list->GetRec(recIndex)->GetData()[static_cast<size_t>(i)];
  // cur and recIndex are shared by the whole recursion: they hold the detail line being placed,
  // and the leaf level moves them on.
  AddChildren(static_cast<TPivotAxisTreeNodeEh*>(GetRoot()), cur, recIndex, n);
}

// Adds the children of parent from the detail line at recIndex on; answers the change position of the
// line that ended the group (-1 at the end of the table).
Integer TPivotAxisGroupingTreeEh::AddChildren(TPivotAxisTreeNodeEh* parent, std::vector<Variant>& cur,
                                              Integer& recIndex, Integer n) {
  // The level of parent is also the index of the key value its children are told apart by: the
  // root, at level 0, splits on value 0.
  TRecordsListEh* list = AxisTable()->Records();
  const Integer s = parent->GetLevel();
  for (;;) {
    const Variant& value = cur[static_cast<size_t>(s)];
    auto* child = static_cast<TPivotAxisTreeNodeEh*>(
        AddChild(VarIsNull(value) ? String(u"<Null>") : VarToStr(value), parent, nullptr));
    // The key has all n places, with those below the node's own level left unassigned, because
    // BindColsTreeToBaseAxisRecs compares it with a full-width key from the base table.
    child->KeyValue.assign(static_cast<size_t>(n), Variant());
    for (Integer i = 0; i <= s; ++i) child->KeyValue[static_cast<size_t>(i)] = cur[static_cast<size_t>(i)];
    Integer d;
    if (child->GetLevel() < n) {
      d = AddChildren(child, cur, recIndex, n);
    } else {
      // A node at level n is a leaf and uses up one detail line. The total lines that follow are
      // skipped to find the next detail line.
      ++recIndex;
      while (recIndex < list->GetCount() &&
             list->GetRec(recIndex)->GetData()[static_cast<size_t>(n)].AsInteger() != 0)
        ++recIndex;
      if (recIndex >= list->GetCount()) return -1;
      std::vector<Variant> next(static_cast<size_t>(n));
      for (Integer i = 0; i < n; ++i)
        next[static_cast<size_t>(i)] = list->GetRec(recIndex)->GetData()[static_cast<size_t>(i)];
      // d is the number of leading values the next line shares with this one, at most n - 1. With
      // n = 3, going from (A, X, 1) to (A, Y, 2) gives d = 1, so the leaf level returns and the
      // level that splits on value 1 adds Y under A. Going on to (B, X, 1) gives 0 and unwinds to
      // the root.
      d = PivotKeyPrefixLengthEh(cur, next, n - 1);
      cur = std::move(next);
      // Just the last value changed, so the next leaf belongs to the same parent.
      if (d == n - 1) continue;
      return d;
    }
    // A change to the left of this level's value ends the group here too and is passed up.
    // Otherwise d equals s, and the loop adds the next sibling from the updated cur.
    if (d < 0 || d < s) return d;
  }
}

// Walks the tree without giving the root to proc. axisAggrBeforeData puts a parent before its
// children, otherwise it comes after them. With consideCollapsed the children of collapsed nodes
// are visited as well; without it a collapsed node is visited but nothing below it.
void TPivotAxisGroupingTreeEh::ForAllNode(bool axisAggrBeforeData, bool consideCollapsed,
                                          const std::function<void(TPivotAxisTreeNodeEh*)>& proc) const {
  std::function<void(TBaseTreeNodeEh*)> walk = [&](TBaseTreeNodeEh* parent) {
    for (TBaseTreeNodeEh* item : parent->Items()) {
      auto* node = static_cast<TPivotAxisTreeNodeEh*>(item);
      if (axisAggrBeforeData) proc(node);
      if (node->GetExpanded() || consideCollapsed) walk(node);
      if (!axisAggrBeforeData) proc(node);
    }
  };
  walk(GetRoot());
}

// The list holds the lines on screen in their order, with a collapsed node standing for its whole
// group. It must be built again after every sort, expansion or collapse, since
// VisPivotPosToSrcArrayPos indexes it.
void TPivotAxisGroupingTreeEh::BuildFlatList() {
  FFlatList.clear();
  ForAllNode(AxisAggrBeforeData(), false, [this](TPivotAxisTreeNodeEh* node) { FFlatList.push_back(node); });
}

// Gives each node the array line it stands for by counting nodes in walk order. This works only
// while the tree still has the order of the array's lines, so it runs after MoveAggrRowBeforeData
// and before any sort. Collapsed branches are counted as well, because the array holds their lines
// too.
void TPivotAxisGroupingTreeEh::SetGridArrayAxisNums() {
  Integer counter = 0;
  const Integer n = ActualAxisFlds() ? ActualAxisFlds()->GetCount() : 0;
  const Integer v = FGrid->ValueCount();
  ForAllNode(AxisAggrBeforeData(), true, [&](TPivotAxisTreeNodeEh* node) {
    if (FAxisDir == padVerticalEh) {
      node->AxisPos = counter;
      const Integer row = FGrid->StartDataRow() + counter;
      TBaseTreeNodeEh* owner = node;
      // Walks from the last field to the first, climbing to the parent where the column lies left
      // of the owner's level. For a node of level 3 with n = 3, columns 2, 1 and 0 get the node,
      // its parent and its grandparent. For a total of level 1 all three columns get the node
      // itself.
      for (Integer col = n - 1; col >= 0; --col) {
        if (col < owner->GetLevel() - 1 && owner->GetParent()) owner = owner->GetParent();
        FGrid->Cell(col, row)->RowsTreeNode = static_cast<TPivotAxisTreeNodeEh*>(owner);
      }
    } else {
      // On the column axis the position is counted in array columns, not in nodes: with v = 2 the
      // third node gets AxisPos 4.
      node->AxisPos = v * counter;
      const Integer col = FGrid->StartDataCol() + v * counter;
      TBaseTreeNodeEh* owner = node;
      for (Integer row = n; row >= 1; --row) {
        if (row - 1 < owner->GetLevel() - 1 && owner->GetParent()) owner = owner->GetParent();
        FGrid->Cell(col, row)->ColsTreeNode = static_cast<TPivotAxisTreeNodeEh*>(owner);
      }
      // With several values there is a caption row under the keys, and each of the node's v
      // captions points to it.
      if (v > 1)
        for (Integer k = 0; k < v; ++k) FGrid->Cell(col + k, n + 1)->ColsTreeNode = node;
    }
    ++counter;
  });
}

// Decides which axis cells show their value and grouping sign in the present visible order,
// replacing what FillRowSide and FillColSide set for the visible lines. It relies on AxisPos and
// has to run again whenever the order or the expanded state changes.
void TPivotAxisGroupingTreeEh::SetVisArrayGridNums() {
  const Integer n = ActualAxisFlds() ? ActualAxisFlds()->GetCount() : 0;
  // counters[i] is the place of the current line within its group at field i; 0 marks the line
  // that opens the group.
  std::vector<Integer> counters(static_cast<size_t>(n), 0);
  ForAllNode(AxisAggrBeforeData(), false, [&](TPivotAxisTreeNodeEh* node) {
    const Integer level = node->GetLevel();
    for (Integer i = 0; i < n; ++i) {
      TPivotCellEh* cell = FAxisDir == padVerticalEh
                               ? FGrid->Cell(i, FGrid->StartDataRow() + node->AxisPos)
                               : FGrid->Cell(FGrid->StartDataCol() + node->AxisPos, i + 1);
      Integer& counter = counters[static_cast<size_t>(i)];
      if (FAxisDir == padVerticalEh)
        cell->VisRowsGroupFlatNodePos = counter;
      else
        cell->VisColsGroupFlatNodePos = counter;
      // With n = 2 and totals after data, the lines A/x, A/y, A have counters 0, 1, 2 at field 0.
      // A/x shows A with the sign, A/y hides it, and the total line, whose level is 1, shows A
      // without the sign. The last field never gets a sign, as nothing is grouped below it.
      if (counter == 0 && i <= level - 1 && i < n - 1) {
        cell->ShowGroupingSign = true;
        cell->ShowValue = true;
      } else {
        cell->ShowGroupingSign = false;
        cell->ShowValue = i == level - 1;
      }
    }
    // A line of level L stays inside the groups of fields 0 to L - 2 and closes the others. In the
    // example above A/x raises counter 0, and the total A sets it back to 0 for the next group.
    for (Integer i = 0; i < n; ++i) {
      if (i <= level - 2)
        ++counters[static_cast<size_t>(i)];
      else
        counters[static_cast<size_t>(i)] = 0;
    }
  });
}

// Reorders the nodes only: the cells stay where they are, and AxisPos still leads from a node to
// its line, which is how the comparison finds its value. pivotGridAxisLine is an array column for
// the row tree and an array row for the column tree. An inner node is compared by its total line,
// so groups sort by their totals.
void TPivotAxisGroupingTreeEh::SortData(Integer level, Integer pivotGridAxisLine, TSortOrderEh sortOrder) {
  FSortOrder = sortOrder;
  auto valueOf = [&](TBaseTreeNodeEh* node) -> Variant {
    auto* axisNode = static_cast<TPivotAxisTreeNodeEh*>(node);
    if (FAxisDir == padVerticalEh)
      return FGrid->Cell(pivotGridAxisLine, FGrid->StartDataRow() + axisNode->AxisPos)->Value;
    return FGrid->Cell(FGrid->StartDataCol() + axisNode->AxisPos, pivotGridAxisLine)->Value;
  };
  TCompareNodesEh compare = [&](TBaseTreeNodeEh* a, TBaseTreeNodeEh* b, TObject*) -> Integer {
    // Null (no value in a total cell) orders before every value, from either side.
    switch (PivotNullAwareCompareEh(valueOf(a), valueOf(b))) {
      case vrLessThan:
        return FSortOrder == soAscEh ? -1 : 1;
      case vrGreaterThan:
        return FSortOrder == soAscEh ? 1 : -1;
      case vrEqual:
        return 0;
      // Values that have no order between them stop the sort with an exception rather than count
      // as equal.
      default:
        throw Exception(u"Значения строк нельзя сравнить для сортировки");
    }
  };
  if (level == -1) {
    GetRoot()->SortData(compare, nullptr, true);
  } else if (level == 1) {
    GetRoot()->SortData(compare, nullptr, false);
  } else {
    // The nodes one level up each sort their own children, so groups are not mixed. The walk gives
    // a node after its children, so the child list being sorted is no longer being walked.
    ForAllNode(false, true, [&](TPivotAxisTreeNodeEh* node) {
      if (node->GetLevel() == level - 1) node->SortData(compare, nullptr, false);
    });
  }
}

void TPivotAxisGroupingTreeEh::SetLevelExpanded(Integer level, bool isExpanded) {
  // While the update lasts, ExpandedChanged returns before it lays out the grid, so a level with
  // many nodes costs one layout and not one per node.
  BeginUpdate();
  {
    auto end = MakeScopeExit([this] { EndUpdate(); });
    ForAllNode(false, true, [&](TPivotAxisTreeNodeEh* node) {
      if (node->GetLevel() != level) return;
      node->SetExpanded(isExpanded);
      // The state is also stored with the key value, from where ApplyKeyValueStates restores it
      // when a rebuild has replaced the nodes.
      if (node->PivotKeyValueState) node->PivotKeyValueState->SetExpanded(isExpanded);
    });
  }
  // Must stay outside the inner block: EndUpdate has to come first, or IsUpdating would still hold
  // and the grid would not be told. The null node says that no single node changed.
  ExpandedChanged(nullptr);
}

// Nodes under collapsed parents are counted too. RebuildGrid uses the count to tell whether a
// field's caption is shown as expanded, which takes at least one expanded node.
Integer TPivotAxisGroupingTreeEh::GetExpandedCounts(Integer level) const {
  Integer count = 0;
  ForAllNode(false, true, [&](TPivotAxisTreeNodeEh* node) {
    if (node->GetLevel() == level && node->GetExpanded()) ++count;
  });
  return count;
}

// Unlike SetLevelExpanded it does not announce the change itself: the Make...SortingTree methods
// call it in the middle of a rebuild and do the layout afterwards. Nodes without a bound state
// keep what they have.
void TPivotAxisGroupingTreeEh::ApplyKeyValueStates() {
  BeginUpdate();
  auto end = MakeScopeExit([this] { EndUpdate(); });
  ForAllNode(false, true, [](TPivotAxisTreeNodeEh* node) {
    if (node->PivotKeyValueState) node->SetExpanded(node->PivotKeyValueState->GetExpanded());
  });
}

void TPivotAxisGroupingTreeEh::ExpandedChanged(TBaseTreeNodeEh* node) {
  TTreeListEh::ExpandedChanged(node);
  if (IsUpdating()) return;
  if (FAxisDir == padHorizontalEh)
    FGrid->ColsTreeExpandedChanged();
  else
    FGrid->RowsTreeExpandedChanged();
}

void TPivotAxisGroupingTreeEh::WriteTree(TStrings* strings, bool axisAggrBeforeData) const {
  // Collapsed branches are written too, and a node is indented by one space per level.
  ForAllNode(axisAggrBeforeData, true, [&](TPivotAxisTreeNodeEh* node) {
    strings->Add(String(static_cast<size_t>(node->GetLevel()), u' ') + node->GetText() + u" : " +
                 IntToStr(node->AxisPos));
  });
}

// ---- The cell array ----

TPivotGridArrayEh::TPivotGridArrayEh()
    : FRowsTree(std::make_unique<TPivotAxisGroupingTreeEh>(this, padVerticalEh)),
      FColsTree(std::make_unique<TPivotAxisGroupingTreeEh>(this, padHorizontalEh)) {
  // The trees already exist here through the initialiser list, and EmptyGridData needs both.
  EmptyGridData();
}

TPivotGridArrayEh::~TPivotGridArrayEh() = default;

// The array is stored by columns, so col is the outer index. A position outside it throws and is
// never answered with null.
TPivotCellEh* TPivotGridArrayEh::Cell(Integer col, Integer row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
    throw Exception(u"Ячейка (" + IntToStr(col) + u", " + IntToStr(row) + u") вне таблицы");
  return FArray[static_cast<size_t>(col)][static_cast<size_t>(row)].get();
}

Integer TPivotGridArrayEh::ActualRowFldsCount() const {
  return FDataSource ? FDataSource->GetActualRowFlds()->GetCount() : 0;
}
Integer TPivotGridArrayEh::ActualColFldsCount() const {
  return FDataSource ? FDataSource->GetActualColFlds()->GetCount() : 0;
}
Integer TPivotGridArrayEh::ValueCount() const {
  return FDataSource ? FDataSource->GetActualValueFields()->GetCount() : 0;
}

bool TPivotGridArrayEh::DataSourceIsEmpty() const { return !FDataSource || FDataSource->DataIsEmpty(); }

// One total column for each value field. The empty layout has no value fields to count but still
// draws one.
Integer TPivotGridArrayEh::GrandTotalColCount() const {
  if (!FShowGrandTotalCols) return 0;
  return DataSourceIsEmpty() ? 1 : ValueCount();
}

Integer TPivotGridArrayEh::GrandTotalRowCount() const { return FShowGrandTotalRows ? 1 : 0; }

void TPivotGridArrayEh::SetPivotGridArraySize(Integer colCount, Integer rowCount) {
  SizeCells(colCount, rowCount, true);
}

// Brings the array to the given size and clears its cells. With clearData false the data block
// keeps its old contents, so the caller must refill each cell of it. The block's bounds come from
// the FStartData... and FPivotArrayData... members, which therefore have to be set before the
// call.
void TPivotGridArrayEh::SizeCells(Integer colCount, Integer rowCount, bool clearData) {
  // Cells cut off wait for the next growth: a rebuild empties the array before it lays it out again.
  auto spare = [this](std::vector<std::unique_ptr<TPivotCellEh>>& cells, size_t from) {
    for (size_t i = from; i < cells.size(); ++i)
      if (cells[i]) FSpareCells.push_back(std::move(cells[i]));
  };
  // Columns that go hand over all their cells before resize drops them.
  for (size_t c = static_cast<size_t>(colCount); c < FArray.size(); ++c) spare(FArray[c], 0);
  FArray.resize(static_cast<size_t>(colCount));
  for (auto& column : FArray) {
    spare(column, static_cast<size_t>(rowCount));
    column.resize(static_cast<size_t>(rowCount));
    for (auto& cell : column) {
      // An empty slot is a new one. A spare cell put into it still has its old contents, which the
      // last loop clears or, in the data block, FillDataCells resets.
      if (cell) continue;
      if (FSpareCells.empty()) {
        cell = std::make_unique<TPivotCellEh>();
      } else {
        cell = std::move(FSpareCells.back());
        FSpareCells.pop_back();
      }
    }
  }
  const size_t dataCol = static_cast<size_t>(FStartDataCol), dataRow = static_cast<size_t>(FStartDataRow);
  const size_t dataCols = clearData ? 0 : static_cast<size_t>(FPivotArrayDataColCount);
  const size_t dataRows = static_cast<size_t>(FPivotArrayDataRowCount);
  for (size_t c = 0; c < FArray.size(); ++c) {
    // The subtraction is unsigned, so c has to be tested against dataCol first, or the columns
    // left of the block would wrap round to huge numbers.
    const bool data = c >= dataCol && c - dataCol < dataCols;
    for (size_t r = 0; r < FArray[c].size(); ++r)
      if (!data || r < dataRow || r - dataRow >= dataRows) FArray[c][r]->Clear();
  }
}

// Sets a fixed 3 by 4 layout: one row header column, one data column and one grand total column;
// two header rows, one data row and one grand total row. These sizes agree with the start
// positions and with GrandTotalColCount, which gives 1 for an empty source.
void TPivotGridArrayEh::EmptyGridData() {
  FDataSortColNum = -1;
  FStartDataRow = 2;
  FStartDataCol = 1;
  FShowGrandTotalCols = FShowGrandTotalRows = true;
  FRowsTree->Clear();
  FColsTree->Clear();
  // Building the flat lists from the emptied trees drops their pointers to the old nodes.
  FRowsTree->BuildFlatList();
  FColsTree->BuildFlatList();
  SetPivotGridArraySize(3, 4);
  Cell(1, 0)->CelType = sctFieldNameForColEh;
  Cell(0, 1)->CelType = sctFieldNameForRowEh;
  Cell(1, 1)->CelType = sctAxisValueEh;
  Cell(0, 2)->CelType = sctAxisValueEh;
  Cell(1, 2)->CelType = sctDataEh;
  Cell(1, 2)->ShowValue = false;
  FVisPivotColCount = FFullVisPivotColCount = 3;
  FVisPivotColCountAffix = 0;
  FVisPivotRowCount = 4;
}

std::vector<Variant> TPivotGridArrayEh::LineKey(TPivotMemTableEh* table, Integer line, Integer n) const {
  const TRecValuesEh& data = table->Records()->GetRec(line)->GetData();
  std::vector<Variant> key(static_cast<size_t>(n));
  for (Integer i = 0; i < n; ++i) key[static_cast<size_t>(i)] = data[static_cast<size_t>(i)];
  return key;
}

// Field n, right after the keys, is the total level: 0 for a detail line, n for the grand total,
// and between them the number of trailing fields the line sums over.
Integer TPivotGridArrayEh::LineLevel(TPivotMemTableEh* table, Integer line, Integer n) const {
  return table->Records()->GetRec(line)->GetData()[static_cast<size_t>(n)].AsInteger();
}

std::vector<Integer> TPivotGridArrayEh::LineLevels(TPivotMemTableEh* table, Integer n) const {
  std::vector<Integer> levels(static_cast<size_t>(table->Records()->GetCount()));
  for (size_t line = 0; line < levels.size(); ++line)
    levels[line] = LineLevel(table, static_cast<Integer>(line), n);
  return levels;
}

// The counts that the indexes in FLineOf and FTransCells depend on. If one of them differs, a kept
// match would point at wrong lines or cells. FDataSource must be set.
std::vector<Integer> TPivotGridArrayEh::MatchShape() const {
  return {ActualRowFldsCount(),
          ActualColFldsCount(),
          ValueCount(),
          FDataSource->RowsTable()->Records()->GetCount(),
          FDataSource->ColsTable()->Records()->GetCount(),
          FDataSource->ResultAggrLines()->GetCount(),
          FDataSource->TransResultAggrLines()->GetCount(),
          FDataSource->FilteredBaseCount() == 0 ? 0 : 1,
          FStartDataRow};
}

// Tells whether the line-to-cell match of an earlier build still fits: the same source, layout
// version and shape, but a build stamp not seen yet. The stamp is noted whatever the answer, so a
// second call for the same build gives false. Call it once per build and keep the result.
bool TPivotGridArrayEh::MatchHolds(TCellMatch& match) const {
  const bool holds = match.Valid && match.Source == FDataSource &&
                     match.Version == FDataSource->LayoutVersion() &&
                     match.Stamp != FDataSource->BuildStamp() && match.Shape == MatchShape();
  match.Stamp = FDataSource->BuildStamp();
  return holds;
}

// To be called only when the match is complete, as later builds fill their cells from it without
// comparing keys.
void TPivotGridArrayEh::KeepMatch(TCellMatch& match) const {
  match.Source = FDataSource;
  match.Version = FDataSource->LayoutVersion();
  match.Stamp = FDataSource->BuildStamp();
  match.Shape = MatchShape();
  match.Valid = true;
}

void TPivotGridArrayEh::RebuildGrid() {
  if (DataSourceIsEmpty()) {
    EmptyGridData();
    return;
  }
  // The array is laid out below from nothing: the empty layout's cells would all be cleared again.
  MakePivotGridArray();
  // Runs after the data cells are filled, because it overwrites some of them, and before rows are
  // moved, because it finds a row by its axis table line.
  AggregateGridForColumns();
  // The rows have to be in their final order before the trees are numbered, since the row tree
  // then counts a parent ahead of its children.
  if (RowAggrBeforeData) MoveAggrRowBeforeData();
  MakeRowSortingTree();
  MakeColSortingTree();
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount();
  for (Integer i = 0; i < r; ++i)
    Cell(i, c + FValsCapDeltaRow)->Expanded = FRowsTree->GetExpandedCounts(i + 1) > 0;
  // The states of the column captions are kept apart from the cells, because
  // FillGridDataForActualRowFlds writes those captions anew for each visible layout.
  FRowsCaptionExpandedState.assign(static_cast<size_t>(c), true);
  for (Integer i = 0; i < c; ++i)
    FRowsCaptionExpandedState[static_cast<size_t>(i)] = FColsTree->GetExpandedCounts(i + 1) > 0;
  MakeVisPivotGridArray();
}

void TPivotGridArrayEh::MakePivotGridArray() {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount(), v = ValueCount();
  const Integer lr = FDataSource->RowsTable()->Records()->GetCount();
  const Integer lc = FDataSource->ColsTable()->Records()->GetCount();
  // Two or more values need a row of value captions above the data. With r = 2, c = 1 and v = 2
  // the data starts at column 2 and row 3; with v = 1 it starts at row 2.
  FValsCapDeltaRow = v >= 2 ? 1 : 0;
  FStartDataCol = r;
  FStartDataRow = c + FValsCapDeltaRow + 1;
  FPivotArrayDataColCount = lc * v;
  FPivotArrayDataRowCount = lr;
  // With two axis lines or fewer no grand total is shown, even if the option asks for it.
  FShowGrandTotalCols = lc > 2 && ShowGrandTotalColumns;
  FShowGrandTotalRows = lr > 2 && ShowGrandTotalRows;
  // With the match at hand the data cells are cleared as they are filled, in one pass over each.
  const bool known = MatchHolds(FDataMatch);
  // The c columns added at the right make room for the column field captions in row 0. With r = 1,
  // c = 3 and a single data column the captions take columns 1 to 3, while the data ends at column
  // 1.
  SizeCells(c + FPivotArrayDataColCount + FStartDataCol, FPivotArrayDataRowCount + FStartDataRow, !known);
  FDataSortColNum = -1;
  // The order matters: with a single value FillColSide writes its captions into the first data
  // row, and FillDataCells then replaces them.
  FillRowSide();
  FillColSide();
  FillDataCells(known);
}

void TPivotGridArrayEh::FillRowSide() {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount();
  TPivotMemTableEh* rows = FDataSource->RowsTable();
  TStringList* rowFlds = FDataSource->GetActualRowFlds();
  for (Integer i = 0; i < r; ++i) {
    for (Integer row = 0; row < c; ++row) {
      TPivotCellEh* cell = Cell(i, row);
      cell->Value = Variant(String());
    }
    TPivotCellEh* title = Cell(i, c + FValsCapDeltaRow);
    title->CelType = sctFieldNameForRowEh;
    // A column whose name matches no pivot field keeps an empty title and no filter button.
    title->PivotField =
        FDataSource->GetPivotFields()->FindFieldByName(rows->Struct()->GetDataField(i)->GetFieldName());
    if (title->PivotField) title->Value = Variant(rows->Struct()->GetDataField(i)->GetDisplayLabel());
    title->VertAggrLevelRow = r - i - 1;
    title->DrawFilterButton = title->PivotField != nullptr;
  }
  const Integer lr = rows->Records()->GetCount();
  std::vector<Variant> previous(static_cast<size_t>(r));
  // For each field, the array row where its current group opened; repeated cells below point to it
  // through MasterRow.
  std::vector<Integer> lastShown(static_cast<size_t>(r), -1);
  for (Integer line = 0; line < lr; ++line) {
    const std::vector<Variant> key = LineKey(rows, line, r);
    const Integer e = LineLevel(rows, line, r);
    const Integer arrayRow = FStartDataRow + line;
    for (Integer i = 0; i < r; ++i) {
      TPivotCellEh* cell = Cell(i, arrayRow);
      cell->CelType = sctAxisValueEh;
      cell->VertAggrLevelRow = e;
      cell->VertAggrLevelCol = r - i - 1;
      cell->PivotField = static_cast<TPivotFieldEh*>(rowFlds->GetObject(i));
      // The whole prefix is compared, not just this value: after (A, X) the line (B, X) shows X
      // again, as it belongs to another group.
      if (PivotKeyPrefixLengthEh(key, previous, i + 1) == i + 1) {
        cell->Value = key[static_cast<size_t>(i)];
        // A total line of level e shows its group's label in column r - e - 1. With r = 3 and e =
        // 1 that is column 1, while column 0 is a hidden repeat. In a detail line every repeated
        // value is hidden.
        if (e <= 0 || i != r - e - 1) {
          cell->ShowValue = false;
          cell->MasterRow = lastShown[static_cast<size_t>(i)];
        } else {
          cell->ShowValue = true;
        }
        cell->DrawDownLine = true;
        // Taking the line off the cell above joins the repeated cells into one block.
        Cell(i, arrayRow - 1)->DrawDownLine = false;
      } else {
        // Where an axis position has no pivot field but values exist, the description of the first
        // value takes the place of the key.
        cell->Value =
            cell->PivotField || FDataSource->GetActualValueFields()->GetCount() == 0
                ? key[static_cast<size_t>(i)]
                : Variant(
                      FDataSource->GetActualValueFields()->GetPivotFieldValueInfo(0)->DisplayDescription());
        cell->ShowValue = true;
        cell->ShowGroupingSign = i < r - 1 && e == 0;
        cell->DrawDownLine = true;
        cell->MasterRow = arrayRow;
        lastShown[static_cast<size_t>(i)] = arrayRow;
      }
      // In a total line the label cell and those after it lose their right line, except the last,
      // so the label runs across them. With r = 3 and e = 1 only columns 0 and 2 keep the line.
      cell->DrawRightLine = e <= 0 || i < r - e - 1 || i == r - 1;
    }
    previous = key;
  }
}

// The counterpart of FillRowSide with the axes swapped: key i is in row i + 1, and each axis line
// takes v columns next to each other, which are drawn as one cell.
void TPivotGridArrayEh::FillColSide() {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount(), v = ValueCount();
  TPivotMemTableEh* cols = FDataSource->ColsTable();
  TStringList* colFlds = FDataSource->GetActualColFlds();
  const bool columnFieldsChosen = FDataSource->GetColumnFields()->GetCount() > 0;
  const bool rowFieldsChosen = FDataSource->GetRowFields()->GetCount() > 0;
  for (Integer i = 0; i < c; ++i) {
    TPivotCellEh* title = Cell(r + i, 0);
    title->CelType = sctFieldNameForColEh;
    title->Value = Variant(cols->Struct()->GetDataField(i)->GetDisplayLabel());
    // With no column fields chosen the caption is still filled in but hidden.
    title->ShowValue = columnFieldsChosen;
    title->HorzAggrLevelCol = c - i - 1;
    title->PivotField =
        FDataSource->GetPivotFields()->FindFieldByName(cols->Struct()->GetDataField(i)->GetFieldName());
    title->DrawFilterButton = title->PivotField != nullptr;
  }
  const Integer lc = cols->Records()->GetCount();
  std::vector<Variant> previous(static_cast<size_t>(c));
  for (Integer line = 0; line < lc; ++line) {
    const std::vector<Variant> key = LineKey(cols, line, c);
    const Integer h = LineLevel(cols, line, c);
    const Integer x = r + v * line;
    for (Integer i = 0; i < c; ++i) {
      TPivotCellEh* p = Cell(x, i + 1);
      p->CelType = sctAxisValueEh;
      p->HorzAggrLevelCol = h;
      p->HorzAggrLevelRow = c - i - 1;
      p->PivotField = static_cast<TPivotFieldEh*>(colFlds->GetObject(i));
      if (PivotKeyPrefixLengthEh(key, previous, i + 1) == i + 1) {
        p->Value = key[static_cast<size_t>(i)];
        p->ShowValue = (h <= 0 || i != c - h - 1) ? false : rowFieldsChosen;
        p->DrawRightLine = true;
        // Opens the border to the previous line's last column, so a key that goes on over several
        // lines is drawn as one wide cell.
        if (x > 0) Cell(x - 1, i + 1)->DrawRightLine = false;
      } else {
        p->Value =
            p->PivotField || v == 0
                ? key[static_cast<size_t>(i)]
                : Variant(
                      FDataSource->GetActualValueFields()->GetPivotFieldValueInfo(0)->DisplayDescription());
        p->ShowGroupingSign = i < c - 1 && h == 0;
        p->ShowValue = true;
        p->DrawRightLine = true;
      }
      p->DrawDownLine = h <= 0 || i < c - h - 1 || i == c - 1;
      for (Integer k = 0; k < v; ++k) {
        TPivotCellEh* q = Cell(x + k, i + 1);
        // Level c is the grand total line. Its columns stay in the array when totals are switched
        // off and are just marked as not visible.
        if (h == c && !FShowGrandTotalCols) q->ColVisible = false;
        if (k > 0) {
          q->Value = p->Value;
          q->DrawDownLine = p->DrawDownLine;
        }
        // Only the last of the v columns keeps its right line, so the key spans them all.
        if (k < v - 1) q->DrawRightLine = false;
      }
    }
    // Row c + 1 is the caption row only when there are two or more values. With one value it is
    // the first data row, and the captions written here last just until FillDataCells.
    for (Integer k = 0; k < v; ++k) {
      TPivotCellEh* caption = Cell(x + k, c + 1);
      caption->CelType = sctValuesColCaptionEh;
      caption->Value =
          Variant(FDataSource->GetActualValueFields()->GetPivotFieldValueInfo(k)->GetPivotFieldName());
    }
    previous = key;
  }
  // The spare columns at the right hold no keys, so the lines between their header rows are taken
  // away.
  for (Integer col = r + v * lc; col < ColCount(); ++col)
    for (Integer row = 1; row < c; ++row) Cell(col, row)->DrawDownLine = false;
}

// Fills the data block from the result lines. With known set it goes by the kept map of cells to
// lines; otherwise it finds each cell's line by comparing keys and builds that map for later
// builds.
void TPivotGridArrayEh::FillDataCells(bool known) {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount(), v = ValueCount();
  TPivotMemTableEh* rows = FDataSource->RowsTable();
  TPivotMemTableEh* cols = FDataSource->ColsTable();
  TRecordsListEh* results = FDataSource->ResultAggrLines();
  const Integer lr = rows->Records()->GetCount(), lc = cols->Records()->GetCount();
  const std::vector<Integer> colLevels = LineLevels(cols, c);
  // A null pointer means that no result line exists for the cell, which gets Null but still a
  // type. Where a total row crosses a total column the type follows the column level if there is a
  // value and the row level if there is none. A value passed in is moved out.
  auto fill = [&](TPivotCellEh* cell, Integer rowLevel, Integer colLevel, Variant* value) {
    if (value) {
      cell->CelType = colLevel != 0 ? sctHorzAggregateData : rowLevel != 0 ? sctVertAggregateData : sctDataEh;
      cell->Value = std::move(*value);
    } else {
      cell->CelType = rowLevel != 0 ? sctVertAggregateData : colLevel != 0 ? sctHorzAggregateData : sctDataEh;
      cell->Value = Variant::Null();
    }
    cell->ShowValue = cell->DrawDownLine = cell->DrawRightLine = cell->RowVisible = cell->ColVisible = true;
  };
  if (known) {
    const std::vector<Integer> rowLevels = LineLevels(rows, r);
    // The values kept beside the lines are read from one array, not from a record per cell.
    const uint64_t* bits = FDataSource->ResultValueBits();
    // Columns are the outer loop because the array is stored by columns. FArray is read directly,
    // without Cell's range check, relying on the size MakePivotGridArray has just set.
    for (Integer cl = 0; cl < lc; ++cl)
      for (Integer k = 0; k < v; ++k) {
        const Integer at = r + v * cl + k;
        auto& column = FArray[static_cast<size_t>(at)];
        for (Integer rl = 0; rl < lr; ++rl) {
          const Integer row = FStartDataRow + rl;
          TPivotCellEh* cell = column[static_cast<size_t>(row)].get();
          // The value is written below: emptied first, it would be assigned twice.
          cell->ClearAllButValue();
          const Integer line =
              FLineOf[static_cast<size_t>(rl) * static_cast<size_t>(lc) + static_cast<size_t>(cl)];
          Variant value =
              line < 0 ? Variant()
              : bits
                  ? ValueOfBits(
                        bits[static_cast<size_t>(line) * static_cast<size_t>(v) + static_cast<size_t>(k)])
                  : results->GetRec(line)
                        ->GetData()[static_cast<size_t>(r) + static_cast<size_t>(c) + static_cast<size_t>(k)];
          fill(cell, rowLevels[static_cast<size_t>(rl)], colLevels[static_cast<size_t>(cl)],
               line >= 0 ? &value : nullptr);
        }
      }
    return;
  }
  // Invalid from here until KeepMatch at the end, so an exception on the way cannot leave a
  // half-built map in use.
  FDataMatch.Valid = false;
  FLineOf.assign(static_cast<size_t>(lr) * static_cast<size_t>(lc), -1);
  std::vector<std::vector<Variant>> colKeys;
  for (Integer line = 0; line < lc; ++line) colKeys.push_back(LineKey(cols, line, c));
  // The result lines must come in the order of these loops, by row line and then by column line.
  // recIndex never goes back, so the match is one pass over the lines instead of a search per
  // cell.
  Integer recIndex = 0;
  for (Integer rl = 0; rl < lr; ++rl) {
    const std::vector<Variant> rowKey = LineKey(rows, rl, r);
    const Integer rowLevel = LineLevel(rows, rl, r);
    // Whether the line at recIndex is of this row: read once for each line, not for each column.
    Integer rowChecked = -1;
    bool rowMatched = false;
    for (Integer cl = 0; cl < lc; ++cl) {
      Integer& line = FLineOf[static_cast<size_t>(rl) * static_cast<size_t>(lc) + static_cast<size_t>(cl)];
      if (recIndex < results->GetCount()) {
        const TRecValuesEh& data = results->GetRec(recIndex)->GetData();
        if (rowChecked != recIndex) {
          rowMatched = StoredKeyIs(data, 0, rowKey);
          rowChecked = recIndex;
        }
        // Only a matching line is used up. One that belongs to a later cell stays in place, and
        // the cells before it get no line.
        if (rowMatched && StoredKeyIs(data, static_cast<size_t>(r), colKeys[static_cast<size_t>(cl)]))
          line = recIndex++;
      }
      for (Integer k = 0; k < v; ++k) {
        Variant value =
            line >= 0
                ? results->GetRec(line)
                      ->GetData()[static_cast<size_t>(r) + static_cast<size_t>(c) + static_cast<size_t>(k)]
                : Variant();
        fill(Cell(r + v * cl + k, FStartDataRow + rl), rowLevel, colLevels[static_cast<size_t>(cl)],
             line >= 0 ? &value : nullptr);
      }
    }
  }
  // Every result line stands for a cell: one left over means the tables are out of step, and the cells
  // after it would silently stay empty.
  if (lr > 0 && recIndex < results->GetCount())
    throw Exception(u"Algorithmic error: ResultAggrTable line " + IntToStr(recIndex) + u" matches no cell");
  KeepMatch(FDataMatch);
}

// Writes the transposed result lines over the cells FillDataCells has filled. The lines must come
// grouped by level, from c down to 1, and recIndex runs on through all the levels.
void TPivotGridArrayEh::AggregateGridForColumns() {
  TRecordsListEh* results = FDataSource->TransResultAggrLines();
  if (results->GetCount() == 0 || FDataSource->FilteredBaseCount() == 0) return;
  const Integer c = ActualColFldsCount(), r = ActualRowFldsCount(), v = ValueCount();
  if (MatchHolds(FTransMatch)) {
    const std::vector<Integer> rowLevels = LineLevels(FDataSource->RowsTable(), r);
    const std::vector<Integer> colLevels = LineLevels(FDataSource->ColsTable(), c);
    const uint64_t* bits = FDataSource->TransResultValueBits();
    for (size_t line = 0; line < FTransCells.size(); ++line) {
      // FTransCells has one entry per result line, in the order of the lines, so the same index
      // serves both the cell and the values.
      const auto [cl, rl] = FTransCells[line];
      const Integer rowLevel = rowLevels[static_cast<size_t>(rl)],
                    colLevel = colLevels[static_cast<size_t>(cl)];
      if (!bits) {
        FillTransCells(cl, rl, results->GetRec(static_cast<Integer>(line))->GetData(), rowLevel, colLevel);
        continue;
      }
      for (Integer k = 0; k < v; ++k)
        FillTransCell(Cell(r + v * cl + k, FStartDataRow + rl), rowLevel, colLevel,
                      ValueOfBits(bits[line * static_cast<size_t>(v) + static_cast<size_t>(k)]));
    }
    return;
  }
  FTransMatch.Valid = false;
  FTransCells.clear();
  // A transposed line holds c column keys, r row keys and v values, then one more field before the
  // level.
  const Integer levelField = c + r + v + 1;
  Integer recIndex = 0;
  for (Integer level = c; level >= 1; --level) {
    // Looks at the first line not yet used: it has to be of the level now due, otherwise the order
    // of the table is broken.
    if (recIndex < results->GetCount()) {
      const Integer found = results->GetRec(recIndex)->GetData()[static_cast<size_t>(levelField)].AsInteger();
      if (found != level)
        throw Exception(u"Algorithmic error: ForGridAggrLevel=" + IntToStr(found) + u": i=" +
                        IntToStr(level));
    }
    AggregateGridForColumnsLevel(level, recIndex);
    // The pass over this level has ended with one of its lines still unused, so that line's keys
    // matched no pair of axis lines in order.
    if (recIndex < results->GetCount() &&
        results->GetRec(recIndex)->GetData()[static_cast<size_t>(levelField)].AsInteger() == level)
      throw Exception(u"Algorithmic error: TransResultAggrTable line " + IntToStr(recIndex) +
                      u" matches no cell");
  }
  // Only a match of every line is kept: one that left lines over is looked for again.
  if (recIndex == results->GetCount()) KeepMatch(FTransMatch);
}

void TPivotGridArrayEh::FillTransCells(Integer colLine, Integer rowLine, const TRecValuesEh& data,
                                       Integer rowLevel, Integer colLevel) {
  const Integer c = ActualColFldsCount(), r = ActualRowFldsCount(), v = ValueCount();
  for (Integer k = 0; k < v; ++k)
    FillTransCell(Cell(r + v * colLine + k, FStartDataRow + rowLine), rowLevel, colLevel,
                  data[static_cast<size_t>(c) + static_cast<size_t>(r) + static_cast<size_t>(k)]);
}

// The types are chosen the other way round from FillDataCells: here the row level is tested first
// and gives the horizontal type.
void TPivotGridArrayEh::FillTransCell(TPivotCellEh* cell, Integer rowLevel, Integer colLevel, Variant value) {
  cell->CelType = rowLevel != 0 ? sctHorzAggregateData : colLevel != 0 ? sctVertAggregateData : sctDataEh;
  cell->Value = std::move(value);
  cell->ShowValue = cell->DrawDownLine = cell->DrawRightLine = cell->RowVisible = cell->ColVisible = true;
}

// Matches the lines of one level with the cells in a single pass, column by column, as the
// transposed table is ordered. recIndex is left at the first line not used, where the next level
// goes on.
void TPivotGridArrayEh::AggregateGridForColumnsLevel(Integer colsLevel, Integer& recIndex) {
  const Integer c = ActualColFldsCount(), r = ActualRowFldsCount(), v = ValueCount();
  TPivotMemTableEh* rows = FDataSource->RowsTable();
  TPivotMemTableEh* cols = FDataSource->ColsTable();
  TRecordsListEh* results = FDataSource->TransResultAggrLines();
  const Integer lr = rows->Records()->GetCount(), lc = cols->Records()->GetCount();
  if (lc < 2) return;
  const Integer levelField = c + r + v + 1;
  std::vector<std::vector<Variant>> rowKeys;
  for (Integer line = 0; line < lr; ++line) rowKeys.push_back(LineKey(rows, line, r));
  const std::vector<Integer> rowLevels = LineLevels(rows, r);
  // The last column line is not searched, so with fewer than two lines there is nothing to do.
  for (Integer cl = 0; cl <= lc - 2; ++cl) {
    const std::vector<Variant> colKey = LineKey(cols, cl, c);
    const Integer colLevel = LineLevel(cols, cl, c);
    for (Integer rl = 0; rl < lr; ++rl) {
      if (recIndex >= results->GetCount()) return;
      const TRecValuesEh& data = results->GetRec(recIndex)->GetData();
      if (data[static_cast<size_t>(levelField)].AsInteger() != colsLevel) return;
      // A line of another column matches no row of this one: the rest of the column is passed over.
      if (!StoredKeyIs(data, 0, colKey)) break;
      // This row has no line in the column, so its cell keeps what FillDataCells gave it.
      if (!StoredKeyIs(data, static_cast<size_t>(c), rowKeys[static_cast<size_t>(rl)])) continue;
      FillTransCells(cl, rl, data, rowLevels[static_cast<size_t>(rl)], colLevel);
      // Added together with each step of recIndex, which keeps entry and line numbers equal for
      // the reuse in AggregateGridForColumns.
      FTransCells.emplace_back(cl, rl);
      ++recIndex;
    }
  }
}

// Moves each total row up to the start of its group, in one pass down the array. firstRow[level]
// is the row where the open group of that level began, or -1 once its total has been moved.
void TPivotGridArrayEh::MoveAggrRowBeforeData() {
  const Integer r = ActualRowFldsCount();
  std::vector<Integer> firstRow(static_cast<size_t>(r), FStartDataRow);
  // The last row stays where it is: a grand total of level r would also be outside firstRow, which
  // has r entries.
  for (Integer j = FStartDataRow; j < RowCount() - 1; ++j) {
    const Integer level = Cell(0, j)->VertAggrLevelRow;
    if (level < 1) {
      // The first detail row after a total opens the next group for each level that was closed.
      for (Integer& mark : firstRow)
        if (mark == -1) mark = j;
      continue;
    }
    const Integer labelCol = r - level - 1;
    Integer& mark = firstRow[static_cast<size_t>(level)];
    if (labelCol >= 0) {
      Cell(labelCol, j)->DrawDownLine = false;
      Cell(labelCol, j - 1)->DrawDownLine = true;
      // The total now shows the label, so the detail row that showed it must hide it. By this time
      // the totals of the lower levels have pushed that row down by level - 1: with a group
      // starting at row 3, a level 2 total finds it at row 4.
      const Integer ownLabelRow = mark + level - 1;
      if (ownLabelRow >= FStartDataRow && ownLabelRow < RowCount())
        Cell(labelCol, ownLabelRow)->ShowValue = false;
    }
    const Integer target = mark < 0 ? j : mark;
    // With rows 3 and 4 as detail and row 5 as their total, row 5 goes to 3 and the others move
    // down by one. Rows after j do not move, so the loop can go on from j + 1.
    for (auto& column : FArray) {
      auto moved = std::move(column[static_cast<size_t>(j)]);
      column.erase(column.begin() + j);
      column.insert(column.begin() + target, std::move(moved));
    }
    mark = -1;
  }
}

// The states are bound while the children are still in key order, which the merge needs, and the
// nodes are numbered before sorting, because the sort reads its values through AxisPos.
void TPivotGridArrayEh::MakeRowSortingTree() {
  FRowsTree->BuildTree();
  BindNodesToKeyValueStates(FRowsTree.get());
  FRowsTree->ApplyKeyValueStates();
  FRowsTree->SetGridArrayAxisNums();
  ResortRowSortingTree();
}

void TPivotGridArrayEh::MakeColSortingTree() {
  FColsTree->BuildTree();
  // Also needs the unsorted tree, as it runs through nodes and base records side by side.
  BindColsTreeToBaseAxisRecs();
  BindNodesToKeyValueStates(FColsTree.get());
  FColsTree->ApplyKeyValueStates();
  FColsTree->SetGridArrayAxisNums();
  ResortColSortingTree();
}

// Orders the rows by the fields or, when a data column is chosen, by the values in it. The visible
// marks and the flat list follow the order of the nodes, so both are renewed after the sort.
void TPivotGridArrayEh::ResortRowSortingTree() {
  TStringList* rowFlds = FDataSource->GetActualRowFlds();
  if (FDataSortColNum < 0 && rowFlds->GetCount() > 0 && rowFlds->GetObject(0)) {
    // Nodes of level i + 1 have their key in array column i, in detail and total lines alike. Each
    // field sorts its own level in its own order, and positions without a field are left as they
    // are.
    for (Integer i = 0; i < rowFlds->GetCount(); ++i)
      if (auto* field = static_cast<TPivotFieldEh*>(rowFlds->GetObject(i)))
        FRowsTree->SortData(i + 1, i, field->GetSortOrder());
  } else if (FDataSortColNum >= 0) {
    FRowsTree->SortData(-1, FDataSortColNum, FDataSortSortOrder);
  }
  FRowsTree->SetVisArrayGridNums();
  FRowsTree->BuildFlatList();
}

void TPivotGridArrayEh::ResortColSortingTree() {
  FColsTree->BuildFlatList();
  FColsTree->SetVisArrayGridNums();
}

// arrayCol is a column of the array, not of the visible grid, and a negative one returns to the
// order of the fields. The choice lasts until the next rebuild, which resets it.
void TPivotGridArrayEh::SetDataSort(Integer arrayCol, TSortOrderEh order) {
  FDataSortColNum = arrayCol;
  FDataSortSortOrder = order;
  ResortRowSortingTree();
  MakeVisPivotGridArray();
}

// Links each column node to its record in the base table by a merge, so both must be in the same
// order, with parents after their children.
void TPivotGridArrayEh::BindColsTreeToBaseAxisRecs() {
  std::vector<TPivotAxisTreeNodeEh*> nodes;
  FColsTree->ForAllNode(false, true, [&](TPivotAxisTreeNodeEh* node) { nodes.push_back(node); });
  TRecordsListEh* base = FDataSource->BaseColsTable()->Records();
  const Integer c = ActualColFldsCount();
  size_t n = 0;
  for (Integer rec = 0; rec < base->GetCount() && n < nodes.size(); ++rec) {
    std::vector<Variant> key(static_cast<size_t>(c));
    for (Integer i = 0; i < c; ++i)
      key[static_cast<size_t>(i)] = base->GetRec(rec)->GetData()[static_cast<size_t>(i)];
    const Integer compare = PivotKeyArrayCompareEh(key, nodes[n]->KeyValue);
    if (compare == 3)
      throw Exception(u"TPivotDataSourceEh.BindAxisTreeToBaseAxisRecs() .. CompareResult = vrNotEqual");
    // The node index moves only on a match: base records without a node are passed over, and a
    // node without a record would leave itself and those after it unbound.
    if (compare == 0) nodes[n++]->RefBaseAxisTableRec = base->GetRec(rec);
  }
}

// Merges the children of each node with the stored states of their field. Both must ascend by key
// with null first, the order PivotNullAwareCompareEh uses.
void TPivotGridArrayEh::BindNodesToKeyValueStates(TPivotAxisGroupingTreeEh* tree) {
  TStringList* fields = tree->ActualAxisFlds();
  std::function<void(TBaseTreeNodeEh*)> bind = [&](TBaseTreeNodeEh* parent) {
    // A parent's level is the index of the field its children are keyed by; at the last level
    // there is no such field and the recursion ends.
    const Integer level = parent->GetLevel();
    if (level >= fields->GetCount() || parent->GetCount() == 0) return;
    auto* field = static_cast<TPivotFieldEh*>(fields->GetObject(level));
    if (field) {
      TPivotKeyValueStatesEh* states = field->GetKeyValueStates();
      Integer s = 0;
      Integer child = 0;
      while (child < parent->GetCount() && s < states->GetCount()) {
        auto* node = static_cast<TPivotAxisTreeNodeEh*>(parent->GetItem(child));
        switch (PivotNullAwareCompareEh(node->KeyValue[static_cast<size_t>(level)],
                                        states->GetState(s)->GetKeyValue())) {
          case vrEqual:
            node->PivotKeyValueState = states->GetState(s);
            ++child;
            ++s;
            break;
          case vrLessThan:
            // A key the states do not know (the data changed without a reload): it keeps no state.
            ++child;
            break;
          case vrGreaterThan:
            // A stored state whose key is not among these children is skipped.
            ++s;
            break;
          default:
            throw Exception(
                u"TCustomPivotGridEh.BindNodesListToPivotKeyValueState() .. CompareResult = vrNotEqual");
        }
      }
    }
    // The levels below are bound even where this one has no field and so no states.
    for (TBaseTreeNodeEh* item : parent->Items()) bind(item);
  };
  bind(tree->GetRoot());
}

// Works out the visible size from the flat lists, so they have to be up to date. With data from
// row 3, five visible row nodes and a grand total there are 9 rows.
void TPivotGridArrayEh::MakeVisPivotGridArray() {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount(), v = ValueCount();
  FVisPivotRowCount = FStartDataRow + FRowsTree->FlatListCount() + GrandTotalRowCount();
  FVisPivotColCount = FStartDataCol + FColsTree->FlatListCount() * v + GrandTotalColCount();
  // Extra columns are added when the visible ones are too few for the column captions. With c = 3,
  // data from column 1 and two visible columns, 3 + 1 - 2 = 2 are added, giving 4 in all.
  FVisPivotColCountAffix = std::max<Integer>(c + FStartDataCol - FVisPivotColCount, 0);
  FFullVisPivotColCount = FVisPivotColCount + FVisPivotColCountAffix;
  static_cast<void>(r);
  FillGridDataForActualRowFlds();
}

// Writes the column field captions into row 0 at their visible places. Which array column lies
// under a visible one changes with expansion, so this is done again for each layout.
void TPivotGridArrayEh::FillGridDataForActualRowFlds() {
  const Integer r = ActualRowFldsCount(), c = ActualColFldsCount();
  TStringList* colFlds = FDataSource->GetActualColFlds();
  if (c == 0 || !colFlds->GetObject(0)) return;
  const bool columnFieldsChosen = FDataSource->GetColumnFields()->GetCount() > 0;
  TPivotMemTableEh* cols = FDataSource->ColsTable();
  for (Integer i = 0; i < c && r + i < FFullVisPivotColCount; ++i) {
    TPivotCellEh* cell = GetVisPivotGridArray(r + i, 0);
    cell->CelType = sctFieldNameForColEh;
    cell->Value = Variant(cols->Struct()->GetDataField(i)->GetDisplayLabel());
    cell->ShowValue = columnFieldsChosen;
    cell->DrawDownLine = cell->DrawRightLine = cell->RowVisible = cell->ColVisible = true;
    cell->HorzAggrLevelCol = c - i - 1;
    cell->Expanded = FRowsCaptionExpandedState.empty() || FRowsCaptionExpandedState[static_cast<size_t>(i)];
    cell->PivotField = static_cast<TPivotFieldEh*>(colFlds->GetObject(i));
    cell->DrawFilterButton = cell->PivotField != nullptr;
  }
  for (Integer col = r + c; col < FFullVisPivotColCount; ++col) {
    Integer srcCol = 0, srcRow = 0;
    VisPivotPosToSrcArrayPos(col, 0, srcCol, srcRow);
    // The cell behind this visible position may still hold a caption from an earlier layout.
    if (srcCol < ColCount()) Cell(srcCol, srcRow)->Clear();
  }
}

// Turns a visible position into an array position. Header positions, and all positions of the
// empty layout, map to themselves; the rest go through the flat lists, which must match the
// current trees.
void TPivotGridArrayEh::VisPivotPosToSrcArrayPos(Integer visCol, Integer visRow, Integer& srcCol,
                                                 Integer& srcRow) const {
  srcCol = visCol;
  srcRow = visRow;
  if (DataSourceIsEmpty()) return;
  // At least 1, since it is used as a divisor below.
  const Integer v = std::max<Integer>(ValueCount(), 1);
  const Integer colFlat = FColsTree->FlatListCount();
  if (visCol >= FStartDataCol) {
    if (visCol < FStartDataCol + colFlat * v) {
      TPivotAxisTreeNodeEh* node = FColsTree->GetFlatList((visCol - FStartDataCol) / v);
      // With data from column 1 and v = 2, visible column 4 is value 1 of flat node 1. If that
      // node has AxisPos 6, the array column is 1 + 6 + 1 = 8.
      srcCol = FStartDataCol + node->AxisPos + (visCol - FStartDataCol) % v;
    } else {
      // The grand totals are the last data columns of the array. With data from column 1, 8 data
      // columns, two visible nodes, v = 2 and two total columns, visible column 5 maps to 5 + 8 -
      // 4 - 2 = 7. Columns beyond the totals land in the spare ones at the right.
      srcCol = visCol + FPivotArrayDataColCount - colFlat * v - GrandTotalColCount();
    }
  }
  const Integer rowFlat = FRowsTree->FlatListCount();
  if (visRow >= FStartDataRow) {
    if (visRow < FStartDataRow + rowFlat)
      srcRow = FRowsTree->GetFlatList(visRow - FStartDataRow)->AxisPos + FStartDataRow;
    else
      srcRow = RowCount() + rowFlat + FStartDataRow - visRow - 1;
  }
}

TPivotCellEh* TPivotGridArrayEh::GetVisPivotGridArray(Integer col, Integer row) const {
  Integer srcCol = 0, srcRow = 0;
  VisPivotPosToSrcArrayPos(col, row, srcCol, srcRow);
  return Cell(srcCol, srcRow);
}

// Expanding or collapsing does not sort again, as the nodes keep their order. The flat list has to
// be renewed before the visible size is counted from it, and listeners are told last, when the new
// layout can be read.
void TPivotGridArrayEh::RowsTreeExpandedChanged() {
  FRowsTree->SetVisArrayGridNums();
  FRowsTree->BuildFlatList();
  MakeVisPivotGridArray();
  if (OnLayoutChanged) OnLayoutChanged();
}

// Only the column side is renewed; the array and its values stay as they are.
void TPivotGridArrayEh::ColsTreeExpandedChanged() {
  FColsTree->SetVisArrayGridNums();
  FColsTree->BuildFlatList();
  MakeVisPivotGridArray();
  if (OnLayoutChanged) OnLayoutChanged();
}
