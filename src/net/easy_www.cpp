#include "net/easy_www.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/file_io.h"
#include "util/io_error.h"
#include "util/temp_file.h"

namespace kelvra {

namespace {

constexpr long kMaxRedirects = 5;
constexpr int kPollMilliseconds = 100;

std::size_t PendingBytes(const THTTPFileTransfer& t) {
  return t.PendingEnd - t.PendingStart;
}

// libcurl pushes the body; ReadChunk pulls it. A delivery is kept in Buffer behind the
// partial chunk left over; while a whole chunk waits to be read, the client is paused and
// delivers the same bytes again once resumed.
std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<THTTPFileTransfer*>(user);
  const std::size_t n = size * count;
  const std::size_t pending = PendingBytes(t);
  if (pending >= t.ChunkSize) {
    t.Paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t.PendingStart > 0) {
    std::memmove(t.Buffer.get(), t.Buffer.get() + t.PendingStart, pending);
    t.PendingStart = 0;
    t.PendingEnd = pending;
  }
  if (pending + n > kTransferBufferSize) {
    return 0;  // larger than any delivery libcurl makes: fail rather than overrun
  }
  std::memcpy(t.Buffer.get() + t.PendingEnd, data, n);
  t.PendingEnd += n;
  return n;
}

// How a response ended: with its whole body, or not.
enum class ResponseEnd { Complete, Failed };

void EndResponse(THTTPFileTransfer& t, ResponseEnd end) {
  t.ResponseDone = true;
  t.ResponseOk = end == ResponseEnd::Complete;
}

void CollectResult(THTTPFileTransfer& t) {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(t.Connection.get(), &left)) {
    if (message->msg != CURLMSG_DONE) {
      continue;
    }
    long status = 0;
    curl_easy_getinfo(t.Request.get(), CURLINFO_RESPONSE_CODE, &status);
    // An error status never gets here (the request fails on it); a 1xx or 3xx end is no body either.
    const bool complete = message->data.result == CURLE_OK && status >= 200 && status < 300;
    EndResponse(t, complete ? ResponseEnd::Complete : ResponseEnd::Failed);
  }
}

// Lets the client work until it has delivered more of the body, paused or finished, or
// until a poll interval has passed.
void Pump(THTTPFileTransfer& t) {
  if (t.Paused) {
    t.Paused = false;
    if (curl_easy_pause(t.Request.get(), CURLPAUSE_CONT) != CURLE_OK) {
      EndResponse(t, ResponseEnd::Failed);
    }
    return;
  }
  const std::size_t before = t.PendingEnd;
  int running = 0;
  if (curl_multi_perform(t.Connection.get(), &running) != CURLM_OK) {
    EndResponse(t, ResponseEnd::Failed);
    return;
  }
  CollectResult(t);
  if (t.ResponseDone || t.Paused || t.PendingEnd != before) {
    return;
  }
  if (t.Options.Cancelled && t.Options.Cancelled()) {
    EndResponse(t, ResponseEnd::Failed);
    return;
  }
  if (curl_multi_poll(t.Connection.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
    EndResponse(t, ResponseEnd::Failed);
  }
}

bool ConfigureRequest(THTTPFileTransfer& t) {
  CURL* r = t.Request.get();
  const DownloadLimits& limits = t.Options.Limits;
  bool ok = curl_easy_setopt(r, CURLOPT_URL, t.Url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_WRITEFUNCTION, &ReceiveBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // An error status is no database, whatever page comes with it.
  ok = ok && curl_easy_setopt(r, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok &&
       curl_easy_setopt(r, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.ConnectTimeout.count())) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_LOW_SPEED_LIMIT, limits.LowSpeedLimit) == CURLE_OK;
  ok = ok && curl_easy_setopt(r, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.LowSpeedTime.count())) == CURLE_OK;
  // Refuses a declared length above the cap at once; ReadChunk counts the rest.
  ok = ok && curl_easy_setopt(r, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes)) == CURLE_OK;
  if (ok && !t.Options.CaFile.empty()) {
    ok = curl_easy_setopt(r, CURLOPT_CAINFO, t.Options.CaFile.c_str()) == CURLE_OK;
  }
  if (ok && !t.Agent.empty()) {
    ok = curl_easy_setopt(r, CURLOPT_USERAGENT, t.Agent.c_str()) == CURLE_OK;
  }
  return ok;
}

