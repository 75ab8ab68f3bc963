// Download benchmarks: the transfer's speed against the curl tool, its peak memory against
// the size of the body, and a whole `kelvra-batch update-db` of a database of realistic size.
// The files are served by Python's http.server on 127.0.0.1. Prints one line per figure.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "net/easy_www.h"

namespace fs = std::filesystem;
using kelvra::bench::Median;
using kelvra::bench::RunProcess;

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// The port is left at zero in the bind, so the kernel picks a free one and getsockname tells
// which. The socket is closed again because the server has to bind that number itself.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port on 127.0.0.1");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Makes a complete TCP connection and drops it without sending a request, which is enough to show
// that the server is listening.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Owns the Python child process for its lifetime. The constructor returns only once the port
// accepts connections, so requests can follow at once; the destructor stops the process.
class FileServer {
 public:
  FileServer(const fs::path& root, int port) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Its log goes to stderr: a closed one would fail every request.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string p = std::to_string(port);
      const std::string dir = root.string();
      ::execlp("python3", "python3", "-m", "http.server", p.c_str(), "--bind", "127.0.0.1", "--directory", dir.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls every 50 ms, since the interpreter needs a moment to start, and gives up with an
    // exception after 15 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!Accepts(port)) {
      if (std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("python3 http.server did not start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A copy would signal and wait for the same process a second time.
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;
  // Waiting after the signal reaps the child, so the server is gone before main deletes the folder
  // it serves.
  ~FileServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// A line is 2 + 60 + 2 = 64 bytes, so 1 MiB takes 16,384 of them. For other sizes the last line is
// cut to hit `size` exactly.
void WriteFiller(const fs::path& path, std::uint64_t size) {
  std::string line = "; " + std::string(60, 'x') + "\r\n";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t at = 0; at < size; at += line.size()) {
    out.write(line.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(line.size(), size - at)));
  }
}

// A release list of the size of the real one: some thousands of releases.
void WriteDatabase(const fs::path& path, int releases) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "; release list\r\n\r\n";
  for (int i = 0; i < releases; ++i) {
    char key[32];
    // Release 1 gets GAME00001A0007EFAB. The counter makes each key unique, and for 6000 releases
    // i * 7 stays at or below 41,993 (A409), within its four hex digits.
    std::snprintf(key, sizeof key, "GAME%05dA%04XEFAB", i, i * 7);
    out << "[" << key << "]\r\nRelease No=" << i + 1 << "\r\nName=Some Game Title Number " << i
        << "\r\nCountry=EUR\r\nLanguages=English,French,German,Italian,Spanish\r\n\r\n";
  }
}

// Runs this same program again in its --fetch mode. A process of its own gives the transfer a
// fresh peak memory figure, and its time includes start-up just as the curl tool's does. Throws on
// failure, so a broken download never enters the medians; `maxRssKiB` may be null when only the
// time matters.
double FetchSeconds(const std::string& self, const std::string& url, const fs::path& target, long* maxRssKiB) {
  const auto r = RunProcess({self, "--fetch", url, target.string()});
  if (r.exitCode != 0) {
    throw std::runtime_error("download of " + url + " failed");
  }
  if (maxRssKiB != nullptr) {
    *maxRssKiB = r.maxRssKiB;
  }
  return r.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  // The child's side of FetchSeconds. It has to come before everything else, because the code
  // below would wipe and rebuild a work folder while the parent is using its own.
  if (argc == 4 && std::string(argv[1]) == "--fetch") {
    return kelvra::DownloadFile(argv[2], argv[3], kelvra::DownloadOptions{}) ? 0 : 1;
  }
  const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kelvra-download-bench";
  // Linux's link to the running binary, which holds whatever argv[0] or the current folder is.
  const std::string self = fs::canonical("/proc/self/exe").string();
  fs::remove_all(work);
  fs::create_directories(work / "www/Varnholt");
  fs::create_directories(work / "prog");
  WriteFiller(work / "www/small", 1 * kMiB);
  WriteFiller(work / "www/large", 60 * kMiB);
  WriteDatabase(work / "www/Varnholt/NDSRELS.INI", 6000);
  const int port = FreeLoopbackPort();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  {
    // The block ends the server's life before the work folder is removed.
    const FileServer server(work / "www", port);

    std::vector<double> ours;
    std::vector<double> curlTool;
    for (int round = 0; round < 5; ++round) {
      // Both contenders fetch the same file in every round, so a change in the machine's load
      // touches both.
      ours.push_back(FetchSeconds(self, base + "/large", work / "ours.tmp", nullptr));
      curlTool.push_back(RunProcess({"curl", "-s", "-o", (work / "curl.tmp").string(), base + "/large"}).seconds);
    }
    std::printf("download of 60 MiB over loopback: kelvra %.3f s, curl tool %.3f s (ratio %.2f)\n", Median(ours),
                Median(curlTool), Median(ours) / Median(curlTool));

    long smallRss = 0;
    long largeRss = 0;
    // The two bodies differ by 59 MiB. A transfer that kept the whole body in memory would show
    // about that difference, one that streams it close to none.
    FetchSeconds(self, base + "/small", work / "ours.tmp", &smallRss);
    FetchSeconds(self, base + "/large", work / "ours.tmp", &largeRss);
    std::printf("peak memory of a download: 1 MiB body %.1f MiB, 60 MiB body %.1f MiB (difference %.2f MiB)\n",
                static_cast<double>(smallRss) / 1024, static_cast<double>(largeRss) / 1024,
                static_cast<double>(largeRss - smallRss) / 1024);

    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before the first update-db reads them.
    std::ofstream(work / "prog/KELVRA2.INI") << "[UPDATE]\r\nServer=" << base << "\r\n";
    std::vector<double> update;
    long updateRss = 0;
    for (int round = 0; round < 5; ++round) {
      const auto r =
          RunProcess({kelvra::bench::BatchExecutable(), "--program-folder", (work / "prog").string(), "update-db"},
                     (work / "update.log").string());
      update.push_back(r.seconds);
      updateRss = r.maxRssKiB;
    }
    // Every run truncates the log, so this is the last round's output. Its second line goes into
    // the printed row, and stays empty if the run wrote fewer lines.
    std::ifstream log(work / "update.log");
    std::string first;
    std::string second;
    std::getline(log, first);
    std::getline(log, second);
    std::printf("update-db of a 6000-release database (%.0f KiB): %.3f s, peak memory %.1f MiB (%s)\n",
                static_cast<double>(fs::file_size(work / "www/Varnholt/NDSRELS.INI")) / 1024, Median(update),
                static_cast<double>(updateRss) / 1024, second.c_str());
  }
  fs::remove_all(work);
  return 0;
}
