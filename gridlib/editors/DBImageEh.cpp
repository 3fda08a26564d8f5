// The data-aware image control: loading the field's picture and writing it back, painting with zoom and
// panning, the context menu, the clipboard, files and the edit button with its drop-down and editor.
#include "gridlib/editors/DBImageEh.h"

#include "gridlib/base/GridLibLangConsts.h"
#include "platform/controls/Clipbrd.h"
#include "platform/controls/Dialogs.h"
#include "platform/controls/Forms.h"
#include "platform/data/DataSet.h"
#include "platform/graphics/Images.h"
#include "platform/graphics/Themes.h"
#include "platform/rtl/ScopeGuard.h"

// Shows the picture held in a blob field and writes changes back to it. A record change empties
// picture_ and, with autoDisplay_ on, loads it again; later changes to picture_ mark the data link
// modified, and UpdateData or PostPicture then stores the graphic. The flag pictureLoaded_ tells a
// load from an edit, so its order against changes to picture_ matters throughout. Commands that
// alter a bound picture call StartEdit or the link's Edit first and give up if it refuses. The
// edit button's settings are copied to a child control by LayoutEditButton, and the popup menu and
// the button's default action go through replaceable procedures.
TDBImageEhFormPopupMenuProc DBImageEhFormPopupMenuProc = DefaultDBImageEhFormPopupMenu;
TDBImageEhEditButtonDefaultActionProc DBImageEhEditButtonDefaultActionProc =
    DefaultDBImageEhEditButtonDefaultAction;
// Empty until a picture editor installs itself here. The ellipsis button raises an exception if it
// is clicked while this is unset.
TDBImagePictureEditRoutineEh DBImagePictureEditRoutineEh;

// Tells every picture format the platform reads, so that a JPEG or PNG blob does not come out empty.
class TRasterGraphicProviderEh : public TGraphicProviderEh {
  KIV_CLASS(TRasterGraphicProviderEh, TGraphicProviderEh)
 public:
  TClass GetImageClassForStream(const Byte* start, size_t size) const override {
    return start ? GraphicClassOfData(start, size) : nullptr;
  }
};

namespace {

// A graphic object that exists but has no content counts as no picture, so callers need not test
// both cases.
bool HasGraphic(const TPicture* picture) {
  return picture->GetGraphic() && !picture->GetGraphic()->GetEmpty();
}

}  // namespace

// Has to run before fields are loaded, since a format is recognised only once its provider is
// registered.
void InitializeDBImageEh() { RegisterGraphicProviderEh(TRasterGraphicProviderEh::StaticClass()); }

// Stores a graphic in a field as bytes. Without a field it does nothing, and a missing or empty
// graphic clears the field instead of storing a blob of zero length.
void AssignGraphicToFieldEh(TField* field, TGraphic* graphic) {
  if (!field) return;
  if (!graphic || graphic->GetEmpty()) {
    field->Clear();
    return;
  }
  // The graphic is saved to a stream of its own first, because the header that may precede it
  // needs the finished size.
  TMemoryStream data;
  graphic->SaveToStream(&data);
  TMemoryStream out;
  auto* blob = dynamic_cast<TBlobField*>(field);
  // Only a bitmap going to a blob field that asks for graphic headers gets one; other formats are
  // stored as their plain bytes.
  if (blob && blob->GetGraphicHeader() && dynamic_cast<TBitmap*>(graphic))
    WriteGraphicHeader(&out, static_cast<Integer>(data.GetSize()));
  // Saving left the position at the end, and CopyFrom reads from the current position.
  data.SetPosition(0);
  out.CopyFrom(&data, data.GetSize());
  const auto* bytes = static_cast<const Byte*>(out.Memory());
  field->SetAsBytes(TBytes(bytes, bytes + out.GetSize()));
}

// ---- Empty-data text ----

TDBImageEmptyDataInfoEh::TDBImageEmptyDataInfoEh(TCustomDBImageEh* image)
    : TCustomControlEmptyDataInfoEh(image), image_(image) {
  // Called from this body because image_ is set by now. During the base constructor this class's
  // overrides, such as DefaultFont, could not be reached yet.
  InitFont();
}

// Copies from any empty-data info, not just an image's; other sources are left to the base class.
// Alignment and font are taken over only if the source has its own, so inherited values are not
// turned into explicit ones, and the target keeps what it had.
void TDBImageEmptyDataInfoEh::Assign(TPersistent* source) {
  auto* info = dynamic_cast<TCustomControlEmptyDataInfoEh*>(source);
  if (!info) {
    TCustomControlEmptyDataInfoEh::Assign(source);
    return;
  }
  SetText(info->GetText());
  if (info->GetAlignmentIsStored()) SetAlignment(info->GetAlignment());
  SetColor(info->GetColor());
  if (!info->GetParentFont()) SetFont(info->GetFont());
}

TFont* TDBImageEmptyDataInfoEh::DefaultFont() { return image_->GetFont(); }

TColor TDBImageEmptyDataInfoEh::DefaultColor() { return image_->GetColor(); }

bool TDBImageEmptyDataInfoEh::IsControlEmpty() { return image_->IsEmpty(); }

// Centres the text in the client area, with two extra pixels of height. The canvas gets the font
// first, or the measurement would use the wrong one. Example: a 40 by 14 text in a 100 by 100
// client gives left 30 and top (100 - 14 - 2) / 2 = 42, so the rectangle is (30, 42, 70, 58).
TRect TDBImageEmptyDataInfoEh::GetDataInfoTextRect(TCanvas* canvas) {
  canvas->GetFont()->Assign(GetFont());
  const TSize extent = canvas->TextExtent(GetText());
  const TRect client = image_->GetClientRect();
  const Integer left = (client.Width() - extent.cx) / 2;
  const Integer top = (client.Height() - extent.cy - 2) / 2;
  return TRect(left, top, left + extent.cx, top + extent.cy + 2);
}

