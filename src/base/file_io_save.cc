#include "base/file_io_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "base/file_io.h"

namespace {

// The options for reading what is already on disk: any bytes, and never a
// FIFO or a device that could hold up the caller.
constexpr ReadOptions kExistingBytes{.regular_only = true, .utf8 = false};

// What was found at the file before writing.
struct OldFile {
  struct stat st;
  std::string bytes;
};

// Nothing when no file exists there yet.
Result<std::optional<OldFile>> read_old_file(const std::string& target) {
  OldFile old;
  if (stat(target.c_str(), &old.st) != 0) {
    if (errno == ENOENT) return std::optional<OldFile>();
    return os_error(errno);
  }
  if (!S_ISREG(old.st.st_mode)) return Error("not a regular file");
  // A mode without any write bit is the user's "do not change this", which
  // root, whom permissions do not stop, must honour too.
  if ((old.st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return os_error(EACCES);
  ASSIGN_OR_RETURN(old.bytes, read_file(target, kExistingBytes));
  return std::optional<OldFile>(std::move(old));
}

// Whether `backup` already holds a copy worth keeping. An interrupted copy
// leaves an empty file or a shorter beginning of the file: that one is made
// again. Anything that is not a regular file is not ours to replace.
bool backup_is_whole(const std::string& backup, const std::string& old) {
  struct stat st;
  if (stat(backup.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) >= old.size()) return true;
  Result<std::string> kept = read_file(backup, kExistingBytes);
  return kept.ok() && !old.starts_with(*kept);
}

// Writes `contents` to a new temporary file beside `dest` with `mode` (and
// `owner`, when given) and renames it over `dest`. Nothing when that cannot
// be done without changing what the user set (the folder takes no new file,
// the owner cannot be given): the caller then writes in place. The
// temporary file never outlives a failure.
Result<bool> replace_through_temp(const std::string& dest, std::string_view contents, mode_t mode,
                                  const struct stat* owner) {
  std::string temp = dest + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return false;
    return os_error(errno);
  }
  bool replaceable = true;
  Status written = write_all(fd, contents);
  if (written.ok() && fchmod(fd, mode) != 0) written = os_error(errno);
  if (written.ok() && owner && fchown(fd, owner->st_uid, owner->st_gid) != 0) replaceable = false;
  if (written.ok() && replaceable && fsync(fd) != 0) written = os_error(errno);
  if (close(fd) != 0 && written.ok()) written = os_error(errno);
  if (written.ok() && replaceable && rename(temp.c_str(), dest.c_str()) != 0) written = os_error(errno);
  if (!written.ok() || !replaceable) unlink(temp.c_str());
  if (!written.ok()) return std::move(written).error();
  return replaceable;
}

Status write_backup(const std::string& backup, const OldFile& old) {
  Result<bool> done = replace_through_temp(backup, old.bytes, old.st.st_mode & 07777, nullptr);
  if (!done.ok()) return std::move(done).error();
  if (!*done) return os_error(EACCES);
  return {};
}

// Whether the file at `fd` holds exactly `expected`.
bool reads_back_as(int fd, std::string_view expected) {
  std::string got(expected.size() + 1, '\0');
  size_t have = 0;
  while (have < got.size()) {
    ssize_t n = pread(fd, got.data() + have, got.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  return std::string_view(got.data(), have) == expected;
}

Status overwrite(int fd, std::string_view contents) {
  if (lseek(fd, 0, SEEK_SET) != 0) return os_error(errno);
  RETURN_IF_ERROR(write_all(fd, contents));
  if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return os_error(errno);
  if (fsync(fd) != 0) return os_error(errno);
  if (!reads_back_as(fd, contents)) return Error("the file does not read back as written");
  return {};
}

// Rewrites the very file, so that its other names, owner and mode stay. The
// old contents, read whole before, are written back when that fails.
Status rewrite_in_place(const std::string& target, std::string_view contents, const OldFile& old) {
  int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  struct stat now;
  if (fstat(fd, &now) != 0 || now.st_dev != old.st.st_dev || now.st_ino != old.st.st_ino) {
    close(fd);
    return Error("the file was replaced while it was being saved");
  }
  Status written = overwrite(fd, contents);
  if (!written.ok()) (void)overwrite(fd, old.bytes);
  close(fd);
  return written;
}

Status save_existing(const std::string& path, const std::string& target, std::string_view contents,
                     const OldFile& old) {
  if (old.st.st_nlink <= 1) {
    Result<bool> replaced = replace_through_temp(target, contents, old.st.st_mode & 07777, &old.st);
    if (!replaced.ok()) return std::move(replaced).error().context("writing " + path);
    if (*replaced) return {};
  }
  return rewrite_in_place(target, contents, old).context("writing " + path);
}

}  // namespace

Status save_file(const std::string& path, std::string_view contents, const SaveOptions& options) {
  const std::string target = resolve_link_target(path);
  Result<std::optional<OldFile>> old = read_old_file(target);
  if (!old.ok()) return std::move(old).error().context("writing " + path);
  if (!*old) return replace_file_atomically(target, contents).context("writing " + path);
  if (!options.backup.empty() && !backup_is_whole(options.backup, (*old)->bytes))
    RETURN_IF_ERROR(write_backup(options.backup, **old).context("writing " + options.backup));
  return save_existing(path, target, contents, **old);
}
