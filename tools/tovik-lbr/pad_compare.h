// Compares what a library carries with the footprint it was made from, pad
// by pad: for each of a pad's copper areas, holes and mask and paste
// openings, the area that differs between the two near that pad (within
// kNear of its outline). A pad is equal when on every layer that area is at
// most kDeviation times the length of the pad's outline there, as if the
// outlines lay within 1 µm of each other.
#pragma once

#include <string>
#include <vector>

#include "eagle_reader.h"
#include "kicad_footprint.h"

inline constexpr double kDeviation = 1e-3;  // mm
inline constexpr double kNear = 0.05;       // mm

// Where the footprint's pads and drawings put copper, openings and holes.
LayerRegions footprint_layers(const KicadFootprint& fp);
// One pad's own share of that.
LayerRegions pad_layers(const FootprintPad& pad, const KicadFootprint& fp);

struct PadDifference {
  size_t pad = 0;  // index into the footprint's pads
  PadLayer layer = kFrontCopper;
  double area = 0, allowed = 0;  // mm²
};

struct PadComparison {
  size_t pads = 0, equal = 0;
  std::vector<PadDifference> differences;
};

PadComparison compare_pads(const KicadFootprint& fp, const EaglePackage& package);

// "F.Cu", "B.Mask", "holes" ...
const char* pad_layer_name(PadLayer layer);
