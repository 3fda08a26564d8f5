// The drop-down form base: placement against a rectangle inside the work area, the blocking and the
// non-blocking run with their close hand-shake, closing on deactivation, the painted frame and the
// companion close button, sizing bar and size grips.
#include "gridlib/base/DropDownFormEh.h"

#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// ======================================================================================
// Close button and sizing bar
// ======================================================================================

TDDFCloseButtonEh::TDDFCloseButtonEh(TComponent* owner) : TWinControl(owner) {
  buttonControl_ = new TSpeedButtonEh(this);
  buttonControl_->SetParent(this);
  buttonControl_->SetAlign(alClient);
  buttonControl_->SetFlat(true);
  buttonControl_->OnPaint = TNotifyEvent(this, &TDDFCloseButtonEh::ButtonPaint);
  buttonControl_->OnClick = TNotifyEvent(this, &TDDFCloseButtonEh::ButtonClick);
  if (ThemesEnabledEh())
    SetBounds(0, 0, 17, 16);
  else
    SetBounds(0, 0, GetSystemMetrics(SM_CYSMSIZE), GetSystemMetrics(SM_CYSMSIZE));
}

void TDDFCloseButtonEh::ButtonPaint(TObject*) {
  TCanvas* canvas = buttonControl_->GetCanvas();
  const TRect r = buttonControl_->GetClientRect();
  const bool down = buttonControl_->GetState() == bsDown;
  const bool hot = buttonControl_->GetMouseInControl();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(r);
  if (ThemesEnabledEh()) {
    TCustomStyleServices* ss = StyleServices();
    const TThemedElementDetails e = CustomStyleActiveEh()
                                        ? ss->GetElementDetails(down  ? twSmallCloseButtonPushed
                                                                : hot ? twSmallCloseButtonHot
                                                                      : twSmallCloseButtonNormal)
                                        : ss->GetElementDetails(down  ? tttClosePressed
                                                                : hot ? tttCloseHot
                                                                      : tttCloseNormal);
    ss->DrawElement(canvas->GetHandle(), e, r);
    return;
  }
  const Integer side = GetSystemMetrics(SM_CYSMSIZE);
  TRect box(r.Left + (r.Width() - side) / 2, r.Top + (r.Height() - side) / 2, 0, 0);
  box.Right = box.Left + side;
  box.Bottom = box.Top + side;
  DrawFrameControl(canvas->GetHandle(), &box, DFC_CAPTION,
                   DFCS_CAPTIONCLOSE | DFCS_FLAT |
                       (down  ? DFCS_CHECKED
                        : hot ? DFCS_HOT
                              : UINT(0)));
}

void TDDFCloseButtonEh::ButtonClick(TObject*) {
  // The platform form's close: no focus return, the modal result stays as it is.
  if (TCustomForm* form = GetParentForm(this)) form->TCustomForm::Close();
}

TDDFSizingBarEh::TDDFSizingBarEh(TComponent* owner) : TCustomPanel(owner) {
  // MouseMove drags only while the bar holds the mouse capture, which this style takes on a press
  // and keeps when the pointer leaves the bar.
  SetControlStyle(TControlStyle(GetControlStyle()).Include(csCaptureMouse));
  SetBevelOuter(bvNone);
  SetBevelKind(bkTile);
  SetBevelEdges(TBevelEdges{beTop});
}

void TDDFSizingBarEh::Resize() {
  TCustomPanel::Resize();
  // The grab strip is 10 pixels deep, or half the height of a bar lower than that: 4 for a height
  // of 8.
  sizingArea_ = GetHeight() > 9 ? 10 : GetHeight() / 2;
}

void TDDFSizingBarEh::Paint() {
  TCustomPanel::Paint();
  // The tiled edge toward the form's content, an etched line (lowered outer, raised inner cut): the
  // panel's own bevels, which are off here, are the platform's only window bevels.
  TRect r = GetClientRect();
  DrawEdge(GetCanvas()->GetHandle(), &r, EDGE_ETCHED, GetBevelEdges().Contains(beTop) ? BF_TOP : BF_BOTTOM);
}

// The strip lies along the outer edge: the lower part of a bottom bar, the upper part of a top
// one. In a bottom bar 20 high it covers y from 10 on.
bool TDDFSizingBarEh::InGrabZone(Integer y) const {
  return GetAlign() == alBottom ? y >= GetHeight() - sizingArea_ : y < sizingArea_;
}

void TDDFSizingBarEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  TCustomPanel::MouseDown(button, shift, x, y);
  // A Y of -1 marks a press outside the strip, which MouseMove takes as no drag.
  mouseDownPos_ = InGrabZone(y) ? TPoint(x, y) : TPoint(-1, -1);
}

void TDDFSizingBarEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomPanel::MouseMove(shift, x, y);
  if (InGrabZone(y) || mouseDownPos_.Y >= 0) SetCursor(crSizeNS);
  if (!hostControl_ || !shift.Contains(ssLeft) || !GetMouseCapture() || mouseDownPos_.Y < 0) return;
  // The bar moves with the edge being dragged, so y falls back to the press position after a
  // resize and dy is just the newest movement; mouseDownPos_ must therefore not be updated here.
  const Integer dy = y - mouseDownPos_.Y;
  // A bottom bar changes the height alone. A top bar moves the top as well and takes the same
  // amount off the height, so the bottom edge stands still: dragging up by 5 moves the top by -5
  // and adds 5 to the height.
  if (GetAlign() == alBottom)
    hostControl_->SetHeight(hostControl_->GetHeight() + dy);
  else
    hostControl_->SetBounds(hostControl_->GetLeft(), hostControl_->GetTop() + dy, hostControl_->GetWidth(),
                            hostControl_->GetHeight() - dy);
}

// ======================================================================================
// Drop-down form
// ======================================================================================

TCustomDropDownFormEh::TCustomDropDownFormEh(TComponent* owner) : TForm(owner) {
  InitDropDownForm();
  if (GetConstraints()->GetMinWidth() == 0) GetConstraints()->SetMinWidth(2 * GetSystemMetrics(SM_CXVSCROLL));
  if (GetConstraints()->GetMinHeight() == 0)
    GetConstraints()->SetMinHeight(2 * GetSystemMetrics(SM_CYVSCROLL));
}

TCustomDropDownFormEh::TCustomDropDownFormEh(TComponent* owner, Integer dummy) : TForm(owner, dummy) {
  InitDropDownForm();
}

TCustomDropDownFormEh::~TCustomDropDownFormEh() = default;

// Shared by both constructors. The four helper controls are owned by the form and stay hidden
// until InitElements shows those chosen in formElements_.
void TCustomDropDownFormEh::InitDropDownForm() {
  closeButton_ = new TDDFCloseButtonEh(this);
  closeButton_->SetVisible(false);
  closeButton_->SetAnchors(TAnchors{akTop, akRight});
  closeButton_->SetParent(this);
  sizingBar_ = new TDDFSizingBarEh(this);
  sizingBar_->SetVisible(false);
  sizingBar_->SetHostControl(this);
  sizingBar_->SetParent(this);
  sizeGrip_ = new TSizeGripEh(this);
  sizeGrip_->SetVisible(false);
  sizeGrip_->SetHostControl(this);
  sizeGrip_->SetParent(this);
  sizeGrip2_ = new TSizeGripEh(this);
  sizeGrip2_->SetVisible(false);
  sizeGrip2_->SetHostControl(this);
  sizeGrip2_->SetPosition(sgpBottomLeft);
  sizeGrip2_->SetParent(this);
  SetBorderIcons(TBorderIcons());
  SetBorderStyle(bsNone);
  dropDownMode_ = true;
  borderWidth_ = 3;
  GetConstraints()->SetMinWidth(2 * GetSystemMetrics(SM_CXVSCROLL));
  GetConstraints()->SetMinHeight(2 * GetSystemMetrics(SM_CYVSCROLL));
  SetPosition(poDesigned);
  SetFormStyle(fsStayOnTop);
}

void TCustomDropDownFormEh::SetFormElements(TDropDownFormElementsEh value) {
  formElements_ = value;
  InitElements();
}

void TCustomDropDownFormEh::SetDropDownMode(bool value) {
  if (dropDownMode_ == value) return;
  dropDownMode_ = value;
  // The drop shadow is chosen in CreateParams, so an existing window has to be recreated for the
  // new mode to take effect.
  if (HandleAllocated()) RecreateWnd();
}

void TCustomDropDownFormEh::SetDropDownBorderWidth(Integer value) {
  borderWidth_ = value;
  Realign();
  Invalidate();
}

TRect TCustomDropDownFormEh::GetControlClientRect() {
  TRect r = GetClientRect();
  AdjustClientRect(r);
  return r;
}

