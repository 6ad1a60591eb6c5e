// The exposed heat-sink pad of a footprint and what the footprint itself
// puts inside it: paste windows (pads that print paste without copper, and
// paste graphics) and vias (plated through-hole pads). The drawing invents
// a thermal-via grid, and the paste overlay fills the pad with dots, only
// where the footprint says nothing of its own.
#pragma once

#include <cstddef>
#include <vector>

#include "fp_render/reader.h"

// At most this many of the footprint's own vias are kept: real exposed pads
// carry a few dozen, and the bound keeps the paste keep-out test cheap on a
// crafted file.
inline constexpr size_t kMaxOwnVias = 256;

// Pad-in-pad tests stop after this many, so that a crafted file with
// thousands of pads of each kind costs no more than a real one; what is
// left untested counts as lying outside.
inline constexpr size_t kMaxInsideTests = 1'000'000;

struct ExposedPad {
  const GeoPad* pad = nullptr;  // the chosen heat-sink pad, or none
  bool own_windows = false;     // paste windows of the footprint inside it
  std::vector<GeoCircle> own_vias;  // holes of the through-hole pads inside it

  // True when the drawing shows the invented thermal-via grid on `pad`.
  bool invents_vias() const { return pad != nullptr && !own_windows && own_vias.empty(); }
};

// The front-copper smd pad of heat-sink size with the largest area (the
// later one among equal areas), with its own windows and vias.
ExposedPad find_exposed_pad(const FootprintGeometry& g);

// The centres of the footprint's paste windows: pads with front paste and
// no front copper, then the paste graphics (the middle of their extent).
std::vector<GeoPoint> paste_window_centres(const FootprintGeometry& g);

// The holes of the plated through-hole pads whose centre lies inside a
// front-copper smd pad (vias in a pad), at most kMaxOwnVias of them.
std::vector<GeoCircle> vias_in_pads(const FootprintGeometry& g);

// True when `p` lies inside the pad's rectangle, turned with the pad.
bool inside_pad(const GeoPad& pad, GeoPoint p);
