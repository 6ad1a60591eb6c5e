#include "check/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

GeoPoint rotate(GeoPoint p, double degrees) {
  if (degrees == 0) return p;
  double a = degrees * std::numbers::pi / 180;
  double c = std::cos(a);
  double s = std::sin(a);
  // KiCad turns pads anticlockwise on screen, where y points down.
  return {p.x * c + p.y * s, -p.x * s + p.y * c};
}

// Places points given in the pad's own axes.
std::vector<GeoPoint> place(const GeoPad& pad, std::vector<GeoPoint> local) {
  for (GeoPoint& p : local) {
    GeoPoint r = rotate(p, pad.rotation);
    p = {pad.x + r.x, pad.y + r.y};
  }
  return local;
}

Shape rect_shape(const GeoPad& pad, double w, double h, double corner) {
  double hx = std::max(w / 2 - corner, 0.0);
  double hy = std::max(h / 2 - corner, 0.0);
  return {place(pad, {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}), true, true, corner};
}

Shape chamfered_shape(const GeoPad& pad) {
  double hx = pad.width / 2;
  double hy = pad.height / 2;
  double c = std::min(pad.width, pad.height) * pad.chamfer_ratio;
  unsigned k = pad.chamfer_corners;
  std::vector<GeoPoint> pts;
  auto corner = [&](unsigned bit, GeoPoint at, GeoPoint in_before, GeoPoint in_after) {
    if (k & bit) {
      pts.push_back({at.x + in_before.x * c, at.y + in_before.y * c});
      pts.push_back({at.x + in_after.x * c, at.y + in_after.y * c});
    } else {
      pts.push_back(at);
    }
  };
  corner(kChamferTopLeft, {-hx, -hy}, {0, 1}, {1, 0});
  corner(kChamferTopRight, {hx, -hy}, {-1, 0}, {0, 1});
  corner(kChamferBottomRight, {hx, hy}, {0, -1}, {-1, 0});
  corner(kChamferBottomLeft, {-hx, hy}, {1, 0}, {0, -1});
  return {place(pad, pts), true, true, 0};
}

Shape oval_shape(const GeoPad& pad, double w, double h) {
  double r = std::min(w, h) / 2;
  double hx = w / 2 - r;
  double hy = h / 2 - r;
  return {place(pad, {{-hx, -hy}, {hx, hy}}), false, true, r};
}

Shape trapezoid_shape(const GeoPad& pad) {
  double hx = pad.width / 2;
  double hy = pad.height / 2;
  // The left side is longer by delta_x, the bottom side by delta_y.
  double dx = pad.delta_x / 2;
  double dy = pad.delta_y / 2;
  return {place(pad, {{-hx + dy, -hy - dx}, {hx - dy, -hy + dx}, {hx + dy, hy - dx}, {-hx - dy, hy + dx}}),
          true, true, 0};
}

Shape primitive_shape(const GeoPad& pad, const PadPrimitive& prim) {
  using Kind = PadPrimitive::Kind;
  Shape s;
  s.points = place(pad, prim.points);
  s.radius = prim.width / 2;
  switch (prim.kind) {
    case Kind::kPolygon:
      s.closed = true;
      s.filled = true;
      break;
    case Kind::kRect:
      if (prim.points.size() == 2) {
        GeoPoint a = prim.points[0];
        GeoPoint b = prim.points[1];
        s.points = place(pad, {a, {b.x, a.y}, b, {a.x, b.y}});
      }
      s.closed = true;
      s.filled = prim.filled || prim.width == 0;
      break;
    case Kind::kCircle:
      s.radius = prim.radius + prim.width / 2;
      s.filled = true;
      break;
    case Kind::kLine:
    case Kind::kArc:
      break;
  }
  return s;
}

struct Segment {
  GeoPoint a, b;
};

