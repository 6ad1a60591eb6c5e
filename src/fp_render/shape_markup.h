// Markup of the footprint graphics on front copper, mask and paste, and of
// pads drawn on a layer other than copper (mask openings, silkscreen pads).
#pragma once

#include <string>
#include <string_view>

#include "fp_render/markup_run.h"
#include "fp_render/reader.h"

// How one layer paints its shapes: the colour of fills and strokes, and
// attributes appended to every element (an opacity, a dash pattern), each
// with a leading blank, or empty.
struct ShapePaint {
  std::string_view colour;
  std::string_view extra;
};

// Appends one element for `shape`: a filled polygon, rectangle or circle
// in the colour (with a stroke of the shape's own width when it has one),
// an unfilled one and every line and arc as a stroke of that width (at
// least `min_width`, so that a zero-width outline still shows).
void append_shape(std::string& out, const GeoShape& shape, const ShapePaint& paint,
                  double min_width);

// Appends the element of `shape` moved by `at`, up to its paint: the tag
// and its geometry attributes, without the closing "/>".
void append_shape_geometry(std::string& out, const GeoShape& shape, GeoPoint at);

// Appends the basic shape of `pad` by its shape word, unturned: a circle
// for "circle", otherwise a rectangle, rounded for "oval" and "roundrect";
// `paint` (the fill and stroke attributes) follows after a blank.
void append_basic_pad_shape(std::string& out, const GeoPad& pad, std::string_view paint);

// Appends ` transform="rotate(-rotation x y)"`, the turn of a pad about its
// centre, when the pad is turned by more than 0.01 degrees; returns whether
// it did.
bool append_pad_turn(std::string& out, const GeoPad& pad);
bool append_pad_turn(MarkupRun& run, const GeoPad& pad);

// Appends the basic shape of `pad` (circle, oval, rounded or plain
// rectangle, by its shape word) filled in the colour, turned like the
// copper wrapper turns a pad.
void append_pad_outline(std::string& out, const GeoPad& pad, const ShapePaint& paint);
