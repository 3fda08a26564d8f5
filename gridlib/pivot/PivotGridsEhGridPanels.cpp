// The pivot grid's panels: the selection summary left of the horizontal scroll bar, the progress panel
// of a long build, the dimmed picture shown while data is rebuilt, and a field's filter drop-down.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "gridlib/base/GridLibCore.h"
#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/dbgrid/DBGridEhFilterDropDownForm.h"
#include "gridlib/pivot/PivotGridsEh.h"
#include "platform/controls/Forms.h"
#include "platform/controls/StyleManager.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/ScopeGuard.h"

// ---- Selection summary ----

String PivotSelectionSummaryTextEh(const std::vector<const TPivotCellEh*>& cells) {
  // Fewer than two cells give an empty text, which the panel takes as having nothing to show.
  if (cells.size() < 2) return String();
  // Every numeric kind counts: 64-bit integers and decimals (numeric columns) included.
  bool any = false;
  // These zeros are never compared with a value: the first number found replaces both limits, so
  // for -5 and -3 the maximum is -3 and not 0.
  double sum = 0, minV = 0, maxV = 0;
  Integer count = 0;
  for (const TPivotCellEh* cell : cells) {
    // Null cells, cells that hide their value and values that are not numbers are left out of the
    // figures but still belong to the cell count at the end. Selecting 2, 4, a text and an empty
    // place gives a sum of 6, a count of 2, limits of 2 and 4, an average of 3 and a cell count of
    // 4.
    if (!cell || !cell->ShowValue || !PivotVarIsNumberEh(cell->Value)) continue;
    const double v = VarAsType(cell->Value, varDouble).AsDouble();
    sum += v;
    ++count;
    if (!any || v >= maxV) maxV = v;
    if (!any || v <= minV) minV = v;
    any = true;
  }
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  std::vector<String> parts;
  if (any) {
    parts.push_back(texts->GetGridSelectionInfo_Sum() + u": " +
                    PivotFormatNumberEh(u",#.####", Variant(sum)));
    parts.push_back(texts->GetGridSelectionInfo_Cnt() + u": " +
                    PivotFormatNumberEh(u",#", Variant(static_cast<double>(count))));
    parts.push_back(texts->GetGridSelectionInfo_Min() + u": " + PivotFormatNumberEh(u",#", Variant(minV)));
    parts.push_back(texts->GetGridSelectionInfo_Max() + u": " + PivotFormatNumberEh(u",#", Variant(maxV)));
    if (sum != 0)
      parts.push_back(texts->GetGridSelectionInfo_Evg() + u": " +
                      PivotFormatNumberEh(u",#", Variant(sum / count)));
  }
  // This counts the whole selection, numeric or not, so it is the one part present when no number
  // is selected.
  parts.push_back(texts->GetCellCountEh() + u": " + FloatToStr(static_cast<double>(cells.size())));
  String text;
  for (const String& part : parts) {
    if (!text.empty()) text += u"    ";
    text += part;
  }
  return text;
}

TPivotGridSelectionInfoPanel::TPivotGridSelectionInfoPanel(TComponent* owner, TCustomPivotGridEh* grid)
    : TCustomControl(owner), FGrid(grid) {}

// Rebuilds the text from the current selection and reports whether it changed. Only the panel
// itself is invalidated here; its width may now be wrong, and placing it anew is the work of
// LayoutSelectionInfo.
bool TPivotGridSelectionInfoPanel::UpdateSummary() {
  const TGridRect sel = FGrid->GetSelection();
  // The limits of the selection are inclusive: columns 2 to 3 with rows 1 to 3 give six cells. A
  // selection of one cell leaves the list empty, and so the text too.
  std::vector<const TPivotCellEh*> cells;
  if (!(sel.Left == sel.Right && sel.Top == sel.Bottom))
    for (Integer col = sel.Left; col <= sel.Right; ++col)
      for (Integer row = sel.Top; row <= sel.Bottom; ++row) cells.push_back(FGrid->VisCell(col, row));
  String text = PivotSelectionSummaryTextEh(cells);
  if (text == FAggrText) return false;
  FAggrText = std::move(text);
  Invalidate();
  return true;
}

