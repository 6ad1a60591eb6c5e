#include "server/http_connection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/request_rules.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A request's header, and the wait for it on a kept-alive connection, must
// take no longer than this in all. The page polls every 400 ms, so an idle
// connection of the page never reaches it.
constexpr std::chrono::seconds kHeaderTime{5};
// While a body arrives the client may not fall silent for longer than this...
constexpr std::chrono::seconds kBodySilence{5};
// ...and the whole body must arrive within kBodyTime plus kBodyTimePerMiB for
// each MiB it announces (58 s at the 32 MiB limit); a body of unknown length
// gets the time of the largest one.
constexpr std::chrono::seconds kBodyTime{10};
constexpr std::chrono::milliseconds kBodyTimePerMiB{1500};
// A client that stops reading its reply is dropped after this.
constexpr std::chrono::seconds kWriteTimeout{30};
// How long a connection closed by the server still swallows what the client sends.
constexpr std::chrono::seconds kLingerTime{2};

using Headers = std::vector<std::pair<std::string, std::string>>;

// REQUIRES: length <= kMaxRequestBodyBytes
Clock::duration body_time(uint64_t length) {
  return kBodyTime + kBodyTimePerMiB * length / (1 << 20);
}

std::optional<std::string_view> header(const http::request<http::string_body>& request, http::field field) {
  auto it = request.find(field);
  if (it == request.end()) return std::nullopt;
  return it->value();
}

}  // namespace

