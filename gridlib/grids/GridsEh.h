// Base grid of the grid library: the axes with 64-bit scroll positions, the custom-drawn grid with its
// fixed, rolling and contra areas, its appearance objects, the in-place cell editor host and the list
// boxes built on the grid.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/grids/GridToolCtrlsEh.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Grids.h"
#include "platform/controls/Mask.h"
#include "platform/controls/StdCtrls.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ImageList.h"

KIV_DECLARE_EXCEPTION(EInvalidGridOperationEh, Exception);

// A rectangle reflected in a strip `width` wide, as a right-to-left layout places it.
inline TRect MirrorRectEh(const TRect& rect, Integer width) {
  // The edges change places so that Left stays at or before Right: in a strip 100 wide, a
  // rectangle from 10 to 30 becomes one from 70 to 90. Applying it twice gives the first rectangle
  // back. Coordinates have to count from the strip's own start, because its offset in the window
  // is not taken into account.
  return TRect(width - rect.Right, rect.Top, width - rect.Left, rect.Bottom);
}

// Declared ahead because the axis and the appearance objects keep a back pointer to their grid.
// The grid type is still incomplete in those classes, so their inline bodies can store and return
// the pointer, while a body that calls the grid has to stand outside this header or after the grid
// class.
class TCustomGridEh;
namespace GridsEh {
class TInplaceEdit;
}

// ---- Small types ----

enum TGridOptionEh {
  goFixedVertLineEh,
  goFixedHorzLineEh,
  goVertLineEh,
  goHorzLineEh,
  goDrawFocusSelectedEh,
  goRowSizingEh,
  goColSizingEh,
  goRowMovingEh,
  goColMovingEh,
  goEditingEh,
  goTabsEh,
  goRowSelectEh,
  goAlwaysShowEditorEh,
  goThumbTrackingEh,
  goExtendVertLinesEh,
  goContraVertBoundaryLineEh,
  goContraHorzBoundaryLineEh,
  goRangeSelectEh,
};
using TGridOptionsEh = TSet<TGridOptionEh>;

// Besides describing what the grid is busy with, these values are the answer of SizingStateAtPos.
// There gsNormalEh means that the point is no sizing spot, which is the test IsSizingSpotAt makes.
enum TGridStateEh { gsNormalEh, gsSelectingEh, gsRowSizingEh, gsColSizingEh, gsRowMovingEh, gsColMovingEh };
// The same four values name a line of a single cell in DrawCellBorders and a whole side of the
// grid in TGridOutBoundaryDataEh and DrawBoundaryLines, so a change to the set of values touches
// both uses.
enum TGridCellBorderTypeEh { cbtTopEh, cbtLeftEh, cbtBottomEh, cbtRightEh };
using TGridCellBorderTypesEh = TSet<TGridCellBorderTypeEh>;
enum TScrollStepTypeEh { sstByPixelEh, sstByCellEh };
// TGridOutBoundaryDataEh keeps one of these for each of the four corners, where an indent strip
// along the top or bottom meets one along the left or right. All four corners start with the first
// value.
enum TCornerDrawPriorityEh { crpHorizontalDataPriorityEh, crpVerticalDataPriorityEh };
enum TScrollBarVisibleModeEh { sbAlwaysShowEh, sbNeverShowEh, sbAutoShowEh };
enum TGridSelectionDrawStyleEh { gsdsDefaultEh, gsdsClassicEh, gsdsGridThemedEh, gsdsListViewThemedEh };

using TGridEhCellMouseEvent = TDelegate<void(TCustomGridEh* Grid, TGridCoord Cell, TMouseButton Button,
                                             TShiftState Shift, Integer X, Integer Y, bool& Processed)>;

// ---- Free routines of the axis ----

void ArrayInsertRange(std::vector<Integer>& extents, Integer startIndex, Integer amount);
void ArrayDeleteRange(std::vector<Integer>& extents, Integer startIndex, Integer amount);
void ArrayFillRange(std::vector<Integer>& extents, Integer startIndex, Integer amount, Integer value);
void ArrayMoveItem(std::vector<Integer>& extents, Integer fromIndex, Integer toIndex);
// The last cell whose start is at or before pos, and pos's offset from that start (negative before the
// first cell, past the last cell's length after it). Positions ascend and start at 0.
void FindCelAtPos(const std::vector<Int64>& positions, Int64 pos, Integer& cel, Integer& offset);
class TGridAxisDataEh;
bool AxisCelLensEqual(TGridAxisDataEh* a, TGridAxisDataEh* b);
inline TGridCoord MakeGridCoord(Integer x, Integer y) { return {x, y}; }
inline TGridRect GridRectFromCoords(TGridCoord a, TGridCoord b) { return GridRect(a, b); }

// ---- Axis ----

// One axis of a grid: fixed, rolling and contra cells with their pixel lengths, the 64-bit start
// position of every rolling cell and the scroll position; the grid's layout writes the client
// boundaries back into it.
class TGridAxisDataEh : public TPersistent {
  // Two ways of numbering cells meet here. Members with Rol in their name count from the first
  // rolling cell, while GetStartVisCel and the grid's column and row numbers also count the fixed
  // cells before it. Mixing the two shifts a cell by the number of fixed cells, a slip that stays
  // hidden as long as that number is zero.
  KIV_CLASS(TGridAxisDataEh, TPersistent)
 public:
  explicit TGridAxisDataEh(TCustomGridEh* grid) : grid_(grid) {}

  TCustomGridEh* GetGrid() const { return grid_; }
  Integer GetFixedCelCount() const { return fixedCelCount_; }
  void SetFixedCelCount(Integer value);
  Integer GetRolCelCount() const { return rolCelCount_; }
  void SetRolCelCount(Integer value);
  Integer GetContraCelCount() const { return contraCelCount_; }
  void SetContraCelCount(Integer value);
  Integer GetFrozenCelCount() const { return frozenCelCount_; }
  void SetFrozenCelCount(Integer value);
  // Contra cells are left out here and added by GetFullCelCount. With 2 fixed, 10 rolling and 1
  // contra cell this gives 12 and the full count 13.
  Integer GetCelCount() const { return fixedCelCount_ + rolCelCount_; }
  Integer GetFullCelCount() const { return fixedCelCount_ + rolCelCount_ + contraCelCount_; }
  Integer GetDefaultCelLen() const { return defaultCelLen_; }
  // Stores the number and nothing more: cells that already exist keep their lengths, and the grid
  // is not told, so neither layout nor painting follows from this call.
  void SetDefaultCelLen(Integer value) { defaultCelLen_ = value; }

  // The index goes to the vector unchecked, here and in the rolling and contra getters. It must
  // lie from 0 up to one below that zone's own count, as a negative value turns into a huge
  // unsigned one in the cast.
  Integer GetFixedCelLens(Integer i) const { return fixedCelLens_[static_cast<size_t>(i)]; }
  void SetFixedCelLens(Integer i, Integer value);
  Integer GetRolCelLens(Integer i) const { return rolCelLens_[static_cast<size_t>(i)]; }
  void SetRolCelLens(Integer i, Integer value);
  Integer GetContraCelLens(Integer i) const { return contraCelLens_[static_cast<size_t>(i)]; }
  void SetContraCelLens(Integer i, Integer value);
  Integer GetCelLens(Integer i) const;
  void SetCelLens(Integer i, Integer value);
  // The first cell in [from, to) whose length is not value, or to.
  Integer NextCelLenOtherThan(Integer from, Integer to, Integer value) const;
  Int64 GetRolLocCelPosArr(Integer i);
  // Writes one start position directly and leaves the obsolete flag, the other positions and the
  // scroll position as they were. The entry has to exist already, since the array is not grown,
  // and the caller must keep the starts ascending for FindCelAtPos to search them.
  void SetRolLocCelPosArr(Integer i, Int64 value) { rolLocCelPosArr_[static_cast<size_t>(i)] = value; }
  bool GetRolLocCelPosArrObsolete() const { return rolLocCelPosArrObsolete_; }

  Integer GetWinClientBoundSta() const { return winClientBoundSta_; }
  Integer GetWinClientBoundSto() const { return winClientBoundSto_; }
  Integer GetFixedBoundary() const { return fixedBoundary_; }
  Integer GetContraStart() const { return contraStart_; }
  Integer GetContraLen() const { return contraLen_; }
  Integer GetFrozenLen() const { return frozenLen_; }
  Integer GetGridClientStart();
  Integer GetGridClientStop();
  // Calls both boundary getters anew instead of subtracting the stored fields, so whatever those
  // getters do before answering also holds for the length.
  Integer GetGridClientLen() { return GetGridClientStop() - GetGridClientStart(); }
  // Room between the fixed zone and the contra zone. With the fixed boundary at 120 and the contra
  // zone starting at 400 it is 280. When the contra zone starts at or before the fixed boundary,
  // as in a very small window, the result is 0 and not a negative length.
  Integer GetRolClientLen() const {
    return contraStart_ > fixedBoundary_ ? contraStart_ - fixedBoundary_ : 0;
  }
  Int64 GetRolLen();
  Int64 GetRolStartVisPos() const { return rolStartVisPos_; }
  void SetRolStartVisPos(Int64 value);
  Int64 GetRolStopVisPos() { return GetRolLen() + rolStartVisPos_; }
  Integer GetRolInClientBoundary();
  bool GetInEndOfRol();
  Integer GetRolStartVisCel() const { return rolStartVisCel_; }
  Integer GetRolStartVisCelOfst() const { return rolStartVisCelOfst_; }
  Integer GetRolLastVisCel();
  Integer GetRolLastFullVisCel();
  // Turns the rolling number into the grid's own: with 2 fixed cells and rolling cell 5 first in
  // view, the answer is 7. With nothing scrolled it equals the number of fixed cells.
  Integer GetStartVisCel() const { return rolStartVisCel_ + fixedCelCount_; }

  void CheckUpdateRolCelPosArr();
  void CheckUpdateAxises();
  void RebuildRolCelPosArr();
  void UpdateVisCells();
  void UpdateLastVisCells();
  void RolCellAtPos(Int64 pos, Integer& cel, Integer& celOffset);
  Integer GetFixedCelPos(Integer index) const;
  Integer GetScrollStep() const;
  Int64 CheckRolStartVisPos(Int64 rolStartVisPos);
  Int64 SafeSetRolStartVisCel(Integer newStartCell, TScrollStepTypeEh scrollStepType);
  Integer CalcMaxStartCellFor(Integer rolFinishCell);
  void MoveCel(Integer fromIndex, Integer toIndex);
  void SwapRightToLeftPoses(Integer& pos1, Integer& pos2) const;
  // Mirrors one position inside the window's span, counted from the span's start. For a span from
  // 10 to 310 the width is 300, so position 40 becomes 260, and reflecting 260 gives 40 again. For
  // a range both ends must be reflected and then exchanged, as the start would otherwise lie after
  // the stop.
  Integer RightToLeftReflect(Integer pos) const { return winClientBoundSto_ - winClientBoundSta_ - pos; }
  void InsertRolCels(Integer startIndex, Integer amount);
  void DeleteRolCels(Integer startIndex, Integer amount);
  // The grid's layout: the zones of the axis inside the window's span, and the room a scroll bar takes.
  void LayOut(Integer winStart, Integer winStop, Integer startIndent, Integer stopIndent,
              Integer contraExtra);
  void TakeRoom(Integer size);

