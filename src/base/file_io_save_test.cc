#include "base/file_io_save.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"
#include "base/temp_dir_test_util.h"

namespace {

constexpr char kOld[] = "(footprint \"R1\"\n  (fp_text reference \"REF**\" (at 0 -2 90))\n)\n";
constexpr char kNew[] = "(footprint \"R1\"\n  (fp_text reference \"REF**\" (at 1.25 -3.5 90))\n)\n";

class SaveFileTest : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    path_ = dir_ + "/R1.kicad_mod";
    backup_ = path_ + ".orig";
    ASSERT_TRUE(write_file(path_, kOld).ok());
  }

  Status save(std::string_view contents = kNew) { return save_file(path_, contents, {.backup = backup_}); }

  std::string read(const std::string& path) {
    Result<std::string> text = read_text_file(path);
    return text.ok() ? *text : "<" + text.error().message() + ">";
  }

  struct stat status_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
  }

  std::string path_, backup_;
};

TEST_F(SaveFileTest, KeepsTheFirstContentsOnce) {
  ASSERT_TRUE(save().ok());
  EXPECT_EQ(read(path_), kNew);
  EXPECT_EQ(read(backup_), kOld);
  ASSERT_TRUE(save("third").ok());
  EXPECT_EQ(read(path_), "third");
  EXPECT_EQ(read(backup_), kOld);
  EXPECT_EQ(listing(), "R1.kicad_mod R1.kicad_mod.orig");
}

TEST_F(SaveFileTest, OnlyAWholeBackupCounts) {
  const std::string old(kOld);
  const struct {
    std::string found;
    std::string kept;
  } cases[] = {
      {"", old},                                     // left by a full disk
      {old.substr(0, 10), old},                      // cut short
      {"(footprint \"R0\")", "(footprint \"R0\")"},  // shorter, but another file
      {old + "more", old + "more"},
      {old, old},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(path_, kOld).ok());
    ASSERT_TRUE(write_file(backup_, c.found).ok());
    ASSERT_TRUE(save().ok()) << c.found;
    EXPECT_EQ(read(backup_), c.kept) << c.found;
  }
}

TEST_F(SaveFileTest, ABackupThatCannotBeWrittenWholeFailsTheSave) {
  const std::string old(200, 'o');
  ASSERT_TRUE(write_file(path_, old).ok());
  Status status = with_small_file_limit([&] { return save(); }, 64);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "writing " + backup_ + ": File too large");
  EXPECT_EQ(read(path_), old);
  EXPECT_EQ(listing(), "R1.kicad_mod") << "neither a backup nor a temporary file";
}

TEST_F(SaveFileTest, RefusesWhatMayNotOrCannotBeWritten) {
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  Status status = save();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "writing " + path_ + ": Permission denied");
  EXPECT_EQ(read(path_), kOld);
  EXPECT_EQ(listing(), "R1.kicad_mod");

  const std::string fifo = dir_ + "/fifo.kicad_mod";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(save_file(fifo, kNew, {}).error().message(), "writing " + fifo + ": not a regular file");
  const std::string missing = dir_ + "/gone/R1.kicad_mod";
  EXPECT_EQ(save_file(missing, kNew, {.backup = missing + ".orig"}).error().message(),
            "writing " + missing + ": No such file or directory");
}

TEST_F(SaveFileTest, KeepsHardLinksModeAndOwner) {
  const std::string other = dir_ + "/other-name.kicad_mod";
  ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  const ino_t inode = status_of(path_).st_ino;
  Status saved = save();
  ASSERT_TRUE(saved.ok()) << saved.error().message();
  EXPECT_EQ(read(other), kNew);
  EXPECT_EQ(status_of(path_).st_ino, inode);
  EXPECT_EQ(status_of(path_).st_nlink, 2u);
  EXPECT_EQ(status_of(path_).st_mode & 07777, 0640u);
  EXPECT_EQ(listing(), "R1.kicad_mod R1.kicad_mod.orig other-name.kicad_mod");

  // A file of its own is replaced, with the same mode and owner.
  ASSERT_EQ(unlink(other.c_str()), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path_.c_str(), 1234, 5678), 0);
  }
  const struct stat before = status_of(path_);
  ASSERT_TRUE(save("fourth").ok());
  const struct stat after = status_of(path_);
  EXPECT_EQ(read(path_), "fourth");
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

TEST_F(SaveFileTest, AFailedWriteInPlaceRestoresTheOldContents) {
  ASSERT_EQ(link(path_.c_str(), (dir_ + "/other").c_str()), 0);
  ASSERT_TRUE(write_file(backup_, kOld).ok());
  Status status = with_small_file_limit([&] { return save(std::string(4096, 'n')); }, 1024);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "writing " + path_ + ": File too large");
  EXPECT_EQ(read(path_), kOld);
  EXPECT_EQ(read(dir_ + "/other"), kOld);
  EXPECT_EQ(listing(), "R1.kicad_mod R1.kicad_mod.orig other");
}

