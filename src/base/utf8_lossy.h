// Bytes from outside (file names, other programs' output) as UTF-8 text,
// and code points written as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal ill-formed part (the usual "lossy" decoding).
// Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// Appends code point `cp` (at most 0x10FFFF; callers check) to `out` as
// UTF-8.
void append_utf8(std::string& out, uint32_t cp);