 private:
  // Friendship lets the grid reach the private fields without a setter, so when looking for what
  // changes a boundary or a scroll field, search the grid's methods as well as the axis's own.
  friend class TCustomGridEh;
  Integer contraCelCount_ = 0;
  // The count and the lengths of a zone are kept apart, and the getters for lengths never look at
  // the count. Both must therefore change together, and a count raised before its vector has grown
  // would let callers read past the end. The same holds for the fixed and rolling pairs.
  std::vector<Integer> contraCelLens_;
  Integer contraLen_ = 0;
  Integer contraStart_ = 0;
  Integer defaultCelLen_ = 0;
  Integer fixedBoundary_ = 0;
  Integer fixedCelCount_ = 0;
  std::vector<Integer> fixedCelLens_;
  Integer frozenCelCount_ = 0;
  Integer frozenLen_ = 0;
  // A plain back pointer without ownership. The grid holds its two axes in unique_ptr members, so
  // they go away with the grid and this pointer needs no clearing on the way.
  TCustomGridEh* grid_;
  Integer gridClientStart_ = 0, gridClientStop_ = 0;
  Integer rolCelCount_ = 0;
  std::vector<Integer> rolCelLens_;
  Integer rolLastFullVisCel_ = 0;
  Integer rolLastVisCel_ = 0;
  // Positions are 64-bit although lengths are 32-bit, because the sum outgrows an Integer long
  // before the number of rows does: 200,000,000 rows of 20 pixels end at 4,000,000,000, above the
  // limit of 2,147,483,647. Arithmetic on these values must stay in Int64 until it is known to be
  // small.
  std::vector<Int64> rolLocCelPosArr_;
  // Starts false, which suits a new axis: it has no rolling cells, so its empty position array is
  // already right.
  bool rolLocCelPosArrObsolete_ = false;
  Integer rolStartVisCel_ = 0;
  // Goes with rolStartVisCel_ as the other way of writing rolStartVisPos_. With cell starts 0, 64
  // and 128, a scroll position of 100 is cell 1 with offset 36, the way FindCelAtPos splits it.
  // The three fields must agree, as some callers read the cell and others the pixel position.
  Integer rolStartVisCelOfst_ = 0;
  Int64 rolStartVisPos_ = 0;
  Integer winClientBoundSta_ = 0, winClientBoundSto_ = 0;
};

// ---- Appearance objects ----

class TGridLineColorsEh : public TPersistent {
  // Colours are resolved at the moment of asking. A stored clDefault stands for "not set" and
  // falls back on the bright colour for lines inside the frozen and contra areas, and on the dark
  // colour for the borders of those areas and for fixed cells. Since the fallbacks call the
  // virtual getters, a descendant that overrides GetBrightColor or GetDarkColor changes all the
  // lines left unset.
  KIV_CLASS(TGridLineColorsEh, TPersistent)
 public:
  explicit TGridLineColorsEh(TCustomGridEh* grid) : grid_(grid) {}
  virtual TColor GetBrightColor() const;
  void SetBrightColor(TColor value);
  virtual TColor GetDarkColor() const;
  void SetDarkColor(TColor value);
  // The colours as set, clDefault while not set.
  TColor GetAssignedBrightColor() const { return brightColor_; }
  // Returns the stored value without a fallback, so the answer may be clDefault and is meant for
  // comparing or copying the setting. Code that draws needs GetDarkColor.
  TColor GetAssignedDarkColor() const { return darkColor_; }
  TColor GetAssignedDataHorzColor() const { return dataHorzColor_; }
  TColor GetAssignedDataVertColor() const { return dataVertColor_; }
  TColor GetDataHorzColor() const;
  void SetDataHorzColor(TColor value);
  TColor GetDataVertColor() const;
  void SetDataVertColor(TColor value);

  virtual TColor GetCellLineColor(Integer col, Integer row) const;
  virtual TColor GetFrozenRowBoundaryColor(Integer col, Integer row) const;
  virtual TColor GetHorzAreaFrozenBorderColor() const {
    // The border takes the dark colour where the lines inside the area take the bright one, which
    // sets the edge of the frozen area off from its inner grid lines.
    return Or(horzAreaFrozenBorderColor_, GetDarkColor());
  }
  virtual TColor GetContraColBoundaryColor(Integer col) const;
  virtual TColor GetFrozenColBoundaryColor(Integer col) const;
  virtual TColor GetContraRowBoundaryColor(Integer col, Integer row) const;
  virtual TColor GetVertAreaFrozenBorderColor() const {
    return Or(vertAreaFrozenBorderColor_, GetDarkColor());
  }
  // Lines inside the frozen and contra areas; a descendant's line parameters give them colours.
  virtual TColor GetHorzAreaFrozenHorzColor() const { return Or(horzAreaFrozenHorzColor_, GetBrightColor()); }
  virtual TColor GetHorzAreaFrozenVertColor() const { return Or(horzAreaFrozenVertColor_, GetBrightColor()); }
  virtual TColor GetVertAreaFrozenHorzColor() const { return Or(vertAreaFrozenHorzColor_, GetBrightColor()); }
  virtual TColor GetVertAreaFrozenVertColor() const { return Or(vertAreaFrozenVertColor_, GetBrightColor()); }
  virtual TColor GetVertAreaContraHorzColor() const { return Or(vertAreaContraHorzColor_, GetBrightColor()); }
  virtual TColor GetHorzAreaContraVertColor() const { return Or(horzAreaContraVertColor_, GetBrightColor()); }
  // Fixed cells fall back on the dark colour in both directions, unlike the inner lines of the
  // frozen and contra areas above.
  virtual TColor GetFixedVertColor() const { return Or(fixedVertColor_, GetDarkColor()); }
  virtual TColor GetFixedHorzColor() const { return Or(fixedHorzColor_, GetDarkColor()); }
  virtual TColor GetVertAreaContraVertColor() const { return Or(vertAreaContraVertColor_, GetBrightColor()); }
  virtual TColor GetHorzAreaContraHorzColor() const { return Or(horzAreaContraHorzColor_, GetBrightColor()); }
  virtual TColor GetVertAreaContraBorderColor() const {
    return Or(vertAreaContraBorderColor_, GetDarkColor());
  }
  virtual TColor GetHorzAreaContraBorderColor() const {
    return Or(horzAreaContraBorderColor_, GetDarkColor());
  }
  TCustomGridEh* GetGrid() const { return grid_; }

 protected:
  // Lets a descendant tell an unset colour from one that happens to equal the bright colour, which
  // GetVertAreaContraVertColor cannot show once the fallback has been applied.
  TColor GetAssignedVertAreaContraVertColor() const { return vertAreaContraVertColor_; }

 private:
  // With own at clDefault and a fallback of clGray the result is clGray, and with own at clRed it
  // is clRed. The fallback is an ordinary argument, so the getter that supplies it runs even when
  // own is set, and an override of that getter should stay cheap and free of side effects.
  static TColor Or(TColor own, TColor fallback) { return own == clDefault ? fallback : own; }
  TColor DefaultLineColor(bool dark) const;
  TColor brightColor_ = clDefault, darkColor_ = clDefault, dataHorzColor_ = clDefault,
         dataVertColor_ = clDefault, fixedHorzColor_ = clDefault, fixedVertColor_ = clDefault;
  TCustomGridEh* grid_;
  TColor horzAreaContraBorderColor_ = clDefault, horzAreaContraHorzColor_ = clDefault,
         horzAreaContraVertColor_ = clDefault, horzAreaFrozenBorderColor_ = clDefault,
         horzAreaFrozenHorzColor_ = clDefault, horzAreaFrozenVertColor_ = clDefault,
         vertAreaContraBorderColor_ = clDefault, vertAreaContraHorzColor_ = clDefault,
         vertAreaContraVertColor_ = clDefault, vertAreaFrozenBorderColor_ = clDefault,
         vertAreaFrozenHorzColor_ = clDefault, vertAreaFrozenVertColor_ = clDefault;
};

// Holds the indents kept free on the four sides of the grid and says how the strips share the
// corners. The setters all pass through Set, so the reaction to a change has a single place. The
// axis layout takes such indents as startIndent and stopIndent.
class TGridOutBoundaryDataEh : public TPersistent {
  KIV_CLASS(TGridOutBoundaryDataEh, TPersistent)
 public:
  explicit TGridOutBoundaryDataEh(TCustomGridEh* grid) : grid_(grid) {}
  Integer GetLeftIndent() const { return leftIndent_; }
  void SetLeftIndent(Integer v) { Set(leftIndent_, v); }
  Integer GetTopIndent() const { return topIndent_; }
  void SetTopIndent(Integer v) { Set(topIndent_, v); }
  Integer GetRightIndent() const { return rightIndent_; }
  void SetRightIndent(Integer v) { Set(rightIndent_, v); }
  Integer GetBottomIndent() const { return bottomIndent_; }
  void SetBottomIndent(Integer v) { Set(bottomIndent_, v); }
  TCornerDrawPriorityEh GetLeftTopDrawPriority() const { return leftTop_; }
  void SetLeftTopDrawPriority(TCornerDrawPriorityEh v) { Set(leftTop_, v); }
  TCornerDrawPriorityEh GetRightTopDrawPriority() const { return rightTop_; }
  void SetRightTopDrawPriority(TCornerDrawPriorityEh v) { Set(rightTop_, v); }
  TCornerDrawPriorityEh GetLeftBottomDrawPriority() const { return leftBottom_; }
  void SetLeftBottomDrawPriority(TCornerDrawPriorityEh v) { Set(leftBottom_, v); }
  TCornerDrawPriorityEh GetRightBottomDrawPriority() const { return rightBottom_; }
  void SetRightBottomDrawPriority(TCornerDrawPriorityEh v) { Set(rightBottom_, v); }
  bool GetOutBoundaryRect(TRect& rect, TGridCellBorderTypeEh side) const;
  void InvalidateOutBoundary(TGridCellBorderTypeEh side);

