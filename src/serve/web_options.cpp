/*
 * Turns WebServerOptions into the --name=value arguments a server program is started with, and
 * parses those arguments back into the struct. SetListen accepts a listening address only after
 * inet_pton parses its host and ReadCount approves its port. ReadCount parses a bounded decimal
 * number. ServerArguments writes every numeric option plus the listen address and inbox, with page
 * and trust_proxy only when set. ReadServerArguments stops at the first unknown or bad argument
 * and requires both listen and inbox.
 */
#include "serve/web_options.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>

namespace qbx::serve {

std::string SetListen(WebServerOptions& options, std::string_view value) {
  const std::string bad = "--serve-web takes ADDR:PORT (127.0.0.1:8080, [::1]:8080), not '" + std::string(value) + "'";
  // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080"; an unbracketed
  // "::1:8080" leaves "::1:" and fails the IPv4 parse below.
  const size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return bad;
  std::string host(value.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // The host is stored without brackets; ServerArguments adds them back.
    host = host.substr(1, host.size() - 2);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) != 1) return bad;
  } else {
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) != 1) return bad;
  }
  unsigned long port = 0;
  // ReadCount's own message is replaced by the format message; port 0 passes the range check.
  if (!ReadCount("--serve-web", value.substr(colon + 1), 0, 65535, port).empty()) return bad;
  options.host = host;
  options.port = static_cast<uint16_t>(port);
  return {};
}

std::string ReadCount(std::string_view name, std::string_view value, unsigned long least, unsigned long most,
                      unsigned long& out) {
  const std::string text(value);
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  // The first-digit test rejects leading spaces, '+' and '-', which strtoul would accept ("-1"
  // would wrap to a huge value). The *end test rejects trailing text like "80x", and errno catches
  // overflow.
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || n < least || n > most)
    return "option '" + std::string(name) + "' takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(most) + ", not '" + text + "'";
  out = n;
  return {};
}

std::vector<std::string> ServerArguments(const WebServerOptions& o) {
  // Any colon in the stored host marks IPv6, so host "::1" with port 8080 becomes
  // "--listen=[::1]:8080".
  const bool v6 = o.host.find(':') != std::string::npos;
  std::vector<std::string> args = {
      "--listen=" + (v6 ? "[" + o.host + "]" : o.host) + ":" + std::to_string(o.port),
      "--inbox=" + o.inbox,
      "--max-body=" + std::to_string(o.max_body),
      "--per-hour=" + std::to_string(o.per_hour),
      "--connections=" + std::to_string(o.connections),
      "--timeout=" + std::to_string(o.request_seconds),
  };
  if (!o.page.empty()) args.push_back("--page=" + o.page);
  if (o.trust_proxy) args.push_back("--trust-proxy");
  return args;
}

std::string ReadServerArguments(const std::vector<std::string_view>& args, WebServerOptions& o) {
  bool listen = false, inbox = false;
  for (const std::string_view arg : args) {
    const size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    // Only the first '=' splits, so a value may itself contain '='.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
    unsigned long n = 0;
    std::string error;
    if (arg == "--trust-proxy") {
      o.trust_proxy = true;
    } else if (equals == std::string_view::npos) {
      return "unknown argument '" + std::string(arg) + "'";
    } else if (name == "--listen") {
      error = SetListen(o, value);
      listen = error.empty();
    } else if (name == "--inbox") {
      o.inbox = value;
      // An empty --inbox is stored but does not satisfy the requirement at the end.
      inbox = !value.empty();
    } else if (name == "--page") {
      o.page = value;
    } else if (name == "--max-body") {
      // The body limit is capped at 1 << 20, i.e. 1048576 bytes.
      if ((error = ReadCount(name, value, 1, 1 << 20, n)).empty()) o.max_body = n;
    } else if (name == "--per-hour") {
      if ((error = ReadCount(name, value, 0, 1000000, n)).empty()) o.per_hour = static_cast<unsigned>(n);
    } else if (name == "--connections") {
      if ((error = ReadCount(name, value, 1, 10000, n)).empty()) o.connections = static_cast<unsigned>(n);
    } else if (name == "--timeout") {
      if ((error = ReadCount(name, value, 1, 3600, n)).empty()) o.request_seconds = static_cast<unsigned>(n);
    } else {
      return "unknown argument '" + std::string(arg) + "'";
    }
    if (!error.empty()) return error;
  }
  // Options not given keep the struct's defaults.
  if (!listen || !inbox) return "--listen=ADDR:PORT and --inbox=DIR are needed";
  return {};
}

}  // namespace qbx::serve
