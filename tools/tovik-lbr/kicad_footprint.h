// What an EAGLE package needs from a KiCad footprint (.kicad_mod, the old
// (module ...) form or the new (footprint ...) form): pads with everything
// that shapes their copper, hole, mask and paste openings, drawn outlines on
// known layers and the positions of the reference and value texts. All
// coordinates stay in KiCad's axes: millimetres, y growing downwards.
//
// Numbers are read strictly: a number the library uses that is not a plain
// decimal, or lies beyond kMaxCoordinate, fails the whole footprint with a
// message naming the element.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// No footprint is a metre across; KiCad itself stops at about 2.1 m.
inline constexpr double kMaxCoordinate = 10000;

struct Point {
  double x = 0, y = 0;
};

// One corner of an outline. `curve` is the angle in degrees of the arc that
// runs from this vertex to the next one, counter-clockwise on screen when
// positive; 0 is a straight edge.
struct Vertex {
  Point p;
  double curve = 0;
};

struct Graphic {
  enum class Kind { kLine, kRect, kCircle, kArc, kPoly };
  Kind kind = Kind::kLine;
  std::string layer;
  double width = 0;
  bool filled = false;
  // kLine, kRect: the two points. kCircle: centre and a point on the circle.
  // kArc: start, mid, end (old centre-and-angle arcs are converted).
  std::vector<Point> points;
  // kPoly: the outline, arcs kept as curved edges.
  std::vector<Vertex> outline;
};

// Bits of FootprintPad::chamfered, as KiCad names the corners.
enum ChamferCorner { kTopLeft = 1, kTopRight = 2, kBottomLeft = 4, kBottomRight = 8 };

struct FootprintPad {
  std::string number;          // may be empty (unnamed holes, paste-only pads)
  std::string kind;            // smd, thru_hole, np_thru_hole, connect
  std::string shape;           // rect, roundrect, circle, oval, trapezoid, custom
  Point at;                    // the hole's centre for drilled pads
  double rotation = 0;         // degrees, counter-clockwise on screen
  double width = 0, height = 0;
  double rratio = 0;           // roundrect corner radius / shorter side
  double chamfer_ratio = 0;    // chamfer / shorter side, on the corners in `chamfered`
  int chamfered = 0;           // ChamferCorner bits
  Point delta;                 // trapezoid: (rect_delta dx dy)
  Point offset;                // the shape's centre relative to the hole, unrotated
  double drill_width = 0, drill_height = 0;  // a slot when they differ; 0 without a hole
  bool custom_anchor_circle = false;
  std::vector<Graphic> primitives;  // custom pads: relative to `at`, unrotated
  std::optional<double> mask_margin, paste_margin, paste_ratio;
  std::optional<int> zone_connect;  // 0 none, 1 thermal, 2 solid, 3 thermal for drilled pads only
  std::vector<std::string> layers;

  bool on_layer(std::string_view layer) const;  // "*.Cu" counts for F.Cu and B.Cu
  bool has_copper() const;
  bool on_back_only() const;   // copper on B.Cu and not on the front
  bool drilled() const { return drill_width > 0; }
};

struct TextSpot {
  Point at;
  double rotation = 0;
  double size = 1;  // height in mm
};

struct KicadFootprint {
  std::string name;
  std::string description;
  std::vector<FootprintPad> pads;
  std::vector<Graphic> graphics;
  std::optional<TextSpot> reference, value;
  // Footprint-wide settings that pads without their own inherit.
  std::optional<double> mask_margin, paste_margin, paste_ratio;
  std::optional<int> zone_connect;
};

// Reads footprint text. Fails when the text is not an S-expression whose
// top list is (footprint ...) or (module ...), or when a number is not a
// finite plain decimal within kMaxCoordinate.
Result<KicadFootprint> read_kicad_footprint(std::string_view text);

// The circle through three points of an arc, and how it runs: angles in
// radians in KiCad's axes, so a positive sweep turns clockwise on screen.
// `straight` when the points are (nearly) on one line.
struct ArcGeometry {
  Point centre;
  double radius = 0;
  double start_angle = 0;
  double sweep = 0;
  bool straight = false;
};
ArcGeometry arc_through(Point start, Point mid, Point end);

// The middle point of the arc around `centre` that starts at `start` and
// sweeps `degrees` (positive clockwise on screen, as old KiCad files write it).
Point arc_mid_point(Point centre, Point start, double degrees);
// Its end point.
Point arc_end_point(Point centre, Point start, double degrees);
