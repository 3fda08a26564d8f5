// Test helpers over Qt: headless start, name paths, synthetic key, mouse and wheel events and grabs.
#include "platform/testing/TestSupport.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/private/DeviceContext.h"
#include "platform/rtl/Strings.h"
#include "platform/testing/SystemInput.h"

void InitTestApplication() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Application->Initialize();
}

void ResetApplicationForTests() { Application->terminated_ = false; }

void ProcessPendingEvents() {
  InitTestApplication();
  Application->ProcessMessages();
}

bool ProcessEventsUntil(const std::function<bool()>& done, Integer ms) {
  InitTestApplication();
  QElapsedTimer t;
  t.start();
  // Ticks wake the loop for conditions that no event of the program's announces.
  QTimer tick;
  tick.start(10);
  while (!done()) {
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Application->ProcessMessages();
  }
  return true;
}

void ProcessEventsUntilTimerFired(Integer ms, int times) {
  InitTestApplication();
  int fired = 0;
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
  timer.start(static_cast<int>(ms));
  while (fired < times)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  Application->ProcessMessages();
}

TComponent* FindComponentByPath(const String& path) {
  std::vector<String> parts;
  size_t start = 0;
  while (true) {
    size_t dot = path.find(u'.', start);
    parts.push_back(path.substr(start, dot == String::npos ? String::npos : dot - start));
    if (dot == String::npos) break;
    start = dot + 1;
  }
  TComponent* current = nullptr;
  for (Integer i = 0; i < Screen->GetCustomFormCount() && !current; ++i)
    if (SameText(Screen->GetCustomForm(i)->GetName(), parts[0])) current = Screen->GetCustomForm(i);
  for (Integer i = 0; i < Screen->GetDataModuleCount() && !current; ++i)
    if (SameText(Screen->GetDataModule(i)->GetName(), parts[0])) current = Screen->GetDataModule(i);
  for (size_t i = 1; current && i < parts.size(); ++i) {
    TComponent* next = current->FindComponent(parts[i]);
    if (!next) {
      if (auto* w = dynamic_cast<TWinControl*>(current)) {
        for (Integer c = 0; c < w->GetControlCount(); ++c)
          if (SameText(w->GetControl(c)->GetName(), parts[i])) next = w->GetControl(c);
      }
    }
    current = next;
  }
  return current;
}

TControl* FindControlByPath(const String& path) { return dynamic_cast<TControl*>(FindComponentByPath(path)); }

