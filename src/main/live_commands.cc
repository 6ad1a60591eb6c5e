// The two commands of the live app: `serve` runs the server (after loading
// the --file footprint as its session), `ui` drives the page it serves.
#include "main/commands.h"

#include "server/access_rules.h"
#include "server/http_server.h"
#include "server/session.h"
#include "server/ui_client.h"

Status run_serve(const ServeArgs& args) {
  if (args.file) RETURN_IF_ERROR(preload_session(*args.file));
  LiveServerOptions options;
  options.port = args.port;
  options.require_token = !args.no_token;
  for (const std::string& name : args.allow_hosts) options.allowed_hosts.push_back(*normalize_host_name(name));
  return run_live_server(options);
}

// Without --port, `ui` asks its own default first and then the port `serve`
// listens on by default, so it finds a server started without options.
Status run_ui(const UiArgs& args) {
  std::vector<uint16_t> ports = {args.port};
  if (!args.port_given && args.port != ServeArgs{}.port) ports.push_back(ServeArgs{}.port);
  return run_ui_command(args.action, args.args, ports);
}
