#include "net/easy_www.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/temp_file.h"

namespace kelvra {

namespace {

constexpr long kMaxRedirects = 5;
constexpr int kPollMilliseconds = 100;

std::size_t PendingBytes(const THTTPFileTransfer& t) {
  return t.pendingEnd - t.pendingStart;
}

// libcurl pushes the body; ReadChunk pulls it. A delivery is kept in Buffer behind the
// partial chunk left over; while a whole chunk waits to be read, the client is paused and
// delivers the same bytes again once resumed.
std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<THTTPFileTransfer*>(user);
  const std::size_t n = size * count;
  const std::size_t pending = PendingBytes(t);
  if (pending >= t.chunkSize) {
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t.pendingStart > 0) {
    std::memmove(t.buffer.get(), t.buffer.get() + t.pendingStart, pending);
    t.pendingStart = 0;
    t.pendingEnd = pending;
  }
  if (pending + n > kTransferBufferSize) {
    return 0;  // larger than any delivery libcurl makes: fail rather than overrun
  }
  std::memcpy(t.buffer.get() + t.pendingEnd, data, n);
  t.pendingEnd += n;
  return n;
}

// How a response ended: with its whole body, or not.
enum class ResponseEnd { Complete, Failed };

void EndResponse(THTTPFileTransfer& t, ResponseEnd end) {
  t.responseDone = true;
  t.responseOk = end == ResponseEnd::Complete;
}

void CollectResult(THTTPFileTransfer& t) {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(t.connection.get(), &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    long status = 0;
    curl_easy_getinfo(t.request.get(), CURLINFO_RESPONSE_CODE, &status);
    // An error status never gets here (the request fails on it); a 1xx or 3xx end is no body either.
    const bool complete = message->data.result == CURLE_OK && status >= 200 && status < 300;
    if (!complete && t.failure.empty()) {
      t.failure = message->data.result == CURLE_HTTP_RETURNED_ERROR || message->data.result == CURLE_OK
                      ? "the server answered with HTTP status " + std::to_string(status)
                      : std::string(curl_easy_strerror(message->data.result));
    }
    EndResponse(t, complete ? ResponseEnd::Complete : ResponseEnd::Failed);
  }
}

// Lets the client work until it has delivered more of the body, paused or finished, or
// until a poll interval has passed.
void Pump(THTTPFileTransfer& t) {
  if (t.paused) {
    t.paused = false;
    if (curl_easy_pause(t.request.get(), CURLPAUSE_CONT) != CURLE_OK) {
      EndResponse(t, ResponseEnd::Failed);
    }
    return;
  }
  const std::size_t before = t.pendingEnd;
  int running = 0;
  if (curl_multi_perform(t.connection.get(), &running) != CURLM_OK) {
    EndResponse(t, ResponseEnd::Failed);
    return;
  }
  CollectResult(t);
  if (t.responseDone || t.paused || t.pendingEnd != before) {
    return;
  }
  if (t.options.cancelled && t.options.cancelled()) {
    t.failure = "cancelled";
    EndResponse(t, ResponseEnd::Failed);
    return;
  }
  if (curl_multi_poll(t.connection.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
    EndResponse(t, ResponseEnd::Failed);
  }
}

bool StartsWithHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() >= kScheme.size() && std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
           return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
         });
}

bool ConfigureRequest(THTTPFileTransfer& t) {
  CURL* r = t.request.get();
  const DownloadLimits& limits = t.options.limits;
  bool ok = curl_easy_setopt(r, CURLOPT_URL, t.url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_WRITEFUNCTION, &ReceiveBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // An error status is no database, whatever page comes with it.
  ok = ok && curl_easy_setopt(r, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  // An https address never ends up on plain http through a redirect.
  const char* redirects = StartsWithHttps(t.url) ? "https" : "http,https";
  ok = ok && curl_easy_setopt(r, CURLOPT_REDIR_PROTOCOLS_STR, redirects) == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(r, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedLimit) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.lowSpeedTime.count())) == CURLE_OK;
  // Refuses a declared length above the cap at once; ReadChunk counts the rest.
  ok = ok && curl_easy_setopt(r, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes)) == CURLE_OK;
  if (ok && !t.options.caFile.empty()) {
    ok = curl_easy_setopt(r, CURLOPT_CAINFO, t.options.caFile.c_str()) == CURLE_OK;
  }
  if (ok && !t.agent.empty()) {
    ok = curl_easy_setopt(r, CURLOPT_USERAGENT, t.agent.c_str()) == CURLE_OK;
  }
  return ok;
}

bool ChunkBeginsWithMarker(const THTTPFileTransfer& t) {
  const std::string_view chunk(t.buffer.get() + t.chunkStart, t.bytesRead);
  return std::any_of(t.markers.begin(), t.markers.end(),
                     [&](const std::string& marker) { return chunk.starts_with(marker); });
}

