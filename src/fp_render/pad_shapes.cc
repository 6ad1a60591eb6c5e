#include "fp_render/pad_shapes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "fp_render/footprint_patterns.h"

namespace {

// KiCad 5 wrote a blank before the closing parenthesis of both.
constinit const TextPattern rect_delta_pattern(R"re(\(rect_delta\s+(-?[\d.]+)\s+(-?[\d.]+)\s*\))re");
constinit const TextPattern chamfer_ratio_pattern(R"re(\(chamfer_ratio\s+([\d.]+)\s*\))re");
constinit const TextPattern chamfer_pattern(R"re(\(chamfer\s+([^()]*)\))re");
constinit const TextPattern word_pattern(R"re((\w+))re");
constinit const TextPattern anchor_pattern(R"re(\(anchor\s+(\w+)\s*\))re");
constinit const TextPattern width_pattern(R"re(\(width\s+(-?[\d.]+)\))re");
constinit const TextPattern fill_pattern(R"re(\(fill\s+(\w+)\s*\))re");

// The first "(primitives" list of a pad element, or empty.
std::string_view primitives_list(std::string_view element) {
  constexpr std::string_view kKeyword = "(primitives";
  for (size_t p = element.find(kKeyword); p != std::string_view::npos;
       p = element.find(kKeyword, p + 1)) {
    size_t after = p + kKeyword.size();
    if (after == element.size()) return {};
    char c = element[after];
    if (is_blank(c) || c == '(' || c == ')') {
      int depth = 0;
      for (size_t i = p; i < element.size(); ++i) {
        if (element[i] == '(') ++depth;
        if (element[i] == ')' && --depth == 0) {
          return element.substr(p, i - p + 1);
        }
      }
      return element.substr(p);
    }
  }
  return {};
}

double stroke_width(std::string_view text) {
  PatternMatch m;
  return search(width_pattern, text, m) ? number_at(m, 1) : 0;
}

// Written fills win; without one, a polygon is solid and a rectangle or
// circle is solid only when it has no stroke (older files drew zero-width
// shapes filled and gave rings a width).
bool is_filled(std::string_view text, PadPrimitive::Kind kind, double width) {
  PatternMatch m;
  if (search(fill_pattern, text, m)) {
    return m.text(1) == "yes" || m.text(1) == "solid";
  }
  return kind == PadPrimitive::Kind::kPolygon || width == 0;
}

// `kind` is the drawing's keyword without its "gr_" or "fp_" prefix.
std::optional<PadPrimitive> read_drawing(std::string_view kind, std::string_view text) {
  using Kind = PadPrimitive::Kind;
  PadPrimitive p;
  p.width = stroke_width(text);
  if (kind == "poly") {
    p.kind = Kind::kPolygon;
    p.points = polygon_points(text);
    if (p.points.empty()) return std::nullopt;
  } else if (kind == "rect" || kind == "line") {
    p.kind = kind == "rect" ? Kind::kRect : Kind::kLine;
    std::optional<GeoPoint> start = find_point(start_pattern(), text);
    std::optional<GeoPoint> end = find_point(end_pattern(), text);
    if (!start || !end) return std::nullopt;
    p.points = {*start, *end};
  } else if (kind == "circle") {
    p.kind = Kind::kCircle;
    std::optional<GeoPoint> centre = find_point(center_pattern(), text);
    std::optional<GeoPoint> end = find_point(end_pattern(), text);
    if (!centre || !end) return std::nullopt;
    p.points = {*centre};
    p.radius = std::hypot(end->x - centre->x, end->y - centre->y);
  } else if (kind == "arc") {
    p.kind = Kind::kArc;
    std::optional<GeoPolyline> arc = flatten_arc(text);
    if (!arc) return std::nullopt;
    p.points = std::move(arc->points);
  } else {
    return std::nullopt;
  }
  p.filled = p.kind != Kind::kLine && p.kind != Kind::kArc &&
             is_filled(text, p.kind, p.width);
  return p;
}

unsigned chamfer_corners(std::string_view words) {
  unsigned corners = 0;
  MatchScan scan(word_pattern, words);
  re2::StringPiece m[2];
  while (scan.next(m, 2)) {
    const re2::StringPiece& word = m[1];
    if (word == "top_left") corners |= kChamferTopLeft;
    if (word == "top_right") corners |= kChamferTopRight;
    if (word == "bottom_right") corners |= kChamferBottomRight;
    if (word == "bottom_left") corners |= kChamferBottomLeft;
  }
  return corners;
}

}  // namespace

std::vector<PadPrimitive> read_primitives(std::string_view element) {
  std::vector<PadPrimitive> primitives;
  std::string_view list = primitives_list(element);
  if (list.empty()) return primitives;
  for (const ElementChild& child : child_elements(list)) {
    if (!child.keyword.starts_with("gr_")) continue;
    if (std::optional<PadPrimitive> p = read_drawing(child.keyword.substr(3), child.text)) {
      primitives.push_back(std::move(*p));
    }
  }
  return primitives;
}

std::optional<PadPrimitive> read_graphic(std::string_view element) {
  size_t end = 1;
  while (end < element.size() && !is_blank(element[end]) && element[end] != '(') ++end;
  std::string_view keyword = element.substr(std::min<size_t>(1, element.size()), end - 1);
  if (!keyword.starts_with("fp_")) return std::nullopt;
  return read_drawing(keyword.substr(3), element);
}

void read_pad_outline(std::string_view element, GeoPad& pad) {
  PatternMatch m;
  if (pad.shape == "trapezoid") {
    if (search(rect_delta_pattern, element, m)) {
      pad.delta_x = number_at(m, 1);
      pad.delta_y = number_at(m, 2);
    }
  } else if (pad.shape == "rect" || pad.shape == "roundrect") {
    if (search(chamfer_pattern, element, m)) {
      pad.chamfer_corners = chamfer_corners(m.text(1));
    }
    if (search(chamfer_ratio_pattern, element, m)) {
      pad.chamfer_ratio = number_at(m, 1);
    }
  } else if (pad.shape == "custom") {
    pad.anchor = "circle";
    if (search(anchor_pattern, element, m)) pad.anchor = m.text(1);
    pad.primitives = read_primitives(element);
  }
}
