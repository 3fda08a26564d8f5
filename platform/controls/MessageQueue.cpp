// The message queue of the controls layer: posted messages delivered through Qt's event loop, the
// pending-input service that looks at waiting keyboard and mouse input without delivering it, and the
// bridge that makes the Qt application, runs Synchronize calls and keeps exceptions out of Qt.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "platform/classes/Thread.h"
#include "platform/controls/private/ControlsQt.h"
#include "platform/graphics/GraphicsApp.h"
#include "platform/rtl/ScopeGuard.h"

// Keeps messages in an own list under serial numbers and has Qt carry just the serials, so a
// waiting message can be looked up or taken out without touching Qt's event queue. PostMessage
// appends an entry and posts a trigger; when Pump receives it, Deliver takes the entry with that
// serial and hands it to the window's control. Questions about keyboard or mouse input first run
// HarvestInput on the main thread, which spins the Qt loop in holding mode, turns caught input
// into entries and posts triggers for them. Workers may post, send and ask; sends and harvesting
// are carried over to the main thread. EnsureQtApplication must have run before triggers can be
// delivered.
void InstallInputTracker();
bool KeyDeliveredSince(UInt64& seen, HWND wnd, Word key);

namespace {

const QEvent::Type kDeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSyncEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class DeliverEvent : public QEvent {
 public:
  explicit DeliverEvent(UInt64 serial) : QEvent(kDeliverEvent), serial(serial) {}
  UInt64 serial;
};

// For a posted message held is null and msg is what gets dispatched. For caught input msg is just
// the description that searches compare, and the cloned Qt event in held is what gets delivered.
struct QueuedMessage {
  UInt64 serial = 0;
  TMsg msg;
  std::unique_ptr<QEvent> held;  // waiting input, delivered to heldTarget in its turn
  QPointer<QObject> heldTarget;
};

// The mutex guards items and nextSerial, which workers also reach. The holding fields have no lock
// because they are used on the main thread alone.
struct Queue {
  std::mutex mutex;
  std::deque<QueuedMessage> items;
  UInt64 nextSerial = 1;
  bool holding = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> heldNow;
  std::vector<UInt64> heldTriggers;
  // A flag is enough here: however many wake-ups arrive during a harvest, one is posted
  // afterwards.
  bool syncHeld = false;
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

bool IsInputMessage(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

// Receives the delivery triggers and the wake-ups of the main-thread dispatcher.
class Pump : public QObject {
 public:
  bool event(QEvent* e) override;
};

Pump* ThePump() {
  static Pump* pump = new Pump;
  return pump;
}

// Can be called from a worker, since postEvent is thread-safe; Qt owns the event from then on.
void PostTrigger(UInt64 serial) { QCoreApplication::postEvent(ThePump(), new DeliverEvent(serial)); }

// The application's handle is compared before controls are searched. A message whose window has
// gone by now finds no control and is dropped.
void DispatchPosted(const TMsg& msg) {
  TMessage m;
  m.Msg = msg.message;
  m.WParam = msg.wParam;
  m.LParam = msg.lParam;
  if (Application && msg.hwnd == Application->GetHandle()) {
    Application->WndProc(m);
    return;
  }
  if (TWinControl* c = FindControl(msg.hwnd)) c->WindowProc(m);
}

// Moves the entry out under the lock and releases the lock before any handler runs, because a
// handler that posts or peeks locks the same non-recursive mutex and would deadlock.
void Deliver(UInt64 serial) {
  Queue& q = TheQueue();
  QueuedMessage item;
  {
    std::lock_guard lock(q.mutex);
    auto it = std::find_if(q.items.begin(), q.items.end(),
                           [serial](const QueuedMessage& m) { return m.serial == serial; });
    if (it == q.items.end()) return;  // removed while it waited
    item = std::move(*it);
    q.items.erase(it);
  }
  if (item.held) {
    // The original event goes to its first target, so Qt handles it as usual. If the target was
    // destroyed meanwhile, the QPointer is null and the input is dropped.
    if (item.heldTarget) QCoreApplication::sendEvent(item.heldTarget, item.held.get());
    return;
  }
  TMsg msg = item.msg;
  GuardedCall(Application, [&] {
    bool handled = false;
    // OnMessage sees posted messages before their window does, and setting handled stops the
    // dispatch. Caught input returned above and does not pass through here.
    if (Application && Application->OnMessage) Application->OnMessage(msg, handled);
    if (!handled) DispatchPosted(msg);
  });
}

bool Pump::event(QEvent* e) {
  if (e->type() == kDeliverEvent) {
    Queue& q = TheQueue();
    // During a harvest no handler may run, so the serial is noted and its trigger is posted again
    // afterwards; the entry itself stays in the queue.
    if (q.holding) {
      q.heldTriggers.push_back(static_cast<DeliverEvent*>(e)->serial);
      return true;
    }
    Deliver(static_cast<DeliverEvent*>(e)->serial);
    return true;
  }
  if (e->type() == kSyncEvent) {
    Queue& q = TheQueue();
    if (q.holding) {
      q.syncHeld = true;
      return true;
    }
    GuardedCall(Application, [] { CheckSynchronize(); });
    return true;
  }
  return QObject::event(e);
}

class QtMainThreadDispatcher : public TMainThreadDispatcher {
 public:
  void WakeMainThread() override { QCoreApplication::postEvent(ThePump(), new QEvent(kSyncEvent)); }
};

bool IsHeldInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

// While the queue is being looked at, input is kept back instead of delivered.
class HoldFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* e) override {
    Queue& q = TheQueue();
    if (!q.holding || !IsHeldInput(e->type())) return false;
    // Objects that are neither widgets nor windows get their events even while holding.
    if (!watched->isWidgetType() && !watched->isWindowType()) return false;
    // Qt keeps ownership of the event it passes to a filter, so a clone is stored; returning true
    // then stops the normal delivery.
    q.heldNow.emplace_back(QPointer<QObject>(watched), std::unique_ptr<QEvent>(e->clone()));
    return true;
  }
};

// The window an input event is for, and the message it stands for.
TMsg MessageOfInput(QObject* target, QEvent* e) {
  TMsg m;
  QWidget* widget = nullptr;
  QPoint global;
  if (auto* me = dynamic_cast<QMouseEvent*>(e))
    global = me->globalPosition().toPoint();
  else if (auto* we = dynamic_cast<QWheelEvent*>(e))
    global = we->globalPosition().toPoint();
  if (target->isWidgetType()) {
    widget = static_cast<QWidget*>(target);
  } else if (auto* window = qobject_cast<QWindow*>(target)) {
    // Input caught at the native window is narrowed to the widget it would reach: the focus widget
    // for a key, the child under the pointer for the mouse, or the top-level widget when there is
    // neither.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->windowHandle() != window) continue;
      widget = top;
      if (dynamic_cast<QKeyEvent*>(e)) {
        if (QWidget* f = QApplication::focusWidget(); f && f->window() == top) widget = f;
      } else if (QWidget* child = top->childAt(top->mapFromGlobal(global))) {
        widget = child;
      }
      break;
    }
  }
  TWinControl* control = ControlOfWidget(widget);
  // Without a control that has a handle hwnd stays null, and the entry then matches just those
  // searches that pass no window.
  m.hwnd = control && control->HandleAllocated() ? control->GetHandle() : nullptr;
  m.time = GetMessageTime();
  m.pt = FromQPoint(global);
  if (auto* k = dynamic_cast<QKeyEvent*>(e)) {
    bool alt = k->modifiers() & Qt::AltModifier;
    bool press = e->type() == QEvent::KeyPress;
    // Keys pressed with Alt become the WM_SYSKEY messages, which is why the key searches below
    // test both kinds.
    m.message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = QtKeyToVirtualKey(k->key(), k->modifiers());
    m.lParam = MakeKeyData(alt, k->isAutoRepeat(), !press);
    return m;
  }
  TPoint local = control ? control->ScreenToClient(m.pt) : m.pt;
  if (auto* me = dynamic_cast<QMouseEvent*>(e)) {
    // Each button's messages are numbered down, up, double-click in a row, so base + 1 and base +
    // 2 give the other two: WM_RBUTTONDOWN 0x0204 leads to 0x0205 and 0x0206.
    UINT base = me->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                : me->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                   : WM_LBUTTONDOWN;
    switch (e->type()) {
      case QEvent::MouseButtonPress:
        m.message = base;
        break;
      case QEvent::MouseButtonRelease:
        m.message = base + 1;
        break;
      case QEvent::MouseButtonDblClick:
        m.message = base + 2;
        break;
      default:
        m.message = WM_MOUSEMOVE;
        break;
    }
    m.lParam = PointToLParam(local);
    return m;
  }
  if (auto* we = dynamic_cast<QWheelEvent*>(e)) {
    m.message = WM_MOUSEWHEEL;
    // The cast through SmallInt keeps the sign in the 16-bit high word: a delta of -120 is stored
    // as 0xFF88.
    m.wParam = MAKEWPARAM(0, static_cast<Word>(static_cast<SmallInt>(we->angleDelta().y())));
    // Wheel messages carry screen coordinates, unlike the other mouse messages, which use the
    // control's own.
    m.lParam = PointToLParam(m.pt);
  }
  return m;
}