void TDBImageEmptyDataInfoEh::PaintEmptyDataInfo(TCanvas* canvas) {
  TRect rect = GetDataInfoTextRect(canvas);
  // Five pixels of padding go round the text, and one more below for the frame, which therefore
  // lies just outside the filled area: (30, 42, 70, 58) is filled as (25, 37, 75, 63) and framed
  // as (24, 36, 76, 64).
  InflateRect(&rect, 5, 5);
  canvas->GetBrush()->SetColor(ActualColor());
  canvas->GetBrush()->SetStyle(bsSolid);
  DrawCellTextEh(canvas, rect, true, 0, 0, GetText(), taCenter, tlCenter, false, false, 0, 0, false, true);
  InflateRect(&rect, 1, 1);
  // FrameRect draws with the brush, not the pen, so the frame colour is set on the brush.
  canvas->GetBrush()->SetColor(
      MixColorsEh(ColorToRGB(GetFont()->GetColor()), ColorToRGB(image_->GetColor()), 192));
  canvas->FrameRect(rect);
}

// ---- Construction ----

void TCustomDBImageEh::Published(TPropBuilder<TCustomDBImageEh>& p) {
  p.Bool(u"AutoDisplay", &TCustomDBImageEh::GetAutoDisplay, &TCustomDBImageEh::SetAutoDisplay).Default(true);
  p.Object(u"DataSource", &TCustomDBImageEh::GetDataSource, &TCustomDBImageEh::SetDataSource);
  p.Str(u"DataField", &TCustomDBImageEh::GetDataField, &TCustomDBImageEh::SetDataField);
  p.Object(u"Picture", &TCustomDBImageEh::GetPicture, &TCustomDBImageEh::SetPicture)
      .Stored(&TCustomDBImageEh::IsPictureStored);
  p.Bool(u"ReadOnly", &TCustomDBImageEh::GetReadOnly, &TCustomDBImageEh::SetReadOnly).Default(false);
  p.Int(u"Zoom", &TCustomDBImageEh::GetZoom, &TCustomDBImageEh::SetZoom).Default(100);
  using C = TCustomDBImageEh;
  static const TTypeInfo placementType = TTypeInfo::Enum(
      u"TImagePlacementEh",
      {u"ipTopLeftEh", u"ipTopCenterEh", u"ipTopRightEh", u"ipCenterLeftEh", u"ipCenterCenterEh",
       u"ipCenterRightEh", u"ipBottomLeftEh", u"ipBottomCenterEh", u"ipBottomRightEh", u"ipFillEh",
       u"ipReduceFitEh", u"ipFitEh", u"ipStretchEh", u"ipTileEh"});
  static const TTypeInfo selectionType = TTypeInfo::Enum(
      u"TSelectionDrawStyleEh", {u"sdsDefaultEh", u"sdsClassicEh", u"sdsFramedEh", u"sdsThemedEh"});
  p.Enum(u"BorderStyle", EditBorderStyleTypeEh(), &C::GetBorderStyle, &C::SetBorderStyle).Default(bsSingle);
  // The label and its location have no setter: they belong to the control and can be changed in
  // place but not replaced.
  p.Object(u"ControlLabel", &C::GetControlLabel, nullptr);
  p.Object(u"ControlLabelLocation", &C::GetControlLabelLocation, nullptr);
  p.Object(u"DynProps", &C::GetDynProps, &C::SetDynProps);
  p.Object(u"EditButton", &C::GetEditButton, &C::SetEditButton);
  p.Enum(u"PicturePlacement", &placementType, &C::GetPicturePlacement, &C::SetPicturePlacement)
      .Default(ipReduceFitEh);
  p.Enum(u"SelectionDrawStyle", &selectionType, &C::GetSelectionDrawStyle, &C::SetSelectionDrawStyle)
      .Default(sdsDefaultEh);
  p.Event(u"OnButtonClick", &C::OnButtonClick, u"TButtonClickEventEh");
  p.Event(u"OnButtonDown", &C::OnButtonDown, u"TButtonDownEventEh");
}

