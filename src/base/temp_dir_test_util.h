// A test fixture with a fresh temporary folder, and a way to make writes fail
// midway as on a full disk, for the tests of whole-file reading and writing.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tovik-file-io-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // What `write` returns when files may grow to `limit` bytes only: a write
  // past it fails with "File too large", as one fails on a full disk.
  template <typename Write>
  static Status with_small_file_limit(Write write, rlim_t limit = 16) {
    struct rlimit saved;
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Status status = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);
    return status;
  }

  // The names in the folder, sorted and joined by blanks.
  std::string listing() const {
    std::string out;
    FILE* ls = popen(("ls -A '" + dir_ + "'").c_str(), "r");
    for (int c; (c = fgetc(ls)) != EOF;) out += c == '\n' ? ' ' : static_cast<char>(c);
    pclose(ls);
    if (!out.empty()) out.pop_back();
    return out;
  }

  std::string dir_;
};