// Measures with the grid's font, the same one Paint uses, on the screen canvas. The 6 extra pixels
// cover the 2 that Paint leaves before the text and 4 after it.
Integer TPivotGridSelectionInfoPanel::NeededWidth() {
  if (FAggrText.empty()) return 0;
  TCanvas* canvas = GetScreenCanvasEh();
  canvas->GetFont()->Assign(FGrid->GetFont());
  return canvas->TextWidth(FAggrText) + 6;
}

void TPivotGridSelectionInfoPanel::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(FGrid->GetInternalFixedColor()));
  canvas->GetFont()->Assign(FGrid->GetFont());
  // The colour has to follow Assign, which copies the grid font's own colour along with the rest.
  canvas->GetFont()->SetColor(StyleServices()->GetSystemColor(clWindowText));
  canvas->FillRect(GetClientRect());
  canvas->TextOut(2, 2, FAggrText);
}

// The summary is laid out after the inherited work, so the bounds it gives the scroll bar are the
// ones that stand.
void TCustomPivotGridEh::UpdateScrollBarPanels() {
  TCustomGridEh::UpdateScrollBarPanels();
  LayoutSelectionInfo();
}

void TCustomPivotGridEh::LayoutSelectionInfo() {
  TGridScrollBarPanelControlEh* panel = GetHorzScrollBarPanelControl();
  if (!FSelInfoPanel || !panel) return;
  // Without a summary the scroll bar gets back the full panel, undoing the narrower bounds of an
  // earlier layout.
  if (!FSelInfoPanel->HaveData()) {
    FSelInfoPanel->SetVisible(false);
    if (panel->GetScrollBar()) panel->GetScrollBar()->SetBounds(0, 0, panel->GetWidth(), panel->GetHeight());
    return;
  }
  if (!panel->GetVisible()) {
    // The summary needs the bar's panel even when nothing scrolls.
    UpdateBoundaries();
    if (!panel->GetVisible()) return;
  }
  // The scroll bar keeps at least 20 pixels: in a panel 300 wide a text needing 290 gets 280. A
  // panel narrower than 20 leaves the summary a width of 0, never a negative one.
  const Integer w = std::min(FSelInfoPanel->NeededWidth(), std::max(panel->GetWidth() - 20, 0));
  const Integer h = panel->GetHeight();
  // The summary stands where reading starts, so right-to-left grids have it at the right end and
  // the bar begins at 0.
  if (UseRightToLeftAlignment()) {
    panel->GetScrollBar()->SetBounds(0, 0, panel->GetWidth() - w, h);
    FSelInfoPanel->SetBounds(panel->GetWidth() - w, 0, w, h);
  } else {
    FSelInfoPanel->SetBounds(0, 0, w, h);
    panel->GetScrollBar()->SetBounds(w, 0, panel->GetWidth() - w, h);
  }
  FSelInfoPanel->SetVisible(true);
  FSelInfoPanel->Invalidate();
}

TPivotGridScrollBarEh::TPivotGridScrollBarEh(TCustomPivotGridEh* grid, TScrollBarKind kind)
    : TGridScrollBarEh(grid, kind), FPivotGrid(grid) {}

// A summary keeps the bar showing even when the columns all fit, because the two share one panel.
bool TPivotGridScrollBarEh::CalcScrollBarShowing() {
  TPivotGridSelectionInfoPanel* info = FPivotGrid->GetSelectionInfoPanel();
  if (info && info->HaveData()) return true;
  return TGridScrollBarEh::CalcScrollBarShowing();
}

TGridScrollBarPanelControlEh* TCustomPivotGridEh::CreateHorzScrollBarPanel() {
  return TCustomGridEh::CreateHorzScrollBarPanel();
}

TGridScrollBarEh* TCustomPivotGridEh::CreateScrollBar(TScrollBarKind kind) {
  // Only the horizontal bar shares its panel with the summary; the vertical one keeps the base
  // rule for showing.
  if (kind == sbHorizontal) return new TPivotGridScrollBarEh(this, kind);
  return TCustomGridEh::CreateScrollBar(kind);
}

// ---- Progress panel ----

TPivotProgressBarEh::~TPivotProgressBarEh() = default;

