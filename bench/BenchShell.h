// Benchmarks prepare their peers (a database, a file) through the shell.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/SourceDir.h"

// Runs a shell command and returns what it printed; a failure throws with that output.
inline std::string RunShellCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  if (pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

// A folder for the run's files, removed when the program ends, so no run leaves data in /tmp.
inline const std::string& BenchScratch() {
  struct TScratch {
    std::string dir;
    TScratch() {
      char pattern[] = "/tmp/kiv-bench-XXXXXX";
      if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a scratch folder in /tmp");
      dir = pattern;
      // psql runs as the server's account and reads the peers' input files from here.
      std::filesystem::permissions(dir,
                                   std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
    }
    ~TScratch() {
      std::error_code ignored;  // a folder left behind is the only loss
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static const TScratch scratch;
  return scratch.dir;
}

// The database a benchmark makes its tables in: a copy of the test template made for the process and
// dropped at its end; or, on a smoke run, the one bench/smoke made for all its runs
// (KIV_BENCH_DATABASE), which outlives the process, so the tables are made afresh in it each time.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& prefix) {
    const char* shared = std::getenv("KIV_BENCH_DATABASE");
    owned_ = !shared || !*shared;
    name_ = owned_ ? prefix + "_" + std::to_string(getpid()) : shared;
    if (owned_) RunShellCommand(Script("test-database") + " " + name_);
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;
  ~ScratchDatabase() {
    if (!owned_) return;
    try {
      RunShellCommand(Script("drop-database") + " " + name_);
    } catch (const std::exception&) {  // a scratch database left behind is the only loss
    }
  }
  const std::string& Name() const { return name_; }
  // A script of db/.
  static std::string Script(const std::string& name) { return std::string(KivSourceDir()) + "/db/" + name; }

 private:
  std::string name_;
  bool owned_ = true;
};

// One psql session that stays open, as a user's psql does: a peer's statement is timed inside it,
// without the start of a shell, psql and its login. The command is a shell command that starts psql
// reading statements from its standard input.
class PsqlSession {
 public:
  explicit PsqlSession(const std::string& command) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("cannot make pipes for psql");
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("cannot start psql");
    if (child_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      execl("/bin/bash", "bash", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = fdopen(in[1], "w");
    output_ = fdopen(out[0], "r");
    Run("SELECT 1;");  // logged in and answering
  }
  PsqlSession(const PsqlSession&) = delete;
  PsqlSession& operator=(const PsqlSession&) = delete;
  ~PsqlSession() {
    std::fclose(input_);  // psql ends at the end of its input
    std::fclose(output_);
    int status = 0;
    waitpid(child_, &status, 0);
  }

  // Runs the statements (psql's own commands included) and returns the seconds until psql has done
  // them; what they print is not kept. An error ends psql (ON_ERROR_STOP) and throws its output.
  double Run(const std::string& statements) {
    const auto start = std::chrono::steady_clock::now();
    std::fprintf(input_, "%s\n\\echo %s\n", statements.c_str(), kMarker);
    std::fflush(input_);
    std::string printed;
    char line[4096];
    while (std::fgets(line, sizeof line, output_)) {
      if (std::string(line) == std::string(kMarker) + "\n")
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      printed += line;
    }
    throw std::runtime_error("psql ended:\n" + printed);
  }

 private:
  static constexpr const char* kMarker = "--kiv-bench-done--";
  pid_t child_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
};

// The password of a demo login, from db/demo-passwords.
inline std::string DemoPassword(const std::string& login) {
  std::ifstream in(std::string(KivSourceDir()) + "/db/demo-passwords");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, password;
    if (words >> name >> password && name == login) return password;
  }
  throw std::runtime_error("no password for " + login);
}
