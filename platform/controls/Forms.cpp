// Forms, data modules, the screen and the application: top-level windows with their form resources,
// show/hide/close and modal loops, focus within a form and its dialog keys, placement on monitors,
// the main loop, exceptions, message boxes and hints.
#include "platform/controls/Forms.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "platform/classes/FormResources.h"
#include "platform/classes/StringList.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Images.h"
#include "platform/graphics/private/CanvasQt.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Utf.h"

// Drives top-level windows through two shared objects: Application runs the event loops, reports
// exceptions and times hints, while Screen lists the live forms and data modules and remembers the
// active form and control. A form joins Screen's list during construction and leaves it in its
// destructor. Its resource and OnCreate come later, in AfterConstruction, which CreateForm calls
// and Show and ShowModal run if it has not happened yet. Showing goes through CM_VISIBLECHANGED,
// which places the window, raises OnShow and then activates it. Modal forms spin in RunModalLoop
// until their result survives the close query.
TApplication* Application = new TApplication(nullptr);
// Both objects are built during static initialisation, when there is normally no QApplication yet.
// This is why the screen, cursor and monitor code tests qApp and answers with fixed values such as
// 1024 x 768 until one exists.
TScreen* Screen = new TScreen(nullptr);
TClass HintWindowClass = THintWindow::StaticClass();

namespace {
// A function-local static is constructed on first use, so a handler can be installed from another
// static initialiser whatever order those run in.
TMessageBoxHandler& MessageBoxHandler() {
  static TMessageBoxHandler handler;
  return handler;
}

const TTypeInfo* FormBorderStyleType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TFormBorderStyle",
      {u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow", u"bsSizeToolWin"});
  return &t;
}
const TTypeInfo* BorderIconsType() {
  // Both objects are static because the set type is built from the address of e and the caller
  // gets the address of t; neither may go away when the function returns.
  static const TTypeInfo e =
      TTypeInfo::Enum(u"TBorderIcon", {u"biSystemMenu", u"biMinimize", u"biMaximize", u"biHelp"});
  static const TTypeInfo t = TTypeInfo::Set(u"TBorderIcons", &e);
  return &t;
}
const TTypeInfo* FormStyleType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TFormStyle", {u"fsNormal", u"fsMDIChild", u"fsMDIForm", u"fsStayOnTop"});
  return &t;
}
const TTypeInfo* PositionType() {
  static const TTypeInfo t = TTypeInfo::Enum(
      u"TPosition", {u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly",
                     u"poScreenCenter", u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter"});
  return &t;
}
const TTypeInfo* WindowStateType() {
  static const TTypeInfo t = TTypeInfo::Enum(u"TWindowState", {u"wsNormal", u"wsMinimized", u"wsMaximized"});
  return &t;
}
const TTypeInfo* DefaultMonitorType() {
  static const TTypeInfo t =
      TTypeInfo::Enum(u"TDefaultMonitor", {u"dmDesktop", u"dmPrimary", u"dmMainForm", u"dmActiveForm"});
  return &t;
}
}  // namespace

void SetMessageBoxHandler(TMessageBoxHandler handler) { MessageBoxHandler() = std::move(handler); }
const TMessageBoxHandler& GetMessageBoxHandler() { return MessageBoxHandler(); }

// The first bar splits the text: "Open|Opens a file" gives "Open" here and "Opens a file" in
// GetLongHint. Without a bar both return the whole text, and "|Opens a file" gives an empty short
// hint, which by itself shows no popup.
String GetShortHint(const String& hint) {
  size_t bar = hint.find(u'|');
  return bar == String::npos ? hint : hint.substr(0, bar);
}

// Only the first bar counts, so "a|b|c" gives "b|c".
String GetLongHint(const String& hint) {
  size_t bar = hint.find(u'|');
  return bar == String::npos ? hint : hint.substr(bar + 1);
}

// ---- TMonitor ----

static QScreen* ScreenOf(HMONITOR handle) {
  // The handle is only compared with the live screens and not dereferenced, because the screen it
  // named may have been unplugged since. An unknown handle means the primary screen, which can
  // itself be null.
  for (QScreen* s : QGuiApplication::screens())
    if (s == handle) return s;
  return QGuiApplication::primaryScreen();
}

TRect TMonitor::GetBoundsRect() const {
  QScreen* s = qApp ? ScreenOf(handle_) : nullptr;
  return s ? FromQRect(s->geometry()) : TRect(0, 0, 1024, 768);
}

TRect TMonitor::GetWorkareaRect() const {
  QScreen* s = qApp ? ScreenOf(handle_) : nullptr;
  return s ? FromQRect(s->availableGeometry()) : TRect(0, 0, 1024, 768);
}

// ---- TScrollingWinControl ----

TScrollingWinControl::TScrollingWinControl(TComponent* owner) : TWinControl(owner) {}

// ---- TCustomForm ----

void TCustomForm::Published(TPropBuilder<TCustomForm>& p) {
  p.Enum(u"BorderStyle", FormBorderStyleType(), &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle)
      .Default(bsSizeable);
  p.Set(u"BorderIcons", BorderIconsType(), &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons)
      .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
  p.Enum(u"FormStyle", FormStyleType(), &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle)
      .Default(fsNormal);
  p.Enum(u"Position", PositionType(), &TCustomForm::GetPosition, &TCustomForm::SetPosition)
      .Default(poDefaultPosOnly);
  p.Enum(u"WindowState", WindowStateType(), &TCustomForm::GetWindowState, &TCustomForm::SetWindowState)
      .Default(wsNormal);
  p.Enum(u"DefaultMonitor", DefaultMonitorType(), &TCustomForm::GetDefaultMonitor,
         &TCustomForm::SetDefaultMonitor)
      .Default(dmActiveForm);
  p.Bool(u"AlphaBlend", &TCustomForm::GetAlphaBlend, &TCustomForm::SetAlphaBlend).Default(false);
  p.Int(u"AlphaBlendValue", &TCustomForm::GetAlphaBlendValue, &TCustomForm::SetAlphaBlendValue).Default(255);
  p.Bool(u"TransparentColor", &TCustomForm::GetTransparentColor, &TCustomForm::SetTransparentColor)
      .Default(false);
  p.IntIdent(u"TransparentColorValue", TypeInfoColor(), &TCustomForm::GetTransparentColorValue,
             &TCustomForm::SetTransparentColorValue)
      .Default(0);
  p.Bool(u"KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview).Default(false);
  p.Object(u"ActiveControl", &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl);
  p.Object(u"Menu", &TCustomForm::GetMenu, &TCustomForm::SetMenu);
  p.Bool(u"Scaled", &TCustomForm::GetScaled, &TCustomForm::SetScaled).Default(true);
  p.Int(u"PixelsPerInch", &TCustomForm::GetPixelsPerInch, &TCustomForm::SetPixelsPerInch).NoDefault();
  // Form resources may carry this property, so it is accepted and its value dropped: the setter
  // does nothing, the getter answers a constant and Stored(false) marks it as not to be written.
  // OldCreateOrder below works the same way.
  p.Int(
       u"TextHeight", [](const TCustomForm*) { return 13; }, [](TCustomForm*, Integer) {})
      .Stored(false);
  p.Bool(
       u"OldCreateOrder", [](const TCustomForm*) { return false; }, [](TCustomForm*, bool) {})
      .Stored(false);
  p.Event(u"OnCreate", &TCustomForm::OnCreate);
  p.Event(u"OnDestroy", &TCustomForm::OnDestroy);
  p.Event(u"OnShow", &TCustomForm::OnShow);
  p.Event(u"OnHide", &TCustomForm::OnHide);
  p.Event(u"OnActivate", &TCustomForm::OnActivate);
  p.Event(u"OnDeactivate", &TCustomForm::OnDeactivate);
  p.Event(u"OnPaint", &TCustomForm::OnPaint);
  p.Event(u"OnClose", &TCustomForm::OnClose, u"TCloseEvent");
  p.Event(u"OnCloseQuery", &TCustomForm::OnCloseQuery, u"TCloseQueryEvent");
}

TCustomForm::TCustomForm(TComponent* owner) : TScrollingWinControl(owner) { InitForm(true); }

// The unnamed Integer only selects this overload, for a form built entirely in code:
// AfterConstruction then looks for no resource but still calls OnCreate.
TCustomForm::TCustomForm(TComponent* owner, Integer) : TScrollingWinControl(owner) { InitForm(false); }

// Shared by both constructors. The fields are set directly rather than through their setters, so
// the brush has to be given the colour by hand. fsCreating stays set until AfterConstruction has
// read the resource.
void TCustomForm::InitForm(bool readResource) {
  readResource_ = readResource;
  visible_ = false;
  controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  left_ = 0;
  top_ = 0;
  width_ = 320;
  height_ = 240;
  color_ = clBtnFace;
  brush_->SetColor(color_);
  parentFont_ = false;
  canvas_ = std::make_unique<TCanvas>();
  formState_ << fsCreating;
  Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // The order matters. OnDestroy runs first, while the form's components still exist, and only if
  // AfterConstruction was reached. RemoveForm asks for the parent form of the active control, so
  // it must come before the components are freed. Clearing mainForm_ also ends the loop in Run.
  Destroying();
  if (created_) RunReportingFailure(this, [this] { DoDestroy(); });
  if (Application->mainForm_ == this) Application->mainForm_ = nullptr;
  Screen->RemoveForm(this);
  // The components live as long as the window: free them while the form is still a form.
  DestroyComponents();
}

void TCustomForm::AfterConstruction() {
  // The flag is set before the resource is read, so a Show called while loading or from OnCreate
  // does not start a second load.
  if (created_) return;
  created_ = true;
  if (readResource_) {
    TClass cls = ClassType();
    bool found = InitInheritedComponent(this, TForm::StaticClass());
    // The two base classes may be created without a resource. For a derived class its absence is
    // an error, since its fields would stay unset.
    if (!found && cls != TForm::StaticClass() && cls != TCustomForm::StaticClass())
      throw EResNotFound(Format(u"Resource %s not found", {cls->ClassName()}));
  }
  formState_ >> fsCreating;
  DoCreate();
}

namespace {

// A root streams what it owns that no parent writes (data sources, datasets, menus), so that a
// reference to them reads back.
void GetOwnedWithoutParent(TComponent* self, const TGetChildProc& proc, TComponent* root) {
  // Only the root writes these components. When this form is met while another root is being
  // written, it adds nothing here.
  if (root != self) return;
  for (int i = 0; i < self->GetComponentCount(); ++i) {
    TComponent* owned = self->GetComponent(i);
    // A sub-component is written inside the properties of the component that holds it.
    if (!owned->HasParent() && !owned->GetComponentStyle().Contains(csSubComponent)) proc(owned);
  }
}

}  // namespace

void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
  GetOwnedWithoutParent(this, proc, root);
  TScrollingWinControl::GetChildren(proc, root);
}

void TCustomForm::Loaded() {
  TScrollingWinControl::Loaded();
  if (activeControl_) FreeNotification(activeControl_);
}

// With Visible stored as true, visible_ is set but the widget is not on screen, so the flag is
// cleared and Show makes the change again with all its events. If OnCreate has already shown the
// window, the flag stays and Show merely brings it to the front.
void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
  if (!visible_) return;
  // A form stored as visible is only marked so while it loads; it shows now, with its events assigned.
  if (!host_ || !host_->Widget()->isVisible()) visible_ = false;
  Show();
}