namespace {

Qt::KeyboardModifiers Modifiers(TShiftState shift) {
  Qt::KeyboardModifiers m;
  if (shift.Contains(ssShift)) m |= Qt::ShiftModifier;
  if (shift.Contains(ssCtrl)) m |= Qt::ControlModifier;
  if (shift.Contains(ssAlt)) m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton Button(TMouseButton b) {
  switch (b) {
    case mbRight:
      return Qt::RightButton;
    case mbMiddle:
      return Qt::MiddleButton;
    default:
      return Qt::LeftButton;
  }
}

Qt::MouseButtons HeldButtons(TShiftState shift) {
  Qt::MouseButtons b;
  if (shift.Contains(ssLeft)) b |= Qt::LeftButton;
  if (shift.Contains(ssRight)) b |= Qt::RightButton;
  if (shift.Contains(ssMiddle)) b |= Qt::MiddleButton;
  return b;
}

QString KeyText(Word key, TShiftState shift) {
  bool ctrl = shift.Contains(ssCtrl), alt = shift.Contains(ssAlt), upper = shift.Contains(ssShift);
  if (key >= 'A' && key <= 'Z') {
    if (ctrl) return QString(QChar(static_cast<char16_t>(key - 'A' + 1)));
    if (alt) return QString();
    return QString(QChar(static_cast<char16_t>(upper ? key : key + 32)));
  }
  if (ctrl || alt) return QString();
  if (key >= '0' && key <= '9' && !upper) return QString(QChar(static_cast<char16_t>(key)));
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
    return QString(QChar(static_cast<char16_t>('0' + key - VK_NUMPAD0)));
  switch (key) {
    case VK_SPACE:
      return QStringLiteral(" ");
    case VK_RETURN:
      return QStringLiteral("\r");
    case VK_ESCAPE:
      return QString(QChar(0x1B));
    case VK_BACK:
      return QString(QChar(0x08));
    case VK_TAB:
      return QStringLiteral("\t");
    default:
      return QString();
  }
}

QWidget* WidgetOf(TWinControl* control) {
  control->HandleNeeded();
  return control->GetWidget();
}

// The window that receives the control's mouse input and the point in its widget coordinates.
QWidget* MouseTarget(TControl* control, TPoint pos, QPoint& local) {
  TWinControl* window = dynamic_cast<TWinControl*>(control);
  TPoint p = pos;
  if (!window) {
    window = control->GetParent();
    p = TPoint(pos.X + control->GetLeft(), pos.Y + control->GetTop());
  }
  QWidget* w = WidgetOf(window);
  // As the window system does: an item view's clicks go to its viewport, in client coordinates.
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
    local = QPoint(p.X, p.Y);
    return view->viewport();
  }
  TRect m = window->GetNonClientMargins();
  local = QPoint(p.X + m.Left, p.Y + m.Top);
  // A control made of several widgets (a date picker's text field, an editable combo box's edit) takes
  // the click in the part under the point, as on the desktop. Another control there is not descended to.
  if (QWidget* part = w->childAt(local); part && ControlOfWidget(part) == window) {
    local = part->mapFrom(w, local);
    return part;
  }
  return w;
}

void SendMouse(QEvent::Type type, TControl* control, TMouseButton button, TPoint pos, TShiftState shift,
               Qt::MouseButtons buttons) {
  InitTestApplication();
  QPoint local;
  QWidget* w = MouseTarget(control, pos, local);
  QPointF global = w->mapToGlobal(QPointF(local));
  QMouseEvent e(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : Button(button),
                buttons, Modifiers(shift));
  QCursor::setPos(global.toPoint());
  QCoreApplication::sendEvent(w, &e);
}

void SendOneKey(QWidget* w, Word key, TShiftState shift, bool post) {
  int qtKey = VirtualKeyToQtKey(key);
  if (key == VK_TAB && shift.Contains(ssShift)) qtKey = Qt::Key_Backtab;
  QString text = KeyText(key, shift);
  // The numeric pad's keys are told from the main keyboard's by the keypad flag.
  Qt::KeyboardModifiers modifiers = Modifiers(shift);
  if ((key >= VK_NUMPAD0 && key <= VK_NUMPAD9) || key == VK_ADD || key == VK_SUBTRACT || key == VK_MULTIPLY ||
      key == VK_DIVIDE || key == VK_DECIMAL)
    modifiers |= Qt::KeypadModifier;
  auto* press = new QKeyEvent(QEvent::KeyPress, qtKey, modifiers, text);
  auto* release = new QKeyEvent(QEvent::KeyRelease, qtKey, modifiers, text);
  if (post) {
    QCoreApplication::postEvent(w, press);
    QCoreApplication::postEvent(w, release);
    return;
  }
  QCoreApplication::sendEvent(w, press);
  delete press;
  if (w) QCoreApplication::sendEvent(w, release);
  delete release;
}

void SendOneKey(TWinControl* control, Word key, TShiftState shift, bool post) {
  InitTestApplication();
  SendOneKey(WidgetOf(control), key, shift, post);
}

}  // namespace

// Qt's own entry for input of the window system, which its test library uses too.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

void SendSystemMouse(TControl* control, bool press, TPoint pos, Cardinal time, TMouseButton button) {
  InitTestApplication();
  QPoint local;
  QWidget* w = MouseTarget(control, pos, local);
  QWidget* top = w->window();
  QPointF global = w->mapToGlobal(QPointF(local));
  QCursor::setPos(global.toPoint());
  qt_handleMouseEvent(top->windowHandle(), top->mapFromGlobal(global), global,
                      press ? Button(button) : Qt::NoButton, Button(button),
                      press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, Qt::NoModifier,
                      static_cast<int>(time));
}

void SendKey(TWinControl* control, Word key, TShiftState shift) { SendOneKey(control, key, shift, false); }