void TCustomDropDownFormEh::AdjustClientRect(TRect& rect) {
  TForm::AdjustClientRect(rect);
  if (!dropDownMode_) return;
  // The top margin is twice the others: a client area of 200 by 100 with a border of 3 leaves the
  // rectangle 3, 6, 197, 97.
  rect = TRect(rect.Left + borderWidth_, rect.Top + 2 * borderWidth_, rect.Right - borderWidth_,
               rect.Bottom - borderWidth_);
}

void TCustomDropDownFormEh::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  if (dropDownMode_) SetDropShadowStyleEh(params, true);
}

// Sets the form's bounds next to rect within the work area and returns the side chosen, which the
// callers keep in dropLayout_ for InitElements.
TDropLayoutEh TCustomDropDownFormEh::PlaceAtRect(const TRect& rect, TDropDownAlign align) {
  const TRect work = Screen->WorkAreaOfRect(rect);
  TDropLayoutEh layout = dlUnderControlEh;
  Integer left = rect.Left, top = rect.Bottom + 1;
  Integer width = GetWidth(), height = GetHeight();
  if (align == daRight)
    left = rect.Right - width;
  else if (align == daCenter)
    left = left - (width - rect.Width()) / 2;
  // The width is cut first; without that, a form wider than the work area would pass the right
  // edge again once its left is clamped.
  if (work.Width() < width) width = work.Width();
  if (left + width > work.Right) left = work.Right - width;
  if (left < work.Left) left = work.Left;
  // Goes above if it does not fit below and there is more room above. With a work area of 0..1000,
  // a rect of 900..920 and a height of 200, top 921 would end at 1121, and 80 below is less than
  // 900 above, so the top becomes 700.
  if (top + height > work.Bottom && work.Bottom - rect.Bottom < rect.Top - work.Top) {
    layout = dlAboveControlEh;
    top = rect.Top - height;
  }
  if (top < work.Top) {
    // Takes off the height what sticks out at the top, so the bottom edge stays where it was: top
    // -50 and height 200 become 0 and 150.
    height -= work.Top - top;
    top = work.Top;
  }
  if (top + height > work.Bottom) height = work.Bottom - top;
  SetBounds(left, top, width, height);
  return layout;
}

void TCustomDropDownFormEh::PlaceGrips(bool under) {
  sizeGrip_->SetPosition(under ? sgpBottomRight : sgpTopRight);
  sizeGrip2_->SetPosition(under ? sgpBottomLeft : sgpTopLeft);
}

void TCustomDropDownFormEh::InitElements() {
  const bool under = dropLayout_ == dlUnderControlEh;
  const bool bar = formElements_.Contains(ddfeSizingBarEh);
  if (bar) {
    sizingBar_->SetVisible(false);
    if (under) {
      // Aligned controls are stacked by position, so a top beyond the form's lower edge makes the
      // bar the outermost of the bottom-aligned ones; -1 does the same at the upper edge.
      sizingBar_->SetTop(GetHeight() + 1);
      sizingBar_->SetAlign(alBottom);
      sizingBar_->SetBevelEdges(TBevelEdges{beTop});
    } else {
      sizingBar_->SetTop(-1);
      sizingBar_->SetAlign(alTop);
      sizingBar_->SetBevelEdges(TBevelEdges{beBottom});
    }
    sizingBar_->SetHeight(GetSystemMetrics(SM_CYVSCROLL) + 3);
    sizingBar_->BringToFront();
    sizingBar_->SetVisible(true);
  } else {
    sizingBar_->SetVisible(false);
  }
  if (formElements_.Contains(ddfeCloseButtonEh)) {
    closeButton_->BringToFront();
    closeButton_->SetVisible(true);
    // Holds for a form below its control without a sizing bar; the other two cases set the top
    // again through SetBounds.
    closeButton_->SetTop(2);
    if (!under) {
      // Keeps 17 pixels clear in the corner for the right grip, which is at the top in this
      // layout: in a client width of 200 a button 17 wide starts at 166.
      closeButton_->SetBounds(GetClientWidth() - closeButton_->GetWidth() - 17, 1, closeButton_->GetWidth(),
                              closeButton_->GetHeight());
      closeButton_->SetAnchors(TAnchors{akTop, akRight});
    } else if (bar) {
      // Here the button lies at the bottom left, level with the bar, and moves from 2 to 17 to
      // leave room for the left grip.
      const Integer left = formElements_.Contains(ddfeLeftGripEh) ? 17 : 2;
      closeButton_->SetBounds(left, GetClientHeight() - closeButton_->GetHeight() - 1,
                              closeButton_->GetWidth(), closeButton_->GetHeight());
      closeButton_->SetAnchors(TAnchors{akLeft, akBottom});
    } else {
      closeButton_->SetLeft(GetClientWidth() - closeButton_->GetWidth() - 3);
      closeButton_->SetAnchors(TAnchors{akTop, akRight});
    }
  } else {
    closeButton_->SetVisible(false);
  }
  sizeGrip_->SetVisible(formElements_.Contains(ddfeRightGripEh));
  sizeGrip2_->SetVisible(formElements_.Contains(ddfeLeftGripEh));
  for (TSizeGripEh* grip : {sizeGrip_, sizeGrip2_}) {
    grip->UpdatePosition();
    grip->BringToFront();
  }
}