void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

// Before the widget exists the text is only stored; InitQtWidget hands it over later.
void TCustomForm::SetTextValue(const String& value) {
  text_ = value;
  if (host_) host_->Widget()->setWindowTitle(ToQString(value));
}

// Describes the window in Windows style bits. CreateQtWidget reads WndParent and WS_EX_TRANSPARENT
// from the result, while the visible frame comes from ApplyWindowFlags, so a new border style
// needs a case in both switches.
void TCustomForm::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  params.Style &= ~(WS_CHILD | WS_TABSTOP);
  params.WndParent = nullptr;
  switch (borderStyle_) {
    case bsNone:
      params.Style |= WS_POPUP;
      break;
    case bsSingle:
    case bsToolWindow:
      params.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
    case bsSizeToolWin:
      params.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
    case bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION;
      params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin) params.ExStyle |= WS_EX_TOOLWINDOW;
  if (formStyle_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  if (noActivate_) params.ExStyle |= WS_EX_NOACTIVATE;
  if (borderIcons_.Contains(biSystemMenu)) params.Style |= WS_SYSMENU;
  if (borderIcons_.Contains(biMinimize)) params.Style |= WS_MINIMIZEBOX;
  if (borderIcons_.Contains(biMaximize)) params.Style |= WS_MAXIMIZEBOX;
}

QWidget* TCustomForm::CreateQtWidget(const TCreateParams& params) {
  // Remembered because ApplyWindowFlags builds the flags from nothing each time and has no access
  // to the creation parameters.
  transparentForInput_ = (params.ExStyle & WS_EX_TRANSPARENT) != 0;
  // A form placed in another control is a child window there.
  if (GetParent())
    if (TWinControlHost* h = FindHost(params.WndParent)) return new TControlWidget(this, h->Widget());
  return new TControlWidget(this, nullptr, Qt::Window);
}