// Lets the event loop take in what waits without delivering input, posted messages or timers, and
// puts the input into the queue where it can be looked at.
void HarvestInput() {
  if (!qApp) return;
  Queue& q = TheQueue();
  // A harvest started from within a harvest returns at once, leaving the outer one to collect the
  // input.
  if (q.holding) return;
  q.holding = true;
  {
    // Holding is switched off even if processEvents throws; otherwise input and posted messages
    // would be kept back from then on.
    auto release = MakeScopeExit([&] { q.holding = false; });
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
  }
  auto held = std::move(q.heldNow);
  q.heldNow.clear();
  auto triggers = std::move(q.heldTriggers);
  q.heldTriggers.clear();
  // Triggers kept back are posted before those of the new input, so messages queued earlier are
  // still delivered earlier. Input from a previous harvest is among them and keeps its place.
  for (UInt64 serial : triggers) PostTrigger(serial);
  if (q.syncHeld) {
    q.syncHeld = false;
    QCoreApplication::postEvent(ThePump(), new QEvent(kSyncEvent));
  }
  for (auto& [target, event] : held) {
    if (!target) continue;
    QueuedMessage item;
    item.msg = MessageOfInput(target, event.get());
    item.held = std::move(event);
    item.heldTarget = target;
    UInt64 serial;
    {
      std::lock_guard lock(q.mutex);
      serial = item.serial = q.nextSerial++;
      q.items.push_back(std::move(item));
    }
    PostTrigger(serial);
  }
}

