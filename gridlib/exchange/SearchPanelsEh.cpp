// The search panel and the data grid's panel with its background hit counter.
#include "gridlib/exchange/SearchPanelsEh.h"

#include <algorithm>

#include "gridlib/base/GridLibLangConsts.h"
#include "gridlib/base/ToolCtrlsEh.h"
#include "gridlib/exchange/DBGridEhToolCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/Messages.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

namespace {

// Runs a search panel: an editor with five buttons whose actions go to a master control through
// hooks. The base panel lays out and paints the controls and turns keys and clicks into find,
// filter and cancel steps; the hooks it cannot answer raise an exception until a descendant
// replaces them. The data grid's panel forwards them to the grid and counts hits on a worker
// thread, which hands the reading of rows to the main thread. The editor's text and its flag for
// an applied filter decide which buttons show and what they do. InitDBGridEhSearchPanel connects
// the panel to the grids.
void NotImplemented(const char* hook) {
  throw Exception(u"Method TSearchPanelControlEh." + Utf8ToString(hook) + u" is not implemented.");
}

// System colours are resolved through the active style, so the panel's own drawing follows a
// change of theme.
TColor Sys(TColor color) { return StyleServices()->GetSystemColor(color); }

// The pictures of the buttons, drawn in the colour of the text: a cross, arrows down and up, three
// dots, a funnel.
void DrawPicture(TCanvas* canvas, const TRect& r, Integer index, TColor color) {
  canvas->GetPen()->SetColor(color);
  canvas->GetBrush()->SetColor(color);
  const Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // InitItems hands out the numbers 9 to 13, and FindEditorUpdateModified switches the filter
  // button between 10 and 14. Number 9 falls to the default and draws nothing, as the info box
  // paints text instead.
  switch (index) {
    case 10:
      for (Integer d = -3; d <= 3; ++d) {
        canvas->FillRect(TRect(cx + d, cy + d, cx + d + 1, cy + d + 1));
        canvas->FillRect(TRect(cx + d, cy - d, cx + d + 1, cy - d + 1));
      }
      break;
    case 11:
    case 12:
      for (Integer i = 0; i < 4; ++i) {
        // Four bars of width 7, 5, 3 and 1 form the arrow. For 11 they are stacked downwards from
        // cy - 2, for 12 upwards from cy + 1, so the point is at the bottom or at the top.
        const Integer y = index == 11 ? cy - 2 + i : cy + 1 - i;
        canvas->FillRect(TRect(cx - 3 + i, y, cx + 4 - i, y + 1));
      }
      break;
    case 13:
      for (Integer i = -1; i <= 1; ++i)
        canvas->FillRect(TRect(cx + i * 3 - 1, cy - 1, cx + i * 3 + 1, cy + 1));
      break;
    case 14:
      // Bars of width 9, 7 and 5 make the cone; the rectangle below, 3 wide and 4 high, is the
      // stem.
      for (Integer i = 0; i < 3; ++i) canvas->FillRect(TRect(cx - 4 + i, cy - 3 + i, cx + 5 - i, cy - 2 + i));
      canvas->FillRect(TRect(cx - 1, cy, cx + 2, cy + 4));
      break;
    default:
      break;
  }
}

// Text is measured off screen: a control's canvas draws only while it paints.
TCanvas* MeasureCanvas(TFont* font) {
  // One bitmap serves all callers and lives as long as the program. The font is replaced on each
  // call, so the returned canvas must be used before the next call.
  static TBitmap* bitmap = new TBitmap();
  bitmap->GetCanvas()->GetFont()->Assign(font);
  return bitmap->GetCanvas();
}

// The menu is shared by the panels, so it still holds the items of its last use;
// GetOptionsPopupMenu clears it before it is filled again.
TPopupMenu* SharedOptionsMenu() {
  static TPopupMenu* menu = new TPopupMenu(Application);
  return menu;
}

}  // namespace

// ---- Find button ----

void TNavFindButtonEh::SetImageIndex(Integer value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Invalidate();
}

void TNavFindButtonEh::Paint() {
  TCanvas* canvas = GetCanvas();
  auto* panel = dynamic_cast<TSearchPanelControlEh*>(GetOwner());
  // The info box is a button that shows the hit count centred in grey. Its text comes from the
  // owning panel, so without one there is nothing to paint.
  if (index_ == gnfbSearchInfoBoxEh) {
    if (!panel) return;
    const String text = panel->GetSearchInfoText();
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->GetFont()->Assign(panel->GetFont());
    canvas->GetFont()->SetColor(Sys(clGrayText));
    const TRect r = GetClientRect();
    canvas->TextOut(r.Left + (r.Width() - canvas->TextWidth(text)) / 2,
                    r.Top + (r.Height() - canvas->TextHeight(text)) / 2, text);
    return;
  }
  const TRect r = GetClientRect();
  const bool pressed = GetState() == bsDown || GetDown();
  if (pressed) {
    canvas->GetBrush()->SetColor(Sys(clBtnShadow));
    canvas->FillRect(r);
  }
  TRect pic = r;
  // The picture moves one pixel right and down with the pressed background.
  if (pressed) OffsetRect(&pic, 1, 1);
  DrawPicture(canvas, pic, imageIndex_, IsEnabled() ? Sys(clBtnText) : Sys(clGrayText));
}

// The base class handles the press first, so the button is already in its new state when the
// panel's handler opens the options menu.
void TNavFindButtonEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TSpeedButton::MouseDown(button, shift, x, y);
  if (OnPostMouseDown) OnPostMouseDown(this, button, shift, x, y);
}

// ---- Find editor ----

TSearchPanelTextEditEh::TSearchPanelTextEditEh(TComponent* owner) : TDBComboBoxEh(owner) {
  // Duplicates are ignored by a sorted string list and not by an unsorted one, so both settings
  // are needed to keep a text from being listed twice.
  if (auto* items = dynamic_cast<TStringList*>(GetItems())) {
    items->SetSorted(true);
    items->SetDuplicates(dupIgnore);
  }
  SetCaseInsensitiveTextSearch(false);
}