// Computes the complete set of Qt flags from the form's properties, so the setters can call it in
// any order and as often as they like. It leaves a form embedded in another control alone, as that
// has no frame of its own.
void TCustomForm::ApplyWindowFlags() {
  if (!host_ || !host_->Widget()->isWindow()) return;
  QWidget* w = host_->Widget();
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone:
      flags = Qt::Window | Qt::FramelessWindowHint;
      break;
    case bsDialog:
      flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      // CustomizeWindowHint turns off Qt's default title bar buttons, so just those named in
      // BorderIcons appear.
      flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
      if (borderIcons_.Contains(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (borderIcons_.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
      if (borderIcons_.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
      break;
  }
  // A tool-tip window is the kind every platform shows without activating it.
  if (noActivate_) flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  if (transparentForInput_) flags |= Qt::WindowTransparentForInput;
  bool visible = w->isVisible();
  // Qt hides a window when its flags are set. Equal flags are therefore skipped, which avoids a
  // flicker, and a window that was visible is shown again.
  if (w->windowFlags() != flags) {
    w->setWindowFlags(flags);
    if (visible) w->show();
  }
  w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate_);
  // Only a sizeable border may be resized: a fixed size also takes the window manager's resize handle
  // and maximise box away. A borderless window has neither, and its owner sizes it (drop-downs, grips).
  if (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin || borderStyle_ == bsNone) {
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    w->setFixedSize(width_, height_);
  }
  // AlphaBlendValue 0 to 255 maps to an opacity of 0.0 to 1.0, so 128 gives about 0.5. With
  // AlphaBlend off the window is opaque whatever the value.
  w->setWindowOpacity(alphaBlend_ ? alphaBlendValue_ / 255.0 : 1.0);
}

// Created on first request, with OnChange tied to ApplyIcon so that changes to the icon object
// reach the window. Code that only wants to know whether an icon was set tests icon_ instead, as
// InitQtWidget does, to avoid creating one.
TIcon* TCustomForm::GetIcon() {
  if (!icon_) {
    icon_ = std::make_unique<TIcon>();
    icon_->OnChange = [this](TObject*) { ApplyIcon(); };
  }
  return icon_.get();
}

void TCustomForm::SetIcon(TIcon* value) { GetIcon()->Assign(value); }

// An empty icon sets a null QIcon, which takes a previously set icon off the window.
void TCustomForm::ApplyIcon() {
  if (!host_) return;
  QIcon icon;
  if (icon_ && !icon_->GetEmpty()) icon = QIcon(QPixmap::fromImage(BitmapImage(icon_->GetBitmap())));
  host_->Widget()->setWindowIcon(icon);
}

void TCustomForm::InitQtWidget(QWidget* widget) {
  TScrollingWinControl::InitQtWidget(widget);
  // The form's own widget takes no focus by click or Tab, so pressing on its background leaves the
  // keyboard with the active control.
  widget->setFocusPolicy(Qt::NoFocus);
  widget->setWindowTitle(ToQString(text_));
  ApplyWindowFlags();
  if (icon_) ApplyIcon();
  if (menu_ && MenuHooks().SetFormMenu) MenuHooks().SetFormMenu(this, menu_);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
  if (borderIcons_ == value) return;
  borderIcons_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
  if (formStyle_ == value) return;
  formStyle_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetAlphaBlend(bool value) {
  alphaBlend_ = value;
  ApplyWindowFlags();
}

void TCustomForm::SetAlphaBlendValue(Byte value) {
  alphaBlendValue_ = value;
  ApplyWindowFlags();
}

// The user can minimise or maximise through the window manager without SetWindowState, so the
// widget's state is asked first. Qt can report both flags for a maximised window that was then
// minimised, hence the order of the tests. The stored value answers otherwise.
TWindowState TCustomForm::GetWindowState() const {
  if (host_) {
    Qt::WindowStates s = host_->Widget()->windowState();
    if (s & Qt::WindowMinimized) return wsMinimized;
    if (s & Qt::WindowMaximized) return wsMaximized;
  }
  return windowState_;
}

TRect TCustomForm::GetRestoredBounds() const {
  // While maximised or minimised the form's bounds are the window manager's; the window keeps the
  // normal ones it returns to.
  if (host_ && GetWindowState() != wsNormal) {
    const QRect normal = host_->Widget()->normalGeometry();
    if (normal.isValid()) return FromQRect(normal);
  }
  return GetBoundsRect();
}

void TCustomForm::SetWindowState(TWindowState value) {
  windowState_ = value;
  // For a hidden form the value is only remembered; CMShowingChanged applies it when the form is
  // shown.
  if (!host_ || !host_->Widget()->isVisible()) return;
  QWidget* w = host_->Widget();
  switch (value) {
    case wsMinimized:
      w->showMinimized();
      break;
    case wsMaximized:
      w->showMaximized();
      break;
    default:
      w->showNormal();
      break;
  }
}

void TCustomForm::SetMenu(TMainMenu* value) {
  if (menu_ == value) return;
  menu_ = value;
  if (value) FreeNotification(reinterpret_cast<TComponent*>(value));
  if (host_ && MenuHooks().SetFormMenu) MenuHooks().SetFormMenu(this, value);
}

void SetFormMenuWidget(TCustomForm* form, QWidget* menuBar) {
  form->HandleNeeded();
  TWinControlHost* host = FindHost(form->GetHandle());
  if (host) host->SetTopBar(menuBar);
}

TMonitor* TCustomForm::GetMonitor() const { return Screen->MonitorFromRect(GetBoundsRect()); }

// Moves the form into the work area without resizing it. Right and bottom are corrected before
// left and top, so a form that is too large keeps its top left corner in view. With a work area
// from 0 to 1024, a 300 wide form at 900 moves to 724, while a 1200 wide one goes to -176 and then
// back to 0.
void TCustomForm::MakeFullyVisible(TMonitor* monitor) {
  TRect work = monitor ? monitor->GetWorkareaRect() : Screen->WorkAreaOfRect(GetBoundsRect());
  Integer l = left_, t = top_;
  if (l + width_ > work.Right) l = work.Right - width_;
  if (t + height_ > work.Bottom) t = work.Bottom - height_;
  if (l < work.Left) l = work.Left;
  if (t < work.Top) t = work.Top;
  SetBounds(l, t, width_, height_);
}

namespace {

// What the window manager draws around a top-level window, as it does around the shown main window.
TRect WindowFrameExtents() {
  // Frame sizes are known only once a window is on screen, so the shown main window serves as the
  // sample. Before that the result is an empty rectangle, and the form is fitted as if it had no
  // frame. An outer top of 0 and an inner top of 30 give a Top of 30.
  TCustomForm* main = Application->GetMainForm();
  if (!main || !main->HandleAllocated()) return TRect();
  TWinControlHost* host = FindHost(main->GetHandle());
  if (!host || !host->Widget()->isVisible()) return TRect();
  const QRect frame = host->Widget()->frameGeometry(), inner = host->Widget()->geometry();
  return TRect(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
               frame.bottom() - inner.bottom());
}

// A window larger than the desktop would put its right columns and buttons out of reach.
void FitIntoWorkArea(TCustomForm* form) {
  // Only shrinks. With a work height of 1040 and a frame of 30 above and 4 below, a form 1100 high
  // becomes 1006 while one 600 high is left as it is. The lower limit of 1 keeps the size positive
  // if the frame leaves no room.
  const TRect work = Screen->WorkAreaOfRect(form->GetBoundsRect());
  const TRect frame = WindowFrameExtents();
  const Integer w = std::min(form->GetWidth(), work.Width() - frame.Left - frame.Right);
  const Integer h = std::min(form->GetHeight(), work.Height() - frame.Top - frame.Bottom);
  if (w < form->GetWidth() || h < form->GetHeight())
    form->SetBounds(form->GetLeft(), form->GetTop(), std::max<Integer>(w, 1), std::max<Integer>(h, 1));
}

}  // namespace

// Runs on the first showing only. Fitting comes first because centring needs the final size, and
// MakeFullyVisible comes last because centring on a form near the edge can push this one off the
// screen.
void TCustomForm::PlaceOnScreen() {
  FitIntoWorkArea(this);
  auto centreOn = [this](const TRect& r) {
    // A 320 x 240 form on a 1024 x 768 area lands at 352, 264.
    SetBounds(r.Left + (r.Width() - width_) / 2, r.Top + (r.Height() - height_) / 2, width_, height_);
  };
  TCustomForm* main = Application->GetMainForm();
  switch (position_) {
    case poScreenCenter:
      centreOn(Screen->GetWorkAreaRect());
      break;
    case poDesktopCenter:
      centreOn(Screen->GetDesktopRect());
      break;
    case poMainFormCenter:
      if (main && main != this && main->GetShowing())
        centreOn(main->GetBoundsRect());
      else
        centreOn(Screen->GetWorkAreaRect());
      break;
    case poOwnerFormCenter: {
      auto* owner = dynamic_cast<TCustomForm*>(GetOwner());
      // A form made by Application->CreateForm is owned by the application and not by a form, so
      // it is centred on the main form instead. The main form itself, or a form with no showing
      // candidate, goes to the centre of the work area.
      if (!owner || owner == this || !owner->GetShowing()) owner = main != this ? main : nullptr;
      if (owner && owner->GetShowing())
        centreOn(owner->GetBoundsRect());
      else
        centreOn(Screen->GetWorkAreaRect());
      break;
    }
    default:
      // The other positions keep the left and top the form already has, subject to the correction
      // below.
      break;
  }
  MakeFullyVisible();
}

// ---- Showing ----

void TCustomForm::Show() {
  if (!created_) AfterConstruction();
  // A form last shown with ShowNoActivate still has tool-tip flags that refuse the focus. They
  // must be replaced before SetVisible, since the showing code gives the focus to the window.
  noActivate_ = false;
  ApplyWindowFlags();
  SetVisible(true);
  BringToFront();
}

void TCustomForm::ShowNoActivate() {
  if (!created_) AfterConstruction();
  // Set before the handle is created so that CreateParams and the first ApplyWindowFlags already
  // see it. It stays set while the form is up, which also makes WMActivate ignore activation; Show
  // clears it.
  noActivate_ = true;
  HandleNeeded();
  ApplyWindowFlags();
  SetVisible(true);
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::BringToFront() {
  if (host_ && host_->Widget()->isVisible()) RaiseWidget(host_->Widget());
}

void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      CMDialogKey(reinterpret_cast<TCMDialogKey&>(m));
      return;
    case CM_DIALOGCHAR:
      CMDialogChar(reinterpret_cast<TCMDialogChar&>(m));
      return;
    case CM_ACTIVATE:
      CMActivate(m);
      return;
    case CM_DEACTIVATE:
      CMDeactivate(m);
      return;
    case CM_RELEASE:
      CMRelease(m);
      return;
    case WM_CLOSE:
      WMClose(m);
      return;
    case WM_ACTIVATE:
      WMActivate(reinterpret_cast<TWMActivate&>(m));
      return;
    case CM_VISIBLECHANGED:
      // Ignored while the resource is being read: the form is incomplete and its events may not be
      // assigned yet. DoCreate shows it afterwards.
      if (formState_.Contains(fsCreating) && GetComponentState().Contains(csLoading)) return;
      CMShowingChanged(m);
      return;
    // Showing is driven by CM_VISIBLECHANGED above, so this message ends here instead of reaching
    // the inherited handling.
    case CM_SHOWINGCHANGED:
      return;
    case CM_CANCELMODE:
      // A press elsewhere ends what the active control has open; its own presses do not.
      TScrollingWinControl::Dispatch(m);
      if (activeControl_ && reinterpret_cast<TControl*>(m.LParam) != activeControl_)
        activeControl_->Perform(CM_CANCELMODE, 0, m.LParam);
      return;
    default:
      TScrollingWinControl::Dispatch(m);
  }
}

// Does the work of showing and hiding. A form is placed once, before OnShow, so a position set in
// OnShow is kept; later showings reappear where the form was left.
void TCustomForm::CMShowingChanged(TMessage&) {
  if (visible_) {
    HandleNeeded();
    if (!everShown_) {
      everShown_ = true;
      if (!GetParent()) PlaceOnScreen();
    }
    formState_ << fsShowing;
    {
      auto restore = MakeScopeExit([&] { formState_ >> fsShowing; });
      DoShow();
    }
    if (!visible_) return;  // OnShow hid it again
    QWidget* w = host_->Widget();
    // OnShow may have moved or resized the form, so the bounds are passed to the widget after it
    // and before the window appears.
    SyncWidgetGeometry();
    // Qt activates a window while showing it when the active one is blocked (a modal form over a
    // modal form) and then focuses its first child: name the control it is to focus beforehand.
    if (!noActivate_)
      if (TWinControl* target = WindowFocusTarget())
        if (TWinControlHost* h = FindHost(target->GetHandle())) h->Widget()->setFocus(Qt::OtherFocusReason);
    switch (windowState_) {
      case wsMinimized:
        w->showMinimized();
        break;
      case wsMaximized:
        w->showMaximized();
        break;
      default:
        w->show();
        break;
    }
    UpdateShowing();
    if (!noActivate_) {
      // activateWindow is only a request to the window manager, and its answer may come later. The
      // form is made active at once so that OnActivate and Screen do not wait for it; when
      // WM_ACTIVATE arrives, SetActive finds nothing left to change.
      w->activateWindow();
      QApplication::setActiveWindow(w);
      SetActive(true);
      SetWindowFocus();
    }
  } else {
    if (host_) {
      // OnHide and OnDeactivate run while the window is still on screen; the widget is hidden
      // after them.
      DoHide();
      if (Screen->activeForm_ == this) SetActive(false);
      host_->Widget()->hide();
      UpdateShowing();
    }
  }
}

// The active control, or else the first focusable control in tab order.
TWinControl* TCustomForm::WindowFocusTarget() {
  TWinControl* target = activeControl_;
  if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true, false);
  return target && target->CanFocus() ? target : nullptr;
}

void TCustomForm::SetWindowFocus() {
  if (!host_) return;
  if (TWinControl* target = WindowFocusTarget()) {
    // The choice is stored, so a form opened without an ActiveControl returns to the same control
    // the next time it is activated.
    activeControl_ = target;
    ::SetFocus(target->GetHandle());
  }
}

void TCustomForm::SetFocus() {
  if (!visible_ || !enabled_) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  HandleNeeded();
  QWidget* w = host_->Widget();
  w->activateWindow();
  QApplication::setActiveWindow(w);
  SetActive(true);
  SetWindowFocus();
}

// The previously active form is deactivated first, so its OnDeactivate runs before this form's
// OnActivate, and Screen already names this form when OnActivate runs. Deactivating does not clear
// activeForm_, which keeps pointing here until another form takes over. The early return ends
// repeated and nested calls.
void TCustomForm::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    if (Screen->activeForm_ && Screen->activeForm_ != this) Screen->activeForm_->SetActive(false);
    Screen->activeForm_ = this;
    if (Screen->OnActiveFormChange) Screen->OnActiveFormChange(Screen);
    Perform(CM_ACTIVATE);
  } else {
    Perform(CM_DEACTIVATE);
  }
}