TColor TPivotProgressBarEh::BarColor() const {
  return StyleServices()->GetSystemColor(static_cast<TColor>(0xF0CAA6));
}

// Draws the bar into a kept bitmap first and copies it to the given context in one step, so the
// cleared background is not seen between. The bitmap is resized only when the client size changes,
// and is at least 1 by 1.
void TPivotProgressBarEh::PaintOverWidget(HDC dc) {
  if (GetComponentState().Contains(csDesigning)) return;
  const Integer w = std::max(GetClientWidth(), 1), h = std::max(GetClientHeight(), 1);
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
  if (!FBufferBitmap) FBufferBitmap = std::make_unique<TBitmap>(w, h);
  if (FBufferBitmap->GetWidth() != w || FBufferBitmap->GetHeight() != h) FBufferBitmap->SetSize(w, h);
  TCanvas* buffer = FBufferBitmap->GetCanvas();
  const TColor back = StyleServices()->GetSystemColor(clWindow);
  buffer->GetBrush()->SetColor(back);
  buffer->FillRect(TRect(0, 0, w, h));
  DrawProgressBarEh(buffer, TRect(0, 0, w, h), BarColor(), GetPosition(), GetMin(), GetMax(),
                    StyleServices()->GetSystemColor(clBtnShadow), back, nullptr);
  FCanvas->SetHandle(dc);
  // The context belongs to the caller while FCanvas outlives this call, so the handle is let go on
  // every way out, an exception included.
  auto release = MakeScopeExit([this] { FCanvas->SetHandle(nullptr); });
  FCanvas->Draw(0, 0, FBufferBitmap.get());
}

TPivotProgressIndicatorPanelEh::TPivotProgressIndicatorPanelEh(TComponent* owner) : TCustomPanel(owner) {
  SetVisible(false);
  SetBevelOuter(bvNone);
  SetParentBackground(false);
  // The size comes before the children, whose widths are taken from it: 265 - 16 gives 249 for the
  // bar and the note.
  SetBounds(9, 10, 265, 81);
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  FProgressBar = new TPivotProgressBarEh(this);
  FProgressBar->SetParent(this);
  FProgressBar->SetBounds(8, 16, GetWidth() - 16, 17);
  FProgressBar->SetMin(0);
  FProgressBar->SetMax(100);
  FLabelNote = new TLabel(this);
  FLabelNote->SetParent(this);
  // The note's width is set by hand, so FitTexts measures its caption separately; the two lower
  // labels are asked for their own width instead.
  FLabelNote->SetAutoSize(false);
  FLabelNote->SetBounds(8, 40, GetWidth() - 16, 15);
  FLabelNote->SetCaption(texts->GetPivotDataBuildingInProgressEh());
  FLabelEsc = new TLabel(this);
  FLabelEsc->SetParent(this);
  FLabelEsc->SetLeft(105);
  FLabelEsc->SetTop(60);
  FLabelEsc->SetCaption(texts->GetPressESCToCancelEh());
  FLabelTimePassed = new TLabel(this);
  FLabelTimePassed->SetParent(this);
  FLabelTimePassed->SetLeft(8);
  FLabelTimePassed->SetTop(60);
  FLabelTimePassed->SetCaption(texts->GetElapsedTimeEh());
}

// Ticks are milliseconds: 125000 gives 125 seconds, shown as 02:05. The caption is set before
// FitTexts, which reads that label's width, and Repaint draws at once instead of waiting for the
// message loop.
void TPivotProgressIndicatorPanelEh::ShowProgress(Integer percent, UInt64 elapsedTicks) {
  FProgressBar->SetPosition(std::clamp(percent, 0, 100));
  const UInt64 seconds = elapsedTicks / 1000;
  const String mmss = FormatFloat(u"00", static_cast<double>(seconds / 60 % 60)) + u":" +
                      FormatFloat(u"00", static_cast<double>(seconds % 60));
  FLabelTimePassed->SetCaption(GetGridLibLanguageConsts()->GetElapsedTimeEh() + u" - " + mmss);
  FitTexts();
  Repaint();
}

