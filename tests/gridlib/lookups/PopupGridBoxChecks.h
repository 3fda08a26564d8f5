// Checks of the popup data-grid box that hold whatever dataset its list stands on: the test dataset, the
// in-memory table and a query of the database run the same steps.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "gridlib/lookups/DBLookupGridsEh.h"
#include "platform/data/DataSet.h"
#include "platform/testing/TestSupport.h"

// Left and Right step the choice like Up and Down while every column fits; once the columns need the
// horizontal scroll bar they scroll instead and leave the choice alone. The list has three rows or more.
inline void CheckSidewaysArrowsStepTheChoiceWhileTheColumnsFit(TPopupDataGridBoxEh* box, TDataSet* list) {
  TPopupInnerDataGridEh* grid = box->GetInnerDataGrid();
  grid->SetLGAutoFitColWidths(true);
  ProcessPendingEvents();
  const auto press = [grid](Word key) {
    Word k = key;
    grid->KeyDown(k, {});
    return k;
  };
  press(VK_HOME);
  ASSERT_EQ(list->RecNo(), 1);
  ASSERT_FALSE(grid->GetHorzScrollBar()->IsScrollBarShowing());
  EXPECT_EQ(press(VK_RIGHT), 0) << "the key is taken";
  EXPECT_EQ(list->RecNo(), 2);
  press(VK_RIGHT);
  EXPECT_EQ(list->RecNo(), 3);
  press(VK_LEFT);
  EXPECT_EQ(list->RecNo(), 2);
  EXPECT_EQ(grid->GetKeyValue().AsString(), list->FieldByName(grid->GetKeyField())->GetAsString())
      << "the choice moved";

  grid->SetLGAutoFitColWidths(false);
  auto* first = static_cast<TColumnEh*>(grid->GetColumns()->GetItem(0));
  const Integer fitted = first->GetWidth();
  first->SetWidth(box->GetWidth() * 3);
  ProcessPendingEvents();
  ASSERT_TRUE(grid->GetHorzScrollBar()->IsScrollBarShowing());
  press(VK_RIGHT);
  press(VK_LEFT);
  EXPECT_EQ(list->RecNo(), 2) << "with a scroll bar the arrows scroll";
  first->SetWidth(fitted);
  ProcessPendingEvents();
}

// Sizing a column and letting the mouse go outside the box keeps the box open; an ordinary press inside
// released outside still closes it without accepting.
inline void CheckSizingAColumnOutsideKeepsTheBoxOpen(TPopupDataGridBoxEh* box) {
  TPopupInnerDataGridEh* grid = box->GetInnerDataGrid();
  box->SetShowTitles(true);
  grid->SetOptions({dlgColLinesEh, dlgColumnResizeEh, dlgRowLinesEh});
  ProcessPendingEvents();
  std::vector<bool> closes;
  box->SetOnMouseCloseUp([&closes](TObject*, bool accept) { closes.push_back(accept); });
  const Integer first = static_cast<TColumnEh*>(grid->GetColumns()->GetItem(0))->GetWidth();
  const TRect title = grid->CellRect(grid->GetIndicatorOffset(), 0, true);
  const TPoint outside(grid->GetWidth() + 60, title.Top + 5);
  SendDrag(grid, TPoint(title.Right - 1, title.Top + 5), grid, outside);
  EXPECT_GT(static_cast<TColumnEh*>(grid->GetColumns()->GetItem(0))->GetWidth(), first)
      << "the column was sized";
  EXPECT_TRUE(closes.empty()) << "the release that ends the sizing closes nothing";

  const TRect cell = grid->CellRect(grid->GetIndicatorOffset(), grid->TopDataOffset(), true);
  SendDrag(grid, TPoint(cell.Left + 3, cell.Top + 3), grid, TPoint(cell.Left + 3, grid->GetHeight() + 40));
  EXPECT_EQ(closes, std::vector<bool>{false}) << "a press on the list released outside closes it";
}

// A row count set before the lookup grid has its window, as a form's resource sets it, holds once the
// window exists: the grid is as high as that many whole rows within its border, and Page Down steps by
// them all. The list has ten rows or more.
inline void CheckARowCountSetBeforeTheWindowHoldsOnceItExists(TWinControl* parent, TDataSource* list,
                                                              const String& keyField,
                                                              const String& listField) {
  auto* grid = new TDBLookupGridEh(parent);
  grid->SetRowCountProp(8);
  grid->SetListSource(list);
  grid->SetKeyField(keyField);
  grid->SetListField(listField);
  grid->SetParent(parent);
  grid->HandleNeeded();
  ProcessPendingEvents();
  ASSERT_GT(grid->GetBorderHeight(), 0);
  EXPECT_EQ(grid->GetRowCountProp(), 8);
  EXPECT_EQ(grid->GetHeight(), grid->CalcAutoHeightForRowCount(8));
  EXPECT_EQ(grid->VisibleDataRowCount(), 8) << "eight whole rows, none cut";
  TDataSet* data = list->GetDataSet();
  for (Word key : {VK_HOME, VK_NEXT}) SendKey(grid, key);
  EXPECT_EQ(data->RecNo(), 9) << "Page Down steps by the eight rows shown";
  delete grid;
}