void SendKeyHalf(TWinControl* control, Word key, bool press, bool autoRepeat, Cardinal time,
                 Cardinal keycode) {
  InitTestApplication();
  QWidget* w = WidgetOf(control);
  QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, VirtualKeyToQtKey(key), Qt::NoModifier, keycode,
              0, 0, KeyText(key, {}), autoRepeat);
  e.setTimestamp(time);
  QCoreApplication::sendEvent(w, &e);
}

bool FeedRawKey(Cardinal keycode, bool press, Cardinal time) {
  InitTestApplication();
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  const xcb_query_extension_reply_t* input =
      x11 ? xcb_get_extension_data(x11->connection(), &xcb_input_id) : nullptr;
  if (!input || !input->present) return false;
  xcb_input_raw_key_press_event_t e{};
  e.response_type = XCB_GE_GENERIC;
  e.extension = input->major_opcode;
  e.event_type = press ? XCB_INPUT_RAW_KEY_PRESS : XCB_INPUT_RAW_KEY_RELEASE;
  e.deviceid = 3;
  e.sourceid = 3;
  e.time = time;
  e.detail = keycode;
  qintptr result = 0;
  QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &e, &result);
  return true;
}

bool SendKeyToActiveDialog(Word key, TShiftState shift) {
  InitTestApplication();
  QWidget* dialog = QApplication::activeModalWidget();
  if (!dialog) return false;
  // The keyboard's keys reach the widget that has the focus, as the window system delivers them.
  QWidget* focused = dialog->focusWidget();
  SendOneKey(focused ? focused : dialog, key, shift, false);
  return true;
}

std::vector<String> ActiveFileDialogRow(const String& name) {
  std::vector<String> out;
  auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  QTreeView* list = dialog ? dialog->findChild<QTreeView*>() : nullptr;
  if (!list || !list->model()) return out;
  const QAbstractItemModel* model = list->model();
  const QModelIndex folder = list->rootIndex();
  for (int row = 0; row < model->rowCount(folder); ++row) {
    if (model->index(row, 0, folder).data().toString() != ToQString(name)) continue;
    for (int column = 0; column < model->columnCount(folder); ++column)
      out.push_back(FromQString(model->index(row, column, folder).data().toString()));
    break;
  }
  return out;
}

void SendKey(const String& path, Word key, TShiftState shift) {
  auto* control = dynamic_cast<TWinControl*>(FindControlByPath(path));
  if (!control) throw EInvalidOperation(u"No windowed control " + path);
  SendKey(control, key, shift);
}

void PostKey(TWinControl* control, Word key, TShiftState shift) { SendOneKey(control, key, shift, true); }

void SendChar(TWinControl* control, Char ch) {
  InitTestApplication();
  QWidget* w = WidgetOf(control);
  int qtKey = Qt::Key_unknown;
  if (ch >= u'a' && ch <= u'z')
    qtKey = Qt::Key_A + (ch - u'a');
  else if (ch >= u'A' && ch <= u'Z')
    qtKey = Qt::Key_A + (ch - u'A');
  else if (ch >= u'0' && ch <= u'9')
    qtKey = Qt::Key_0 + (ch - u'0');
  else if (ch == u' ')
    qtKey = Qt::Key_Space;
  else if (ch >= 0x0410 && ch <= 0x042F)
    qtKey = ch;
  else if (ch >= 0x0430 && ch <= 0x044F)
    qtKey = ch - 0x20;
  else if (ch == 0x0451)
    qtKey = 0x0401;
  QString text(QChar(static_cast<char16_t>(ch)));
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

void TypeText(TWinControl* control, const String& text) {
  for (Char ch : text) SendChar(control, ch);
}

void SendMouseDown(TControl* control, TMouseButton button, TPoint pos, TShiftState shift) {
  SendMouse(QEvent::MouseButtonPress, control, button, pos, shift, Button(button) | HeldButtons(shift));
}

void SendMouseUp(TControl* control, TMouseButton button, TPoint pos, TShiftState shift) {
  SendMouse(QEvent::MouseButtonRelease, control, button, pos, shift, HeldButtons(shift));
}

void SendMouseMove(TControl* control, TPoint pos, TShiftState shift) {
  SendMouse(QEvent::MouseMove, control, mbLeft, pos, shift, HeldButtons(shift));
}

void SendClick(TControl* control, TPoint pos, TMouseButton button, TShiftState shift) {
  SendMouseDown(control, button, pos, shift);
  SendMouseUp(control, button, pos, shift);
}

void SendClick(const String& path, TMouseButton button) {
  TControl* control = FindControlByPath(path);
  if (!control) throw EInvalidOperation(u"No control " + path);
  SendClick(control, TPoint(control->GetWidth() / 2, control->GetHeight() / 2), button);
}

void PostMouseClick(TControl* control, TPoint pos, TMouseButton button) {
  InitTestApplication();
  QPoint local;
  QWidget* w = MouseTarget(control, pos, local);
  QPointF global = w->mapToGlobal(QPointF(local));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(local), global,
                                                 Button(button), Button(button), Qt::NoModifier));
  QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(local), global,
                                                 Button(button), Qt::NoButton, Qt::NoModifier));
}

