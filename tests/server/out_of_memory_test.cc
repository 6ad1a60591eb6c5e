// The live server while memory runs out on its own threads. This program
// replaces the global operator new with one that, while armed, fails every
// n-th allocation made on the server's threads (the network thread, the port
// announcement's threads; on the thread that runs the routes, the large
// ones) with std::bad_alloc, as an exhausted heap would. The server runs in this
// process, which must survive: each request is answered (an error reply is
// fine) or its connection closed, none waits for ever, and once memory is
// back the server serves as before and stops cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "server/http_client.h"
#include "server/http_server.h"
#include "server/test_listener.h"

namespace {

std::atomic<uint64_t> fail_every{0};  // 0: no allocation fails
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> failures{0};

enum class Role { kServer, kRouting, kSpared };
// kSpared: the test's own thread. kRouting: the thread that runs the routes,
// on which only allocations of kLarge bytes and more fail: the JSON library
// that the routes use allocates in its destructor, where a failure ends any
// program, and a heap that runs out fails the large requests first anyway.
// kServer: every other thread, the network thread above all.
thread_local Role role = Role::kServer;
constexpr std::size_t kLarge = 4096;

bool should_fail(std::size_t size) {
  uint64_t every = fail_every.load(std::memory_order_relaxed);
  if (every == 0 || role == Role::kSpared || (role == Role::kRouting && size < kLarge)) return false;
  return allocations.fetch_add(1, std::memory_order_relaxed) % every == every - 1;
}

void* allocate(std::size_t size) {
  if (should_fail(size)) {
    failures.fetch_add(1, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr char kFootprint[] =
    "(footprint \"R1\" (layer \"F.Cu\")\n"
    "  (fp_text reference \"REF**\" (at 0 -2) (layer \"F.SilkS\") (effects (font (size 1 1) (thickness 0.15))))\n"
    "  (fp_text value \"R1\" (at 0 2) (layer \"F.Fab\") (effects (font (size 1 1) (thickness 0.15))))\n"
    "  (pad \"1\" smd rect (at -1 0) (size 1 1) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n"
    "  (pad \"2\" smd rect (at 1 0) (size 1 1) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n)\n";

HttpRequest request(uint16_t port, std::string method, std::string target, std::string body = "") {
  HttpRequest r;
  r.method = std::move(method);
  r.port = port;
  r.target = std::move(target);
  r.body = std::move(body);
  if (!r.body.empty()) r.content_type = "application/json";
  r.timeout = std::chrono::seconds(12);
  return r;
}

// A mix that takes every layer: static page, state document, a loaded and
// drawn footprint, a text move, an unknown route, a malformed body.
std::vector<HttpRequest> mixed_requests(uint16_t port) {
  const std::string load = write_json(Json{{"kicadMod", kFootprint}});
  return {
      request(port, "GET", "/"),
      request(port, "GET", "/state"),
      request(port, "POST", "/load", load),
      request(port, "POST", "/text", R"({"reference":{"x":1,"y":2},"value":{"x":0,"y":3}})"),
      request(port, "GET", "/no-such-route"),
      request(port, "POST", "/load", "{\"kicadMod\":"),
  };
}

TEST(OutOfMemory, TheServerAnswersOrClosesEveryRequestAndKeepsServing) {
  role = Role::kSpared;
  setenv("TOVIK_LISTEN_ADDRESS", "127.0.0.1", 1);
  const uint16_t port = closed_port();
  Status served = Error("not stopped");
  LiveServerOptions options;
  options.port = port;
  std::thread server([&] {
    role = Role::kRouting;
    served = run_live_server(options);
  });

  bool up = false;
  for (int i = 0; i < 200 && !up; ++i) {
    up = send_http_request(request(port, "GET", "/state")).ok();
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(up) << "the server did not start";

  std::map<std::string, int> outcomes;  // status or the client's error
  for (uint64_t every : {2, 3, 4, 5, 7, 11, 17, 37, 73, 150, 400}) {
    fail_every = every;
    for (int round = 0; round < 8; ++round) {
      for (const HttpRequest& r : mixed_requests(port)) {
        Result<HttpResponse> response = send_http_request(r);
        if (!response.ok()) {
          // Closed is fine; waiting out the deadline is not.
          EXPECT_EQ(response.error().message().find("timeout"), std::string::npos)
              << r.method << " " << r.target << " (every " << every << "): " << response.error().message();
          ++outcomes[response.error().message()];
          continue;
        }
        ++outcomes[std::to_string(response->status)];
        if (response->status == 503) {
          EXPECT_EQ(response->body, R"({"error":"out of memory","ok":false})");
        }
      }
    }
    fail_every = 0;
    // Memory is back: everything works as before.
    for (const HttpRequest& r : mixed_requests(port)) {
      Result<HttpResponse> response = send_http_request(r);
      ASSERT_TRUE(response.ok()) << r.method << " " << r.target << " after every " << every << ": "
                                 << response.error().message();
      EXPECT_EQ(response->status, r.target == "/no-such-route" ? 404u : 200u)
          << r.method << " " << r.target << " after every " << every << ": " << response->body;
    }
    Result<HttpResponse> state = send_http_request(request(port, "GET", "/state"));
    ASSERT_TRUE(state.ok());
    EXPECT_NE(state->body.find(R"("footprintName":"R1")"), std::string::npos) << state->body.substr(0, 300);
  }
  std::string seen;
  for (const auto& [outcome, count] : outcomes) seen += outcome + " x" + std::to_string(count) + "; ";
  std::cout << "outcomes: " << seen << failures.load() << " allocations failed\n";
  EXPECT_GT(failures.load(), 100u) << seen;
  EXPECT_GT(outcomes["503"], 0) << "no request was told that memory ran out: " << seen;

  Result<HttpResponse> stop = send_http_request(request(port, "POST", "/shutdown"));
  ASSERT_TRUE(stop.ok()) << stop.error().message();
  EXPECT_EQ(stop->status, 200u);
  server.join();
  EXPECT_TRUE(served.ok()) << served.error().message();
}

}  // namespace