// Null when the owner is not a search panel; the callers test for that and the editor then works
// as a plain combo box.
TSearchPanelControlEh* TSearchPanelTextEditEh::SearchPanelControl() const {
  return dynamic_cast<TSearchPanelControlEh*>(GetOwner());
}

// Change still runs during SetText, and internalChanging_ keeps it from treating the new text as
// typed, which would start a search. The scope guard lowers the flag even if SetText throws.
// Listeners of UpdateModified are still told, so the buttons follow the new text.
void TSearchPanelTextEditEh::SetTextSilently(const String& text) {
  internalChanging_ = true;
  auto done = MakeScopeExit([this] { internalChanging_ = false; });
  SetText(text);
  SetModified(false);
  UpdateModified();
}

void TSearchPanelTextEditEh::CancelFilter() {
  SetTextSilently(String());
  textAppliedAsFilter_ = true;
  UpdateModified();
}

void TSearchPanelTextEditEh::UpdateModified() {
  if (OnUpdateModified) OnUpdateModified(this);
}

// The panel reacts first and the flag falls afterwards, so after typing the text counts as not yet
// applied and the filter button offers to apply it.
void TSearchPanelTextEditEh::UserChanged() {
  if (TSearchPanelControlEh* panel = SearchPanelControl()) panel->FindEditorUserChanged();
  textAppliedAsFilter_ = false;
  UpdateModified();
}

void TSearchPanelTextEditEh::Change() {
  TDBComboBoxEh::Change();
  if (!internalChanging_) UserChanged();
}

// The panel sees the key before the combo box does. Setting key to 0 means it is used up, and the
// base class is then skipped; KeyPress and KeyUp follow the same rule.
void TSearchPanelTextEditEh::KeyDown(Word& key, TShiftState shift) {
  if (TSearchPanelControlEh* panel = SearchPanelControl()) panel->ProcessFindEditorKeyDown(key, shift);
  if (key != 0) TDBComboBoxEh::KeyDown(key, shift);
}

void TSearchPanelTextEditEh::KeyPress(Char& key) {
  if (TSearchPanelControlEh* panel = SearchPanelControl()) panel->ProcessFindEditorKeyPress(key);
  if (key != 0) TDBComboBoxEh::KeyPress(key);
}

void TSearchPanelTextEditEh::KeyUp(Word& key, TShiftState shift) {
  if (TSearchPanelControlEh* panel = SearchPanelControl()) panel->ProcessFindEditorKeyUp(key, shift);
  if (key != 0) TDBComboBoxEh::KeyUp(key, shift);
}

void TSearchPanelTextEditEh::DoEnter() {
  SetColor(clWindow);
  GetFont()->SetColor(clWindowText);
  // isEmptyState_ was noted by DoExit or set from outside. The text is cleared silently, so
  // entering an empty editor does not start a search.
  if (isEmptyState_) SetTextSilently(String());
  TDBComboBoxEh::DoEnter();
}

// A blend of the parent's colour and the window colour, so an idle editor stands out less. Without
// a parent there is nothing to blend with.
TColor TSearchPanelTextEditEh::RestingColor() const {
  return GetParent() ? MixColorsEh(Sys(GetParent()->GetColor()), Sys(clWindow), 170) : Sys(clWindow);
}

void TSearchPanelTextEditEh::CreateWnd() {
  TDBComboBoxEh::CreateWnd();
  // The resting colour depends on the parent, which is known by the time the window is created.
  if (!Focused()) SetColor(RestingColor());
}

void TSearchPanelTextEditEh::Dispatch(TMessage& message) {
  TDBComboBoxEh::Dispatch(message);
  // Lit under the mouse; back to resting when the mouse leaves an editor without the focus.
  if (message.Msg == CM_MOUSEENTER)
    SetColor(clWindow);
  else if (message.Msg == CM_MOUSELEAVE && !Focused())
    SetColor(RestingColor());
}

void TSearchPanelTextEditEh::PaintOverWidget(HDC dc) {
  TDBComboBoxEh::PaintOverWidget(dc);
  TSearchPanelControlEh* panel = SearchPanelControl();
  if (!panel) return;
  TCanvas canvas;
  // The canvas borrows a device context that belongs to the caller. The handle is taken away again
  // at the end, before the canvas is destroyed.
  canvas.SetHandle(dc);
  canvas.GetBrush()->SetColor(Sys(panel->GetFindEditorBorderColor()));
  canvas.FrameRect(TRect(0, 0, GetWidth(), GetHeight()));
  canvas.SetHandle(nullptr);
}

void TSearchPanelTextEditEh::DoExit() {
  SetColor(RestingColor());
  // Remembered for DoEnter, which has to know whether the editor was left without text.
  isEmptyState_ = GetText().empty();
  TDBComboBoxEh::DoExit();
  // The focus went elsewhere, a press in the grid among others: the master leaves search mode.
  TSearchPanelControlEh* panel = SearchPanelControl();
  // While either control is being destroyed the master is left alone, since leaving search mode
  // would act on controls that are going away.
  if (panel && !panel->GetComponentState().Contains(csDestroying) &&
      !GetComponentState().Contains(csDestroying))
    panel->MasterFocusLeft();
}

// The master enters search mode before the base class handles the click and places the caret.
void TSearchPanelTextEditEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == mbLeft && CanFocus())
    if (TSearchPanelControlEh* panel = SearchPanelControl()) panel->SetMasterControlSearchEditMode(true);
  TDBComboBoxEh::MouseDown(button, shift, x, y);
}

// ---- Panel ----

TSearchPanelControlEh::TSearchPanelControlEh(TComponent* owner) : TCustomControl(owner) {
  // With csSetCaption, giving the control a name would also set its caption, and the grid's panel
  // does name itself in its constructor.
  TControlStyle style = GetControlStyle();
  style >> csSetCaption;
  SetControlStyle(style);
  SetDoubleBuffered(true);
}

