// The <package> of an EAGLE library made from a KiCad footprint, with every
// pad's copper, hole and openings carried exactly where EAGLE can hold them:
// - smd pads whose outline is an EAGLE smd (rectangles, ovals, circles and
//   rounded rectangles whose rounding is a whole percent) are smd pads;
// - other smd outlines (custom, trapezoid, chamfered, finer rounding) are a
//   round smd inside them plus polygons of the exact outline;
// - drilled pads are round or square pads when that is their outline, else a
//   round pad inside the outline plus the exact outline on the top and
//   bottom copper as further smd pads or polygons connected by name;
// - slots are the narrower round drill plus the slot's milled contour on the
//   dimension layer; non-plated holes are holes;
// - every pad has stop="no" and cream="no": its mask and paste openings are
//   drawn on tStop/bStop and tCream/bCream with their exact outlines.
// Where EAGLE cannot hold something, the package takes the choice that never
// gives less copper or a larger hole, and says so in a note.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kicad_footprint.h"

// Compares digit runs by value: "1" < "2" < "10" < "A1"; names equal by
// value ("01", "1") fall back to byte order.
bool natural_less(const std::string& a, const std::string& b);

struct Package {
  std::string xml;  // <package name=...> ... </package>
  // For each pad number, the names of the package pads that make it up.
  std::map<std::string, std::vector<std::string>, decltype(&natural_less)> pins{&natural_less};
  // One line each on what the library could not carry exactly.
  std::vector<std::string> notes;
};

// `name` is already an EAGLE name, escaped for XML.
Package write_package(const KicadFootprint& fp, const std::string& name);
