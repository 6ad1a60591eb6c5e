// Solder-paste apertures of a footprint and the "solder paste jet" overlay:
// 300 µm paste-dispensing dots laid out inside each aperture, kept clear of
// the thermal vias that the SVG renderer draws under the exposed heat-sink
// pad. Produces two SVG layer groups, `tovik-layer-paste-apertures` and
// `tovik-layer-paste-dots`, that the render pipeline inserts into the
// footprint drawing, and the counts the pages show beside the layer toggles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fp_render/reader.h"
#include "paste/paste_aperture.h"
#include "paste/via_keep_out.h"

struct PasteOverlay {
  std::string apertures;  // the whole <g class="tovik-layer-paste-apertures"> group
  std::string dots;       // the whole <g class="tovik-layer-paste-dots"> group
  size_t dot_count = 0;   // dots written into `dots`, at most kMaxPasteDots
};

// Bounds the overlay of footprints with hundreds of pads.
inline constexpr size_t kMaxPasteDots = 600;

// The apertures of a footprint and the vias their dots keep clear of.
struct PastePlan {
  std::vector<PasteAperture> apertures;
  PasteKeepOut keep_out;
};

// The paste apertures of a footprint, pads first in file order, then the
// paste graphics:
// - every smd pad with front copper, a positive width and height, and
//   front paste in its layer list, or no layer list at all, or the size of
//   an exposed heat-sink pad (shorter side at least 1.8 mm, side ratio 0.6
//   to 1.67) while no paste window of the footprint lies inside it;
// - every pad of positive size with front paste and no front copper (a
//   paste window);
// - every graphic on F.Paste, as its outline.
// The keep-out is the via grid the drawing invents on its exposed pad, or
// that pad's own vias (see fp_render/exposed_pad.h). Never fails.
PastePlan plan_paste(const FootprintGeometry& geometry);

// plan_paste of the footprint reader's reading of `text`.
PastePlan plan_paste(std::string_view text);

// The apertures of plan_paste(text).
std::vector<PasteAperture> find_paste_apertures(std::string_view text);

// The two groups for `plan`: one dashed outline per aperture (always, also
// past the dot limit) and a 0.45 mm grid of dots over each aperture
// (inside the outline of a graphic one, none along a line or an arc),
// leaving out dots closer than 0.55 mm to a via of the keep-out, and
// stopping at kMaxPasteDots dots. Never fails; no number in the output is
// NaN or infinite.
PasteOverlay render_paste_overlay(const PastePlan& plan);

// The two groups of render_paste_overlay appended to `out` one by one; the
// second returns the number of dots it wrote.
void append_paste_apertures_group(std::string& out, const PastePlan& plan);
size_t append_paste_dots_group(std::string& out, const PastePlan& plan);

// Room that both groups of `plan` need at most in the usual case (an
// outline of a graphic aperture can take more): what to reserve before
// appending them, so that a large drawing is not copied while it grows.
size_t paste_groups_size_bound(const PastePlan& plan);

// The same for a bare aperture list, whose largest heat-sink-sized
// aperture is taken to carry the invented via grid.
PasteOverlay render_paste_overlay(const std::vector<PasteAperture>& apertures);
