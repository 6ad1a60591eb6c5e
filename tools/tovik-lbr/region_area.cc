#include "region_area.h"

#include <algorithm>
#include <cmath>

namespace bg = boost::geometry;

namespace {

using Ring = bg::model::polygon<ShapePoint>::ring_type;

Ring ring_of(const std::vector<Point>& points) {
  Ring ring;
  for (Point p : points) ring.push_back({p.x, p.y});
  if (!points.empty()) ring.push_back({points.front().x, points.front().y});
  return ring;
}

double segment_distance(const ShapePoint& q, const ShapePoint& a, const ShapePoint& b) {
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double l2 = dx * dx + dy * dy;
  const double t =
      l2 > 0 ? std::clamp(((q.x() - a.x()) * dx + (q.y() - a.y()) * dy) / l2, 0.0, 1.0) : 0;
  return std::hypot(q.x() - a.x() - t * dx, q.y() - a.y() - t * dy);
}

double ring_distance(const ShapePoint& q, const Ring& ring) {
  double best = INFINITY;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    best = std::min(best, segment_distance(q, ring[i], ring[i + 1]));
  return best;
}

}  // namespace

Shape merge(const Region& region, double tolerance) {
  Shape out;
  for (const Piece& piece : region) {
    for (const FlatPolygon& f : flatten(piece, tolerance)) {
      if (f.outer.size() < 3) continue;
      bg::model::polygon<ShapePoint> polygon;
      polygon.outer() = ring_of(f.outer);
      for (const auto& hole : f.holes) polygon.inners().push_back(ring_of(hole));
      bg::correct(polygon);
      Shape one{polygon};
      out = unite(out, one);
    }
  }
  return out;
}

Shape unite(const Shape& a, const Shape& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  Shape out;
  bg::union_(a, b, out);
  return out;
}

Shape intersect(const Shape& a, const Shape& b) {
  Shape out;
  if (!a.empty() && !b.empty()) bg::intersection(a, b, out);
  return out;
}

Shape symmetric_difference(const Shape& a, const Shape& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  Shape out;
  bg::sym_difference(a, b, out);
  return out;
}

double area(const Shape& shape) { return shape.empty() ? 0 : std::fabs(bg::area(shape)); }

double perimeter(const Shape& shape) { return shape.empty() ? 0 : bg::perimeter(shape); }

namespace {

// Whether a circle of radius `r` around `q` lies in the region, judged on
// points of its edge, each checked against the pieces themselves: a check
// that does not rest on the union of the pieces.
bool circle_covered(const Region& region, Point q, double r) {
  constexpr int kSteps = 128;
  for (int i = 0; i < kSteps; ++i) {
    const double a = 2 * M_PI * i / kSteps;
    if (!covers(region, {q.x + r * std::cos(a), q.y + r * std::sin(a)})) return false;
  }
  return true;
}

}  // namespace

double inradius(const Region& region, Point q) {
  const Shape shape = merge(region, 1e-5);
  const ShapePoint p{q.x, q.y};
  double d = 0;
  for (const auto& polygon : shape) {
    if (!bg::within(p, polygon)) continue;
    d = ring_distance(p, polygon.outer());
    for (const Ring& hole : polygon.inners()) d = std::min(d, ring_distance(p, hole));
    break;
  }
  // The pieces are checked as chords 1e-5 inside their arcs, so the check
  // runs that much inside the circle; a union gone wrong shrinks it.
  while (d > 1e-6 && !circle_covered(region, q, d - 2e-5)) d *= 0.9;
  return d > 1e-6 ? d : 0;
}
