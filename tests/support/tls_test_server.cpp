/*
 * Runs the `openssl` tool twice as a child process: once to the end, to write a key and
 * certificate, then as a server that stays up for the object's lifetime. The constructor returns
 * only after a probe connection succeeds, so a test can connect at once. The destructor stops the
 * child and reaps it.
 */
#include "support/tls_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/http_test_server.h"

namespace kelvra::test {

namespace {

// Starts `args` (args[0] found on PATH) in `folder`, its output discarded.
pid_t Start(std::vector<std::string> args, const std::string& folder) {
  // These pointers refer to the strings in `args`, which must stay unchanged until execvp has read
  // them.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) {
      ::_exit(126);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void RunToEnd(std::vector<std::string> args, const std::string& folder) {
  const pid_t pid = Start(std::move(args), folder);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A missing `openssl` ends up here too, as the child's exit code 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("openssl failed to make a test certificate");
  }
}

// A plain TCP connect with no TLS handshake; it still uses up one of the server's accepted
// connections.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

TlsTestServer::TlsTestServer(const std::string& root, const std::string& workFolder, Files files) {
  ReachLoopbackDirectly();
  // The children change folder before they open these paths, so `workFolder` must be absolute.
  certificate_ = workFolder + "/cert.pem";
  const std::string key = workFolder + "/key.pem";
  RunToEnd(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
       "-out", certificate_, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2"},
      workFolder);
  port_ = UnusedLoopbackPort();
  // s_server serves files relative to its working folder; the readiness probe takes the
  // first connection, so it accepts two.
  pid_ = Start({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", certificate_,
                "-key", key, files == Files::Bodies ? "-WWW" : "-HTTP", "-naccept", "2"},
               root);
  // Tries every 20 ms for up to 10 seconds, as the child needs time to start listening.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(port_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("openssl s_server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A server that has already exited stays a zombie until waitpid, so pid_ can't belong to another
// process here.
TlsTestServer::~TlsTestServer() {
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string TlsTestServer::BaseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

}  // namespace kelvra::test