TSearchPanelTextEditEh* TSearchPanelControlEh::CreateFindEditor() { return new TSearchPanelTextEditEh(this); }

// To be called from a descendant's constructor, not from the base one: UpdateLanguageVars at the
// end asks MasterControlFilterEnabled, which raises an exception in the base class. The editor and
// all five buttons must exist by then, because that call uses them.
void TSearchPanelControlEh::InitItems() {
  findEditor_ = CreateFindEditor();
  findEditor_->SetFlat(true);
  findEditor_->SetBounds(0, 1, 100, 9);
  findEditor_->SetBorderStyle(bsNone);
  findEditor_->SetTabStop(false);
  findEditor_->SetParent(this);
  findEditor_->SetIsEmptyState(true);
  findEditor_->GetFont()->SetColor(clGrayText);
  findEditor_->OnUpdateModified = TNotifyEvent(this, &TSearchPanelControlEh::FindEditorUpdateModified);
  findEditor_->GetEditButton()->SetVisible(false);
  // The loop number becomes both the button's index and its place in findButtons_, so the array
  // can be read with the enumeration. Pictures run from 9 for button 0 to 13 for button 4. The
  // bounds are placeholders until AlignFindControls runs.
  for (Integer i = 0; i < 5; ++i) {
    auto* button = new TNavFindButtonEh(this);
    button->SetFlat(true);
    button->SetIndex(static_cast<TDBGridEhNavigatorFindBtn>(i));
    button->SetImageIndex(i + 9);
    button->SetBounds(85 + i * 10, 0, 10, 10);
    button->OnClick = TNotifyEvent(this, &TSearchPanelControlEh::FindButtonClick);
    button->OnPostMouseDown = TPanelMouseEventEh(this, &TSearchPanelControlEh::FindButtonPostMouseDown);
    button->SetParent(this);
    findButtons_[i] = button;
  }
  UpdateLanguageVars();
}

void TSearchPanelControlEh::SetLocation(TSearchPanelLocationEh value) {
  location_ = value;
  // In the scroll bar there is less height, so AlignFindControls adds 3 instead of 5 to the text
  // height of a mini editor.
  if (findEditor_) findEditor_->SetMiniHeight(value == splHorzScrollBarExtraPanelEh);
}

void TSearchPanelControlEh::UpdateLanguageVars() {
  ResetVisibleControls();
  findEditor_->GetEmptyDataInfo()->SetText(GetGridLibLanguageConsts()->GetSearchPanelEditorPromptText());
}

void TSearchPanelControlEh::ResetVisibleControls() {
  TNavFindButtonEh* filter = findButtons_[gnfbCancelSearchFilterEh];
  const bool filterVisible = MasterControlFilterEnabled();
  const bool changed = filter->GetVisible() != filterVisible;
  filter->SetVisible(filterVisible);
  if (changed) RealignControls();
  findButtons_[gnfbOptionsEh]->SetVisible(OptionsButtonVisible());
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  filter->SetHint(texts->GetSearchPanelApplyFilterEh());
  findButtons_[gnfbFindNextEh]->SetHint(texts->GetSearchPanelFindNextEh());
  findButtons_[gnfbFindPrevEh]->SetHint(texts->GetSearchPanelFindPrevEh());
  findButtons_[gnfbOptionsEh]->SetHint(texts->GetSearchPanelOptionsEh());
  // Comes after the hints because it replaces the filter button's hint when the text is already
  // applied. It can also show or hide the find buttons, so the controls are aligned once more
  // afterwards.
  FindEditorUpdateModified(findEditor_);
  RealignControls();
}

// The 5 is the editor's margin around its text and the 7 the room around the editor, which
// AlignFindControls takes off again at the grid's top. A text height of 16 gives a panel of 28 and
// an editor of 21.
Integer TSearchPanelControlEh::CalcAutoHeight() {
  return MeasureCanvas(findEditor_->GetFont())->TextHeight(u"Wg") + 5 + 7;
}

String TSearchPanelControlEh::GetSearchingText() const { return findEditor_->GetText(); }

bool TSearchPanelControlEh::IsSearchingState() {
  return findEditor_->Focused() && !findEditor_->GetText().empty();
}

void TSearchPanelControlEh::RealignControls() {
  if (HandleAllocated()) AlignFindControls(GetHeight());
}

void TSearchPanelControlEh::Resize() {
  TCustomControl::Resize();
  RealignControls();
}

// Places the buttons from the outer edge inwards, the last index outermost, and gives the rest to
// the editor. x is the inner edge of what is taken. With height 28, client width 300 and just one
// 27 pixel button showing, x goes from 297 to 270 and the editor covers 3 to 269. Right to left
// mirrors this from the left edge.
void TSearchPanelControlEh::AlignFindControls(Integer height) {
  if (GetComponentState().Contains(csLoading) || !findEditor_) return;
  buttonWidth_ = height - 1;
  const bool rtl = UseRightToLeftAlignment();
  const Integer clientWidth = GetClientWidth();
  Integer x = rtl ? 3 : clientWidth - 3;
  for (Integer i = 4; i >= 0; --i) {
    TNavFindButtonEh* button = findButtons_[i];
    if (!button->GetVisible()) {
      // A hidden button is shrunk to nothing and does not move x, so it leaves no gap.
      button->SetBounds(0, 0, 0, 0);
      continue;
    }
    const Integer w = i == gnfbSearchInfoBoxEh ? GetSearchInfoBoxWidth() : buttonWidth_;
    if (rtl) {
      x += w;
      button->SetBounds(x - w, 0, w, buttonWidth_);
    } else {
      button->SetBounds(x - w, 0, w, buttonWidth_);
      x -= w;
    }
  }
  Integer h =
      MeasureCanvas(findEditor_->GetFont())->TextHeight(u"Wg") + (findEditor_->GetMiniHeight() ? 3 : 5);
  Integer top = 0;
  if (location_ == splGridTopEh) {
    h = height - 7;
    top = 3;
  } else if (h < height) {
    // Centres the editor: height 20 and h 15 give 35 / 2 - 15 = 2. An editor as tall as the panel
    // or taller stays at 0.
    top = (height + h) / 2 - h;
  }
  Integer left = 3, width = x - 4;
  if (rtl) {
    left = location_ == splGridTopEh ? x + 1 : x;
    width = clientWidth - x - (location_ == splGridTopEh ? 5 : 4);
  }
  // A narrow panel can make the computed sizes negative, so both are held at 0.
  findEditor_->SetBounds(left, top, std::max(0, width), std::max(0, h));
}

