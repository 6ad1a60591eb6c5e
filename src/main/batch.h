// Running one command over a whole folder of footprints: a `.pretty`
// library, or a folder of them. The files are found by walking the folder,
// each is handed to a task on a pool of worker threads, progress goes to
// standard error, and the files that failed are collected and reported at
// the end. One bad file never stops the others.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// One input of a batch.
struct BatchFile {
  std::string path;      // the root as given, joined with `relative`
  std::string relative;  // below the root, "/"-separated: "Lib.pretty/R_0603.kicad_mod"
};

// Every `*.kicad_mod` below `root`, at any depth, sorted by relative path.
// Symbolic links to folders are not followed (a link cycle cannot make the
// walk endless); links to files are listed like files, dangling ones too,
// so that their task reports them. Fails when `root` cannot be listed.
Result<std::vector<BatchFile>> find_footprint_files(const std::string& root);

// `file`'s output below the folder `out`: its relative path with the
// ".kicad_mod" ending replaced by `ending` ("R_0603.kicad_mod" with ".svg"
// gives "<out>/R_0603.svg").
std::string batch_output_path(const std::string& out, const BatchFile& file, std::string_view ending);

// Creates `out` and, below it, every folder that holds one of `files`, so
// that tasks can write their outputs there. No context is added.
Status make_output_folders(const std::string& out, const std::vector<BatchFile>& files);

struct BatchFailure {
  std::string path;     // BatchFile::path
  std::string message;  // the task's error, messages joined by ": "
};

struct BatchOutcome {
  size_t files = 0;
  std::vector<BatchFailure> failures;  // in the order of the files
  double seconds = 0;                  // wall time of the whole run
};

// A task must be safe to run on several threads at once, each with its own
// file. An exception it throws (std::bad_alloc, say) fails that file only.
using BatchTask = std::function<Status(const BatchFile&)>;

struct BatchOptions {
  unsigned threads = 0;        // 0: one per core
  bool progress_bar = false;   // redraw a bar on standard error while running
};

// Runs `task` once for every file, each file on exactly one worker.
BatchOutcome run_batch(const std::vector<BatchFile>& files, const BatchTask& task,
                       const BatchOptions& options);

// The bar shown while running: "[#####     ] 620/1250  49%  3100/s  0:01 left".
std::string progress_bar_line(size_t done, size_t total, double seconds);

// The line shown at the end: "rendered 1250 files in 0.41 s (3049/s), 2 failed".
std::string summary_line(std::string_view verb, const BatchOutcome& outcome);

// A batch as a command runs it: `run_batch` with every core, a progress bar
// while it runs when standard error is a terminal and the summary line
// otherwise, then one "ERROR: <message>" line per failed file on standard
// error. `verb` says what was done ("rendered").
BatchOutcome run_batch_with_report(const std::vector<BatchFile>& files, std::string_view verb,
                                   const BatchTask& task);

// The failure a command returns after a batch in which files failed
// ("2 of 1250 footprints failed"); success when none did.
Status batch_status(const BatchOutcome& outcome);