void SendDblClick(TControl* control, TPoint pos, TMouseButton button) {
  SendMouseDown(control, button, pos);
  SendMouseUp(control, button, pos);
  SendMouse(QEvent::MouseButtonDblClick, control, button, pos, {}, Button(button));
  SendMouseUp(control, button, pos);
}

void SendDrag(TControl* from, TPoint fromPos, TControl* to, TPoint toPos, Integer steps) {
  SendMouseDown(from, mbLeft, fromPos);
  TPoint start = from->ClientToScreen(fromPos);
  TPoint end = to->ClientToScreen(toPos);
  if (steps < 1) steps = 1;
  for (Integer i = 1; i <= steps; ++i) {
    TPoint screen(start.X + (end.X - start.X) * i / steps, start.Y + (end.Y - start.Y) * i / steps);
    SendMouseMove(from, from->ScreenToClient(screen), {ssLeft});
  }
  SendMouseUp(from, mbLeft, from->ScreenToClient(end));
}

void SendWheel(TControl* control, Integer delta, TPoint pos, TShiftState shift) {
  InitTestApplication();
  QPoint local;
  QWidget* w = MouseTarget(control, pos, local);
  QPointF global = w->mapToGlobal(QPointF(local));
  QWheelEvent e(QPointF(local), global, QPoint(), QPoint(0, delta), HeldButtons(shift), Modifiers(shift),
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

namespace {

std::unique_ptr<TBitmap> Capture(TControl* control, bool withFrame) {
  InitTestApplication();
  QImage image;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    QRect area(QPoint(0, 0), QSize(-1, -1));  // the whole widget
    if (!withFrame) {
      const TRect margins = w->GetNonClientMargins();
      area = QRect(margins.Left, margins.Top, w->GetClientWidth(), w->GetClientHeight());
    }
    image = WidgetOf(w)->grab(area).toImage();
  } else {
    QPoint local;
    QWidget* parent = MouseTarget(control, TPoint(0, 0), local);
    image = parent->grab(QRect(local, QSize(control->GetWidth(), control->GetHeight()))).toImage();
  }
  auto bitmap = std::make_unique<TBitmap>(image.width(), image.height());
  QPainter painter(&gdi::Pixels(bitmap->GetHandle()));
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, image);
  painter.end();
  return bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> CaptureControl(TControl* control) { return Capture(control, false); }
std::unique_ptr<TBitmap> CaptureWindow(TControl* control) { return Capture(control, true); }

TColor PixelAt(TBitmap* bitmap, Integer x, Integer y) {
  QRgb c = gdi::Pixels(bitmap->GetHandle()).pixel(x, y);
  return static_cast<TColor>(
      RGB(static_cast<Byte>(qRed(c)), static_cast<Byte>(qGreen(c)), static_cast<Byte>(qBlue(c))));
}

bool DesktopTestsEnabled() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  return std::getenv("KIV_DESKTOP_TESTS") && platform && std::string(platform) == "xcb";
}

std::string RunDesktopCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

namespace {

// Counts what the window system delivers: it reaches the window first and its widget next, so only the
// window's copy is counted. Installed last, it sees the input before any other filter may take it.
// It also counts the marks that XdotoolInput sets after xdotool's input: a change of a property of one
// of the program's windows, which the X server reports after the input it had before.
class SystemInputCounter : public QObject, public QAbstractNativeEventFilter {
 public:
  UInt64 received = 0;
  UInt64 marks = 0;
  bool eventFilter(QObject* target, QEvent* e) override {
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonRelease) && e->spontaneous() &&
        qobject_cast<QWindow*>(target))
      ++received;
    return false;
  }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // An xcb PropertyNotify (28): its window at byte 4, its atom at byte 8; CUT_BUFFER0 is atom 9, one
    // the X protocol fixes and that nothing else sets on a window of the program.
    if (type != "xcb_generic_event_t") return false;
    const auto* bytes = static_cast<const unsigned char*>(message);
    if ((bytes[0] & 0x7F) != 28) return false;
    quint32 atom = 0;
    std::memcpy(&atom, bytes + 8, sizeof atom);
    if (atom == 9) ++marks;
    return false;
  }
};