 private:
  // A template declared without its body, while the inline setters above use it for Integer and
  // for TCornerDrawPriorityEh. A unit that calls those setters links only if both instances exist,
  // so a setter for a field of a third type needs its instance provided as well.
  template <class T>
  void Set(T& field, T value);
  TCustomGridEh* grid_;
  Integer leftIndent_ = 0, topIndent_ = 0, rightIndent_ = 0, bottomIndent_ = 0;
  TCornerDrawPriorityEh leftTop_ = crpHorizontalDataPriorityEh, rightTop_ = crpHorizontalDataPriorityEh,
                        leftBottom_ = crpHorizontalDataPriorityEh, rightBottom_ = crpHorizontalDataPriorityEh;
};

// A plain record of a cell and a point inside it, with public fields and no reaction to changes.
// The grid gets its spots from CreateHotTrackSpot, so a descendant can extend the record. Such a
// class should extend Assign too, or its extra fields are lost when one spot is copied to another.
class TGridHotTrackSpotEh : public TPersistent {
  KIV_CLASS(TGridHotTrackSpotEh, TPersistent)
 public:
  TGridHotTrackSpotEh() = default;
  void Assign(TPersistent* source) override;
  // Cells count from 0, so -1 in Col and Row can stand for "no cell". The inner point is
  // meaningful only beside a real cell.
  Integer Col = -1, Row = -1, InCellX = 0, InCellY = 0;
};

// The grid's background picture and where it goes. It starts hidden, centred and without margins,
// and the grid asks Showing before it counts on a background.
class TGridBackgroundDataEh : public TPersistent {
  KIV_CLASS(TGridBackgroundDataEh, TPersistent)
 public:
  explicit TGridBackgroundDataEh(TCustomGridEh* grid);
  ~TGridBackgroundDataEh() override;
  TPicture* GetPicture() const { return picture_.get(); }
  // Copies the picture's contents into the object already held here. The caller keeps its own
  // picture, and a pointer got earlier from GetPicture stays good.
  void SetPicture(TPicture* value) { picture_->Assign(value); }
  bool GetVisible() const { return visible_; }
  void SetVisible(bool value);
  TImagePlacementEh GetPlacement() const { return placement_; }
  void SetPlacement(TImagePlacementEh value);
  Integer GetHorzMargin() const { return horzMargin_; }
  void SetHorzMargin(Integer value);
  Integer GetVertMargin() const { return vertMargin_; }
  void SetVertMargin(Integer value);
  // Looks at the visible setting alone, not at whether a picture has been loaded. The grid's
  // IsBackgroundShowing asks this method, so a descendant can add conditions here while GetVisible
  // goes on reporting the plain setting.
  virtual bool Showing() const { return visible_; }
  virtual TRect BoundRect() const;
  virtual void PaintBackgroundData();
  // The picture's rectangle in the bound rectangle for the placement and margins.
  TRect PictureRect(const TRect& bound) const;

 private:
  void PictureChanged(TObject* sender);
  TCustomGridEh* grid_;
  Integer horzMargin_ = 0;
  TImagePlacementEh placement_ = ipCenterCenterEh;
  Integer vertMargin_ = 0;
  std::unique_ptr<TPicture> picture_;
  bool visible_ = false;
};

// The settings of one scroll bar, not a window: the grid holds one object for each direction, and
// the control on screen is the grid's panel of the same kind. That is why sizes and visibility are
// asked here, while the bar's numbers are read from and written to the panel.
class TGridScrollBarEh : public TPersistent {
  KIV_CLASS(TGridScrollBarEh, TPersistent)
 public:
  TGridScrollBarEh(TCustomGridEh* grid, TScrollBarKind kind) : grid_(grid), kind_(kind) {}
  void Assign(TPersistent* source) override;
  virtual bool CalcScrollBarShowing();
  virtual void ScrollBarChanged();
  virtual void SmoothStepChanged() {}
  virtual Integer ActualScrollBarBoxSize();
  virtual Integer ActualSize();
  virtual bool IsKeepMaxSizeInDefault() { return false; }
  // CheckHideScrollBar asks this method, and this one asks CalcScrollBarShowing. An override of
  // either thus reaches the final decision: change CalcScrollBarShowing for the calculation, or
  // this method to answer from something else.
  virtual bool IsScrollBarShowing() { return CalcScrollBarShowing(); }
  virtual bool ScrollBarPanel() { return true; }
  bool CheckHideScrollBar() { return !IsScrollBarShowing(); }
  // The numbers of the bar inside the grid's panel of this kind.
  void GetScrollBarParams(Integer& position, Integer& min, Integer& max, Integer& pageSize) const;
  // The last two arguments stand in the opposite order to those of GetScrollBarParams: page size
  // before maximum here, maximum before page size there. All are Integers, so the compiler accepts
  // a mix-up. CalcHorzScrollBarParams and CalcVertScrollBarParams use the order of this method.
  void SetScrollBarParams(Integer position, Integer min, Integer pageSize, Integer max);
  TCustomGridEh* GetGrid() const { return grid_; }
  TScrollBarKind GetKind() const { return kind_; }
  Integer GetSize() const { return size_; }
  void SetSize(Integer value);
  bool GetSmoothStep() const { return smoothStep_; }
  void SetSmoothStep(bool value);
  bool GetTracking() const { return tracking_; }
  void SetTracking(bool value) { tracking_ = value; }
  TScrollBarVisibleModeEh GetVisibleMode() const { return visibleMode_; }
  void SetVisibleMode(TScrollBarVisibleModeEh value);
  // Tells whether the bar is allowed, not whether it is on screen. In sbAutoShowEh this is true
  // even while everything fits and no bar is shown; IsScrollBarShowing answers the other question.
  bool GetVisible() const { return visibleMode_ != sbNeverShowEh; }
  // Two values cannot carry three modes: true always selects sbAutoShowEh. Saving GetVisible of a
  // bar in sbAlwaysShowEh and setting it back later therefore leaves the bar in sbAutoShowEh, so
  // keep the mode itself when it has to be restored.
  void SetVisible(bool value) { SetVisibleMode(value ? sbAutoShowEh : sbNeverShowEh); }

 private:
  TGridScrollBarPanelControlEh* Panel() const;
  TCustomGridEh* grid_;
  TScrollBarKind kind_;
  Integer size_ = 0;
  bool smoothStep_ = false;
  bool tracking_ = true;
  TScrollBarVisibleModeEh visibleMode_ = sbAutoShowEh;
};

// Selection settings shared by many grids; one process-wide instance is every grid's default.
class TGridDrawStyleEh : public TComponent {
  KIV_CLASS(TGridDrawStyleEh, TComponent)
 public:
  explicit TGridDrawStyleEh(TComponent* owner);
  ~TGridDrawStyleEh() override;
  // Puts a grid on the list of those that share this style. Each grid added has to be taken off
  // with RemoveChangeNotification before it is destroyed or moves to another style.
  void AddChangeNotification(TCustomGridEh* grid);
  void RemoveChangeNotification(TCustomGridEh* grid);
  bool GridInChangeNotification(TCustomGridEh* grid) const;
  void Changed();
  TGridSelectionDrawStyleEh GetActualSelectionStyle() const;
  virtual bool DefaultDrawFocusFrame() const;
  virtual TGridSelectionDrawStyleEh GetDefaultActualSelectionStyle() const;
  bool IsCustomStyleActive() const;
  bool GetDrawFocusFrame() const;
  void SetDrawFocusFrame(bool value);
  bool GetDrawFocusFrameStored() const { return drawFocusFrameStored_; }
  void SetDrawFocusFrameStored(bool value);
  TGridSelectionDrawStyleEh GetSelectionStyle() const { return selectionStyle_; }
  void SetSelectionStyle(TGridSelectionDrawStyleEh value);

 private:
  bool drawFocusFrame_ = false;
  // Kept beside drawFocusFrame_ because a bool alone cannot say whether false was chosen or is
  // only the starting value.
  bool drawFocusFrameStored_ = false;
  // Plain pointers that own nothing. A grid left here after its destruction would be a dangling
  // pointer for the next walk over the list.
  std::vector<TCustomGridEh*> grids_;
  TGridSelectionDrawStyleEh selectionStyle_ = gsdsDefaultEh;
};
// The instance is shared, so a change made through this pointer is not private to one grid. For a
// single grid use its selection parameters, or give it a style object of its own through
// SetDrawStyle.
TGridDrawStyleEh* GetGridDefaultDrawStyle();

// The same choice of style and focus frame as in TGridDrawStyleEh, but for one grid, which owns
// this object. With a single grid to tell it needs no list of listeners, only the back pointer.
class TGridSelectionDrawParamsEh : public TPersistent {
  KIV_CLASS(TGridSelectionDrawParamsEh, TPersistent)
 public:
  static void Published(TPropBuilder<TGridSelectionDrawParamsEh>& p);
  explicit TGridSelectionDrawParamsEh(TCustomGridEh* grid) : grid_(grid) {}
  TGridSelectionDrawStyleEh GetActualSelectionStyle() const;
  // Virtual so that a descendant grid's parameters can bring their own default for the focus frame
  // without touching the value a user has set.
  virtual bool DefaultDrawFocusFrame() const;
  bool GetDrawFocusFrame() const;
  void SetDrawFocusFrame(bool value);
  bool GetDrawFocusFrameStored() const { return drawFocusFrameStored_; }
  void SetDrawFocusFrameStored(bool value);
  TGridSelectionDrawStyleEh GetSelectionStyle() const { return selectionStyle_; }
  void SetSelectionStyle(TGridSelectionDrawStyleEh value);
  TCustomGridEh* GetGrid() const { return grid_; }

 private:
  bool drawFocusFrame_ = false;
  bool drawFocusFrameStored_ = false;
  TCustomGridEh* grid_;
  TGridSelectionDrawStyleEh selectionStyle_ = gsdsDefaultEh;
};

// ---- The base grid ----

class TCustomGridEh : public TCustomControlEh {
  // The grid keeps no counts, lengths or scroll positions of its own: column members forward to
  // horzAxis_ and row members to vertAxis_. The axis methods are not virtual, and the grid's
  // virtual AxisCelCountChanged, AxisCelLenChanged, AxisCelMoved and AxisPositionsUpdated are
  // where a descendant hears of changes. UpdateBoundaries is the common step for the layout, to
  // which several of the notifications below lead directly.
  KIV_CLASS(TCustomGridEh, TCustomControlEh)
 public:
  explicit TCustomGridEh(TComponent* owner);
  ~TCustomGridEh() override;

