#include "serve/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>  // struct tcp_info with its byte counts (glibc's lacks them)
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "forms/application_file.h"
#include "hosts/door/inbox.h"
#include "platform/files.h"
#include "serve/application_request.h"
#include "serve/rate_limit.h"

namespace qbx::serve {

namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::time_point kNever = Clock::time_point::max();
constexpr std::string_view kApplications = "/applications";
// Threads that serve connections; each write of an application waits for
// its disk in one of them while the others go on serving.
constexpr unsigned kThreads = 4;

// ------------------------------------------------------------ the log

// One line on standard error, in one write, so lines from the server's
// threads never mix.
void Log(std::string line) {
  line.insert(0, "quilbex-apply-web-server: ");
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

// What a client sent (a method, a path), fit for the log: printable ASCII
// as it is, the rest as \xHH, cut short.
std::string Shown(std::string_view text) {
  constexpr size_t kMost = 120;
  std::string out;
  for (const char c : text.substr(0, kMost)) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  if (text.size() > kMost) out += "...";
  return out;
}

// The library's own messages. A request it refuses itself (malformed, a
// head too large) becomes one line with the status; what it says about
// each connection that ends early goes, the end being the client's (or
// the request time's, logged already); anything else is passed on.
void LogLibrary(void* /*cls*/, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string_view line = text;
  constexpr std::string_view kRefused = "Error processing request (HTTP response code is ";
  if (line.starts_with(kRefused)) {
    const unsigned status = static_cast<unsigned>(std::strtoul(text + kRefused.size(), nullptr, 10));
    const char* reason = MHD_get_reason_phrase_for(status);
    Log("a request the HTTP library refuses: " + std::to_string(status) + " " + (reason ? reason : ""));
    return;
  }
  for (const std::string_view end : {"closed", "closure", "disconnected", "Failed to parse", "reset by peer"})
    if (line.find(end) != std::string_view::npos) return;
  std::string shown(line);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  Log("libmicrohttpd: " + shown);
}

// ------------------------------------------------------------ the page

struct PageFile {
  std::string_view name;
  std::string_view type;
  std::string bytes;
  std::string etag;
  MHD_Response* response = nullptr;      // 200, the bytes
  MHD_Response* not_modified = nullptr;  // 304
};

std::string Etag(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(h));
  return text;
}

// ------------------------------------------------------------ requests

// What the server keeps of one request, from its headers to its end.
struct Request {
  std::string client;  // the address it counts under
  std::string method, path;
  bool application = false;  // a POST /applications let through to its body
  bool page = false;         // anything else, answered once its head is in
  Clock::time_point counted;  // when the rate limit counted it
  std::string body;
};

// What the server keeps of one connection, for the request time.
struct Connection {
  int fd = -1;
  Clock::time_point deadline = kNever;  // for the request under way
  uint64_t received_at_start = 0;       // bytes received before it began
};

// The bytes the kernel has received on `fd`; 0 if it cannot tell.
uint64_t BytesReceived(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return 0;
  return info.tcpi_bytes_received;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (!address) return text;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) ::inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
    else ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  return text;
}

