// Helpers for tests of controls and forms: a headless application once per program, controls found
// by name path, keys and mouse input sent the way the window system sends them, and pictures of
// windows for pixel probes. In the testing library, which only test binaries link.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"

// Makes the application headless (QT_QPA_PLATFORM=offscreen unless set) and initialises it; safe to
// call from every test.
void InitTestApplication();
// Undoes Application->Terminate() so that later tests of the same program can run loops again.
void ResetApplicationForTests();
// Runs what waits in the event loop (posted messages, paints, timers due), a few rounds.
void ProcessPendingEvents();
// Runs the event loop until a timer of ms milliseconds, started now, has fired times times: every timer
// of the program due before it has had its turn by then. For a check that a timer of the program did
// not act (one stopped, a hint refused), which has no event of its own to wait for.
void ProcessEventsUntilTimerFired(Integer ms, int times = 2);
// Runs the event loop until done() holds, asking it after every round of events (and at least every
// 10 ms, for what another thread or process changes); false when it still does not hold after ms
// milliseconds, a bound for a loaded machine and never the time it is expected to take.
bool ProcessEventsUntil(const std::function<bool()>& done, Integer ms = 10000);

// "Form1" (a form or data module on the screen, by name), "Form1.Edit1", "Form1.Panel1.Button2"
// (components owned by the form, or children by name); null when the path names nothing.
TComponent* FindComponentByPath(const String& path);
TControl* FindControlByPath(const String& path);

// Keys go to the control's window now, as a press and a release: virtual key, its character (letters,
// digits, space, Enter, Esc, Backspace, Tab; Ctrl+letter its control character) and the shift state.
void SendKey(TWinControl* control, Word key, TShiftState shift = {});
void SendKey(const String& path, Word key, TShiftState shift = {});
// One half of a key's stroke, as a held key gives them: its press (autoRepeat for the presses the
// keyboard repeats while it is held) or its release, at the moment time (0: none given), with the X key
// code the window system gives it (0: none).
void SendKeyHalf(TWinControl* control, Word key, bool press, bool autoRepeat = false, Cardinal time = 0,
                 Cardinal keycode = 0);
// The X server's raw event of the keyboard pressing or releasing the key KEYCODE at TIME, as the program
// reads it from the server; false off an X display.
bool FeedRawKey(Cardinal keycode, bool press, Cardinal time);
// The repeats of held keys the program has received so far (a desktop test holds a key until they come).
UInt64 KeyRepeatsReceived();
// A key of the keyboard is down as the X server's raw events have told the program so far: its release
// not yet received, and with it every repeat the key made before it (false off an X display).
bool KeyboardHoldsAKey();
// The program's journal of keys, a line each: the keyboard's own presses and releases as the X server
// tells them, each key event a window of ours got (its time, the toolkit's repeat mark, whether the
// keyboard made that press, what the program did with it), and the lines a test notes in it. The lines
// written since mark, which then points past them; the last two thousand are kept.
void NoteInKeyJournal(const std::string& line);
std::string KeyJournalSince(UInt64& mark);
// A key press that types the character (any character, Cyrillic included).
void SendChar(TWinControl* control, Char ch);
void TypeText(TWinControl* control, const String& text);
// A key to the modal dialog or message box open now, where the keyboard sends it: its focused button or
// field, else the dialog itself. False when no dialog is open.
bool SendKeyToActiveDialog(Word key, TShiftState shift = {});
// The texts of the open file dialog's detailed list on the row of the file named name, as shown (name,
// size, kind, date); empty while that row is not listed (yet).
std::vector<String> ActiveFileDialogRow(const String& name);
// Queues a key press (and release) for the control's window without delivering it.
void PostKey(TWinControl* control, Word key, TShiftState shift = {});

// Mouse input at client coordinates of the control (windowed or not; a control without a window gets
// it through its parent, as the system does).
void SendMouseDown(TControl* control, TMouseButton button, TPoint pos, TShiftState shift = {});
void SendMouseUp(TControl* control, TMouseButton button, TPoint pos, TShiftState shift = {});
void SendMouseMove(TControl* control, TPoint pos, TShiftState shift = {});
void SendClick(TControl* control, TPoint pos, TMouseButton button = mbLeft, TShiftState shift = {});
void SendClick(const String& path, TMouseButton button = mbLeft);
void SendDblClick(TControl* control, TPoint pos, TMouseButton button = mbLeft);
// Queues a press and a release without delivering them.
void PostMouseClick(TControl* control, TPoint pos, TMouseButton button = mbLeft);
// Press at from, moves in steps to the screen position of to's client point, release there; all
// events go to the window that got the press, as the system's implicit capture does.
void SendDrag(TControl* from, TPoint fromPos, TControl* to, TPoint toPos, Integer steps = 6);
// One wheel notch is 120; positive turns away from the user.
void SendWheel(TControl* control, Integer delta, TPoint pos, TShiftState shift = {});

