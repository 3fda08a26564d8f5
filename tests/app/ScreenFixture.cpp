// Test support for the reference-data screens.
#include "tests/app/ScreenFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/Unit23.h"
#include "app/Unit6.h"
#include "gridlib/dbgrid/DBGridEh.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/rtl/Utf.h"
#include "platform/testing/TestSupport.h"
#include "tests/SourceDir.h"

void ScreenTest::StartAs(const std::string& login) { StartAs(login, StringToUtf8(DemoPassword(login))); }

void ScreenTest::StartAs(const std::string& login, const std::string& password) {
  CreateForms();
  Connect(login, password);
}

void ScreenTest::Reconnect(const std::string& login) { Connect(login, StringToUtf8(DemoPassword(login))); }

void ScreenTest::Connect(const std::string& login, const std::string& password) {
  DataModule6->ADO_DB->SetConnected(false);
  DataModule6->ADO_DB->SetConnectionString(
      LoginConnectionString({Utf8ToString(TestServer()), Utf8ToString(database_), u""}, Utf8ToString(login),
                            Utf8ToString(password)));
  DataModule6->ADO_DB->SetConnected(true);
}

std::string ScreenTest::StartAsMemberOf(const std::string& group) {
  const std::string login = "kivt_" + group + "_" + std::to_string(getpid());
  Sql("drop role if exists " + login + "; create role " + login + " login password '" + login + "' in role " +
      group);
  throwaway_.push_back(login);
  StartAs(login, login);
  return login;
}

bool ScreenTest::WhenModal(TForm* form, const std::function<void()>& inside,
                           const std::function<void()>& opener) {
  bool seen = false;
  TTimer timer(nullptr);
  timer.SetInterval(5);
  timer.OnTimer = TNotifyEvent([&](TObject*) {
    if (!form->IsModal() || seen) return;
    seen = true;
    timer.SetEnabled(false);
    // A person acts on a form the window system has shown and activated: on a loaded machine its events
    // (and those left by the form's last closing) may still wait behind this timer, and an activation
    // delivered after inside would start the form over.
    ProcessPendingEvents();
    inside();
    if (form->IsModal()) form->Close();
  });
  timer.SetEnabled(true);
  opener();
  timer.SetEnabled(false);
  return seen;
}

void ScreenTest::Locate(TDataSet* data, const char16_t* field, const String& value) {
  for (data->First(); !data->GetEof(); data->Next())
    if (data->FieldByName(field)->GetAsString() == value) return;
  ADD_FAILURE() << "no row with " << StringToUtf8(field) << " = " << StringToUtf8(value);
}

void ScreenTest::ClickTitle(TDBGridEh* grid, const char16_t* field) {
  for (Integer i = 0; i < grid->GetColumns()->GetCount(); ++i) {
    TColumnEh* column = grid->GetColumns()->GetColumn(i);
    if (column->GetFieldName() == field) grid->OnTitleClick(grid, column);
  }
}

namespace {

const char* const kHeldReady = "kiv_held_ready";
const char* const kHeldReleased = "kiv_held_released";
// Every wait for the held session ends by then, whatever the machine's load.
constexpr std::chrono::seconds kHeldDeadline(60);

// Runs in the held session's transaction: keeps its locks until a session waits for one of them (the
// operation under test, caught in the middle), then lets the script go on to commit. Bounded, so that
// a session nobody waits for cannot hold the database longer than a test may run.
const char* const kUntilWaitedFor = R"(do $$
declare
  deadline timestamptz := clock_timestamp() + interval '120 seconds';
begin
  while not exists (select from pg_locks where not granted and pg_backend_pid() = any (pg_blocking_pids(pid)))
  loop
    if clock_timestamp() > deadline then
      raise exception 'no session waited for the held locks';
    end if;
    perform pg_sleep(0.01);
  end loop;
end $$;
)";

// Starts bash -c command in a process group of its own, with standard input read from in and both
// outputs written to out.
pid_t Spawn(const std::string& command, const std::string& in, const std::string& out) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string bash = "bash", c = "-c", line = command;
  char* argv[] = {bash.data(), c.data(), line.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "bash", &files, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) throw std::runtime_error("cannot start bash: " + std::string(std::strerror(error)));
  return pid;
}

}  // namespace