SystemInputCounter& InputCounter() {
  InitTestApplication();
  static auto* counter = [] {
    auto* c = new SystemInputCounter;
    QCoreApplication::instance()->installEventFilter(c);
    QCoreApplication::instance()->installNativeEventFilter(c);
    return c;
  }();
  return *counter;
}

// A window of the program's that the X server shows, for the mark.
WId MarkedWindow() {
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->isVisible() && w->handle()) return w->winId();
  return 0;
}

}  // namespace

UInt64 SystemInputReceived() { return InputCounter().received; }

// Whether the X server's keyboard focus is in a window of the program's, where xdotool's keys go.
bool HoldsKeyboard() {
  const std::string focus = RunDesktopCommand("xdotool getwindowfocus 2>/dev/null");
  for (QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle() && std::to_string(w->winId()) == focus) return true;
  return false;
}

bool XdotoolInput(const std::string& arguments, int inputs) {
  SystemInputCounter& counter = InputCounter();
  // Keys sent while the window manager moves the focus between windows (a popup just closed) would be
  // lost: they wait for a window of the program's to hold it.
  const bool keys =
      arguments.find("key") != std::string::npos || arguments.find("type ") != std::string::npos;
  if (keys && !ProcessEventsUntil(HoldsKeyboard)) return false;
  const UInt64 target = counter.received + static_cast<UInt64>(inputs);
  if (!arguments.empty()) RunDesktopCommand("xdotool " + arguments + " 2>/dev/null");
  const WId window = MarkedWindow();
  const UInt64 mark = counter.marks + 1;
  if (window)
    RunDesktopCommand("xprop -id " + std::to_string(window) + " -f CUT_BUFFER0 8s -set CUT_BUFFER0 " +
                      std::to_string(mark) + " 2>/dev/null");
  const bool arrived =
      ProcessEventsUntil([&] { return counter.received >= target && (!window || counter.marks >= mark); });
  // The input read before the mark may still wait in the toolkit's own queue of window-system events,
  // which the next round delivers; then what it posted.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  ProcessPendingEvents();
  return arrived;
}

int XdotoolKeyPresses(const std::string& keys) {
  std::istringstream in(keys);
  int presses = 0;
  for (std::string key; in >> key;) presses += 1 + static_cast<int>(std::count(key.begin(), key.end(), '+'));
  return presses;
}

bool ProcessDesktopEventsSoFar() { return XdotoolInput(std::string(), 0); }

bool Xdotool(const std::string& arguments) {
  const bool keys = arguments.compare(0, 4, "key ") == 0 && arguments.find("--") == std::string::npos;
  return XdotoolInput(arguments, keys ? XdotoolKeyPresses(arguments.substr(4)) : 0);
}

bool DesktopKeys(const std::string& keys) {
  return XdotoolInput("key --delay 80 " + keys, XdotoolKeyPresses(keys));
}

bool DesktopClick(TControl* control, TPoint pos) {
  const TPoint s = control->ClientToScreen(pos);
  return XdotoolInput("mousemove " + std::to_string(s.X) + " " + std::to_string(s.Y) + " click 1", 1);
}

