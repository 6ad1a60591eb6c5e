#include "fp_render/reader.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>

#include "base/paren_scan.h"
#include "fp_render/footprint_patterns.h"
#include "fp_render/pad_shapes.h"
#include <string>

namespace {

constexpr size_t kUnclosed = std::string_view::npos;

// An element opener: "(" + kind + " " at `start`, and its matching ")" (or
// kUnclosed).
struct Opener {
  size_t start = 0;
  size_t closer = kUnclosed;
  size_t kind = 0;  // index into the kinds searched for
};

// The kind whose keyword and one space follow the "(" at `at`, if any.
std::optional<size_t> kind_at(std::string_view text, size_t at, std::span<const std::string_view> kinds) {
  if (at + 1 >= text.size()) return std::nullopt;
  const char first = text[at + 1];
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::string_view kind = kinds[k];
    // Most parentheses open attributes whose first letter no kind shares.
    if (kind.empty() || kind[0] != first) continue;
    // The blank after the keyword first: it rules out most kinds that share
    // the first letter ("fp_line" and "fp_circle") at one byte.
    const size_t blank = at + 1 + kind.size();
    if (blank < text.size() && text[blank] == ' ' && continues_with(text, at + 1, kind)) return k;
  }
  return std::nullopt;
}

// Every opener of the kinds, each with its closer, in one pass over the
// parentheses with a stack of the open ones. The closer of an opener
// depends only on the text after it, so one stack serves every kind.
std::vector<Opener> find_openers(std::string_view text, std::span<const std::string_view> kinds) {
  constexpr size_t kOther = SIZE_MAX;  // a "(" that opens no element
  // Most parentheses open attributes whose first letter no kind shares.
  std::bitset<256> first_letters;
  for (std::string_view kind : kinds) {
    if (!kind.empty()) first_letters.set(static_cast<unsigned char>(kind[0]));
  }
  std::vector<Opener> openers;
  std::vector<size_t> open;  // index into openers, or kOther
  // A footprint has an element every few hundred bytes and nests a few deep.
  openers.reserve(text.size() / 256);
  open.reserve(16);
  for_each_paren(text, [&](size_t at, char c) {
    if (c == '(') {
      const bool may_open = at + 1 < text.size() && first_letters[static_cast<unsigned char>(text[at + 1])];
      std::optional<size_t> kind = may_open ? kind_at(text, at, kinds) : std::nullopt;
      open.push_back(kind ? openers.size() : kOther);
      if (kind) openers.push_back({at, kUnclosed, *kind});
    } else if (!open.empty()) {
      if (open.back() != kOther) openers[open.back()].closer = at;
      open.pop_back();
    }
    return true;
  });
  return openers;
}

double number_or(std::string_view text, double fallback) {
  return read_number(text).value_or(fallback);
}

// The two numbers of groups `first` and `first + 1`, unreadable ones as 0.
GeoPoint point_at(const PatternMatch& m, int first) {
  return {number_at(m, first), number_at(m, first + 1)};
}

// Segment count for a sweep of `degrees`: one per 10 degrees, 2 to 64.
size_t segment_count(double degrees) {
  double wanted = std::ceil(std::fabs(degrees) / 10.0);
  // A NaN fails the comparison and counts as 0, like a negative count.
  size_t n = wanted > 0 ? (wanted < 64 ? static_cast<size_t>(wanted) : 64) : 0;
  return std::clamp<size_t>(n, 2, 64);
}

