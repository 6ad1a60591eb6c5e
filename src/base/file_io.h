// Whole-file reading and writing with failures as values. Messages are the
// operating system's alone; callers add "reading {}" / "writing {}" frames.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view text);

// The message every text reader gives for input that is not UTF-8.
inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The most that an input file or standard input may hold: a footprint or a
// JSON description is a few megabytes at most, and an endless source (a
// device, a pipe that never ends) must end in an error, not in exhausted
// memory.
inline constexpr size_t kMaxInputBytes = size_t{64} << 20;

struct ReadOptions {
  // Larger inputs fail with "{what} is larger than {limit}" after reading at
  // most `limit` + 1 bytes.
  size_t limit = kMaxInputBytes;
  // Refuse anything but a regular file (links followed) with "not a regular
  // file", without waiting on it: a FIFO or a device is opened without
  // blocking and looked at before a byte is read. For servers, whose thread
  // must never hang on a file someone else put in place.
  bool regular_only = false;
  // Fail with kNotUtf8 unless the contents are UTF-8.
  bool utf8 = true;
};

// "64 MiB" and the like: the limit as the messages show it.
std::string describe_size(size_t bytes);

// Reads the whole file (as UTF-8 text unless options say otherwise).
Result<std::string> read_file(const std::string& path, const ReadOptions& options);

// Reads the whole file as UTF-8 text, at most kMaxInputBytes.
Result<std::string> read_text_file(const std::string& path);

// Reads all of standard input as UTF-8 text, at most kMaxInputBytes.
Result<std::string> read_stdin_text();

// Creates `path`, or replaces its contents, with `contents`. On failure the
// file is left empty (or as it was, when it cannot be opened).
Status write_file(const std::string& path, std::string_view contents);

// Writes all of `contents` to `fd` from its current offset, retrying short
// and interrupted writes.
Status write_all(int fd, std::string_view contents);

// The file that `path` finally names, following symbolic links; `path`
// itself when that does not exist (yet).
std::string resolve_link_target(const std::string& path);

// Creates `path` afresh with `contents`: an entry of that name is removed
// first (a symbolic link itself, never what it points to) and the file is
// created exclusively without following links, so nothing put in its place
// can redirect the write.
Status write_new_file(const std::string& path, std::string_view contents);

// Replaces `path` as one step: writes a temporary file beside the target and
// renames it over the target, so a failed write leaves the old file whole.
// Keeps the old file's mode and, when `path` is a symbolic link, replaces the
// file it points to rather than the link.
Status replace_file_atomically(const std::string& path, std::string_view contents);
