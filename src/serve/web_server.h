// The web server (quilbex-apply --serve-web): serves the web page's three
// files and takes the applications the page sends, each written into the
// group's inbox as the door writes a caller's, in a directory of its own.
//
// HTTP is GNU libmicrohttpd's: its own request parsing, a pool of threads
// on epoll, a cap on connections and on each one's memory, an idle
// timeout. On top of it the server keeps its own limits, each refusing
// with a status and one line on standard error (never an answer):
//   413  a body over the limit (16 KB)
//   415  a body that is not application/json
//   400  a body that is not an application (malformed, a character code
//        page 437 lacks, an answer longer than its field)
//   429  more applications from one address than the window allows (only
//        those that land count)
//   507  the inbox's disk is full (500 when it cannot be written at all);
//        nothing of the application is left behind
//   404, 405  anything but the page's files and POST /applications
// and a whole request must arrive within the request time (10 s), or the
// connection is closed.
#pragma once

#include "serve/web_options.h"

namespace qbx::serve {

// Runs the server until SIGTERM, SIGINT or SIGHUP; an application being
// written then is finished and answered first. Returns the exit code: 0
// after such a signal, 1 when it cannot start (the reason on standard
// error).
int RunWebServer(const WebServerOptions& options);

}  // namespace qbx::serve