TCustomDBImageEh::TCustomDBImageEh(TComponent* owner)
    : TCustomControlEh(owner),
      dataLink_(std::make_unique<TFieldDataLinkEh>()),
      picture_(std::make_unique<TPictureEh>()) {
  controlStyle_ << csCaptureMouse << csOpaque << csReplicatable;
  // This already runs the class's own SetBounds, which asks for the label to be placed while
  // labelLocation_ is still null, so PlaceControlLabelEh has to accept that.
  SetBounds(GetLeft(), GetTop(), 100, 100);
  SetTabStop(true);
  SetParentColor(false);
  picture_->OnChange = TNotifyEvent(this, &TCustomDBImageEh::PictureChanged);
  dataLink_->SetControl(this);
  dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBImageEh::DataChange);
  dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBImageEh::UpdateData);
  dynProps_ = std::make_unique<TDynVarsEh>(this);
  SetDoubleBuffered(true);
  // Inside a constructor the call reaches this class's CreateEditButton, not one a subclass may
  // define.
  editButton_.reset(CreateEditButton());
  editButton_->OnChanged = TNotifyEvent(this, &TCustomDBImageEh::EditButtonChanged);
  editButton_->OnRefComponentChanged = [this](TObject*, TComponent* component) {
    EditButtonRefComponentChangedEh(this, component);
  };
  editButtonControl_ = CreateEditButtonControl();
  // The button control is owned by this component and held here as a plain pointer. The
  // notification lets the pointer be cleared if the control is freed earlier; the label below is
  // handled alike.
  editButtonControl_->FreeNotification(this);
  editButtonControl_->OnDown = TButtonDownEventEh(this, &TCustomDBImageEh::EditButtonDown);
  editButtonControl_->OnClick = TNotifyEvent(this, &TCustomDBImageEh::EditButtonClick);
  editButtonControl_->OnMouseMove = TMouseMoveEvent(this, &TCustomDBImageEh::EditButtonMouseMove);
  editButtonControl_->OnMouseUp = TMouseEvent(this, &TCustomDBImageEh::EditButtonMouseUp);
  editButtonControl_->SetParent(this);
  controlLabel_ = new TControlLabelEh(this);
  controlLabel_->FreeNotification(this);
  controlLabel_->SetFocusControl(this);
  labelLocation_ = std::make_unique<TControlLabelLocationEh>(this);
  emptyDataInfo_ = std::make_unique<TDBImageEmptyDataInfoEh>(this);
  // Shows the button's starting settings, as OnChanged reports only later changes.
  LayoutEditButton();
}

TCustomDBImageEh::~TCustomDBImageEh() {
  // Set before anything is taken apart, so that LayoutEditButton and GetPopupMenuForContext return
  // early instead of working on a half-destroyed control.
  destroying_ = true;
  // The handlers are detached before the data source is dropped. Otherwise letting go of the
  // source could call DataChange and reload or repaint a control that is going away.
  dataLink_->OnDataChange = TNotifyEvent();
  dataLink_->OnUpdateData = TNotifyEvent();
  dataLink_->SetDataSource(nullptr);
  picture_->OnChange = TNotifyEvent();
  if (editButton_) editButton_->OnChanged = TNotifyEvent();
}

TEditButtonEh* TCustomDBImageEh::CreateEditButton() { return new TEditButtonEh(this, 0); }

TEditButtonControlEh* TCustomDBImageEh::CreateEditButtonControl() {
  auto* control = new TEditButtonControlEh(this);
  control->SetControlStyle(control->GetControlStyle() << csReplicatable);
  control->SetBounds(0, 0, 10, 17);
  control->SetVisible(true);
  control->SetTransparent(false);
  return control;
}

void TCustomDBImageEh::Notification(TComponent* component, TOperation operation) {
  TCustomControlEh::Notification(component, operation);
  if (operation != opRemove) return;
  // The link is tested first because a removal can be reported while it does not exist. The other
  // pointers are simply nulled, since the components behind them are already on their way out.
  if (dataLink_ && component == dataLink_->GetDataSource()) SetDataSource(nullptr);
  if (component == controlLabel_) controlLabel_ = nullptr;
  if (component == editButtonControl_) editButtonControl_ = nullptr;
  if (component == systemPopupMenu_) systemPopupMenu_ = nullptr;
  ForgetEditButtonImagesEh(component, editButton_.get());
}

void TCustomDBImageEh::CreateParams(TCreateParams& params) {
  TCustomControlEh::CreateParams(params);
  if (borderStyle_ == bsSingle) {
    // The single border is a sunken edge with Ctl3D on and a thin line with it off.
    if (GetCtl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  // Without these two class styles Windows does not repaint the whole client area on each change
  // of size by itself.
  params.WindowClassStyle &= ~static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW);
}

void TCustomDBImageEh::CreateWnd() {
  TCustomControlEh::CreateWnd();
  // The client area, which the button is placed by, takes its final size with the border only once
  // the window exists.
  LayoutEditButton();
}

void TCustomDBImageEh::Resize() {
  TCustomControlEh::Resize();
  LayoutEditButton();
}

// ---- Properties ----

void TCustomDBImageEh::SetAutoDisplay(bool value) {
  if (value == autoDisplay_) return;
  autoDisplay_ = value;
  // Switching the option on loads the current record at once; switching it off leaves a picture
  // already shown in place.
  if (value) LoadPicture();
}

void TCustomDBImageEh::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  // The border is part of the window styles chosen in CreateParams, so a new window is needed to
  // show it.
  RecreateWnd();
}

// Copies the settings into the control's own location object; value must not be null.
void TCustomDBImageEh::SetControlLabelLocation(TControlLabelLocationEh* value) {
  labelLocation_->SetSpacing(value->GetSpacing());
  labelLocation_->SetOffset(value->GetOffset());
  labelLocation_->SetLabelSpacingBound(value->GetLabelSpacingBound());
  labelLocation_->SetPosition(value->GetPosition());
}

void TCustomDBImageEh::SetDataField(const String& value) {
  dataLink_->SetFieldName(value);
  Invalidate();
}

void TCustomDBImageEh::SetDataSource(TDataSource* value) {
  if (value == dataLink_->GetDataSource()) return;
  // A link whose source is fixed keeps it, and the request is dropped without an error. The
  // notification below lets the control release a source that is freed first.
  if (!dataLink_->GetDataSourceFixed()) dataLink_->SetDataSource(value);
  if (value) value->FreeNotification(this);
}

void TCustomDBImageEh::SetPicturePlacement(TImagePlacementEh value) {
  if (value == picturePlacement_) return;
  picturePlacement_ = value;
  Invalidate();
}

