#pragma once

#include <functional>

// Ports for a test's own servers, as tests/ports.sh gives the scripts: outside the range the system
// gives outgoing connections (one of theirs may take a port between the check and the server's
// start), none that /etc/services names or a cluster of this machine is set to, nothing bound on it
// at any address. START(port) starts the server and answers false when it found the port taken
// meanwhile (having left nothing behind): it is asked again with another, at most ten times. Answers
// the port the server runs on; throws std::runtime_error when none was found.
int StartOnFreePort(const std::function<bool(int port)>& start);

// Nothing is bound on PORT at any address, not even a closed connection's remains.
bool PortFree(int port);

// A free port held bound on 127.0.0.1 without listening, for as long as the object lives: a connection
// to it is refused, and no other program can start a server on it meanwhile.
class TRefusingPort {
 public:
  TRefusingPort();
  ~TRefusingPort();
  TRefusingPort(const TRefusingPort&) = delete;
  TRefusingPort& operator=(const TRefusingPort&) = delete;
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};