void TSearchPanelControlEh::Paint() {
  TColor fromColor, toColor, highlight;
  GetPaintColors(fromColor, toColor, highlight);
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  // Leaves the last row of pixels to the border line drawn below.
  if (location_ == splGridTopEh) --r.Bottom;
  if (ThemesEnabledEh()) {
    FillVertGradientRectEh(canvas, r, fromColor, toColor);
  } else {
    canvas->GetBrush()->SetColor(toColor);
    canvas->FillRect(r);
  }
  if (location_ == splGridTopEh) {
    canvas->GetPen()->SetColor(GetBorderColor());
    // A polyline does not draw its end point, so the last point lies one pixel above the top for
    // the right edge to reach the first row.
    const TRect c = GetClientRect();
    canvas->Polyline(
        {TPoint(c.Left, c.Bottom - 1), TPoint(c.Right - 1, c.Bottom - 1), TPoint(c.Right - 1, c.Top - 1)});
  }
}

// Brings the buttons in line with the editor. An applied text turns the filter button into a cross
// that cancels; otherwise it is a funnel that applies. The find buttons show while there is text.
// Without a parent or an editor the panel is not ready and nothing happens.
void TSearchPanelControlEh::FindEditorUpdateModified(TObject* /*sender*/) {
  if (!GetParent() || !findEditor_) return;
  TNavFindButtonEh* filter = findButtons_[gnfbCancelSearchFilterEh];
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  if (findEditor_->GetTextAppliedAsFilter()) {
    filter->SetImageIndex(10);
    filter->SetEnabled(CancelSearchFilterEnable());
    findEditor_->ClearUndo();
    filter->SetHint(texts->GetSearchPanelCancelFilterEh());
  } else {
    filter->SetImageIndex(14);
    filter->SetEnabled(true);
    filter->SetHint(texts->GetSearchPanelApplyFilterEh());
  }
  const bool hasText = !findEditor_->GetText().empty();
  for (TDBGridEhNavigatorFindBtn i : {gnfbFindNextEh, gnfbFindPrevEh}) {
    findButtons_[i]->SetVisible(hasText);
    findButtons_[i]->SetEnabled(hasText);
  }
}

void TSearchPanelControlEh::FindButtonClick(TObject* sender) {
  if (auto* button = dynamic_cast<TNavFindButtonEh*>(sender)) FindButtonAction(button->GetIndex());
}

// Runs on the press, not on the click, so the options menu opens at once; FindButtonAction
// therefore has no case for it. Focus goes to the master first and then to the panel if that is a
// tab stop. An empty menu is not opened.
void TSearchPanelControlEh::FindButtonPostMouseDown(TObject* sender, TMouseButton button,
                                                    TShiftState /*shift*/, Integer /*x*/, Integer /*y*/) {
  AcquireMasterControlFocus();
  if (GetTabStop() && !Focused()) {
    if (CanFocus()) SetFocus();
    if (!Focused()) return;
  }
  if (sender != findButtons_[gnfbOptionsEh] || button != mbLeft) return;
  TPopupMenu* menu = GetOptionsPopupMenu();
  if (!menu || menu->GetItems()->GetCount() == 0) return;
  auto* control = findButtons_[gnfbOptionsEh];
  control->Invalidate();
  // The menu hangs from the button's lower left corner, or from the lower right one when the
  // layout runs right to left.
  TPoint p = control->ClientToScreen(TPoint(0, control->GetHeight()));
  if (UseRightToLeftAlignment()) p.X += control->GetWidth();
  menu->Popup(p.X, p.Y);
}

// Needs a master that can search, and switches it to search mode before acting. The filter button
// is a toggle: the editor's flag decides whether a click cancels the filter or applies it.
void TSearchPanelControlEh::FindButtonAction(TDBGridEhNavigatorFindBtn index) {
  if (!CanPerformSearchActionInMasterControl()) return;
  if (!GetMasterControlSearchEditMode()) SetMasterControlSearchEditMode(true);
  switch (index) {
    case gnfbCancelSearchFilterEh:
      if (findEditor_->GetTextAppliedAsFilter())
        CancelSearchEditorMode();
      else
        ApplySearchFilter();
      break;
    case gnfbFindNextEh:
      DoFindNext();
      break;
    case gnfbFindPrevEh:
      DoFindPrev();
      break;
    default:
      break;
  }
}

void TSearchPanelControlEh::DoFindNext() {
  MasterControlFindNext();
  // After a find the text counts as accepted, so it is no longer modified and has nothing to undo.
  findEditor_->SetModified(false);
  findEditor_->ClearUndo();
}

void TSearchPanelControlEh::DoFindPrev() {
  MasterControlFindPrev();
  findEditor_->SetModified(false);
  findEditor_->ClearUndo();
}

// The flag is raised after the master has filtered, so an exception there does not leave the
// button showing a filter that was not set. UpdateModified then turns the funnel into the cross.
void TSearchPanelControlEh::ApplySearchFilter() {
  MasterControlApplySearchFilter();
  findEditor_->SetModified(false);
  findEditor_->SetTextAppliedAsFilter(true);
  findEditor_->UpdateModified();
}

// The text is cleared before the master is told, because the grid's hook stores the editor's
// current text and recounts the hits: both must find it empty.
void TSearchPanelControlEh::CancelSearchEditorMode() {
  findEditor_->SetTextSilently(String());
  MasterControlCancelSearchEditorMode();
  findEditor_->SetModified(false);
  findEditor_->SetTextAppliedAsFilter(false);
  findEditor_->UpdateModified();
}

