// The silkscreen rules: line width, clearance to exposed copper, and the
// pin 1 marking.
#include <algorithm>
#include <cmath>
#include <set>

#include "check/rule_helpers.h"

namespace {

constexpr double kSlack = 0.001;  // written values rounded to the micrometre pass
constexpr double kArcSlack = 0.005;

// "F" for F.SilkS, "B" for B.SilkS, empty for any other layer.
std::string_view silk_side(const std::string& layer) {
  if (layer == "F.SilkS") return "F";
  if (layer == "B.SilkS") return "B";
  return {};
}

double box_gap(const Box& a, const Box& b) {
  double dx = std::max({0.0, a.minx - b.maxx, b.minx - a.maxx});
  double dy = std::max({0.0, a.miny - b.maxy, b.miny - a.maxy});
  return std::sqrt(dx * dx + dy * dy);
}

struct Closest {
  int pad = -1;
  double gap = INFINITY;
  double need = 0;  // the hard minimum for that pad
};

// The pad whose clearance to `shape` falls furthest below the hard minimum,
// or else the nearest pad.
Closest closest_pad(const CheckContext& c, const Shape& shape, double line_width, std::string_view side) {
  Box box = shape_box(shape);
  Closest worst;
  double worst_margin = INFINITY;
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    const CheckPad& pad = c.fp.pads[i];
    if (!c.exposed(i, side) || box_gap(box, c.pad_boxes[i]) > 0.2 + kSlack) continue;
    double gap = INFINITY;
    for (const Shape& part : c.pad_shapes[i]) gap = std::min(gap, distance(shape, part));
    double need = std::max(line_width, pad.mask_margin);
    if (gap - need < worst_margin) {
      worst_margin = gap - need;
      worst = {static_cast<int>(i), gap, need};
    }
  }
  return worst;
}

}  // namespace

void check_silk_width(const CheckContext& c, std::vector<Finding>& out) {
  check_widths(c, out, "silk-width", "F.SilkS", "B.SilkS", 0.1, 0.15, "0.10 to 0.15 mm (0.12 mm nominal)");
}

void check_silk_clearance(const CheckContext& c, std::vector<Finding>& out) {
  for (const CheckGraphic& g : c.fp.graphics) {
    std::string_view side = silk_side(g.layer);
    if (side.empty() || g.points.empty()) continue;
    Closest near = closest_pad(c, graphic_shape(g), g.width, side);
    if (near.pad < 0 || near.gap >= 0.2 - kArcSlack) continue;
    const std::string& number = c.fp.pads[near.pad].geo.number;
    const std::string pad = number.empty() ? "an unnumbered pad" : "pad " + number;
    // Arcs are measured as chords of 10 degrees, up to a few micrometres
    // inside the true arc; a gap that short of the minimum is not reported.
    bool error = near.gap < near.need - kArcSlack;
    Finding f = graphic_finding(error ? "silk-over-pad" : "silk-pad-clearance", g);
    f.found = near.gap == 0 ? "overlaps " + pad : format_mm(near.gap) + " mm from " + pad;
    f.wants = error ? "at least " + format_mm(near.need) + " mm" : "0.2 mm";
    out.push_back(std::move(f));
  }
}

