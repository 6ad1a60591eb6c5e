#include "base/file_io_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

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

// Makes the entries of the folder that holds `path` durable (a rename or a
// removal in it), as fsync does for a file's contents. Best effort: some
// file systems refuse fsync on a folder, and the data itself is synced.
void sync_folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Removes `path` for good; a name already gone counts as removed.
Status remove_durably(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return os_error(errno);
  sync_folder_of(path);
  return {};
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
  if (replaceable) sync_folder_of(dest);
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

// Opens the file at `target` for a rewrite in place, provided it is still
// the file `expected` describes.
Result<int> open_same_file(const std::string& target, const struct stat& expected) {
  int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  struct stat now;
  if (fstat(fd, &now) != 0 || now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) {
    close(fd);
    return Error("the file was replaced while it was being saved");
  }
  return fd;
}

// Whether the file at `path` holds exactly `expected` (fsync'ed, so that
// the copy outlasts a crash of the machine too).
bool holds_durably(const std::string& path, std::string_view expected) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && reads_back_as(fd, expected) && fsync(fd) == 0;
  close(fd);
  return same;
}

// Puts the old contents where a rewrite in place that is cut short cannot
// lose them: the copy beside the file, written whole before the first byte
// of the file changes. Nothing when the folder takes no new file but the
// backup already holds exactly these contents; the copy is then not needed
// (no automatic repair, but nothing to lose either).
Result<bool> keep_copy_before_rewrite(const std::string& copy, const OldFile& old, const std::string& backup) {
  Result<bool> kept = replace_through_temp(copy, old.bytes, old.st.st_mode & 07777, nullptr);
  if (!kept.ok()) return std::move(kept).error().context("writing " + copy);
  if (*kept) return true;
  if (!backup.empty() && holds_durably(backup, old.bytes)) return false;
  return Error("writing " + copy + ": " + os_error(EACCES).message());
}

// Rewrites the very file, so that its other names, owner and mode stay. The
// old contents are kept in the copy beside it (see above) until the new ones
// are written, synced and read back; when that fails, the old contents are
// written back. A process killed in between leaves the copy, and
// recover_interrupted_save puts the old contents back.
Status rewrite_in_place(const std::string& path, const std::string& target, std::string_view contents,
                        const OldFile& old, const std::string& backup) {
  const std::string copy = interrupted_save_copy(target);
  ASSIGN_OR_RETURN(bool copied, keep_copy_before_rewrite(copy, old, backup));
  Result<int> fd = open_same_file(target, old.st);
  if (!fd.ok()) {
    if (copied) (void)remove_durably(copy);
    return std::move(fd).error().context("writing " + path);
  }
  Status written = overwrite(*fd, contents);
  bool whole = written.ok() || overwrite(*fd, old.bytes).ok();
  close(*fd);
  // A file that holds neither the old contents nor the new keeps its copy.
  if (copied && whole) RETURN_IF_ERROR(remove_durably(copy).context("writing " + copy));
  return std::move(written).context("writing " + path);
}

Status save_existing(const std::string& path, const std::string& target, std::string_view contents,
                     const OldFile& old, const std::string& backup) {
  if (old.st.st_nlink <= 1) {
    Result<bool> replaced = replace_through_temp(target, contents, old.st.st_mode & 07777, &old.st);
    if (!replaced.ok()) return std::move(replaced).error().context("writing " + path);
    if (*replaced) return {};
  }
  return rewrite_in_place(path, target, contents, old, backup);
}

}  // namespace

std::string interrupted_save_copy(const std::string& path) { return path + ".before-save"; }

Result<bool> recover_interrupted_save(const std::string& path) {
  const std::string target = resolve_link_target(path);
  const std::string copy = interrupted_save_copy(target);
  struct stat st;
  if (lstat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  Result<std::string> old = read_file(copy, kExistingBytes);
  if (!old.ok()) return std::move(old).error().context("restoring " + path + " from " + copy);
  Result<std::optional<OldFile>> now = read_old_file(target);
  if (!now.ok()) return std::move(now).error().context("restoring " + path);
  // The file is gone: nothing to repair, and the copy stays for the user.
  if (!*now) return false;
  bool restore = (*now)->bytes != *old;
  if (restore) {
    Result<int> fd = open_same_file(target, (*now)->st);
    if (!fd.ok()) return std::move(fd).error().context("restoring " + path);
    Status written = overwrite(*fd, *old);
    close(*fd);
    if (!written.ok()) return std::move(written).error().context("restoring " + path);
  }
  RETURN_IF_ERROR(remove_durably(copy).context("removing " + copy));
  return restore;
}

Status save_file(const std::string& path, std::string_view contents, const SaveOptions& options) {
  const std::string target = resolve_link_target(path);
  if (Result<bool> recovered = recover_interrupted_save(path); !recovered.ok()) return std::move(recovered).error();
  Result<std::optional<OldFile>> old = read_old_file(target);
  if (!old.ok()) return std::move(old).error().context("writing " + path);
  if (!*old) return replace_file_atomically(target, contents).context("writing " + path);
  if (!options.backup.empty() && !backup_is_whole(options.backup, (*old)->bytes))
    RETURN_IF_ERROR(write_backup(options.backup, **old).context("writing " + options.backup));
  return save_existing(path, target, contents, **old, options.backup);
}
