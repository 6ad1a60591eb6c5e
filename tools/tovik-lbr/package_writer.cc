#include "package_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "eagle_text.h"
#include "pad_geometry.h"
#include "region_area.h"

namespace {

constexpr int kTop = 1, kBottom = 16, kDimension = 20, kTStop = 29, kBStop = 30, kTCream = 31,
              kBCream = 32;
// Closer than this (0.1 µm) an EAGLE figure counts as the KiCad outline.
constexpr double kExact = 1e-4;

// EAGLE's numbers for the KiCad layers that a package drawing can carry.
std::optional<int> eagle_layer(const std::string& kicad) {
  static const std::unordered_map<std::string, int> kLayers = {
      {"F.Cu", kTop},       {"B.Cu", kBottom},      {"Edge.Cuts", kDimension},
      {"F.SilkS", 21},      {"F.Silkscreen", 21},   {"B.SilkS", 22},
      {"B.Silkscreen", 22}, {"F.Mask", kTStop},     {"B.Mask", kBStop},
      {"F.Paste", kTCream}, {"B.Paste", kBCream},   {"F.CrtYd", 39},
      {"F.Courtyard", 39},  {"B.CrtYd", 40},        {"B.Courtyard", 40},
      {"F.Fab", 51},        {"B.Fab", 52},
  };
  auto it = kLayers.find(kicad);
  if (it == kLayers.end()) return std::nullopt;
  return it->second;
}

// Pad names keep EAGLE's habit: the first pad of a number takes it, later
// pads and extra copper of that number take "@1", "@2" ... Each name base
// keeps its own counter, so naming stays linear however names repeat.
class PadNames {
 public:
  void reserve(const std::string& name) { reserved_.insert(name); }
  std::string own(const std::string& base) {
    if (taken_.insert(base).second) return base;
    return fresh(base, "@");
  }
  std::string fresh(const std::string& base, const char* separator) {
    size_t& k = next_[base];
    std::string name;
    do name = base + separator + std::to_string(++k);
    while (reserved_.count(name) || taken_.count(name));
    taken_.insert(name);
    return name;
  }

 private:
  std::unordered_set<std::string> reserved_, taken_;
  std::unordered_map<std::string, size_t> next_;
};

int natural_compare(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t i2 = i, j2 = j;
      while (i2 < a.size() && digit(a[i2])) ++i2;
      while (j2 < b.size() && digit(b[j2])) ++j2;
      std::string_view da(a.data() + i, i2 - i), db(b.data() + j, j2 - j);
      da.remove_prefix(std::min(da.find_first_not_of('0'), da.size() - 1));
      db.remove_prefix(std::min(db.find_first_not_of('0'), db.size() - 1));
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (int c = da.compare(db)) return c;
      i = i2;
      j = j2;
    } else {
      if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j ? -1 : 1;
  return 0;
}

bool gets_pin(const FootprintPad& pad) {
  return pad.kind != "np_thru_hole" && !pad.number.empty() &&
         (copper_on(pad, Side::kFront) || copper_on(pad, Side::kBack));
}

// An EAGLE smd: a rectangle whose corners are rounded by `roundness` percent
// of half its shorter side.
struct SmdForm {
  double dx = 0, dy = 0;
  int roundness = 0;
};

// The smd that is exactly the pad's copper outline, if there is one.
std::optional<SmdForm> exact_smd(const FootprintPad& p) {
  if (p.width <= 0 || p.height <= 0) return std::nullopt;
  if (p.shape == "circle") return SmdForm{p.width, p.width, 100};
  if (p.shape == "oval") return SmdForm{p.width, p.height, 100};
  if (p.shape == "rect") return SmdForm{p.width, p.height, 0};
  if (p.shape != "roundrect" || (p.chamfered != 0 && p.chamfer_ratio > 0)) return std::nullopt;
  const double percent = p.rratio * 200;
  const double whole = std::round(percent);
  // The corner radius EAGLE would draw, against KiCad's.
  if (std::fabs(whole - percent) / 200 * std::min(p.width, p.height) > kExact) return std::nullopt;
  return SmdForm{p.width, p.height, static_cast<int>(whole)};
}

class PackageWriter {
 public:
  PackageWriter(const KicadFootprint& fp, Package& out) : fp_(fp), out_(out) {}