bool WithinDeadline(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHeldDeadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string Sessions(const std::string& database) {
  return ScalarIn(database,
                  "select coalesce(string_agg(format('%s %s: %s %s/%s: %s', pid, application_name, state, "
                  "wait_event_type, wait_event, left(query, 160)), E'\\n' order by pid), 'none') from "
                  "pg_stat_activity where datname = current_database() and pid <> pg_backend_pid()");
}

void ScreenTest::HeldElsewhere(const std::string& sql, const std::string& then) {
  Hold(". " + std::string(KivSourceDir()) + "/db/lib.sh && kiv_psql -d " + database_, sql, kUntilWaitedFor,
       then);
}

void ScreenTest::HeldIdleAs(const std::string& login, const std::string& sql) {
  Hold("PGPASSWORD='" + StringToUtf8(DemoPassword(login)) +
           "' PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=1 -h localhost -p " + KivServerPort() +
           " -U " + login + " -d " + database_,
       sql,
       "\\! bash -c '" + std::string(kBashNap) + "until [ -e \"" + config_.File("held.leave") +
           "\" ]; do nap 0.01; done'\n",
       "");
}

// The advisory lock HeldIdle's session waits at.
constexpr const char* kIdleGate = "7351";

void ScreenTest::HeldIdle(const std::string& sql) {
  Sql(std::string("select pg_advisory_lock(") + kIdleGate + ")");
  gated_ = true;
  Hold(". " + std::string(KivSourceDir()) + "/db/lib.sh && kiv_psql -d " + database_, sql,
       std::string("select pg_advisory_lock(") + kIdleGate + ");\n", "");
}

void ScreenTest::LeaveIdle() {
  WriteBytes(config_.File("held.leave"), "");
  if (gated_) Sql(std::string("select pg_advisory_unlock(") + kIdleGate + ")");
  gated_ = false;
  if (!WithinDeadline([&] { return HeldSaid(kHeldReleased); }))
    ADD_FAILURE() << "the idle session did not go on; the database's sessions:\n" << Sessions(database_);
}

void ScreenTest::Hold(const std::string& psql, const std::string& sql, const std::string& until,
                      const std::string& then) {
  WaitHeld();
  // An idle session left before is no leave for this one.
  std::remove(config_.File("held.leave").c_str());
  // The markers are echoed by a shell of their own, so they reach the file the moment they are said.
  WriteBytes(config_.File("held.sql"), "set application_name = 'kiv_held';\nbegin;\n" + sql + ";\n\\! echo " +
                                           kHeldReady + "\n" + until + "\\! echo " + kHeldReleased + "\n" +
                                           then + ";\ncommit;\n");
  // The script goes in on standard input: the server's account may not read the test's folder.
  held_ = Spawn(psql, config_.File("held.sql"), config_.File("held.out"));
  int status = 0;
  bool ended = false;
  const bool ready = WithinDeadline([&] {
    if (HeldSaid(kHeldReady)) return true;
    ended = HeldEnded(status);
    return ended;
  });
  if (!ready) {
    ADD_FAILURE() << "the other user's session did not run its statements in " << kHeldDeadline.count()
                  << " s; the database's sessions:\n"
                  << Sessions(database_);
    EndHeld();
  } else if (ended) {
    ADD_FAILURE() << "the other user's session ended before it held its locks:\n"
                  << ReadBytes(config_.File("held.out"));
  }
}

void ScreenTest::WaitHeld() {
  if (held_ == 0) return;
  // The session says it is released before it commits, and whoever waited for it goes on only after the
  // commit: when the operation has returned and the session has not said so, nothing waited.
  if (!HeldSaid(kHeldReleased)) {
    ADD_FAILURE() << "nothing waited for the other user's locks; the database's sessions:\n"
                  << Sessions(database_);
    EndHeld();
    return;
  }
  int status = 0;
  if (!WithinDeadline([&] { return HeldEnded(status); })) {
    ADD_FAILURE() << "the other user's session did not commit in " << kHeldDeadline.count()
                  << " s; the database's sessions:\n"
                  << Sessions(database_);
    EndHeld();
    return;
  }
  if (status != 0)
    ADD_FAILURE() << "the other user's session failed:\n" << ReadBytes(config_.File("held.out"));
}

void ScreenTest::TearDown() {
  // The database goes whatever the held session did.
  try {
    WaitHeld();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  AppTest::TearDown();
  // Roles are the cluster's: dropped once the test's database and its sessions are gone.
  for (const std::string& login : throwaway_) {
    try {
      SqlIn("postgres", "drop role if exists " + login);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  throwaway_.clear();
}

bool ScreenTest::HeldSaid(const char* marker) {
  return ReadBytes(config_.File("held.out")).find(std::string(marker) + "\n") != std::string::npos;
}

bool ScreenTest::HeldEnded(int& status) {
  if (held_ == 0) return true;
  if (waitpid(held_, &status, WNOHANG) != held_) return false;
  held_ = 0;
  return true;
}

void ScreenTest::EndHeld() {
  try {
    Sql("select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'kiv_held' and "
        "datname = current_database()");
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  int status = 0;
  if (WithinDeadline([&] { return HeldEnded(status); })) return;
  kill(-held_, SIGKILL);
  waitpid(held_, &status, 0);
  held_ = 0;
}

std::string SortedJoined(std::vector<std::string> rows) {
  std::sort(rows.begin(), rows.end());
  std::string joined;
  for (const std::string& r : rows) joined += (joined.empty() ? "" : ";") + r;
  return joined;
}

void AsUserEvent(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    Application->HandleException(nullptr, std::current_exception());
  }
}