void TCustomDBImageEh::SetSelectionDrawStyle(TSelectionDrawStyleEh value) {
  if (value == selectionDrawStyle_) return;
  selectionDrawStyle_ = value;
  Invalidate();
}

void TCustomDBImageEh::SetZoom(Integer value) {
  // Negative zoom becomes 0, so SetZoom(-5) gives 0, at which ScaleRect yields an empty rectangle.
  if (value < 0) value = 0;
  if (value == zoom_) return;
  zoom_ = value;
  zoomIsTemporary_ = false;
  Invalidate();
}

bool TCustomDBImageEh::IsPictureStored() const {
  // A bound picture lives in the dataset, so only an unbound control writes its picture to the
  // form.
  return dataLink_->GetDataIndepended() && picture_->GetGraphic();
}

bool TCustomDBImageEh::IsDataActive() const { return GetEnabled() && dataLink_->GetActive(); }

bool TCustomDBImageEh::CanModify() const { return !GetReadOnly() && dataLink_->CanModify(); }

TSelectionDrawStyleEh TCustomDBImageEh::ActualSelectionDrawStyle() const {
  // Resolves the default here, so Paint only has to deal with the concrete styles.
  return selectionDrawStyle_ == sdsDefaultEh ? sdsFramedEh : selectionDrawStyle_;
}

bool TCustomDBImageEh::IsEmpty() {
  if (!PaintingCopy()) return !HasGraphic(picture_.get());
  // A copy (a control grid's other records) shows the record's own field, not the loaded picture.
  TField* field = GetField();
  if (!field || !field->IsBlob()) return true;
  // The field is decoded into a temporary picture on each such call, leaving picture_ and its
  // change handler untouched.
  TPicture shown;
  LoadPictureFromFieldEh(field, &shown);
  return !HasGraphic(&shown);
}

bool TCustomDBImageEh::PaintingCopy() const { return GetControlState().Contains(csPaintCopy); }

// ---- Loading and posting ----

void TCustomDBImageEh::DataChange(TObject*) {
  // Unbound, the picture is the control's own: no record change can take it away.
  if (dataLink_->GetDataIndepended()) return;
  // Cleared without a change event, because pictureLoaded_ may still be true from the previous
  // record and PictureChanged would then mark the new record as modified.
  ClearGraphic();
  // Has to be false before LoadPicture, which returns at once otherwise. If nothing is loaded it
  // stays false, and Paint shows the field's label instead.
  pictureLoaded_ = false;
  if (autoDisplay_) LoadPicture();
  if (controlLabel_) controlLabel_->UpdateCaption();
  Invalidate();
}

void TCustomDBImageEh::ClearGraphic() {
  const TNotifyEvent saved = picture_->OnChange;
  picture_->OnChange = TNotifyEvent();
  // Restores the handler even if dropping the graphic throws; without it later edits would no
  // longer reach the data link.
  auto restore = MakeScopeExit([&] { picture_->OnChange = saved; });
  picture_->SetGraphic(nullptr);
}

// Loads the field's picture once per record. The flag is not set here but by PictureChanged, when
// the load changes picture_. Fields that are missing or not blobs are ignored, and a new picture
// starts without the zoom and offset of the last one.
void TCustomDBImageEh::LoadPicture() {
  if (pictureLoaded_) return;
  TField* field = GetField();
  if (!field || !field->IsBlob()) return;
  LoadPictureFromFieldEh(field, picture_.get());
  ResetZoom();
  ResetPos();
}

void TCustomDBImageEh::PictureChanged(TObject*) {
  // The first change after DataChange is the load itself and only raises the flag; a later one is
  // an edit. Example: moving to a record loads its picture and leaves the link unmodified, then a
  // paste finds the flag true and marks it modified.
  if (pictureLoaded_) dataLink_->Modified();
  pictureLoaded_ = true;
  Invalidate();
}

void TCustomDBImageEh::UpdateData(TObject*) {
  if (dataLink_->GetDataIndepended()) return;
  AssignGraphicToFieldEh(GetField(), picture_->GetGraphic());
}

// Writes the picture to the field at once instead of waiting for the link to ask through
// UpdateData, then clears the modified mark because nothing is left to write.
void TCustomDBImageEh::PostPicture() {
  if (dataLink_->GetDataIndepended()) return;
  AssignGraphicToFieldEh(GetField(), picture_->GetGraphic());
  dataLink_->SetModified(false);
}

bool TCustomDBImageEh::StartEdit() { return dataLink_->Edit(); }

void TCustomDBImageEh::DoEnter() {
  TCustomControlEh::DoEnter();
  // The focus highlight or frame is drawn by Paint, so gaining or losing focus needs a repaint.
  Invalidate();
}

void TCustomDBImageEh::DoExit() {
  TDataSet* dataSet = dataLink_->GetDataSet();
  if (dataSet && (dataSet->GetState() == dsEdit || dataSet->GetState() == dsInsert)) {
    try {
      dataLink_->UpdateRecord();
    } catch (...) {
      // If the record rejects the picture, focus returns here and the error goes on to the caller.
      // The base class's DoExit is then not reached.
      if (CanFocus()) SetFocus();
      throw;
    }
  }
  Invalidate();
  TCustomControlEh::DoExit();
}

// ---- Painting ----

TRect TCustomDBImageEh::ScaleRect(const TRect& rect, Integer zoomPercent) const {
  // The size scales; the corner the placement put the picture at stays where it is.
  return TRect(rect.Left, rect.Top, rect.Left + rect.Width() * zoomPercent / 100,
               rect.Top + rect.Height() * zoomPercent / 100);
}

