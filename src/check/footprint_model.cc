#include "check/footprint_model.h"

#include <cmath>

#include "check/sexpr.h"
#include "fp_render/pad_shapes.h"

namespace {

struct Reader {
  const Sexpr& tree;
  double footprint_mask_margin = 0;

  GeoPoint point(int list) const { return {tree.number(list, 0), tree.number(list, 1)}; }

  // `(width w)` of old files, `(stroke (width w) …)` of newer ones.
  double stroke_width(int element) const {
    int width = tree.find(element, "width");
    if (width < 0) width = tree.find(tree.find(element, "stroke"), "width");
    return width < 0 ? 0 : tree.number(width, 0);
  }

  // `(fill solid)` and `(fill yes)` fill; an old polygon without a fill
  // clause is filled, as KiCad drew it.
  bool filled(int element, bool by_default) const {
    int fill = tree.find(element, "fill");
    if (fill < 0) return by_default;
    std::string_view how = tree.arg(fill, 0);
    return how == "solid" || how == "yes";
  }

  bool hidden(int text) const {
    for (int list : {text, tree.find(text, "effects")}) {
      if (list < 0) continue;
      if (tree.has_atom(list, "hide")) return true;
      int hide = tree.find(list, "hide");
      if (hide >= 0 && tree.arg(hide, 0) != "no") return true;
    }
    return false;
  }

  CheckText read_text(int element, std::string kind, std::string_view value) const {
    CheckText t;
    t.kind = std::move(kind);
    t.text = std::string(value);
    t.layer = std::string(tree.arg(tree.find(element, "layer"), 0));
    int at = tree.find(element, "at");
    t.at = point(at);
    t.angle = tree.number(at, 2);
    int font = tree.find(tree.find(element, "effects"), "font");
    int size = tree.find(font, "size");
    t.height = tree.number(size, 0);
    t.width = tree.number(size, 1);
    t.thickness = tree.number(tree.find(font, "thickness"), 0);
    t.hidden = hidden(element);
    t.line = tree.line_of(element);
    return t;
  }

  std::vector<GeoPoint> points_of(int element) const {
    std::vector<GeoPoint> out;
    int pts = tree.find(element, "pts");
    if (pts < 0) return out;
    for (int c = tree.node(pts).first_child; c >= 0; c = tree.node(c).next)
      if (tree.node(c).is_list && tree.node(c).text == "xy") out.push_back(point(c));
    return out;
  }

  CheckGraphic read_graphic(int element) const {
    CheckGraphic g;
    std::string_view kind = tree.node(element).text;
    g.kind = std::string(kind);
    g.layer = std::string(tree.arg(tree.find(element, "layer"), 0));
    g.width = stroke_width(element);
    g.line = tree.line_of(element);
    GeoPoint start = point(tree.find(element, "start"));
    GeoPoint end = point(tree.find(element, "end"));
    if (kind == "fp_line") {
      g.points = {start, end};
    } else if (kind == "fp_rect") {
      g.points = {start, {end.x, start.y}, end, {start.x, end.y}};
      g.filled = filled(element, false);
    } else if (kind == "fp_circle") {
      GeoPoint c = point(tree.find(element, "center"));
      g.points = {c};
      g.radius = std::hypot(end.x - c.x, end.y - c.y);
      g.filled = filled(element, false);
    } else if (kind == "fp_arc") {
      if (std::optional<GeoPolyline> arc = flatten_arc(tree.source(element))) g.points = arc->points;
    } else {
      g.points = points_of(element);
      g.filled = filled(element, true);
    }
    return g;
  }