void TCustomDropDownFormEh::InitForm(TControl*, TDynVarsEh* dynParams) {
  if (OnInitForm) OnInitForm(this, dynParams);
}

// Runs on mrOk alone: Execute, ShowModal and DoClose check the modal result first, so a refused
// form skips this step.
void TCustomDropDownFormEh::ReturnParams(TControl*, TDynVarsEh* dynParams) {
  if (OnReturnParams) OnReturnParams(this, dynParams);
}

bool TCustomDropDownFormEh::Execute(TControl* relativePosControl, TControl*, TDropDownAlign align,
                                    TDynVarsEh* dynParams) {
  // While this is set, Deactivate does not close the form and DoClose does not call a callback;
  // the loop below ends the run and the return value carries the result. The guard clears it on an
  // exception too.
  modalMode_ = true;
  auto leaveModal = MakeScopeExit([this] { modalMode_ = false; });
  dynParams_ = dynParams;
  if (GetVisible()) Hide();
  TRect rect;
  GetControlScreenRectEh(relativePosControl, rect);
  dropLayout_ = PlaceAtRect(rect, align);
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  const TPoint controlOrigin = relativePosControl->ClientToScreen(TPoint(0, 0));
  PlaceGrips(origin.Y >= controlOrigin.Y);
  InitElements();
  InitForm(nullptr, dynParams);
  SetModalResult(mrNone);
  // Calls the base Show, because this class's own Show turns the drop-down mode off.
  TForm::Show();
  // Losing the activation ends the run as a refusal.
  while (GetVisible() && GetActive() && GetModalResult() == mrNone && !Application->GetTerminated())
    Application->HandleMessage();
  Hide();
  if (GetModalResult() != mrOk) return false;
  ReturnParams(nullptr, dynParams);
  return true;
}

// Returns once the form is shown; the result comes later through callbackProc, called from
// DoClose. dynParams and sysParams are kept as plain pointers, so they must live until that call.
void TCustomDropDownFormEh::ExecuteNomodal(const TRect& relativePosRect, TControl*, TDropDownAlign align,
                                           TDynVarsEh* dynParams, TObject* sysParams,
                                           TDropDownFormCallbackProcEh callbackProc) {
  SetBorderStyle(bsNone);
  SetDropDownMode(true);
  modalMode_ = false;
  dynParams_ = dynParams;
  sysParams_ = sysParams;
  // Read before the form is shown, since showing it changes the active form and control; Close
  // returns the focus to this control.
  masterForm_ = Screen->GetActiveForm();
  masterFocusControl_ = Screen->GetActiveControl();
  // The open form may outlive both (a grid freed under its filter form): they tell it when they go.
  if (masterForm_) masterForm_->FreeNotification(this);
  if (masterFocusControl_) masterFocusControl_->FreeNotification(this);
  if (GetVisible()) Hide();
  // PlaceAtRect works from the current size, so any resizing has to come first.
  UpdateSize();
  dropLayout_ = PlaceAtRect(relativePosRect, align);
  PlaceGrips(dropLayout_ == dlUnderControlEh);
  InitElements();
  InitForm(nullptr, dynParams);
  SetModalResult(mrNone);
  {
    activateShowing_ = true;
    auto reset = MakeScopeExit([this] { activateShowing_ = false; });
    TForm::Show();
  }
  callbackProc_ = std::move(callbackProc);
}

