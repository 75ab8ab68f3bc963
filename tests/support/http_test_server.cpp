/*
 * Plays one scripted response to each client from a background thread, one connection at a time.
 * The constructor opens the listener and a wake pipe, then starts the thread. The destructor
 * writes one byte to that pipe, which is not read back, so the pipe stays readable and later polls
 * see the stop too. The helpers report a stop or a lost client as false or nullopt, and the
 * connection is then dropped. The script is only read once the thread runs, while the request list
 * is shared under the mutex.
 */
#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace kelvra::test {

namespace {

int OpenLoopbackListener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    throw std::runtime_error("socket failed");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below writes the choice back into
  // `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// A Content-Length of 0 or more set by the test wins over the ending. Without one, a 10-byte body
// is declared as 4106 bytes for CutShort, 11 for Stall and 10 otherwise, so the first two leave
// the client waiting for bytes that do not come.
std::string ResponseHeaders(const ScriptedResponse& r) {
  using Ending = ScriptedResponse::Ending;
  std::string headers = "HTTP/1.1 " + std::to_string(r.status) + " " + ReasonPhrase(r.status) + "\r\n";
  if (r.ending != Ending::Endless) {
    const long long length = r.declaredLength >= 0          ? r.declaredLength
                             : r.ending == Ending::CutShort ? static_cast<long long>(r.body.size()) + 4096
                             : r.ending == Ending::Stall    ? static_cast<long long>(r.body.size()) + 1
                                                            : static_cast<long long>(r.body.size());
    headers += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  if (!r.location.empty()) {
    headers += "Location: " + r.location + "\r\n";
  }
  headers += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
  return headers;
}

}  // namespace

HttpTestServer::HttpTestServer(ScriptedResponse response) : response_(std::move(response)) {
  ReachLoopbackDirectly();
  listener_ = OpenLoopbackListener(port_);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ::close(listener_);
    throw std::runtime_error("pipe failed");
  }
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // Started last: Serve uses the listener and the wake pipe at once. Clients can connect as soon
  // as the constructor returns, since the socket already listens.
  thread_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() {
  const char stop = 's';
  [[maybe_unused]] const auto written = ::write(wakeWrite_, &stop, 1);
  // The thread still polls these descriptors, so they are closed only after it has ended.
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

std::string HttpTestServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> HttpTestServer::Requests() const {
  // The server thread may be appending, so the caller gets a copy made under the lock.
  const std::lock_guard lock(mutex_);
  return requests_;
}

// True when `fd` can be read; false on a stop request or when the time is up (-1: never).
bool HttpTestServer::WaitReadable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
  const int n = ::poll(fds, 2, timeoutMs);
  // A stop wins when both descriptors are ready. A hang-up or an error counts as readable, so that
  // the caller's next recv or accept reports it.
  return n > 0 && (fds[1].revents & POLLIN) == 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Waits up to `timeoutMs` for a stop request.
bool HttpTestServer::StopRequested(int timeoutMs) const {
  pollfd fd{wakeRead_, POLLIN, 0};
  // The byte is left in the pipe for the next wait. With a time limit this doubles as the pause
  // between pieces.
  return ::poll(&fd, 1, timeoutMs) > 0;
}

void HttpTestServer::Serve() {
  while (WaitReadable(listener_, -1)) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      // A client that went away before it was accepted does not end the server.
      continue;
    }
    // Without this, TCP could hold small pieces back and merge them, and the client would not see
    // them apart.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Answer(client);
    ::close(client);
  }
}

bool HttpTestServer::SendAll(int client, const char* data, std::size_t size) const {
  while (size > 0) {
    pollfd fds[2] = {{client, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN) != 0) {
      return false;
    }
    // MSG_NOSIGNAL turns a write to a client that has gone into an error; SIGPIPE would kill the
    // test program.
    const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    // send may take only part of the data, so the loop goes on with the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Keeps the connection open and silent until the client closes it or the server stops.
void HttpTestServer::HoldUntilClosed(int client) const {
  char scratch[256];
  while (WaitReadable(client, -1)) {
    if (::recv(client, scratch, sizeof scratch, 0) <= 0) {
      return;
    }
  }
}

// The request's head (up to the blank line); none when the client went away first.
std::optional<std::string> HttpTestServer::ReadHead(int client) const {
  std::string head;
  char scratch[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!WaitReadable(client, -1)) {
      return std::nullopt;
    }
    const ssize_t n = ::recv(client, scratch, sizeof scratch, 0);
    if (n <= 0) {
      return std::nullopt;
    }
    head.append(scratch, static_cast<std::size_t>(n));
  }
  // The 2 keeps the line end of the last header and drops the blank line: in "GET / HTTP/1.1" the
  // match is at 14, so 16 characters stay.
  return head.substr(0, head.find("\r\n\r\n") + 2);
}

// The body once, in pieces of the scripted size; false when the server stops or the client goes.
bool HttpTestServer::SendBody(int client) const {
  const ScriptedResponse& r = response_;
  // An empty body gives a piece of 0, but then the loop below does not run, so the step of 0 does
  // no harm.
  const std::size_t piece = r.pieceSize == 0 ? r.body.size() : r.pieceSize;
  for (std::size_t at = 0; at < r.body.size(); at += piece) {
    // Pauses before each piece but the first: 10 bytes in pieces of 4 go out as 4, 4 and 2 with
    // two pauses.
    if (at > 0 && StopRequested(static_cast<int>(r.piecePause.count()))) {
      return false;
    }
    if (!SendAll(client, r.body.data() + at, std::min(piece, r.body.size() - at))) {
      return false;
    }
  }
  return true;
}

void HttpTestServer::Answer(int client) {
  std::optional<std::string> head = ReadHead(client);
  if (!head) {
    return;
  }
  {
    // Recorded before anything is sent, so a client that has its response also finds its request
    // in Requests().
    const std::lock_guard lock(mutex_);
    requests_.push_back(std::move(*head));
  }

  using Ending = ScriptedResponse::Ending;
  const ScriptedResponse& r = response_;
  if (r.ending == Ending::SilentAtStart) {
    HoldUntilClosed(client);
    return;
  }
  const std::string headers = ResponseHeaders(r);
  if (!SendAll(client, headers.data(), headers.size())) {
    return;
  }
  if (r.ending == Ending::Endless) {
    // An empty body would make this loop spin without sending, so the connection then closes after
    // the headers.
    while (!r.body.empty() && SendBody(client)) {
    }
    return;
  }
  if (!SendBody(client)) {
    return;
  }
  // Complete and CutShort both go on to the shutdown; only the declared length tells them apart.
  if (r.ending == Ending::Stall) {
    HoldUntilClosed(client);
    return;
  }
  ::shutdown(client, SHUT_WR);
  // Lets the client read to the end before the socket goes.
  HoldUntilClosed(client);
}

void ReachLoopbackDirectly() {
  // libcurl reads the lower-case name first.
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

int UnusedLoopbackPort() {
  int port = 0;
  const int fd = OpenLoopbackListener(port);
  ::close(fd);
  return port;
}

}  // namespace kelvra::test