void TPivotProgressIndicatorPanelEh::FitTexts() {
  // The texts are measured in the panel's font: the panel widens around its centre until they fit.
  TBitmap measure(1, 1);
  measure.GetCanvas()->SetFont(FLabelNote->GetFont());
  const Integer note = measure.GetCanvas()->TextWidth(FLabelNote->GetCaption());
  // 265 is the least width. The 16 is a margin of 8 on both sides, and the 28 adds a gap of 12
  // between the two lower labels. A note 300 wide gives 316, and the panel then moves left by 25
  // to keep its centre.
  const Integer width = std::max({265, note + 16, FLabelTimePassed->GetWidth() + FLabelEsc->GetWidth() + 28});
  if (width != GetWidth()) SetBounds(GetLeft() - (width - GetWidth()) / 2, GetTop(), width, GetHeight());
  FProgressBar->SetWidth(width - 16);
  FLabelNote->SetWidth(width - 16);
  FLabelEsc->SetLeft(width - FLabelEsc->GetWidth() - 8);
}

// ---- Loading status ----

std::unique_ptr<TBitmap> TCustomPivotGridEh::PaintToBitmap() {
  // Without a window handle the bitmap is still returned, but nothing is painted into it. The
  // minimum of 1 keeps an empty client area from giving an empty bitmap.
  auto bitmap = std::make_unique<TBitmap>(std::max(GetClientWidth(), 1), std::max(GetClientHeight(), 1));
  if (HandleAllocated()) PaintTo(bitmap->GetCanvas(), 0, 0);
  return bitmap;
}