  void write(const std::string& name) {
    xml_ += "<package name=\"" + name + "\">\n";
    if (!fp_.description.empty())
      xml_ += "<description>" + xml_escape(fp_.description) + "</description>\n";
    for (const FootprintPad& p : fp_.pads)
      if (gets_pin(p)) names_.reserve(eagle_name(p.number));
    for (const FootprintPad& p : fp_.pads) pad(p);
    for (const Graphic& g : fp_.graphics)
      if (std::optional<int> layer = eagle_layer(g.layer)) region(graphic_region(g), *layer);
    texts();
    xml_ += "</package>\n";
    out_.xml = std::move(xml_);
    notes();
  }

 private:
  static std::string y(double kicad_y) { return num(-kicad_y); }
  static std::string at(Point p) { return " x=\"" + num(p.x) + "\" y=\"" + y(p.y) + "\""; }

  void pad(const FootprintPad& p) {
    if (p.kind == "np_thru_hole") {
      hole(p);
    } else if (copper_on(p, Side::kFront) || copper_on(p, Side::kBack)) {
      const bool numbered = !p.number.empty();
      const std::string base = numbered ? eagle_name(p.number) : "MP";
      const std::string name = numbered ? names_.own(base) : names_.fresh("MP", "");
      std::vector<std::string> names{name};
      const std::optional<int> zone = p.zone_connect ? p.zone_connect : fp_.zone_connect;
      if (zone == 0) note(kNoZone, p);
      if (p.drilled()) through_hole(p, name, base, names);
      else smd_pad(p, name, base, names);
      if (numbered) {
        auto& pin = out_.pins[base];
        pin.insert(pin.end(), names.begin(), names.end());
      }
    }
    openings(p);
  }

  // ----- pads

  std::string attributes(const FootprintPad& p, bool drilled) {
    std::string a = " stop=\"no\"";
    if (!drilled) a += " cream=\"no\"";
    const std::optional<int> zone = p.zone_connect ? p.zone_connect : fp_.zone_connect;
    if (zone == 2 || (zone == 3 && !drilled)) a += " thermals=\"no\"";
    return a;
  }

  void smd(const std::string& name, Point centre, const SmdForm& f, double rotation, int layer,
           const std::string& attrs) {
    xml_ += "<smd name=\"" + xml_escape(name) + "\"" + at(centre) + " dx=\"" + num(f.dx) +
            "\" dy=\"" + num(f.dy) + "\" layer=\"" + std::to_string(layer) + "\"";
    if (f.roundness > 0) xml_ += " roundness=\"" + std::to_string(f.roundness) + "\"";
    xml_ += rot_attr(rotation) + attrs + "/>\n";
  }

  void smd_pad(const FootprintPad& p, const std::string& name, const std::string& base,
               std::vector<std::string>& names) {
    const std::string attrs = attributes(p, false);
    bool first = true;
    for (Side side : {Side::kFront, Side::kBack}) {
      if (!copper_on(p, side)) continue;
      const std::string n = first ? name : names.emplace_back(names_.own(base));
      first = false;
      exact_copper(p, n, side == Side::kFront ? kTop : kBottom, attrs);
    }
  }

  // The pad's outline on one copper layer as an smd, or as an smd inside
  // it plus the outline's own figures.
  void exact_copper(const FootprintPad& p, const std::string& name, int layer,
                    const std::string& attrs) {
    const Point centre = shape_centre(p);
    if (std::optional<SmdForm> f = exact_smd(p)) return smd(name, centre, *f, p.rotation, layer, attrs);
    const PadShape shape = placed_pad_shape(p);
    if (p.shape == "custom") {
      const double w = p.width, h = p.custom_anchor_circle ? p.width : p.height;
      smd(name, centre, {w, h, p.custom_anchor_circle ? 100 : 0}, p.rotation, layer, attrs);
    } else {
      const double d = 2 * inradius(shape.region, centre);
      smd(name, centre, {d, d, 100}, 0, layer, attrs);
    }
    region(shape.region, layer);
  }

