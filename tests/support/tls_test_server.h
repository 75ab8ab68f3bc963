#pragma once
// An HTTPS server on 127.0.0.1 for download tests: the `openssl` tool's s_server serving the
// files of a folder, with a self-signed certificate made for the test.

#include <string>

#include <sys/types.h>

namespace kelvra::test {

class TlsTestServer {
 public:
  // What a requested file holds: the body, or the whole response with its status line and
  // headers (for a redirect).
  enum class Files { Bodies, WholeResponses };
  // Serves the files under `root` (request path = file path below it) for one connection.
  // `workFolder` receives the key and the certificate.
  TlsTestServer(const std::string& root, const std::string& workFolder, Files files = Files::Bodies);
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;
  ~TlsTestServer();

  // "https://127.0.0.1:PORT"
  [[nodiscard]] std::string BaseUrl() const;
  // The certificate to trust for this server.
  [[nodiscard]] const std::string& CertificateFile() const { return certificate_; }

 private:
  std::string certificate_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kelvra::test
