#include "kicad_footprint.h"

#include <algorithm>
#include <cmath>

#include "sexpr.h"

namespace {

// Reads the numbers of one element; keeps the first failure, so that a
// reader can take every number in turn and check once at the end.
class Numbers {
 public:
  // The atom at `index` of `list`; `fallback` when the list or atom is absent.
  double get(const Sexpr* list, size_t index, double fallback = 0) {
    if (list == nullptr || index >= list->items.size() || list->items[index].is_list)
      return fallback;
    const std::string& atom = list->items[index].atom;
    std::optional<double> v = parse_decimal(atom);
    if (!v) return fail("(" + list->head() + " ...): \"" + atom + "\" is not a number");
    if (std::fabs(*v) > kMaxCoordinate)
      return fail("(" + list->head() + " ...): " + atom + " is out of range");
    return *v;
  }
  Point point(const Sexpr* list) { return {get(list, 1), get(list, 2)}; }
  // An angle: any finite number, brought into [0, 360).
  double angle(const Sexpr* list, size_t index) {
    if (list == nullptr || index >= list->items.size() || list->items[index].is_list) return 0;
    // Texts may say (at x y unlocked) without an angle.
    if (list->items[index].atom == "unlocked") return 0;
    std::optional<double> v = parse_decimal(list->items[index].atom);
    if (!v) return fail("(" + list->head() + " ...): \"" + list->items[index].atom + "\" is not a number");
    double a = std::fmod(*v, 360);
    return a < 0 ? a + 360 : a;
  }
  std::optional<double> optional(const Sexpr& parent, std::string_view name) {
    const Sexpr* list = parent.find(name);
    if (list == nullptr || list->items.size() < 2) return std::nullopt;
    return get(list, 1);
  }
  Status status(std::string context) {
    if (!error_) return {};
    return std::move(*error_).context(std::move(context));
  }

 private:
  double fail(std::string message) {
    if (!error_) error_ = Error(std::move(message));
    return 0;
  }
  std::optional<Error> error_;
};

double stroke_width(const Sexpr& element, Numbers& n) {
  if (const Sexpr* stroke = element.find("stroke"))
    if (const Sexpr* w = stroke->find("width")) return n.get(w, 1);
  return n.get(element.find("width"), 1);
}

// (fill solid), (fill yes) and the old (fill (type solid)) are filled.
bool is_filled(const Sexpr& element, bool fallback) {
  const Sexpr* fill = element.find("fill");
  if (fill == nullptr) return fallback;
  if (const Sexpr* type = fill->find("type")) return type->text(1) == "solid";
  const std::string v = fill->text(1);
  return v == "solid" || v == "yes";
}

Point rotate(Point centre, Point p, double degrees) {
  const double a = degrees * M_PI / 180;
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return {centre.x + dx * std::cos(a) - dy * std::sin(a),
          centre.y + dx * std::sin(a) + dy * std::cos(a)};
}

bool same_point(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y) < 1e-9; }

// The curve, in this module's sense (counter-clockwise on screen), of the
// arc from `start` through `mid` to `end`; 0 when the points are in line.
double curve_of(Point start, Point mid, Point end) {
  ArcGeometry a = arc_through(start, mid, end);
  return a.straight ? 0 : -a.sweep * 180 / M_PI;
}

std::vector<Vertex> read_outline(const Sexpr& pts, Numbers& n) {
  std::vector<Vertex> outline;
  for (const Sexpr& p : pts.items) {
    if (p.head() == "xy") outline.push_back({n.point(&p), 0});
    if (p.head() == "arc") {
      Point start = n.point(p.find("start")), mid = n.point(p.find("mid")),
            end = n.point(p.find("end"));
      if (outline.empty() || !same_point(outline.back().p, start)) outline.push_back({start, 0});
      outline.back().curve = curve_of(start, mid, end);
      outline.push_back({end, 0});
    }
  }
  // A closing vertex equal to the first adds nothing.
  if (outline.size() > 1 && same_point(outline.front().p, outline.back().p) &&
      outline.back().curve == 0)
    outline.pop_back();
  return outline;
}