  void through_hole(const FootprintPad& p, const std::string& name, const std::string& base,
                    std::vector<std::string>& names) {
    const bool centred = p.offset.x == 0 && p.offset.y == 0;
    const bool round = centred && p.shape == "circle";
    const bool square = centred && p.shape == "rect" && p.width == p.height;
    double diameter = p.width;
    if (!round && !square) diameter = 2 * inradius(placed_pad_shape(p).region, p.at);
    const double drill = std::min(p.drill_width, p.drill_height);
    xml_ += "<pad name=\"" + xml_escape(name) + "\"" + at(p.at) + " drill=\"" + num(drill) +
            "\" diameter=\"" + num(diameter) + "\" shape=\"" + (square ? "square" : "round") +
            "\"" + (square ? rot_attr(p.rotation) : "") + attributes(p, true) + "/>\n";
    if (p.drill_width != p.drill_height) slot(p);
    if (round || square) return;
    note(kInnerLayers, p);
    const std::string attrs = attributes(p, false);
    for (Side side : {Side::kFront, Side::kBack})
      if (copper_on(p, side))
        exact_copper(p, names.emplace_back(names_.own(base)), side == Side::kFront ? kTop : kBottom,
                     attrs);
  }

  void hole(const FootprintPad& p) {
    if (p.drilled()) {
      xml_ += "<hole" + at(p.at) + " drill=\"" + num(std::min(p.drill_width, p.drill_height)) +
              "\"/>\n";
      if (p.drill_width != p.drill_height) slot(p);
      if (!mask_on(p, Side::kFront) || !mask_on(p, Side::kBack)) note(kHoleMask, p);
    }
    // A non-plated pad larger than its hole keeps its copper; the drill
    // takes out the middle.
    for (Side side : {Side::kFront, Side::kBack})
      if (copper_on(p, side)) region(placed_pad_shape(p).region, side == Side::kFront ? kTop : kBottom);
  }

  // The slot's outline, milled: EAGLE drills only round holes. The hole is
  // one wire (a stadium); its contour is two straight sides and two half
  // circles.
  void slot(const FootprintPad& p) {
    for (const Piece& hole : pad_hole(p)) {
      if (hole.kind != Piece::Kind::kWire) continue;
      const double dx = hole.b.x - hole.a.x, dy = hole.b.y - hole.a.y, l = std::hypot(dx, dy);
      if (l == 0) continue;
      const Point n{-dy / l * hole.width / 2, dx / l * hole.width / 2};
      const Point a1{hole.a.x + n.x, hole.a.y + n.y}, a2{hole.a.x - n.x, hole.a.y - n.y};
      const Point b1{hole.b.x + n.x, hole.b.y + n.y}, b2{hole.b.x - n.x, hole.b.y - n.y};
      // With y down, n points to the right of a-to-b on screen: the contour
      // runs clockwise, so its half circles turn clockwise too.
      const double turn = -180;
      wire(a2, b2, 0, kDimension);
      wire(b2, b1, 0, kDimension, turn);
      wire(b1, a1, 0, kDimension);
      wire(a1, a2, 0, kDimension, turn);
    }
  }

  void openings(const FootprintPad& p) {
    for (Side side : {Side::kFront, Side::kBack}) {
      const bool front = side == Side::kFront;
      if (mask_on(p, side)) opening(p, mask_margin(p, fp_), front ? kTStop : kBStop);
      if (paste_on(p, side)) opening(p, paste_margin(p, fp_), front ? kTCream : kBCream);
    }
  }

  void opening(const FootprintPad& p, Margin margin, int layer) {
    const PadShape shape = placed_pad_shape(p, margin);
    if (!shape.exact) note(kShrunkCustom, p);
    region(shape.region, layer);
  }

  // ----- figures