// Reads the body chunk by chunk into the opened target until it ends or the transfer fails.
void CopyBody(THTTPFileTransfer& t) {
  do {
    ReadChunk(t);
    if (!t.failed) {
      WriteChunk(t);
    }
  } while (!t.finished && !t.failed);
  CloseTarget(t);
}

}  // namespace

std::string ErrorRefreshMarker(std::string_view errorHost) {
  return "<meta http-equiv=\"REFRESH\" content=\"0; URL=http://" + std::string(errorHost) + "/index.php?i=error\">";
}

THTTPFileTransfer::~THTTPFileTransfer() {
  CloseTransfer(*this);
}

void OpenTransfer(THTTPFileTransfer& t, const std::string& url, const DownloadOptions& options) {
  t.url = url;
  t.chunkSize = 1024;
  t.failed = false;
  t.finished = false;
  t.options = options;
  t.markers = {std::string(kFramesetDoctypeMarker), ErrorRefreshMarker(options.errorHost)};
  t.buffer = std::make_unique<char[]>(kTransferBufferSize);
  t.connection = NewCurlMulti();
  if (!t.connection) {
    t.failed = true;
    return;
  }
  t.request = NewCurlEasy();
  if (!t.request || !ConfigureRequest(t) || curl_multi_add_handle(t.connection.get(), t.request.get()) != CURLM_OK) {
    t.failed = true;
    return;
  }
  // Opening an address waits for the answer to begin, so a refused connection or an error
  // status fails here, before the first read.
  while (!t.responseDone && !t.paused && PendingBytes(t) == 0) {
    Pump(t);
  }
  if (t.responseDone && !t.responseOk) {
    t.failed = true;
  }
}

void TransferToFile(THTTPFileTransfer& t, const std::string& target) {
  OpenTarget(t, target);
  CopyBody(t);
}

void OpenTarget(THTTPFileTransfer& t, const std::string& target) {
  // A stale file of that name (a link, a hard link to another file) goes first: the new one
  // is created afresh and is ours alone.
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    ThrowIoError("Cannot remove " + target, errno);
  }
  t.target =
      UniqueFd::Open(target, {.access = FileAccess::Write, .creation = FileCreation::CreateNew, .followLink = false});
  if (!t.target.IsOpen()) {
    ThrowIoError("Cannot create " + target, errno);
  }
}

void ReadChunk(THTTPFileTransfer& t) {
  t.bytesRead = 0;
  if (!t.connection || !t.request || !t.buffer) {
    t.failed = true;
    return;
  }
  for (;;) {
    if (t.responseDone && !t.responseOk) {
      t.failed = true;
      return;
    }
    const bool bodyEnded = t.responseDone && !t.paused;
    const std::size_t pending = PendingBytes(t);
    if (pending >= t.chunkSize || (bodyEnded && pending > 0)) {
      break;
    }
    if (bodyEnded) {
      t.finished = true;
      return;
    }
    Pump(t);
  }
  t.bytesRead = static_cast<std::uint32_t>(std::min<std::size_t>(PendingBytes(t), t.chunkSize));
  t.chunkStart = t.pendingStart;
  t.pendingStart += t.bytesRead;
  t.bytesDelivered += t.bytesRead;
  if (t.bytesDelivered > t.options.limits.maxBytes) {
    t.failure = "the answer is larger than any release database";
    t.failed = true;
  } else if (ChunkBeginsWithMarker(t)) {
    t.failure = "the server sent its error page";
    t.failed = true;
  }
}

void WriteChunk(THTTPFileTransfer& t) {
  if (t.bytesRead == 0 || t.failed) {
    return;
  }
  if (!t.target.IsOpen() || WriteAll(t.target, t.buffer.get() + t.chunkStart, t.bytesRead) != 0) {
    t.failed = true;
  }
}

void CloseTarget(THTTPFileTransfer& t) {
  // On the disk before it may be renamed over the database.
  if (t.target.IsOpen() && !t.failed && SyncToDisk(t.target) != 0) {
    t.failed = true;
  }
  if (t.target.IsOpen() && t.target.CloseReportingError() != 0) {
    t.failed = true;
  }
}

void CloseTransfer(THTTPFileTransfer& t) {
  if (t.connection && t.request) {
    curl_multi_remove_handle(t.connection.get(), t.request.get());
  }
  t.request.reset();
  t.connection.reset();
  t.buffer.reset();
}

bool DownloadFile(const std::string& url, const std::string& target, const DownloadOptions& options,
                  std::string* failure) {
  THTTPFileTransfer transfer;
  OpenTransfer(transfer, url, options);
  OpenTarget(transfer, target);
  TempFileGuard written(target);  // created or emptied just now: ours until the body is whole
  CopyBody(transfer);
  const bool ok = !transfer.failed;
  if (ok) {
    written.Keep();
  } else if (failure != nullptr) {
    *failure = transfer.failure.empty() ? std::string("the transfer failed") : transfer.failure;
  }
  CloseTransfer(transfer);
  return ok;
}

}  // namespace kelvra
