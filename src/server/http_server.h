// The live app server: listens on all IPv4 interfaces, reads requests on a
// network thread and hands each complete request to the thread
// that called run_live_server, which routes them one at a time in arrival
// order. Who may send requests is decided on their header (access_rules.h);
// how many connections stay open, by connection_table.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

struct LiveServerOptions {
  uint16_t port = 8782;  // 0 picks a free port
  // Host names (or addresses) besides this machine's own that a browser may
  // use to reach the server, in the form normalize_host_name gives.
  std::vector<std::string> allowed_hosts;
  // Whether peers that are not on the loopback interface need the token.
  bool require_token = true;
};

// Starts the server, writes the start-up line
// "[tovik-footprint] serving on http://127.0.0.1:{port}" to standard error
// and, when a token is required, a second line with the address and token
// for other machines; announces the port to the container host, and serves
// until a POST to "/shutdown" has been answered or SIGTERM or SIGINT
// arrives (the request being answered then still gets its reply). Then
// withdraws the announcement and returns success.
// Fails with "bind {port}: {reason}" when it cannot listen; nothing has been
// printed or announced then.
// REQUIRES: called at most once per process.
Status run_live_server(const LiveServerOptions& options);