// The control's client area as it shows now, with its children: a pixel (x, y) of the picture is the
// client point (x, y). A control without a window is cut out of its parent's picture.
std::unique_ptr<TBitmap> CaptureControl(TControl* control);
// The control's whole window with its frame (border, bevels, client edge) round the client area.
std::unique_ptr<TBitmap> CaptureWindow(TControl* control);
// The colour of a pixel of a picture as 0x00BBGGRR.
TColor PixelAt(TBitmap* bitmap, Integer x, Integer y);
// The text the control's own edit line shows now (an edit, a date picker, a spin box); empty for
// other controls.
String ShownText(TWinControl* control);
// The face and pixel height the open popup window (a drop-down list) draws its items in, as
// "Face 16"; empty when no popup is open.
String OpenPopupFont();

// ---- On a real X desktop with a window manager (tools/desktop) ----

// True when the desktop tests are asked for (KIV_DESKTOP_TESTS) and the program is on an X display
// (QT_QPA_PLATFORM=xcb); offscreen no window is ever activated.
bool DesktopTestsEnabled();
// Runs a shell command (xdotool, import) and answers what it printed without the last line break; ""
// when it could not run.
std::string RunDesktopCommand(const std::string& command);
// Key presses (modifiers' included) and mouse button releases the window system has delivered to the
// program's windows so far.
UInt64 SystemInputReceived();
// Runs xdotool with the arguments ("key --delay 80 Right Return", "mousemove 10 20 click 1") and handles
// events until the program has handled all the input it made (the X server reports a mark set after it)
// and at least inputs more of the key presses and button releases above, then what they posted (ten
// seconds at most for each wait): what the input did is done then, and a key the program never got fails
// rather than passes unseen. Keys are sent once a window of the program's holds the X server's keyboard
// focus. False when something did not come. With no arguments, waits for what was sent before.
bool XdotoolInput(const std::string& arguments, int inputs = 0);
// XdotoolInput with the arguments; when they are one key command ("key Down ctrl+End") each of its
// presses is awaited too.
bool Xdotool(const std::string& arguments);
// Handles every event the X server has sent the program up to now (a mark set now comes after them):
// what the window system did about a window shown or hidden is then known to the program.
bool ProcessDesktopEventsSoFar();
// xdotool's key presses for keys as its key command takes them ("ctrl+Return Down": three).
int XdotoolKeyPresses(const std::string& keys);
// Sends the keys through the X server (xdotool key, 80 ms apart) and waits as XdotoolInput does.
bool DesktopKeys(const std::string& keys);
// A left click through the X server at a client point of the control, waited for as XdotoolInput does.
bool DesktopClick(TControl* control, TPoint pos);
// Whether the X server shows the control's window, exposed, where the program places it (a window
// manager may move it after it is asked to): a click at a place the program computes reaches it only then.
bool ShownOnScreen(TWinControl* control);
// Empty when ShownOnScreen holds, else what keeps it from holding, for a failure's message.
std::string ScreenState(TWinControl* control);
// Whether the X server's keyboard focus is in the control's window, where the keys xdotool sends go.
bool KeyboardIn(TWinControl* control);
// Whether a popup (a menu, a drop-down list) is open and the X server shows it.
bool OpenPopupShown();
// The title of the window the window manager reports active.
std::string ActiveWindowName();
// The title of the window that holds the X server's input focus.
std::string InputFocusName();
// Has the window manager activate the window of that title, asking again while it is not, and waits,
// handling events, until the X server reports it active (ten seconds at most); false when it did not.
bool ActivateWindowByName(const std::string& title);
// Shows the form, has its window activated and the control focused, and waits, handling events, until
// the window holds the X server's input focus and the control the program's, still after every event
// the X server sent until then is handled (ten seconds at most): keys that xdotool sends go to that
// window, so one sent earlier would be lost. False when it did not come.
bool ShowActiveWithFocus(TForm* form, const std::string& title, TWinControl* control);
// What the X server says of the window manager, the active window and the input focus, for a failure's
// message.
std::string DesktopState();