// An address as inet_ntop writes it, if `text` is one.
bool NormalAddress(std::string_view text, std::string& out) {
  const std::string s(text);
  unsigned char raw[sizeof(in6_addr)];
  char back[INET6_ADDRSTRLEN];
  if (::inet_pton(AF_INET, s.c_str(), raw) == 1 && ::inet_ntop(AF_INET, raw, back, sizeof back)) {
    out = back;
    return true;
  }
  if (::inet_pton(AF_INET6, s.c_str(), raw) == 1 && ::inet_ntop(AF_INET6, raw, back, sizeof back)) {
    out = back;
    return true;
  }
  return false;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

class Server {
 public:
  explicit Server(const WebServerOptions& options)
      : options_(options),
        limit_(options.per_hour, std::chrono::hours(1)),
        request_time_(std::chrono::seconds(options.request_seconds)) {}
  ~Server();

  bool LoadPage(std::string& error);
  bool Start(std::string& error);
  void Stop();

 private:
  static MHD_Result Handle(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                           const char* upload_data, size_t* upload_size, void** request);
  static void Completed(void* cls, MHD_Connection* c, void** request, MHD_RequestTerminationCode why);
  static void Notify(void* cls, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode what);

  MHD_Result First(MHD_Connection* c, Request& r);
  MHD_Result Receive(MHD_Connection* c, Request& r);
  MHD_Result ServeFile(MHD_Connection* c, Request& r);
  // Answers `r` with `status` and a JSON body saying `why`; logs the
  // refusal in one line, with `detail` for the log alone.
  MHD_Result Refuse(MHD_Connection* c, const Request& r, unsigned status, const std::string& why,
                    const char* header = nullptr, const std::string& value = {}, const std::string& detail = {});
  MHD_Result Answer(MHD_Connection* c, unsigned status, const std::string& json, const char* header = nullptr,
                    const std::string& value = {});
  bool ClientOf(MHD_Connection* c, std::string& client, std::string& why) const;
  void RequestArrived(MHD_Connection* c);
  void Watch();

  const WebServerOptions options_;
  RateLimit limit_;
  const Clock::duration request_time_;
  std::vector<PageFile> files_;
  int listen_fd_ = -1;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<unsigned> serial_{0};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<MHD_Connection*, Connection> connections_;
  unsigned writing_ = 0;  // applications let through and not yet answered
  bool watching_ = false;
  std::thread watchdog_;
};

Server::~Server() {
  for (PageFile& f : files_) {
    if (f.response) MHD_destroy_response(f.response);
    if (f.not_modified) MHD_destroy_response(f.not_modified);
  }
}

bool Server::LoadPage(std::string& error) {
  static constexpr std::pair<std::string_view, std::string_view> kFiles[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"quilbex-apply.js", "text/javascript; charset=utf-8"},
      {"quilbex-apply.wasm", "application/wasm"},
  };
  // Read once, at start: what is served is these bytes, never a file
  // looked up by a request's path.
  for (const auto& [name, type] : kFiles) {
    const std::string path = options_.page + "/" + std::string(name);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "the web page is not in " + options_.page + " (" + std::string(name) +
              " is missing): give its directory with --page DIR (a build's is build-web/page, made by "
              "scripts/setup web), or install quilbex-apply-web";
      return false;
    }
    PageFile file{name, type, std::string(std::istreambuf_iterator<char>(in), {}), {}, nullptr, nullptr};
    file.etag = Etag(file.bytes);
    files_.push_back(std::move(file));
  }
  for (PageFile& f : files_) {
    f.response = MHD_create_response_from_buffer(f.bytes.size(), f.bytes.data(), MHD_RESPMEM_PERSISTENT);
    f.not_modified = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!f.response || !f.not_modified) {
      error = "out of memory";
      return false;
    }
    MHD_add_response_header(f.response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(f.type).c_str());
    for (MHD_Response* r : {f.response, f.not_modified}) {
      // Asked again each time (the names stay the same from one version
      // to the next); the ETag makes the asking cheap.
      MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
      MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, f.etag.c_str());
      MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
    }
  }
  return true;
}

bool Server::Start(std::string& error) {
  const bool v6 = options_.host.find(':') != std::string::npos;
  sockaddr_storage address{};
  socklen_t size = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(options_.port);
    ::inet_pton(AF_INET6, options_.host.c_str(), &a->sin6_addr);
    size = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(options_.port);
    ::inet_pton(AF_INET, options_.host.c_str(), &a->sin_addr);
    size = sizeof *a;
  }
  const std::string shown = v6 ? "[" + options_.host + "]" : options_.host;
  listen_fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int yes = 1;
  // "::" takes IPv4 callers too; any other IPv6 address only its own.
  const int v6_only = options_.host != "::";
  if (listen_fd_ < 0 || ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      (v6 && ::setsockopt(listen_fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listen_fd_, SOMAXCONN) != 0) {
    error = "cannot listen on " + shown + ":" + std::to_string(options_.port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t bound_size = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &bound_size);
  const unsigned port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                 : reinterpret_cast<sockaddr_in*>(&address)->sin_port);

  {
    std::lock_guard lock(mutex_);
    watching_ = true;
  }
  watchdog_ = std::thread([this] { Watch(); });
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG | (v6 ? MHD_USE_IPv6 : 0), 0,
      nullptr, nullptr, &Server::Handle, this,                                           //
      MHD_OPTION_EXTERNAL_LOGGER, &LogLibrary, nullptr,                                    //
      MHD_OPTION_LISTEN_SOCKET, listen_fd_,                                                //
      MHD_OPTION_THREAD_POOL_SIZE, kThreads,                                               //
      MHD_OPTION_CONNECTION_LIMIT, options_.connections,                                   //
      MHD_OPTION_CONNECTION_TIMEOUT, options_.request_seconds,                             //
      MHD_OPTION_NOTIFY_COMPLETED, &Server::Completed, this,                               //
      MHD_OPTION_NOTIFY_CONNECTION, &Server::Notify, this,                                 //
      MHD_OPTION_END);
  if (!daemon_) {
    error = "the HTTP server (libmicrohttpd) did not start";
    Stop();
    return false;
  }
  Log("serving the page from " + options_.page + " on http://" + shown + ":" + std::to_string(port) +
      "/, applications into " + options_.inbox);
  return true;
}