std::string ScreenState(TWinControl* control) {
  if (!control->GetVisible()) return "not visible";
  QWidget* top = WidgetOf(control)->window();
  QWindow* window = top->windowHandle();
  if (!window || !window->isExposed()) return "not exposed";
  const QPoint origin = top->mapToGlobal(QPoint(0, 0));
  // xwininfo's absolute corner, with the window manager's frame round the window taken into account.
  std::string shown = RunDesktopCommand("xwininfo -id " + std::to_string(top->winId()) +
                                        " 2>/dev/null | sed -n 's/^ *Absolute upper-left [XY]: *//p'");
  std::replace(shown.begin(), shown.end(), '\n', ',');
  const std::string placed = std::to_string(origin.x()) + "," + std::to_string(origin.y());
  return shown == placed ? std::string() : "placed at " + placed + ", the X server has it at " + shown;
}

bool ShownOnScreen(TWinControl* control) { return ScreenState(control).empty(); }

bool KeyboardIn(TWinControl* control) {
  return RunDesktopCommand("xdotool getwindowfocus 2>/dev/null") ==
         std::to_string(WidgetOf(control)->window()->winId());
}

bool OpenPopupShown() {
  QWidget* popup = QApplication::activePopupWidget();
  return popup && popup->windowHandle() && popup->windowHandle()->isExposed();
}

std::string ActiveWindowName() {
  return RunDesktopCommand("xdotool getactivewindow getwindowname 2>/dev/null");
}

bool ActivateWindowByName(const std::string& title) {
  // Asked again while the window is not active: on a busy machine it may not be on the server yet,
  // or not yet taken by the window manager, when first asked for. The program's events go on
  // meanwhile, as showing and activating the window need its answers.
  int looks = 0;
  return ProcessEventsUntil([&] {
    if (ActiveWindowName() == title) return true;
    if (looks++ % 10 == 0)
      RunDesktopCommand("xdotool search --name '" + title + "' windowactivate 2>/dev/null");
    return false;
  });
}

bool ShowActiveWithFocus(TForm* form, const std::string& title, TWinControl* control) {
  form->Show();
  control->SetFocus();
  // Keys that xdotool sends go to the window holding the X server's input focus; the program's focus
  // widget stands only in a window that holds it. The window manager is asked first, as a user's click
  // would, and its answer awaited: it may move the focus again after first giving it (a key sent then
  // is lost, a popup shown then closes), so the focus must still be held once the program has handled
  // every event the X server sent it until then. Where the window manager has not reported the window
  // active within two seconds (seen once on a loaded machine: it never reported any window active), the
  // focus is set on the window directly; it is asked again every half second meanwhile.
  QElapsedTimer since;
  since.start();
  qint64 asked = -1000;
  const auto held = [&] {
    return control->Focused() && InputFocusName() == title &&
           (since.elapsed() >= 2000 || ActiveWindowName() == title);
  };
  return ProcessEventsUntil([&] {
    if (held() && ProcessDesktopEventsSoFar() && held()) return true;
    if (since.elapsed() - asked >= 500) {
      asked = since.elapsed();
      const char* how = asked < 2000 ? "windowactivate" : "windowfocus";
      RunDesktopCommand("xdotool search --name '" + title + "' " + how + " 2>/dev/null");
    }
    if (!control->Focused()) control->SetFocus();
    return false;
  });
}

std::string InputFocusName() { return RunDesktopCommand("xdotool getwindowfocus getwindowname 2>/dev/null"); }

std::string DesktopState() {
  const std::string wm = RunDesktopCommand("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
  return "window manager: " + std::string(wm.find("window id") != std::string::npos ? "announced" : "none") +
         "; active window: \"" + ActiveWindowName() + "\"; input focus: \"" + InputFocusName() + "\"";
}

String OpenPopupFont() {
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return String();
  // A combo box's popup is a frame round its item view: the view draws the items.
  if (auto* view = popup->findChild<QAbstractItemView*>()) popup = view;
  const QFontInfo info(popup->font());
  return FromQString(info.family()) + u" " + IntToStr(info.pixelSize());
}

String ShownText(TWinControl* control) {
  QWidget* widget = WidgetOf(control);
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return FromQString(spin->text());
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return FromQString(line->text());
  return String();
}