// Every member runs on the network thread; the serving thread reaches a
// connection only by posting a reply there. Each completion handler runs its step
// through guarded(), so that nothing it throws (std::bad_alloc above all)
// leaves the connection; each step starts at most one operation, as its last
// action, so a step that threw has nothing left pending.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(ServerSocket socket, std::shared_ptr<ServerShared> shared, uint64_t id, bool trusted)
      : stream_(std::move(socket)), shared_(std::move(shared)), id_(id), trusted_(trusted) {}
  ~Connection() { shared_->closed(id_); }

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->guarded([&] { self->read_header(); }); });
  }

  // Closes the connection from any thread.
  void close_soon() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

 private:
  template <typename Step>
  void guarded(Step&& step) noexcept {
    try {
      step();
    } catch (...) {
      fail();
    }
  }

  // The last word after a step threw: the request's error reply when one can
  // still be made and sent (503 when memory ran out), else just the close.
  void fail() noexcept {
    try {
      shared_->table.waiting(id_);
      return send(exception_reply(), /*close_after=*/true);
    } catch (...) {
      close();
    }
  }

  void read_header() {
    parser_.emplace();
    parser_->body_limit(kMaxRequestBodyBytes);
    stream_.expires_after(kHeaderTime);
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->guarded([&] { self->on_header(ec); });
    });
  }

  void on_header(beast::error_code ec) {
    if (ec) return on_read_error(ec);
    auto& request = parser_->get();
    method_ = std::string(request.method_string());
    version_ = request.version();
    AccessVerdict verdict = check_access(head_of(request), shared_->access);
    // Refused on the header alone: the body is never read, only discarded.
    if (!verdict.serve) return send(std::move(verdict.reply), /*close_after=*/true, std::move(verdict.headers));
    auto length = parser_->content_length();
    if (length && *length > kMaxRequestBodyBytes) return send(body_too_large_reply(), /*close_after=*/true);
    // The body's room is taken here, where running out of memory still gets
    // a reply; the parser then finds it already there.
    if (length) request.body().reserve(*length);
    body_deadline_ = Clock::now() + body_time(length ? *length : kMaxRequestBodyBytes);
    if (beast::iequals(request[http::field::expect], "100-continue")) return send_continue();
    read_body();
  }

  RequestHead head_of(const http::request<http::string_body>& request) const {
    return {
        .method = request.method_string(),
        .target = request.target(),
        .host = header(request, http::field::host),
        .origin = header(request, http::field::origin),
        .cookie = request[http::field::cookie],
        .accept = request[http::field::accept],
        .trusted_peer = trusted_,
    };
  }

  void send_continue() {
    continue_response_.version(version_);
    continue_response_.result(http::status::continue_);
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, continue_response_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->guarded([&] { self->read_body(); });
    });
  }

  void read_body() {
    if (parser_->is_done()) return on_request(/*cut_short=*/false);
    stream_.expires_at(std::min(Clock::now() + kBodySilence, body_deadline_));
    http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->guarded([&] { ec ? self->on_read_error(ec) : self->read_body(); });
    });
  }

  void on_read_error(beast::error_code ec) {
    if (ec == http::error::body_limit) return send(body_too_large_reply(), true);
    // The client stopped sending in the middle of the body: the part that
    // arrived is the body. Its reply is the last one on this connection.
    if (ec == http::error::partial_message && parser_->is_header_done()) return on_request(/*cut_short=*/true);
    // Bytes that are no HTTP request get a reply; a closed, reset or silent
    // connection (time-out) is just closed.
    if (ec.category() == beast::error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message) {
      method_.clear();
      version_ = 11;
      return send(bad_request_reply(), true);
    }
    close();
  }

  void on_request(bool cut_short) {
    auto& request = parser_->get();
    close_after_reply_ = cut_short || !request.keep_alive();
    Job job;
    job.method = method_;
    job.path = std::string(request_path(request.target()));
    job.body = request_body_text(method_, std::move(request.body()));
    job.respond = [self = shared_from_this()](Reply reply) {
      // Counts the reply as in flight until the last handler holding it is
      // gone: written, failed or dropped.
      auto ticket = std::make_shared<ReplyCounter::Ticket>(self->shared_->replies);
      net::post(self->stream_.get_executor(), [self, ticket, reply = std::move(reply)]() mutable {
        self->guarded([&] {
          self->shared_->table.waiting(self->id_);
          self->send(std::move(reply), self->close_after_reply_, {}, std::move(ticket));
        });
      });
    };
    shared_->table.busy(id_);
    shared_->jobs.push(std::move(job));
  }

  // `ticket`, when given, is held until the write has ended.
  void send(Reply reply, bool close_after, Headers headers = {},
            std::shared_ptr<ReplyCounter::Ticket> ticket = nullptr) {
    response_ = {};
    response_.version(version_);
    response_.result(static_cast<unsigned>(reply.status));
    response_.set(http::field::content_type, reply.content_type);
    for (auto& [name, value] : headers) response_.set(name, value);
    response_.keep_alive(!close_after);
    // A reply to HEAD announces the length of the body it does not carry.
    size_t length = reply.body.size();
    if (method_ != "HEAD") response_.body() = std::move(reply.body);
    response_.content_length(length);
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), close_after, ticket = std::move(ticket)](beast::error_code ec,
                                                                                         size_t) mutable {
                        ticket.reset();
                        if (ec) return self->close();
                        self->guarded([&] { close_after ? self->linger_close() : self->read_header(); });
                      });
  }

  // Closes after a reply that may have left request bytes unread (a refused
  // body). Closing at once would make the kernel reset the connection and
  // the client could lose the reply; so stop sending, then read and discard
  // until the client closes too or kLingerTime has passed.
  void linger_close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    discard_rest();
  }

  void discard_rest() {
    stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->guarded([&] { self->discard_rest(); });
    });
  }

  void close() noexcept {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Cancelling the stream's timer can throw in principle; the socket closes
    // with the connection in any case.
    try {
      stream_.cancel();
      stream_.close();
    } catch (...) {
    }
  }

  beast::basic_stream<tcp, ServerExecutor, beast::unlimited_rate_policy> stream_;
  std::shared_ptr<ServerShared> shared_;
  const uint64_t id_;
  const bool trusted_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::empty_body> continue_response_;
  http::response<http::string_body> response_;
  std::array<char, 4096> discard_;
  std::string method_;
  unsigned version_ = 11;
  bool close_after_reply_ = false;
  Clock::time_point body_deadline_;
};

void ServerShared::open(ServerSocket socket, const std::string& peer, bool trusted) {
  ConnectionTable::Admission admission = table.admit(peer, trusted);
  if (admission.displaced) {
    std::shared_ptr<Connection> displaced;
    {
      std::lock_guard lock(mutex_);
      auto it = open_.find(*admission.displaced);
      if (it != open_.end()) displaced = it->second.lock();
    }
    try {
      if (displaced) displaced->close_soon();
    } catch (...) {
      // No memory to ask it: its own deadline closes it.
    }
  }
  if (!admission.id) {
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  std::shared_ptr<Connection> connection;
  try {
    connection = std::make_shared<Connection>(std::move(socket), shared_from_this(), *admission.id, trusted);
  } catch (...) {
    // No connection holds the place; give it back (the socket closed as it unwound).
    table.forget(*admission.id);
    throw;
  }
  // From here on the connection gives its place back when it ends.
  {
    std::lock_guard lock(mutex_);
    open_[*admission.id] = connection;
  }
  connection->start();
}

void ServerShared::closed(uint64_t id) {
  table.forget(id);
  std::lock_guard lock(mutex_);
  open_.erase(id);
}