void Server::Stop() {
  if (daemon_) {
    // No new connections; the applications under way are finished and
    // answered (each within the request time), then everything closes.
    // The listening socket comes back to us. It is shut down at once, so a
    // new connection is refused, but closed only once the daemon has
    // stopped: until then a thread of its pool may still be taking it out
    // of its epoll set, and a closed descriptor there makes the library
    // abort the process.
    const MHD_socket listening = MHD_quiesce_daemon(daemon_);
    if (listening != MHD_INVALID_SOCKET) ::shutdown(listening, SHUT_RDWR);
    listen_fd_ = -1;
    {
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, request_time_ + std::chrono::seconds(2), [this] { return writing_ == 0; });
    }
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    if (listening != MHD_INVALID_SOCKET) ::close(listening);
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  {
    std::lock_guard lock(mutex_);
    watching_ = false;
  }
  changed_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

// A request must arrive whole within the request time: the library's own
// timeout only counts time without a byte, which a client sending a byte
// a second never reaches. A connection whose request is late is shut down
// under the library (which then closes it itself); one that sent nothing
// since its last answer is only idle, and goes without a word.
void Server::Watch() {
  std::unique_lock lock(mutex_);
  while (watching_) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = kNever;
    std::vector<std::string> late;
    for (auto& [c, conn] : connections_) {
      if (conn.deadline > now) {
        next = std::min(next, conn.deadline);
        continue;
      }
      conn.deadline = kNever;
      if (BytesReceived(conn.fd) != conn.received_at_start) {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        late.push_back(AddressText(info ? info->client_addr : nullptr));
      }
      // The library closes the descriptor only after telling Notify,
      // which waits for this lock: it is still this connection's.
      ::shutdown(conn.fd, SHUT_RDWR);
    }
    if (!late.empty()) {
      // Logged without the lock: a slow log holds up no connection.
      lock.unlock();
      for (const std::string& client : late)
        Log(client + ": 408 no whole request within " + std::to_string(options_.request_seconds) +
            " s: connection closed");
      lock.lock();
      continue;
    }
    if (next == kNever) changed_.wait(lock);
    else changed_.wait_until(lock, next);
  }
}

void Server::Notify(void* cls, MHD_Connection* c, void** /*socket_context*/, MHD_ConnectionNotificationCode what) {
  auto* self = static_cast<Server*>(cls);
  std::lock_guard lock(self->mutex_);
  if (what == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return;
    self->connections_[c] = {info->connect_fd, Clock::now() + self->request_time_, 0};
    self->changed_.notify_all();
  } else {
    self->connections_.erase(c);
  }
}

void Server::RequestArrived(MHD_Connection* c) {
  std::lock_guard lock(mutex_);
  if (auto it = connections_.find(c); it != connections_.end()) it->second.deadline = kNever;
}

void Server::Completed(void* cls, MHD_Connection* c, void** request, MHD_RequestTerminationCode /*why*/) {
  auto* self = static_cast<Server*>(cls);
  auto* r = static_cast<Request*>(*request);
  *request = nullptr;
  std::lock_guard lock(self->mutex_);
  if (r && r->application) {
    --self->writing_;
    self->changed_.notify_all();
  }
  delete r;
  // The next request on this connection has the request time from now.
  if (auto it = self->connections_.find(c); it != self->connections_.end()) {
    it->second.deadline = Clock::now() + self->request_time_;
    it->second.received_at_start = BytesReceived(it->second.fd);
    self->changed_.notify_all();
  }
}