void TCustomDBImageEh::Paint() {
  TCanvas* canvas = GetCanvas();
  const TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  // The control is declared opaque, so it has to fill its own background before anything else is
  // drawn.
  canvas->FillRect(client);
  const bool copy = PaintingCopy();
  // A painted copy stands for another record and does not show this control's focus.
  const bool focused = Focused() && !copy;
  if (focused && ActualSelectionDrawStyle() == sdsThemedEh) {
    StyleServices()->DrawElement(canvas->GetHandle(), StyleServices()->GetElementDetails(tlListItemSelected),
                                 client);
  } else if (focused && ActualSelectionDrawStyle() == sdsClassicEh) {
    canvas->GetBrush()->SetColor(clHighlight);
    canvas->FillRect(client);
  }
  TField* field = GetField();
  const bool copyOfBlob = copy && field && field->IsBlob();
  // Painting uses a local picture: a copy of a blob decodes the record's own field, otherwise the
  // loaded picture is taken. If neither applies it stays empty and the branches below decide what
  // to show.
  TPictureEh shown;
  if (copyOfBlob)
    LoadPictureFromFieldEh(field, &shown);
  else if (pictureLoaded_)
    shown.Assign(picture_.get());
  if (HasGraphic(&shown)) {
    TImagePlacementEh placement = picturePlacement_;
    TRect dest = client;
    if (zoom_ != 100) {
      // The rectangle now has its final size, so the placement becomes ipFitEh to fill it rather
      // than place the picture again. Example: a placed rectangle (50, 0, 150, 100) at zoom 50
      // becomes (50, 0, 100, 50).
      dest = ScaleRect(shown.GetDestRect(client, placement), zoom_);
      placement = ipFitEh;
    }
    // The panning offset is added after scaling, so it counts screen pixels at any zoom.
    OffsetRect(&dest, imagePos_.X, imagePos_.Y);
    shown.PaintTo(canvas, dest, placement, TPoint(0, 0), TRect());
  } else if (!pictureLoaded_ && !copyOfBlob && field) {
    // Stands in for a picture that has not been loaded, for instance with autoDisplay_ off: the
    // field's label in brackets, centred.
    canvas->GetFont()->Assign(GetFont());
    canvas->GetBrush()->SetStyle(bsClear);
    const String text = u"(" + GetField()->GetDisplayLabel() + u")";
    const TSize extent = canvas->TextExtent(text);
    canvas->TextRect(client, (client.Width() - extent.cx) / 2, (client.Height() - extent.cy) / 2, text);
  }
  if (ActualSelectionDrawStyle() == sdsFramedEh && !GetComponentState().Contains(csDesigning) && !copy) {
    TCustomForm* form = GetParentForm(this);
    // Asks for the form's active control rather than for focus, so the frame remains while another
    // window is in front.
    if (form && form->GetActiveControl() == this) {
      canvas->GetBrush()->SetColor(clWindowFrame);
      canvas->FrameRect(client);
    }
  }
  // Drawn last so that the text lies over the background and the highlight.
  if (emptyDataInfo_->Showing()) emptyDataInfo_->PaintEmptyDataInfo(canvas);
}

// ---- Zoom and panning ----

void TCustomDBImageEh::TemporaryZoomTo(Integer zoomPercent) {
  // SetZoom clears zoomIsTemporary_ when the zoom changes, so the flag has to be raised after the
  // call.
  SetZoom(zoomPercent);
  zoomIsTemporary_ = true;
}

void TCustomDBImageEh::TemporaryMoveImageTo(TPoint imagePos) {
  imagePos_ = imagePos;
  Invalidate();
}

void TCustomDBImageEh::ResetPos() {
  imagePos_ = TPoint(0, 0);
  Invalidate();
}

bool TCustomDBImageEh::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
  // The base class gets the wheel first. If zooming is not allowed the answer is false, which
  // leaves the wheel to others; otherwise each call moves the zoom by ten points, and SetZoom
  // stops it at 0.
  if (TCustomControlEh::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  if (!zoomAllowed_) return false;
  TemporaryZoomTo(wheelDelta > 0 ? zoom_ + 10 : zoom_ - 10);
  return true;
}

void TCustomDBImageEh::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == mbLeft && GetTabStop() && CanFocus() && !Focused()) SetFocus();
  TCustomControlEh::MouseDown(button, shift, x, y);
  // Remembers where both the mouse and the picture were, as MouseMove works from this starting
  // point. Pressing another button during a drag ends the panning.
  mouseDownPos_ = TPoint(x, y);
  imageMouseDownPos_ = imagePos_;
  panning_ = button == mbLeft;
}

void TCustomDBImageEh::MouseMove(TShiftState shift, Integer x, Integer y) {
  TCustomControlEh::MouseMove(shift, x, y);
  if (!panning_) return;
  // The offset is worked out from the start of the drag, not from the previous move, so no
  // rounding or lost message adds up. Example: picture at (10, 0), pressed at (50, 50) and moved
  // to (70, 45) gives (30, -5).
  TemporaryMoveImageTo(
      TPoint(imageMouseDownPos_.X + x - mouseDownPos_.X, imageMouseDownPos_.Y + y - mouseDownPos_.Y));
}

void TCustomDBImageEh::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
  if (button == mbLeft) panning_ = false;
  TCustomControlEh::MouseUp(button, shift, x, y);
}

void TCustomDBImageEh::DblClick() {
  // With autoDisplay_ off this is how the user asks for the picture; once it is loaded the call
  // does nothing.
  LoadPicture();
  TCustomControlEh::DblClick();
}

