// One breach of a library convention found in a footprint, and the two ways
// it is reported: one line of text for people, a JSON object for agents and
// for the pages that mark it on the drawing.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "check/geometry.h"

enum class Severity { kError, kWarning };

struct Finding {
  std::string rule;  // the rule's id in the rule table
  Severity severity = Severity::kError;
  std::string element;  // what breaks it: "pad 1", "fp_line", "reference text", "footprint"
  int line = 0;         // where the element starts in the file; 0 for the footprint as a whole
  GeoPoint at;          // the place on the drawing, millimetres
  Box area;             // the element's extent, for an outline marker; empty for a ring
  std::string found;    // what is there
  std::string wants;    // what the rule asks for
};

const char* severity_name(Severity severity);

// "{path}:{line}: {severity} {rule}: {element} at ({x}, {y}): {found}; wants
// {wants}" with numbers to 0.01 mm, e.g.
// "R.kicad_mod:12: error silk-over-pad: fp_line at (0.5, -0.3): 0.05 mm from
// pad 1; wants at least 0.12 mm". Without a line the path stands alone.
std::string format_finding(const std::string& path, const Finding& finding);

// The line without its place in the file: "{severity} {rule}: {element} at …".
std::string finding_message(const Finding& finding);

// A number to at most `decimals` decimals, without trailing zeros.
std::string format_mm(double value, int decimals = 2);

// The finding as a JSON object: rule, severity, element, line, x, y, found,
// wants, message (the text line without a path), and area (minx, miny,
// maxx, maxy; null for a ring marker).
Json finding_json(const Finding& finding);
Json findings_json(const std::vector<Finding>& findings);