// fp_* graphics and the gr_* primitives of custom pads share one form.
std::optional<Graphic> read_graphic(const Sexpr& e, Numbers& n) {
  Graphic g;
  g.layer = e.find("layer") ? e.find("layer")->text(1) : "";
  g.width = stroke_width(e, n);
  std::string kind = e.head();
  if (kind.starts_with("fp_") || kind.starts_with("gr_")) kind = kind.substr(3);
  if (kind == "line" || kind == "rect") {
    if (!e.find("start") || !e.find("end")) return std::nullopt;
    g.kind = kind == "line" ? Graphic::Kind::kLine : Graphic::Kind::kRect;
    g.filled = kind == "rect" && is_filled(e, false);
    g.points = {n.point(e.find("start")), n.point(e.find("end"))};
  } else if (kind == "circle") {
    if (!e.find("center") || !e.find("end")) return std::nullopt;
    g.kind = Graphic::Kind::kCircle;
    g.filled = is_filled(e, false);
    g.points = {n.point(e.find("center")), n.point(e.find("end"))};
  } else if (kind == "arc") {
    if (!e.find("start") || !e.find("end")) return std::nullopt;
    g.kind = Graphic::Kind::kArc;
    Point start = n.point(e.find("start")), end = n.point(e.find("end"));
    if (const Sexpr* mid = e.find("mid")) {
      g.points = {start, n.point(mid), end};
    } else {
      // Old form: start is the centre, end the first point, angle the sweep.
      double angle = n.get(e.find("angle"), 1);
      g.points = {end, arc_mid_point(start, end, angle), arc_end_point(start, end, angle)};
    }
  } else if (kind == "poly") {
    g.kind = Graphic::Kind::kPoly;
    // Before KiCad 7 polygons had no fill setting and were always filled.
    g.filled = is_filled(e, true);
    if (const Sexpr* pts = e.find("pts")) g.outline = read_outline(*pts, n);
    if (g.outline.empty()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return g;
}

void read_drill(const Sexpr& drill, FootprintPad& pad, Numbers& n) {
  // (drill d), (drill oval w h) and either with (offset x y).
  const bool oval = drill.text(1) == "oval";
  const size_t first = oval ? 2 : 1;
  double w = n.get(&drill, first);
  double h = oval ? n.get(&drill, first + 1, w) : w;
  pad.drill_width = w;
  pad.drill_height = h;
  if (const Sexpr* offset = drill.find("offset")) pad.offset = n.point(offset);
}

int read_chamfer_corners(const Sexpr& list) {
  int corners = 0;
  if (list.has_atom("top_left")) corners |= kTopLeft;
  if (list.has_atom("top_right")) corners |= kTopRight;
  if (list.has_atom("bottom_left")) corners |= kBottomLeft;
  if (list.has_atom("bottom_right")) corners |= kBottomRight;
  return corners;
}

void read_custom(const Sexpr& e, FootprintPad& pad, Numbers& n) {
  if (const Sexpr* options = e.find("options"))
    if (const Sexpr* anchor = options->find("anchor"))
      pad.custom_anchor_circle = anchor->text(1) == "circle";
  if (const Sexpr* primitives = e.find("primitives"))
    for (const Sexpr& p : primitives->items)
      if (std::optional<Graphic> g = read_graphic(p, n)) pad.primitives.push_back(std::move(*g));
}

std::optional<int> read_zone_connect(const Sexpr& e, Numbers& n) {
  std::optional<double> v = n.optional(e, "zone_connect");
  if (!v) return std::nullopt;
  return static_cast<int>(std::clamp(*v, 0.0, 3.0));
}

Result<FootprintPad> read_pad(const Sexpr& e) {
  Numbers n;
  FootprintPad pad;
  pad.number = e.text(1);
  pad.kind = e.text(2);
  pad.shape = e.text(3);
  if (const Sexpr* at = e.find("at")) {
    pad.at = n.point(at);
    pad.rotation = n.angle(at, 3);
  }
  if (const Sexpr* size = e.find("size")) {
    pad.width = n.get(size, 1);
    pad.height = n.get(size, 2, pad.width);
  }
  pad.rratio = std::clamp(n.optional(e, "roundrect_rratio").value_or(0), 0.0, 0.5);
  pad.chamfer_ratio = std::clamp(n.optional(e, "chamfer_ratio").value_or(0), 0.0, 0.5);
  if (const Sexpr* chamfer = e.find("chamfer")) pad.chamfered = read_chamfer_corners(*chamfer);
  if (const Sexpr* delta = e.find("rect_delta")) pad.delta = n.point(delta);
  if (const Sexpr* drill = e.find("drill")) read_drill(*drill, pad, n);
  if (const Sexpr* layers = e.find("layers"))
    for (size_t i = 1; i < layers->items.size(); ++i) pad.layers.push_back(layers->text(i));
  pad.mask_margin = n.optional(e, "solder_mask_margin");
  pad.paste_margin = n.optional(e, "solder_paste_margin");
  pad.paste_ratio = n.optional(e, "solder_paste_margin_ratio");
  if (!pad.paste_ratio) pad.paste_ratio = n.optional(e, "solder_paste_ratio");
  pad.zone_connect = read_zone_connect(e, n);
  if (pad.shape == "custom") read_custom(e, pad, n);
  pad.width = std::fabs(pad.width);
  pad.height = std::fabs(pad.height);
  RETURN_IF_ERROR(n.status("pad \"" + pad.number + "\""));
  return pad;
}

TextSpot read_text_spot(const Sexpr& e, Numbers& n) {
  TextSpot spot;
  if (const Sexpr* at = e.find("at")) {
    spot.at = n.point(at);
    spot.rotation = n.angle(at, 3);
  }
  if (const Sexpr* effects = e.find("effects"))
    if (const Sexpr* font = effects->find("font"))
      if (const Sexpr* size = font->find("size")) spot.size = n.get(size, 1, 1);
  if (spot.size <= 0) spot.size = 1;
  return spot;
}

// (fp_text reference ...) in older files, (property "Reference" ...) in newer.
void read_text(const Sexpr& e, KicadFootprint& fp, Numbers& n) {
  const std::string& kind = e.head();
  const std::string which = e.text(1);
  bool is_reference = (kind == "fp_text" && which == "reference") ||
                      (kind == "property" && which == "Reference");
  bool is_value = (kind == "fp_text" && which == "value") ||
                  (kind == "property" && which == "Value");
  if (is_reference && !fp.reference) fp.reference = read_text_spot(e, n);
  if (is_value && !fp.value) fp.value = read_text_spot(e, n);
}

void read_settings(const Sexpr& root, KicadFootprint& fp, Numbers& n) {
  fp.mask_margin = n.optional(root, "solder_mask_margin");
  fp.paste_margin = n.optional(root, "solder_paste_margin");
  fp.paste_ratio = n.optional(root, "solder_paste_margin_ratio");
  if (!fp.paste_ratio) fp.paste_ratio = n.optional(root, "solder_paste_ratio");
  fp.zone_connect = read_zone_connect(root, n);
}

}  // namespace

bool FootprintPad::on_layer(std::string_view layer) const {
  for (const std::string& l : layers) {
    if (l == layer) return true;
    // "*.Cu", "*.Mask", "*.Paste" and "F&B.Cu" stand for both sides.
    const size_t dot = l.find('.');
    if (dot == std::string::npos || (l.compare(0, dot, "*") != 0 && l.compare(0, dot, "F&B") != 0))
      continue;
    if (layer.size() > 2 && (layer[0] == 'F' || layer[0] == 'B') && layer[1] == '.' &&
        layer.substr(2) == std::string_view(l).substr(dot + 1))
      return true;
  }
  return false;
}

bool FootprintPad::has_copper() const {
  for (const std::string& l : layers)
    if (l.size() >= 3 && l.compare(l.size() - 3, 3, ".Cu") == 0) return true;
  return false;
}

bool FootprintPad::on_back_only() const { return on_layer("B.Cu") && !on_layer("F.Cu"); }

ArcGeometry arc_through(Point s, Point m, Point e) {
  ArcGeometry arc;
  const double d = 2 * (s.x * (m.y - e.y) + m.x * (e.y - s.y) + e.x * (s.y - m.y));
  if (std::fabs(d) < 1e-9) {
    arc.straight = true;
    return arc;
  }
  const double s2 = s.x * s.x + s.y * s.y, m2 = m.x * m.x + m.y * m.y, e2 = e.x * e.x + e.y * e.y;
  arc.centre = {(s2 * (m.y - e.y) + m2 * (e.y - s.y) + e2 * (s.y - m.y)) / d,
                (s2 * (e.x - m.x) + m2 * (s.x - e.x) + e2 * (m.x - s.x)) / d};
  arc.radius = std::hypot(s.x - arc.centre.x, s.y - arc.centre.y);
  arc.start_angle = std::atan2(s.y - arc.centre.y, s.x - arc.centre.x);
  auto turn = [&](Point p) {
    double a = std::fmod(std::atan2(p.y - arc.centre.y, p.x - arc.centre.x) - arc.start_angle,
                         2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
  };
  const double to_end = turn(e), to_mid = turn(m);
  arc.sweep = to_mid <= to_end ? to_end : to_end - 2 * M_PI;
  return arc;
}

Point arc_mid_point(Point centre, Point start, double degrees) {
  return rotate(centre, start, degrees / 2);
}

Point arc_end_point(Point centre, Point start, double degrees) {
  return rotate(centre, start, degrees);
}

Result<KicadFootprint> read_kicad_footprint(std::string_view text) {
  ASSIGN_OR_RETURN(Sexpr root, parse_sexpr(text));
  if (root.head() != "footprint" && root.head() != "module")
    return Error("not a KiCad footprint (no (footprint ...) or (module ...) at the top)");
  KicadFootprint fp;
  fp.name = root.text(1);
  if (const Sexpr* descr = root.find("descr")) fp.description = descr->text(1);
  Numbers n;
  read_settings(root, fp, n);
  RETURN_IF_ERROR(n.status("footprint settings"));
  for (const Sexpr& e : root.items) {
    if (!e.is_list) continue;
    const std::string& kind = e.head();
    if (kind == "pad") {
      ASSIGN_OR_RETURN(FootprintPad pad, read_pad(e));
      fp.pads.push_back(std::move(pad));
    } else if (kind == "fp_text" || kind == "property") {
      read_text(e, fp, n);
    } else if (kind.starts_with("fp_")) {
      if (std::optional<Graphic> g = read_graphic(e, n)) fp.graphics.push_back(std::move(*g));
    }
    RETURN_IF_ERROR(n.status(kind));
  }
  return fp;
}
