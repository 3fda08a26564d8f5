#include "tests/SuperuserSql.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "tests/SourceDir.h"

extern char** environ;

namespace {

// psql's exit status when its connection went bad: the server dropped the session (a test database
// dropped and made again under the same name, a test ending other sessions).
constexpr int kConnectionLost = 2;

class TPsqlSession {
 public:
  explicit TPsqlSession(const std::string& database) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
      throw std::runtime_error("cannot make a pipe for psql");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDERR_FILENO);
    const std::string lib = std::string(KivSourceDir()) + "/db/lib.sh";
    const char* argv[] = {"bash",           "-c",   ". \"$0\" && kiv_psql -d \"$1\" -A -t", lib.c_str(),
                          database.c_str(), nullptr};
    const int failed = posix_spawn(&pid_, "/bin/bash", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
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

  // Sends the statements and reads up to the end mark; false with the exit status when psql ended.
  bool Run(const std::string& sql, std::string& output, int& status) {
    const std::string mark = "kiv-superuser-sql-done-" + std::to_string(++count_);
    // A break ends a trailing comment; the lone semicolon ends a statement left open.
    const std::string script = "BEGIN;\n" + sql + "\n;\nCOMMIT;\n\\echo " + mark + "\n";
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

}  // namespace

std::string SuperuserQuery(const std::string& database, const std::string& sql) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<TPsqlSession>> sessions;
  std::lock_guard<std::mutex> lock(mutex);
  std::string output;
  int status = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<TPsqlSession>& session = sessions[database];
    if (!session) session = std::make_unique<TPsqlSession>(database);
    if (session->Run(sql, output, status)) {
      if (!output.empty() && output.back() == '\n') output.pop_back();
      return output;
    }
    session.reset();
    // A session the server had dropped ran nothing: the statements go again in a new one.
    if (status != kConnectionLost) break;
  }
  throw std::runtime_error("psql -d " + database + " failed:\n" + output);
}
