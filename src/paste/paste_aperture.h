// One opening of the solder-paste stencil, as the paste overlay draws it.
#pragma once

#include <vector>

#include "fp_render/reader.h"

// A pad's opening (a rectangle of the pad's size, turned with it) or, when
// `outline` holds points, the outline of a paste graphic. Millimetres and
// degrees as written.
struct PasteAperture {
  double x = 0;  // pad centre, the first two numbers of `at`
  double y = 0;
  double width = 0;  // the two numbers of `size`
  double height = 0;
  double rotation = 0;  // the optional third number of `at`, else 0
  // A graphic's outline in footprint coordinates; `closed` when it is an
  // area (polygon, rectangle, circle) rather than a line or an arc.
  std::vector<GeoPoint> outline = {};
  bool closed = true;
  bool operator==(const PasteAperture&) const = default;
};
