// Whether a message box waits for the user now: apart from Dialogs.h, which most of the program includes.
#pragma once

// True while a message box (or a MessageDlg, or a hook answering one) waits for its answer: work a timer
// starts then would put a second box over the one the user is reading.
bool MessageBoxShowing();