double point_segment(GeoPoint p, Segment s) {
  double dx = s.b.x - s.a.x;
  double dy = s.b.y - s.a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0) : 0;
  double ex = p.x - (s.a.x + t * dx);
  double ey = p.y - (s.a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

double cross(GeoPoint o, GeoPoint a, GeoPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool segments_cross(Segment p, Segment q) {
  double d1 = cross(q.a, q.b, p.a);
  double d2 = cross(q.a, q.b, p.b);
  double d3 = cross(p.a, p.b, q.a);
  double d4 = cross(p.a, p.b, q.b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

double segment_segment(Segment p, Segment q) {
  if (segments_cross(p, q)) return 0;
  return std::min({point_segment(p.a, q), point_segment(p.b, q), point_segment(q.a, p), point_segment(q.b, p)});
}

std::vector<Segment> segments(const Shape& s) {
  std::vector<Segment> out;
  const auto& pts = s.points;
  if (pts.size() == 1) out.push_back({pts[0], pts[0]});
  for (size_t i = 0; i + 1 < pts.size(); ++i) out.push_back({pts[i], pts[i + 1]});
  if (s.closed && pts.size() > 2) out.push_back({pts.back(), pts.front()});
  return out;
}

bool inside(const Shape& area, GeoPoint p) {
  if (!area.filled || !area.closed || area.points.size() < 3) return false;
  bool in = false;
  const auto& v = area.points;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
    if ((v[i].y > p.y) != (v[j].y > p.y) &&
        p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
      in = !in;
  }
  return in;
}

}  // namespace

void Box::add(GeoPoint p, double grow) {
  if (empty) {
    minx = p.x - grow, miny = p.y - grow, maxx = p.x + grow, maxy = p.y + grow;
    empty = false;
    return;
  }
  minx = std::min(minx, p.x - grow);
  miny = std::min(miny, p.y - grow);
  maxx = std::max(maxx, p.x + grow);
  maxy = std::max(maxy, p.y + grow);
}

void Box::add(const Box& other) {
  if (other.empty) return;
  add(GeoPoint{other.minx, other.miny});
  add(GeoPoint{other.maxx, other.maxy});
}

std::vector<Shape> pad_shapes(const GeoPad& pad) {
  const double w = pad.width;
  const double h = pad.height;
  if (pad.shape == "circle") return {{place(pad, {{0, 0}}), false, true, w / 2}};
  if (pad.shape == "oval") return {oval_shape(pad, w, h)};
  if (pad.shape == "trapezoid") return {trapezoid_shape(pad)};
  if (pad.chamfer_corners != 0 && (pad.shape == "rect" || pad.shape == "roundrect")) return {chamfered_shape(pad)};
  if (pad.shape == "roundrect") return {rect_shape(pad, w, h, std::min(w, h) * pad.rratio)};
  if (pad.shape != "custom") return {rect_shape(pad, w, h, 0)};
  std::vector<Shape> parts;
  parts.push_back(pad.anchor == "rect" ? rect_shape(pad, w, h, 0)
                                        : Shape{place(pad, {{0, 0}}), false, true, std::min(w, h) / 2});
  for (const PadPrimitive& prim : pad.primitives) parts.push_back(primitive_shape(pad, prim));
  return parts;
}

Shape graphic_shape(const CheckGraphic& g) {
  Shape s{g.points, g.kind == "fp_rect" || g.kind == "fp_poly", g.filled, g.width / 2};
  if (g.kind == "fp_circle" && !g.points.empty()) {
    if (g.filled) {
      s.radius = g.radius + g.width / 2;
      return s;
    }
    // A ring: its centre line as a 64-gon, grown by half the stroke.
    GeoPoint c = g.points[0];
    s.points.clear();
    for (int i = 0; i < 64; ++i) {
      double a = 2 * std::numbers::pi * i / 64;
      s.points.push_back({c.x + g.radius * std::cos(a), c.y + g.radius * std::sin(a)});
    }
    s.closed = true;
  }
  return s;
}

double distance(const Shape& a, const Shape& b) {
  if (a.points.empty() || b.points.empty()) return INFINITY;
  if (inside(a, b.points[0]) || inside(b, a.points[0])) return 0;
  double best = INFINITY;
  std::vector<Segment> sa = segments(a);
  std::vector<Segment> sb = segments(b);
  for (const Segment& p : sa)
    for (const Segment& q : sb) best = std::min(best, segment_segment(p, q));
  return std::max(0.0, best - a.radius - b.radius);
}

Box shape_box(const Shape& shape) {
  Box box;
  for (GeoPoint p : shape.points) box.add(p, shape.radius);
  return box;
}
