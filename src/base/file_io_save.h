// Saving over a user's own file the way a careful editor does: the new
// contents replace the old whole or not at all, a backup of the first
// contents is kept once, and what the user set on the file (its mode, its
// owner, its other hard links, a refusal to be written) stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

struct SaveOptions {
  // Where the file's contents before the first save are kept; "" for no
  // backup. A backup already there counts only when it is whole: one that is
  // empty or a shorter beginning of the file (what an interrupted copy
  // leaves) is written again.
  std::string backup;
};

// Writes `contents` over the file at `path` (links followed), or creates it
// when it does not exist.
//
// - A file that is not a regular file, or that may not be written (no write
//   permission in its mode for anyone, or none for this process), is refused
//   with "Permission denied" (or "not a regular file") and left alone.
// - The backup is written to a temporary file and renamed into place, so it
//   is either whole or absent; when it cannot be written the save fails
//   before the file is touched.
// - Normally a temporary file beside the file is written and renamed over
//   it, with the file's mode and owner. When the file has other hard links,
//   or its owner or folder would not allow that, it is rewritten in place
//   instead and read back; if that fails, the old contents are written back.
// - A rewrite in place cannot be one step, so the old contents are first
//   written whole and synced to interrupted_save_copy(path), which is removed
//   once the new contents are synced and read back. A process killed in
//   between leaves the copy, and the next save_file or
//   recover_interrupted_save of the file puts the old contents back. In a
//   folder that takes no new file, a backup that holds exactly the old
//   contents serves instead (nothing is lost, but nothing repairs the file
//   by itself); without one the save is refused with
//   "writing {copy}: Permission denied".
// - Temporary files are removed on every failure.
//
// Errors carry the path that failed: "writing {path}: {cause}",
// "writing {backup}: {cause}", "writing {copy}: {cause}" or those of
// recover_interrupted_save.
Status save_file(const std::string& path, std::string_view contents, const SaveOptions& options);

// Where a rewrite in place of `path` (links resolved) keeps the old contents
// while it runs: "{path}.before-save".
std::string interrupted_save_copy(const std::string& path);

// Repairs what a rewrite in place cut short by a killed process leaves: when
// the copy exists, the file gets the old contents back (in place, so that
// its links stay) unless it holds them already, and the copy is removed.
// True when the file was restored; false when there was nothing to repair
// (no copy, or no file any more: the copy then stays). Fails, keeping the
// copy, with "restoring {path}: {cause}" or "removing {copy}: {cause}".
Result<bool> recover_interrupted_save(const std::string& path);
