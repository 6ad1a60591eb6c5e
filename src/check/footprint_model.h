// What the convention checks look at in a footprint file: its attributes,
// texts, graphics on every layer with their stroke widths, and pads with
// their layer lists, drills and mask margins, each with the line it starts
// on. Read from the S-expression tree, old `(module …)` files included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fp_render/reader.h"

struct CheckText {
  std::string kind;  // "reference", "value" or "user"
  std::string text;
  std::string layer;
  GeoPoint at;
  double angle = 0;  // degrees
  double height = 0;
  double width = 0;
  double thickness = 0;
  bool hidden = false;
  int line = 0;
};

struct CheckGraphic {
  std::string kind;  // fp_line, fp_rect, fp_circle, fp_arc, fp_poly
  std::string layer;
  double width = 0;  // stroke width; 0 when none is written
  bool filled = false;
  // line: its ends; rect: four corners; poly: its corners; arc: flattened;
  // circle: the centre only, with `radius`.
  std::vector<GeoPoint> points;
  double radius = 0;
  int line = 0;
};

struct CheckPad {
  GeoPad geo;  // number, type, shape, position, size, outline details
  std::vector<std::string> layers;
  double drill_width = 0;  // 0 without a drill; both sides for a round one
  double drill_height = 0;
  double mask_margin = 0;  // the pad's, else the footprint's, else 0
  int line = 0;

  bool on_layer(std::string_view layer) const;
  bool plated_hole() const { return geo.kind == "thru_hole"; }
};

struct CheckFootprint {
  std::string name;
  bool legacy = false;    // the older `(module …)` form
  std::string attr_type;  // "smd", "through_hole", or empty (unspecified)
  bool excluded = false;  // left out of the position files or board only
  std::string description;
  std::string tags;
  std::vector<CheckText> texts;
  std::vector<CheckGraphic> graphics;
  std::vector<CheckPad> pads;
};

// Reads `text`. Never fails: what does not read is left out, and text that
// is no footprint gives an empty model.
CheckFootprint read_check_footprint(std::string_view text);
