// One data grid cell as drawn under each alignment of its column, for the grid tests over an in-memory
// table and over a database query alike.
#pragma once

#include <vector>

#include "platform/dbctrls/DBGrids.h"
#include "platform/graphics/Graphics.h"
#include "platform/testing/TestSupport.h"

// The width of text in the grid's font.
inline Integer GridTextWidth(TDBGrid* grid, const String& text) {
  TBitmap measure;
  measure.GetCanvas()->GetFont()->Assign(grid->GetFont());
  return measure.GetCanvas()->TextWidth(text);
}

// The pixels of the cell at (col, row) with column drawn left-aligned, centred and right-aligned.
inline std::vector<std::vector<TColor>> CellUnderEachAlignment(TDBGrid* grid, TColumn* column, Integer col,
                                                               Integer row) {
  std::vector<std::vector<TColor>> pictures;
  for (const TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
    column->SetAlignment(alignment);
    const auto shot = CaptureControl(grid);
    const TRect cell = grid->CellRect(col, row);
    std::vector<TColor> pixels;
    for (Integer y = cell.Top; y < cell.Bottom; ++y)
      for (Integer x = cell.Left; x < cell.Right; ++x) pixels.push_back(PixelAt(shot.get(), x, y));
    pictures.push_back(pixels);
  }
  return pictures;
}
