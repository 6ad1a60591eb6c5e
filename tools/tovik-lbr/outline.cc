#include "outline.h"

#include <algorithm>
#include <cmath>

namespace {

// The arithmetic below runs with y up, where counter-clockwise on screen is
// the usual positive turn.
Point up(Point p) { return {p.x, -p.y}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point scale(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double length(Point a) { return std::hypot(a.x, a.y); }
Point unit(Point a) {
  const double l = length(a);
  return l > 0 ? scale(a, 1 / l) : Point{};
}
Point polar(Point c, double r, double angle) {
  return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}
double radians(double degrees) { return degrees * M_PI / 180; }

// Chords per arc: no chord farther than `tolerance` from the arc, and a
// bound that keeps a crafted radius from costing unbounded time.
int chord_count(double radius, double sweep, double tolerance) {
  if (radius <= tolerance) return std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2))));
  const double step = 2 * std::acos(1 - tolerance / radius);
  const double n = std::ceil(std::fabs(sweep) / step);
  if (!std::isfinite(n)) return 1;
  return static_cast<int>(std::clamp(n, 1.0, 4096.0));
}

// Points of the arc around `c` (y up) from `start` turning `sweep` radians,
// the first point left out and the last included.
void append_arc(std::vector<Point>& out, Point c, double r, double start, double sweep,
                double tolerance) {
  const int n = chord_count(r, sweep, tolerance);
  for (int i = 1; i <= n; ++i) out.push_back(polar(c, r, start + sweep * i / n));
}

double signed_area(const std::vector<Point>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += cross(p[i], p[(i + 1) % p.size()]);
  return a / 2;
}

// Points of `p` (y up) without repeats, counter-clockwise.
std::vector<Point> clean_ring(std::vector<Point> p) {
  std::vector<Point> out;
  for (Point q : p)
    if (out.empty() || length(sub(q, out.back())) > 1e-12) out.push_back(q);
  while (out.size() > 1 && length(sub(out.front(), out.back())) <= 1e-12) out.pop_back();
  if (out.size() > 2 && signed_area(out) < 0) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Point> to_up(const std::vector<Point>& p) {
  std::vector<Point> out;
  for (Point q : p) out.push_back(up(q));
  return out;
}

std::vector<Point> disc_points(Point c, double r, double tolerance) {
  std::vector<Point> out{polar(c, r, 0)};
  append_arc(out, c, r, 0, 2 * M_PI, tolerance);
  out.pop_back();
  return out;
}

std::vector<Point> wire_points(const Piece& w, double tolerance) {
  const double r = w.width / 2;
  const Point a = up(w.a), b = up(w.b);
  std::vector<Point> out;
  if (w.curve == 0 || length(sub(a, b)) < 1e-12) {
    const Point d = sub(b, a);
    if (length(d) < 1e-12) return disc_points(a, r, tolerance);
    const double angle = std::atan2(d.y, d.x);
    out.push_back(polar(a, r, angle - M_PI / 2));
    out.push_back(polar(b, r, angle - M_PI / 2));
    append_arc(out, b, r, angle - M_PI / 2, M_PI, tolerance);
    out.push_back(polar(a, r, angle + M_PI / 2));
    append_arc(out, a, r, angle + M_PI / 2, M_PI, tolerance);
    out.pop_back();
    return out;
  }
  const Point c = up(arc_centre(w.a, w.b, w.curve));
  const double big = length(sub(a, c)), small = std::max(big - r, 0.0);
  const double start = std::atan2(a.y - c.y, a.x - c.x), sweep = radians(w.curve);
  const double turn = sweep > 0 ? M_PI : -M_PI;
  out.push_back(polar(c, big + r, start));
  append_arc(out, c, big + r, start, sweep, tolerance);
  append_arc(out, b, r, start + sweep, turn, tolerance);
  append_arc(out, c, small, start + sweep, -sweep, tolerance);
  append_arc(out, a, r, start + M_PI, turn, tolerance);
  out.pop_back();
  return out;
}

std::vector<Point> outline_points(const std::vector<Vertex>& outline, double tolerance) {
  std::vector<Point> out;
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vertex& v = outline[i];
    const Point p = up(v.p), q = up(outline[(i + 1) % outline.size()].p);
    out.push_back(p);
    if (v.curve == 0 || length(sub(p, q)) < 1e-12) continue;
    const Point c = up(arc_centre(v.p, outline[(i + 1) % outline.size()].p, v.curve));
    append_arc(out, c, length(sub(p, c)), std::atan2(p.y - c.y, p.x - c.x), radians(v.curve),
               tolerance);
    out.pop_back();  // the next vertex comes next
  }
  return out;
}

std::vector<Point> to_down(std::vector<Point> p) {
  for (Point& q : p) q = up(q);
  return p;
}

bool inside_ring(const std::vector<Point>& p, Point q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > q.y) != (p[j].y > q.y) &&
        q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  return in;
}

}  // namespace

Piece outline_piece(std::vector<Vertex> outline) {
  Piece p;
  p.kind = Piece::Kind::kOutline;
  p.outline = std::move(outline);
  return p;
}

Piece wire_piece(Point a, Point b, double width, double curve) {
  Piece p;
  p.kind = Piece::Kind::kWire;
  p.a = a;
  p.b = b;
  p.width = width;
  p.curve = curve;
  return p;
}

Piece circle_piece(Point centre, double radius, double width) {
  Piece p;
  p.kind = Piece::Kind::kCircle;
  p.centre = centre;
  p.radius = radius;
  p.width = width;
  return p;
}

