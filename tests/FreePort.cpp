/*
 * Finds a TCP port for a test's server by trying candidates in turn. The candidate list leaves out
 * ports that the services file or the local PostgreSQL clusters claim; each remaining one is
 * probed by binding it and closing it again. Since the probe holds nothing, the caller's start
 * function has the last word, and its refusal moves the search on. The port holder reuses this
 * search with a bind it keeps.
 */
#include "tests/FreePort.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::set<int> NamedPorts() {
  std::set<int> ports;
  std::ifstream services("/etc/services");
  for (std::string line; std::getline(services, line);) {
    // Without a '#', find gives npos and substr keeps the whole line. From "5432/tcp", atoi stops
    // at the slash and yields 5432.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string name, port;
    if (fields >> name >> port && port.find('/') != std::string::npos) ports.insert(std::atoi(port.c_str()));
  }
  return ports;
}

std::set<int> ClusterPorts() {
  std::set<int> ports;
  // Where the command is missing, its error text is discarded and the set stays empty.
  if (FILE* pipe = popen("pg_lsclusters --no-header 2>/dev/null", "r")) {
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
      std::istringstream fields(line);
      std::string version, cluster;
      int port = 0;
      if (fields >> version >> cluster >> port) ports.insert(port);
    }
    pclose(pipe);
  }
  return ports;
}

// Above the outgoing range first, where no common server listens, then below it; from a place of
// the process's own, so that tests side by side seldom meet.
std::vector<int> Candidates() {
  // These bounds stay in force when the kernel's range cannot be read.
  int low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  std::set<int> skip = NamedPorts();
  skip.merge(ClusterPorts());
  std::vector<int> above, below;
  for (int port = high + 1; port < 65536; ++port)
    if (!skip.count(port)) above.push_back(port);
  for (int port = 1024; port < low; ++port)
    if (!skip.count(port)) below.push_back(port);
  std::vector<int> ordered;
  // With nothing skipped above 60999 there are 4536 ports, so process 10000 starts at index 928,
  // port 61928, and wraps round to 61000 after 65535.
  const size_t start = above.empty() ? 0 : static_cast<size_t>(getpid()) % above.size();
  ordered.insert(ordered.end(), above.begin() + static_cast<std::ptrdiff_t>(start), above.end());
  ordered.insert(ordered.end(), above.begin(), above.begin() + static_cast<std::ptrdiff_t>(start));
  ordered.insert(ordered.end(), below.begin(), below.end());
  return ordered;
}

// A socket bound to PORT at the family's every address (or, for INADDR_LOOPBACK, the loopback), or -1.
int Bound(int family, int port, bool loopback = false) {
  const int s = socket(family, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_storage address{};
  socklen_t length;
  if (family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&address);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<uint16_t>(port));
    if (loopback) in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *in;
  } else {
    auto* in = reinterpret_cast<sockaddr_in6*>(&address);
    in->sin6_family = AF_INET6;
    in->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *in;
  }
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0) return s;
  close(s);
  return -1;
}

bool Binds(int family, int port) {
  const int s = Bound(family, port);
  // Relies on errno as Bound left it.
  if (s < 0) return family == AF_INET6 && errno == EAFNOSUPPORT;  // a machine without IPv6
  close(s);
  return true;
}

}  // namespace

bool PortFree(int port) {
  // A server may listen on its Unix socket alone, which the binds cannot notice.
  return Binds(AF_INET, port) && Binds(AF_INET6, port) &&
         access(("/var/run/postgresql/.s.PGSQL." + std::to_string(port)).c_str(), F_OK) != 0;
}

int StartOnFreePort(const std::function<bool(int port)>& start) {
  int tries = 0;
  for (int port : Candidates()) {
    if (!PortFree(port)) continue;
    if (start(port)) return port;
    // Only refused starts count towards the ten; ports found busy do not.
    if (++tries == 10) break;
  }
  throw std::runtime_error("no free port for a server of the test's own");
}

TRefusingPort::TRefusingPort() {
  port_ = StartOnFreePort([this](int port) {
    socket_ = Bound(AF_INET, port, true);
    // A port taken since the check returns false and the search continues; another error would
    // recur on each port, so it ends the search.
    if (socket_ < 0 && errno != EADDRINUSE) throw std::runtime_error("cannot hold a port");
    return socket_ >= 0;
  });
}

TRefusingPort::~TRefusingPort() { close(socket_); }