  // ---- Structure ----
  TGridOptionsEh GetOptions() const { return options_; }
  void SetOptions(TGridOptionsEh value);
  Integer GetColCount() const { return horzAxis_->GetCelCount(); }
  // The total includes the fixed columns but not the contra ones, so with 2 fixed columns a value
  // of 12 asks the axis for 10 rolling columns. The fixed count is read at the time of the call:
  // set it first, and pass at least that many columns, as a smaller value hands the axis a
  // negative count.
  void SetColCount(Integer value) { horzAxis_->SetRolCelCount(value - horzAxis_->GetFixedCelCount()); }
  Integer GetRowCount() const { return vertAxis_->GetCelCount(); }
  // Works like SetColCount, on the other axis: with 1 fixed row, a value of 101 leaves 100 rolling
  // rows.
  void SetRowCount(Integer value) { vertAxis_->SetRolCelCount(value - vertAxis_->GetFixedCelCount()); }
  Integer GetFixedColCount() const { return horzAxis_->GetFixedCelCount(); }
  void SetFixedColCount(Integer value) { horzAxis_->SetFixedCelCount(value); }
  Integer GetFixedRowCount() const { return vertAxis_->GetFixedCelCount(); }
  void SetFixedRowCount(Integer value) { vertAxis_->SetFixedCelCount(value); }
  Integer GetContraColCount() const { return horzAxis_->GetContraCelCount(); }
  void SetContraColCount(Integer value) { horzAxis_->SetContraCelCount(value); }
  Integer GetContraRowCount() const { return vertAxis_->GetContraCelCount(); }
  void SetContraRowCount(Integer value) { vertAxis_->SetContraCelCount(value); }
  Integer GetFrozenColCount() const { return horzAxis_->GetFrozenCelCount(); }
  void SetFrozenColCount(Integer value) { horzAxis_->SetFrozenCelCount(value); }
  Integer GetFrozenRowCount() const { return vertAxis_->GetFrozenCelCount(); }
  void SetFrozenRowCount(Integer value) { vertAxis_->SetFrozenCelCount(value); }
  Integer GetFullColCount() const { return horzAxis_->GetFullCelCount(); }
  Integer GetFullRowCount() const { return vertAxis_->GetFullCelCount(); }
  Integer GetColWidths(Integer index) const { return horzAxis_->GetCelLens(index); }
  void SetColWidths(Integer index, Integer value) { horzAxis_->SetCelLens(index, value); }
  Integer GetRowHeights(Integer index) const { return vertAxis_->GetCelLens(index); }
  void SetRowHeights(Integer index, Integer value) { vertAxis_->SetCelLens(index, value); }
  // Rows [from, to) get one height; only those of another height are set, as SetRowHeights would.
  void SetRowHeightsAlike(Integer from, Integer to, Integer value);
  Integer GetDefaultColWidth() const { return horzAxis_->GetDefaultCelLen(); }
  void SetDefaultColWidth(Integer value) { horzAxis_->SetDefaultCelLen(value); }
  Integer GetDefaultRowHeight() const { return vertAxis_->GetDefaultCelLen(); }
  void SetDefaultRowHeight(Integer value) { vertAxis_->SetDefaultCelLen(value); }
  Integer GetCol() const { return curCell_.X; }
  void SetCol(Integer value);
  Integer GetRow() const { return curCell_.Y; }
  void SetRow(Integer value);
  Int64 GetLeftPos() const { return horzAxis_->GetRolStartVisPos(); }
  Int64 GetTopPos() const { return vertAxis_->GetRolStartVisPos(); }
  void SetLeftPos(Int64 value);
  void SetTopPos(Int64 value);
  // Numbered with the fixed columns included, so an unscrolled grid with 1 fixed column answers 1
  // and not 0. The column may be partly scrolled away; GetLeftColOffset gives the pixels hidden.
  Integer GetLeftCol() const { return horzAxis_->GetStartVisCel(); }
  void SetLeftCol(Integer value);
  Integer GetTopRow() const { return vertAxis_->GetStartVisCel(); }
  void SetTopRow(Integer value);
  Integer GetLeftColOffset() const { return horzAxis_->GetRolStartVisCelOfst(); }
  // Adds the fixed columns to the axis's rolling number, which makes the result comparable with
  // GetCol and GetLeftCol.
  Integer GetLastFullVisibleCol() { return horzAxis_->GetRolLastFullVisCel() + GetFixedColCount(); }
  Integer GetLastFullVisibleRow() { return vertAxis_->GetRolLastFullVisCel() + GetFixedRowCount(); }
  // Both ends are rolling numbers, so the fixed columns are not counted. With rolling column 3
  // first and 7 the last one fully in view the result is 5, and a column cut off at the far edge
  // is left out.
  Integer GetVisibleColCount() {
    return horzAxis_->GetRolLastFullVisCel() - horzAxis_->GetRolStartVisCel() + 1;
  }
  Integer GetVisibleRowCount() {
    return vertAxis_->GetRolLastFullVisCel() - vertAxis_->GetRolStartVisCel() + 1;
  }
  Integer GetGridClientWidth() { return horzAxis_->GetGridClientLen(); }
  Integer GetGridClientHeight() { return vertAxis_->GetGridClientLen(); }
  Integer GetGridLineWidth() const { return gridLineWidth_; }
  void SetGridLineWidth(Integer value);
  TColor GetFixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor value);
  bool GetFlat() const { return flat_; }
  // Lines of fixed cells turn grey on a flat grid; a descendant hears of the change.
  void SetFlat(bool value);
  void UpdateFixedLineColor();
  virtual void FlatChanged() {}
  TColor GetFixedLineColor() const { return fixedLineColor_; }
  TBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle value);
  bool GetEditorMode() const { return editorMode_; }
  void SetEditorMode(bool value);
  GridsEh::TInplaceEdit* GetInplaceEditor() const { return inplaceEdit_; }
  TGridScrollBarEh* GetHorzScrollBar() const { return horzScrollBar_.get(); }
  // Copies the settings into the grid's own object. The argument stays the caller's, and the
  // object returned by GetHorzScrollBar remains the same one.
  void SetHorzScrollBar(TGridScrollBarEh* value) { horzScrollBar_->Assign(value); }
  TGridScrollBarEh* GetVertScrollBar() const { return vertScrollBar_.get(); }
  void SetVertScrollBar(TGridScrollBarEh* value) { vertScrollBar_->Assign(value); }
  TGridSelectionDrawParamsEh* GetSelectionDrawParams() const { return selectionDrawParams_.get(); }
  TGridLineColorsEh* GetGridLineColors() const { return gridLineColors_.get(); }
  TGridOutBoundaryDataEh* GetOutBoundaryData() const { return outBoundaryData_.get(); }
  TGridBackgroundDataEh* GetBackgroundData() const { return backgroundData_.get(); }
  TGridDrawStyleEh* GetDrawStyle() const { return drawStyle_; }
  void SetDrawStyle(TGridDrawStyleEh* style);
  bool GetSizeGripAlwaysShow() const { return sizeGripAlwaysShow_; }
  void SetSizeGripAlwaysShow(bool value);
  TSizeGripPosition GetSizeGripPostion() const { return sizeGripPostion_; }
  void SetSizeGripPostion(TSizeGripPosition value);
  bool GetBufferedPaint() const { return bufferedPaint_; }
  // Takes effect with the next painting; the call does not ask for one.
  void SetBufferedPaint(bool value) { bufferedPaint_ = value; }
  bool GetCanvasRightToLeftReflected() const { return canvasRightToLeftReflected_; }
  // Right to left a text stands at its cell's mirrored edge, as a text drawn on the mirrored canvas
  // does; grids whose texts keep their side of the cell leave this off.
  bool GetReflectCellTextAlignment() const { return reflectCellTextAlignment_; }
  // Stores the choice without repainting, so a grid already on screen needs an Invalidate before
  // its texts move.
  void SetReflectCellTextAlignment(bool value) { reflectCellTextAlignment_ = value; }
  // The alignment WriteCellText writes a text with: left and right exchanged while the canvas is
  // mirrored, when the grid reflects its texts.
  TAlignment CellTextAlignment(TAlignment alignment) const;
  // Runs draw on the canvas unmirrored, with the rectangle where the mirrored canvas shows it: text and
  // marks over it keep their reading direction at their mirrored place.
  void DrawUnmirrored(TCanvas* canvas, const TRect& rect, const std::function<void(const TRect&)>& draw);
  bool GetSaveCellExtents() const { return saveCellExtents_; }
  void SetSaveCellExtents(bool value) { saveCellExtents_ = value; }
  TGridStateEh GetGridState() const { return gridState_; }
  TGridCoord GetAnchorCell() const { return anchorCell_; }
  TGridCoord GetHotTrackCell() const { return hotTrackCell_; }
  TGridAxisDataEh* GetHorzAxis() const { return horzAxis_.get(); }
  TGridAxisDataEh* GetVertAxis() const { return vertAxis_.get(); }
  TGridScrollBarPanelControlEh* GetHorzScrollBarPanelControl() const { return horzScrollBarPanelControl_; }
  TGridScrollBarPanelControlEh* GetVertScrollBarPanelControl() const { return vertScrollBarPanelControl_; }
  TSizeGripPanelEh* GetCornerScrollBarPanelControl() const { return cornerScrollBarPanelControl_; }
  TTimer* GetGridTimer() const { return gridTimer_; }
  Integer GetScrollBarSize() const { return scrollBarSize_; }

  Integer VertLineWidth() const;
  Integer HorzLineWidth() const;
  bool IsLinesVisible(bool horz) const;
  TColor GetInternalColor() const { return internalColor_; }
  TColor GetInternalFixedColor() const { return internalFixedColor_; }
  TColor GetInternalFixedFontColor() const { return internalFixedFontColor_; }

  // ---- Coordinates and rectangles ----
  TGridCoord CalcCoordFromPoint(Integer x, Integer y);
  Integer ContraLineWidth(bool horz) const;
  virtual TGridCoord MouseCoord(Integer x, Integer y);
  TRect BoxRect(TGridRect gridRect, bool reflectRightToLeft = true, bool clip = true);
  TRect CellRect(Integer col, Integer row, bool reflectRightToLeft = true);
  TRect CellRectUnclipped(Integer col, Integer row);
  TRect BoxRectUnclipped(TGridRect gridRect);
  Int64 CalcColRangeWidth(Integer index, Integer count);
  Int64 CalcRowRangeHeight(Integer index, Integer count);
  // Built anew from the current cell and the anchor, so there is no stored selection to keep in
  // step. While the two are the same cell the selection is that one cell, and HasRangeSelection is
  // false.
  TGridRect GetSelection() const { return GridRect(curCell_, anchorCell_); }

  // ---- Layout and scrolling ----
  void BeginBoundariesUpdate() { ++boundariesUpdateCount_; }
  // Only lowers the counter: the layout held back meanwhile is not made up for here, so whoever
  // ends the last level must call UpdateBoundaries if it is needed. Calls nest, and after two
  // begins and one end IsBoundariesUpdating is still true. Nothing stops the counter at zero, so
  // each end needs its begin, also when an exception leaves the block.
  void EndBoundariesUpdate() { --boundariesUpdateCount_; }
  bool IsBoundariesUpdating() const { return boundariesUpdateCount_ > 0; }
  // Locks nest by counting, and painting counts as locked until the last one is gone. Neither call
  // repaints, so the grid has to be invalidated after the final unlock if something changed in
  // between.
  void LockPaint() { ++lockPaint_; }
  void UnlockPaint() {
    // Stops at zero, unlike the counter for boundary updates, so a surplus unlock does not cancel
    // a later lock.
    if (lockPaint_ > 0) --lockPaint_;
  }
  bool IsPaintLocked() const { return lockPaint_ > 0; }
  bool AxesPositionsValid() const;
  virtual void ScrollBarScroll(Integer kind, Integer scrollCode, bool fromScrollBar, Integer pos);
  void AxisScrollPosChanged(TGridAxisDataEh* axis, Int64 oldPos);

  // ---- Editing and focus ----
  virtual void ShowEditor();
  virtual void HideEditor();
  void ShowEditorWithChar(Char ch);
  void HideInplaceEdit();
  virtual void UpdateEdit();
  virtual void UpdateText();
  virtual void InvalidateEditor();
  virtual bool CanEditShow();
  // A flag for the whole grid, true at first. To make single cells unchangeable, override this and
  // decide from the current cell, or have GetEditLimit report the cell as read-only.
  virtual bool CanEditModify() { return canEditModify_; }
  // Lets all characters through. A descendant that restricts a cell, to digits for example, should
  // remember that control characters such as Backspace may be among the keys it is asked about.
  virtual bool CanEditAcceptKey(Char /*key*/) { return true; }
  virtual bool EditorForwardsKey(Word key, TShiftState shift);
  virtual TRect GetEditorRect(Integer col, Integer row);
  virtual String GetEditMask(Integer /*col*/, Integer /*row*/) { return String(); }
  virtual String GetEditText(Integer /*col*/, Integer /*row*/) { return String(); }
  // Zero sets no limit, as with the maximum length of a standard edit. A descendant can answer -1
  // to mark the cell as read-only, a value that the inner edit keeps as a separate flag.
  virtual Integer GetEditLimit() { return 0; }
  // The base grid has no store for cell texts and drops the value. A descendant that allows
  // editing must override this together with GetEditText, or the text typed is gone when the
  // editor closes.
  virtual void SetEditText(Integer /*col*/, Integer /*row*/, const String& /*value*/) {}
  bool CanFocus() const override;
  bool Focused() const override;
  bool IsActiveControl() const;
  virtual bool ContainsFocus() const;
  virtual bool TryFocusGrid();
  void FocusControlInternally(TWinControl* control);
  bool GetInternalFocusResetting() const { return internalFocusResetting_; }
  void SetInternalFocusResetting(bool value) { internalFocusResetting_ = value; }

  // ---- Moving and deleting ----
  void MoveColumn(Integer fromIndex, Integer toIndex) { horzAxis_->MoveCel(fromIndex, toIndex); }
  void MoveRow(Integer fromIndex, Integer toIndex) { vertAxis_->MoveCel(fromIndex, toIndex); }
  virtual void DeleteColumn(Integer index);
  virtual void DeleteRow(Integer index);

  // ---- Invalidation ----
  virtual void InvalidateRect(TGridRect gridRect);
  // Both corners of a TGridRect are part of it, so repeating the cell gives a block of exactly
  // one. The call ends in the virtual InvalidateRect, where a descendant sees single cells as well
  // as blocks.
  void InvalidateCell(Integer col, Integer row) { InvalidateRect({col, row, col, row}); }
  void InvalidateCol(Integer col);
  void InvalidateRow(Integer row);
  void InvalidateGrid() { Invalidate(); }

  // ---- Axis notifications ----
  virtual void AxisCelCountChanged(TGridAxisDataEh* axis);
  virtual void AxisCelLenChanged(TGridAxisDataEh* axis, Integer index, Integer oldLen);
  virtual void AxisCelMoved(TGridAxisDataEh* axis, Integer fromIndex, Integer toIndex);
  // New cell positions can move the end of what fits in the window, so the layout is worked out
  // again and not merely repainted.
  virtual void AxisPositionsUpdated() { UpdateBoundaries(); }
  virtual void CheckUpdateAxes();
  virtual void UpdateBoundaries();
  // A style changes how cells look but not how much room they take, so repainting is enough. The
  // two notifications below concern indents and bar sizes, which take room from the cells, and
  // therefore recompute the boundaries.
  virtual void DrawStyleChanged() { Invalidate(); }
  virtual void OutBoundaryDataChanged() { UpdateBoundaries(); }
  virtual void ScrollBarSizeChanged(TGridScrollBarEh* /*bar*/) { UpdateBoundaries(); }
  virtual void UpdateScrollBars();
  // All four results come back by reference, in the order that SetScrollBarParams expects and not
  // in that of GetScrollBarParams. An override has to set them all.
  virtual void CalcHorzScrollBarParams(Integer& position, Integer& min, Integer& pageSize, Integer& max);
  virtual void CalcVertScrollBarParams(Integer& position, Integer& min, Integer& pageSize, Integer& max);
  // The 64-bit thumb of an axis scaled onto the 32-bit bar, and back.
  Integer AxisPosToBar(TGridAxisDataEh* axis, Int64 pos);
  Int64 BarPosToAxis(TGridAxisDataEh* axis, Integer barPos);
  virtual bool IsDrawFocusFrame();
  virtual TGridSelectionDrawStyleEh DrawStyleSelectionStyle();
  virtual void MoveCurCell(Integer col, Integer row, bool scrollHorz, bool scrollVert);
  // GetSelection spans the current cell and the anchor, so moving the cell while the anchor stays
  // is what stretches a range, and moving both together collapses it to one cell.
  virtual void FocusCell(Integer col, Integer row, bool moveAnchor);
  virtual void SetAnchorCell(Integer col, Integer row, bool show);
  virtual void ScrollCellIntoView(TGridCoord cell, bool horz, bool vert);
  virtual void ClampCellCoord(Integer& col, Integer& row);
  virtual void CheckCoordInGrid(TGridCoord& coord);
  bool HasRangeSelection() const { return !(curCell_ == anchorCell_); }
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  // Adds nothing to the inherited handling. Standing in the public section, it lets other objects
  // hand a key to the grid directly, and the wheel and double-click overrides below do the same
  // for the mouse.
  void KeyUp(Word& key, TShiftState shift) override { inherited::KeyUp(key, shift); }
  bool DoMouseWheelDown(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheelUp(TShiftState shift, TPoint mousePos) override;
  bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) override {
    return inherited::DoMouseWheel(shift, wheelDelta, mousePos);
  }
  void DblClick() override { inherited::DblClick(); }
  // A public way to the protected CancelMode. The call is virtual, so it runs the descendant's
  // version.
  void CancelModeForTests() { CancelMode(); }

  TGridEhCellMouseEvent OnCellMouseClick;
  TGridEhCellMouseEvent OnCellMouseDown;

 protected:
  // The axis and the editor host may call the protected notifications and hooks. Friendship is not
  // inherited, so a class derived from either of them has no such access of its own.
  friend class TGridAxisDataEh;
  friend class GridsEh::TInplaceEdit;

  // ---- Factories ----
  virtual TGridBackgroundDataEh* CreateBackgroundData();
  virtual GridsEh::TInplaceEdit* CreateEditor();
  virtual TGridLineColorsEh* CreateGridLineColors();
  // A descendant's constructor makes its own line colours: the base's constructor could not ask it.
  void RecreateGridLineColors() { gridLineColors_.reset(CreateGridLineColors()); }
  // The new object is created before the old one is deleted, so a factory that throws leaves the
  // old one in place. Pointers taken earlier from GetBackgroundData dangle afterwards, and
  // settings made on the old object are gone, which is why this belongs in a constructor, ahead of
  // other setup.
  void RecreateBackgroundData() { backgroundData_.reset(CreateBackgroundData()); }
  // The same for the scroll-bar settings, which the base's constructor made as its own kind.
  void RecreateScrollBars() {
    // Both bars are replaced by fresh objects, so modes, sizes and smooth scrolling set before
    // this call are lost. Call it first and configure the bars afterwards.
    horzScrollBar_.reset(CreateScrollBar(sbHorizontal));
    vertScrollBar_.reset(CreateScrollBar(sbVertical));
  }
  virtual TGridScrollBarPanelControlEh* CreateHorzScrollBarPanel();
  virtual TGridScrollBarPanelControlEh* CreateVertScrollBarPanel();
  virtual TSizeGripPanelEh* CreateSizeGripPanel();
  virtual TGridHotTrackSpotEh* CreateHotTrackSpot();
  // The result goes into a unique_ptr, which takes ownership. An override must therefore return a
  // newly allocated object on each call and never a shared one. The other factories for settings
  // objects follow the same rule.
  virtual TGridScrollBarEh* CreateScrollBar(TScrollBarKind kind);

  // ---- Painting ----
  void Paint() override;
  void WndProc(TMessage& message) override;
  virtual void DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect);
  // A cell's line of one colour: while an area's cells are drawn, a deferrable line waits to be filled
  // with the area's other lines in one go when the area is done; any other is filled at once. A line
  // defers only where nothing drawn after it in the area covers it.
  void FillCellLine(const TRect& rect, TColor color, bool deferrable);
  // The rectangle is passed by reference, while DrawCellContent takes it as a constant. An
  // override can thus take the pixels of its lines off the rectangle, and what it leaves there is
  // what its caller goes on with.
  virtual void DrawCellBorders(Integer col, Integer row, TGridCellBorderTypesEh borders, TGridDrawState state,
                               TRect& rect);
  virtual void DrawCellContent(Integer col, Integer row, TGridDrawState state, const TRect& rect);
  virtual void GetCellBorderParams(Integer col, Integer row, bool& joinCorner, TColor& color, bool& isDraw,
                                   TGridCellBorderTypeEh borderType);
  bool IsCellBorderVisible(Integer col, Integer row, TGridCellBorderTypeEh borderType);
  virtual void DrawEmptySpace(Integer col, Integer row, const TRect& rect);
  virtual void DrawOutBoundaryData();
  virtual void DrawTopOutBoundary(const TRect& rect);
  virtual void DrawLeftOutBoundary(const TRect& rect);
  virtual void DrawBottomOutBoundary(const TRect& rect);
  virtual void DrawRightOutBoundary(const TRect& rect);
  virtual bool IsThemedSelectionCell(TGridDrawState state);
  virtual void DrawThemedCellSelection(Integer col, Integer row, TGridDrawState state, const TRect& rect);
  virtual void UpdateInternalColors();
  virtual void DrawFocusFrame(const TRect& rect);
  void ChangeCanvasOrientation(TCanvas* canvas, bool rightToLeft);
  // Mirrored, the text is written at its mirrored place, its alignment reflected when the grid asks.
  void WriteCellText(TCanvas* canvas, TRect rect, bool fillRect, Integer dx, Integer dy, const String& text,
                     TAlignment alignment, TTextLayout layout, bool multiLine, bool endEllipsis,
                     Integer leftMarg, Integer rightMarg);
  void GridPolyline(TCanvas* canvas, std::vector<TPoint> points);
  // Fills a line's rectangle with a vertical gradient from color1 at the top to color2 at the bottom.
  void DrawCellLineRect(TCanvas* canvas, const TRect& rect, TColor color1, TColor color2);
  void DrawLineByFill(Integer x1, Integer y1, Integer x2, Integer y2, Integer width);
  virtual void PaintSizingLine();

  // ---- Layout and scrolling ----
  virtual void ClampScrollPositions(bool horzAlign, bool vertAlign);
  virtual void HorzScroll(Integer scrollCode, Integer pos);
  virtual void VertScroll(Integer scrollCode, Integer pos);
  virtual void ScrollPosChanged(Int64 oldLeftPos, Int64 oldTopPos);
  virtual void Scrolled() {}
  virtual void UpdateScrollBarPanels();
  virtual void ScrollBarPanelsChanged() {}
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual void TimedScroll(TObject* sender);
  virtual void SetTimerActive(bool active, Integer interval);
  virtual Integer VertScrollStep();
  // A separate method so that a descendant can give the wheel its own step without changing the
  // one used for other vertical scrolling.
  virtual Integer WheelScrollStep() { return VertScrollStep(); }
  // Reads the setting of the horizontal bar. A descendant can override it to force scrolling by
  // pixels or by whole cells whatever the setting says.
  virtual bool IsSmoothHorzScroll() { return horzScrollBar_->GetSmoothStep(); }
  virtual bool IsSmoothVertScroll() { return vertScrollBar_->GetSmoothStep(); }
  virtual bool IsBackgroundShowing() { return backgroundData_->Showing(); }
  void Resize() override;
  void Loaded() override;
  void CreateParams(TCreateParams& params) override;
  void DefineProperties(TFiler* filer) override;

  // ---- Keyboard, mouse, selection ----
  virtual bool CanSelectCell(Integer /*col*/, Integer /*row*/) { return true; }
  virtual void NextSelectableCell(Integer curCol, Integer curRow, Integer newCol, Integer newRow,
                                  TGridCoord& result);
  virtual bool IsTabStopCol(Integer /*col*/) { return true; }
  virtual void ShiftAnchorCell(Integer flags);
  virtual void SelectionChanged(TGridRect oldSelection);
  virtual void CurrentCellMoved(TGridCoord /*oldCurrent*/) {}
  virtual void CellMouseDown(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                             TPoint gridMousePos, TPoint cellMousePos);
  virtual void CellMouseClick(TGridCoord cell, TMouseButton button, TShiftState shift, const TRect& cellRect,
                              TPoint gridMousePos, TPoint cellMousePos);
  // Empty in the base, as is the click version below. They give a descendant a place for the
  // built-in reaction to a cell, apart from CellMouseDown and CellMouseClick.
  virtual void DefaultCellMouseDown(TGridCoord, TMouseButton, TShiftState, const TRect&, TPoint, TPoint) {}
  virtual void DefaultCellMouseClick(TGridCoord, TMouseButton, TShiftState, const TRect&, TPoint, TPoint) {}
  virtual bool CanProcessCellClick(const TWMMouse& message);
  // Whether a double click in a cell stays one; false delivers it as a plain press of the button (a
  // descendant's tree area or check box wants two presses, not a double click).
  virtual bool CellMouseDblClick(TGridCoord /*cell*/, TMouseButton /*button*/, TPoint /*cellMousePos*/,
                                 TPoint /*gridMousePos*/, TShiftState /*shift*/) {
    return true;
  }
  // Asks CellMouseDblClick for the cell under a double-click message; true outside the cells.
  virtual bool HandleCellDblClick(const TWMMouse& message);
  virtual TCursor CalcCursorAt(TPoint point);
  // No cell takes part in hot tracking until a descendant says so, which spares a plain grid the
  // repainting as the mouse moves.
  virtual bool IsHotTrackCell(Integer /*col*/, Integer /*row*/) { return false; }
  virtual void CalcHotTrackInfoAt(TGridHotTrackSpotEh* spot, Integer x, Integer y);
  virtual bool HotTrackSpotsEqual(TGridHotTrackSpotEh* a, TGridHotTrackSpotEh* b);
  virtual void InvalidateHotTrackCell(TGridHotTrackSpotEh* spot);
  virtual void UpdateHotTrackInfo(Integer x, Integer y);
  virtual void CancelMode();
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void DoExit() override;

  // ---- Sizing and moving ----
  virtual void CalcSizingState(Integer x, Integer y, Integer& sizingOfs, Integer& sizingPos,
                               Integer& sizingIndex, TGridStateEh& state);
  virtual TGridStateEh SizingStateAtPos(Integer x, Integer y);
  // Derived from SizingStateAtPos, so an override of that method is enough to change both the
  // sizing and this answer.
  virtual bool IsSizingSpotAt(Integer x, Integer y) { return SizingStateAtPos(x, y) != gsNormalEh; }
  virtual bool FixedColsSizingAllowed() { return false; }
  virtual bool FixedRowsSizingAllowed() { return false; }
  virtual void InitSizingLinePos();
  virtual void DrawSizingLine();
  virtual void GetSizingLineBounds(Integer& start, Integer& stop);
  Integer CalcSizingCelLen(TGridAxisDataEh* axis);
  // A virtual step between sizing and the axis. A descendant can adjust or refuse a new width
  // here, while direct calls of SetColWidths keep their plain meaning.
  virtual void ChangeColWidth(Integer index, Integer width) { SetColWidths(index, width); }
  virtual void ChangeRowHeight(Integer index, Integer height) { SetRowHeights(index, height); }
  // Origin and destination come by reference in this and the following drag hooks, so an override
  // can redirect a move as well as answer for it. The base versions leave both numbers alone and
  // answer true.
  virtual bool IsColumnSelected(Integer& /*origin*/, Integer& /*destination*/, TPoint /*mousePt*/) {
    return true;
  }
  virtual bool BeginRowDrag(Integer& /*origin*/, Integer& /*destination*/, TPoint /*mousePt*/) {
    return true;
  }
  virtual bool CheckColumnDrag(Integer& /*origin*/, Integer& /*destination*/, TPoint /*mousePt*/) {
    return true;
  }
  virtual bool CheckRowDrag(Integer& /*origin*/, Integer& /*destination*/, TPoint /*mousePt*/) {
    return true;
  }
  virtual bool CheckMoveTarget(Integer origin, Integer& target, TPoint mousePt);
  virtual bool EndRowDrag(Integer& /*origin*/, Integer& /*destination*/, TPoint /*mousePt*/) { return true; }
  virtual void BeginColMoving(Integer index, Integer x, Integer y);
  virtual void BeginRowMoving(Integer index);
  void UpdateMoveTarget(Integer pos, Integer cellIndex, TPoint mousePt, bool isVert, TGridAxisDataEh* axis);
  virtual void DrawMoveLine();
  virtual void HideMoveLine();
  virtual void ColMoved(Integer fromIndex, Integer toIndex);
  virtual void RowMoved(Integer /*fromIndex*/, Integer /*toIndex*/) {}

  TRect winClientBoundary_;
  GridsEh::TInplaceEdit* inplaceEdit_ = nullptr;
  // Cells count from 0, so -1 in both means that the editor belongs to no cell. Kept apart from
  // curCell_, they still name the edited cell while the current cell is already moving on.
  Integer inplaceCol_ = -1, inplaceRow_ = -1;
  TGridCoord curCell_{1, 1};
  // Starts equal to curCell_, so a new grid has no range selection. Code that sets curCell_
  // directly and leaves this alone creates a range.
  TGridCoord anchorCell_{1, 1};
  TGridStateEh gridState_ = gsNormalEh;
  TGridCoord hotTrackCell_{-1, -1};
  TPoint hotTrackInCellPos_{-1, -1};
  TColor internalColor_ = clWindow, internalFixedColor_ = clBtnFace, internalFixedFontColor_ = clWindowText,
         internalFontColor_ = clWindowText;
  TGridCoord mouseDownCell_{-1, -1};
  bool mouseInControl_ = false;
  Integer moveFromIndex_ = -1, moveToIndex_ = -1, moveFromCellOriginDistance_ = 0;
  TPoint mouseMovePos_;
  bool movePosRightSite_ = false;
  // Two objects, so that CalcHotTrackInfoAt can fill one while the other still holds the previous
  // spot. HotTrackSpotsEqual then has both to compare, and the cell left behind can still be
  // invalidated.
  std::unique_ptr<TGridHotTrackSpotEh> newHotTrackSpot_, oldHotTrackSpot_;
  Integer sizingIndex_ = -1, sizingPos_ = 0, sizingOfs_ = 0;
  Integer drawenSizingPos1_ = -1, drawenSizingPos2_ = -1;
  bool internalFocusResetting_ = false;
  bool focused_ = false;
  TPoint hitTest_;
  TPoint panPoint_;

 private:
  // The order of the arguments is easy to get wrong: the column limit comes long before the row
  // limit, stops come before starts, and Y comes before X. Nearly all are Integers, so the
  // compiler will not report two that were exchanged.
  void DrawCells(Integer startCol, Integer startRow, Integer colLimit, TGridDrawState state, Integer stopY,
                 Integer stopX, Integer startY, Integer startX, Integer rowLimit);
  // Here too the stop stands before the start, and the starting index comes last, after the limit.
  void DrawBoundaryLines(TGridCellBorderTypeEh side, bool singlePoint, Integer col, Integer stop,
                         Integer start, Integer pos, Integer limit, Integer startIndex);
  void PaintCellAreas();
  void PaintEmptySpace();
  HRGN SelectAreaClip(TRect rect);
  // Reading and writing must agree on the number, order and kind of the values, because a custom
  // property in a form stream carries no names for its parts. A change to WriteColWidths needs the
  // same change here, and it makes streams saved earlier unreadable unless the old layout is still
  // accepted.
  void ReadColWidths(TReader* reader);
  void WriteColWidths(TWriter* writer);
  void ReadRowHeights(TReader* reader);
  void WriteRowHeights(TWriter* writer);
  void ApplyScrollBarRoom();
  void ScrollAxisByCode(TGridAxisDataEh* axis, TGridScrollBarEh* bar, Integer scrollCode, Integer pos,
                        bool horz);
  Integer PageDownRow();
  Integer PageUpRow();
  void SelectingMouseMove(Integer x, Integer y);
  void FireCellMouse(TWMMouse& message, TMouseButton button, bool isDown, bool isDouble);
  bool FindSizingSpot(TGridAxisDataEh* axis, Integer pos, Integer width, bool allFixed, Integer& sizingOfs,
                      Integer& sizingPos, Integer& sizingIndex);
  void InvalidateSizingLine(Integer pos);
  void ColumnAutoScrollInterval(Int64 oldLeftPos);

  std::unique_ptr<TGridBackgroundDataEh> backgroundData_;
  TBorderStyle borderStyle_ = bsSingle;
  bool bufferedPaint_ = false;
  bool canEditModify_ = true;
  bool canvasRightToLeftReflected_ = false;
  bool reflectCellTextAlignment_ = false;
  TSizeGripPanelEh* cornerScrollBarPanelControl_ = nullptr;
  TGridDrawStyleEh* drawStyle_ = nullptr;
  bool editorMode_ = false;
  TSizeGripPanelEh* extraSizeGripControl_ = nullptr;
  TColor fixedColor_ = clBtnFace;
  bool flat_ = false;
  // Owned here and replaced as a whole by RecreateGridLineColors. Keep the pointer from
  // GetGridLineColors for a moment only and ask again later.
  std::unique_ptr<TGridLineColorsEh> gridLineColors_;
  Integer gridLineWidth_ = 1;
  std::unique_ptr<TGridAxisDataEh> horzAxis_;
  std::unique_ptr<TGridScrollBarEh> horzScrollBar_;
  bool horzScrollBarIsShowing_ = false;
  TGridScrollBarPanelControlEh* horzScrollBarPanelControl_ = nullptr;
  TGridOptionsEh options_;
  Integer scrollBarSize_ = 16;
  std::unique_ptr<TGridSelectionDrawParamsEh> selectionDrawParams_;
  bool sizeGripAlwaysShow_ = false;
  TSizeGripPosition sizeGripPostion_ = sgpBottomRight;
  std::unique_ptr<TGridAxisDataEh> vertAxis_;
  std::unique_ptr<TGridScrollBarEh> vertScrollBar_;
  bool vertScrollBarIsShowing_ = false;
  TGridScrollBarPanelControlEh* vertScrollBarPanelControl_ = nullptr;
  std::unique_ptr<TGridOutBoundaryDataEh> outBoundaryData_;
  Integer boundariesUpdateCount_ = 0;
  TGridOptionsEh designOptionsBoost_;
  TColor fixedLineColor_ = clBlack;
  TTimer* gridTimer_ = nullptr;
  // A count and not a flag, so that a method which locks painting can call another that does the
  // same without being unlocked early.
  Integer lockPaint_ = 0;
  bool saveCellExtents_ = false;
  TGridSelectionDrawStyleEh paintSelectionStyle_ = gsdsClassicEh;
  TGridRect paintSelection_;
  // The lines that FillCellLine has put off. They have to be filled and the list emptied before
  // anything of a later area is drawn, since a line filled too late would lie over that drawing.
  std::vector<TSolidRect> cellLines_;
  // While this is false even a deferrable line is filled at once, so cells drawn outside the
  // painting of an area do not leave lines waiting in the list.
  bool gatherCellLines_ = false;
};