  CheckPad read_pad(int element) const {
    CheckPad p;
    p.geo.number = std::string(tree.arg(element, 0));
    p.geo.kind = std::string(tree.arg(element, 1));
    p.geo.shape = std::string(tree.arg(element, 2));
    int at = tree.find(element, "at");
    p.geo.x = tree.number(at, 0);
    p.geo.y = tree.number(at, 1);
    p.geo.rotation = tree.number(at, 2);
    int size = tree.find(element, "size");
    p.geo.width = tree.number(size, 0);
    p.geo.height = tree.number(size, 1);
    p.geo.rratio = tree.number(tree.find(element, "roundrect_rratio"), 0, 0.25);
    int drill = tree.find(element, "drill");
    if (drill >= 0) {
      bool oval = tree.arg(drill, 0) == "oval";
      p.drill_width = tree.number(drill, oval ? 1 : 0);
      p.drill_height = oval ? tree.number(drill, 2, p.drill_width) : p.drill_width;
    }
    p.geo.drill = p.drill_width;
    int layers = tree.find(element, "layers");
    for (int i = 0; !tree.arg(layers, i).empty(); ++i) p.layers.emplace_back(tree.arg(layers, i));
    int margin = tree.find(element, "solder_mask_margin");
    p.mask_margin = margin >= 0 ? tree.number(margin, 0) : footprint_mask_margin;
    if (p.geo.shape == "trapezoid" || p.geo.shape == "custom" || tree.find(element, "chamfer") >= 0)
      read_pad_outline(tree.source(element), p.geo);
    p.line = tree.line_of(element);
    return p;
  }

  void read_attr(int element, CheckFootprint& fp) const {
    for (int i = 0; !tree.arg(element, i).empty(); ++i) {
      std::string_view word = tree.arg(element, i);
      if (word == "smd" || word == "through_hole") fp.attr_type = std::string(word);
      if (word == "virtual" || word == "board_only" || word == "exclude_from_pos_files") fp.excluded = true;
    }
  }

  void read_property(int element, CheckFootprint& fp) const {
    std::string_view name = tree.arg(element, 0);
    if (name == "Reference") fp.texts.push_back(read_text(element, "reference", tree.arg(element, 1)));
    if (name == "Value") fp.texts.push_back(read_text(element, "value", tree.arg(element, 1)));
  }

  void read_element(int element, CheckFootprint& fp) const {
    std::string_view kind = tree.node(element).text;
    if (kind == "pad") {
      fp.pads.push_back(read_pad(element));
    } else if (kind == "fp_line" || kind == "fp_rect" || kind == "fp_circle" || kind == "fp_arc" ||
               kind == "fp_poly") {
      fp.graphics.push_back(read_graphic(element));
    } else if (kind == "fp_text") {
      fp.texts.push_back(read_text(element, std::string(tree.arg(element, 0)), tree.arg(element, 1)));
    } else if (kind == "property") {
      read_property(element, fp);
    } else if (kind == "attr") {
      read_attr(element, fp);
    } else if (kind == "descr") {
      fp.description = std::string(tree.arg(element, 0));
    } else if (kind == "tags") {
      fp.tags = std::string(tree.arg(element, 0));
    }
  }
};

}  // namespace

bool CheckPad::on_layer(std::string_view layer) const {
  for (const std::string& l : layers) {
    if (l == layer) return true;
    // "*.Cu" stands for every copper layer, "F&B.Cu" for both outer ones.
    size_t dot = l.find('.');
    size_t other = layer.find('.');
    if (dot == std::string::npos || other == std::string::npos) continue;
    if (l.substr(dot) != layer.substr(other)) continue;
    std::string_view side = std::string_view(l).substr(0, dot);
    std::string_view wanted = layer.substr(0, other);
    if (side == "*" || (side == "F&B" && (wanted == "F" || wanted == "B"))) return true;
  }
  return false;
}

CheckFootprint read_check_footprint(std::string_view text) {
  Sexpr tree(text);
  CheckFootprint fp;
  int top = tree.node(tree.root()).first_child;
  while (top >= 0 && !tree.node(top).is_list) top = tree.node(top).next;
  if (top < 0) return fp;
  std::string_view keyword = tree.node(top).text;
  if (keyword != "footprint" && keyword != "module") return fp;
  fp.legacy = keyword == "module";
  fp.name = std::string(tree.arg(top, 0));
  Reader reader{tree};
  int margin = tree.find(top, "solder_mask_margin");
  if (margin >= 0) reader.footprint_mask_margin = tree.number(margin, 0);
  for (int c = tree.node(top).first_child; c >= 0; c = tree.node(c).next)
    if (tree.node(c).is_list) reader.read_element(c, fp);
  // Before KiCad 6 a footprint without a type was a through-hole one.
  if (fp.legacy && fp.attr_type.empty() && !fp.excluded) fp.attr_type = "through_hole";
  return fp;
}