void TCustomForm::WMActivate(TWMActivate& message) {
  bool active = message.Active != WA_INACTIVE;
  if (active && !noActivate_) {
    // While a modal form runs, the others stay inactive.
    for (TCustomForm* f : Screen->forms_)
      if (f != this && f->IsModal() && f->GetShowing()) return;
    SetActive(true);
    SetWindowFocus();
  } else if (!active && Screen->activeForm_ == this) {
    // active_ stays true, so returning to the application raises no second OnActivate; only
    // SetWindowFocus has an effect then.
    if (QApplication::activeWindow() == nullptr) return;  // the application lost the focus, not the form
    SetActive(false);
  }
}

void TCustomForm::CMActivate(TMessage&) { Activate(); }
void TCustomForm::CMDeactivate(TMessage&) { Deactivate(); }

void TCustomForm::SetModalResult(TModalResult value) {
  modalResult_ = value;
  // The modal loop may be asleep waiting for events, so it is woken to look at the new result.
  if (value != mrNone && IsModal()) Application->WakeModalLoops();
}

// Called by the modal loop once a result is set. If CloseQuery refuses or OnClose sets caNone, the
// result is reset to mrNone and the loop goes on: a form closed with mrOk whose OnCloseQuery says
// no stays open. The action is kept for ShowModal, which acts on caFree after the loop.
void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  modalCloseAction_ = action;
  if (action == caNone) modalResult_ = mrNone;
}

TModalResult TCustomForm::ShowModal() {
  if (!created_) AfterConstruction();
  // The form must be hidden, enabled, not already modal and not an MDI child.
  if (visible_ || !enabled_ || IsModal() || formStyle_ == fsMDIChild)
    throw EInvalidOperation(u"Cannot make a visible window modal");
  CancelDrag();
  ReleaseCapture();
  Application->CancelHint();
  TCustomForm* previous = Screen->activeForm_;
  formState_ << fsModal;
  // Cleared so that a result left from an earlier run does not end the new loop at once.
  modalResult_ = mrNone;
  modalCloseAction_ = caNone;
  HandleNeeded();
  host_->Widget()->setWindowModality(Qt::ApplicationModal);
  TModalResult result = mrNone;
  auto finish = [&] {
    formState_ >> fsModal;
    if (visible_) Hide();
    // Only after hiding: Qt forgets a modal window when it hides while still modal, and a window
    // left in its modal list dangles once the form is freed.
    if (host_) host_->Widget()->setWindowModality(Qt::NonModal);
    auto& forms = Screen->forms_;
    // The previous form may have been freed while the loop ran. Its pointer is only compared with
    // the list of live forms until it is found there.
    if (previous && previous != this && std::find(forms.begin(), forms.end(), previous) != forms.end() &&
        previous->GetShowing()) {
      if (previous->host_) {
        previous->host_->Widget()->activateWindow();
        QApplication::setActiveWindow(previous->host_->Widget());
      }
      previous->SetActive(true);
      previous->SetWindowFocus();
    }
  };
  // finish() gives the activation back to the previous form, whose events may raise.
  TryFinally(
      [&] {
        if (previous && previous != this) previous->SetActive(false);
        Show();
        Application->RunModalLoop([this] {
          // A result counts only if CloseModal lets it stand. A form hidden by other means, for
          // example by calling Hide, has no result and ends with mrCancel, without the close query
          // or OnClose.
          if (modalResult_ != mrNone) CloseModal();
          if (!visible_ && modalResult_ == mrNone) modalResult_ = mrCancel;
          return modalResult_ != mrNone;
        });
        if (modalResult_ == mrNone) modalResult_ = mrCancel;  // the application terminated
        result = modalResult_;
      },
      [&] { finish(); });
  // Comes after finish, which still works with the form's window. Release only posts a message, so
  // the form outlives this function.
  if (modalCloseAction_ == caFree) Release();
  return result;
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

// For a modal form this only sets mrCancel: the query and OnClose run later in the modal loop, so
// the form is still open on return. For the main form, anything but caNone ends the application
// instead of hiding the window.
void TCustomForm::Close() {
  if (IsModal()) {
    SetModalResult(mrCancel);
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application->GetMainForm() == this) {
    Application->Terminate();
    return;
  }
  switch (action) {
    case caHide:
      Hide();
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    default:
      Release();
      break;
  }
}

void TCustomForm::WMClose(TMessage&) { Close(); }

// Deletion is posted so that a form can be released from one of its own event handlers, which may
// still be on the stack. The flag keeps a second call from posting a message to a form that is
// already gone, and the handle is created if needed because the message requires a window.
void TCustomForm::Release() {
  if (releasing_) return;
  releasing_ = true;
  HandleNeeded();
  PostMessage(GetHandle(), CM_RELEASE, 0, 0);
}

// The form no longer exists after this, so Dispatch returns at once and must not touch a member on
// the way out.
void TCustomForm::CMRelease(TMessage&) { delete this; }

// ---- Focus ----

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  // While the form loads, the control may not have its final parent or visibility yet, so the
  // checks are left out. Otherwise it must lie on this form, and be focusable if the form is
  // showing.
  if (control && !GetComponentState().Contains(csLoading)) {
    if (control == this || GetParentForm(control, false) != this || (GetShowing() && !control->CanFocus()))
      throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
  }
  activeControl_ = control;
  if (control) FreeNotification(control);
  // On an inactive form the control is only remembered; SetWindowFocus gives it the keyboard when
  // the form becomes active.
  if (!GetComponentState().Contains(csLoading) && active_ && control && GetShowing())
    ::SetFocus(control->GetHandle());
}

void TCustomForm::FocusControl(TWinControl* control) {
  // Taken before the call because SetActiveControl moves the focus itself only on an active form.
  // An inactive one that is showing has to be activated as well, which SetFocus does.
  bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive && GetShowing()) SetFocus();
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  // The focus may be on a child of the control, hence ContainsControl. Moving focusedControl_ up
  // to the parent before a removal keeps the next SetFocusedControl from sending CM_EXIT to a
  // control that is gone.
  if (removing && focusedControl_ && control->ContainsControl(focusedControl_))
    focusedControl_ = control->GetParent();
  if (activeControl_ && control->ContainsControl(activeControl_)) activeControl_ = nullptr;
}