// ---- Keys, clipboard and menu ----

void TCustomDBImageEh::KeyDown(Word& key, TShiftState shift) {
  TCustomControlEh::KeyDown(key, shift);
  // The shift state has to match exactly, so Ctrl+Shift+Insert neither copies nor pastes.
  if (key == VK_INSERT && shift == TShiftState{ssShift}) PasteFromClipboard();
  if (key == VK_INSERT && shift == TShiftState{ssCtrl}) CopyToClipboard();
  if (key == VK_DELETE && shift == TShiftState{ssShift}) CutToClipboard();
}

void TCustomDBImageEh::KeyPress(Char& key) {
  TCustomControlEh::KeyPress(key);
  switch (key) {
    case 3:  // Ctrl+C
      CopyToClipboard();
      break;
    case 22:  // Ctrl+V
      PasteFromClipboard();
      break;
    case 24:  // Ctrl+X
      CutToClipboard();
      break;
    case 13:
      // Enter loads a picture that was not shown automatically, as a double click does.
      LoadPicture();
      break;
    case 27:
      // Esc returns to the initial view, the same as the menu's reset item.
      ResetZoom();
      ResetPos();
      break;
    default:
      break;
  }
}

void TCustomDBImageEh::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_CUT:
      CutToClipboard();
      return;
    case WM_COPY:
      CopyToClipboard();
      return;
    case WM_PASTE:
      PasteFromClipboard();
      return;
    case CM_GETDATALINK:
      // The link is lent, not given away: it stays owned by the control and is valid only as long
      // as the control is.
      message.Result = reinterpret_cast<LRESULT>(dataLink_.get());
      return;
    case CM_BIDIMODECHANGED:
      if (controlLabel_) controlLabel_->SetBiDiMode(GetBiDiMode());
      return;
    default:
      break;
  }
  TCustomControlEh::Dispatch(message);
  // Comes after the base class has handled the message, so the label follows the visibility the
  // control has by then.
  if (message.Msg == CM_VISIBLECHANGED && controlLabel_) controlLabel_->UpdateVisibility();
}

void TCustomDBImageEh::CopyToClipboard() {
  if (HasGraphic(picture_.get())) Clipboard()->Assign(picture_.get());
}

void TCustomDBImageEh::CutToClipboard() {
  // Edit mode is requested before the clipboard is touched, so a refusal leaves both the picture
  // and the clipboard as they were.
  if (!HasGraphic(picture_.get()) || !StartEdit()) return;
  CopyToClipboard();
  // The copy has to come first. This change fires PictureChanged, which marks the link modified;
  // the field is written later through UpdateData.
  picture_->SetGraphic(nullptr);
}

void TCustomDBImageEh::PasteFromClipboard() {
  // The clipboard is checked first, so that a paste with no bitmap does not put the dataset into
  // edit mode for nothing.
  if (!Clipboard()->HasFormat(CF_BITMAP) || !StartEdit()) return;
  picture_->Assign(Clipboard());
}

TPopupMenu* TCustomDBImageEh::GetPopupMenuForContext() const {
  if (TPopupMenu* own = GetPopupMenuOf()) return own;
  // Without a menu of its own the control would create one here, which must not happen during
  // destruction.
  if (destroying_) return nullptr;
  return const_cast<TCustomDBImageEh*>(this)->GetSystemPopupMenu();
}

TPopupMenu* TCustomDBImageEh::GetSystemPopupMenu() {
  if (!systemPopupMenu_) {
    systemPopupMenu_ = new TPopupMenu(this);
    systemPopupMenu_->FreeNotification(this);
  }
  // The menu object is kept but refilled on each request, because its items depend on whether the
  // picture can be changed and on what the clipboard holds now.
  FormPopupMenu(systemPopupMenu_);
  return systemPopupMenu_;
}

void TCustomDBImageEh::FormPopupMenu(TPopupMenu* menu) {
  menu->GetItems()->Clear();
  if (DBImageEhFormPopupMenuProc) DBImageEhFormPopupMenuProc(this, menu);
}

void TCustomDBImageEh::MenuItemCopy(TObject*) { CopyToClipboard(); }
void TCustomDBImageEh::MenuItemCut(TObject*) { CutToClipboard(); }
void TCustomDBImageEh::MenuItemPaste(TObject*) { PasteFromClipboard(); }

void TCustomDBImageEh::MenuItemDefaultZoom(TObject*) {
  ResetZoom();
  ResetPos();
}

void TCustomDBImageEh::MenuItemDelete(TObject*) {
  if (StartEdit()) picture_->SetGraphic(nullptr);
}

void TCustomDBImageEh::MenuItemLoad(TObject*) {
  TOpenPictureDialog dialog(this);
  dialog.SetTitle(GetGridLibLanguageConsts()->GetLoadPictureEh());
  // Edit mode starts only after a file was chosen, so a cancelled dialog leaves the dataset alone.
  if (!dialog.Execute() || !StartEdit()) return;
  picture_->LoadFromFile(dialog.GetFileName());
  // The loaded file goes to the field immediately; if loading throws, this line is not reached and
  // the field keeps its contents.
  PostPicture();
}