void TCustomDropDownFormEh::DropDownAtPoint(TPoint pos, std::function<void(bool accept)> closed) {
  if (auto* owner = dynamic_cast<TControl*>(GetOwner())) SetBiDiMode(owner->GetBiDiMode());
  // The point was chosen for the size the form had then, and the form may size itself anew as it drops
  // down: the edges it was placed against stay. Its top lands a pixel below the point, which under the
  // editor leaves a gap but above it would cover the editor's top row: there the bottom stays on the
  // editor's top edge.
  const TRect placed(pos.X, pos.Y, pos.X + GetWidth(), pos.Y + GetHeight());
  UpdateSize();
  if (placedAtRightEdge_) pos.X = placed.Right - GetWidth();
  // A point at y 100 with a height of 50 gives a bottom of 150. Grown to 80, the form gets y 69,
  // PlaceAtRect adds one, and 70 + 80 ends at 150 again.
  if (placedAbove_) pos.Y = placed.Bottom - GetHeight() - 1;
  // WndProc sets both flags for one drop-down; they are cleared so that the next one does not
  // inherit them.
  placedAbove_ = placedAtRightEdge_ = false;
  SetModalResult(mrNone);
  auto params = std::make_unique<TDynVarsEh>(nullptr);
  auto sysParams = std::make_unique<TEditControlDropDownFormSysParams>();
  // Plain pointers are taken before ownership moves into the callback. The callback then keeps
  // both objects alive until it is destroyed, after DoClose has used them; shared_ptr keeps the
  // closure copyable.
  TDynVarsEh* paramsPtr = params.get();
  TObject* sysParamsPtr = sysParams.get();
  ExecuteNomodal(TRect(pos.X, pos.Y, pos.X, pos.Y), nullptr, daLeft, paramsPtr, sysParamsPtr,
                 [params = std::shared_ptr<TDynVarsEh>(std::move(params)),
                  sysParams = std::shared_ptr<TEditControlDropDownFormSysParams>(std::move(sysParams)),
                  closed = std::move(closed)](TObject*, bool accept, TDynVarsEh*, TObject*) {
                   if (closed) closed(accept);
                 });
}

void TCustomDropDownFormEh::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  if (operation != opRemove || component == nullptr) return;
  if (component == masterFocusControl_) masterFocusControl_ = nullptr;
  if (component == masterForm_) masterForm_ = nullptr;
}

void TCustomDropDownFormEh::Close() {
  // Closing can shift the focus and bring on a Deactivate, which calls Close again; the flag stops
  // that second pass.
  if (closing_) return;
  closing_ = true;
  auto reset = MakeScopeExit([this] { closing_ = false; });
  TForm::Close();
  // After a deactivation the focus has gone elsewhere, so it is not pulled back.
  if (!activateClosing_ && masterFocusControl_ && masterFocusControl_->CanFocus())
    masterFocusControl_->SetFocus();
}

void TCustomDropDownFormEh::DoClose(TCloseAction& action) {
  // Has to be read before the callback runs, since the parameters object may be gone afterwards.
  if (auto* sys = dynamic_cast<TDropDownFormSysParams*>(sysParams_); sys && sys->FreeFormOnClose)
    action = caFree;
  if (!modalMode_ && callbackProc_) {
    const bool accept = GetModalResult() == mrOk;
    if (accept) ReturnParams(nullptr, dynParams_);
    // The callback and both pointers are taken out of the form before the call. It is thus made
    // once per run, and a callback that opens the form again with ExecuteNomodal does not have its
    // new values wiped afterwards.
    TDropDownFormCallbackProcEh callback = std::move(callbackProc_);
    callbackProc_ = nullptr;
    TDynVarsEh* params = dynParams_;
    TObject* sys = sysParams_;
    dynParams_ = nullptr;
    sysParams_ = nullptr;
    callback(this, accept, params, sys);
  }
  TForm::DoClose(action);
}

void TCustomDropDownFormEh::Deactivate() {
  TForm::Deactivate();
  if (!dropDownMode_ || modalMode_ || keepFormVisible_ || activateClosing_ || activateShowing_ ||
      !GetVisible())
    return;
  // The focus going back to the form underneath after an earlier drop-down closed (Return, then F4 at
  // once) is not the user leaving this one: the window system gives this one the focus next.
  if (HandleAllocated() && FocusMovedBeforeShowingReached(GetHandle())) return;
  activateClosing_ = true;
  auto reset = MakeScopeExit([this] { activateClosing_ = false; });
  Close();
}

// Runs the form as an ordinary centred dialog with dynParams_ as last set; the drop-down mode
// stays off afterwards until ExecuteNomodal or the setter turns it on.
TModalResult TCustomDropDownFormEh::ShowModal() {
  SetDropDownMode(false);
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  InitForm(nullptr, dynParams_);
  const TModalResult result = TForm::ShowModal();
  if (result == mrOk) ReturnParams(nullptr, dynParams_);
  return result;
}

