// The picture editor dialog: its layout, the buttons that act on the image control, and the routine
// that the image control's ellipsis button and the axis grid's picture cells call.
#include "gridlib/picturedlg/PictureEditFormsEh.h"

#include "gridlib/axisgrid/DBAxisGridsEh.h"
#include "gridlib/base/GridLibLangConsts.h"

// Class that PictureEditorDialogEh instantiates. Assigning a descendant here replaces the dialog,
// but the variable is read only when no shared instance exists, so a change made after the first
// use has no effect until that instance is freed.
TClass PictureEditorDialogClassEh = TPictureEditorDialog::StaticClass();

namespace {

// The one shared dialog, created on demand by PictureEditorDialogEh and owned by Application. It
// returns to null when the dialog is destroyed, so the next request builds a new one instead of
// using a dangling pointer.
TCustomPictureEditorDialog* dialogInstance = nullptr;

// Forgets the shared dialog when the application frees it.
class TPictureEditorDialogWatchEh : public TComponent {
  KIV_CLASS(TPictureEditorDialogWatchEh, TComponent)
 public:
  explicit TPictureEditorDialogWatchEh(TComponent* owner) : TComponent(owner) {}

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    // Notifications can concern other components too, so the pointer is compared before it is
    // cleared.
    if (operation == opRemove && component == dialogInstance) dialogInstance = nullptr;
  }
};

// Creates a button that is owned by one component and shown inside another. Buttons placed
// directly on the form start 25 high, those in the group box 23. A null handler leaves OnClick
// unset, which suits OK and Cancel because they work through their modal result alone.
TButton* MakeButton(TWinControl* parent, TComponent* owner, const Char* name, const String& caption,
                    Integer left, Integer top, TAnchors anchors,
                    void (TPictureEditorDialog::*handler)(TObject*), TPictureEditorDialog* form) {
  auto* button = new TButton(owner);
  button->SetName(name);
  button->SetParent(parent);
  button->SetCaption(caption);
  button->SetBounds(left, top, 75, parent == form ? 25 : 23);
  button->SetAnchors(anchors);
  if (handler) button->OnClick = TNotifyEvent(form, handler);
  return button;
}

}  // namespace

// The full set of operations; EditPictureEh passes it so that Edit disables none of the buttons.
TDialogAllowedEditOperationsEh AllDialogEditOperationsEh() {
  return {dealopCutEh,  dealopCopyEh,  dealopPasteEh,   dealopLoadEh,
          dealopSaveEh, dealopClearEh, dealopZoomingEh, dealopShiftEh};
}

