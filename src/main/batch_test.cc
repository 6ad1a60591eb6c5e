#include "main/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;

class FolderTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tovik-batch-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void touch(const std::string& relative) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << "(footprint \"x\")";
  }

  std::vector<std::string> relatives(const std::vector<BatchFile>& files) {
    std::vector<std::string> out;
    for (const BatchFile& f : files) {
      EXPECT_EQ(f.path, (root_ / f.relative).string()) << f.relative;
      out.push_back(f.relative);
    }
    return out;
  }

  fs::path root_;
};

TEST_F(FolderTest, FindsFootprintsAtAnyDepthSorted) {
  touch("B.pretty/Z.kicad_mod");
  touch("A.pretty/R_0603.kicad_mod");
  touch("A.pretty/C_0402.kicad_mod");
  touch("A.pretty/notes.txt");
  touch("A.pretty/R.kicad_mod.orig");
  touch("deep/er/L.pretty/L.kicad_mod");
  fs::create_directories(root_ / "Folder.kicad_mod");  // a folder is no footprint
  fs::create_symlink(root_ / "gone", root_ / "A.pretty/Dangling.kicad_mod");
  fs::create_symlink(root_ / "A.pretty", root_ / "Link.pretty");  // not followed
  ASSERT_EQ(mkfifo((root_ / "A.pretty/Pipe.kicad_mod").c_str(), 0600), 0);

  Result<std::vector<BatchFile>> files = find_footprint_files(root_.string());
  ASSERT_TRUE(files.ok()) << files.error().message();
  EXPECT_EQ(relatives(*files),
            (std::vector<std::string>{"A.pretty/C_0402.kicad_mod", "A.pretty/Dangling.kicad_mod",
                                      "A.pretty/R_0603.kicad_mod", "B.pretty/Z.kicad_mod",
                                      "deep/er/L.pretty/L.kicad_mod"}));

  // A root given with a trailing slash lists the same relative paths.
  Result<std::vector<BatchFile>> slashed = find_footprint_files(root_.string() + "/A.pretty/");
  ASSERT_TRUE(slashed.ok());
  EXPECT_EQ(slashed->front().relative, "C_0402.kicad_mod");
}

TEST_F(FolderTest, MissingRootFails) {
  const std::string missing = (root_ / "missing").string();
  Result<std::vector<BatchFile>> files = find_footprint_files(missing);
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message(), "listing " + missing + ": No such file or directory");
}

TEST_F(FolderTest, MakesTheOutputTree) {
  const std::string out = (root_ / "out").string();
  std::vector<BatchFile> files = {{"in/A.pretty/R.kicad_mod", "A.pretty/R.kicad_mod"},
                                  {"in/x/B.pretty/C.kicad_mod", "x/B.pretty/C.kicad_mod"},
                                  {"in/T.kicad_mod", "T.kicad_mod"}};
  ASSERT_TRUE(make_output_folders(out, files).ok());
  EXPECT_TRUE(fs::is_directory(root_ / "out/A.pretty"));
  EXPECT_TRUE(fs::is_directory(root_ / "out/x/B.pretty"));

  touch("file");
  Status status = make_output_folders((root_ / "file").string(), files);
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().message().starts_with("creating " + (root_ / "file").string()))
      << status.error().message();
}

TEST(BatchOutputPathTest, Cases) {
  struct Case {
    std::string out, relative, ending, expected;
  } cases[] = {
      {"out", "R_0603.kicad_mod", ".svg", "out/R_0603.svg"},
      {"out/", "Lib.pretty/R.kicad_mod", "-viewer.html", "out/Lib.pretty/R-viewer.html"},
      {"/abs", "a/b/C.D.kicad_mod", "-embed.html", "/abs/a/b/C.D-embed.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch_output_path(c.out, {"ignored", c.relative}, c.ending), c.expected) << c.relative;
  }
}

TEST(RunBatchTest, EveryFileOnceFailuresInFileOrder) {
  constexpr size_t kFiles = 500;
  std::vector<BatchFile> files;
  for (size_t i = 0; i < kFiles; ++i) files.push_back({"f" + std::to_string(i), "r" + std::to_string(i)});
  std::vector<std::atomic<int>> runs(kFiles);
  BatchTask task = [&](const BatchFile& file) -> Status {
    const size_t i = std::stoul(file.path.substr(1));
    runs[i].fetch_add(1);
    if (i == 7) throw std::bad_alloc();
    if (i == 300) throw std::runtime_error("broken");
    if (i % 100 == 99) return Error("cause").context("reading " + file.path);
    return {};
  };
  BatchOutcome outcome = run_batch(files, task, {.threads = 4, .progress_bar = false});
  for (size_t i = 0; i < kFiles; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_EQ(outcome.files, kFiles);
  std::vector<std::string> failures;
  for (const BatchFailure& f : outcome.failures) failures.push_back(f.path + " " + f.message);
  EXPECT_EQ(failures, (std::vector<std::string>{"f7 out of memory", "f99 reading f99: cause",
                                                "f199 reading f199: cause", "f299 reading f299: cause",
                                                "f300 broken", "f399 reading f399: cause",
                                                "f499 reading f499: cause"}));
  EXPECT_FALSE(batch_status(outcome).ok());
  EXPECT_EQ(batch_status(outcome).error().message(), "7 of 500 footprints failed");
}

TEST(RunBatchTest, NoFilesNoFailures) {
  BatchOutcome outcome = run_batch({}, [](const BatchFile&) -> Status { return Error("never"); }, {});
  EXPECT_EQ(outcome.files, 0u);
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_TRUE(batch_status(outcome).ok());
}

TEST(BatchLinesTest, ProgressAndSummary) {
  EXPECT_EQ(progress_bar_line(0, 1250, 0), "[                              ] 0/1250  0%");
  EXPECT_EQ(progress_bar_line(625, 1250, 0.2), "[###############               ] 625/1250  50%  3125/s  0:00 left");
  EXPECT_EQ(progress_bar_line(100, 12504, 1.0), "[                              ] 100/12504  0%  100/s  2:04 left");
  EXPECT_EQ(progress_bar_line(0, 0, 0), "[##############################] 0/0  100%");

  BatchOutcome outcome{.files = 1250, .failures = {{"a", "x"}, {"b", "y"}}, .seconds = 0.41};
  EXPECT_EQ(summary_line("rendered", outcome), "1250 files in 0.41 s (3049/s): 1248 rendered, 2 failed");
}

}  // namespace
