#include "eagle_reader.h"

#include <cmath>
#include <optional>

#include "sexpr.h"
#include "xml_reader.h"

namespace {

constexpr int kDimension = 20;

std::optional<PadLayer> pad_layer(int eagle) {
  switch (eagle) {
    case 1: return kFrontCopper;
    case 16: return kBackCopper;
    case 29: return kFrontMask;
    case 30: return kBackMask;
    case 31: return kFrontPaste;
    case 32: return kBackPaste;
  }
  return std::nullopt;
}

// Reads the numbers of one element; keeps the first failure.
class Attributes {
 public:
  explicit Attributes(const XmlElement& e) : e_(e) {}
  double number(std::string_view key, double fallback = 0) {
    const std::string* v = e_.attribute(key);
    if (v == nullptr) return fallback;
    std::optional<double> n = parse_decimal(*v);
    if (!n && !error_) error_ = Error("<" + e_.name + " " + std::string(key) + "=\"" + *v + "\">: not a number");
    return n.value_or(fallback);
  }
  // KiCad axes: EAGLE's y points up.
  Point point(std::string_view x, std::string_view y) { return {number(x), -number(y)}; }
  bool yes(std::string_view key, bool fallback) {
    const std::string* v = e_.attribute(key);
    return v == nullptr ? fallback : *v == "yes";
  }
  // "R90", "MR90", "SR90": the angle, counter-clockwise.
  double rotation() {
    const std::string* v = e_.attribute("rot");
    if (v == nullptr) return 0;
    std::string_view r = *v;
    while (!r.empty() && (r[0] == 'S' || r[0] == 'M')) r.remove_prefix(1);
    if (r.empty() || r[0] != 'R') return 0;
    std::optional<double> n = parse_decimal(r.substr(1));
    if (!n && !error_) error_ = Error("<" + e_.name + " rot=\"" + *v + "\">: not a rotation");
    return n.value_or(0);
  }
  Status status() {
    if (error_) return std::move(*error_);
    return {};
  }

