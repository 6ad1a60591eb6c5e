// What a footprint file asks to be drawn, counted by a small S-expression
// reader of its own: the tests compare it with the drawing, so it shares
// nothing with the product's element finder or patterns.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SNode {
  bool list = false;
  std::string atom;  // a symbol, or a string's content without quotes
  std::vector<SNode> items;

  std::string_view head() const {
    return list && !items.empty() && !items[0].list ? std::string_view(items[0].atom) : "";
  }
  // The first child list whose head is `name`.
  const SNode* child(std::string_view name) const {
    for (const SNode& n : items) {
      if (n.head() == name) return &n;
    }
    return nullptr;
  }
};

class SReader {
 public:
  explicit SReader(std::string_view text) : t_(text) {}

  // The first list of the text; nullopt when it does not close.
  std::optional<SNode> read() {
    skip_space();
    if (pos_ >= t_.size() || t_[pos_] != '(') return std::nullopt;
    return read_node();
  }

 private:
  std::optional<SNode> read_node() {
    SNode node;
    if (t_[pos_] == '(') {
      node.list = true;
      ++pos_;
      for (;;) {
        skip_space();
        if (pos_ >= t_.size()) return std::nullopt;
        if (t_[pos_] == ')') {
          ++pos_;
          return node;
        }
        std::optional<SNode> item = read_node();
        if (!item) return std::nullopt;
        node.items.push_back(std::move(*item));
      }
    }
    if (t_[pos_] == '"') {
      for (++pos_; pos_ < t_.size() && t_[pos_] != '"'; ++pos_) {
        if (t_[pos_] == '\\' && pos_ + 1 < t_.size()) ++pos_;
        node.atom += t_[pos_];
      }
      if (pos_ >= t_.size()) return std::nullopt;
      ++pos_;
      return node;
    }
    while (pos_ < t_.size() && !std::isspace(static_cast<unsigned char>(t_[pos_])) &&
           t_[pos_] != '(' && t_[pos_] != ')' && t_[pos_] != '"') {
      node.atom += t_[pos_++];
    }
    return node;
  }
  void skip_space() {
    while (pos_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[pos_]))) ++pos_;
  }

  std::string_view t_;
  size_t pos_ = 0;
};

// What the front view of a footprint shows, per SVG layer group, as the
// element each item is drawn with: "line", "rect", "path", "circle", "text",
// "pad" (a copper wrapper carrying data-pad) and "g" (a wrapper without it,
// or a turned shape). Counted the way KiCad shows a footprint from the
// front, not the way the renderer reads it: every graphic on a front layer
// (F.CrtYd, F.Fab, F.SilkS, F.Cu, F.Mask, F.Paste, F.Adhes) and on the
// board edge (Edge.Cuts), every zone on front copper, every pad on a front
// layer and every hole; texts and user layers are not counted.
struct FrontView {
  std::map<std::string, std::vector<std::string>> groups;  // class suffix -> elements
  size_t pads = 0;         // pads shown from the front in any form
  size_t back_pads = 0;    // pads only on back layers, shown nowhere
  size_t graphics = 0;     // front graphics and zones
  size_t exposed_with_own = 0;  // exposed pads with their own vias or windows

  void add(const FrontView& o) {
    pads += o.pads, back_pads += o.back_pads, graphics += o.graphics;
    exposed_with_own += o.exposed_with_own;
  }
};

