#pragma once
// The database download: one HTTP(S) GET streamed to a local file in chunks of at most
// ChunkSize bytes, every chunk checked for the web host's error pages.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/curl_handles.h"
#include "util/unique_fd.h"

namespace kelvra {

// The first error page: an HTML 4.01 Frameset document type line (58 characters).
inline constexpr std::string_view kFramesetDoctypeMarker =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\"";

// The second error page: a refresh to the hosting provider's error page on `errorHost`.
std::string ErrorRefreshMarker(std::string_view errorHost);

// What bounds one download, so that a dead or endless server cannot hold it forever.
struct DownloadLimits {
  std::chrono::milliseconds connectTimeout{30'000};
  // Fails when fewer than LowSpeedLimit bytes per second arrive for LowSpeedTime.
  std::chrono::seconds lowSpeedTime{30};
  long lowSpeedLimit = 100;
  // Far above any real database.
  std::int64_t maxBytes = std::int64_t{64} * 1024 * 1024;
};

struct DownloadOptions {
  std::string errorHost;  // host of the second error-page marker
  DownloadLimits limits;
  // Asked while waiting for the server; true ends the transfer as failed.
  std::function<bool()> cancelled;
  // Certificates to trust instead of the system's (a private server); empty: the system's.
  std::string caFile;
};

// The state of one download; lives for one call of DownloadFile.
struct THTTPFileTransfer {
  THTTPFileTransfer() = default;
  THTTPFileTransfer(const THTTPFileTransfer&) = delete;
  THTTPFileTransfer& operator=(const THTTPFileTransfer&) = delete;
  ~THTTPFileTransfer();

  // Receives the body: one delivery of the HTTP client plus the start of a chunk left over
  // from the one before. Allocated when the transfer opens, released when it closes.
  std::unique_ptr<char[]> buffer;
  CurlMultiHandle connection;
  CurlEasyHandle request;
  std::string agent;  // empty: no User-Agent header is sent
  UniqueFd target;    // the local file being written
  std::uint32_t bytesRead = 0;
  bool failed = false;
  bool finished = false;
  std::uint16_t chunkSize = 1024;
  std::string url;

  // The chunk last read is Buffer[ChunkStart, ChunkStart + BytesRead).
  std::size_t chunkStart = 0;
  // Received but not yet read: Buffer[PendingStart, PendingEnd).
  std::size_t pendingStart = 0;
  std::size_t pendingEnd = 0;
  bool paused = false;        // the client holds a delivery until the buffer has room
  bool responseDone = false;  // the client has finished, well or not
  bool responseOk = false;
  std::int64_t bytesDelivered = 0;
  std::vector<std::string> markers;
  DownloadOptions options;
  // Why the transfer failed, in words for the log; empty while it has not.
  std::string failure;
};

inline constexpr std::size_t kTransferBufferSize = 16384 + 1024;

// Opens the connection and sends the request; returns once the response body has begun or
// the request has failed (Failed set).
void OpenTransfer(THTTPFileTransfer& transfer, const std::string& url, const DownloadOptions& options);
// Streams the body to `target`, chunk by chunk, until it ends or the transfer fails.
void TransferToFile(THTTPFileTransfer& transfer, const std::string& target);
// Creates `target` (or empties it) for writing; raises IoError when it cannot.
void OpenTarget(THTTPFileTransfer& transfer, const std::string& target);
// Reads the next chunk: ChunkSize bytes, fewer only at the end of the body; BytesRead 0 and
// Finished at the end. A chunk that begins with an error-page marker fails the transfer.
void ReadChunk(THTTPFileTransfer& transfer);
// Appends the chunk last read to the target; a failed write fails the transfer.
void WriteChunk(THTTPFileTransfer& transfer);
// Closes the target; a failed close fails the transfer.
void CloseTarget(THTTPFileTransfer& transfer);
// Releases the request, the connection and the buffer. Safe to call again.
void CloseTransfer(THTTPFileTransfer& transfer);

// Fetches `url` into `target`. True when the whole body is in `target`; on failure the
// target is deleted, and `failure` (when given) says why. Raises IoError when the target
// cannot be created.
[[nodiscard]] bool DownloadFile(const std::string& url, const std::string& target, const DownloadOptions& options,
                                std::string* failure = nullptr);

}  // namespace kelvra
