#include "server/http_server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "base/file_io.h"
#include "server/access_rules.h"
#include "server/eval_bridge.h"
#include "server/http_connection.h"
#include "server/machine_identity.h"
#include "server/port_registration.h"
#include "server/reply.h"
#include "server/router.h"

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// How long stopping waits for the replies already handed out to leave.
constexpr std::chrono::milliseconds kLastRepliesWait{1000};
// Connections open at once: far more than a few pages and agents need, and
// below the descriptor limit by kReservedDescriptors, which are left for the
// files and programs that the routes open.
constexpr size_t kMaxConnections = 512;
constexpr size_t kReservedDescriptors = 64;
constexpr size_t kMaxConnectionsPerRemotePeer = 32;
// 128 bits of the kernel's randomness.
constexpr size_t kTokenBytes = 16;

// All IPv4 interfaces, so that a container host can forward the port. The
// test suites narrow this to the loopback address through
// TOVIK_LISTEN_ADDRESS, so that no test server is reachable from elsewhere.
net::ip::address_v4 listen_address() {
  const char* wanted = std::getenv("TOVIK_LISTEN_ADDRESS");
  if (wanted == nullptr || *wanted == '\0') return net::ip::address_v4::any();
  boost::system::error_code ec;
  net::ip::address_v4 address = net::ip::make_address_v4(wanted, ec);
  return ec ? net::ip::address_v4::any() : address;
}

// Loopback addresses that the server treats as other machines' (comma-
// separated in TOVIK_TREAT_AS_REMOTE). It can only take trust away; the
// black-box tests use it to speak as a remote peer without leaving the
// machine.
std::vector<std::string> loopback_treated_as_remote() {
  std::vector<std::string> addresses;
  const char* list = std::getenv("TOVIK_TREAT_AS_REMOTE");
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    size_t comma = std::min(rest.find(','), rest.size());
    if (auto address = canonical_address(rest.substr(0, comma))) addresses.push_back(*address);
    rest.remove_prefix(std::min(comma + 1, rest.size()));
  }
  return addresses;
}

ConnectionTable::Limits connection_limits() {
  size_t limit = kMaxConnections;
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
    size_t usable = descriptors.rlim_cur > 2 * kReservedDescriptors ? descriptors.rlim_cur - kReservedDescriptors
                                                                      : descriptors.rlim_cur / 2;
    limit = std::clamp<size_t>(usable, 1, kMaxConnections);
  }
  return {limit, std::min(limit, kMaxConnectionsPerRemotePeer)};
}

Result<AccessPolicy> access_policy(const LiveServerOptions& options, uint16_t port) {
  AccessPolicy policy;
  policy.host_names = machine_names();
  for (std::string& address : machine_addresses()) policy.host_names.push_back(std::move(address));
  for (const std::string& name : options.allowed_hosts) policy.host_names.push_back(name);
  policy.cookie_name = "tovik-token-" + std::to_string(port);
  if (options.require_token) {
    Result<std::string> token = random_hex(kTokenBytes);
    if (!token.ok()) return std::move(token).error().context("making the access token");
    policy.token = std::move(token).value();
  }
  return policy;
}

// The address another machine would use: the one listened on, else the
// machine's first address that is not loopback, else its name.
std::string network_host(const net::ip::address_v4& listening) {
  if (!listening.is_unspecified()) return listening.to_string();
  for (const std::string& address : machine_addresses()) {
    if (address.find(':') == std::string::npos && !is_loopback_address(address)) return address;
  }
  std::vector<std::string> names = machine_names();
  return names.empty() ? "127.0.0.1" : names.front();
}

class Listener {
 public:
  explicit Listener(net::io_context& io)
      : io_(io), acceptor_(io.get_executor()), retry_(io.get_executor()), treated_as_remote_(loopback_treated_as_remote()) {}

  // Opens the listening socket; the error of the first step that failed.
  boost::system::error_code listen(const net::ip::address_v4& address, uint16_t port) {
    boost::system::error_code ec;
    tcp::endpoint endpoint(address, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    return ec;
  }

  uint16_t port() const {
    boost::system::error_code ec;
    return acceptor_.local_endpoint(ec).port();
  }

  // Accepts connections for `shared` until the io_context stops.
  void start(std::shared_ptr<ServerShared> shared) {
    shared_ = std::move(shared);
    std::lock_guard lock(mutex_);
    accept();
  }

  // Starts accepting again when no handler of the loop exists any more: a
  // step of it threw (no memory to start the next accept or the retry's
  // wait, or inside the network library before the handler ran) and the
  // network thread caught it. May throw the same way.
  void resume() {
    std::lock_guard lock(mutex_);
    if (*handlers_ == 0 && acceptor_.is_open()) accept();
  }

 private:
  // Held by each handler of the accept loop, so that the loop counts as
  // alive from the moment a handler is made until it is destroyed, run or
  // not. The count is shared: a handler still pending when the server stops
  // is destroyed with the io_context, after the listener.
  class Alive {
   public:
    explicit Alive(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) { ++*count_; }
    Alive(Alive&& other) noexcept = default;
    ~Alive() {
      if (count_) --*count_;
    }
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;
    Alive& operator=(Alive&&) = delete;

   private:
    std::shared_ptr<std::atomic<int>> count_;
  };

  // The acceptor and the retry timer are touched under mutex_ only, by the
  // loop's handlers and by resume(). REQUIRES: mutex_ held.
  void accept() {
    acceptor_.async_accept(io_.get_executor(), [this, alive = Alive(handlers_)](boost::system::error_code ec,
                                                                                    ServerSocket socket) {
      std::lock_guard lock(mutex_);
      on_accept(ec, std::move(socket));
    });
  }

  // REQUIRES: mutex_ held.
  void on_accept(boost::system::error_code ec, ServerSocket socket) {
    if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
      try {
        open(std::move(socket));
      } catch (...) {
        // This newcomer is lost (no memory for it); its socket is closed.
      }
      return accept();
    }
    // Out of descriptors and the like: try again shortly instead of spinning.
    retry_.expires_after(std::chrono::milliseconds(50));
    retry_.async_wait([this, alive = Alive(handlers_)](boost::system::error_code ec) {
      std::lock_guard lock(mutex_);
      if (ec != net::error::operation_aborted) accept();
    });
  }