MHD_Result Server::Answer(MHD_Connection* c, unsigned status, const std::string& json, const char* header,
                          const std::string& value) {
  const std::string body = json + "\n";
  MHD_Response* response =
      MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  if (header) MHD_add_response_header(response, header, value.c_str());
  const MHD_Result queued = MHD_queue_response(c, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Server::Refuse(MHD_Connection* c, const Request& r, unsigned status, const std::string& why,
                          const char* header, const std::string& value, const std::string& detail) {
  Log(r.client + " " + Shown(r.method) + " " + Shown(r.path) + ": " + std::to_string(status) + " " + why +
      (detail.empty() ? "" : " (" + detail + ")"));
  return Answer(c, status, "{\"error\":" + JsonText(why) + "}", header, value);
}

bool Server::ClientOf(MHD_Connection* c, std::string& client, std::string& why) const {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  client = AddressText(info ? info->client_addr : nullptr);
  if (!options_.trust_proxy) return true;
  // Behind a reverse proxy the client is the address the proxy added: the
  // last entry of the last X-Forwarded-For line. What comes before it is
  // whatever the client chose to send.
  std::string forwarded;
  bool seen = false;
  struct Last {
    std::string* value;
    bool* seen;
  } last{&forwarded, &seen};
  MHD_get_connection_values(
      c, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
        if (key && value && SameText(key, "X-Forwarded-For")) {
          *static_cast<Last*>(cls)->value = value;
          *static_cast<Last*>(cls)->seen = true;
        }
        return MHD_YES;
      },
      &last);
  if (!seen) return true;  // not through the proxy: the peer itself
  std::string_view entry = forwarded;
  if (const size_t comma = entry.rfind(','); comma != std::string_view::npos) entry.remove_prefix(comma + 1);
  while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
  while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
  std::string address;
  if (!NormalAddress(entry, address)) {
    why = "the last X-Forwarded-For entry is not an address";
    return false;
  }
  client = address;
  return true;
}

MHD_Result Server::Handle(void* cls, MHD_Connection* c, const char* url, const char* method, const char* /*version*/,
                          const char* upload_data, size_t* upload_size, void** request) {
  auto* self = static_cast<Server*>(cls);
  if (!*request) {
    auto* r = new Request;
    *request = r;
    r->method = method ? method : "";
    r->path = url ? url : "";
    return self->First(c, *r);
  }
  Request& r = *static_cast<Request*>(*request);
  if (*upload_size > 0) {
    if (r.page) {
      // A body sent with a request for the page goes unread, but not
      // without end.
      r.body.resize(std::min(r.body.size() + *upload_size, self->options_.max_body + 1));
      *upload_size = 0;
      if (r.body.size() <= self->options_.max_body) return MHD_YES;
    }
    if (r.body.size() + *upload_size > self->options_.max_body) {
      // A body sent without a length (chunked) outgrew the limit: the
      // status can no longer be sent before it, so the line is closed.
      Log(r.client + " " + Shown(r.method) + " " + Shown(r.path) + ": 413 body over " +
          std::to_string(self->options_.max_body) + " bytes: connection closed");
      return MHD_NO;
    }
    r.body.append(upload_data, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  return r.page ? self->ServeFile(c, r) : self->Receive(c, r);
}

MHD_Result Server::First(MHD_Connection* c, Request& r) {
  std::string why;
  if (!ClientOf(c, r.client, why)) return Refuse(c, r, MHD_HTTP_BAD_REQUEST, why);
  if (r.path != kApplications) {
    // Answered at the next call: a response queued at the first one
    // makes the library close the connection after it, and a browser
    // fetches the page's files over one.
    r.page = true;
    return MHD_YES;
  }
  if (r.method != MHD_HTTP_METHOD_POST)
    return Refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "applications are sent with POST", MHD_HTTP_HEADER_ALLOW,
                  MHD_HTTP_METHOD_POST);
  // Refused before a byte of the body is read.
  const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (length && std::strtoull(length, nullptr, 10) > options_.max_body)
    return Refuse(c, r, MHD_HTTP_CONTENT_TOO_LARGE,
                  "the body is over " + std::to_string(options_.max_body) + " bytes");
  const char* type = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  std::string_view media = type ? type : "";
  media = media.substr(0, media.find(';'));
  while (!media.empty() && media.back() == ' ') media.remove_suffix(1);
  if (!SameText(media, "application/json"))
    return Refuse(c, r, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "the body must be application/json");
  r.counted = Clock::now();
  if (!limit_.Take(r.client, r.counted))
    return Refuse(c, r, MHD_HTTP_TOO_MANY_REQUESTS,
                  "more than " + std::to_string(options_.per_hour) + " applications an hour from this address",
                  MHD_HTTP_HEADER_RETRY_AFTER, "3600");
  std::lock_guard lock(mutex_);
  r.application = true;
  ++writing_;
  return MHD_YES;
}

MHD_Result Server::ServeFile(MHD_Connection* c, Request& r) {
  RequestArrived(c);
  std::string_view name = r.path;
  if (name == "/") name = "/index.html";
  const PageFile* file = nullptr;
  for (const PageFile& f : files_)
    if (name.size() == f.name.size() + 1 && name[0] == '/' && name.substr(1) == f.name) file = &f;
  if (!file) return Refuse(c, r, MHD_HTTP_NOT_FOUND, "not a file of the page");
  if (r.method != MHD_HTTP_METHOD_GET && r.method != MHD_HTTP_METHOD_HEAD)
    return Refuse(c, r, MHD_HTTP_METHOD_NOT_ALLOWED, "the page is read with GET", MHD_HTTP_HEADER_ALLOW,
                  "GET, HEAD");
  const char* match = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
  if (match && file->etag == match) return MHD_queue_response(c, MHD_HTTP_NOT_MODIFIED, file->not_modified);
  return MHD_queue_response(c, MHD_HTTP_OK, file->response);
}

MHD_Result Server::Receive(MHD_Connection* c, Request& r) {
  RequestArrived(c);
  // Only applications that land count against their address.
  struct GiveBackUnlessLanded {
    RateLimit& limit;
    const Request& r;
    bool landed = false;
    ~GiveBackUnlessLanded() {
      if (!landed) limit.GiveBack(r.client, r.counted);
    }
  } count{limit_, r};
  std::string why;
  auto form = ReadApplication(r.body, why);
  r.body.clear();
  if (!form) return Refuse(c, r, MHD_HTTP_BAD_REQUEST, why);

  // A directory of its own in the inbox, as a door's caller has.
  door::Inbox inbox;
  std::string error;
  if (!inbox.Open(options_.inbox, "w" + std::to_string(++serial_), error))
    return Refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the group's inbox cannot take applications now", nullptr,
                  {}, error);
  std::string dir;
  ApplicationResult result;
  if (const uint16_t dir_error = inbox.Directory(dir)) {
    result.error = dir_error;
    result.step = ApplicationStep::Create;
  } else {
    result = std::visit([&](const auto& f) { return WriteApplicationFile(f, dir); }, *form);
  }
  if (!result) {
    inbox.Close();  // the applicant's directory goes again, empty
    const bool full = result.error == kDosDiskWriteError || result.error == kDosWriteProtected;
    const std::string detail = "DOS error " + std::to_string(result.error) +
                               (result.error == kDosDiskWriteError   ? " (disk full)"
                                : result.error == kDosWriteProtected ? " (read-only)"
                                                                     : "") +
                               " writing into " + options_.inbox;
    return full ? Refuse(c, r, MHD_HTTP_INSUFFICIENT_STORAGE, "the group's inbox is full", nullptr, {}, detail)
                : Refuse(c, r, MHD_HTTP_INTERNAL_SERVER_ERROR, "the group's inbox cannot take applications now",
                         nullptr, {}, detail);
  }
  count.landed = true;
  const char* slash = std::strrchr(inbox.caller_directory(), '/');
  Log(r.client + " " + Shown(r.method) + " " + Shown(r.path) + ": 201 " +
      (std::holds_alternative<ArtistFormTable>(*form) ? "an artist" : "a board") + " application into " +
      (slash ? slash + 1 : inbox.caller_directory()));
  return Answer(c, MHD_HTTP_CREATED, "{\"received\":true}");
}

}  // namespace

int RunWebServer(const WebServerOptions& options) {
  // The signals that end the server are taken by this thread alone, in
  // sigwait below; every thread started from here on has them blocked.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  Server server(options);
  std::string error;
  door::Inbox inbox;  // checked once at start; each application checks again
  if (!inbox.Open(options.inbox, "w0", error) || !server.LoadPage(error) || !server.Start(error)) {
    Log(error);
    return 1;
  }
  int got = 0;
  while (sigwait(&ending, &got) != 0) {
  }
  Log(std::string("stopping (") + strsignal(got) + ")");
  server.Stop();
  Log("stopped");
  return 0;
}

}  // namespace qbx::serve
