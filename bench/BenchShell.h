// Benchmarks prepare their peers (a database, a file) through the shell.
#pragma once

#include <cstdio>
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
