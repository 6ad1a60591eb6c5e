// The check command: the library conventions over one footprint file or every
// `.kicad_mod` below a folder, one line per finding or one JSON document.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "base/file_io.h"
#include "base/json.h"
#include "authoring/footprint_info.h"
#include "base/utf8_lossy.h"
#include "check/rules.h"
#include "main/commands.h"
#include "main/console.h"

namespace {

namespace fs = std::filesystem;

struct FileReport {
  std::string path;  // as typed, or the folder as typed joined with the file's place in it
  std::string name;
  std::vector<Finding> findings;
};

Result<std::vector<std::string>> footprint_files(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".kicad_mod" && it->is_regular_file(error)) files.push_back(it->path().string());
  }
  if (error) return Error(error.message()).context("listing " + folder);
  std::sort(files.begin(), files.end());
  return files;
}

FileReport check_file(const std::string& path) {
  FileReport report{path, {}, {}};
  Result<std::string> text = read_text_file(path);
  if (!text.ok()) {
    Finding f;
    f.rule = "file";
    f.element = "file";
    f.found = Error(text.error()).context("reading " + path).message();
    f.wants = "a readable UTF-8 footprint file";
    report.findings.push_back(std::move(f));
    return report;
  }
  report.name = footprint_name(*text).value_or("");
  report.findings = check_footprint_text(*text);
  return report;
}

// Checks the files on up to as many threads as there are cores; the reports
// keep the order of `files`.
std::vector<FileReport> check_files(const std::vector<std::string>& files) {
  std::vector<FileReport> reports(files.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) reports[i] = check_file(files[i]);
  };
  unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  threads = static_cast<unsigned>(std::min<size_t>(threads, files.size() / 16 + 1));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  return reports;
}

struct Totals {
  size_t errors = 0;
  size_t warnings = 0;
};

Totals count(const std::vector<FileReport>& reports) {
  Totals totals;
  for (const FileReport& r : reports)
    for (const Finding& f : r.findings) (f.severity == Severity::kError ? totals.errors : totals.warnings)++;
  return totals;
}

std::string text_report(const std::vector<FileReport>& reports) {
  std::string out;
  for (const FileReport& r : reports)
    for (const Finding& f : r.findings) out += format_finding(utf8_lossy(r.path), f) + "\n";
  return out;
}

std::string json_report(const std::vector<FileReport>& reports, const Totals& totals) {
  Json files = Json::array();
  for (const FileReport& r : reports) {
    if (r.findings.empty()) continue;
    files.push_back({{"file", utf8_lossy(r.path)}, {"footprint", r.name}, {"findings", findings_json(r.findings)}});
  }
  Json document = {{"checked", reports.size()},
                   {"errors", totals.errors},
                   {"warnings", totals.warnings},
                   {"files", files}};
  return write_json_pretty(document) + "\n";
}

std::string plural(size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// A single file that cannot be read is the command's failure, as in the
// other file commands; in a folder it is one finding among the others.
Result<std::vector<FileReport>> check_path(const std::string& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    ASSIGN_OR_RETURN(const std::vector<std::string> files, footprint_files(path));
    return check_files(files);
  }
  ASSIGN_OR_RETURN(const std::string text, read_text_file(path).context("reading " + path));
  return std::vector<FileReport>{{path, footprint_name(text).value_or(""), check_footprint_text(text)}};
}

}  // namespace

Status run_check(const CheckArgs& args) {
  ASSIGN_OR_RETURN(const std::vector<FileReport> reports, check_path(args.file));
  Totals totals = count(reports);
  write_stdout(args.json ? json_report(reports, totals) : text_report(reports));
  std::string summary = plural(totals.errors, "error") + ", " + plural(totals.warnings, "warning") + " in " +
                        plural(reports.size(), "footprint");
  if (totals.errors > 0) return Error(summary);
  if (!args.json) write_stdout("OK: " + summary + "\n");
  return {};
}