  void open(ServerSocket socket) {
    boost::system::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = canonical_address(peer.address().to_string()).value_or("");
    bool trusted = is_loopback_address(address) &&
                   std::find(treated_as_remote_.begin(), treated_as_remote_.end(), address) == treated_as_remote_.end();
    shared_->open(std::move(socket), address, trusted);
  }

  net::io_context& io_;
  net::basic_socket_acceptor<tcp, ServerExecutor> acceptor_;
  net::basic_waitable_timer<std::chrono::steady_clock, net::wait_traits<std::chrono::steady_clock>, ServerExecutor>
      retry_;
  std::shared_ptr<ServerShared> shared_;
  const std::vector<std::string> treated_as_remote_;
  std::mutex mutex_;
  const std::shared_ptr<std::atomic<int>> handlers_ = std::make_shared<std::atomic<int>>(0);
};

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// Blocks SIGTERM and SIGINT in the calling thread, and so in the threads it
// starts, for the guard's life. Only the network thread unblocks them: a
// signal then never interrupts a route handler's system calls (programs that
// delivery runs start with no signal blocked).
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  static void unblock_in_this_thread() {
    sigset_t set = stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }

 private:
  sigset_t saved_;
};

// Answers one request. A route that throws gets the exception's reply; when
// not even that can be made or handed over (memory is short), the job is
// dropped, and with it its connection.
void serve(Job& job) noexcept {
  try {
    Reply reply;
    try {
      reply = route_request(job.method, job.path, job.body);
    } catch (...) {
      reply = exception_reply();
    }
    job.respond(std::move(reply));
  } catch (...) {
  }
}

// Runs the request loop until a POST "/shutdown" has been answered or the
// queue is stopped (by a signal).
void serve_requests(JobQueue& jobs) {
  while (std::optional<Job> job = jobs.pop()) {
    serve(*job);
    if (job->method == "POST" && job->path == "/shutdown") return;
  }
}

// How long a network thread waits before it tries again to restart the
// accept loop when memory is still short.
constexpr std::chrono::milliseconds kResumeRetry{10};

// Runs the network's handlers until the io_context stops. Whatever a handler
// throws (out of memory inside the network library, say) ends only that
// handler and its connection; the thread carries on, and the accept loop is
// restarted if it was the one that threw.
void run_network(net::io_context& io, Listener& listener) noexcept {
  for (;;) {
    try {
      io.run();
      return;
    } catch (...) {
    }
    while (!io.stopped()) {
      try {
        listener.resume();
        break;
      } catch (...) {
        std::this_thread::sleep_for(kResumeRetry);
      }
    }
  }
}

// Written at once, so that a reader that waits for the first line has both.
void print_start_up(uint16_t port, const net::ip::address_v4& listening, const AccessPolicy& access) {
  std::string lines = "[tovik-footprint] serving on http://127.0.0.1:" + std::to_string(port) + "\n";
  if (!access.token.empty()) {
    lines += "[tovik-footprint] from another machine: http://" + network_host(listening) + ":" +
             std::to_string(port) + "/?token=" + access.token + "\n";
  }
  (void)write_all(STDERR_FILENO, lines);
}

}  // namespace

Status run_live_server(const LiveServerOptions& options) {
  reset_eval_results_and_console();
  // Declared before everything that holds sockets, so it is destroyed last.
  // One network thread runs it (see ServerExecutor).
  net::io_context io{1};
  // Caught from before the start-up line until the server has stopped, so
  // that a signal never kills it halfway.
  net::signal_set signals(io, SIGTERM, SIGINT);
  // Released before `signals`, so that a signal still pending then finds the
  // handler that ignores it.
  StopSignalsBlocked blocked;
  Listener listener(io);
  net::ip::address_v4 listening = listen_address();
  if (boost::system::error_code ec = listener.listen(listening, options.port)) {
    return Error("bind " + std::to_string(options.port) + ": " + ec.message());
  }
  uint16_t bound_port = listener.port();
  Result<AccessPolicy> access = access_policy(options, bound_port);
  if (!access.ok()) return std::move(access).error();
  auto shared = std::make_shared<ServerShared>(std::move(access).value(), connection_limits());
  signals.async_wait([shared](boost::system::error_code ec, int) {
    if (!ec) shared->jobs.stop();
  });
  listener.start(shared);
  std::thread network;
  try {
    network = std::thread([&io, &listener] {
      StopSignalsBlocked::unblock_in_this_thread();
      run_network(io, listener);
    });
  } catch (const std::system_error& e) {
    return Error(std::string("starting the network thread: ") + e.what());
  }
  // Stopping the network thread ends every connection; the listening socket
  // closes with `listener`.
  auto stop_network = [&] {
    io.stop();
    network.join();
  };
  try {
    print_start_up(bound_port, listening, shared->access);
  } catch (...) {
    stop_network();
    throw;
  }
  try {
    std::thread(register_port, bound_port).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the server is still reachable on this machine.
  }

  serve_requests(shared->jobs);
  shared->replies.wait_until_idle(kLastRepliesWait);

  unregister_port(bound_port);
  stop_network();
  shared->jobs.clear();
  return {};
}
