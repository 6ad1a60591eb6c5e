// Areas of copper, holes and mask or paste openings as unions of the three
// figures that an EAGLE package draws exactly: filled outlines with straight
// and curved edges, wires (straight or curved strokes with round ends) and
// circles (discs, or rings when stroked). Coordinates are KiCad's
// (millimetres, y down); curves and rotations are counter-clockwise on screen.
#pragma once

#include <vector>

#include "kicad_footprint.h"

struct Piece {
  enum class Kind { kOutline, kWire, kCircle };
  Kind kind = Kind::kOutline;
  std::vector<Vertex> outline;  // kOutline: filled, no stroke
  Point a, b;                   // kWire: from a to b ...
  double curve = 0;             // ... along an arc of this many degrees
  Point centre;                 // kCircle
  double radius = 0;
  double width = 0;             // kWire, kCircle: stroke; a circle of width 0 is a disc
};

using Region = std::vector<Piece>;

Piece outline_piece(std::vector<Vertex> outline);
Piece wire_piece(Point a, Point b, double width, double curve = 0);
Piece circle_piece(Point centre, double radius, double width = 0);

// The convex polygon `core` grown by `radius` (its Minkowski sum with a
// disc), as the core itself plus a wire twice `radius` wide along each of
// its edges: figures that every reader draws exactly, where an outline with
// curved edges is turned into chords by some. A core of one point is a
// disc, of two points a stadium (one wire). `core` may run either way round.
Region rounded_region(std::vector<Point> core, double radius);

// The convex polygon `polygon` shrunk by `distance` >= 0 on every side;
// empty when nothing is left.
std::vector<Point> inset_polygon(std::vector<Point> polygon, double distance);

// A rectangle centred on the origin.
std::vector<Point> rect_corners(double width, double height);

// Turns every piece by `degrees` about the origin, then moves it by `by`.
void place(Region& region, double degrees, Point by);
Point rotate_about_origin(Point p, double degrees);

// The region grown by `distance` >= 0 (its Minkowski sum with a disc): an
// outline gains wires of twice that width along its edges, wires and rings
// get wider, discs larger.
Region inflate(const Region& region, double distance);

// A piece as polygons, arcs replaced by chords no farther than `tolerance`
// from them. A ring gives its outer and inner circle, the inner one a hole.
struct FlatPolygon {
  std::vector<Point> outer;
  std::vector<std::vector<Point>> holes;
};
std::vector<FlatPolygon> flatten(const Piece& piece, double tolerance);

// Whether `q` lies in one of the region's pieces.
bool covers(const Region& region, Point q);

// The centre of the arc from `a` to `b` that turns `curve` degrees.
// REQUIRES: curve != 0
Point arc_centre(Point a, Point b, double curve);