namespace drawn_elements {

inline std::string layer_of(const SNode& element) {
  const SNode* layer = element.child("layer");
  return layer && layer->items.size() > 1 ? layer->items[1].atom : "";
}

inline double number(const SNode* list, size_t i) {
  if (!list || list->items.size() <= i || list->items[i].list) return 0;
  return std::strtod(list->items[i].atom.c_str(), nullptr);
}

inline bool front_name(const std::string& name, std::string_view suffix) {
  return name == "F" + std::string(suffix) || name == "*" + std::string(suffix) ||
         name == "F&B" + std::string(suffix);
}

struct Pad {
  std::string number, kind, shape;
  double x = 0, y = 0, rotation = 0, w = 0, h = 0;
  bool listed = false, copper = false, paste = false, mask = false, silk = false;
  bool oval_drill = false, round_drill = false;
  bool hole() const { return kind == "thru_hole" || kind == "np_thru_hole"; }
  bool front_copper() const { return !listed || copper; }
  bool inside(double px, double py) const {
    double a = rotation * M_PI / 180, dx = px - x, dy = py - y;
    double u = dx * std::cos(a) - dy * std::sin(a), v = dx * std::sin(a) + dy * std::cos(a);
    return std::fabs(u) <= std::fabs(w) / 2 && std::fabs(v) <= std::fabs(h) / 2;
  }
  bool heatsink_sized() const {
    double ratio = w / std::max(h, 0.001);
    return std::min(w, h) >= 1.8 && ratio >= 0.6 && ratio <= 1.67;
  }
};

inline std::optional<Pad> read_pad(const SNode& e) {
  const SNode* at = e.child("at");
  const SNode* size = e.child("size");
  if (e.items.size() < 4 || !at || !size) return std::nullopt;
  Pad p{e.items[1].atom, e.items[2].atom, e.items[3].atom};
  p.x = number(at, 1), p.y = number(at, 2), p.rotation = number(at, 3);
  p.w = number(size, 1), p.h = number(size, 2);
  if (const SNode* drill = e.child("drill")) {
    p.oval_drill = drill->items.size() > 1 && drill->items[1].atom == "oval";
    p.round_drill = !p.oval_drill && number(drill, 1) > 0;
  }
  if (const SNode* layers = e.child("layers")) {
    p.listed = true;
    for (size_t i = 1; i < layers->items.size(); ++i) {
      const std::string& n = layers->items[i].atom;
      p.copper |= front_name(n, ".Cu"), p.paste |= front_name(n, ".Paste");
      p.mask |= front_name(n, ".Mask"), p.silk |= front_name(n, ".SilkS");
    }
  }
  return p;
}

// A pad drawn by its basic shape on a layer other than copper.
inline std::string outline_element(const Pad& p) {
  if (std::fabs(p.rotation) > 0.01) return "g";
  return p.shape == "circle" ? "circle" : "rect";
}

// The element of a graphic: nullopt when it lacks what KiCad needs to show it.
inline std::optional<std::string> graphic_element(const SNode& e) {
  std::string_view kind = e.head();
  if (kind == "fp_line" && e.child("start") && e.child("end")) return "line";
  if (kind == "fp_rect" && e.child("start") && e.child("end")) return "rect";
  if (kind == "fp_arc" && e.child("start") && e.child("end")) return "path";
  if (kind == "fp_circle" && e.child("center") && e.child("end")) return "circle";
  const SNode* pts = e.child("pts");
  if (kind == "fp_poly" && pts && pts->child("xy")) return "path";
  return std::nullopt;
}

inline bool zone_on_front_copper(const SNode& zone) {
  const SNode* layers = zone.child("layer");
  if (!layers) layers = zone.child("layers");
  if (!layers) return false;
  for (size_t i = 1; i < layers->items.size(); ++i) {
    if (front_name(layers->items[i].atom, ".Cu")) return true;
  }
  return false;
}

// The middle of a paste graphic's points, for the windows-in-a-pad test.
inline std::optional<std::pair<double, double>> graphic_middle(const SNode& e) {
  std::vector<std::pair<double, double>> pts;
  auto add = [&](const SNode* n) {
    if (n) pts.push_back({number(n, 1), number(n, 2)});
  };
  if (const SNode* list = e.child("pts")) {
    for (const SNode& xy : list->items) {
      if (xy.head() == "xy") add(&xy);
    }
  }
  if (e.head() == "fp_circle") add(e.child("center"));
  if (e.head() != "fp_poly" && e.head() != "fp_circle") add(e.child("start")), add(e.child("end"));
  if (pts.empty()) return std::nullopt;
  double lx = pts[0].first, hx = lx, ly = pts[0].second, hy = ly;
  for (auto [x, y] : pts) lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
  return std::pair{(lx + hx) / 2, (ly + hy) / 2};
}

}  // namespace drawn_elements

