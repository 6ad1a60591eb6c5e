#include "main/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include "main/console.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFootprintEnding = ".kicad_mod";

bool is_footprint_entry(const fs::directory_entry& entry) {
  if (!entry.path().filename().string().ends_with(kFootprintEnding)) return false;
  std::error_code ec;
  const fs::file_status target = entry.status(ec);  // through links
  if (fs::is_regular_file(target)) return true;
  // A link whose target is gone is listed, so that reading it reports the
  // fact; a folder, a pipe or a device is no footprint file, and reading a
  // pipe could wait forever.
  return entry.is_symlink(ec) && target.type() == fs::file_type::not_found;
}

std::string relative_to(const std::string& root, const fs::path& path) {
  std::string relative = path.generic_string().substr(root.size());
  while (relative.starts_with('/')) relative.erase(0, 1);
  return relative;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string error_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return e.what();
}

// Runs the task and turns every way it can fail into a message.
std::optional<std::string> run_one(const BatchTask& task, const BatchFile& file) {
  try {
    Status status = task(file);
    if (status.ok()) return std::nullopt;
    return status.error().message();
  } catch (const std::exception& e) {
    return error_text(e);
  } catch (...) {
    return "unknown failure";
  }
}

// What the workers share. Each takes the next file by index, so the load
// spreads evenly whatever the sizes of the files.
struct SharedRun {
  SharedRun(const std::vector<BatchFile>& files, const BatchTask& task) : files(files), task(task) {}

  const std::vector<BatchFile>& files;
  const BatchTask& task;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<std::pair<size_t, BatchFailure>> failures;  // guarded by mutex
};

void work(SharedRun& run) {
  for (size_t i; (i = run.next.fetch_add(1)) < run.files.size();) {
    std::optional<std::string> failure = run_one(run.task, run.files[i]);
    if (failure) {
      std::lock_guard lock(run.mutex);
      run.failures.push_back({i, {run.files[i].path, std::move(*failure)}});
    }
    if (run.done.fetch_add(1) + 1 == run.files.size()) {
      std::lock_guard lock(run.mutex);
      run.finished.notify_all();
    }
  }
}

unsigned worker_count(unsigned wanted, size_t files) {
  unsigned threads = wanted != 0 ? wanted : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(files, 1)));
}

std::string minutes_and_seconds(double seconds) {
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

void draw_bar(size_t done, size_t total, std::chrono::steady_clock::time_point start) {
  // Back to the start of the line, and clear what a longer bar left.
  std::string line = "\r";
  line += progress_bar_line(done, total, seconds_since(start));
  line += "\x1b[K";
  write_stderr(line);
}

}  // namespace

Result<std::vector<BatchFile>> find_footprint_files(const std::string& root) {
  std::vector<BatchFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (is_footprint_entry(*it)) files.push_back({it->path().string(), relative_to(root, it->path())});
  }
  if (ec) return os_error(ec.value()).context("listing " + root);
  std::sort(files.begin(), files.end(),
            [](const BatchFile& a, const BatchFile& b) { return a.relative < b.relative; });
  return files;
}

std::string batch_output_path(const std::string& out, const BatchFile& file, std::string_view ending) {
  std::string_view relative = file.relative;
  if (relative.ends_with(kFootprintEnding)) relative.remove_suffix(kFootprintEnding.size());
  return (fs::path(out) / relative).string() + std::string(ending);
}

Status make_output_folders(const std::string& out, const std::vector<BatchFile>& files) {
  std::set<fs::path> folders{fs::path(out)};
  for (const BatchFile& file : files) folders.insert((fs::path(out) / file.relative).parent_path());
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value()).context("creating " + folder.string());
  }
  return {};
}

BatchOutcome run_batch(const std::vector<BatchFile>& files, const BatchTask& task,
                       const BatchOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  SharedRun run(files, task);
  std::vector<std::thread> workers;
  const unsigned threads = worker_count(options.threads, files.size());
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work, std::ref(run));
  {
    std::unique_lock lock(run.mutex);
    // Redraw ten times a second; without a bar, just wait for the end.
    while (run.done.load() < files.size()) {
      run.finished.wait_for(lock, std::chrono::milliseconds(100));
      if (options.progress_bar) draw_bar(run.done.load(), files.size(), start);
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (options.progress_bar) {
    draw_bar(files.size(), files.size(), start);
    write_stderr("\n");
  }

  BatchOutcome outcome;
  outcome.files = files.size();
  outcome.seconds = seconds_since(start);
  std::sort(run.failures.begin(), run.failures.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, failure] : run.failures) outcome.failures.push_back(std::move(failure));
  return outcome;
}

std::string progress_bar_line(size_t done, size_t total, double seconds) {
  constexpr size_t kWidth = 30;
  const size_t filled = total == 0 ? kWidth : done * kWidth / total;
  std::string line = "[";
  line.append(filled, '#').append(kWidth - filled, ' ').append("] ");
  line += std::to_string(done) + "/" + std::to_string(total) + "  ";
  line += std::to_string(total == 0 ? 100 : done * 100 / total) + "%";
  if (done == 0 || seconds <= 0) return line;
  const double rate = double(done) / seconds;
  line += "  " + std::to_string(static_cast<long>(rate + 0.5)) + "/s";
  line += "  " + minutes_and_seconds(double(total - done) / rate) + " left";
  return line;
}

std::string summary_line(std::string_view verb, const BatchOutcome& outcome) {
  char timing[64];
  const double rate = outcome.seconds > 0 ? double(outcome.files) / outcome.seconds : 0;
  std::snprintf(timing, sizeof timing, " in %.2f s (%.0f/s)", outcome.seconds, rate);
  const size_t failed = outcome.failures.size();
  return std::to_string(outcome.files) + " files" + timing + ": " + std::to_string(outcome.files - failed) +
         " " + std::string(verb) + ", " + std::to_string(failed) + " failed";
}

BatchOutcome run_batch_with_report(const std::vector<BatchFile>& files, std::string_view verb,
                                   const BatchTask& task) {
  const bool terminal = isatty(STDERR_FILENO) == 1;
  BatchOutcome outcome = run_batch(files, task, {.threads = 0, .progress_bar = terminal});
  std::string report = terminal ? "" : summary_line(verb, outcome) + "\n";
  for (const BatchFailure& failure : outcome.failures) report += "ERROR: " + failure.message + "\n";
  write_stderr(report);
  return outcome;
}

Status batch_status(const BatchOutcome& outcome) {
  if (outcome.failures.empty()) return {};
  return Error(std::to_string(outcome.failures.size()) + " of " + std::to_string(outcome.files) +
               " footprints failed");
}
