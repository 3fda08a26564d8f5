// The relay: one thread accepts, one per connection copies bytes both ways and reads the client's
// messages (the server's need no reading: every answer the client waits for was asked by a Query or a
// Sync). Encrypted links cannot be read, so the client must connect without SSL.
#include "tests/platform/ado/TripCounter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace {

// Forwards local TCP connections to another local port while cutting the client's bytes into
// PostgreSQL messages. The constructor listens and starts the accepting thread, which gives each
// client a relay thread with its own unfinished message and trip text. Finished trips go to a list
// shared by the connections; one mutex guards it together with the sockets, the closed count and
// the stop flag. Relayed sockets are shut down when a connection ends, but their descriptors are
// closed in the destructor, after the relay threads are joined.
uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Loops because send may take part of the data. MSG_NOSIGNAL turns a vanished peer into an error
// return; otherwise SIGPIPE could end the whole test process.
bool SendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TTripCounter::TTripCounter(int serverPort) : serverPort_(serverPort) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so bind picks a free one and getsockname reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the trip counter cannot listen");
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

TTripCounter::~TTripCounter() {
  {
    // The flag and the shutdowns share one lock with Accept: a new connection is either in the
    // list and shut down here, or Accept sees the flag and closes it. Shutting down wakes relays
    // that wait in poll.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int s : sockets_) shutdown(s, SHUT_RDWR);
  }
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  // With the acceptor joined, the list can no longer grow, so no lock is taken. Holding it would
  // deadlock, because a relay locks the mutex as it ends.
  for (std::thread& t : relays_) t.join();
  for (int s : sockets_) close(s);
}

void TTripCounter::Accept() {
  for (;;) {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(client);
      return;
    }
    sockets_.push_back(client);
    relays_.emplace_back([this, client] { Relay(client); });
  }
}

void TTripCounter::Relay(int client) {
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(serverPort_));
  {
    std::lock_guard lock(mutex_);
    sockets_.push_back(server);
  }
  if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string pending, trip;
    bool started = false;
    char buffer[65536];
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) break;
      // Hang-ups and errors count as events too; recv then returns 0 or less and ends the loop.
      if (fds[0].revents) {
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0 || !SendAll(server, buffer, static_cast<size_t>(got))) break;
        pending.append(buffer, static_cast<size_t>(got));
        // The answer is relayed by this same thread on a later step, so a client that has its
        // answer finds the trip already counted.
        ClientBytes(pending, started, trip);
      }
      if (fds[1].revents) {
        const ssize_t got = recv(server, buffer, sizeof buffer, 0);
        if (got <= 0 || !SendAll(client, buffer, static_cast<size_t>(got))) break;
      }
    }
  }
  std::lock_guard lock(mutex_);
  shutdown(client, SHUT_RDWR);
  if (server >= 0) shutdown(server, SHUT_RDWR);
  ++closed_;
  closedChanged_.notify_all();
}

// Takes whole messages off the front of pending and leaves an incomplete tail for the next call.
// The trip text also lives across calls until a Q or S completes it.
void TTripCounter::ClientBytes(std::string& pending, bool& started, std::string& trip) {
  for (;;) {
    if (!started) {
      // The startup packet, or a request for encryption or a cancel ahead of it: a length and a code.
      if (pending.size() < 8) return;
      const uint32_t length = Be32(pending, 0);
      const uint32_t code = Be32(pending, 4);
      if (pending.size() < length) return;
      if (code != 80877103 && code != 80877104 && code != 80877102) started = true;
      pending.erase(0, length);
      continue;
    }
    if (pending.size() < 5) return;
    const char kind = pending[0];
    // The length counts itself but not the kind byte, hence the + 1: a Sync has length 4 and takes
    // 5 bytes. The startup packet has no kind byte.
    const size_t length = Be32(pending, 1);
    if (pending.size() < length + 1) return;
    if (!trip.empty()) trip += ' ';
    trip += kind;
    if (kind == 'P' || kind == 'Q') {
      // A parse carries the statement's name first.
      size_t text = 5;
      // An unnamed statement has its zero byte at 5, so the text starts at 6.
      if (kind == 'P') text = pending.find('\0', 5) + 1;
      const size_t end = pending.find('\0', text);
      trip += "[" + pending.substr(text, std::min<size_t>(end - text, 160)) + "]";
    }
    pending.erase(0, length + 1);
    if (kind == 'Q' || kind == 'S') {
      std::lock_guard lock(mutex_);
      trips_.push_back(std::move(trip));
      trip.clear();
    }
  }
}

size_t TTripCounter::Trips() const {
  std::lock_guard lock(mutex_);
  return trips_.size();
}

std::vector<std::string> TTripCounter::TripsFrom(size_t from) const {
  std::lock_guard lock(mutex_);
  // A start past the end is cut to the size: with 3 trips, from 5 gives an empty list.
  return std::vector<std::string>(trips_.begin() + static_cast<std::ptrdiff_t>(std::min(from, trips_.size())),
                                  trips_.end());
}

std::string TTripCounter::Describe(size_t from) const {
  std::string out;
  // TripsFrom takes the mutex, which is not recursive, so it must not be held here.
  for (const std::string& t : TripsFrom(from)) out += "  " + t + "\n";
  return out;
}

size_t TTripCounter::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void TTripCounter::WaitClosed(size_t count, std::chrono::seconds bound) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so a count already reached returns at once. It is a
  // total since the relay started, not since this call.
  if (!closedChanged_.wait_for(lock, bound, [&] { return closed_ >= count; }))
    throw std::runtime_error("the relayed connections did not end in time");
}