GeoPolyline arc_points(GeoPoint centre, double r, double start_angle,
                       double sweep, size_t n) {
  GeoPolyline line;
  line.points.reserve(n + 1);
  for (size_t i = 0; i <= n; ++i) {
    double angle = start_angle + sweep * static_cast<double>(i) /
                                     static_cast<double>(n);
    line.points.push_back(
        {centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
  }
  return line;
}

double reduce_turn(double angle) {
  constexpr double kTurn = 2 * std::numbers::pi;
  double reduced = std::fmod(angle, kTurn);
  return reduced < 0 ? reduced + kTurn : reduced;
}

std::optional<GeoPolyline> three_point_arc(GeoPoint s, GeoPoint m,
                                           GeoPoint e) {
  double d = 2 * (s.x * (m.y - e.y) + m.x * (e.y - s.y) + e.x * (s.y - m.y));
  if (std::fabs(d) < 1e-9) return std::nullopt;
  double ss = s.x * s.x + s.y * s.y;
  double mm = m.x * m.x + m.y * m.y;
  double ee = e.x * e.x + e.y * e.y;
  GeoPoint u{(ss * (m.y - e.y) + mm * (e.y - s.y) + ee * (s.y - m.y)) / d,
             (ss * (e.x - m.x) + mm * (s.x - e.x) + ee * (m.x - s.x)) / d};
  double r = std::sqrt((s.x - u.x) * (s.x - u.x) + (s.y - u.y) * (s.y - u.y));
  double as = std::atan2(s.y - u.y, s.x - u.x);
  double am = std::atan2(m.y - u.y, m.x - u.x);
  double ae = std::atan2(e.y - u.y, e.x - u.x);
  double to_end = reduce_turn(ae - as);
  double to_mid = reduce_turn(am - as);
  double sweep = to_mid <= to_end ? to_end : to_end - 2 * std::numbers::pi;
  size_t n = segment_count(std::fabs(sweep) * 180 / std::numbers::pi);
  return arc_points(u, r, as, sweep, n);
}

GeoPolyline centre_angle_arc(GeoPoint c, GeoPoint p, double degrees) {
  double r = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y));
  double a0 = std::atan2(p.y - c.y, p.x - c.x);
  double sweep = degrees * std::numbers::pi / 180;
  return arc_points(c, r, a0, sweep, segment_count(degrees));
}

bool all_finite(const GeoPolyline& line) {
  for (const GeoPoint& p : line.points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  return true;
}

// The kind and shape words of a pad written with an empty number, as KiCad
// writes mounting holes, paste windows and other unnamed pads.
bool read_unnamed_header(std::string_view element, GeoPad& pad) {
  PatternMatch m;
  if (!search(unnamed_pad_header_pattern(), element, m)) return false;
  pad.kind = m.text(1);
  pad.shape = m.text(2);
  return true;
}

bool is_front_layer_name(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return false;
  std::string_view side = name.substr(0, name.size() - suffix.size());
  return side == "F" || side == "*" || side == "F&B";
}

// The kPadFront… bits of the names in the pad's first `(layers …)` list.
void read_pad_layers(std::string_view element, GeoPad& pad) {
  constexpr std::string_view kLayers = "(layers";
  size_t at = element.find(kLayers);
  if (at == std::string_view::npos) return;
  pad.has_layer_list = true;
  size_t end = element.find(')', at);
  std::string_view list = element.substr(at + kLayers.size(), end == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : end - at - kLayers.size());
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (is_blank(list[i]) || list[i] == '"')) ++i;
    size_t start = i;
    while (i < list.size() && !is_blank(list[i]) && list[i] != '"') ++i;
    std::string_view name = list.substr(start, i - start);
    if (is_front_layer_name(name, ".Cu")) pad.layers |= kPadFrontCopper;
    if (is_front_layer_name(name, ".Paste")) pad.layers |= kPadFrontPaste;
    if (is_front_layer_name(name, ".Mask")) pad.layers |= kPadFrontMask;
    if (is_front_layer_name(name, ".SilkS")) pad.layers |= kPadFrontSilk;
  }
}

void read_slot(std::string_view element, GeoPad& pad) {
  PatternMatch m;
  if (!search(oval_drill_pattern(), element, m)) return;
  pad.slot_width = number_at(m, 1);
  pad.slot_height = m.took_part(2) ? number_at(m, 2) : pad.slot_width;
}