// The default options of a new grid.
TGridOptionsEh DefaultGridOptionsEh();

// ---- In-place cell editor host ----

namespace GridsEh {

// Declared ahead because the two classes point at each other: the host holds its inner edit, and
// the inner edit its host. The host comes first since the inline GetGrid of the inner edit calls a
// method of it.
class TInplaceEditCoreControl;

// A borderless control over the current cell that hosts the inner masked edit; the host owns the
// geometry, visibility and focus transfer, the inner edit the text and keys.
class TInplaceEdit : public TCustomControl {
  KIV_CLASS(TInplaceEdit, TCustomControl)
 public:
  explicit TInplaceEdit(TComponent* owner);
  ~TInplaceEdit() override;

  TCustomGridEh* GetGrid() const { return grid_; }
  // Stores the pointer only. The control is not moved, shown or filled with a cell's text by this
  // call.
  void SetGrid(TCustomGridEh* grid) { grid_ = grid; }
  TInplaceEditCoreControl* GetEditCoreControl() const { return editCoreControl_; }
  String GetText() const;
  void SetText(const String& value);
  String GetEditText() const;
  Integer GetMaxLength() const;
  void SetMaxLength(Integer value);
  bool GetReadOnly() const;
  void SetReadOnly(bool value);
  Integer GetSelStart() const;
  void SetSelStart(Integer value);
  Integer GetSelLength() const;
  void SetSelLength(Integer value);
  String GetEditMask() const;
  void SetEditMask(const String& value);
  bool GetModified() const;
  bool GetIsMasked() const;
  bool GetAutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  Cardinal GetClickTime() const { return clickTime_; }
  void SetClickTime(Cardinal value) { clickTime_ = value; }
  // The text the cell had when it was loaded; Esc puts it back.
  const String& GetLoadedText() const { return loadedText_; }