// The master's handler may use up the key by setting it to 0. The arrows and Tab act without
// modifier keys, so a combination such as Shift+Down goes on to the combo box.
void TSearchPanelControlEh::ProcessFindEditorKeyDown(Word& key, TShiftState shift) {
  MasterControlProcessFindEditorKeyDown(key, shift);
  if (key == 0 || !shift.Empty()) return;
  if (key == VK_DOWN) {
    DoFindNext();
    key = 0;
  } else if (key == VK_UP) {
    DoFindPrev();
    key = 0;
  } else if (key == VK_TAB) {
    SetMasterControlSearchEditMode(false);
    key = 0;
  }
}

void TSearchPanelControlEh::ProcessFindEditorKeyPress(Char& key) {
  ProcessMasterControlSearchPanelFindEditorKeyPress(key);
  // While the drop-down list is open, Esc and Enter belong to the list.
  if (key == 0 || findEditor_->GetListVisible()) return;
  if (key == 27) {
    CancelSearchEditorMode();
    key = 0;
  } else if (key == 13) {
    // The order sets the priority: an empty text cancels, an enabled filter is applied even with
    // Shift held, and otherwise Enter finds the next hit and Shift+Enter the previous one. The key
    // state is read directly because a character message carries no shift state; a negative value
    // means the key is down.
    if (findEditor_->GetText().empty())
      CancelSearchEditorMode();
    else if (MasterControlFilterEnabled())
      ApplySearchFilter();
    else if (GetKeyState(VK_SHIFT) < 0)
      DoFindPrev();
    else
      DoFindNext();
    key = 0;
  }
}

// The base menu comes back empty, and FindButtonPostMouseDown does not open an empty menu;
// descendants add their items.
TPopupMenu* TSearchPanelControlEh::GetOptionsPopupMenu() {
  TPopupMenu* menu = SharedOptionsMenu();
  // The grid's option items are shared and live on after the menu lets go of them.
  ClearPopupMenuKeepingSharedItems(menu);
  return menu;
}

// A descendant has to override the hooks from here on. Each raises an exception that names the
// hook; the return statements just satisfy the signatures.
bool TSearchPanelControlEh::CancelSearchFilterEnable() {
  NotImplemented("CancelSearchFilterEnable");
  return false;
}
bool TSearchPanelControlEh::GetMasterControlSearchEditModeHook() {
  NotImplemented("GetMasterControlSearchEditMode");
  return false;
}
void TSearchPanelControlEh::SetMasterControlSearchEditModeHook(bool /*value*/) {
  NotImplemented("SetGetMasterControlSearchEditMode");
}
bool TSearchPanelControlEh::MasterControlFilterEnabled() {
  NotImplemented("MasterControlFilterEnabled");
  return false;
}
bool TSearchPanelControlEh::AcquireMasterControlFocus() {
  NotImplemented("AcquireMasterControlFocus");
  return false;
}
void TSearchPanelControlEh::MasterControlApplySearchFilter() {
  NotImplemented("MasterControlApplySearchFilter");
}
void TSearchPanelControlEh::MasterControlCancelSearchEditorMode() {
  NotImplemented("MasterControlCancelSearchEditorMode");
}
void TSearchPanelControlEh::MasterControlFindNext() { NotImplemented("MasterControlFindNext"); }
void TSearchPanelControlEh::MasterControlFindPrev() { NotImplemented("MasterControlFindPrev"); }
void TSearchPanelControlEh::MasterControlProcessFindEditorKeyDown(Word& /*key*/, TShiftState /*shift*/) {
  NotImplemented("MasterControlProcessFindEditorKeyDown");
}
void TSearchPanelControlEh::ProcessMasterControlSearchPanelFindEditorKeyPress(Char& /*key*/) {
  NotImplemented("ProcessMasterControlSearchPanelFindEditorKeyPress");
}
bool TSearchPanelControlEh::CanPerformSearchActionInMasterControl() {
  NotImplemented("CanPerformSearchActionInMasterControl");
  return false;
}
TColor TSearchPanelControlEh::GetFindEditorBorderColor() {
  NotImplemented("GetEditorBorderColor");
  return clNone;
}
TColor TSearchPanelControlEh::GetBorderColor() {
  NotImplemented("GetBorderColor");
  return clNone;
}
bool TSearchPanelControlEh::FilterOnTyping() {
  throw Exception(u"Method TSearchPanelControlEh.FilterOnTyping is not implemented ");
}
bool TSearchPanelControlEh::FilterEnabled() {
  throw Exception(u"Method TSearchPanelControlEh.FilterEnabled is not implemented ");
}
void TSearchPanelControlEh::GetPaintColors(TColor& /*fromColor*/, TColor& /*toColor*/,
                                           TColor& /*highlightColor*/) {
  NotImplemented("GetPaintColors");
}

// ---- Hit counter ----

// Counts the hits of the grid's search text row by row: each row is read on the main thread, so the
// user interface keeps running between rows and a waiting key stops the count.
class TSearchResultThread : public TThread {
  KIV_CLASS(TSearchResultThread, TThread)
 public:
  // Created suspended, so the creator can set the events before Start. The grid must have a memory
  // table at this point, which UpdateFoundInfo checks, and the row count is taken once, on the
  // creating thread.
  explicit TSearchResultThread(TDBGridSearchPanelControlEh* panel)
      : TThread(true), panel_(panel), rowCount_(panel->GetGrid()->GetIntMemTable()->InstantReadRowCount()) {}
  // Waits for a running count, as Execute still uses this object's fields. A thread that was not
  // started has nothing to wait for.
  ~TSearchResultThread() override {
    Terminate();
    if (GetStarted() && !GetFinished()) WaitFor();
  }
  // -1 means no valid count. During the run it holds the partial sum of the last update, and at
  // the end the total, or -1 if the count was stopped.
  Integer FoundCells = -1;
  TNotifyEvent OnUpdateHitCount;

