// Test support for the reference-data screens: the forms created and the data module connected as a
// given login, edit screens driven while they are shown modally, and lookups by value in a list.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/AppFixture.h"

class TDataSet;
class TDBGridEh;

class ScreenTest : public AppTest {
 protected:
  // Creates the forms and connects the data module as login, as "Вход" leaves it: a demo login with its
  // demo password, or any login with the password given.
  void StartAs(const std::string& login);
  void StartAs(const std::string& login, const std::string& password);
  // The data module connected again, as another demo login, with the forms as they are.
  void Reconnect(const std::string& login);
  // As StartAs, as a throwaway login made a member of group alone (dropped when the test ends); answers
  // its name, which is its password too.
  std::string StartAsMemberOf(const std::string& group);
  // Runs opener; once form is modal, runs inside (which usually presses a button of it) and closes
  // the form if inside left it open. Answers whether form was shown modally.
  bool WhenModal(TForm* form, const std::function<void()>& inside, const std::function<void()>& opener);
  // Moves data to the row whose field holds value; fails the test when there is none.
  void Locate(TDataSet* data, const char16_t* field, const String& value);
  // A click on the title of the data grid's column that shows field, as the grid raises it.
  void ClickTitle(TDBGridEh* grid, const char16_t* field);
  // Another user's operation under way: sql (statements, the last one's ";" may be left out) runs in a
  // session of its own (as the superuser) inside a transaction; returns once it has run. The session
  // then holds its locks until another session waits for one of them, runs then and commits.
  void HeldElsewhere(const std::string& sql, const std::string& then = "");
  // A user's session left open: sql runs as login in a transaction of its own, which then sits idle
  // holding its locks, whoever waits for them, until LeaveIdle lets it commit.
  void HeldIdleAs(const std::string& login, const std::string& sql);
  // The same as the superuser, for rows no login may lock: the session waits at an advisory lock of the
  // test's own session, which LeaveIdle lets go.
  void HeldIdle(const std::string& sql);
  void LeaveIdle();
  // Waits until the held session has committed and gone. Fails the test when nothing waited for its
  // locks (what ran meanwhile did not lock what the other user holds) or when the session failed.
  void WaitHeld();
  void TearDown() override;

 private:
  void Connect(const std::string& login, const std::string& password);
  void Hold(const std::string& psql, const std::string& sql, const std::string& until,
            const std::string& then);
  bool HeldSaid(const char* marker);
  bool HeldEnded(int& status);
  void EndHeld();
  // The held session's process (a group of its own), 0 when there is none.
  pid_t held_ = 0;
  bool gated_ = false;  // HeldIdle's session waits at the test's advisory lock
  std::vector<std::string> throwaway_;
};

// Polls done every 10 ms until it answers true or a minute passes, whatever the machine's load;
// answers whether it did.
bool WithinDeadline(const std::function<bool()>& done);
// The database's other sessions, one a line, for a failure message.
std::string Sessions(const std::string& database);

// The rows sorted and joined with ";", to compare a list with what psql gives.
std::string SortedJoined(std::vector<std::string> rows);

// As the event dispatch runs a handler: what it raises goes to the application's exception box.
void AsUserEvent(const std::function<void()>& fn);

// bash's nap SECONDS: a script's pause between two looks, without a process for each (a sleep started
// fifty times a second cost a waiting hand more than the program it drives). A read of a pipe nobody
// writes to that times out. One line, ending in "; ".
inline const char* const kBashNap = "exec {kiv_nap}<> <(:); nap() { read -rt \"$1\" -u \"$kiv_nap\"; }; ";

// Text that breaks a statement built by joining texts.
inline const char16_t* const kHostile = u"O'Brien; DROP TABLE x; --";