std::optional<GeoPad> read_pad(std::string_view element) {
  PatternMatch header, at, size;
  GeoPad pad;
  if (search(pad_header_pattern(), element, header)) {
    pad.number = header.text(1);
    pad.kind = header.text(2);
    pad.shape = header.text(3);
  } else if (!read_unnamed_header(element, pad)) {
    return std::nullopt;
  }
  if (!search(at_pattern(), element, at)) return std::nullopt;
  if (!search(size_pattern(), element, size)) return std::nullopt;
  pad.x = number_or(at.text(1), 0);
  pad.y = number_or(at.text(2), 0);
  if (at.took_part(3)) pad.rotation = number_or(at.text(3), 0);
  pad.width = number_or(size.text(1), 0);
  pad.height = number_or(size.text(2), 0);
  PatternMatch m;
  if (search(rratio_pattern(), element, m)) pad.rratio = number_or(m.text(1), 0.25);
  if (search(drill_pattern(), element, m)) {
    pad.drill = number_or(m.text(1), 0);
  } else if (element.find("(drill") != std::string_view::npos) {
    read_slot(element, pad);
  }
  read_pad_outline(element, pad);
  read_pad_layers(element, pad);
  return pad;
}

std::optional<GeoSegment> read_segment(std::string_view element) {
  PatternMatch m;
  if (!search(start_end_pattern(), element, m)) return std::nullopt;
  GeoPoint a = point_at(m, 1);
  GeoPoint b = point_at(m, 3);
  return GeoSegment{a.x, a.y, b.x, b.y};
}

std::optional<GeoCircle> read_circle(std::string_view element) {
  std::optional<GeoPoint> c = find_point(center_pattern(), element);
  std::optional<GeoPoint> e = find_point(end_pattern(), element);
  if (!c || !e) return std::nullopt;
  double dx = e->x - c->x;
  double dy = e->y - c->y;
  bool filled = element.find("(fill solid)") != std::string_view::npos ||
                element.find("(fill yes)") != std::string_view::npos;
  return GeoCircle{c->x, c->y, std::sqrt(dx * dx + dy * dy), filled};
}

// Sends `item` to the list of `layer`; other layers drop it.
template <typename T>
void file_by_layer(std::string_view layer, T item, std::vector<T>* courtyard,
                   std::vector<T>* fab, std::vector<T>* silk) {
  std::vector<T>* list = layer == "F.CrtYd" ? courtyard
                         : layer == "F.Fab" ? fab
                         : layer == "F.SilkS" ? silk
                                              : nullptr;
  if (list != nullptr) list->push_back(std::move(item));
}

// The list of a graphic on a front copper, mask, paste or adhesive layer or
// on the board edge, if any.
std::vector<GeoShape>* technical_list(std::string_view layer, FootprintGeometry& g) {
  if (layer == "F.Cu") return &g.copper_shapes;
  if (layer == "F.Mask") return &g.mask_shapes;
  if (layer == "F.Paste") return &g.paste_shapes;
  if (layer == "F.Adhes") return &g.adhesive_shapes;
  if (layer == "Edge.Cuts") return &g.edge_shapes;
  return nullptr;
}

// Graphics of a kind the three drawing layers do not list (silkscreen
// rectangles) and graphics on front copper, mask and paste.
void read_other_graphic(std::string_view element, std::string_view layer,
                        std::vector<GeoShape>* drawing_layer_list, FootprintGeometry& g) {
  std::vector<GeoShape>* list = technical_list(layer, g);
  if (list == nullptr) list = drawing_layer_list;
  if (list == nullptr) return;
  if (std::optional<GeoShape> shape = read_graphic(element)) list->push_back(std::move(*shape));
}

// The names of a zone's `layer` or `layers` attribute include front copper.
bool zone_on_front_copper(std::string_view zone) {
  std::string_view list = child_element(zone, "layer");
  if (list.empty()) list = child_element(zone, "layers");
  for (std::string_view name : {"\"F.Cu\"", " F.Cu", "*.Cu", "F&B.Cu"}) {
    if (list.find(name) != std::string_view::npos) return true;
  }
  return false;
}