// Finds the oldest match. Erasing an entry also destroys its held event, and the trigger still
// under way finds no such serial and does nothing. The predicate runs under the lock, so it must
// not call back into the queue.
template <class Pred>
bool FindInQueue(Pred pred, bool remove, TMsg* out = nullptr) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  for (auto it = q.items.begin(); it != q.items.end(); ++it) {
    if (!pred(it->msg)) continue;
    if (out) *out = it->msg;
    if (remove) q.items.erase(it);
    return true;
  }
  return false;
}

// A worker blocks until the main thread has run fn, which makes capturing result by reference
// valid. fn must return a value that can be default-constructed, hence the "return 0" in the
// harvesting lambdas.
template <class F>
auto OnMainThread(F fn) -> decltype(fn()) {
  if (IsMainThread()) return fn();
  decltype(fn()) result{};
  TThread::Synchronize(nullptr, [&] { result = fn(); });
  return result;
}

}  // namespace

// Qt does not support exceptions passing through its event handling, so they are caught here and
// reported with sender as the source. With no Application the exception ends here.
void GuardedCall(TObject* sender, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    if (Application) Application->HandleException(sender, std::current_exception());
  }
}

namespace {
// The toolkit keeps its sockets and locks in the session's runtime folder. A start without one (su, a
// service, a virtual desktop) gets a folder of the account's own, as the toolkit would make it, rather
// than the toolkit's warning on the terminal at every start; a folder that is not the account's alone
// is left to the toolkit to refuse.
void EnsureRuntimeFolder() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as missing.
  if (given && *given) return;
  const std::string folder = "/tmp/runtime-" + std::to_string(geteuid());
  // The result is ignored because the folder often exists already; the checks that follow decide
  // whether it is used.
  mkdir(folder.c_str(), 0700);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this path fails the directory test.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return;
  if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) return;
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}
}  // namespace

void EnsureQtApplication() {
  // The first call fixes the calling thread as the main thread, so it must come from the thread
  // that will run the event loop. Later calls do nothing.
  static bool done = false;
  if (done) return;
  if (!qApp) {
    EnsureRuntimeFolder();
    // QApplication keeps references to argc and argv for its whole life, so they are static.
    static int argc = 1;
    static char name[] = "kiv-erp";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  InstallToolkitTranslations();
  done = true;
  SetMainThreadID(std::this_thread::get_id());
  static QtMainThreadDispatcher dispatcher;
  SetMainThreadDispatcher(&dispatcher);
  InstallInputTracker();
  // Qt asks the filter installed last first, so input is held back before filters installed
  // earlier on the application see it.
  qApp->installEventFilter(new HoldFilter);
  // Creates the pump now so that it belongs to this thread; made first by a worker's post, it
  // would have that worker's thread affinity.
  ThePump();
}

bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The handle is checked on the main thread alone; a worker's message to an unknown window is
  // accepted and dropped at delivery.
  if (IsMainThread() && !IsWindow(wnd)) return false;
  Queue& q = TheQueue();
  UInt64 serial;
  {
    std::lock_guard lock(q.mutex);
    QueuedMessage item;
    item.serial = serial = q.nextSerial++;
    item.msg.hwnd = wnd;
    item.msg.message = msg;
    item.msg.wParam = wParam;
    item.msg.lParam = lParam;
    item.msg.time = GetMessageTime();
    q.items.push_back(std::move(item));
  }
  if (qApp) PostTrigger(serial);
  return true;
}

