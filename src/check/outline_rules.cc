// The rules for the fabrication outline and the courtyard.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "check/rule_helpers.h"

namespace {

constexpr double kSlack = 0.001;
// Courtyards are rounded to a 0.01 mm grid, so a clearance may come out up
// to half a step short.
constexpr double kGridSlack = 0.005 + 1e-9;

bool is_courtyard(const std::string& layer) { return layer == "F.CrtYd" || layer == "B.CrtYd"; }
bool is_fab(const std::string& layer) { return layer == "F.Fab" || layer == "B.Fab"; }

// The box of the drawn centre lines, strokes left out.
Box centre_box(const CheckGraphic& g) {
  Box box;
  for (GeoPoint p : g.points) box.add(p, g.kind == "fp_circle" ? g.radius : 0);
  return box;
}

struct Clearance {
  double mm;
  const char* why;
};

// The clearance every part needs.
Clearance general_clearance(const Box& body) {
  if (!body.empty && std::max(body.width(), body.height()) < 1.6 - kSlack)
    return {0.15, "for a part smaller than 0603"};
  return {0.25, ""};
}

// The larger clearance some kinds of part should have, told by their name,
// description and tags; nullopt for the others.
std::optional<Clearance> part_clearance(const CheckFootprint& fp) {
  std::string words = lower_keywords(fp);
  std::string name = fp.name;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
  if (name.find("bga") != std::string::npos) return Clearance{1.0, "for a BGA"};
  if (words.find("connector") != std::string::npos) return Clearance{0.5, "for a connector"};
  if (words.find("crystal") != std::string::npos) return Clearance{0.5, "for a crystal"};
  return std::nullopt;
}

// The body as the fabrication layer draws it. Small drawings (a pin 1
// arrow beside the body, a polarity mark) are left out: only those at least
// a quarter of the whole drawing's size count.
Box body_box(const CheckFootprint& fp) {
  Box all;
  for (const CheckGraphic& g : fp.graphics)
    if (is_fab(g.layer)) all.add(centre_box(g));
  if (all.empty) return all;
  double least = 0.25 * std::max(all.width(), all.height());
  Box body;
  for (const CheckGraphic& g : fp.graphics) {
    if (!is_fab(g.layer)) continue;
    Box own = centre_box(g);
    if (std::max(own.width(), own.height()) >= least) body.add(own);
  }
  return body;
}

}  // namespace

void check_fab_outline(const CheckContext& c, std::vector<Finding>& out) {
  check_drawn_on(c, out, "fab-outline", "F.Fab", "B.Fab", "nothing drawn on F.Fab",
                 "the component's outline on F.Fab");
}

void check_fab_width(const CheckContext& c, std::vector<Finding>& out) {
  check_widths(c, out, "fab-width", "F.Fab", "B.Fab", 0.1, 0.15, "0.10 to 0.15 mm");
}

void check_courtyard_present(const CheckContext& c, std::vector<Finding>& out) {
  check_drawn_on(c, out, "courtyard-present", "F.CrtYd", "B.CrtYd", "nothing drawn on F.CrtYd",
                 "a closed courtyard outline on F.CrtYd");
}

void check_courtyard_width(const CheckContext& c, std::vector<Finding>& out) {
  for (const CheckGraphic& g : c.fp.graphics) {
    if (!is_courtyard(g.layer) || std::fabs(g.width - 0.05) < kSlack) continue;
    Finding f = graphic_finding("courtyard-width", g);
    f.found = "line " + format_mm(g.width, 3) + " mm wide";
    f.wants = "0.05 mm";
    out.push_back(std::move(f));
  }
}

void check_courtyard_clearance(const CheckContext& c, std::vector<Finding>& out) {
  Box courtyard, land;
  const CheckGraphic* first = nullptr;
  for (const CheckGraphic& g : c.fp.graphics) {
    if (!is_courtyard(g.layer)) continue;
    courtyard.add(centre_box(g));
    if (first == nullptr) first = &g;
  }
  Box body = body_box(c.fp);
  for (const Box& b : c.pad_boxes) land.add(b);
  Box inner = land;
  inner.add(body);
  if (courtyard.empty || inner.empty) return;
  Clearance need = general_clearance(body);
  std::optional<Clearance> should = part_clearance(c.fp);
  struct Side {
    double gap;
    const char* name;
    GeoPoint at;
  };
  double midx = (courtyard.minx + courtyard.maxx) / 2;
  double midy = (courtyard.miny + courtyard.maxy) / 2;
  Side sides[] = {{inner.minx - courtyard.minx, "left", {courtyard.minx, midy}},
                  {courtyard.maxx - inner.maxx, "right", {courtyard.maxx, midy}},
                  {inner.miny - courtyard.miny, "top", {midx, courtyard.miny}},
                  {courtyard.maxy - inner.maxy, "bottom", {midx, courtyard.maxy}}};
  const Side& worst = *std::min_element(std::begin(sides), std::end(sides),
                                        [](const Side& a, const Side& b) { return a.gap < b.gap; });
  bool error = worst.gap < need.mm - kGridSlack;
  if (!error && should && worst.gap < should->mm - kGridSlack) {
    need = *should;
  } else if (!error) {
    return;
  }
  Finding f = graphic_finding(error ? "courtyard-clearance" : "courtyard-part-clearance", *first);
  f.element = "courtyard";
  f.at = worst.at;
  f.area = courtyard;
  f.found = worst.gap < 0 ? format_mm(-worst.gap) + " mm inside the pads and body on the " + worst.name
                          : format_mm(worst.gap) + " mm beyond the pads and body on the " + worst.name;
  f.wants = format_mm(need.mm) + " mm" + (*need.why ? std::string(" ") + need.why : "");
  out.push_back(std::move(f));
}

void check_courtyard_grid(const CheckContext& c, std::vector<Finding>& out) {
  auto on_grid = [](double v) { return std::fabs(v * 100 - std::round(v * 100)) < 1e-4; };
  for (const CheckGraphic& g : c.fp.graphics) {
    if (!is_courtyard(g.layer) || g.points.empty()) continue;
    // An arc's inner points are computed; only its ends are written.
    std::vector<GeoPoint> written = g.points;
    if (g.kind == "fp_arc") written = {g.points.front(), g.points.back()};
    auto off = std::find_if(written.begin(), written.end(),
                            [&](GeoPoint p) { return !on_grid(p.x) || !on_grid(p.y); });
    if (off == written.end()) continue;
    Finding f = graphic_finding("courtyard-grid", g);
    f.found = "a corner at (" + format_mm(off->x, 4) + ", " + format_mm(off->y, 4) + ")";
    f.wants = "corners on the 0.01 mm grid";
    out.push_back(std::move(f));
  }
}
