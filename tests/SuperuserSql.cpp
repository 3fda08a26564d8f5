#include "tests/SuperuserSql.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/SourceDir.h"

extern char** environ;

namespace {

// Output of a shell command run with db/lib.sh sourced.
std::string DbLibOutput(const std::string& command) {
  const std::string lib = std::string(KivSourceDir()) + "/db/lib.sh";
  const std::string shell = "bash -c '. \"$0\" && " + command + "' '" + lib + "'";
  FILE* pipe = popen(shell.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

// The name kiv_test_facts (db/lib.sh) gives the copy in its statements.
constexpr const char* kNamePlace = "kiv_database_name_place";

// What db/lib.sh says of the server and the test template, asked once.
struct TServerFacts {
  std::string psql;
  std::string port;
  std::string template_lock;
  std::string copy_sql;  // makes the database named kNamePlace
};

const TServerFacts& ServerFacts() {
  static const TServerFacts facts = [] {
    // A shell sourcing db/lib.sh in each test process cost about 0.2 s of processor time.
    std::string out = PreparedByRun("db-facts");
    if (out.empty()) out = DbLibOutput(std::string("kiv_test_facts"));
    TServerFacts f;
    size_t at = 0;
    for (std::string* field : {&f.psql, &f.port, &f.template_lock}) {
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) throw std::runtime_error("db/lib.sh answered: " + out);
      *field = out.substr(at, end - at);
      at = end + 1;
    }
    f.copy_sql = out.substr(at);
    return f;
  }();
  return facts;
}

// psql's exit status when its connection went bad: the server dropped the session (a test database
// dropped and made again under the same name, a test ending other sessions).
constexpr int kConnectionLost = 2;

class TPsqlSession {
 public:
  explicit TPsqlSession(const std::string& database) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
      throw std::runtime_error("cannot make a pipe for psql");
    // As root the session becomes the server's own user directly: runuser and a shell for each
    // database cost a test more than its statements.
    const passwd* postgres = geteuid() == 0 ? getpwnam("postgres") : nullptr;
    int failed = 0;
    if (postgres) {
      const TServerFacts& server = ServerFacts();
      const char* argv[] = {
          server.psql.c_str(), "-X", "-q", "-v",   "ON_ERROR_STOP=1", "-p", server.port.c_str(), "-d",
          database.c_str(),    "-A", "-t", nullptr};
      // Made before the fork: the child of a threaded process may only call what cannot take a lock.
      // The bounds the databases set on the logins' waits are not the superuser's (as kiv_psql).
      std::vector<std::string> variables{
          "PGOPTIONS=--client-min-messages=warning -c lock_timeout=0 -c statement_timeout=0 "
          "-c idle_in_transaction_session_timeout=0"};
      for (char** v = environ; *v; ++v)
        if (std::strncmp(*v, "PGOPTIONS=", 10) != 0) variables.emplace_back(*v);
      std::vector<char*> envp;
      for (std::string& v : variables) envp.push_back(v.data());
      envp.push_back(nullptr);
      const uid_t uid = postgres->pw_uid;
      const gid_t gid = postgres->pw_gid;
      pid_ = fork();
      if (pid_ == 0) {
        if (dup2(to_child[0], STDIN_FILENO) < 0 || dup2(from_child[1], STDOUT_FILENO) < 0 ||
            dup2(from_child[1], STDERR_FILENO) < 0 || setgroups(0, nullptr) != 0 || setgid(gid) != 0 ||
            setuid(uid) != 0)
          _exit(127);
        execve(argv[0], const_cast<char**>(argv), envp.data());
        _exit(127);
      }
      failed = pid_ < 0 ? errno : 0;
    } else {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
      posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
      posix_spawn_file_actions_adddup2(&actions, from_child[1], STDERR_FILENO);
      const std::string lib = std::string(KivSourceDir()) + "/db/lib.sh";
      const char* argv[] = {"bash",           "-c",   ". \"$0\" && kiv_psql -d \"$1\" -A -t", lib.c_str(),
                            database.c_str(), nullptr};
      failed = posix_spawn(&pid_, "/bin/bash", &actions, nullptr, const_cast<char**>(argv), environ);
      posix_spawn_file_actions_destroy(&actions);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (failed != 0) {
      close(to_child[1]);
      close(from_child[0]);
      throw std::runtime_error("cannot start psql");
    }
    in_ = to_child[1];
    out_ = fdopen(from_child[0], "r");
  }
  TPsqlSession(const TPsqlSession&) = delete;
  TPsqlSession& operator=(const TPsqlSession&) = delete;
  ~TPsqlSession() { Finish(); }

  // Sends the statements, in one transaction or (for what cannot run in one) each alone, and reads up
  // to the end mark; false with the exit status when psql ended.
  bool Run(const std::string& sql, bool one_transaction, std::string& output, int& status) {
    const std::string mark = "kiv-superuser-sql-done-" + std::to_string(++count_);
    // A break ends a trailing comment; the lone semicolon ends a statement left open.
    const std::string script = one_transaction ? "BEGIN;\n" + sql + "\n;\nCOMMIT;\n\\echo " + mark + "\n"
                                               : sql + "\n;\n\\echo " + mark + "\n";
    output.clear();
    if (!Write(script)) {
      status = Finish();
      return false;
    }
    char* line = nullptr;
    size_t size = 0;
    ssize_t n;
    while ((n = getline(&line, &size, out_)) > 0) {
      std::string text(line, static_cast<size_t>(n));
      if (text == mark + "\n") {
        free(line);
        return true;
      }
      output += text;
    }
    free(line);
    status = Finish();
    return false;
  }

 private:
  // A psql that has gone must not end the test process with SIGPIPE: the signal is held for this
  // thread while it writes, and taken back if the write raised it.
  bool Write(const std::string& script) {
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    size_t done = 0;
    bool ok = true;
    while (done < script.size()) {
      const ssize_t n = write(in_, script.data() + done, script.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (!ok) {
      const timespec none{0, 0};
      sigtimedwait(&pipe_signal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
  }

  int Finish() {
    if (pid_ <= 0) return -1;
    close(in_);
    fclose(out_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  FILE* out_ = nullptr;
  unsigned long count_ = 0;
};

std::mutex session_mutex;
std::map<std::string, std::unique_ptr<TPsqlSession>> sessions;

std::string RunAsSuperuser(const std::string& database, const std::string& sql, bool one_transaction) {
  std::lock_guard<std::mutex> lock(session_mutex);
  std::string output;
  int status = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<TPsqlSession>& session = sessions[database];
    if (!session) session = std::make_unique<TPsqlSession>(database);
    if (session->Run(sql, one_transaction, output, status)) {
      if (!output.empty() && output.back() == '\n') output.pop_back();
      return output;
    }
    session.reset();
    // A session the server had dropped ran nothing: the statements go again in a new one.
    if (status != kConnectionLost) break;
  }
  throw std::runtime_error("psql -d " + database + " failed:\n" + output);
}

// Builds the template when it is missing or stale, once a process, unless the run's set-up step did.
void EnsureTemplate() {
  static const bool done = [] {
    const char* ready = std::getenv("KIV_TEMPLATE_CURRENT");
    if (!ready || std::string(ready) != "1") {
      const std::string prepare = std::string(KivSourceDir()) + "/db/test-database --prepare";
      if (std::system(prepare.c_str()) != 0) throw std::runtime_error("cannot build the test template");
    }
    return true;
  }();
  (void)done;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The lock db/test-database copies under, so that a rebuild of the template waits for the copy.
class TTemplateCopyLock {
 public:
  TTemplateCopyLock() {
    fd_ = open(ServerFacts().template_lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_SH);
  }
  TTemplateCopyLock(const TTemplateCopyLock&) = delete;
  TTemplateCopyLock& operator=(const TTemplateCopyLock&) = delete;
  ~TTemplateCopyLock() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

void ForgetSession(const std::string& database) {
  std::lock_guard<std::mutex> lock(session_mutex);
  sessions.erase(database);
}

}  // namespace

std::string PreparedByRun(const std::string& file) {
  const char* ready = std::getenv("KIV_TEMPLATE_CURRENT");
  if (!ready || std::string(ready) != "1") return {};
  std::ifstream in(std::string(KivBuildDir()) + "/" + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SuperuserQuery(const std::string& database, const std::string& sql) {
  return RunAsSuperuser(database, sql, true);
}

void CreateTestDatabase(const std::string& name) {
  EnsureTemplate();
  const TServerFacts& server = ServerFacts();
  ForgetSession(name);
  const std::string sql = Replaced(server.copy_sql, kNamePlace, name);
  TTemplateCopyLock lock;
  for (int attempt = 1;; ++attempt) {
    try {
      RunAsSuperuser("postgres", sql, false);
      return;
    } catch (const std::runtime_error& e) {
      // A session that has just left the template may still be counted for a moment.
      if (attempt == 50 ||
          std::string(e.what()).find("is being accessed by other users") == std::string::npos)
        throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

void DropTestDatabase(const std::string& name) {
  ForgetSession(name);
  RunAsSuperuser("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)", false);
}
