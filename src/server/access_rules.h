// Who may talk to the live server, decided from a request's header alone so
// that a refused client's body is never read:
//  - the Host header must name this machine (localhost, a loopback address,
//    the machine's own names and addresses, or a name the user allowed), so
//    that a web page whose name was made to resolve to this machine cannot
//    talk to it in that name;
//  - an Origin header, when present, must be "http://" and that Host;
//  - a peer that is not on the loopback interface must present the access
//    token, as ?token= on any URL or in the cookie that a browser is given
//    when it opens a URL with the token.
// Kept apart from the HTTP library so that the rules can be tested without a
// socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/reply.h"

struct AccessPolicy {
  // Lower-case host names and canonical addresses besides localhost and the
  // loopback addresses, which are always allowed.
  std::vector<std::string> host_names;
  // Empty: no peer needs a token.
  std::string token;
  // The cookie that keeps the token in a browser. Cookies are shared by all
  // ports of a host, so the name carries the port.
  std::string cookie_name;
};

// What the access check needs of a request. Absent headers are nullopt.
struct RequestHead {
  std::string_view method;
  std::string_view target;
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::string_view cookie;
  std::string_view accept;
  bool trusted_peer = false;  // a loopback peer: needs no token
};

struct AccessVerdict {
  bool serve = false;  // hand the request on to the routes
  // When not served: the refusal, or the redirect that stores the token.
  Reply reply;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The verdict on one request, in this order: Host, Origin, token. A GET from
// a browser (its Accept names text/html) that carries the right token in its
// query is redirected (303) to the same target without the token, and the
// token is set as an HttpOnly, SameSite=Strict cookie; every other request
// with the right token, in the query or the cookie, is served.
AccessVerdict check_access(const RequestHead& head, const AccessPolicy& policy);

// The host part of a Host header value, lower case, without the port and a
// final dot; IPv6 addresses without brackets, in canonical form. nullopt when
// the value is no host name, address or bracketed IPv6 address with an
// optional decimal port.
std::optional<std::string> host_header_name(std::string_view host);

// `name` (a host name or address, without a port) in the form
// host_header_name gives; nullopt when it is neither.
std::optional<std::string> normalize_host_name(std::string_view name);

// Whether the canonical host name `name` may be used to reach the server.
bool is_allowed_host(std::string_view name, const AccessPolicy& policy);

// Whether `address` (IPv4 or IPv6 text) is a loopback address: 127.0.0.0/8,
// ::1, or an IPv4-mapped loopback address.
bool is_loopback_address(std::string_view address);

// `address` in canonical text form; nullopt when it is not an IP address.
std::optional<std::string> canonical_address(std::string_view address);

// `target` without its "token" query parameters (and without the "?" when
// nothing else is left).
std::string target_without_token(std::string_view target);