void TCustomDBImageEh::MenuItemSave(TObject*) {
  // Saving only reads the loaded picture, so it works for a read-only control too. Extension and
  // filter come from the graphic's own class.
  TGraphic* graphic = picture_->GetGraphic();
  if (!graphic) return;
  TSavePictureDialog dialog(this);
  dialog.SetTitle(GetGridLibLanguageConsts()->GetSavePictureEh());
  dialog.SetDefaultExt(GraphicExtension(graphic->ClassType()));
  dialog.SetFilter(GraphicFilter(graphic->ClassType()));
  if (dialog.Execute()) picture_->SaveToFile(dialog.GetFileName());
}

void DefaultDBImageEhFormPopupMenu(TCustomDBImageEh* image, TPopupMenu* menu) {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  auto add = [&](const String& caption, void (TCustomDBImageEh::*handler)(TObject*)) {
    // The menu owns its items, so clearing or freeing it disposes of them. A null handler is used
    // for separators.
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    if (handler) item->OnClick = TNotifyEvent(image, handler);
    menu->GetItems()->Add(item);
  };
  // Without the right to modify, the cut, paste, clear and load items are left out; copy and reset
  // stay, and save depends on there being a graphic.
  const bool canModify = image->CanModify();
  if (canModify) add(texts->GetPictureEditorDialog_Cut(), &TCustomDBImageEh::MenuItemCut);
  add(texts->GetPictureEditorDialog_Copy(), &TCustomDBImageEh::MenuItemCopy);
  if (canModify && Clipboard()->HasFormat(CF_BITMAP))
    add(texts->GetPictureEditorDialog_Paste(), &TCustomDBImageEh::MenuItemPaste);
  if (canModify) add(texts->GetPictureEditorDialog_Clear(), &TCustomDBImageEh::MenuItemDelete);
  add(u"-", nullptr);
  if (canModify) add(texts->GetPictureEditorDialog_Load(), &TCustomDBImageEh::MenuItemLoad);
  if (image->GetPicture()->GetGraphic())
    add(texts->GetPictureEditorDialog_Save(), &TCustomDBImageEh::MenuItemSave);
  add(u"-", nullptr);
  add(texts->GetPictureEditorDialog_Reset() + u" (Esc)", &TCustomDBImageEh::MenuItemDefaultZoom);
}

// ---- Edit button ----

void TCustomDBImageEh::EditButtonChanged(TObject*) {
  LayoutEditButton();
  Invalidate();
}

void TCustomDBImageEh::LayoutEditButton() {
  // Construction, resizing and destruction can all lead here at a time when one of the two button
  // objects is missing.
  if (!editButtonControl_ || !editButton_ || destroying_) return;
  TEditButtonControlEh* control = editButtonControl_;
  const bool visible = editButton_->GetVisible();
  control->SetStyle(editButton_->GetStyle());
  control->SetFlat(false);
  control->SetGlyph(editButton_->GetGlyph());
  control->SetNumGlyphs(editButton_->GetNumGlyphs());
  control->SetHint(editButton_->GetHint());
  control->SetExternalEditButtonImages(editButton_->GetImages());
  // The button is usable only if both the image control and the button itself are enabled.
  control->SetEnabled(GetEnabled() && editButton_->GetEnabled());
  control->SetVisible(visible);
  if (!visible) return;
  Integer width = editButton_->GetWidth() > 0 ? editButton_->GetWidth() : DefaultEditButtonWidthEh();
  // The height follows from the width but is capped at 16.
  const Integer height = std::min<Integer>(16, EditButtonHeightForWidthEh(width, false));
  const TRect client = GetClientRect();
  // Keeps two pixels from the top and right edges: in a client 100 wide, a button 17 wide starts
  // at 100 - 17 - 2 = 81.
  control->SetBounds(client.Width() - width - 2, 2, width, height);
  // The built-in action is offered only when nothing else would answer the button: no click or
  // down handler, and no drop-down form given as an object or by class name.
  editButton_->ParentDefinedDefaultAction =
      !editButton_->OnClick && !editButton_->OnDown &&
      !editButton_->GetDropDownFormParams()->GetDropDownForm() &&
      editButton_->GetDropDownFormParams()->GetDropDownFormClassName().empty();
}

void TCustomDBImageEh::SetEditButtonDown(bool value) {
  // The pressed look and droppedDown_ are changed together here, so the button shows whether
  // something is open.
  if (editButtonControl_) editButtonControl_->SetAlwaysDown(value);
  droppedDown_ = value;
}

void TCustomDBImageEh::CloseUp(bool) { SetEditButtonDown(false); }

void TCustomDBImageEh::EditButtonClick(TObject* sender) {
  if (sender != editButtonControl_) return;
  bool handled = false;
  // A click passes through the button's own handler, the control's event and the default action in
  // that order, and stops as soon as one of them sets handled. An open drop-down is closed on the
  // way without counting as handled.
  editButton_->Click(sender, handled);
  if (!handled && OnButtonClick) OnButtonClick(sender, handled);
  if (!handled && droppedDown_ && !noClickCloseUp_) CloseUp(false);
  if (!handled && editButton_->GetDefaultAction() && DBImageEhEditButtonDefaultActionProc)
    DBImageEhEditButtonDefaultActionProc(this, editButton_.get(), editButtonControl_, handled, false);
  // The flag holds back the closing for one click at most.
  noClickCloseUp_ = false;
}