// Builds the controls in code and calls FormCreate last, because that step needs ImageShape and
// the buttons to exist already. The English captions set here are replaced by the localized ones
// before the constructor returns.
TPictureEditorDialog::TPictureEditorDialog(TComponent* owner) : TCustomPictureEditorDialog(owner) {
  SetCaption(u"Picture Editor");
  SetClientWidth(392);
  SetClientHeight(321);
  SetPosition(poScreenCenter);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetColor(clBtnFace);
  OpenDialog = new TOpenPictureDialog(this);
  OpenDialog->SetName(u"OpenDialog");
  SaveDialog = new TSavePictureDialog(this);
  SaveDialog->SetName(u"SaveDialog");
  // Saving over an existing file asks first.
  SaveDialog->SetOptions(TOpenOptions{ofOverwritePrompt, ofEnableSizing});
  const TAnchors topRight{akTop, akRight};
  const TAnchors bottomLeft{akLeft, akBottom};
  OKButton = MakeButton(this, this, u"OKButton", u"OK", 308, 12, topRight, nullptr, this);
  OKButton->SetDefault(true);
  // The modal result closes the dialog without a click handler, and Edit accepts the picture only
  // when it gets mrOk.
  OKButton->SetModalResult(mrOk);
  CancelButton = MakeButton(this, this, u"CancelButton", u"Cancel", 308, 41, topRight, nullptr, this);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName(u"GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetBounds(10, 7, 289, 306);
  GroupBox1->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  // Marks the place of the image control: FormCreate copies its parent, bounds and anchors to
  // image_, so changes to the picture area's layout belong here.
  ImageShape = new TShape(this);
  ImageShape->SetName(u"ImageShape");
  ImageShape->SetParent(GroupBox1);
  ImageShape->SetBounds(8, 8, 274, 254);
  ImageShape->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  Load = MakeButton(GroupBox1, this, u"Load", u"&Load...", 10, 270, bottomLeft,
                    &TPictureEditorDialog::LoadClick, this);
  Save = MakeButton(GroupBox1, this, u"Save", u"&Save...", 90, 270, bottomLeft,
                    &TPictureEditorDialog::SaveClick, this);
  Clear = MakeButton(GroupBox1, this, u"Clear", u"&Clear", 170, 270, bottomLeft,
                     &TPictureEditorDialog::ClearClick, this);
  bCut = MakeButton(this, this, u"bCut", u"Cut", 308, 86, topRight, &TPictureEditorDialog::bCutClick, this);
  bCopy =
      MakeButton(this, this, u"bCopy", u"Copy", 308, 113, topRight, &TPictureEditorDialog::bCopyClick, this);
  bPaste = MakeButton(this, this, u"bPaste", u"Paste", 308, 140, topRight, &TPictureEditorDialog::bPasteClick,
                      this);
  bZoomIn = MakeButton(this, this, u"bZoomIn", u"Zoom In", 308, 182, topRight,
                       &TPictureEditorDialog::bZoomInClick, this);
  bZoomOut = MakeButton(this, this, u"bZoomOut", u"Zoom Out", 308, 209, topRight,
                        &TPictureEditorDialog::bZoomOutClick, this);
  bReset = MakeButton(this, this, u"bReset", u"Reset", 308, 236, topRight, &TPictureEditorDialog::bResetClick,
                      this);
  // The side buttons are 23 high like the ones under the picture; the column is a little wider than 75
  // so that the longest Russian caption ("Скопировать") is not cut.
  for (TButton* b : {bCut, bCopy, bPaste, bZoomIn, bZoomOut, bReset}) b->SetHeight(23);
  // Moves the whole right column, OK and Cancel included, to one left edge and width while keeping
  // each top and height. The column then spans 304 to 387, which leaves 5 pixels to the group box
  // ending at 299 and 5 to the client edge at 392.
  for (TButton* b : {OKButton, CancelButton, bCut, bCopy, bPaste, bZoomIn, bZoomOut, bReset})
    b->SetBounds(304, b->GetTop(), 83, b->GetHeight());
  FormCreate(this);
}

TPictureEditorDialog::~TPictureEditorDialog() { FormDestroy(this); }

// Registers the handlers under their string names, so a renamed method needs its entry here
// checked as well.
void TPictureEditorDialog::Published(TPropBuilder<TPictureEditorDialog>& p) {
  using D = TPictureEditorDialog;
  p.Method(u"FormCreate", &D::FormCreate);
  p.Method(u"FormDestroy", &D::FormDestroy);
  p.Method(u"LoadClick", &D::LoadClick);
  p.Method(u"SaveClick", &D::SaveClick);
  p.Method(u"ClearClick", &D::ClearClick);
  p.Method(u"bCutClick", &D::bCutClick);
  p.Method(u"bCopyClick", &D::bCopyClick);
  p.Method(u"bPasteClick", &D::bPasteClick);
  p.Method(u"bZoomInClick", &D::bZoomInClick);
  p.Method(u"bZoomOutClick", &D::bZoomOutClick);
  p.Method(u"bResetClick", &D::bResetClick);
}

// Creates the image control over ImageShape and then loads the localized texts. Save starts
// disabled because no picture has been assigned yet.
void TPictureEditorDialog::FormCreate(TObject*) {
  Save->SetEnabled(false);
  image_ = new TDBImageEh(this);
  image_->SetParent(ImageShape->GetParent());
  image_->SetBounds(ImageShape->GetLeft(), ImageShape->GetTop(), ImageShape->GetWidth(),
                    ImageShape->GetHeight());
  image_->SetAnchors(ImageShape->GetAnchors());
  image_->SetColor(clMoneyGreen);
  Localize();
}

// Runs from the destructor, before the base class frees the components this form owns. Deleting
// image_ detaches it from its owner, so it is not freed twice, and the null makes a repeated call
// harmless.
void TPictureEditorDialog::FormDestroy(TObject*) {
  delete image_;
  image_ = nullptr;
}

void TPictureEditorDialog::Localize() {
  TGridLibLanguageConsts* texts = GetGridLibLanguageConsts();
  SetCaption(texts->GetPictureEditorDialog_Caption());
  OKButton->SetCaption(texts->GetOKButtonEh());
  CancelButton->SetCaption(texts->GetCancelButtonEh());
  Load->SetCaption(texts->GetPictureEditorDialog_Load());
  Save->SetCaption(texts->GetPictureEditorDialog_Save());
  Clear->SetCaption(texts->GetPictureEditorDialog_Clear());
  bCut->SetCaption(texts->GetPictureEditorDialog_Cut());
  bCopy->SetCaption(texts->GetPictureEditorDialog_Copy());
  bPaste->SetCaption(texts->GetPictureEditorDialog_Paste());
  bZoomIn->SetCaption(texts->GetPictureEditorDialog_ZoomIn());
  bZoomOut->SetCaption(texts->GetPictureEditorDialog_ZoomOut());
  bReset->SetCaption(texts->GetPictureEditorDialog_Reset());
  // SaveClick replaces this filter with one for the current graphic's class before it shows the
  // dialog.
  SaveDialog->SetFilter(texts->GetPictureEditorDialog_Filter());
}

// The inherited handling comes first; a system settings change then makes the dialog read its
// texts again, since the shared instance can outlive a language switch.
void TPictureEditorDialog::Dispatch(TMessage& message) {
  TCustomPictureEditorDialog::Dispatch(message);
  if (message.Msg == WM_WININICHANGE) Localize();
}

// Edits a copy held by image_ and writes it back only after OK, so any other way of closing leaves
// the caller's picture unchanged and returns false. The dialog is reused, so zoom, position and
// button states are set afresh on each call.
bool TPictureEditorDialog::Edit(TPicture* picture, TDialogAllowedEditOperationsEh allowed) {
  image_->GetPicture()->Assign(picture);
  image_->ResetZoom();
  image_->ResetPos();
  bCut->SetEnabled(allowed.Contains(dealopCutEh));
  bCopy->SetEnabled(allowed.Contains(dealopCopyEh));
  bPaste->SetEnabled(allowed.Contains(dealopPasteEh));
  Load->SetEnabled(allowed.Contains(dealopLoadEh));
  Save->SetEnabled(allowed.Contains(dealopSaveEh));
  Clear->SetEnabled(allowed.Contains(dealopClearEh));
  bZoomIn->SetEnabled(allowed.Contains(dealopZoomingEh));
  bZoomOut->SetEnabled(allowed.Contains(dealopZoomingEh));
  // Reset undoes both zoom and position, so either permission enables it: with only dealopShiftEh
  // allowed, the zoom buttons are disabled but Reset is enabled.
  bReset->SetEnabled(allowed.Contains(dealopZoomingEh) || allowed.Contains(dealopShiftEh));
  if (ShowModal() != mrOk) return false;
  picture->Assign(image_->GetPicture());
  return true;
}

// Called after the content may have changed through load, cut or paste. A missing graphic and an
// empty one both count as nothing to save or clear; the null test has to come first.
void TPictureEditorDialog::UpdateFileButtons() {
  TGraphic* graphic = image_->GetPicture()->GetGraphic();
  const bool has = graphic && !graphic->GetEmpty();
  Save->SetEnabled(has);
  Clear->SetEnabled(has);
}

void TPictureEditorDialog::LoadClick(TObject*) {
  if (!OpenDialog->Execute()) return;
  image_->GetPicture()->LoadFromFile(OpenDialog->GetFileName());
  UpdateFileButtons();
}

// The default extension and filter follow the class of the graphic currently held, so they are
// worked out on each click, as a load or paste may have changed that class. Edit enables Save from
// the allowed set alone, so a click can arrive with no graphic.
void TPictureEditorDialog::SaveClick(TObject*) {
  TGraphic* graphic = image_->GetPicture()->GetGraphic();
  if (!graphic) return;
  SaveDialog->SetDefaultExt(GraphicExtension(graphic->ClassType()));
  SaveDialog->SetFilter(GraphicFilter(graphic->ClassType()));
  if (SaveDialog->Execute()) image_->GetPicture()->SaveToFile(SaveDialog->GetFileName());
}

void TPictureEditorDialog::ClearClick(TObject*) {
  image_->GetPicture()->SetGraphic(nullptr);
  Save->SetEnabled(false);
  Clear->SetEnabled(false);
}

void TPictureEditorDialog::bCutClick(TObject*) {
  image_->CutToClipboard();
  UpdateFileButtons();
}

void TPictureEditorDialog::bCopyClick(TObject*) { image_->CopyToClipboard(); }

void TPictureEditorDialog::bPasteClick(TObject*) {
  image_->PasteFromClipboard();
  UpdateFileButtons();
}

// Each click changes the current zoom by a fixed 10, not by a ratio: from 100 one click in gives
// 110, and one click out from there asks for 100 again.
void TPictureEditorDialog::bZoomInClick(TObject*) { image_->TemporaryZoomTo(image_->GetZoom() + 10); }
void TPictureEditorDialog::bZoomOutClick(TObject*) { image_->TemporaryZoomTo(image_->GetZoom() - 10); }

void TPictureEditorDialog::bResetClick(TObject*) {
  image_->ResetZoom();
  image_->ResetPos();
}

// Returns the shared dialog, creating it on first use or after it was freed. The watcher is
// created once and kept for later dialogs, but each new dialog must be registered with it through
// FreeNotification, or dialogInstance would not be cleared.
TCustomPictureEditorDialog* PictureEditorDialogEh() {
  if (!dialogInstance) {
    static TPictureEditorDialogWatchEh* watch = nullptr;
    if (!watch) watch = new TPictureEditorDialogWatchEh(Application);
    dialogInstance = PictureEditorDialogClassEh->Create<TCustomPictureEditorDialog>(Application);
    dialogInstance->FreeNotification(watch);
  }
  return dialogInstance;
}

// Returns true only if the user pressed OK, in which case the picture has been updated.
bool EditPictureEh(TPicture* picture) {
  return PictureEditorDialogEh()->Edit(picture, AllDialogEditOperationsEh());
}

// Installs the same routine for the image control and the axis grid, so both open the one shared
// dialog. The dialog itself is not created until a picture is first edited.
void InitializePictureEditFormsEh() {
  InitializeDBImageEh();
  DBImagePictureEditRoutineEh = EditPictureEh;
  DBAxisGridPictureEditRoutineEh = EditPictureEh;
}
