// What the web server is told: where it listens, where applications go,
// where the page is, and its limits. quilbex-apply reads them from its
// command line and hands them to the server program as arguments of the
// form --name=value (ServerArguments); the server reads them back
// (ReadServerArguments). Plain C++: the terminal program uses this without
// any HTTP library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::serve {

struct WebServerOptions {
  std::string host;  // an IPv4 or IPv6 address ("0.0.0.0", "::" for every one)
  uint16_t port = 0;
  std::string inbox;
  std::string page;  // the page's directory; "" for where it is installed
  size_t max_body = 16 * 1024;        // bytes of an application's body
  unsigned per_hour = 10;             // applications an hour from one address
  unsigned connections = 64;          // at once
  unsigned request_seconds = 10;      // to send a whole request
  bool trust_proxy = false;           // the client is the last X-Forwarded-For entry
};

// "ADDR:PORT" ("127.0.0.1:8080", "[::1]:8080") into `options`; an error
// text, or "" when it is good.
std::string SetListen(WebServerOptions& options, std::string_view value);
// A whole number from `least` to `most` for the option `name`; an error
// text, or "" when it is good.
std::string ReadCount(std::string_view name, std::string_view value, unsigned long least, unsigned long most,
                      unsigned long& out);

// The server program's arguments for `options`, and back.
std::vector<std::string> ServerArguments(const WebServerOptions& options);
std::string ReadServerArguments(const std::vector<std::string_view>& args, WebServerOptions& options);

}  // namespace qbx::serve