bool ChunkBeginsWithMarker(const THTTPFileTransfer& t) {
  const std::string_view chunk(t.Buffer.get() + t.ChunkStart, t.BytesRead);
  return std::any_of(t.Markers.begin(), t.Markers.end(),
                     [&](const std::string& marker) { return chunk.starts_with(marker); });
}

// Reads the body chunk by chunk into the opened target until it ends or the transfer fails.
void CopyBody(THTTPFileTransfer& t) {
  do {
    ReadChunk(t);
    if (!t.Failed) {
      WriteChunk(t);
    }
  } while (!t.Finished && !t.Failed);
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
  t.Url = url;
  t.ChunkSize = 1024;
  t.Failed = false;
  t.Finished = false;
  t.Options = options;
  t.Markers = {std::string(kFramesetDoctypeMarker), ErrorRefreshMarker(options.ErrorHost)};
  t.Buffer = std::make_unique<char[]>(kTransferBufferSize);
  t.Connection = NewCurlMulti();
  if (!t.Connection) {
    t.Failed = true;
    return;
  }
  t.Request = NewCurlEasy();
  if (!t.Request || !ConfigureRequest(t) || curl_multi_add_handle(t.Connection.get(), t.Request.get()) != CURLM_OK) {
    t.Failed = true;
    return;
  }
  // Opening an address waits for the answer to begin, so a refused connection or an error
  // status fails here, before the first read.
  while (!t.ResponseDone && !t.Paused && PendingBytes(t) == 0) {
    Pump(t);
  }
  if (t.ResponseDone && !t.ResponseOk) {
    t.Failed = true;
  }
}

void TransferToFile(THTTPFileTransfer& t, const std::string& target) {
  OpenTarget(t, target);
  CopyBody(t);
}

void OpenTarget(THTTPFileTransfer& t, const std::string& target) {
  // Never through a link: the temporary name is ours alone.
  t.Target = UniqueFd::Open(
      target, {.access = FileAccess::Write, .creation = FileCreation::CreateOrEmpty, .followLink = false});
  if (!t.Target.IsOpen()) {
    ThrowIoError("Cannot create " + target, errno);
  }
}

void ReadChunk(THTTPFileTransfer& t) {
  t.BytesRead = 0;
  if (!t.Connection || !t.Request || !t.Buffer) {
    t.Failed = true;
    return;
  }
  for (;;) {
    if (t.ResponseDone && !t.ResponseOk) {
      t.Failed = true;
      return;
    }
    const bool bodyEnded = t.ResponseDone && !t.Paused;
    const std::size_t pending = PendingBytes(t);
    if (pending >= t.ChunkSize || (bodyEnded && pending > 0)) {
      break;
    }
    if (bodyEnded) {
      t.Finished = true;
      return;
    }
    Pump(t);
  }
  t.BytesRead = static_cast<std::uint32_t>(std::min<std::size_t>(PendingBytes(t), t.ChunkSize));
  t.ChunkStart = t.PendingStart;
  t.PendingStart += t.BytesRead;
  t.BytesDelivered += t.BytesRead;
  if (t.BytesDelivered > t.Options.Limits.MaxBytes || ChunkBeginsWithMarker(t)) {
    t.Failed = true;
  }
}

void WriteChunk(THTTPFileTransfer& t) {
  if (t.BytesRead == 0 || t.Failed) {
    return;
  }
  if (!t.Target.IsOpen() || WriteAll(t.Target, t.Buffer.get() + t.ChunkStart, t.BytesRead) != 0) {
    t.Failed = true;
  }
}

void CloseTarget(THTTPFileTransfer& t) {
  if (t.Target.IsOpen() && t.Target.CloseReportingError() != 0) {
    t.Failed = true;
  }
}

void CloseTransfer(THTTPFileTransfer& t) {
  if (t.Connection && t.Request) {
    curl_multi_remove_handle(t.Connection.get(), t.Request.get());
  }
  t.Request.reset();
  t.Connection.reset();
  t.Buffer.reset();
}

bool DownloadFile(const std::string& url, const std::string& target, const DownloadOptions& options) {
  THTTPFileTransfer transfer;
  OpenTransfer(transfer, url, options);
  OpenTarget(transfer, target);
  TempFileGuard written(target);  // created or emptied just now: ours until the body is whole
  CopyBody(transfer);
  const bool ok = !transfer.Failed;
  if (ok) {
    written.Keep();
  }
  CloseTransfer(transfer);
  return ok;
}

}  // namespace kelvra
