#include "server/access_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "server/request_rules.h"

namespace {

constexpr std::string_view kTokenParameter = "token";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

std::optional<std::string> plain_name(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char)) return std::nullopt;
  if (auto address = canonical_address(name)) return address;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  return lower;
}

std::optional<std::string> ipv6_name(std::string_view inside_brackets) {
  std::optional<std::string> address = canonical_address(inside_brackets);
  if (!address || address->find(':') == std::string::npos) return std::nullopt;
  return address;
}

// Compares in time that depends only on the lengths, so that the answer
// times do not tell how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// Calls `visit(part)` for each part of `text` between `separator`s.
template <typename Visit>
void for_each_part(std::string_view text, char separator, Visit visit) {
  while (!text.empty()) {
    size_t end = std::min(text.find(separator), text.size());
    visit(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// Calls `visit(name, value)` for each "name=value" part of `text`; blanks
// before the name are skipped, and a part without "=" has an empty value.
template <typename Visit>
void for_each_pair(std::string_view text, char separator, Visit visit) {
  for_each_part(text, separator, [&](std::string_view part) {
    while (part.starts_with(' ')) part.remove_prefix(1);
    size_t equals = part.find('=');
    if (equals == std::string_view::npos) return visit(part, std::string_view{});
    visit(part.substr(0, equals), part.substr(equals + 1));
  });
}

bool is_token_parameter(std::string_view part) {
  return part.starts_with(kTokenParameter) &&
         (part.size() == kTokenParameter.size() || part[kTokenParameter.size()] == '=');
}

std::optional<std::string_view> query_token(std::string_view target) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::optional<std::string_view> token;
  for_each_pair(target.substr(question + 1), '&', [&](std::string_view name, std::string_view value) {
    if (name == kTokenParameter && !token) token = value;
  });
  return token;
}

std::optional<std::string_view> cookie_token(std::string_view cookie, std::string_view cookie_name) {
  std::optional<std::string_view> token;
  for_each_pair(cookie, ';', [&](std::string_view name, std::string_view value) {
    if (name == cookie_name && !token) token = value;
  });
  return token;
}

AccessVerdict serve() { return {.serve = true, .reply = {}, .headers = {}}; }

AccessVerdict refuse(Reply reply) { return {.serve = false, .reply = std::move(reply), .headers = {}}; }

AccessVerdict store_token_and_redirect(std::string_view target, const AccessPolicy& policy) {
  AccessVerdict verdict = refuse({303, kJsonType, R"({"ok":true})"});
  verdict.headers = {
      {"Location", target_without_token(target)},
      {"Set-Cookie", policy.cookie_name + "=" + policy.token + "; Path=/; HttpOnly; SameSite=Strict"},
  };
  return verdict;
}

std::optional<AccessVerdict> check_host(const RequestHead& head, const AccessPolicy& policy) {
  if (!head.host) return refuse(error_reply(403, "Host header missing"));
  std::optional<std::string> name = host_header_name(*head.host);
  if (!name) return refuse(error_reply(403, "malformed Host header"));
  if (!is_allowed_host(*name, policy)) {
    return refuse(error_reply(403, "host not allowed: " + *name + " (serve --allow-host adds names)"));
  }
  if (head.origin && !is_same_origin(*head.origin, *head.host)) return refuse(cross_origin_reply());
  return std::nullopt;
}

bool is_browser_navigation(const RequestHead& head) {
  return head.method == "GET" && head.accept.find("text/html") != std::string_view::npos;
}

AccessVerdict check_token(const RequestHead& head, const AccessPolicy& policy) {
  if (policy.token.empty()) return serve();
  if (std::optional<std::string_view> given = query_token(head.target)) {
    bool right = same_secret(*given, policy.token);
    if (right && is_browser_navigation(head)) return store_token_and_redirect(head.target, policy);
    if (right || head.trusted_peer) return serve();
    return refuse(error_reply(403, "wrong token"));
  }
  if (head.trusted_peer) return serve();
  if (std::optional<std::string_view> kept = cookie_token(head.cookie, policy.cookie_name)) {
    if (same_secret(*kept, policy.token)) return serve();
    return refuse(error_reply(403, "wrong token"));
  }
  return refuse(error_reply(401, "token required: open the address with ?token= that serve printed"));
}

}  // namespace

AccessVerdict check_access(const RequestHead& head, const AccessPolicy& policy) {
  if (std::optional<AccessVerdict> refused = check_host(head, policy)) return std::move(*refused);
  return check_token(head, policy);
}

std::optional<std::string> host_header_name(std::string_view host) {
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.starts_with(':') && is_port(rest.substr(1)))) return std::nullopt;
    return ipv6_name(host.substr(1, close - 1));
  }
  size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!is_port(host.substr(colon + 1))) return std::nullopt;
    host = host.substr(0, colon);
  }
  return plain_name(host);
}

std::optional<std::string> normalize_host_name(std::string_view name) {
  if (name.starts_with('[') && name.ends_with(']')) return ipv6_name(name.substr(1, name.size() - 2));
  if (name.find(':') != std::string_view::npos) return ipv6_name(name);
  return plain_name(name);
}

bool is_allowed_host(std::string_view name, const AccessPolicy& policy) {
  if (name == "localhost" || is_loopback_address(name)) return true;
  return std::find(policy.host_names.begin(), policy.host_names.end(), name) != policy.host_names.end();
}

bool is_loopback_address(std::string_view address) {
  std::string text(address);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return bytes[0] == 127;
  if (inet_pton(AF_INET6, text.c_str(), bytes) != 1) return false;
  static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kLoopback, 16) == 0) return true;
  return std::memcmp(bytes, kMappedPrefix, 12) == 0 && bytes[12] == 127;
}

std::optional<std::string> canonical_address(std::string_view address) {
  std::string text(address);
  unsigned char bytes[16];
  char out[INET6_ADDRSTRLEN];
  for (int family : {AF_INET, AF_INET6}) {
    if (inet_pton(family, text.c_str(), bytes) == 1 && inet_ntop(family, bytes, out, sizeof out)) return out;
  }
  return std::nullopt;
}

std::string target_without_token(std::string_view target) {
  size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string clean(target.substr(0, question));
  char separator = '?';
  for_each_part(target.substr(question + 1), '&', [&](std::string_view part) {
    if (part.empty() || is_token_parameter(part)) return;
    clean += separator;
    clean += part;
    separator = '&';
  });
  return clean;
}