// Blends one picture into the other in repaints made right here, returning only when the time is
// used up. The last frame stops short of the full target, so the caller has to paint the final
// state itself.
void TCustomPivotGridEh::FadeTo(TBitmap* from, TBitmap* to, Integer duration) {
  if (!HandleAllocated() || duration <= 0) return;
  TBitmap work(from->GetWidth(), from->GetHeight());
  FShownBitmap = &work;
  // FShownBitmap points at a local bitmap and must be cleared before that is destroyed, also when
  // painting throws.
  auto end = MakeScopeExit([this] { FShownBitmap = nullptr; });
  const UInt64 start = GetTickCountEh();
  Integer frames = 0;
  // Steps follow the measured frame time, so slow painting shortens the frames, not the effect.
  for (Integer t = 1; t < duration;) {
    // The weight of the new picture out of 255: with a duration of 100, t = 41 gives 105, leaving
    // 150 for the old one.
    const Integer c = static_cast<Integer>(std::lround(t * 255.0 / duration));
    work.GetCanvas()->GetBrush()->SetColor(StyleServices()->GetSystemColor(clWindow));
    work.GetCanvas()->FillRect(TRect(0, 0, work.GetWidth(), work.GetHeight()));
    work.GetCanvas()->Draw(0, 0, from, static_cast<Byte>(255 - c));
    work.GetCanvas()->Draw(0, 0, to, static_cast<Byte>(c));
    Repaint();
    ++frames;
    // The average time of a frame so far is the next step. At a steady 20 ms and a duration of
    // 100, t runs 1, 21, 41, 61, 81 and the loop ends after five frames. A frame too quick to
    // measure still advances t by 1, so the loop ends.
    const Integer step =
        static_cast<Integer>(std::lround(static_cast<double>(GetTickCountEh() - start) / frames));
    t += std::max(step, 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Calls nest, and only the outermost one takes the picture and fades. A negative duration means
// the grid's own setting, and 0 skips the fade.
void TCustomPivotGridEh::StartLoadingStatus(Integer renderDuration) {
  if (FLoadingModeCallCount++ > 0) return;
  const Integer duration = renderDuration < 0 ? FStartLoadingStatusRenderDuration : renderDuration;
  // The picture is taken before FShowingLoadingMode is raised, so it shows the grid as it stood.
  std::unique_ptr<TBitmap> current = PaintToBitmap();
  FLoadingModeBitmap = std::make_unique<TBitmap>(current->GetWidth(), current->GetHeight());
  TCanvas* canvas = FLoadingModeBitmap->GetCanvas();
  canvas->GetBrush()->SetColor(StyleServices()->GetSystemColor(clGray));
  canvas->FillRect(TRect(0, 0, current->GetWidth(), current->GetHeight()));
  // An opacity of 102 out of 255 leaves 40 percent of the grid over the grey.
  canvas->Draw(0, 0, current.get(), 102);
  FShowingLoadingMode = true;
  FadeTo(current.get(), FLoadingModeBitmap.get(), duration);
  Repaint();
}

// Each start needs its own finish: after two starts the first finish only lowers the count. A
// finish without a start is ignored, so the count cannot go below zero.
void TCustomPivotGridEh::FinishLoadingStatus(Integer renderDuration) {
  if (FLoadingModeCallCount == 0) return;
  if (--FLoadingModeCallCount > 0) return;
  const Integer duration = renderDuration < 0 ? FFinishLoadingStatusRenderDuration : renderDuration;
  // The flag is down just while the fresh picture is taken, then up again for the fade. The dimmed
  // bitmap is freed only after that, since FadeTo still reads it.
  FShowingLoadingMode = false;
  std::unique_ptr<TBitmap> fresh = PaintToBitmap();
  FShowingLoadingMode = true;
  if (FLoadingModeBitmap) FadeTo(FLoadingModeBitmap.get(), fresh.get(), duration);
  FShowingLoadingMode = false;
  FLoadingModeBitmap.reset();
  Invalidate();
  UpdateScrollBars();
}

// ---- Filter drop-down ----

void TCustomPivotGridEh::OpenTitleFilter(Integer col, Integer row) {
  TPivotCellEh* cell = VisCell(col, row);
  if (!cell || !cell->PivotField) return;
  // The press that closed this drop-down (its close note still waits) must not open it again.
  if (FFilterClosedNoteWaiting && FFilterClosedCell == cell) return;
  TFilterDropDownForm* form = FilterDropDownForm();
  if (form->GetVisible()) form->Close();
  TPivotFieldEh* field = cell->PivotField;
  // The order matters: the values are collected first, the form then prepares its data from that
  // list, and only then are the check marks set from the field's present filter.
  TStringList* base = form->GetBaseList();
  base->Clear();
  field->FillFilterValues(base);
  form->InitDataForBaseList();
  field->UpdateValuesCheckingStateFromFilter(base, form->ListValuesCheckingState());
  form->RealignControls();
  // These are set after the close above, because the close callback of an earlier opening clears
  // both.
  FInTitleFilterPivotField = field;
  FInTitleFilterListboxVisible = true;
  auto* params = new TDynVarsEh(this);
  auto* sysParams = new TEditControlDropDownFormSysParams();
  // The form is kept after closing, since the callback still reads its lists and later openings
  // use it again.
  sysParams->FreeFormOnClose = false;
  sysParams->FEditControl = this;
  sysParams->FEditButton = nullptr;
  form->SetReadOnly(false);
  form->SetBiDiMode(GetBiDiMode());
  const TRect button = FilterButtonRect(col, row);
  const TPoint topLeft = ClientToScreen(TPoint(button.Left, button.Top));
  const TPoint bottomRight = ClientToScreen(TPoint(button.Right, button.Bottom));
  form->ExecuteNomodal(
      TRect(topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y), nullptr,
      UseRightToLeftAlignment() ? daRight : daLeft, params, sysParams,
      [this, cell, field, form, params, sysParams](TObject*, bool accept, TDynVarsEh*, TObject*) {
        FFilterClosedCell = cell;
        FFilterClosedNoteWaiting = true;
        // With no window there is nothing to post the note to, so the flag drops at once; left up,
        // it would keep this cell's drop-down from opening again.
        if (HandleAllocated())
          PostMessage(GetHandle(), WM_USER, reinterpret_cast<WPARAM>(GetHandle()), 0);
        else
          FFilterClosedNoteWaiting = false;
        // Both parameter objects had to live as long as the drop-down was open, so they are
        // released here, when it closes.
        delete sysParams;
        delete params;
        FInTitleFilterListboxVisible = false;
        // Compared before the field is cleared: an accepted answer is applied only if the grid
        // still counts this field as the one being filtered.
        const bool current = FInTitleFilterPivotField == field;
        FInTitleFilterPivotField = nullptr;
        if (accept && current) {
          form->Hide();
          ApplyTitleFilter(field, form->ListValuesCheckingState(), form->GetBaseList());
        }
        Invalidate();
      });
}