void read_zone(std::string_view zone, FootprintGeometry& g) {
  if (!zone_on_front_copper(zone)) return;
  std::vector<GeoPoint> outline = polygon_points(child_element(zone, "polygon"));
  if (outline.empty()) return;
  if (!child_element(zone, "keepout").empty()) {
    g.copper_keepouts.push_back({std::move(outline)});
    return;
  }
  GeoShape area;
  area.kind = GeoShape::Kind::kPolygon;
  area.points = std::move(outline);
  area.filled = true;
  g.copper_shapes.push_back(std::move(area));
}

// The usual number of a footprint, `-?D+(.D+)?` with at most 15 digits D,
// read directly: its digits form an integer that a double holds exactly, and
// so is every power of ten up to 10^22, so one division rounds to the same
// double that from_chars finds. nullopt for any other text.
std::optional<double> read_short_decimal(std::string_view text) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr size_t kMaxDigits = 15;
  const char* at = text.data();
  const char* const end = at + text.size();
  const bool negative = at != end && *at == '-';
  at += negative ? 1 : 0;
  // More digits than kMaxDigits wrap around, but are then refused.
  uint64_t digits = 0;
  auto read_digits = [&] {
    const char* const first = at;
    for (; at != end && static_cast<unsigned>(*at - '0') < 10; ++at) digits = digits * 10 + uint64_t(*at - '0');
    return static_cast<size_t>(at - first);
  };
  const size_t whole = read_digits();
  size_t places = 0;
  if (at != end) {
    if (*at != '.' || whole == 0) return std::nullopt;
    ++at;
    places = read_digits();
    if (at != end || places == 0) return std::nullopt;
  }
  if (whole == 0 || whole + places > kMaxDigits) return std::nullopt;
  const double value = double(digits) / kPowersOfTen[places];
  return negative ? -value : value;
}

}  // namespace

