// Plane geometry for the clearance checks. Every outline is a Shape: a
// polyline (a closed loop or not, a filled area or not) grown by a radius.
// That one form holds a pad exactly for the common shapes (a round-cornered
// rectangle is its inner rectangle grown by the corner radius, an oval its
// centre segment grown by half its width) and a stroked graphic exactly (its
// centre line grown by half the stroke width).
#pragma once

#include <vector>

#include "check/footprint_model.h"

struct Shape {
  std::vector<GeoPoint> points;  // one point: a dot (a circle with radius)
  bool closed = false;           // the last point joins the first
  bool filled = false;           // the area inside a closed loop counts
  double radius = 0;
};

struct Box {
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  bool empty = true;
  void add(GeoPoint p, double grow = 0);
  void add(const Box& other);
  double width() const { return maxx - minx; }
  double height() const { return maxy - miny; }
};

// The copper outline of a pad: one shape, or for a custom pad its anchor
// and each primitive.
std::vector<Shape> pad_shapes(const GeoPad& pad);

// The outline a graphic draws, stroke included.
Shape graphic_shape(const CheckGraphic& graphic);

// The gap between the two outlines: 0 when they touch or overlap.
double distance(const Shape& a, const Shape& b);

Box shape_box(const Shape& shape);