// A process killed while it rewrites a hard-linked file in place: the child
// may write `limit` bytes per file only, and the kernel kills it (SIGXFSZ)
// at the write that goes past. Below the old size the kill comes while the
// copy of the old contents is being made; above, in the middle of the
// rewrite, and the file is torn. Either way the old contents survive, and
// the repair puts them back through both names.
TEST_F(SaveFileTest, AKillDuringARewriteInPlaceLosesNothing) {
  const std::string old(300, 'o'), fresh(600, 'n'), other = dir_ + "/other";
  const struct {
    rlim_t limit;
    bool torn;
  } cases[] = {{100, false}, {450, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(path_, old).ok());
    ASSERT_TRUE(write_file(backup_, old).ok());
    unlink(other.c_str());
    ASSERT_EQ(link(path_.c_str(), other.c_str()), 0);
    pid_t child = fork();
    if (child == 0) {
      struct rlimit small = {c.limit, c.limit};
      setrlimit(RLIMIT_FSIZE, &small);
      signal(SIGXFSZ, SIG_DFL);
      (void)save(fresh);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.limit << ": " << status;
    const std::string copy = interrupted_save_copy(path_);
    if (c.torn) {
      EXPECT_EQ(read(path_), fresh.substr(0, c.limit)) << "torn";
      EXPECT_EQ(read(copy), old);
    } else {
      EXPECT_EQ(read(path_), old);
    }
    Result<bool> restored = recover_interrupted_save(path_);
    ASSERT_TRUE(restored.ok()) << restored.error().message();
    EXPECT_EQ(*restored, c.torn) << c.limit;
    EXPECT_EQ(read(path_), old) << c.limit;
    EXPECT_EQ(read(other), old) << c.limit;
    EXPECT_EQ(status_of(path_).st_ino, status_of(other).st_ino);
    EXPECT_EQ(access(copy.c_str(), F_OK), -1) << c.limit;
  }
}

// What a cut-short rewrite can leave, and what the repair makes of it. The
// file holding the new contents whole is put back too: that save was never
// reported done. A repair comes before every save, so that what a torn file
// holds never becomes the backup.
TEST_F(SaveFileTest, RepairsWhatAnInterruptedRewriteLeft) {
  const std::string copy = interrupted_save_copy(path_);
  const std::string torn = std::string(kNew).substr(0, 55) + std::string(kOld).substr(55);
  const struct {
    const char* file;
    const char* copy;  // nullptr: none
    bool restored;
  } cases[] = {
      {kOld, nullptr, false},
      {kOld, kOld, false},  // killed before the first byte changed
      {torn.c_str(), kOld, true},
      {kNew, kOld, true},  // killed before the copy was removed
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file(path_, c.file).ok());
    if (c.copy) {
      ASSERT_TRUE(write_file(copy, c.copy).ok());
    }
    Result<bool> restored = recover_interrupted_save(path_);
    ASSERT_TRUE(restored.ok()) << restored.error().message();
    EXPECT_EQ(*restored, c.restored) << c.file;
    EXPECT_EQ(read(path_), kOld) << c.file;
    EXPECT_EQ(listing(), "R1.kicad_mod") << c.file;
  }

  ASSERT_TRUE(write_file(path_, torn).ok());
  ASSERT_TRUE(write_file(copy, kOld).ok());
  ASSERT_TRUE(save("third").ok());
  EXPECT_EQ(read(backup_), kOld);
  EXPECT_EQ(read(path_), "third");
  EXPECT_EQ(listing(), "R1.kicad_mod R1.kicad_mod.orig");
}

// What `save` returns in a child process that, when this one is root, runs
// as the user nobody, whom permissions do stop.
template <typename Save>
std::string as_plain_user(Save save) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    Status status = save();
    const std::string message = status.ok() ? "ok" : status.error().message();
    (void)!write(pipe_fds[1], message.data(), message.size());
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return out;
}

// A folder that takes no new file does not stop a save of a file that may be
// written: it is rewritten in place. Only a missing backup then fails it.
TEST_F(SaveFileTest, AReadOnlyFolderStillLetsAWritableFileBeSaved) {
  ASSERT_TRUE(write_file(backup_, kOld).ok());
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(as_plain_user([&] { return save(); }), "ok");
  EXPECT_EQ(read(path_), kNew);
  // Now the backup no longer holds what the file does, and no copy of that
  // can be kept beside it: a rewrite in place could lose it.
  EXPECT_EQ(as_plain_user([&] { return save("again"); }),
            "writing " + interrupted_save_copy(path_) + ": Permission denied");
  EXPECT_EQ(read(path_), kNew);
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  ASSERT_EQ(unlink(backup_.c_str()), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  EXPECT_EQ(as_plain_user([&] { return save("again"); }), "writing " + backup_ + ": Permission denied");
  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  EXPECT_EQ(read(path_), kNew);
  EXPECT_EQ(listing(), "R1.kicad_mod");
}

TEST_F(SaveFileTest, WritesThroughALinkAndCreatesAMissingFile) {
  const std::string link_path = dir_ + "/link.kicad_mod";
  ASSERT_EQ(symlink("R1.kicad_mod", link_path.c_str()), 0);
  ASSERT_TRUE(save_file(link_path, kNew, {.backup = link_path + ".orig"}).ok());
  EXPECT_EQ(read(path_), kNew);
  EXPECT_EQ(read(link_path + ".orig"), kOld);
  struct stat st;
  ASSERT_EQ(lstat(link_path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  const std::string fresh = dir_ + "/fresh.kicad_mod";
  ASSERT_TRUE(save_file(fresh, kNew, {.backup = fresh + ".orig"}).ok());
  EXPECT_EQ(read(fresh), kNew);
  EXPECT_EQ(listing(), "R1.kicad_mod fresh.kicad_mod link.kicad_mod link.kicad_mod.orig");
}

}  // namespace