  bool Visible() const;
  bool Focused() const override;
  // Does nothing, so a selection in the inner edit stays as it is; use SetSelLength or SetSel to
  // change it.
  void Deselect() {}
  virtual void Hide();
  void Move(const TRect& loc);
  void UpdateLoc(const TRect& loc);
  void SetFocus() override;
  void Reset();
  void SetSel(Integer startPos, Integer length);
  void SelectAll();
  Integer GetTextLen() const;

  virtual bool EditCanModify();
  virtual void CalcCoreControlRect(TRect& rect);
  // False means that the host leaves the message to the inner edit. An override that handles the
  // cut itself answers true, and because the message comes by reference it can also set the
  // result. Paste and clear below work alike.
  virtual bool InterceptCut(TMessage& /*message*/) { return false; }
  virtual bool InterceptPaste(TMessage& /*message*/) { return false; }
  virtual bool InterceptClear(TMessage& /*message*/) { return false; }
  virtual TInplaceEditCoreControl* CreateEditCoreControl();
  virtual void UpdateCoreControlBounds();
  virtual void EditChanged() {}
  virtual void EditCoreKillFocus(HWND /*focusedWnd*/) {}
  virtual void DispatchKeyMessage(TMessage& message);
  virtual void UpdateContents();

 protected:
  void WndProc(TMessage& message) override;
  void Resize() override;
  void Paint() override;
  void DoMove(const TRect& loc, bool forceRepaint);
  // A constructor cannot reach a descendant's CreateEditCoreControl: a descendant with its own inner
  // edit calls this from its constructor.
  void RecreateEditCoreControl();