 protected:
  void Execute() override {
    UInt64 last = GetTickCount64();
    Integer sum = 0;
    for (Integer row = 0; row < rowCount_; ++row) {
      // At most about two updates a second, so showing the partial count does not slow the
      // counting down much.
      if (GetTickCount64() - last > 500) {
        FoundCells = sum;
        Synchronize([this] {
          if (OnUpdateHitCount) OnUpdateHitCount(this);
        });
        last = GetTickCount64();
      }
      // curRow_ and result_ carry the argument and the result of the call. They need no lock,
      // because Synchronize returns after the main thread has finished with them.
      curRow_ = row;
      result_ = 0;
      Synchronize([this] { DoGetHitCountAt(); });
      sum += result_;
      // Tested after each row. A partial sum must not pass for a total, so it is replaced by -1.
      if (Terminated()) {
        FoundCells = -1;
        return;
      }
    }
    FoundCells = sum;
    SetReturnValue(1);
  }

 private:
  void DoGetHitCountAt() {
    TCustomDBGridEh* grid = panel_->GetGrid();
    IMemTableEh* table = grid->GetIntMemTable();
    // The table may have shrunk or gone since the thread was created; such a row simply adds no
    // hits.
    if (!table || curRow_ >= table->InstantReadRowCount()) return;
    // Typing has priority over counting. The current row is still read, but Execute then sees the
    // request and drops the sum.
    if (Screen->GetActiveControl() && Screen->GetActiveControl()->HandleAllocated() &&
        KeyPressWaiting(Screen->GetActiveControl()->GetHandle()))
      Terminate();
    grid->InstantReadEnter(curRow_);
    // Leaves the row even if the hit check throws, so enter and leave stay paired.
    auto leave = MakeScopeExit([grid] { grid->InstantReadLeave(); });
    TColumnsEhList* columns = grid->GetVisibleColumns();
    for (Integer c = 0; c < columns->GetCount(); ++c) {
      bool accept = false;
      grid->CheckCellHitSearchPanelData(columns->GetColumn(c), accept);
      // A cell counts once however often the text occurs in it, so a row adds at most the number
      // of visible columns.
      if (accept) ++result_;
    }
  }
  TDBGridSearchPanelControlEh* panel_;
  Integer rowCount_;
  Integer curRow_ = 0;
  Integer result_ = 0;
};

// ---- The grid's panel ----

TDBGridSearchPanelControlEh::TDBGridSearchPanelControlEh(TCustomDBGridEh* grid)
    : TSearchPanelControlEh(grid), grid_(grid) {
  // The panel starts hidden and without size until LayoutGridSearchPanel places it. The parent is
  // set before InitItems, since FindEditorUpdateModified does nothing without one.
  SetName(u"FSearchPanelControl");
  SetVisible(false);
  SetParent(grid);
  SetBounds(0, 0, 0, 0);
  InitItems();
}

// The thread works through this panel, so it has to end before the panel's fields go.
TDBGridSearchPanelControlEh::~TDBGridSearchPanelControlEh() { StopCounting(); }

// The events are taken off first, so the ending thread does not report to the panel. Releasing the
// thread then waits for it in its destructor.
void TDBGridSearchPanelControlEh::StopCounting() {
  if (!searchResultThread_) return;
  searchResultThread_->OnTerminate = nullptr;
  searchResultThread_->OnUpdateHitCount = nullptr;
  searchResultThread_->Terminate();
  searchResultThread_.reset();
}

Integer TDBGridSearchPanelControlEh::GetHitCountAt(Integer row, Integer visibleColumn) {
  grid_->InstantReadEnter(row);
  auto leave = MakeScopeExit([this] { grid_->InstantReadLeave(); });
  bool accept = false;
  grid_->CheckCellHitSearchPanelData(grid_->GetVisibleColumns()->GetColumn(visibleColumn), accept);
  return accept ? 1 : 0;
}

void TDBGridSearchPanelControlEh::UpdateFoundInfoNoThread() {
  IMemTableEh* table = grid_->GetIntMemTable();
  if (!table) return;
  // An empty text has no hit count at all, which -1 expresses; 0 would be shown as a result.
  if (GetFindEditor()->GetText().empty()) {
    foundCells_ = -1;
  } else {
    Integer sum = 0;
    const Integer rows = table->InstantReadRowCount(), columns = grid_->GetVisibleColumns()->GetCount();
    for (Integer r = 0; r < rows; ++r)
      for (Integer c = 0; c < columns; ++c) sum += GetHitCountAt(r, c);
    foundCells_ = sum;
  }
  searchResultFinished_ = true;
  RealignControls();
  grid_->Invalidate();
}

// A running count belongs to an older text, so it is stopped before anything else and there is one
// thread at most. An empty text is settled at once without a thread. The events are set before
// Start, while the thread is still suspended.
void TDBGridSearchPanelControlEh::UpdateFoundInfo() {
  StopCounting();
  if (GetFindEditor()->GetText().empty()) {
    UpdateFoundInfoNoThread();
    return;
  }
  if (!grid_->GetIntMemTable()) return;
  searchResultFinished_ = false;
  searchResultThread_ = std::make_unique<TSearchResultThread>(this);
  searchResultThread_->OnTerminate =
      TNotifyEvent(this, &TDBGridSearchPanelControlEh::SearchResultThreadTerminated);
  searchResultThread_->OnUpdateHitCount =
      TNotifyEvent(this, &TDBGridSearchPanelControlEh::SearchResultThreadUpdateHitCount);
  searchResultThread_->Start();
}

void TDBGridSearchPanelControlEh::SearchResultThreadTerminated(TObject* /*sender*/) {
  if (!searchResultThread_) return;
  foundCells_ = searchResultThread_->FoundCells;
  // A stopped count leaves -1, for which GetSearchInfoText gives no text, and the result is not
  // marked as finished.
  if (foundCells_ < 0) return;
  searchResultFinished_ = true;
  RealignControls();
  GetFindButton(gnfbSearchInfoBoxEh)->Invalidate();
}