Point arc_centre(Point a, Point b, double curve) {
  const Point pa = up(a), pb = up(b);
  const Point d = sub(pb, pa);
  const Point left = unit({-d.y, d.x});
  const double h = length(d) / 2 / std::tan(radians(curve) / 2);
  return up(add(scale(add(pa, pb), 0.5), scale(left, h)));
}

Region rounded_region(std::vector<Point> core, double radius) {
  std::vector<Point> p = to_down(clean_ring(to_up(core)));
  if (p.empty() || (radius <= 0 && p.size() < 3)) return {};
  if (p.size() == 1) return {circle_piece(p[0], radius)};
  if (p.size() == 2) return {wire_piece(p[0], p[1], 2 * radius)};
  std::vector<Vertex> outline;
  for (Point q : p) outline.push_back({q, 0});
  return inflate({outline_piece(std::move(outline))}, radius);
}

std::vector<Point> inset_polygon(std::vector<Point> polygon, double distance) {
  std::vector<Point> p = clean_ring(to_up(polygon));
  if (p.size() < 3) return {};
  // Each edge as a line moved inwards; an edge whose line no longer bounds
  // the shrunk polygon (it would run backwards) drops out, and its
  // neighbours meet directly.
  struct Line {
    Point at, dir;
  };
  std::vector<Line> lines;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point d = unit(sub(p[(i + 1) % p.size()], p[i]));
    lines.push_back({add(p[i], scale({-d.y, d.x}, distance)), d});
  }
  while (lines.size() >= 3) {
    std::vector<Point> v(lines.size());
    bool parallel = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& a = lines[(i + lines.size() - 1) % lines.size()];
      const Line& b = lines[i];
      const double c = cross(a.dir, b.dir);
      if (std::fabs(c) < 1e-12) {
        parallel = true;
        break;
      }
      const double t = cross(sub(b.at, a.at), b.dir) / c;
      v[i] = add(a.at, scale(a.dir, t));
    }
    if (parallel) return {};
    size_t backwards = lines.size();
    for (size_t i = 0; i < lines.size() && backwards == lines.size(); ++i)
      if (dot(sub(v[(i + 1) % v.size()], v[i]), lines[i].dir) <= 0) backwards = i;
    if (backwards == lines.size()) return to_down(v);
    lines.erase(lines.begin() + static_cast<long>(backwards));
  }
  return {};
}

std::vector<Point> rect_corners(double width, double height) {
  const double x = width / 2, y = height / 2;
  return {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
}

Point rotate_about_origin(Point p, double degrees) {
  if (degrees == 0) return p;
  const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
  // Counter-clockwise on screen, with y pointing down.
  return {p.x * c + p.y * s, -p.x * s + p.y * c};
}

void place(Region& region, double degrees, Point by) {
  auto move = [&](Point& p) { p = add(rotate_about_origin(p, degrees), by); };
  for (Piece& piece : region) {
    for (Vertex& v : piece.outline) move(v.p);
    move(piece.a);
    move(piece.b);
    move(piece.centre);
  }
}

Region inflate(const Region& region, double distance) {
  if (distance <= 0) return region;
  Region out;
  for (const Piece& piece : region) {
    switch (piece.kind) {
      case Piece::Kind::kOutline:
        out.push_back(piece);
        for (size_t i = 0; i < piece.outline.size(); ++i)
          out.push_back(wire_piece(piece.outline[i].p, piece.outline[(i + 1) % piece.outline.size()].p,
                                   2 * distance, piece.outline[i].curve));
        break;
      case Piece::Kind::kWire:
        out.push_back(wire_piece(piece.a, piece.b, piece.width + 2 * distance, piece.curve));
        break;
      case Piece::Kind::kCircle:
        if (piece.width == 0 || piece.radius - piece.width / 2 - distance <= 0)
          out.push_back(circle_piece(piece.centre, piece.radius + piece.width / 2 + distance));
        else
          out.push_back(circle_piece(piece.centre, piece.radius, piece.width + 2 * distance));
        break;
    }
  }
  return out;
}

std::vector<FlatPolygon> flatten(const Piece& piece, double tolerance) {
  switch (piece.kind) {
    case Piece::Kind::kOutline:
      return {{to_down(outline_points(piece.outline, tolerance)), {}}};
    case Piece::Kind::kWire:
      if (piece.width <= 0) return {};
      return {{to_down(wire_points(piece, tolerance)), {}}};
    case Piece::Kind::kCircle: {
      const Point c = up(piece.centre);
      if (piece.width <= 0) return {{to_down(disc_points(c, piece.radius, tolerance)), {}}};
      FlatPolygon ring{to_down(disc_points(c, piece.radius + piece.width / 2, tolerance)), {}};
      const double inner = piece.radius - piece.width / 2;
      if (inner > 0) ring.holes.push_back(to_down(disc_points(c, inner, tolerance)));
      return {ring};
    }
  }
  return {};
}

bool covers(const Region& region, Point q) {
  constexpr double kTolerance = 1e-5;
  for (const Piece& piece : region) {
    for (const FlatPolygon& f : flatten(piece, kTolerance)) {
      if (f.outer.size() < 3 || !inside_ring(f.outer, q)) continue;
      bool in_hole = false;
      for (const auto& hole : f.holes) in_hole = in_hole || inside_ring(hole, q);
      if (!in_hole) return true;
    }
  }
  return false;
}