// nullopt when the file is no readable S-expression.
inline std::optional<FrontView> expected_front_view(std::string_view text) {
  using namespace drawn_elements;
  std::optional<SNode> root = SReader(text).read();
  if (!root) return std::nullopt;
  FrontView v;
  std::vector<Pad> pads;
  std::vector<std::pair<double, double>> windows;
  for (const SNode& e : root->items) {
    std::string_view kind = e.head();
    if (kind == "pad") {
      if (std::optional<Pad> p = read_pad(e)) pads.push_back(*p);
      continue;
    }
    if (kind == "zone") {
      const SNode* polygon = e.child("polygon");
      if (zone_on_front_copper(e) && polygon && polygon->child("pts")) {
        v.groups["copper"].push_back("path");
        ++v.graphics;
      }
      continue;
    }
    std::optional<std::string> element = graphic_element(e);
    if (!element) continue;
    static const std::map<std::string, std::string> kGroupOf = {
        {"F.CrtYd", "courtyard"}, {"F.Fab", "fab"},   {"F.SilkS", "silk"},
        {"F.Cu", "copper"},       {"F.Mask", "mask"}, {"F.Paste", "paste-apertures"},
        {"F.Adhes", "adhesive"},  {"Edge.Cuts", "edge"}};
    auto group = kGroupOf.find(layer_of(e));
    if (group == kGroupOf.end()) continue;
    // Paste graphics are outlined as paths whatever their kind.
    v.groups[group->second].push_back(group->second == "paste-apertures" ? "path" : *element);
    ++v.graphics;
    if (group->second == "paste-apertures") {
      if (auto middle = graphic_middle(e)) windows.push_back(*middle);
    }
  }
  for (const Pad& p : pads) {
    if (!p.front_copper() && p.paste) windows.push_back({p.x, p.y});
  }
  for (const Pad& p : pads) {
    bool shown = p.front_copper() || p.hole() || p.paste || p.mask || p.silk;
    if (!shown) {
      ++v.back_pads;
      continue;
    }
    ++v.pads;
    bool unnamed_hole = p.number.empty() && p.kind == "np_thru_hole";
    if (p.front_copper() && !unnamed_hole) {
      v.groups["copper"].push_back(p.number.empty() ? "g" : "pad");
      if (!p.number.empty() && std::min(p.w, p.h) * 0.42 > 0.12) v.groups["padnum"].push_back("text");
    }
    if (p.hole()) {
      // Holes without a number are drawn at their true shape: a slot is a
      // rounded rectangle, and a turned one is wrapped to turn it.
      bool slot = p.oval_drill || (!p.round_drill && p.shape != "circle");
      v.groups["drill"].push_back(!p.number.empty()                ? "circle"
                                  : std::fabs(p.rotation) > 0.01   ? "g"
                                  : slot                           ? "rect"
                                                                   : "circle");
    }
    if (!p.front_copper() && p.mask) v.groups["mask"].push_back(outline_element(p));
    if (!p.front_copper() && p.silk) v.groups["silk"].push_back(outline_element(p));
    // The paste overlay outlines every smd pad that prints paste and every
    // paste window; an exposed pad of its own only when nothing of the
    // footprint lies in it.
    bool sized = p.w > 0 && p.h > 0;
    bool exposed = p.kind == "smd" && p.front_copper() && p.heatsink_sized();
    bool own = false;
    if (exposed) {
      for (auto [x, y] : windows) own = own || p.inside(x, y);
      for (const Pad& q : pads) own = own || (q.kind == "thru_hole" && p.inside(q.x, q.y));
      v.exposed_with_own += own;
    }
    bool has_windows = false;
    if (exposed) {
      for (auto [x, y] : windows) has_windows = has_windows || p.inside(x, y);
    }
    bool aperture = p.front_copper() ? p.kind == "smd" && (p.paste || !p.listed ||
                                                           (exposed && !has_windows))
                                     : p.paste;
    if (sized && aperture) v.groups["paste-apertures"].push_back("rect");
  }
  return v;
}
