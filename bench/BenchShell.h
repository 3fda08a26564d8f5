// Benchmarks prepare their peers (a database, a file) through the shell.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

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