std::optional<double> read_number(std::string_view text) {
  if (std::optional<double> value = read_short_decimal(text)) return value;
  std::string_view unsigned_part = text.substr(text.starts_with('-') ? 1 : 0);
  if (unsigned_part.find_first_not_of("0123456789.") != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is a zero; too large would be an infinity,
    // which no drawing can use, so it is unreadable.
    size_t first = text.find_first_not_of("-0.");
    size_t point = text.find('.');
    bool at_least_one = first != std::string_view::npos && first < point;
    if (at_least_one) return std::nullopt;
    return text.starts_with('-') ? -0.0 : 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::vector<std::vector<std::string_view>> find_elements_of_kinds(std::string_view text,
                                                                  std::span<const std::string_view> kinds) {
  std::vector<std::vector<std::string_view>> elements(kinds.size());
  std::vector<size_t> resume(kinds.size(), 0);  // where the next search of each kind would begin
  const std::vector<Opener> openers = find_openers(text, kinds);
  std::vector<size_t> counts(kinds.size(), 0);
  for (const Opener& o : openers) ++counts[o.kind];
  for (size_t k = 0; k < kinds.size(); ++k) elements[k].reserve(counts[k]);
  for (const Opener& o : openers) {
    if (o.start < resume[o.kind]) continue;
    size_t end = o.closer == kUnclosed ? o.start : o.closer;
    elements[o.kind].push_back(text.substr(o.start, end - o.start + 1));
    resume[o.kind] = end + 1;
  }
  return elements;
}

std::vector<std::string_view> find_elements(std::string_view text, std::string_view kind) {
  return std::move(find_elements_of_kinds(text, {&kind, 1}).front());
}

std::string element_layer(std::string_view element) {
  PatternMatch m;
  if (!search(layer_pattern(), element, m)) return {};
  return std::string(m.text(1));
}

std::optional<GeoPolyline> flatten_arc(std::string_view element) {
  std::optional<GeoPoint> s = find_point(start_pattern(), element);
  std::optional<GeoPoint> e = find_point(end_pattern(), element);
  if (!s || !e) return std::nullopt;
  std::optional<GeoPolyline> arc;
  PatternMatch m;
  if (std::optional<GeoPoint> mid = find_point(mid_pattern(), element)) {
    arc = three_point_arc(*s, *mid, *e);
  } else if (search(angle_pattern(), element, m)) {
    arc = centre_angle_arc(*s, *e, number_or(m.text(1), 0));
  }
  // Extreme coordinates can overflow the centre or radius; such an arc is
  // drawn as its chord, like a degenerate one.
  if (!arc || !all_finite(*arc)) return GeoPolyline{{*s, *e}};
  return arc;
}

FootprintGeometry parse_footprint(std::string_view text) {
  enum { kPad, kLine, kRect, kPoly, kArc, kCircle, kZone };
  static constexpr std::string_view kKinds[] = {"pad",    "fp_line",   "fp_rect", "fp_poly",
                                                "fp_arc", "fp_circle", "zone"};
  // Every attribute search below reads a part of `text`.
  const KnownAsciiText known_ascii(text);
  const std::vector<std::vector<std::string_view>> elements = find_elements_of_kinds(text, kKinds);
  FootprintGeometry g;
  g.pads.reserve(elements[kPad].size());
  for (std::string_view element : elements[kPad]) {
    if (std::optional<GeoPad> pad = read_pad(element)) {
      g.pads.push_back(std::move(*pad));
    }
  }
  for (std::string_view element : elements[kLine]) {
    std::string layer = element_layer(element);
    if (technical_list(layer, g) != nullptr) {
      read_other_graphic(element, layer, nullptr, g);
    } else if (std::optional<GeoSegment> line = read_segment(element)) {
      file_by_layer(layer, *line, &g.courtyard_lines, &g.fab_lines, &g.silk_lines);
    }
  }
  for (std::string_view element : elements[kRect]) {
    std::string layer = element_layer(element);
    if (layer == "F.SilkS" || technical_list(layer, g) != nullptr) {
      read_other_graphic(element, layer, &g.silk_rects, g);
    } else if (std::optional<GeoSegment> rect = read_segment(element)) {
      file_by_layer<GeoSegment>(layer, *rect, &g.courtyard_rects, &g.fab_rects, nullptr);
    }
  }
  for (std::string_view element : elements[kPoly]) {
    std::string layer = element_layer(element);
    if (technical_list(layer, g) != nullptr) {
      read_other_graphic(element, layer, nullptr, g);
      continue;
    }
    GeoPolyline polygon{xy_points(element)};
    if (!polygon.points.empty()) {
      file_by_layer<GeoPolyline>(layer, std::move(polygon), &g.courtyard_polys, &g.fab_polys,
                                 &g.silk_polys);
    }
  }
  for (std::string_view element : elements[kArc]) {
    std::string layer = element_layer(element);
    if (technical_list(layer, g) != nullptr) {
      read_other_graphic(element, layer, nullptr, g);
    } else if (std::optional<GeoPolyline> arc = flatten_arc(element)) {
      file_by_layer(layer, std::move(*arc), &g.courtyard_arcs, &g.fab_arcs, &g.silk_arcs);
    }
  }
  for (std::string_view element : elements[kCircle]) {
    std::string layer = element_layer(element);
    if (technical_list(layer, g) != nullptr) {
      read_other_graphic(element, layer, nullptr, g);
    } else if (std::optional<GeoCircle> circle = read_circle(element)) {
      file_by_layer(layer, *circle, &g.courtyard_circles, &g.fab_circles, &g.silk_circles);
    }
  }
  for (std::string_view element : elements[kZone]) read_zone(element, g);
  return g;
}

bool has_front_copper(const GeoPad& pad) {
  return !pad.has_layer_list || (pad.layers & kPadFrontCopper) != 0;
}

std::vector<GeoPoint> polygon_points(std::string_view element) {
  std::vector<GeoPoint> points;
  std::string_view pts = child_element(element, "pts");
  for (const ElementChild& entry : child_elements(pts)) {
    if (entry.keyword == "xy") {
      if (std::optional<GeoPoint> p = find_point(xy_pattern(), entry.text)) points.push_back(*p);
    } else if (entry.keyword == "arc") {
      std::optional<GeoPolyline> arc = flatten_arc(entry.text);
      if (!arc) continue;
      auto first = arc->points.begin();
      if (!points.empty() && points.back() == *first) ++first;
      points.insert(points.end(), first, arc->points.end());
    }
  }
  return points;
}