 private:
  TCustomGridEh* grid_ = nullptr;
  Cardinal clickTime_ = 0;
  // Points to the base type of the inner edit, so a host with its own kind must cast when it needs
  // that type's members. The pointer changes when RecreateEditCoreControl replaces the control, so
  // it should not be kept elsewhere.
  TInplaceEditCoreControl* editCoreControl_ = nullptr;
  bool internalTextSetting_ = false;
  bool autoSelect_ = false;
  String loadedText_;
};

class TInplaceEditCoreControl : public TCustomMaskEdit {
  KIV_CLASS(TInplaceEditCoreControl, TCustomMaskEdit)
 public:
  explicit TInplaceEditCoreControl(TComponent* owner);
  TInplaceEdit* GetParentEdit() const { return parentEdit_; }
  void SetParentEdit(TInplaceEdit* value) { parentEdit_ = value; }
  // The grid is reached through the host at each call and is not stored a second time, so SetGrid
  // on the host is enough. Before SetParentEdit, or in an inner edit without a host, the result is
  // null and callers have to expect that.
  TCustomGridEh* GetGrid() const { return parentEdit_ ? parentEdit_->GetGrid() : nullptr; }
  bool EditCanModify() override;
  virtual void UpdateContents();
  using TCustomMaskEdit::Reset;
  // The grid's edit limit: the edit's maximum length, or −1, which marks a read-only cell (the
  // edit itself takes no negative length).
  Integer GetEditLimit() const { return readOnlyLimit_ ? -1 : GetMaxLength(); }
  // A negative limit cannot be kept as a maximum length, so it lives in readOnlyLimit_. That flag
  // wins when the limit is read: with a maximum length of 20 and the flag set, GetEditLimit
  // answers -1. Going back to a normal limit must clear the flag.
  void SetEditLimit(Integer value);

 protected:
  friend class TInplaceEdit;
  void WndProc(TMessage& message) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void Change() override;
  void DblClick() override;
  bool DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) override;

 private:
  TInplaceEdit* parentEdit_ = nullptr;
  bool readOnlyLimit_ = false;
};

}  // namespace GridsEh

// ---- List boxes ----

class TCustomListboxEh;

// An item object of a list box: draws itself and reacts to the mouse and keys.
class TCustomListboxItemEh : public TObject {
  KIV_CLASS(TCustomListboxItemEh, TObject)
 public:
  TCustomListboxItemEh() = default;
  // Lets the item become the current one; a separator or heading overrides this with false.
  virtual bool CanFocus(TCustomListboxEh* /*sender*/, Integer /*index*/) { return true; }
  // The text comes back through the reference, as in the list's own GetItemText.
  virtual void GetDisplayText(TCustomListboxEh* sender, Integer index, String& text);
  virtual void DrawItem(TCustomListboxEh* sender, Integer index, const TRect& rect, TGridDrawState state);
  virtual void MouseDown(TCustomListboxEh*, Integer, TPoint, TMouseButton, TShiftState) {}
  virtual void MouseMove(TCustomListboxEh*, Integer, TPoint, TShiftState) {}
  virtual void MouseUp(TCustomListboxEh*, Integer, TPoint, TMouseButton, TShiftState) {}
  virtual void KeyPress(TCustomListboxEh*, Integer, Char&, TShiftState) {}
  virtual bool IsDataItem() { return true; }
  virtual void Execute(TCustomListboxEh*, Integer, TPoint, TShiftState) {}
};

// An item for popup lists, whose release of the mouse can also decide whether the list closes.
// CloseOnExecute answers true by default, so an item that should leave the list open, such as a
// check box, overrides it.
class TPopupListboxItemEh : public TCustomListboxItemEh {
  KIV_CLASS(TPopupListboxItemEh, TCustomListboxItemEh)
 public:
  TPopupListboxItemEh() = default;
  // An overload and not an override: its argument order differs and it has an extra flag, passed
  // by reference, for the decision to close the list. Declaring it would hide the inherited
  // MouseUp, which the using declaration below brings back. A descendant must repeat the exact
  // signature of the one it means to replace.
  virtual void MouseUp(TCustomListboxEh* sender, Integer index, bool& isMouseUpCloseListbox,
                       TShiftState shift, TMouseButton button, TPoint inItemPos);
  virtual bool CloseOnExecute(TCustomListboxEh* /*sender*/, Integer /*itemIndex*/) { return true; }
  using TCustomListboxItemEh::MouseUp;
};
TPopupListboxItemEh* GetPopupListboxItemEh();

