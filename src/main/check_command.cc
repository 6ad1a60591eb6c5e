// The check command: the library conventions over one footprint file or every
// `.kicad_mod` below a folder, one line per finding or one JSON document.
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "base/file_io.h"
#include "base/json.h"
#include "authoring/footprint_info.h"
#include "base/utf8_lossy.h"
#include "check/rules.h"
#include "main/batch.h"
#include "main/commands.h"
#include "main/console.h"

namespace {

namespace fs = std::filesystem;

struct FileReport {
  std::string path;  // as typed, or the folder as typed joined with the file's place in it
  std::string name;
  std::vector<Finding> findings;
};

Finding unreadable(const std::string& message) {
  Finding f;
  f.rule = "file";
  f.element = "file";
  f.found = message;
  f.wants = "a readable UTF-8 footprint file";
  return f;
}

// Checks every file of a folder on the batch runner's threads; the reports
// keep the files' order, and a file that cannot be read is one finding.
Result<std::vector<FileReport>> check_folder(const std::string& folder) {
  ASSIGN_OR_RETURN(const std::vector<BatchFile> files, find_footprint_files(folder));
  std::vector<FileReport> reports(files.size());
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < files.size(); ++i) {
    index[files[i].path] = i;
    reports[i].path = files[i].path;
  }
  BatchOutcome outcome = run_batch(
      files,
      [&](const BatchFile& file) -> Status {
        ASSIGN_OR_RETURN(const std::string text, read_text_file(file.path).context("reading " + file.path));
        FileReport& report = reports[index.at(file.path)];
        report.name = footprint_name(text).value_or("");
        report.findings = check_footprint_text(text);
        return {};
      },
      BatchOptions{});
  for (const BatchFailure& failure : outcome.failures)
    reports[index.at(failure.path)].findings = {unreadable(failure.message)};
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
    return check_folder(path);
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