void TDBGridSearchPanelControlEh::SearchResultThreadUpdateHitCount(TObject* /*sender*/) {
  if (!searchResultThread_) return;
  foundCells_ = searchResultThread_->FoundCells;
  RealignControls();
  GetFindButton(gnfbSearchInfoBoxEh)->Invalidate();
}

String TDBGridSearchPanelControlEh::GetSearchInfoText() {
  if (foundCells_ == -1) return String();
  // Parentheses mark a partial count: (12) while the thread is running, 12 when it is done.
  return searchResultFinished_ ? IntToStr(foundCells_) : u"(" + IntToStr(foundCells_) + u")";
}

Integer TDBGridSearchPanelControlEh::GetSearchInfoBoxWidth() {
  if (!HandleAllocated() || foundCells_ == -1) return 0;
  TCanvas* canvas = MeasureCanvas(GetFont());
  // Two extra digits of width leave room for the parentheses, so the box does not change its size
  // when they go. With digits 7 pixels wide, 12 takes 14 + 14 = 28.
  return canvas->TextWidth(IntToStr(foundCells_)) + canvas->TextWidth(u"0") * 2;
}

bool TDBGridSearchPanelControlEh::CancelSearchFilterEnable() { return grid_->GetSearchEditorMode(); }
bool TDBGridSearchPanelControlEh::GetMasterControlSearchEditModeHook() {
  return grid_->GetSearchEditorMode();
}
void TDBGridSearchPanelControlEh::SetMasterControlSearchEditModeHook(bool value) {
  grid_->SetSearchEditorMode(value);
}
bool TDBGridSearchPanelControlEh::MasterControlFilterEnabled() {
  return grid_->GetSearchPanel()->GetFilterEnabled();
}
bool TDBGridSearchPanelControlEh::FilterEnabled() { return grid_->GetSearchPanel()->GetFilterEnabled(); }
bool TDBGridSearchPanelControlEh::FilterOnTyping() { return grid_->GetSearchPanel()->GetFilterOnTyping(); }
bool TDBGridSearchPanelControlEh::AcquireMasterControlFocus() {
  if (!grid_->Focused() && grid_->CanFocus()) grid_->SetFocus();
  return grid_->Focused();
}

// The user's handler runs before the text is read, so a change it makes to the editor is searched
// too. Filtering while typing needs both options; an empty text then removes the filter instead of
// applying one. The hits are counted last, when the filter is up to date.
void TDBGridSearchPanelControlEh::FindEditorUserChanged() {
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  if (options->OnSearchEditChange) options->OnSearchEditChange(grid_, GetFindEditor());
  const String text = GetFindEditor()->GetText();
  options->StoreSearchingText(text);
  const bool filtering = FilterEnabled() && FilterOnTyping();
  if (!text.empty()) {
    GetFindEditor()->Invalidate();
    if (filtering) TSearchPanelControlEh::ApplySearchFilter();
    MasterControlRestartFind();
  } else if (filtering) {
    ClearSearchFilter();
  }
  UpdateFoundInfo();
  grid_->Invalidate();
}

void TDBGridSearchPanelControlEh::MasterControlApplySearchFilter() {
  grid_->ApplySearchFilter(GetFindEditor()->GetText());
}

// Called from CancelSearchEditorMode with the editor already empty, so an empty text is stored.
// Removing the filter also starts the recount.
void TDBGridSearchPanelControlEh::MasterControlCancelSearchEditorMode() {
  grid_->GetSearchPanel()->StoreSearchingText(GetFindEditor()->GetText());
  SetMasterControlSearchEditMode(false);
  ClearSearchFilter();
}

void TDBGridSearchPanelControlEh::MasterControlFindNext() { grid_->GetSearchPanel()->FindNext(); }
void TDBGridSearchPanelControlEh::MasterControlFindPrev() { grid_->GetSearchPanel()->FindPrev(); }
void TDBGridSearchPanelControlEh::MasterControlRestartFind() { grid_->GetSearchPanel()->RestartFind(0); }
// Called when the editor loses the focus. It does nothing if search mode is already off or the
// grid is being destroyed.
void TDBGridSearchPanelControlEh::MasterFocusLeft() {
  if (grid_->GetSearchEditorMode() && !grid_->GetComponentState().Contains(csDestroying))
    grid_->SetSearchEditorMode(false);
}
void TDBGridSearchPanelControlEh::MasterControlProcessFindEditorKeyDown(Word& key, TShiftState shift) {
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  // The handler gets the key by reference; setting it to 0 ends the processing in
  // ProcessFindEditorKeyDown and in the editor.
  if (options->OnSearchEditKeyDown) options->OnSearchEditKeyDown(grid_, GetFindEditor(), key, shift);
}
void TDBGridSearchPanelControlEh::ProcessMasterControlSearchPanelFindEditorKeyPress(Char& key) {
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  if (options->OnSearchEditKeyPress) options->OnSearchEditKeyPress(grid_, GetFindEditor(), key);
}
void TDBGridSearchPanelControlEh::MasterControlProcessFindEditorKeyUp(Word& key, TShiftState shift) {
  TDBGridSearchPanelEh* options = grid_->GetSearchPanel();
  if (options->OnSearchEditKeyUp) options->OnSearchEditKeyUp(grid_, GetFindEditor(), key, shift);
}

bool TDBGridSearchPanelControlEh::CanPerformSearchActionInMasterControl() {
  return grid_->GetDataSource() && grid_->GetDataSource()->GetState() != dsInactive;
}

TColor TDBGridSearchPanelControlEh::GetFindEditorBorderColor() {
  return grid_->GetGridLineParams()->GetDarkColor();
}
TColor TDBGridSearchPanelControlEh::GetBorderColor() { return grid_->GetGridLineParams()->GetDarkColor(); }

