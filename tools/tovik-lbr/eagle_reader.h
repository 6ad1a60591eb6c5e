// Reads back the package of an EAGLE library: what each of its figures puts
// on the top and bottom copper, the mask and paste layers of both sides and
// into holes, as EAGLE draws them. Milled contours on the dimension layer
// that close count as holes. Used to check what a library carries.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "outline.h"

enum PadLayer { kFrontCopper, kBackCopper, kFrontMask, kBackMask, kFrontPaste, kBackPaste, kHoles, kPadLayers };
using LayerRegions = std::array<Region, kPadLayers>;

struct EaglePackage {
  std::string name;
  LayerRegions layers;  // in KiCad's axes (y down), as the writer's source
  size_t pads = 0;      // <pad> and <smd> elements
};

// The first package of the library text. Fails on malformed XML, a library
// without a package, or a number that is not a plain finite decimal.
Result<EaglePackage> read_eagle_package(std::string_view lbr);
