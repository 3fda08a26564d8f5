// A relay between a client and the local server that reads what the client sends and counts its
// round trips: every Query and every Sync asks the server for an answer the client waits for. It
// tells how many times an operation crossed to the server and what it sent each time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/SourceDir.h"

class TTripCounter {
 public:
  // Listens on a free port of 127.0.0.1 and relays every connection made to it to serverPort.
  explicit TTripCounter(int serverPort = std::atoi(KivServerPort()));
  ~TTripCounter();
  TTripCounter(const TTripCounter&) = delete;
  TTripCounter& operator=(const TTripCounter&) = delete;

  int Port() const { return port_; }
  // Round trips so far, over every connection relayed.
  size_t Trips() const;
  // What the client sent in each trip after the first `from`: the message kinds, a statement's text
  // after P (parse) or Q (query): "P[select 1] B D E S".
  std::vector<std::string> TripsFrom(size_t from) const;
  // The trips since from, one a line, for a failure's message.
  std::string Describe(size_t from) const;
  // Relayed connections that have ended, each side closed by the relay.
  size_t Closed() const;
  // Waits until count connections have ended; raises std::runtime_error after the bound.
  void WaitClosed(size_t count, std::chrono::seconds bound = std::chrono::seconds(20)) const;

 private:
  void Accept();
  void Relay(int client);
  void ClientBytes(std::string& pending, bool& started, std::string& trip);

  int listener_ = -1;
  int port_ = 0;
  int serverPort_;
  mutable std::mutex mutex_;
  mutable std::condition_variable closedChanged_;
  size_t closed_ = 0;
  std::vector<std::string> trips_;
  std::vector<int> sockets_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
  bool stopping_ = false;
};