// Records the focus change and sends the leave and enter messages. Going from an edit in panel P
// to a button in panel Q, CM_EXIT goes to the edit and to P, then CM_ENTER to Q and to the button;
// the form holds both and gets neither. The result is false if a handler moved the focus
// elsewhere, or if this control is already being focused.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (!control) return false;
  if (control != this) activeControl_ = control;
  Screen->activeControl_ = control;
  Screen->activeForm_ = this;
  if (control->GetControlState().Contains(csFocusing)) return false;
  control->controlState_ << csFocusing;
  auto stillFocused = [control] { return Screen->activeControl_ == control; };
  bool ok = true;
  {
    auto restore = MakeScopeExit([&] { control->controlState_ >> csFocusing; });
    if (!focusedControl_) focusedControl_ = this;
    if (focusedControl_ != control) {
      // CM_EXIT up to the common parent, CM_ENTER down to the new control.
      while (focusedControl_ && !focusedControl_->ContainsControl(control)) {
        TWinControl* leaving = focusedControl_;
        // Advanced before the message is sent, so that a handler which sets another focus starts
        // its own walk from the right place.
        focusedControl_ = leaving->GetParent();
        leaving->Perform(CM_EXIT);
        if (!stillFocused()) {
          ok = false;
          break;
        }
      }
      while (ok && focusedControl_ != control) {
        // Climbs from the target to the child directly below focusedControl_, so each round goes
        // one level deeper and containers are entered from the outside in.
        TWinControl* entering = control;
        while (entering->GetParent() != focusedControl_) entering = entering->GetParent();
        focusedControl_ = entering;
        entering->Perform(CM_ENTER);
        if (!stillFocused()) ok = false;
      }
    }
  }
  if (!ok) return false;
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  if (Screen->OnActiveControlChange) Screen->OnActiveControlChange(Screen);
  return true;
}

bool TCustomForm::IsShortCut(TWMKey& message) {
  bool handled = false;
  // The form's own handler comes first and can keep a key from the menu by setting handled.
  if (OnShortCut) OnShortCut(message, handled);
  if (!handled && MenuHooks().IsShortCut) handled = MenuHooks().IsShortCut(this, message);
  return handled;
}

void TCustomForm::CMDialogKey(TCMDialogKey& message) {
  // GetKeyState is negative while a key is down, so a value of 0 or more means released. With Alt
  // held, neither Tab nor the arrows navigate here.
  if (GetKeyState(VK_MENU) >= 0) {
    switch (message.CharCode) {
      case VK_TAB:
        // Tab goes forward and Shift+Tab backward. Ctrl+Tab falls through to the inherited
        // handling.
        if (GetKeyState(VK_CONTROL) >= 0) {
          SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
          message.Result = 1;
          return;
        }
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        // Arrows move only among the controls that share the active control's parent, such as the
        // buttons of one group; right and down go forward.
        if (activeControl_ && activeControl_->GetParent()) {
          activeControl_->GetParent()->SelectNext(
              activeControl_, message.CharCode == VK_RIGHT || message.CharCode == VK_DOWN, false);
          message.Result = 1;
        }
        return;
      default:
        break;
    }
  }
  TScrollingWinControl::CMDialogKey(message);
}

void TCustomForm::CMDialogChar(TCMDialogChar& message) { TScrollingWinControl::CMDialogChar(message); }

// ---- Painting ----

