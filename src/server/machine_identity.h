// What the live server knows of the machine it runs on: the names and
// addresses by which a browser may reach it, and a secret for the access
// token.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

// The host name (lower case) and, when it has dots, its first label.
// Empty when the system has no name.
std::vector<std::string> machine_names();

// The IPv4 and IPv6 addresses of the machine's interfaces, loopback
// included, in canonical text form (IPv6 without a zone).
std::vector<std::string> machine_addresses();

// A new secret: `bytes` random bytes from the kernel, as lower-case hex.
// Fails when neither getrandom nor /dev/urandom gives them.
Result<std::string> random_hex(size_t bytes);