 private:
  const XmlElement& e_;
  std::optional<Error> error_;
};

Region placed(Region r, double degrees, Point at) {
  place(r, degrees, at);
  return r;
}

void add(Region& to, const Region& r) { to.insert(to.end(), r.begin(), r.end()); }

void smd(const XmlElement& e, EaglePackage& out, Attributes& a) {
  const double dx = a.number("dx"), dy = a.number("dy");
  const double r = a.number("roundness") / 100 * std::min(dx, dy) / 2;
  const Region shape = placed(rounded_region(rect_corners(dx - 2 * r, dy - 2 * r), r), a.rotation(),
                              a.point("x", "y"));
  const bool bottom = a.number("layer", 1) == 16;
  add(out.layers[bottom ? kBackCopper : kFrontCopper], shape);
  if (a.yes("stop", true)) add(out.layers[bottom ? kBackMask : kFrontMask], shape);
  if (a.yes("cream", true)) add(out.layers[bottom ? kBackPaste : kFrontPaste], shape);
  ++out.pads;
}

Region pad_shape(const std::string& shape, double d) {
  if (shape == "square") return rounded_region(rect_corners(d, d), 0);
  if (shape == "long") return {wire_piece({-d / 2, 0}, {d / 2, 0}, d)};
  if (shape == "octagon") {
    std::vector<Point> corners;
    for (int i = 0; i < 8; ++i) {
      const double angle = (22.5 + 45 * i) * M_PI / 180;
      const double r = d / 2 / std::cos(M_PI / 8);
      corners.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    return rounded_region(corners, 0);
  }
  return {circle_piece({}, d / 2)};
}

void pad(const XmlElement& e, EaglePackage& out, Attributes& a) {
  const Point at = a.point("x", "y");
  const double drill = a.number("drill");
  const std::string* shape = e.attribute("shape");
  const Region copper = placed(pad_shape(shape ? *shape : "round", a.number("diameter")), a.rotation(), at);
  add(out.layers[kFrontCopper], copper);
  add(out.layers[kBackCopper], copper);
  if (a.yes("stop", true)) {
    add(out.layers[kFrontMask], copper);
    add(out.layers[kBackMask], copper);
  }
  out.layers[kHoles].push_back(circle_piece(at, drill / 2));
  ++out.pads;
}

void hole(EaglePackage& out, Attributes& a) {
  const Piece disc = circle_piece(a.point("x", "y"), a.number("drill") / 2);
  // EAGLE opens the mask over every hole.
  for (PadLayer l : {kHoles, kFrontMask, kBackMask}) out.layers[l].push_back(disc);
}

std::vector<Vertex> vertices(const XmlElement& e, Status& status) {
  std::vector<Vertex> outline;
  for (const XmlElement& v : e.children) {
    if (v.name != "vertex") continue;
    Attributes a(v);
    outline.push_back({a.point("x", "y"), a.number("curve")});
    if (Status s = a.status(); !s.ok() && status.ok()) status = std::move(s);
  }
  return outline;
}

// Dimension wires, joined end to end into closed contours.
struct Edge {
  Point a, b;
  double curve;
};

bool meet(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-6; }

void close_contours(std::vector<Edge> edges, Region& holes) {
  while (!edges.empty()) {
    std::vector<Vertex> loop{{edges.back().a, edges.back().curve}};
    Point end = edges.back().b;
    edges.pop_back();
    bool grown = true;
    while (grown && !meet(end, loop.front().p)) {
      grown = false;
      for (size_t i = 0; i < edges.size(); ++i) {
        if (meet(edges[i].a, end)) {
          loop.push_back({edges[i].a, edges[i].curve});
          end = edges[i].b;
        } else if (meet(edges[i].b, end)) {
          loop.push_back({edges[i].b, -edges[i].curve});
          end = edges[i].a;
        } else {
          continue;
        }
        edges.erase(edges.begin() + static_cast<long>(i));
        grown = true;
        break;
      }
    }
    if (meet(end, loop.front().p) && loop.size() >= 2) holes.push_back(outline_piece(loop));
  }
}

Status read_element(const XmlElement& e, EaglePackage& out, std::vector<Edge>& dimension) {
  Attributes a(e);
  Status status;
  const int layer = static_cast<int>(a.number("layer"));
  const std::optional<PadLayer> target = pad_layer(layer);
  if (e.name == "smd") {
    smd(e, out, a);
  } else if (e.name == "pad") {
    pad(e, out, a);
  } else if (e.name == "hole") {
    hole(out, a);
  } else if (e.name == "wire" && layer == kDimension) {
    dimension.push_back({a.point("x1", "y1"), a.point("x2", "y2"), a.number("curve")});
  } else if (!target) {
    return a.status();
  } else if (e.name == "wire") {
    out.layers[*target].push_back(
        wire_piece(a.point("x1", "y1"), a.point("x2", "y2"), a.number("width"), a.number("curve")));
  } else if (e.name == "circle") {
    out.layers[*target].push_back(circle_piece(a.point("x", "y"), a.number("radius"), a.number("width")));
  } else if (e.name == "rectangle") {
    const Point p1 = a.point("x1", "y1"), p2 = a.point("x2", "y2");
    const Point centre{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    add(out.layers[*target], placed(rounded_region(rect_corners(std::fabs(p2.x - p1.x), std::fabs(p2.y - p1.y)), 0),
                                    a.rotation(), centre));
  } else if (e.name == "polygon") {
    const Region shape{outline_piece(vertices(e, status))};
    add(out.layers[*target], inflate(shape, a.number("width") / 2));
  }
  RETURN_IF_ERROR(a.status());
  return status;
}

const XmlElement* first_package(const XmlElement& root) {
  const XmlElement* drawing = root.child("drawing");
  const XmlElement* library = drawing ? drawing->child("library") : nullptr;
  const XmlElement* packages = library ? library->child("packages") : nullptr;
  return packages ? packages->child("package") : nullptr;
}

}  // namespace

Result<EaglePackage> read_eagle_package(std::string_view lbr) {
  ASSIGN_OR_RETURN(XmlElement root, parse_xml(lbr));
  const XmlElement* package = first_package(root);
  if (package == nullptr) return Error("no package in the library");
  EaglePackage out;
  if (const std::string* name = package->attribute("name")) out.name = *name;
  std::vector<Edge> dimension;
  for (const XmlElement& e : package->children)
    RETURN_IF_ERROR(read_element(e, out, dimension).context("package " + out.name));
  close_contours(std::move(dimension), out.layers[kHoles]);
  return out;
}