using TListGetImageIndexEventEh = TDelegate<void(TObject* Sender, Integer ItemIndex, Integer& ImageIndex)>;

// A one-column grid whose rows are the items of a string list or of a virtual list of a given count.
class TCustomListboxEh : public TCustomGridEh {
  // An item's index is also its row number, and its column is 0: GetItemRect and GetTopIndex pass
  // the numbers on unchanged. This holds only without fixed rows; a single one would shift all the
  // items by one.
  KIV_CLASS(TCustomListboxEh, TCustomGridEh)
 public:
  explicit TCustomListboxEh(TComponent* owner);
  ~TCustomListboxEh() override;

  // Goes through the virtual GetItems, so a popup list with outside items answers with those.
  // GetOwnItems always returns the list this control owns.
  TStrings* GetItemsProp() { return GetItems(); }
  void SetItemsProp(TStrings* value) { SetItems(value); }
  TStrings* GetOwnItems() const { return items_.get(); }
  Integer GetCount();
  void SetCount(Integer value);
  Integer GetItemIndex() const;
  void SetItemIndex(Integer value);
  Integer GetItemHeight() const { return itemHeight_; }
  void SetItemHeight(Integer value);
  TCustomImageList* GetImageList() const { return imageList_; }
  // The list of images is used and not owned. The call does not repaint, so items already on
  // screen show their images after the next painting.
  void SetImageList(TCustomImageList* value) { imageList_ = value; }
  TAlignment GetItemAlignment() const { return itemAlignment_; }
  void SetItemAlignment(TAlignment value);
  bool GetUseItemObjects() const { return useItemObjects_; }
  void SetUseItemObjects(bool value) { useItemObjects_ = value; }
  bool GetSorted() const { return sorted_; }
  // Stores the setting; items already in the list are not put in order by this call.
  void SetSorted(bool value) { sorted_ = value; }
  bool GetVirtualItems() const { return virtualItems_; }
  void SetVirtualItems(bool value);
  Integer GetTopIndex() const { return GetTopRow(); }
  void SetTopIndex(Integer value) { SetTopRow(value); }
  Integer ItemAtPos(TPoint pos, bool existing);
  Integer StrictIndexToClient(Integer x, Integer y);
  void InvalidateIndex(Integer itemIndex);
  TRect GetItemRect(Integer index) { return CellRect(0, index); }
  // Right to left an item's image or check box is drawn at the right end of its rectangle, beside a
  // text that keeps its side; a list that mirrors its texts mirrors these with the canvas instead.
  bool ItemSignAtRight() { return UseRightToLeftAlignment() && !GetReflectCellTextAlignment(); }
  void UpdateRowCount();
  // Wraps the virtual GetItemText, so overrides of the text apply here as well. The local string
  // is fresh on each call, and an override that leaves the reference untouched yields an empty
  // text.
  String GetItemTextOf(Integer index) {
    String text;
    GetItemText(index, text);
    return text;
  }

  virtual TStrings* GetItems();
  virtual void GetItemText(Integer index, String& text);
  virtual void DrawItem(Integer index, const TRect& rect, TGridDrawState state);
  virtual void GetItemTextDefault(Integer index, String& text);
  virtual void SetItems(TStrings* value);
  virtual void DefaultDrawItem(Integer index, const TRect& rect, TGridDrawState state);
  virtual Integer GetTextHeight();
  void FocusCell(Integer col, Integer row, bool moveAnchor) override;

  TListGetImageIndexEventEh OnGetImageIndex;

 protected:
  void DrawCell(Integer col, Integer row, TGridDrawState state, TRect rect) override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(Char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void Resize() override;
  TCustomListboxItemEh* ItemObject(Integer index);
  void ItemsChanged(TObject* sender);

  // The control's own items, freed with it. A descendant may show another list through GetItems,
  // so code that works on what is displayed should ask GetItems and not this field.
  std::unique_ptr<TStringList> items_;
  TCustomImageList* imageList_ = nullptr;
  TAlignment itemAlignment_ = taLeftJustify;
  Integer itemHeight_ = 0;
  bool rowSeleced_ = false;
  bool sorted_ = false;
  bool useItemObjects_ = false;
  bool virtualItems_ = false;
  // The number of rows of a virtual list is held here because such a list has no strings to count.
  Integer virtualRowCount_ = 0;
};

// The list inside the popup list form: never takes the focus, always paints as focused, hover selects.
class TPopupListboxGridEh : public TCustomListboxEh {
  KIV_CLASS(TPopupListboxGridEh, TCustomListboxEh)
 public:
  explicit TPopupListboxGridEh(TComponent* owner);
  bool CanFocus() const override { return false; }
  bool Focused() const override { return true; }
  virtual Integer GetBorderSize();
  TStrings* GetExtItems() const { return extItems_; }
  void SetExtItems(TStrings* value);
  // Outside items win over the list's own while they are set, and without them the own list is
  // shown. The choice is made at each call, so nothing is copied. The outside list is not owned:
  // it has to outlive its use here, or be taken away with SetExtItems(nullptr) before it is freed.
  TStrings* GetItems() override { return extItems_ ? extItems_ : items_.get(); }
  void SetItems(TStrings* value) override;
  void GetItemTextDefault(Integer index, String& text) override;
  virtual TObject* GetDataObject(Integer index);
  // Not the inherited GetRowCount, which counts the rows on the vertical axis. This returns the
  // separate rowCount_ setting, which may differ from the number of items.
  Integer GetRowCountProp() const { return rowCount_; }
  void SetRowCountProp(Integer value);
  bool GetIsMouseUpCloseListbox() const { return isMouseUpCloseListbox_; }
  bool GetSizeGripResized() const { return sizeGripResized_; }
  Integer GetResizedRowCount() const { return resizedRowCount_; }
  Integer GetResizedWidth() const { return resizedWidth_; }
  bool GetInternalResizing() const { return internalResizing_; }
  void SetInternalResizing(bool value) { internalResizing_ = value; }

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void Resize() override;
  // The placing routine's side message moves the grip to the corner away from the owner; no hints;
  // the selected item repaints as the mouse comes and goes.
  void WndProc(TMessage& message) override;

  Integer borderWidth_ = 0;
  TStrings* extItems_ = nullptr;
  // Items count from 0, so -1 means that no item is under the mouse.
  Integer mouseIndex_ = -1;
  TPoint mousePos_{-1, -1};
  Integer rowCount_ = 0;
  bool sizeGripResized_ = false;
  Integer resizedRowCount_ = 0, resizedWidth_ = 0;
  bool internalResizing_ = false;
  bool isMouseUpCloseListbox_ = false;
};

// A list of its own top-level window, over every other: a raised frame of its own, sized to whole items
// and shown without taking the focus. Hover, item objects, the grip and RowCount behave as in the popup
// form's list.
class TPopupListboxEh : public TPopupListboxGridEh {
  KIV_CLASS(TPopupListboxEh, TPopupListboxGridEh)
 public:
  explicit TPopupListboxEh(TComponent* owner);
  Integer GetBorderWidth() const { return borderWidth_; }
  Integer GetBorderSize() override;
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void Show();
  // Goes through the ordinary visible property, so the window and its items remain for the next
  // Show.
  void Hide() { SetVisible(false); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void WndProc(TMessage& message) override;
  virtual void PaintBorder(TCanvas* frame);

 private:
  void UpdateBorderWidth();
  // The fixed item height if one is set, else the height of the text, but never less than 1. With
  // no item height and a text height of 17 the result is 17, and a text height of 0 gives 1, so
  // that a division by it cannot fail and sizes in whole items keep growing.
  Integer ItemHeightOrText() { return itemHeight_ > 0 ? itemHeight_ : std::max(1, GetTextHeight()); }
};

// The non-activating popup form of pick lists and most-recently-used lists.
class TPopupListboxFormEh : public TPopupInactiveFormEh {
  KIV_CLASS(TPopupListboxFormEh, TPopupInactiveFormEh)
 public:
  explicit TPopupListboxFormEh(TComponent* owner);
  // The form forwards most of its members to this list without testing the pointer, so the list
  // has to exist from the constructor on and stay until the form is gone.
  TPopupListboxGridEh* GetListGrid() const { return listGrid_; }
  TStrings* GetItems() const { return listGrid_->GetItems(); }
  TStrings* GetExtItems() const { return listGrid_->GetExtItems(); }
  // Ownership is as in the list itself: the strings remain the caller's and must outlive their use
  // here.
  void SetExtItems(TStrings* value) { listGrid_->SetExtItems(value); }
  Integer GetItemIndex() const { return listGrid_->GetItemIndex(); }
  void SetItemIndex(Integer value) { listGrid_->SetItemIndex(value); }
  Integer GetItemHeight() const { return listGrid_->GetItemHeight(); }
  void SetItemHeight(Integer value) { listGrid_->SetItemHeight(value); }
  Integer GetCount() const { return listGrid_->GetCount(); }
  void SetCount(Integer value) { listGrid_->SetCount(value); }
  bool GetIsMouseUpCloseListbox() const { return listGrid_->GetIsMouseUpCloseListbox(); }
  // Answers from the form's own field and not from the list, which has a rowCount_ too.
  // SetRowCount is the way to change it; a value set directly on the list does not show up here.
  Integer GetRowCount() const { return rowCount_; }
  void SetRowCount(Integer value);
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  virtual void ListGridMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  virtual Integer GetTextHeight() { return listGrid_->GetTextHeight(); }
  virtual Integer GetBorderSize() { return listGrid_->GetBorderSize(); }
  // The placing routine tells the form where it went; the list's grip is what moves.
  void WndProc(TMessage& message) override;

 private:
  bool internalResizing_ = false;
  TPopupListboxGridEh* listGrid_ = nullptr;
  Integer resizedRowCount_ = 0, resizedWidth_ = 0, rowCount_ = 0;
  bool sizeGripResized_ = false;
};

// Adds no state or behaviour to the popup form. As a class of its own it can be recognised by type
// and extended apart from the pick lists.
class TMRUListboxEh : public TPopupListboxFormEh {
  KIV_CLASS(TMRUListboxEh, TPopupListboxFormEh)
 public:
  explicit TMRUListboxEh(TComponent* owner) : TPopupListboxFormEh(owner) {}
};
