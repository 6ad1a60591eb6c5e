// An EAGLE library (.lbr, the XML form read by EAGLE 6 and later and by
// Fusion 360) holding one part made from one KiCad footprint:
// - a package with the footprint's pads (see package_writer.h), its
//   outlines on the silkscreen, fabrication, courtyard, copper, mask and
//   paste layers, and the >NAME and >VALUE texts where the footprint has its
//   reference and value texts;
// - a symbol with one pin per pad number, drawn as a box;
// - a device set connecting each pin to the pads of that number.
// A footprint without numbered copper pads (a logo, a mounting hole) makes a
// symbol without pins and a device without connections.
//
// KiCad's y axis points down and EAGLE's up, so every y is negated; angles
// keep their sense on screen (KiCad and EAGLE both turn counter-clockwise).
#pragma once

#include <string>
#include <vector>

#include "kicad_footprint.h"

struct EagleLibrary {
  std::string text;
  // What the library could not carry exactly, one line each.
  std::vector<std::string> notes;
};

// The package, symbol and device set are named `name` (blanks replaced by "_").
EagleLibrary write_eagle_library(const KicadFootprint& fp, const std::string& name);