void TCustomDropDownFormEh::Show() {
  SetDropDownMode(false);
  TForm::Show();
}

void TCustomDropDownFormEh::WndProc(TMessage& message) {
  // Notes which way the form is to open, for the next DropDownAtPoint: to the top keeps the bottom
  // edge in place, to the left the right edge. The message still goes on to the base.
  if (message.Msg == WM_USER + 100) {
    const auto side = static_cast<TSizeGripChangePosition>(message.WParam);
    switch (side) {
      case sgcpToTop:
      case sgcpToBottom:
        placedAbove_ = side == sgcpToTop;
        break;
      case sgcpToLeft:
      case sgcpToRight:
        placedAtRightEdge_ = side == sgcpToLeft;
        break;
    }
  }
  TForm::WndProc(message);
}

void TCustomDropDownFormEh::Resize() {
  TForm::Resize();
  // The frame runs along the edges, so a partial repaint would leave its old lines inside a grown
  // form.
  if (dropDownMode_) Invalidate();
  for (TSizeGripEh* grip : {sizeGrip_, sizeGrip2_})
    if (grip && grip->GetVisible()) grip->UpdatePosition();
}

void TCustomDropDownFormEh::Paint() {
  TForm::Paint();
  if (dropDownMode_) DrawBorder(GetClientRect());
}

void TCustomDropDownFormEh::DrawBorder(const TRect& rect) {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  const Integer saved = SaveDC(dc);
  auto restore = MakeScopeExit([&] { RestoreDC(dc, saved); });
  // Cuts the inside out of the clip region, so the drawing below touches just the border band;
  // RestoreDC brings the old region back.
  ExcludeClipRect(dc, rect.Left + borderWidth_, rect.Top + borderWidth_, rect.Right - borderWidth_,
                  rect.Bottom - borderWidth_);
  if (ThemesEnabledEh() && !CustomStyleActiveEh()) {
    TCustomStyleServices* ss = StyleServices();
    ss->DrawElement(dc, ss->GetElementDetails(twSmallFrameBottomActive), rect);
    ss->DrawElement(dc, ss->GetElementDetails(twSmallCaptionActive),
                    TRect(rect.Left, rect.Top, rect.Right, rect.Top + borderWidth_));
    return;
  }
  canvas->GetBrush()->SetStyle(bsSolid);
  TRect r = rect;
  // Three rings of one pixel fit the border of 3 set in InitDropDownForm. With a border of 1 the
  // clipping hides the inner two; with 5 the inner 2 pixels keep the background.
  const TColor colors[] = {cl3DDkShadow, cl3DLight, cl3DLight};
  for (TColor c : colors) {
    canvas->GetBrush()->SetColor(c);
    canvas->FrameRect(r);
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
}

void TCustomDropDownFormEh::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TForm::GetChildren(
      [&](TComponent* child) {
        // The form creates these four itself in InitDropDownForm; streamed as children they would
        // be there twice after loading.
        if (child != closeButton_ && child != sizingBar_ && child != sizeGrip_ && child != sizeGrip2_)
          proc(child);
      },
      root);
}

void TCustomDropDownFormEh::Published(TPropBuilder<TCustomDropDownFormEh>& p) {
  using C = TCustomDropDownFormEh;
  static const TTypeInfo element =
      TTypeInfo::Enum(u"TDropDownFormElementEh",
                      {u"ddfeLeftGripEh", u"ddfeRightGripEh", u"ddfeCloseButtonEh", u"ddfeSizingBarEh"});
  static const TTypeInfo elements = TTypeInfo::Set(u"TDropDownFormElementsEh", &element);
  p.Set(u"FormElements", &elements, &C::GetFormElements, &C::SetFormElements)
      .Default(TDropDownFormElementsEh{ddfeLeftGripEh, ddfeRightGripEh, ddfeCloseButtonEh, ddfeSizingBarEh});
  p.Bool(u"DropDownMode", &C::GetDropDownMode, &C::SetDropDownMode).Default(true);
  p.Event(u"OnInitForm", &C::OnInitForm, u"TInitDropDownFormEventEh");
  p.Event(u"OnReturnParams", &C::OnReturnParams, u"TPutBackFormParamsEventEh");
}

// Lets the streaming system find the class by its name.
void InitializeDropDownFormsEh() { RegisterClass(TCustomDropDownFormEh::StaticClass()); }