// The hits are counted again because removing the filter can bring rows back.
void TDBGridSearchPanelControlEh::ClearSearchFilter() {
  grid_->ClearSearchFilter();
  UpdateFoundInfo();
}

// Without the focus the colours run from the grid's own colour to that of its fixed cells. With
// the focus both ends get the same value, so the gradient in Paint becomes one plain colour.
void TDBGridSearchPanelControlEh::GetPaintColors(TColor& fromColor, TColor& toColor, TColor& highlightColor) {
  fromColor = grid_->GetInternalColor();
  toColor = grid_->GetInternalFixedColor();
  highlightColor = clNone;
  if (GetFindEditor()->Focused()) {
    highlightColor = Sys(clHighlight);
    // The panel turns flat and a shade of the highlight while the user types.
    const TColor mixed = MixColorsPercentEh(Sys(fromColor), highlightColor, 50);
    fromColor = toColor = MixColorsPercentEh(mixed, RGB(225, 225, 225), 60);
  }
}

bool TDBGridSearchPanelControlEh::OptionsButtonVisible() {
  return !grid_->GetSearchPanel()->GetOptionsPopupMenuItems().Empty();
}

TPopupMenu* TDBGridSearchPanelControlEh::GetOptionsPopupMenu() {
  TPopupMenu* menu = TSearchPanelControlEh::GetOptionsPopupMenu();
  // Without a center the menu stays empty and is not opened.
  if (TDBGridEhCenter* center = grid_->GetCenter()) center->BuildSearchPanelOptionsPopupMenu(grid_, menu);
  return menu;
}

// ---- Hooks of the grid ----

namespace {

// Puts the panel in one of three places: nowhere, inside the navigator beside the scroll bar, or
// across the top of the grid. The cast relies on the control having come from the CreateControl
// hook. It can run before the grid has a window; the steps that need sizes are then left out.
void LayoutGridSearchPanel(TCustomDBGridEh* grid, TWinControl* control) {
  auto* panel = static_cast<TDBGridSearchPanelControlEh*>(control);
  TDBGridSearchPanelEh* options = grid->GetSearchPanel();
  if (!options->GetVisible() || options->GetLocation() == splExternal) {
    panel->SetBounds(0, 0, 0, 0);
    panel->SetVisible(false);
    return;
  }
  panel->SetLocation(options->GetLocation());
  TDBGridEhNavigatorPanel* navigator = FindGridNavigatorPanel(grid);
  if (options->GetLocation() == splHorzScrollBarExtraPanelEh) {
    if (!navigator) return;
    navigator->SetSearchPanelControl(panel);
    if (!grid->HandleAllocated()) return;
    panel->ResetVisibleControls();
    panel->SetVisible(true);
    navigator->ResetWidth();
    return;
  }
  // The panel may come from the scroll bar, so the navigator has to let go of it before the grid
  // becomes its parent again.
  if (navigator && navigator->GetSearchPanelControl() == panel) {
    navigator->SetSearchPanelControl(nullptr);
    navigator->ResetWidth();
  }
  if (panel->GetParent() != grid) panel->SetParent(grid);
  if (!grid->HandleAllocated()) return;
  // The font goes first, because CalcAutoHeight below measures the editor's font.
  panel->GetFindEditor()->GetFont()->Assign(grid->GetFont());
  panel->ResetVisibleControls();
  // The panel ends before the right indent and a visible vertical scroll bar: a client width of
  // 600 with no indent and a bar of 17 gives 583.
  Integer right = grid->GetClientWidth() - grid->GetOutBoundaryData()->GetRightIndent();
  if (TGridScrollBarPanelControlEh* vert = grid->GetVertScrollBarPanelControl(); vert && vert->GetVisible())
    right -= vert->GetWidth();
  panel->SetBounds(0, 0, std::max(0, right), panel->CalcAutoHeight());
  panel->SetVisible(true);
}

}  // namespace

// Starts from the hooks already set and writes them back changed, so fields not assigned here keep
// their values. The casts in the hooks rely on CreateControl making the panel.
void InitDBGridEhSearchPanel() {
  TDBGridEhToolPanelHooks hooks = GetDBGridEhToolPanelHooks();
  hooks.CreateControl = [](TCustomDBGridEh* grid) -> TWinControl* {
    return new TDBGridSearchPanelControlEh(grid);
  };
  hooks.Layout = LayoutGridSearchPanel;
  // A hidden panel reports no height, so it takes no room from the grid.
  hooks.Height = [](TWinControl* control) { return control->GetVisible() ? control->GetHeight() : 0; };
  hooks.SetEditorActive = [](TCustomDBGridEh* grid, TWinControl* control, bool active) {
    auto* panel = static_cast<TDBGridSearchPanelControlEh*>(control);
    // Switching on moves the focus to the editor if it can take it; switching off gives it back to
    // the grid, provided the grid has a window.
    if (active) {
      if (panel->GetVisible() && panel->GetFindEditor()->CanFocus()) panel->GetFindEditor()->SetFocus();
    } else if (grid->HandleAllocated() && grid->CanFocus()) {
      grid->SetFocus();
    }
  };
  hooks.EditorActive = [](TWinControl* control) {
    auto* panel = static_cast<TDBGridSearchPanelControlEh*>(control);
    return panel->GetFindEditor()->GetVisible() && panel->GetFindEditor()->Focused();
  };
  hooks.SetText = [](TWinControl* control, const String& text) {
    auto* panel = static_cast<TDBGridSearchPanelControlEh*>(control);
    // Set silently, so a text that comes from the grid is not reported back to it as typed. The
    // empty state is then brought in line for the next DoEnter.
    panel->GetFindEditor()->SetTextSilently(text);
    panel->GetFindEditor()->SetIsEmptyState(text.empty());
  };
  hooks.UpdateLanguage = [](TWinControl* control) {
    static_cast<TDBGridSearchPanelControlEh*>(control)->UpdateLanguageVars();
  };
  SetDBGridEhToolPanelHooks(hooks);
}