void TCustomForm::PaintWindow(HDC dc) {
  canvas_->Lock();
  canvas_->SetHandle(dc);
  canvas_->GetFont()->Assign(font_.get());
  canvas_->GetBrush()->Assign(brush_.get());
  // The device context belongs to the caller and is valid only for this call. The scope exit
  // detaches it from the canvas and unlocks even when OnPaint throws.
  auto restore = MakeScopeExit([&] {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
  });
  Paint();
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// The bitmap has the size of the client area. Painting starts at minus the frame margins so the
// frame falls outside: with a top margin of 20, drawing begins at y = -20. The caller owns the
// returned bitmap; until the release it is freed if painting throws.
TBitmap* TCustomForm::GetFormImage() {
  auto bitmap = std::make_unique<TBitmap>(GetClientWidth(), GetClientHeight());
  PaintTo(bitmap->GetCanvas(), -GetNonClientMargins().Left, -GetNonClientMargins().Top);
  return bitmap.release();
}

// ---- TDataModule ----

void TDataModule::Published(TPropBuilder<TDataModule>& p) {
  // This and the following properties may appear in a module's resource but mean nothing at run
  // time, so they are read, dropped and marked as not stored.
  p.Int(
       u"Height", [](const TDataModule*) { return 0; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Int(
       u"Width", [](const TDataModule*) { return 0; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Int(
       u"HorizontalOffset", [](const TDataModule*) { return 0; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Int(
       u"VerticalOffset", [](const TDataModule*) { return 0; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Int(
       u"PixelsPerInch", [](const TDataModule*) { return 96; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Int(
       u"TextHeight", [](const TDataModule*) { return 13; }, [](TDataModule*, Integer) {})
      .Stored(false);
  p.Bool(
       u"OldCreateOrder", [](const TDataModule*) { return false; }, [](TDataModule*, bool) {})
      .Stored(false);
  p.Event(u"OnCreate", &TDataModule::OnCreate);
  p.Event(u"OnDestroy", &TDataModule::OnDestroy);
}

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { InitModule(true); }
TDataModule::TDataModule(TComponent* owner, Integer) : TComponent(owner) { InitModule(false); }

void TDataModule::InitModule(bool readResource) {
  readResource_ = readResource;
  Screen->AddDataModule(this);
}

// Works as for a form, except that nothing is shown afterwards. Only TDataModule itself may be
// created without a resource.
void TDataModule::AfterConstruction() {
  if (created_) return;
  created_ = true;
  if (readResource_) {
    TClass cls = ClassType();
    bool found = InitInheritedComponent(this, TDataModule::StaticClass());
    if (!found && cls != TDataModule::StaticClass())
      throw EResNotFound(Format(u"Resource %s not found", {cls->ClassName()}));
  }
  DoCreate();
}

void TDataModule::GetChildren(const TGetChildProc& proc, TComponent* root) {
  GetOwnedWithoutParent(this, proc, root);
}

TDataModule::~TDataModule() {
  Destroying();
  if (created_) RunReportingFailure(this, [this] { DoDestroy(); });
  Screen->RemoveDataModule(this);
  DestroyComponents();
}

void TDataModule::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}

// ---- TScreen ----

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}
TScreen::~TScreen() = default;

static TFont* LazyFont(std::unique_ptr<TFont>& font, TColor color) {
  // The colour is set only at creation, so later changes made through the returned font are kept.
  if (!font) {
    font = std::make_unique<TFont>();
    font->SetColor(color);
  }
  return font.get();
}
TFont* TScreen::GetHintFont() const { return LazyFont(hintFont_, clInfoText); }
TFont* TScreen::GetIconFont() const { return LazyFont(iconFont_, clWindowText); }
TFont* TScreen::GetMenuFont() const { return LazyFont(menuFont_, clMenuText); }
TFont* TScreen::GetMessageFont() const { return LazyFont(messageFont_, clWindowText); }

void TScreen::AddForm(TCustomForm* form) { forms_.push_back(form); }

void TScreen::RemoveForm(TCustomForm* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  if (activeForm_ == form) activeForm_ = nullptr;
  // Finds the owner by walking up from the active control, so the form's controls must still exist
  // when this runs.
  if (activeControl_ && GetParentForm(activeControl_, false) == form) activeControl_ = nullptr;
}

void TScreen::AddDataModule(TDataModule* module) { dataModules_.push_back(module); }

void TScreen::RemoveDataModule(TDataModule* module) {
  dataModules_.erase(std::remove(dataModules_.begin(), dataModules_.end(), module), dataModules_.end());
}

// The index counts every registered form. One that derives from TCustomForm but not from TForm
// gives null here instead of being skipped.
TForm* TScreen::GetForm(Integer index) const { return dynamic_cast<TForm*>(GetCustomForm(index)); }

TCustomForm* TScreen::GetCustomForm(Integer index) const {
  if (index < 0 || index >= GetCustomFormCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return forms_[static_cast<size_t>(index)];
}

TDataModule* TScreen::GetDataModule(Integer index) const {
  if (index < 0 || index >= GetDataModuleCount())
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return dataModules_[static_cast<size_t>(index)];
}

TForm* TScreen::GetActiveForm() const { return dynamic_cast<TForm*>(activeForm_); }

void TScreen::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  TCursor old = cursor_;
  cursor_ = value;
  if (!qApp) return;
  // Qt keeps override cursors on a stack. Taking off the old one before setting the new keeps at
  // most one entry there, so going back to crDefault needs a single restore.
  if (old != crDefault) QApplication::restoreOverrideCursor();
  if (value != crDefault) QApplication::setOverrideCursor(CursorToQCursor(value));
}

HCURSOR TScreen::GetCursors(Integer index) const {
  for (const auto& [i, h] : cursors_)
    if (i == index) return h;
  // Positive indexes exist only if SetCursors registered them. Zero and negative ones are the
  // stock cursors, built on first request and kept in a static list so that the returned handle
  // stays valid.
  if (index > 0) return nullptr;
  static std::vector<std::pair<Integer, std::unique_ptr<TCursorImage>>> stock;
  for (auto& [i, h] : stock)
    if (i == index) return h.get();
  if (!qApp) return nullptr;
  auto image = std::make_unique<TCursorImage>(TCursorImage{CursorToQCursor(static_cast<TCursor>(index))});
  HCURSOR h = image.get();
  stock.emplace_back(index, std::move(image));
  return h;
}

void TScreen::SetCursors(Integer index, HCURSOR handle) {
  // An existing entry is replaced, so an index occurs at most once. The handle is stored as given
  // and not freed here.
  for (auto& [i, h] : cursors_) {
    if (i != index) continue;
    h = handle;
    return;
  }
  cursors_.emplace_back(index, handle);
}

TStrings* TScreen::GetFonts() const {
  if (!fonts_) {
    auto list = std::make_unique<TStringList>();
    if (qApp)
      for (const QString& family : QFontDatabase::families()) list->Add(FromQString(family));
    list->SetSorted(true);
    fonts_ = std::move(list);
  }
  return fonts_.get();
}

static QScreen* Primary() { return qApp ? QGuiApplication::primaryScreen() : nullptr; }

Integer TScreen::GetWidth() const {
  QScreen* s = Primary();
  return s ? s->geometry().width() : 1024;
}

Integer TScreen::GetHeight() const {
  QScreen* s = Primary();
  return s ? s->geometry().height() : 768;
}

TRect TScreen::GetDesktopRect() const {
  if (!qApp) return TRect(0, 0, 1024, 768);
  QRect all;
  for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
  return FromQRect(all);
}

TRect TScreen::GetWorkAreaRect() const {
  QScreen* s = Primary();
  return s ? FromQRect(s->availableGeometry()) : TRect(0, 0, 1024, 768);
}

// Rebuilds the list only when the set of screens has changed, so TMonitor pointers stay valid
// between calls until then. After a change the old objects are gone, and callers should not hold
// on to them.
void TScreen::UpdateMonitors() const {
  QList<QScreen*> screens = qApp ? QGuiApplication::screens() : QList<QScreen*>();
  // The list is never left empty: without screens it holds one monitor with a null handle. That is
  // why zero screens are compared with a size of one.
  bool same = monitors_.size() == static_cast<size_t>(std::max<qsizetype>(1, screens.size()));
  for (size_t i = 0; same && i < monitors_.size() && i < static_cast<size_t>(screens.size()); ++i)
    same = monitors_[i]->GetHandle() == screens[static_cast<qsizetype>(i)];
  if (same && !monitors_.empty()) return;
  monitors_.clear();
  // The primary screen is monitor 0.
  QScreen* primary = Primary();
  if (primary) monitors_.push_back(std::make_unique<TMonitor>(0, primary));
  for (QScreen* s : screens)
    if (s != primary)
      monitors_.push_back(std::make_unique<TMonitor>(static_cast<Integer>(monitors_.size()), s));
  if (monitors_.empty()) monitors_.push_back(std::make_unique<TMonitor>(0, nullptr));
}

Integer TScreen::GetMonitorCount() const {
  UpdateMonitors();
  return static_cast<Integer>(monitors_.size());
}

TMonitor* TScreen::GetMonitor(Integer index) const {
  UpdateMonitors();
  if (index < 0 || index >= static_cast<Integer>(monitors_.size()))
    throw EListError(Format(u"List index out of bounds (%d)", {index}));
  return monitors_[static_cast<size_t>(index)].get();
}

// Picks the monitor with the largest overlap: a window with 300 of its 800 columns on the first
// screen and 500 on the second belongs to the second. If it overlaps none, the caller's choice
// applies: null, the primary monitor, or the one nearest to the rectangle's centre.
TMonitor* TScreen::MonitorFromRect(const TRect& r, TMonitorDefaultTo fallback) const {
  UpdateMonitors();
  TMonitor* best = nullptr;
  Int64 bestArea = 0;
  for (auto& m : monitors_) {
    TRect i;
    if (!IntersectRect(&i, r, m->GetBoundsRect())) continue;
    // Widened to 64 bits before multiplying, so a very large rectangle cannot overflow.
    Int64 area = static_cast<Int64>(i.Width()) * i.Height();
    if (area > bestArea) {
      bestArea = area;
      best = m.get();
    }
  }
  if (best) return best;
  if (fallback == mdNull) return nullptr;
  if (fallback == mdPrimary) return monitors_.front().get();
  TPoint centre(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  return MonitorFromPoint(centre, mdNearest);
}

TMonitor* TScreen::MonitorFromPoint(TPoint p, TMonitorDefaultTo fallback) const {
  UpdateMonitors();
  for (auto& m : monitors_)
    if (m->GetBoundsRect().Contains(p)) return m.get();
  if (fallback == mdNull) return nullptr;
  if (fallback == mdPrimary) return monitors_.front().get();
  TMonitor* best = monitors_.front().get();
  Int64 bestDistance = -1;
  for (auto& m : monitors_) {
    TRect b = m->GetBoundsRect();
    // Distance to the nearest pixel inside, or 0 within the monitor's range. Right is exclusive,
    // so for a monitor from 0 to 1920 the last column is 1919 and x = 1930 is 1930 - 1920 + 1 = 11
    // away. The squares are compared without a root, and a tie goes to the lower index.
    Int64 dx = p.X < b.Left ? b.Left - p.X : p.X >= b.Right ? p.X - b.Right + 1 : 0;
    Int64 dy = p.Y < b.Top ? b.Top - p.Y : p.Y >= b.Bottom ? p.Y - b.Bottom + 1 : 0;
    Int64 d = dx * dx + dy * dy;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = m.get();
    }
  }
  return best;
}

TMonitor* TScreen::MonitorFromWindow(HWND wnd, TMonitorDefaultTo fallback) const {
  TRect r;
  // A window whose rectangle cannot be read counts as being on the first monitor, unless the
  // caller asked for null.
  if (!GetWindowRect(wnd, &r)) return fallback == mdNull ? nullptr : GetMonitor(0);
  return MonitorFromRect(r, fallback);
}

TRect TScreen::WorkAreaOfRect(const TRect& r) const {
  // With mdNearest the result is never null, because UpdateMonitors keeps at least one monitor in
  // the list.
  return MonitorFromRect(r, mdNearest)->GetWorkareaRect();
}

void TScreen::SetFocusedForm(TCustomForm* form, TWinControl* control) {
  activeForm_ = form;
  activeControl_ = control;
}

// ---- TApplication ----

class TApplicationHost : public QObject {
 public:
  explicit TApplicationHost(TApplication* app) : app_(app) {
    hintTimer_.setSingleShot(true);
    QObject::connect(&hintTimer_, &QTimer::timeout, this, [this] { app_->HintTimerFired(); });
    // The dispatcher emits aboutToBlock when it has run out of events and is about to wait, which
    // is the moment for OnIdle.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
      QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { app_->DoIdle(); });
  }
  QTimer hintTimer_;
  // One timer serves both waits: false while it counts the pause before a hint, true while it
  // counts the time until the hint is hidden.
  bool hideTimer_ = false;

 private:
  TApplication* app_;
};

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
  handle_ = RegisterWindow(nullptr);
  SetApplicationHandleException([](TObject* sender, const std::exception_ptr& error) noexcept {
    // The global is still null while this constructor runs, so an early report must test it.
    if (Application) Application->HandleException(sender, error);
  });
}

TApplication::~TApplication() {
  if (Application == this) SetApplicationHandleException(nullptr);
}

// May be called any number of times; the functions that need Qt call it on entry. The host comes
// after EnsureQtApplication because its timer and the event dispatcher depend on the application
// object. A title set earlier is kept; otherwise "/usr/bin/app" gives "app".
void TApplication::Initialize() {
  EnsureQtApplication();
  if (!host_) host_ = std::make_unique<TApplicationHost>(this);
  if (title_.empty()) {
    String exe = GetExeName();
    size_t slash = exe.find_last_of(u'/');
    title_ = slash == String::npos ? exe : exe.substr(slash + 1);
  }
  QApplication::setApplicationName(ToQString(title_));
}

void TApplication::SetTitle(const String& value) {
  title_ = value;
  if (qApp) QApplication::setApplicationName(ToQString(value));
}

String TApplication::GetExeName() const {
  char buffer[4096];
  // readlink writes no terminating zero, so the text is built from the returned length. A failure
  // gives an empty name.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return String();
  return Utf8ToString(std::string_view(buffer, static_cast<size_t>(n)));
}

bool TApplication::GetActive() const { return qApp && QApplication::activeWindow() != nullptr; }

void TApplication::CreateForm(TClass instanceClass, void* reference) {
  Initialize();
  std::unique_ptr<TObject> made(instanceClass->NewInstance(this));
  if (!dynamic_cast<TComponent*>(made.get())) throw EInvalidCast(u"Invalid class typecast");
  // The application owns the instance from here.
  auto* instance = static_cast<TComponent*>(made.release());
  // Assigned before the resource is read and OnCreate runs, because event code commonly refers to
  // the form through this variable.
  if (reference) *static_cast<TComponent**>(reference) = instance;
  // Runs only if AfterConstruction throws: the half-made instance is deleted and the caller's
  // variable goes back to null.
  auto restore = MakeScopeExit([&] {
    if (reference) *static_cast<TComponent**>(reference) = nullptr;
    delete instance;
  });
  if (auto* form = dynamic_cast<TCustomForm*>(instance))
    form->AfterConstruction();
  else if (auto* module = dynamic_cast<TDataModule*>(instance))
    module->AfterConstruction();
  restore.Release();
  // The first TForm to be created successfully becomes the main form. Data modules created before
  // it do not count, and during its own OnCreate there is no main form yet.
  if (!mainForm_) {
    if (auto* form = dynamic_cast<TForm*>(instance)) {
      form->HandleNeeded();
      mainForm_ = form;
    }
  }
}

void TApplication::Run() {
  Initialize();
  running_ = true;
  if (mainForm_ && showMainForm_ && !terminated_) {
    GuardedCall(mainForm_, [this] {
      if (!mainForm_->GetVisible()) mainForm_->Show();
    });
  }
  // Ends on Terminate, or when the main form is destroyed, since its destructor clears mainForm_.
  while (!terminated_ && mainForm_) {
    HandleMessage();
    // processEvents called by hand does not carry out deleteLater requests made at this loop
    // level, so without this line such objects would pile up until the program ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  running_ = false;
}

void TApplication::Terminate() {
  // Set first, because RunModalLoop and Run test it as soon as they wake. Modal forms need no
  // closing here: their loops end and ShowModal returns mrCancel if there was no result.
  terminated_ = true;
  if (!qApp) return;
  // Dialogs that run their own loop end with their cancel answer.
  while (QWidget* modal = QApplication::activeModalWidget()) {
    auto* dialog = qobject_cast<QDialog*>(modal);
    if (!dialog || !dialog->isVisible()) break;
    dialog->reject();
  }
  WakeModalLoops();
}

void TApplication::WakeModalLoops() {
  if (!qApp) return;
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

// Runs events until done() returns true or the application terminates; the result is false in the
// second case. The condition is tested before each wait, so a result set during Show ends the loop
// without needing another event. The entries in modalLoops_ are null: only their number says how
// deep the loops are nested.
bool TApplication::RunModalLoop(const std::function<bool()>& done) {
  Initialize();
  modalLoops_.push_back(nullptr);
  {
    auto restore = MakeScopeExit([&] { modalLoops_.pop_back(); });
    while (!terminated_) {
      bool finished = false;
      GuardedCall(this, [&] { finished = done(); });
      if (finished) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  return !terminated_;
}

void TApplication::ProcessMessages() {
  if (!qApp) return;
  // Messages posted while the waiting ones run are delivered too, as the system's queue does.
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

void TApplication::HandleMessage() {
  Initialize();
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::DoIdle() {
  if (!OnIdle) return;
  // OnIdle may run a loop of its own, which would signal idle again; the flag stops that nesting.
  // done starts as true, so a handler that leaves it alone lets the loop go to sleep.
  static bool inIdle = false;
  if (inIdle) return;
  inIdle = true;
  bool done = true;
  GuardedCall(this, [&] { OnIdle(this, done); });
  inIdle = false;
  // Not done: come back without waiting for an event.
  if (!done)
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
}

void TApplication::HandleException(TObject* sender) noexcept {
  // Meant to be called from a catch block; elsewhere there is no current exception and the call
  // does nothing.
  HandleException(sender, std::current_exception());
}

void TApplication::HandleException(TObject* sender, const std::exception_ptr& error) noexcept {
  if (!error) return;
  // Two levels of try: the inner one rethrows the error to find its type, the outer one catches
  // what OnException or the message box throws. This function is noexcept, so anything that got
  // out would end the program.
  try {
    auto show = [&](Exception& e) {
      if (OnException)
        OnException(sender, &e);
      else
        ShowException(&e);
    };
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      return;
    } catch (Exception& e) {
      show(e);
    } catch (const std::exception& e) {
      Exception wrapped(Utf8ToString(e.what()));
      show(wrapped);
    } catch (...) {
      Exception wrapped(u"Unknown exception");
      show(wrapped);
    }
  } catch (const std::exception& inner) {
    std::fprintf(stderr, "exception in the exception handler: %s\n", inner.what());
  } catch (...) {
    std::fprintf(stderr, "exception in the exception handler\n");
  }
}

void TApplication::ShowException(Exception* e) {
  String message = e->Message();
  // Characters that sort after the full stop get one appended, so "File not found" becomes "File
  // not found." while text ending in ".", "!" or ")" stays as it is.
  if (!message.empty() && message.back() > u'.') message += u'.';
  MessageBox(message, title_, MB_OK | MB_ICONSTOP);
}

Integer TApplication::MessageBox(const String& text, const String& caption, Integer flags) {
  if (const TMessageBoxHandler& handler = MessageBoxHandler()) return handler(text, caption, flags);
  std::fprintf(stderr, "%s: %s\n", StringToUtf8(caption).c_str(), StringToUtf8(text).c_str());
  // Without a handler nobody can answer, so the text goes to stderr and the reply is the one that
  // declines: No for a Yes/No box, Cancel for other choices. The low four bits of the flags select
  // the buttons.
  switch (flags & 0x0F) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    default:
      return IDCANCEL;
  }
}

void TApplication::HookMainWindow(TWindowHook hook) { hooks_.push_back(hook); }

void TApplication::UnhookMainWindow(TWindowHook hook) {
  auto it = std::find(hooks_.begin(), hooks_.end(), hook);
  if (it != hooks_.end()) hooks_.erase(it);
}

void TApplication::WndProc(TMessage& message) {
  // Iterates over a copy because a hook may add or remove hooks while it runs. The first hook that
  // returns true ends the walk.
  for (auto& hook : std::vector<TWindowHook>(hooks_))
    if (hook(message)) return;
}

void TApplication::BringToFront() {
  if (TCustomForm* f = Screen->GetActiveCustomForm(); f && f->GetWidget()) RaiseWidget(f->GetWidget());
}

void TApplication::Minimize() {
  for (TCustomForm* f : Screen->forms_)
    if (f->GetShowing() && f->GetWidget()) f->GetWidget()->showMinimized();
}

void TApplication::Restore() {
  for (TCustomForm* f : Screen->forms_)
    if (f->GetVisible() && f->GetWidget()) f->GetWidget()->showNormal();
}

// ---- Hints ----

static TControl* HintSource(TControl* control) {
  // The nearest control with a text wins, so a button without a hint shows the one of the panel it
  // lies on.
  for (TControl* c = control; c; c = c->GetParent())
    if (!c->GetHint().empty()) return c;
  return nullptr;
}

void TApplication::SetHint(const String& value) {
  if (hint_ == value) return;
  hint_ = value;
  if (OnHint) GuardedCall(this, [this] { OnHint(this); });
}

void TApplication::SetShowHint(bool value) {
  showHint_ = value;
  if (!value) CancelHint();
}

void TApplication::StartHintTimer(Integer pause, bool hide) {
  if (!host_) return;
  host_->hideTimer_ = hide;
  // Starting a running timer restarts it, so a new wait replaces the pending one.
  host_->hintTimer_.start(std::max(0, pause));
}

// The control may change the pause before its hint (CM_HINTSHOWPAUSE), down to 0 for at once.
Integer TApplication::HintPauseFor(TControl* control, bool wasShowing) {
  // While a hint is up the next control gets the shorter pause, so moving along a row of buttons
  // does not mean a full wait at each. The control changes the value through the pointer before
  // Perform returns.
  Integer pause = wasShowing ? hintShortPause_ : hintPause_;
  control->Perform(CM_HINTSHOWPAUSE, wasShowing ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  return pause;
}

void TApplication::NoteMouseOver(TControl* control, TPoint screenPos) {
  if (control == hintControl_) {
    // Leaving the rectangle the last hint was asked for asks again, shown or not: a control's parts
    // (a grid's cells) have hints of their own.
    if (control && !hintCursorRect_.Contains(control->ScreenToClient(screenPos))) {
      const bool wasShowing = hintActive_;
      HideHint();
      if (showHint_ && control->GetShowHint()) StartHintTimer(HintPauseFor(control, wasShowing), false);
    }
    return;
  }
  // Read before HideHint, which clears it.
  bool wasShowing = hintActive_;
  HideHint();
  hintControl_ = control;
  TControl* source = HintSource(control);
  // Updated even when popup hints are off, since OnHint may feed something else, such as a status
  // line.
  SetHint(source ? GetLongHint(source->GetHint()) : String());
  // A control without a hint text of its own may still give one when asked (CM_HINTSHOW).
  if (!showHint_ || !control || !control->GetShowHint()) {
    if (host_) host_->hintTimer_.stop();
    return;
  }
  hintCursorRect_ = control->GetClientRect();
  StartHintTimer(HintPauseFor(control, wasShowing), false);
}

void TApplication::HintTimerFired() {
  if (host_ && host_->hideTimer_) {
    HideHint();
    return;
  }
  // The control may have been destroyed during the wait; ControlDestroyed then clears this
  // pointer. The mouse position is read again because it may have moved within the control.
  if (!hintControl_) return;
  TPoint pos;
  ::GetCursorPos(&pos);
  ShowHintFor(hintControl_, pos);
}

// Fills in a proposal and lets the control (CM_HINTSHOW) and then OnShowHint change it or refuse.
// A nonzero reply to the message means no hint, and so does a text that is empty in the end.
void TApplication::ShowHintFor(TControl* control, TPoint screenPos) {
  TControl* source = HintSource(control);
  THintInfo info;
  info.HintControl = control;
  info.HintWindowClass = HintWindowClass;
  info.HintPos = TPoint(screenPos.X, screenPos.Y + 20);
  info.HintMaxWidth = Screen->GetWidth();
  info.HintColor = hintColor_;
  info.CursorRect = control->GetClientRect();
  info.CursorPos = control->ScreenToClient(screenPos);
  info.HideTimeout = hintHidePause_;
  info.HintStr = source ? GetShortHint(source->GetHint()) : String();
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  // The rectangle the answer holds for, also when there is nothing to show there.
  hintCursorRect_ = info.CursorRect;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  TClass cls = info.HintWindowClass ? info.HintWindowClass : HintWindowClass;
  // The hint window is reused from one hint to the next and replaced only when a different class
  // is asked for.
  if (hintWindow_ && hintWindow_->ClassType() != cls) {
    delete hintWindow_;
    hintWindow_ = nullptr;
  }
  if (!hintWindow_) hintWindow_ = cls->Create<THintWindow>(this);
  hintWindow_->SetColor(info.HintColor);
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  OffsetRect(&r, info.HintPos.X, info.HintPos.Y);
  hintWindow_->ActivateHintData(r, info.HintStr, info.HintData);
  hintActive_ = true;
  hintControl_ = control;
  hintCursorRect_ = info.CursorRect;
  // A timeout of 0 or less leaves the hint up until the mouse leaves its rectangle or something
  // cancels it.
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, true);
}

void TApplication::ActivateHint(TPoint cursorPos) {
  Initialize();
  TControl* control = FindDragTarget(cursorPos, true);
  if (!control) return;
  HideHint();
  hintControl_ = control;
  ShowHintFor(control, cursorPos);
}

void TApplication::CancelHint() {
  if (host_) host_->hintTimer_.stop();
  HideHint();
  // Forgetting the control makes the next mouse move over it count as a new entry, so its hint can
  // appear again.
  hintControl_ = nullptr;
}

void TApplication::HideHint() {
  // hintControl_ is kept on purpose: after a hint has timed out, moving inside the same rectangle
  // does not bring it back.
  if (hintWindow_ && hintActive_) hintWindow_->ReleaseHandle();
  hintActive_ = false;
}

void TApplication::ControlDestroyed(TControl* control) {
  // Stops the timer and drops the pointer so that HintTimerFired does not use a control that is
  // gone.
  if (hintControl_ != control) return;
  if (host_) host_->hintTimer_.stop();
  HideHint();
  hintControl_ = nullptr;
}

TCustomForm* GetParentFormOfHandle(HWND handle) {
  TWinControl* c = FindControl(handle);
  return c ? GetParentForm(c) : nullptr;
}

void NoteMouseMove(TControl* control, TPoint screenPos) {
  if (Application) Application->NoteMouseOver(control, screenPos);
}

// ---- THintWindow ----

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  color_ = clInfoBk;
  brush_->SetColor(color_);
  visible_ = false;
  parentFont_ = false;
  font_->Assign(Screen->GetHintFont());
}

THintWindow::~THintWindow() {
  // The window can be freed by something other than ShowHintFor; without this HideHint would call
  // into a destroyed object.
  if (Application && Application->hintWindow_ == this) {
    Application->hintWindow_ = nullptr;
    Application->hintActive_ = false;
  }
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WndParent = nullptr;
}

// Measures the text on the screen's device context, because the hint window may not exist yet.
// DT_CALCRECT only computes the size and draws nothing, and the former font is selected back
// before the context is released.
TRect THintWindow::CalcHintRect(Integer maxWidth, const String& hint, void*) {
  HDC dc = GetDC(nullptr);
  HFONT old = static_cast<HFONT>(SelectObject(dc, font_->GetHandle()));
  TRect r(0, 0, maxWidth, 0);
  DrawText(dc, hint.c_str(), static_cast<Integer>(hint.size()), &r,
           DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Paint's margins, and the border, which the window's rectangle holds too.
  r.Right += 6 + 2;
  r.Bottom += 2 + 2;
  return r;
}

void THintWindow::ActivateHint(TRect rect, const String& hint) { ActivateHintData(rect, hint, nullptr); }

void THintWindow::ActivateHintData(TRect rect, const String& hint, void*) {
  SetCaption(hint);
  TRect work = Screen->WorkAreaOfRect(rect);
  // Shifts the hint without resizing it: a right edge of 1950 in a work area ending at 1920 moves
  // it 30 to the left. Left and top come last, so a hint that is too large still shows its
  // beginning.
  if (rect.Right > work.Right) OffsetRect(&rect, work.Right - rect.Right, 0);
  if (rect.Bottom > work.Bottom) OffsetRect(&rect, 0, work.Bottom - rect.Bottom);
  if (rect.Left < work.Left) OffsetRect(&rect, work.Left - rect.Left, 0);
  if (rect.Top < work.Top) OffsetRect(&rect, 0, work.Top - rect.Top);
  HandleNeeded();
  QWidget* w = host_->Widget();
  // Set before show, since changing the flags hides a window.
  w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
  visible_ = true;
  w->show();
  RaiseWidget(w);
  // A reused window of the same size and place might otherwise keep the old text.
  Invalidate();
  active_ = true;
}

bool THintWindow::IsHintMsg(const TMsg& msg) const {
  // Key messages and presses of the three mouse buttons count; mouse moves and button releases do
  // not.
  return (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || msg.message == WM_LBUTTONDOWN ||
         msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN;
}

// Only hides the window. The widget stays allocated, so the next hint can use it again.
void THintWindow::ReleaseHandle() {
  active_ = false;
  visible_ = false;
  if (host_) host_->Widget()->hide();
}

void THintWindow::Paint() {
  TCanvas* c = GetCanvas();
  TRect r = GetClientRect();
  c->GetBrush()->SetColor(color_);
  c->GetBrush()->SetStyle(bsSolid);
  c->FillRect(r);
  c->GetFont()->Assign(font_.get());
  // These margins must agree with CalcHintRect. Text of 100 x 13 gives a window of 108 x 17; a
  // border of one pixel a side leaves 106 x 15, and the margins then leave 101 x 13, enough for
  // the same line breaks.
  InflateRect(&r, -2, -1);
  r.Left += 1;
  String text = GetCaption();
  // Keeps the text from painting its own background over the fill.
  SetBkMode(c->GetHandle(), TRANSPARENT);
  DrawText(c->GetHandle(), text.c_str(), static_cast<Integer>(text.size()), &r,
           DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}