void TCustomDBImageEh::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
  handled = false;
  if (CanFocus() && !Focused()) SetFocus();
  if (sender != editButtonControl_ || !editButtonControl_->GetEnabled()) return;
  if (OnButtonDown) OnButtonDown(sender, topButton, autoRepeat, handled);
  if (!handled) {
    TDropDownFormCallParamsEh* params = editButton_->GetDropDownFormParams();
    if (params->GetDropDownForm() || !params->GetDropDownFormClassName().empty()) {
      // The call parameters are filled in anew for each press, so the form works with the field
      // that is current now.
      params->FEditControl = this;
      params->FEditButton = editButton_.get();
      params->FEditButtonControl = editButtonControl_;
      params->FDataLink = dataLink_.get();
      params->FField = GetField();
      // The value is read when the form asks for it, not at this point; without a field it gets
      // Null.
      params->FOnGetVarValueProc = [this](Variant& value) {
        value = GetField() ? GetField()->GetAsVariant() : Variant::Null();
      };
      params->FOnSetVarValueProc = TSetVarValueProcEh();
      params->FOnOpenDropDownFormProc = OnOpenDropDownForm;
      params->FOnCloseDropDownFormProc =
          TEditControlCloseDropDownFormEventEh(this, &TCustomDBImageEh::CloseDropDownForm);
      // Pressed before the form is shown, and released below if none was. For a form that did
      // open, CloseDropDownForm releases it.
      SetEditButtonDown(true);
      params->CheckShowDropDownForm(handled);
      if (!handled) SetEditButtonDown(false);
    }
  }
  if (!handled && editButton_->GetDefaultAction() && DBImageEhEditButtonDefaultActionProc)
    DBImageEhEditButtonDefaultActionProc(this, editButton_.get(), editButtonControl_, handled, true);
}

void TCustomDBImageEh::CloseDropDownForm(TControl* editControl, TEditButtonEh* button, bool accept,
                                         TCustomForm* form, TDynVarsEh* dynParams) {
  SetEditButtonDown(false);
  if (OnCloseDropDownForm) OnCloseDropDownForm(editControl, button, accept, form, dynParams);
}

void TCustomDBImageEh::EditButtonMouseMove(TObject*, TShiftState, Integer, Integer) {}

void TCustomDBImageEh::EditButtonMouseUp(TObject* sender, TMouseButton, TShiftState, Integer x, Integer y) {
  auto* control = dynamic_cast<TControl*>(sender);
  // A release outside the button brings no click that would reset the flag, so it is reset here.
  // The edges count from 0: on a button 10 wide, x = 9 is inside and x = 10 is outside.
  if (control && (x < 0 || x > control->GetClientWidth() - 1 || y < 0 || y > control->GetClientHeight() - 1))
    noClickCloseUp_ = false;
}

void DefaultDBImageEhEditButtonDefaultAction(TCustomDBImageEh* image, TEditButtonEh* button,
                                             TEditButtonControlEh* control, bool& handled, bool isDown) {
  const TEditButtonStyleEh style = button->GetStyle();
  if (isDown && (style == ebsDropDownEh || style == ebsAltUpDownEh)) {
    TPopupMenu* menu = button->GetDropdownMenu();
    // The standard picture menu steps in only if the button has neither a menu nor an action. With
    // an action and no menu, the press is left unhandled.
    if (!menu && !button->GetAction()) menu = image->GetSystemPopupMenu();
    if (!menu) return;
    const bool right = menu->GetAlignment() == paRight;
    // The menu opens below the button, from its right edge if the menu is right-aligned, otherwise
    // from its left.
    const TPoint pos = control->ClientToScreen(TPoint(right ? control->GetWidth() : 0, control->GetHeight()));
    menu->Popup(pos.X, pos.Y);
    // The mouse may have been released while the menu was open. Dropping the pending click keeps
    // it from opening the menu again, and the message below lets the button come up.
    RemovePendingClickEh(control);
    control->Perform(WM_LBUTTONUP, 0, 0);
    handled = true;
    return;
  }
  // The picture editor belongs to the ellipsis style and opens on the click, not on the press.
  if (isDown || style != ebsEllipsisEh) return;
  if (!DBImagePictureEditRoutineEh)
    throw EInvalidOperation(u"The picture editor is not installed: call its unit's initialise routine");
  TPicture edited;
  // The editor works on a copy, so cancelling it or being refused edit mode leaves the control's
  // picture unchanged.
  edited.Assign(image->GetPicture());
  if (!DBImagePictureEditRoutineEh(&edited) || !image->GetDataLink()->Edit()) return;
  image->GetPicture()->Assign(&edited);
  image->PostPicture();
}

// ---- Label owner ----

String TCustomDBImageEh::GetControlLabelCaption() {
  TField* field = GetField();
  // The label takes the field's display name, or the control's own name as long as there is no
  // field.
  return field ? field->GetDisplayName() : GetName();
}

Integer TCustomDBImageEh::GetControlTextBaseLine() { return EditorTextBaseLineEh(GetFont(), GetCtl3D()); }

void TCustomDBImageEh::UpdateControlLabelBounds() {
  PlaceControlLabelEh(controlLabel_, labelLocation_.get());
}

void TCustomDBImageEh::ControlLabelLocationChanged() {
  // While the form is loading, positions are not final yet, so placing the label would be
  // premature.
  if (!GetComponentState().Contains(csLoading)) UpdateControlLabelBounds();
}

void TCustomDBImageEh::SetBounds(Integer left, Integer top, Integer width, Integer height) {
  TCustomControlEh::SetBounds(left, top, width, height);
  // The label is a separate control, so it has to be moved along whenever the image's bounds are
  // set.
  UpdateControlLabelBounds();
}

void TCustomDBImageEh::SetParent(TWinControl* parent) {
  TCustomControlEh::SetParent(parent);
  // The label follows the image to its new parent, since it is shown beside the image and not
  // inside it.
  FollowEditorParentEh(controlLabel_);
}