  void region(const Region& r, int layer) {
    for (const Piece& piece : r) {
      switch (piece.kind) {
        case Piece::Kind::kOutline:
          polygon(piece.outline, layer);
          break;
        case Piece::Kind::kWire:
          wire(piece.a, piece.b, piece.width, layer, piece.curve);
          break;
        case Piece::Kind::kCircle:
          xml_ += "<circle" + at(piece.centre) + " radius=\"" + num(piece.radius) + "\" width=\"" +
                  num(piece.width) + "\" layer=\"" + std::to_string(layer) + "\"/>\n";
          break;
      }
    }
  }

  void polygon(const std::vector<Vertex>& outline, int layer) {
    if (outline.size() < 2) return;
    xml_ += "<polygon width=\"0\" layer=\"" + std::to_string(layer) + "\">\n";
    for (const Vertex& v : outline) {
      xml_ += "<vertex" + at(v.p);
      if (v.curve != 0) xml_ += " curve=\"" + num(v.curve) + "\"";
      xml_ += "/>\n";
    }
    xml_ += "</polygon>\n";
  }

  void wire(Point a, Point b, double width, int layer, double curve = 0) {
    xml_ += "<wire x1=\"" + num(a.x) + "\" y1=\"" + y(a.y) + "\" x2=\"" + num(b.x) + "\" y2=\"" +
            y(b.y) + "\" width=\"" + num(width) + "\" layer=\"" + std::to_string(layer) + "\"";
    if (curve != 0) xml_ += " curve=\"" + num(curve) + "\"";
    xml_ += "/>\n";
  }

  // ----- texts

  // Where the footprint has no such text: 1 mm above or below its pads.
  TextSpot fallback_spot(bool above) const {
    double top = 0, bottom = 0;
    bool any = false;
    for (const FootprintPad& p : fp_.pads) {
      double half = std::max(p.width, p.height) / 2;
      top = any ? std::min(top, p.at.y - half) : p.at.y - half;
      bottom = any ? std::max(bottom, p.at.y + half) : p.at.y + half;
      any = true;
    }
    TextSpot spot;
    spot.at = {0, above ? top - 1 : bottom + 1};
    return spot;
  }

  void text(const TextSpot& spot, int layer, const char* content) {
    xml_ += "<text" + at(spot.at) + " size=\"" + num(spot.size) + "\" layer=\"" +
            std::to_string(layer) + "\" font=\"vector\" ratio=\"15\"" + rot_attr(spot.rotation) +
            " align=\"center\">" + content + "</text>\n";
  }

  void texts() {
    text(fp_.reference.value_or(fallback_spot(true)), 25, "&gt;NAME");
    text(fp_.value.value_or(fallback_spot(false)), 27, "&gt;VALUE");
  }

  // ----- notes

  enum NoteKind { kInnerLayers, kNoZone, kHoleMask, kShrunkCustom, kNoteKinds };
  void note(NoteKind kind, const FootprintPad& p) {
    noted_[kind].push_back(p.number.empty() ? "(unnumbered)" : p.number);
  }

  void notes() {
    static const char* const kText[kNoteKinds] = {
        "inner copper layers hold a round pad inside the outline (EAGLE pads have one shape on "
        "every inner layer) for pads",
        "EAGLE cannot leave a pad out of copper pours; pour connections stay the default for pads",
        "EAGLE opens the solder mask over every hole; the source has no mask opening on both sides "
        "of holes",
        "the shrunk paste or mask opening of a custom pad is each part shrunk on its own for pads",
    };
    for (int k = 0; k < kNoteKinds; ++k) {
      if (noted_[k].empty()) continue;
      std::string list;
      for (size_t i = 0; i < noted_[k].size() && i < 8; ++i) list += (i ? ", " : " ") + noted_[k][i];
      if (noted_[k].size() > 8) list += " and " + std::to_string(noted_[k].size() - 8) + " more";
      out_.notes.push_back(std::string(kText[k]) + list);
    }
  }

  const KicadFootprint& fp_;
  Package& out_;
  PadNames names_;
  std::string xml_;
  std::vector<std::string> noted_[kNoteKinds];
};

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  int c = natural_compare(a, b);
  return c != 0 ? c < 0 : a < b;
}

Package write_package(const KicadFootprint& fp, const std::string& name) {
  Package out;
  PackageWriter(fp, out).write(name);
  return out;
}
