// The footprint session: the routes that set, show, edit and save the
// footprint the live app displays, and the `serve --file` preload.
//
// Route handlers never fail: every bad input has its own reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "server/live_state.h"
#include "server/reply.h"

// The page GET "/embed" answers while no footprint text is loaded.
inline constexpr char kEmbedNoticePage[] =
    "<!doctype html><meta charset=utf-8><body style=\"background:#0d1117;color:#8b949e;"
    "font-family:sans-serif;padding:24px\">No footprint loaded to embed.</body>";

// Loads the `.kicad_mod` file at `path` (as typed) as the session before the
// server starts: renders it, takes the part number from the name of the
// folder holding the file, points the part library at that folder's parent
// and remembers the path for "/save"; first repairs a save of the file that
// was cut short (recover_footprint_file). Fails with "reading {path}: ..."
// (or the repair's error) and then changes nothing.
Status preload_session(const std::string& path);

// The part number a footprint file's path implies: the name of the folder
// that holds it; empty when there is none, when it is "." or "..", or when
// it is not UTF-8.
std::string part_number_from_path(const std::string& path);

// The session a POST "/load" body describes (either form), or nothing when
// the body is not JSON.
std::optional<LiveSession> session_from_load_body(std::string_view body);

// POST "/load": forgets the source file, then replaces the session with the
// pushed footprint (a body that is not JSON changes nothing more).
// Always {"ok":true}.
Reply load_session(std::string_view body);

// GET "/state": the state document, or "{}" when nothing is loaded.
Reply state_reply();

// POST "/text": moves (and optionally resizes) the reference and value texts
// of the session's footprint text; only their x and y (and size) change.
// 400 without the four coordinates, or with a coordinate or size that
// check_text_position / check_text_size refuse ("reference: x must be ...");
// 422 without footprint text.
Reply move_texts(std::string_view body);

// POST "/save": writes the session's footprint text over its source file,
// after keeping the file's first contents as "{path}.orig" (save_file). 422
// when the footprint was pushed or has no text; 500 when the backup or the
// file cannot be written or the file may not be, with the path that failed
// and the cause ("writing {path}: Permission denied").
Reply save_session();

// GET "/embed": the embed page of the session's footprint text, or
// kEmbedNoticePage.
Reply embed_reply();
