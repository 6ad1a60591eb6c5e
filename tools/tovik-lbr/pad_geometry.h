// Where a KiCad pad puts copper, its hole and its mask and paste openings,
// as KiCad draws them: the shape sits at the pad's position plus its
// (rotated) offset; openings are the shape grown or shrunk by the pad's
// margins, or by the footprint's where the pad sets none.
#pragma once

#include "kicad_footprint.h"
#include "outline.h"

enum class Side { kFront, kBack };

// The margins that make an opening from the copper shape: x and y differ
// only for paste with a ratio on a pad that is not square.
struct Margin {
  double x = 0, y = 0;
};
Margin mask_margin(const FootprintPad& pad, const KicadFootprint& fp);
Margin paste_margin(const FootprintPad& pad, const KicadFootprint& fp);

// The shape grown by `margin` (shrunk when negative), in the pad's own axes:
// centred on the origin, before rotation. `exact` is cleared when KiCad's
// shape cannot be given exactly (a custom pad shrunk by a margin).
struct PadShape {
  Region region;
  bool exact = true;
};
PadShape local_pad_shape(const FootprintPad& pad, Margin margin = {});

// The same, rotated and moved to where the pad draws it.
PadShape placed_pad_shape(const FootprintPad& pad, Margin margin = {});
// Where the shape's centre lies (the hole's centre plus the rotated offset).
Point shape_centre(const FootprintPad& pad);

// Whether the pad puts copper on that side. A non-plated hole has copper
// only where its pad reaches past the hole.
bool copper_on(const FootprintPad& pad, Side side);
bool mask_on(const FootprintPad& pad, Side side);
bool paste_on(const FootprintPad& pad, Side side);

// The hole: a disc, or a stadium for a slot; empty without a drill.
Region pad_hole(const FootprintPad& pad);

// Copper, mask and paste of one side, empty where the pad has none.
Region pad_copper(const FootprintPad& pad, Side side);
Region pad_mask(const FootprintPad& pad, const KicadFootprint& fp, Side side);
Region pad_paste(const FootprintPad& pad, const KicadFootprint& fp, Side side);

// A footprint graphic as the area it covers (strokes with round ends,
// filled shapes with their stroke around them); empty for an unfilled
// zero-width figure.
Region graphic_region(const Graphic& g);
