/*
 * Tests the whole-file helpers of base/file_io.h, each in a fresh directory from the TempDir
 * fixture, whose dir_ builds the paths and whose listing() shows what files remain. The cases move
 * from the UTF-8 check, through plain reads and writes with their error messages, to size limits
 * and sources of unknown size such as FIFOs and /dev/zero. The last tests pin down how write_file
 * and replace_file_atomically differ when a write fails part way. They force that failure with
 * with_small_file_limit, under which the tests expect a 4096-byte write to end in "File too
 * large".
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/temp_dir_test_util.h"

namespace {

// Each case mixes valid and invalid multibyte sequences, so a failure names the offending bytes
// through the streamed text.
TEST(FileIoTest, ValidatesUtf8) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"plain", true},           {"\xc3\xa9", true},        {"\xe2\x86\x92", true},
      {"\xf0\x9f\x98\x80", true}, {"\xff", false},           {"\xc3", false},
      {"\xc0\xaf", false},       {"\xed\xa0\x80", false},   {"\xf4\x90\x80\x80", false},
      {"\xe2\x86", false},
      // Past runs of eight ASCII bytes, passed a word at a time.
      {"(pad 1 smd rect)", true}, {"(pad 1 smd\xff rect)", false}, {"1234567\xc3\xa9 then more", true},
      {"12345678\xc3", false},     {"12345678abcdefgh\xf0\x9f\x98\x80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST_F(TempDir, ReadsAndWritesWholeFiles) {
  const std::string path = dir_ + "/a.txt";
  ASSERT_TRUE(write_file(path, "héllo\n").ok());
  Result<std::string> text = read_text_file(path);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "héllo\n");

  EXPECT_EQ(read_text_file(dir_ + "/missing").error().message(), "No such file or directory");
  ASSERT_TRUE(write_file(path, "\xff").ok());
  EXPECT_EQ(read_text_file(path).error().message(), kNotUtf8);
  EXPECT_FALSE(write_file(dir_ + "/no/such/dir", "x").ok());
}

// A file exactly at its limit reads whole, while one byte less already fails. The expected
// messages show the limit written as whole KiB or MiB when it divides evenly and in bytes
// otherwise: 1024 becomes "1 KiB", 2047 stays "2047 bytes".
TEST_F(TempDir, ReadsStopAtTheLimit) {
  const std::string path = dir_ + "/big";
  ASSERT_TRUE(write_file(path, std::string(2048, 'x')).ok());
  const struct {
    std::string path;
    size_t limit;
    const char* error;  // "" when read whole
  } cases[] = {
      {path, 2048, ""},
      {path, 2047, "file is larger than 2047 bytes"},
      {path, 1024, "file is larger than 1 KiB"},
      {"/dev/zero", size_t{1} << 20, "file is larger than 1 MiB"},
  };
  // /dev/zero never reaches end of file, so that case passes only if the read stops once it passes
  // the limit.
  for (const auto& c : cases) {
    Result<std::string> text = read_file(c.path, {.limit = c.limit});
    EXPECT_EQ(text.ok() ? "" : text.error().message(), c.error) << c.path << " " << c.limit;
  }
  EXPECT_EQ(describe_size(kMaxInputBytes), "64 MiB");
}

// Regular files go straight into the string at their size; a FIFO has no
// size and grows it step by step. Both must come back whole, across steps.
TEST_F(TempDir, ReadsSourcesWholeAtAnySize) {
  // The byte pattern repeats every 251 bytes, which no power-of-two step divides, so a chunk
  // copied to the wrong offset cannot match by chance. The utf8 = false option below is needed
  // because the pattern holds bytes of 0x80 and above that form no valid UTF-8.
  const auto contents = [](size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
  };
  // Sizes chosen as empty, a single byte, exactly 64 KiB, and an odd size that spans several
  // steps.
  for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{200003}}) {
    const std::string path = dir_ + "/file" + std::to_string(size);
    ASSERT_TRUE(write_file(path, contents(size)).ok());
    Result<std::string> text = read_file(path, {.utf8 = false});
    ASSERT_TRUE(text.ok()) << size;
    EXPECT_EQ(*text, contents(size)) << size;
  }
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened, so the writer runs on its own thread
  // while read_file waits. The join comes after the read, because the reader must drain the pipe
  // before a write this large can finish.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    EXPECT_TRUE(write_all(fd, contents(200003)).ok());
    close(fd);
  });
  Result<std::string> text = read_file(fifo, {.utf8 = false});
  writer.join();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, contents(200003));
}

TEST_F(TempDir, RegularOnlyRefusesOtherFilesWithoutWaiting) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero_link = dir_ + "/zero";
  ASSERT_EQ(symlink("/dev/zero", zero_link.c_str()), 0);
  const std::string file = dir_ + "/file";
  ASSERT_TRUE(write_file(file, "ok").ok());
  const std::string file_link = dir_ + "/link";
  // The link target is relative, so it resolves against dir_ and leads to the regular file created
  // just above.
  ASSERT_EQ(symlink("file", file_link.c_str()), 0);
  // No writer ever opens the FIFO: a blocking open would hang here.
  for (const std::string& path : {fifo, zero_link, dir_})
    EXPECT_EQ(read_file(path, {.regular_only = true}).error().message(), "not a regular file") << path;
  EXPECT_EQ(*read_file(file_link, {.regular_only = true}), "ok");
  Result<std::string> bytes = read_file(file, {.regular_only = true, .utf8 = false});
  EXPECT_EQ(*bytes, "ok");
}

// The second write is shorter than the first, so this fails if any tail of the old contents
// survives.
TEST_F(TempDir, RewritingAFileLeavesOnlyTheNewContents) {
  const std::string path = dir_ + "/out.svg";
  ASSERT_TRUE(write_file(path, "<svg>a longer old drawing</svg>").ok());
  ASSERT_TRUE(write_file(path, "<svg/>").ok());
  EXPECT_EQ(*read_text_file(path), "<svg/>");
  ASSERT_TRUE(write_file(path, "").ok());
  EXPECT_EQ(*read_text_file(path), "");
}

// write_file truncates before it writes, so a failed write loses the old contents as well. Use
// replace_file_atomically wherever they must survive.
TEST_F(TempDir, FailedWriteLeavesTheFileEmpty) {
  const std::string path = dir_ + "/out.svg";
  ASSERT_TRUE(write_file(path, "old contents").ok());
  Status status = with_small_file_limit([&] { return write_file(path, std::string(4096, 'x')); });

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "File too large");
  EXPECT_EQ(*read_text_file(path), "");
}

TEST_F(TempDir, ReplacesAtomicallyKeepingModeAndFollowingLinks) {
  const std::string target = dir_ + "/target.json";
  const std::string link = dir_ + "/link.json";
  ASSERT_TRUE(write_file(target, "old").ok());
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("target.json", link.c_str()), 0);

  ASSERT_TRUE(replace_file_atomically(link, "new").ok());

  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself stays a link";
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(*read_text_file(target), "new");
  EXPECT_EQ(listing(), "link.json target.json") << "no temporary file is left behind";
}

// Unlike write_file, a failed replace keeps the old contents, and the listing shows that no
// temporary file is left.
TEST_F(TempDir, FailedReplaceLeavesTheOldFile) {
  const std::string path = dir_ + "/file";
  ASSERT_TRUE(write_file(path, "old").ok());
  Status status = with_small_file_limit([&] { return replace_file_atomically(path, std::string(4096, 'x')); });

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "File too large");
  EXPECT_EQ(*read_text_file(path), "old");
  EXPECT_EQ(listing(), "file");
}

}  // namespace
