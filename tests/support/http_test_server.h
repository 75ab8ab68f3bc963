#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests: it listens on an ephemeral
// port, serves connections one after another on its own thread, and answers each request
// with the scripted response.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvra::test {

struct ScriptedResponse {
  enum class Ending {
    Complete,       // the whole body, then the connection closes
    CutShort,       // Content-Length claims more than is sent before the connection closes
    Stall,          // the body, then silence until the client gives up
    SilentAtStart,  // the request is read but nothing is ever answered
    Endless,        // no length; body repeated until the client gives up
  };
  int status = 200;
  std::string body;
  Ending ending = Ending::Complete;
  // Content-Length sent instead of the body's size (for a server that claims more).
  long long declaredLength = -1;
  // Sends the body in writes of this many bytes, a little apart, so that the client
  // receives it in pieces; 0 sends it at once.
  std::size_t pieceSize = 0;
  std::chrono::milliseconds piecePause{2};
  // A Location header, for redirects.
  std::string location;
};

class HttpTestServer {
 public:
  explicit HttpTestServer(ScriptedResponse response);
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;
  ~HttpTestServer();

  [[nodiscard]] int Port() const { return port_; }
  // "http://127.0.0.1:PORT"
  [[nodiscard]] std::string BaseUrl() const;
  // The head of every request received so far (request line and headers), in order.
  [[nodiscard]] std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer(int client);
  [[nodiscard]] std::optional<std::string> ReadHead(int client) const;
  [[nodiscard]] bool SendBody(int client) const;
  bool WaitReadable(int fd, int timeoutMs) const;
  bool StopRequested(int timeoutMs) const;
  bool SendAll(int client, const char* data, std::size_t size) const;
  void HoldUntilClosed(int client) const;

  ScriptedResponse response_;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (taken and released at once).
int UnusedLoopbackPort();

// Keeps a proxy named in the environment out of the way to the test servers on 127.0.0.1.
void ReachLoopbackDirectly();

}  // namespace kelvra::test