// Bypasses the queue and OnMessage and returns the handler's result, or 0 when no control has the
// handle. Exceptions are not caught here.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return OnMainThread([&]() -> LRESULT {
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    if (Application && wnd == Application->GetHandle()) {
      Application->WndProc(m);
      return m.Result;
    }
    TWinControl* c = FindControl(wnd);
    if (!c) return 0;
    c->WindowProc(m);
    return m.Result;
  });
}

// Compares window and message but not the parameters, so a second post with different ones is
// refused while the first waits.
bool PostMessageOnce(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsMessagePending(wnd, msg)) return false;
  return PostMessage(wnd, msg, wParam, lParam);
}

bool IsMessagePending(HWND wnd, UINT msg) {
  // Posted messages are already in the queue; only input still has to be fetched from Qt.
  if (IsInputMessage(msg))
    OnMainThread([] {
      HarvestInput();
      return 0;
    });
  return FindInQueue([&](const TMsg& m) { return m.message == msg && (!wnd || m.hwnd == wnd); }, false);
}

bool IsMessagePending(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsInputMessage(msg))
    OnMainThread([] {
      HarvestInput();
      return 0;
    });
  return FindInQueue(
      [&](const TMsg& m) {
        return m.message == msg && (!wnd || m.hwnd == wnd) && m.wParam == wParam && m.lParam == lParam;
      },
      false);
}

bool RemovePendingMessage(HWND wnd, UINT msg) {
  if (IsInputMessage(msg))
    OnMainThread([] {
      HarvestInput();
      return 0;
    });
  return FindInQueue([&](const TMsg& m) { return m.message == msg && (!wnd || m.hwnd == wnd); }, true);
}

bool PeekMessage(TMsg* out, HWND wnd, UINT first, UINT last, UINT removeFlags) {
  bool all = first == 0 && last == 0;
  // Bounds of 0 and 0 mean no filter. Otherwise input is harvested when the range overlaps the
  // span from WM_KEYFIRST to WM_MOUSELAST; asking for WM_PAINT (0x000F) alone does not.
  bool wantsInput = all || (first <= WM_MOUSELAST && last >= WM_KEYFIRST);
  if (wantsInput)
    OnMainThread([] {
      HarvestInput();
      return 0;
    });
  return FindInQueue(
      [&](const TMsg& m) {
        if (wnd && m.hwnd != wnd) return false;
        return all || (m.message >= first && m.message <= last);
      },
      (removeFlags & PM_REMOVE) != 0, out);
}

bool KeyPressWaiting(HWND wnd, Word key) {
  // A worker asks between the main thread's events: a key delivered since its last question counts
  // as well, or the main loop would take every key before the worker could see it waiting.
  if (!IsMainThread()) {
    // Each worker thread has its own mark of what it has already seen, starting at 0.
    thread_local UInt64 seen = 0;
    if (KeyDeliveredSince(seen, wnd, key)) return true;
  }
  OnMainThread([] {
    HarvestInput();
    return 0;
  });
  return FindInQueue(
      [&](const TMsg& m) {
        if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
        if (wnd && m.hwnd != wnd) return false;
        return key == 0 || m.wParam == key;
      },
      false);
}

// Takes out one key press, the oldest that fits, and answers whether there was one; a key of 0
// fits any.
bool RemovePendingKey(HWND wnd, Word key) {
  OnMainThread([] {
    HarvestInput();
    return 0;
  });
  return FindInQueue(
      [&](const TMsg& m) {
        if (m.message != WM_KEYDOWN && m.message != WM_SYSKEYDOWN) return false;
        if (wnd && m.hwnd != wnd) return false;
        return key == 0 || m.wParam == key;
      },
      true);
}

bool RemovePendingClick(HWND wnd, TPoint* clientPos) {
  OnMainThread([] {
    HarvestInput();
    return 0;
  });
  TMsg found;
  bool removed = FindInQueue(
      [&](const TMsg& m) {
        // The second press of a quick pair arrives as a double-click, so it counts as a click too.
        if (m.message != WM_LBUTTONDOWN && m.message != WM_LBUTTONDBLCLK) return false;
        return !wnd || m.hwnd == wnd;
      },
      true, &found);
  // The position is in the control's own coordinates; clientPos is left untouched when no click
  // was waiting.
  if (removed && clientPos) *clientPos = TPoint(GET_X_LPARAM(found.lParam), GET_Y_LPARAM(found.lParam));
  return removed;
}