// Pin 1 marking: a turn about the centre of the pads that maps the copper
// onto itself but pin 1 onto another pad leaves the part's orientation open
// unless the silkscreen changes under it. Mirrors do not count: no part is
// placed mirrored, so a notch at one end marks pin 1 of a DIP.
namespace {

using Transform = GeoPoint (*)(GeoPoint);
GeoPoint turn90(GeoPoint p) { return {-p.y, p.x}; }
GeoPoint turn180(GeoPoint p) { return {-p.x, -p.y}; }
GeoPoint turn270(GeoPoint p) { return {p.y, -p.x}; }
// The quarter turns swap a shape's width and height.
bool swaps_axes(Transform t) { return t == turn90 || t == turn270; }

constexpr double kSame = 0.02;

bool has_point(const std::vector<GeoPoint>& points, GeoPoint p) {
  for (GeoPoint q : points)
    if (std::fabs(q.x - p.x) < kSame && std::fabs(q.y - p.y) < kSame) return true;
  return false;
}

struct PadMark {
  GeoPoint at;
  double w, h;
};

bool pads_keep_shape(const std::vector<PadMark>& pads, Transform t) {
  for (const PadMark& p : pads) {
    GeoPoint m = t(p.at);
    double w = swaps_axes(t) ? p.h : p.w;
    double h = swaps_axes(t) ? p.w : p.h;
    bool found = std::any_of(pads.begin(), pads.end(), [&](const PadMark& q) {
      return std::fabs(q.at.x - m.x) < kSame && std::fabs(q.at.y - m.y) < kSame &&
             std::fabs(q.w - w) < kSame && std::fabs(q.h - h) < kSame;
    });
    if (!found) return false;
  }
  return true;
}

// Sample points of every silkscreen drawing: ends and middles of its
// segments, and four points of each circle.
std::vector<GeoPoint> silk_points(const CheckFootprint& fp, GeoPoint centre) {
  std::vector<GeoPoint> pts;
  auto add = [&](GeoPoint p) { pts.push_back({p.x - centre.x, p.y - centre.y}); };
  for (const CheckGraphic& g : fp.graphics) {
    if (g.layer != "F.SilkS") continue;
    if (g.kind == "fp_circle" && !g.points.empty()) {
      GeoPoint o = g.points[0];
      for (GeoPoint d : {GeoPoint{1, 0}, GeoPoint{0, 1}, GeoPoint{-1, 0}, GeoPoint{0, -1}})
        add({o.x + d.x * g.radius, o.y + d.y * g.radius});
      continue;
    }
    Shape s = graphic_shape(g);
    for (size_t i = 0; i < s.points.size(); ++i) {
      add(s.points[i]);
      size_t j = i + 1 < s.points.size() ? i + 1 : (s.closed ? 0 : i);
      add({(s.points[i].x + s.points[j].x) / 2, (s.points[i].y + s.points[j].y) / 2});
    }
  }
  return pts;
}

bool silk_keeps_shape(const std::vector<GeoPoint>& silk, Transform t) {
  return std::all_of(silk.begin(), silk.end(), [&](GeoPoint p) { return has_point(silk, t(p)); });
}

bool polarised(const CheckContext& c) {
  std::set<std::string> numbers;
  for (const CheckPad& p : c.fp.pads)
    if (!p.geo.number.empty() && has_copper(p)) numbers.insert(p.geo.number);
  if (numbers.size() >= 3) return true;
  if (numbers.size() < 2) return false;
  std::string words = lower_keywords(c.fp);
  for (const char* unpolarised : {"non-polar", "nonpolar", "non polar", "bipolar", "unpolar"})
    if (words.find(unpolarised) != std::string::npos) return false;
  for (const char* hint : {"diode", "led", "polar", "tantal", "electrolytic", "cathode"})
    if (words.find(hint) != std::string::npos) return true;
  return c.fp.name.starts_with("D_") || c.fp.name.starts_with("CP_");
}

}  // namespace

void check_pin1_marker(const CheckContext& c, std::vector<Finding>& out) {
  int pin1 = pin1_index(c.fp);
  if (pin1 < 0 || !polarised(c)) return;
  Box all;
  for (const Box& b : c.pad_boxes) all.add(b);
  GeoPoint centre{(all.minx + all.maxx) / 2, (all.miny + all.maxy) / 2};
  std::vector<PadMark> pads;
  for (const CheckPad& p : c.fp.pads) {
    if (!has_copper(p)) continue;
    bool turned = std::fmod(std::fabs(p.geo.rotation), 180.0) == 90.0;
    pads.push_back({{p.geo.x - centre.x, p.geo.y - centre.y}, turned ? p.geo.height : p.geo.width,
                    turned ? p.geo.width : p.geo.height});
  }
  GeoPoint one{c.fp.pads[pin1].geo.x - centre.x, c.fp.pads[pin1].geo.y - centre.y};
  std::vector<GeoPoint> silk = silk_points(c.fp, centre);
  for (Transform t : {turn180, turn90, turn270}) {
    GeoPoint moved = t(one);
    if (std::fabs(moved.x - one.x) < kSame && std::fabs(moved.y - one.y) < kSame) continue;
    if (!pads_keep_shape(pads, t) || !silk_keeps_shape(silk, t)) continue;
    Finding f = pad_finding("pin1-marker", c, pin1);
    f.found = silk.empty() ? "no silkscreen" : "silkscreen that looks the same with pin 1 swapped for another pad";
    f.wants = "a pin 1 mark on F.SilkS";
    out.push_back(std::move(f));
    return;
  }
}
