// The selection aggregates line of a data grid: sum, count, average, minimum and maximum of the
// selected cells, read row by row through the in-memory table without moving the dataset, and the
// value under a point of the panel that shows the line (for its "copy" menu).
#pragma once

#include <functional>
#include <vector>

#include "gridlib/dbgrid/DBGridEh.h"

struct TSelectionInfoPanelDataItemEh {
  String Text;
  // Where the value's text begins and ends, from the start of the line's text.
  Integer Start = 0;
  Integer Finish = 0;
};

// Sum, Count, Average, Min, Max of the grid's selection; Count is 0 when nothing counts, the others
// Null when no cell is a number. A grid without an in-memory table gives all Null and Count 0.
TAggrResultArr GetGridAggrInfo(TCustomDBGridEh* grid);

class TDBGridEhSelectionInfoEh {
 public:
  // measure: the width of a text in the font the line is drawn with.
  using TMeasure = std::function<Integer(const String& text)>;
  explicit TDBGridEhSelectionInfoEh(TCustomDBGridEh* grid) : grid_(grid) {}

  // Rebuilds the items and answers the line; empty without a selection or an in-memory table.
  String GetSelectionInfoPanelText(const TMeasure& measure);
  const std::vector<TSelectionInfoPanelDataItemEh>& GetItems() const { return items_; }
  // The item under x in a panel `panelWidth` wide that shows the line of `textWidth` centred, as the
  // panel draws it; nullptr where no value stands.
  const TSelectionInfoPanelDataItemEh* ItemAt(Integer x, Integer panelWidth, Integer textWidth) const;
  // Puts the text of the value under x on the clipboard; false where no value stands.
  bool CopyItemAt(Integer x, Integer panelWidth, Integer textWidth) const;

 private:
  TCustomDBGridEh* grid_;
  std::vector<TSelectionInfoPanelDataItemEh> items_;
};
