#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Reads what `fd` holds up to its end. `what` names the input in the
// message for one that is too large.
Result<std::string> read_fd(int fd, const ReadOptions& options, std::string_view what) {
  const auto too_large = [&] { return Error(std::string(what) + " is larger than " + describe_size(options.limit)); };
  std::string text;
  struct stat st;
  if (fstat(fd, &st) != 0) return os_error(errno);
  if (options.regular_only && !S_ISREG(st.st_mode)) return Error("not a regular file");
  if (S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > options.limit) return too_large();
    // One byte more than the file holds: the read that finds its end needs
    // room as well.
    text.reserve(static_cast<size_t>(st.st_size) + 1);
  }
  for (;;) {
    // The bytes go straight into the string, which grows by at least 64 KiB
    // beyond what was reserved (a buffer on the stack would be pages a short
    // run touches for nothing). One byte past the limit tells a source that
    // is too large from one that fills it exactly.
    const size_t size = text.size();
    if (size == text.capacity()) text.reserve(size + 65536);
    text.resize(std::min(text.capacity(), options.limit + 1));
    const ssize_t n = read(fd, text.data() + size, text.size() - size);
    text.resize(size + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (text.size() > options.limit) return too_large();
  }
  if (options.utf8 && !is_valid_utf8(text)) return Error(std::string(kNotUtf8));
  return text;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Footprints are nearly all ASCII: pass eight such bytes a step.
    if (end - p >= 8) {
      uint64_t eight;
      std::memcpy(&eight, p, sizeof eight);
      if ((eight & 0x8080808080808080u) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) { ++p; continue; }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < len) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (size_t i = 2; i < len; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += len;
  }
  return true;
}

Status write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t n = write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    contents.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::string resolve_link_target(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  return real ? std::string(real.get()) : path;
}

std::string describe_size(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

Result<std::string> read_file(const std::string& path, const ReadOptions& options) {
  // O_NONBLOCK makes opening a FIFO return at once; reads from regular files
  // ignore it.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (options.regular_only ? O_NONBLOCK : 0);
  int fd = open(path.c_str(), flags);
  if (fd < 0) return os_error(errno);
  Result<std::string> text = read_fd(fd, options, "file");
  close(fd);
  return text;
}

Result<std::string> read_text_file(const std::string& path) { return read_file(path, {}); }

Result<std::string> read_stdin_text() { return read_fd(STDIN_FILENO, {}, "standard input"); }

Status write_file(const std::string& path, std::string_view contents) {
  // The old contents are overwritten and what remains of them is cut off
  // afterwards, rather than truncated first: ext4 starts writing a file out
  // when it is closed after being truncated to nothing and written again,
  // which made each file that a command rewrites cost a good part of a
  // millisecond. A failed write leaves the file empty.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return os_error(errno);
  Status written = write_all(fd, contents);
  const off_t length = written.ok() ? static_cast<off_t>(contents.size()) : 0;
  if (ftruncate(fd, length) != 0 && written.ok()) written = os_error(errno);
  if (close(fd) != 0 && written.ok()) return os_error(errno);
  return written;
}

Status write_new_file(const std::string& path, std::string_view contents) {
  // Another process may put an entry back between the removal and the
  // creation; a few tries settle it without ever writing through one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return os_error(errno);
    }
    Status written = write_all(fd, contents);
    if (close(fd) != 0 && written.ok()) written = os_error(errno);
    return written;
  }
  return os_error(EEXIST);
}

Status replace_file_atomically(const std::string& path, std::string_view contents) {
  const std::string target = resolve_link_target(path);
  mode_t mode = 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }();
  struct stat st;
  if (stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = target + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return os_error(errno);
  Status written = write_all(fd, contents);
  if (written.ok() && fchmod(fd, mode) != 0) written = os_error(errno);
  if (written.ok() && fsync(fd) != 0) written = os_error(errno);
  if (close(fd) != 0 && written.ok()) written = os_error(errno);
  if (written.ok() && rename(temp.c_str(), target.c_str()) != 0) written = os_error(errno);
  if (!written.ok()) unlink(temp.c_str());
  return written;
}
