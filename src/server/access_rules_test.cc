#include "server/access_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char kReboundRefused[] =
    R"json({"error":"host not allowed: evil.example (serve --allow-host adds names)","ok":false})json";

const AccessPolicy kPolicy{{"workstation", "10.0.0.5", "fe80::1"}, "s3cret", "tovik-token-8782"};

TEST(AccessRulesTest, HostHeaderNames) {
  struct Case {
    const char* host;
    std::optional<std::string> name;
  } cases[] = {
      {"127.0.0.1:8782", "127.0.0.1"},
      {"127.0.0.1", "127.0.0.1"},
      {"LocalHost:80", "localhost"},
      {"localhost.:80", "localhost"},
      {"Work_Station.example", "work_station.example"},
      {"[::1]:8782", "::1"},
      {"[0:0::1]", "::1"},
      {"[FE80::1]:1", "fe80::1"},
      {"", std::nullopt},
      {":8782", std::nullopt},
      {"a:b", std::nullopt},
      {"a:123456", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"a:1:2", std::nullopt},
      {"::1", std::nullopt},  // IPv6 only in brackets
      {"[::1", std::nullopt},
      {"[::1]x", std::nullopt},
      {"[127.0.0.1]", std::nullopt},
      {"[name]", std::nullopt},
      {"a b", std::nullopt},
      {"a/b", std::nullopt},
      {"a@b", std::nullopt},
      {".", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host_header_name(c.host), c.name) << c.host;
}

TEST(AccessRulesTest, OptionHostNames) {
  struct Case {
    const char* name;
    std::optional<std::string> normal;
  } cases[] = {
      {"My.Example", "my.example"},
      {"::1", "::1"},
      {"[::1]", "::1"},
      {"10.0.0.5", "10.0.0.5"},
      {"my.example:80", std::nullopt},
      {"", std::nullopt},
      {"a b", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_host_name(c.name), c.normal) << c.name;
}

TEST(AccessRulesTest, AllowedHostsAreLocalOrListed) {
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"localhost", true},
      {"127.0.0.1", true},
      {"127.8.9.10", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"workstation", true},
      {"10.0.0.5", true},
      {"fe80::1", true},
      {"evil.example", false},
      {"localhost.evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"0.0.0.0", false},
      {"10.0.0.6", false},
      {"workstation2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_host(c.name, kPolicy), c.allowed) << c.name;
}

TEST(AccessRulesTest, LoopbackAddresses) {
  struct Case {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},     {"127.255.255.254", true}, {"::1", true},          {"::ffff:127.0.0.2", true},
      {"128.0.0.1", false},    {"10.0.0.1", false},       {"::2", false},         {"::ffff:10.0.0.1", false},
      {"localhost", false},    {"127.1", false},          {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_loopback_address(c.address), c.loopback) << c.address;
}

TEST(AccessRulesTest, TargetWithoutToken) {
  struct Case {
    const char* target;
    const char* clean;
  } cases[] = {
      {"/", "/"},
      {"/?token=abc", "/"},
      {"/?mpn=X&token=abc", "/?mpn=X"},
      {"/?token=abc&mpn=X", "/?mpn=X"},
      {"/?token=1&token=2", "/"},
      {"/?token", "/"},
      {"/?tokens=1", "/?tokens=1"},
      {"/?a=1&&token=2&b", "/?a=1&b"},
      {"/embed?token=abc", "/embed"},
  };
  for (const Case& c : cases) EXPECT_EQ(target_without_token(c.target), c.clean) << c.target;
}

struct VerdictCase {
  const char* what;
  RequestHead head;
  int status;  // 0: served
  const char* body;
};

RequestHead head(const char* method, const char* target, bool trusted) {
  return {.method = method, .target = target, .host = "127.0.0.1:8782", .origin = std::nullopt, .cookie = "",
          .accept = "*/*", .trusted_peer = trusted};
}

RequestHead with(RequestHead h, void (*change)(RequestHead&)) {
  change(h);
  return h;
}

void expect_verdict(const VerdictCase& c, const AccessPolicy& policy) {
  AccessVerdict verdict = check_access(c.head, policy);
  if (c.status == 0) {
    EXPECT_TRUE(verdict.serve) << c.what << ": " << verdict.reply.body;
    return;
  }
  EXPECT_FALSE(verdict.serve) << c.what;
  EXPECT_EQ(verdict.reply.status, c.status) << c.what;
  EXPECT_EQ(verdict.reply.content_type, "application/json") << c.what;
  EXPECT_EQ(verdict.reply.body, c.body) << c.what;
  if (c.status != 303) {
    EXPECT_TRUE(verdict.headers.empty()) << c.what;
  }
}

TEST(AccessRulesTest, HostAndOriginComeFirst) {
  const VerdictCase cases[] = {
      {"no Host", with(head("GET", "/state", true), [](RequestHead& h) { h.host = std::nullopt; }), 403,
       R"({"error":"Host header missing","ok":false})"},
      {"rebound name", with(head("POST", "/eval", true), [](RequestHead& h) {
         h.host = "evil.example:8782";
         h.origin = "http://evil.example:8782";
       }),
       403, kReboundRefused},
      {"malformed Host", with(head("GET", "/", true), [](RequestHead& h) { h.host = "a b"; }), 403,
       R"({"error":"malformed Host header","ok":false})"},
      {"other site", with(head("POST", "/eval", true), [](RequestHead& h) { h.origin = "http://evil.example"; }),
       403, R"({"error":"cross-origin request refused","ok":false})"},
      {"own page", with(head("POST", "/eval", true), [](RequestHead& h) { h.origin = "http://127.0.0.1:8782"; }),
       0, ""},
      {"listed name", with(head("GET", "/", true), [](RequestHead& h) { h.host = "Workstation:9000"; }), 0, ""},
      // A remote peer that is refused its Host hears nothing about the token.
      {"remote, rebound", with(head("GET", "/state?token=s3cret", false), [](RequestHead& h) {
         h.host = "evil.example";
       }),
       403, kReboundRefused},
  };
  for (const VerdictCase& c : cases) expect_verdict(c, kPolicy);
}

TEST(AccessRulesTest, RemotePeersNeedTheToken) {
  auto html = [](RequestHead& h) { h.accept = "text/html,application/xhtml+xml,*/*;q=0.8"; };
  const VerdictCase cases[] = {
      {"loopback", head("POST", "/eval", true), 0, ""},
      {"loopback, wrong token", head("GET", "/state?token=guess", true), 0, ""},
      {"remote, none", head("GET", "/state", false), 401,
       R"({"error":"token required: open the address with ?token= that serve printed","ok":false})"},
      {"remote, query", head("POST", "/eval?token=s3cret", false), 0, ""},
      {"remote, query, not a browser", head("GET", "/state?token=s3cret", false), 0, ""},
      {"remote, wrong query", head("GET", "/state?token=s3cre", false), 403,
       R"({"error":"wrong token","ok":false})"},
      {"remote, empty query", head("GET", "/state?token=", false), 403, R"({"error":"wrong token","ok":false})"},
      {"remote, cookie", with(head("GET", "/state", false), [](RequestHead& h) {
         h.cookie = "a=1; tovik-token-8782=s3cret";
       }),
       0, ""},
      {"remote, wrong cookie", with(head("GET", "/state", false), [](RequestHead& h) {
         h.cookie = "tovik-token-8782=x";
       }),
       403, R"({"error":"wrong token","ok":false})"},
      {"remote, another port's cookie", with(head("GET", "/state", false), [](RequestHead& h) {
         h.cookie = "tovik-token-8783=s3cret";
       }),
       401, R"({"error":"token required: open the address with ?token= that serve printed","ok":false})"},
      {"remote, browser opens the page", with(head("GET", "/?mpn=X&token=s3cret", false), html), 303,
       R"({"ok":true})"},
      {"remote, browser, wrong token", with(head("GET", "/?token=x", false), html), 403,
       R"({"error":"wrong token","ok":false})"},
      {"loopback, browser opens the page", with(head("GET", "/?token=s3cret", true), html), 303, R"({"ok":true})"},
  };
  for (const VerdictCase& c : cases) expect_verdict(c, kPolicy);
}

TEST(AccessRulesTest, BrowserKeepsTheTokenInACookie) {
  RequestHead h = head("GET", "/?mpn=X&token=s3cret", false);
  h.accept = "text/html";
  AccessVerdict verdict = check_access(h, kPolicy);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(verdict.headers, (Headers{{"Location", "/?mpn=X"},
                                      {"Set-Cookie", "tovik-token-8782=s3cret; Path=/; HttpOnly; SameSite=Strict"}}));
}

TEST(AccessRulesTest, NoTokenServesEveryAllowedHost) {
  AccessPolicy open = kPolicy;
  open.token.clear();
  const VerdictCase cases[] = {
      {"remote", head("POST", "/eval", false), 0, ""},
      {"remote browser with a token", with(head("GET", "/?token=x", false), [](RequestHead& h) {
         h.accept = "text/html";
       }),
       0, ""},
      {"rebound name", with(head("GET", "/", false), [](RequestHead& h) { h.host = "evil.example"; }), 403,
       kReboundRefused},
  };
  for (const VerdictCase& c : cases) expect_verdict(c, open);
}

}  // namespace
