#include "paste/paste_overlay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "fp_render/exposed_pad.h"
#include "fp_render/markup_run.h"
#include "fp_render/number_format.h"
#include "fp_render/reader.h"
#include "fp_render/svg_renderer.h"
#include "paste/via_keep_out.h"

namespace {

constexpr double kDotPitch = 0.45;
constexpr double kDotRadius = kPasteDotRadius;
constexpr double kEdgeAllowance1 = 0.12;
constexpr double kEdgeAllowance2 = 0.3;

// Dots left out by the via keep-out do not count towards the dot limit, so
// on their own they would not end the loops. Real footprints skip a few
// thousand at most (each via hides at most nine lattice points); only a
// crafted file, whose grid collapses onto the vias in floating point, gets
// anywhere near this.
constexpr uint64_t kMaxSkippedDots = 1'000'000;

// floor(max(side - allowances, 0) / pitch), clamped into the 32-bit range.
int64_t dot_steps(double side) {
  double f = std::floor(std::max(side - kEdgeAllowance1 - kEdgeAllowance2, 0.0) / kDotPitch);
  if (std::isnan(f)) return 0;
  return static_cast<int64_t>(std::clamp(f, double(INT32_MIN), double(INT32_MAX)));
}

void append_graphic_outline(std::string& out, const PasteAperture& a) {
  out += "<path d=\"";
  out += path_data(a.outline, a.closed);
  out += "\" fill=\"none\" stroke=\"#8aa0b8\" stroke-width=\"0.03\" "
         "stroke-dasharray=\"0.12 0.08\" opacity=\"0.7\"/>";
}

void append_outline(std::string& out, const PasteAperture& a) {
  if (!a.outline.empty()) return append_graphic_outline(out, a);
  {
    MarkupRun run(out);
    run << "<rect x=\"";
    run.mm(a.x - a.width / 2) << "\" y=\"";
    run.mm(a.y - a.height / 2) << "\" width=\"";
    run.mm(a.width) << "\" height=\"";
    run.mm(a.height) << "\" rx=\"0.05\" transform=\"rotate(";
  }
  // 0 - r rather than -r: an unrotated aperture then prints 0.00, not -0.00.
  append_fixed(out, 0 - a.rotation, 2);
  MarkupRun run(out);
  run << ' ';
  run.mm(a.x) << ' ';
  run.mm(a.y) << ")\" fill=\"none\" stroke=\"#8aa0b8\" stroke-width=\"0.03\" "
                 "stroke-dasharray=\"0.12 0.08\" opacity=\"0.7\"/>";
}

// Everything of a dot after its centre, the radius written once.
const std::string& dot_ending() {
  static const std::string ending = [] {
    std::string text = "\" r=\"";
    append_mm(text, kDotRadius);
    return text + "\" fill=\"#37c8a6\" opacity=\"0.92\"/>";
  }();
  return ending;
}

void append_dot(std::string& out, double x, double y) {
  MarkupRun run(out);
  run << "<circle cx=\"";
  run.mm(x) << "\" cy=\"";
  run.mm(y) << dot_ending();
}

// Point tests against graphic outlines and the footprint's own vias cost
// one step per point or via; a crafted outline of a million points gets
// this many steps in all.
constexpr uint64_t kMaxTestSteps = 50'000'000;

struct DotBudget {
  size_t drawn = 0;
  uint64_t skipped = 0;
  uint64_t steps = 0;
  bool exhausted() const {
    return drawn >= kMaxPasteDots || skipped >= kMaxSkippedDots || steps >= kMaxTestSteps;
  }
};

// Even-odd rule: true when (x, y) lies inside the closed outline.
bool inside_outline(const std::vector<GeoPoint>& outline, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const GeoPoint& a = outline[i];
    const GeoPoint& b = outline[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// Lays the dot grid of one aperture, rotated with the pad (the same sense as
// the copper drawing), column by column; over a graphic's extent, only the
// dots inside its outline.
void append_dots(std::string& out, const PasteAperture& a, const PasteKeepOut& vias,
                 DotBudget& budget) {
  if (!a.closed) return;
  const int64_t fx = dot_steps(a.width), fy = dot_steps(a.height);
  const double hx = double(fx) * kDotPitch * 0.5, hy = double(fy) * kDotPitch * 0.5;
  const double theta = -a.rotation * (std::numbers::pi / 180.0);
  const double c = std::cos(theta), s = std::sin(theta);
  for (int64_t i = 0; i <= fx; ++i) {
    for (int64_t j = 0; j <= fy; ++j) {
      if (budget.exhausted()) return;
      double u = double(i) * kDotPitch - hx, v = double(j) * kDotPitch - hy;
      double px = a.x + c * u - s * v, py = a.y + s * u + c * v;
      budget.steps += a.outline.size() + vias.vias.size();
      if ((!a.outline.empty() && !inside_outline(a.outline, px, py)) || vias.near_via(px, py)) {
        ++budget.skipped;
        continue;
      }
      append_dot(out, px, py);
      ++budget.drawn;
    }
  }
}

// A paste graphic as an aperture over its extent: circles as polygons of
// 36 sides, lines and arcs as open outlines that get no dots.
PasteAperture graphic_aperture(const GeoShape& shape) {
  using Kind = GeoShape::Kind;
  PasteAperture a;
  a.closed = shape.kind != Kind::kLine && shape.kind != Kind::kArc;
  if (shape.kind == Kind::kRect) {
    const GeoPoint p = shape.points[0], q = shape.points[1];
    a.outline = {p, {q.x, p.y}, q, {p.x, q.y}};
  } else if (shape.kind == Kind::kCircle) {
    for (int i = 0; i < 36; ++i) {
      double angle = i * std::numbers::pi / 18;
      a.outline.push_back({shape.points[0].x + shape.radius * std::cos(angle),
                           shape.points[0].y + shape.radius * std::sin(angle)});
    }
  } else {
    a.outline = shape.points;
  }
  double lx = a.outline[0].x, hx = lx, ly = a.outline[0].y, hy = ly;
  for (const GeoPoint& p : a.outline) {
    lx = std::min(lx, p.x), hx = std::max(hx, p.x);
    ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  }
  a.x = (lx + hx) / 2, a.y = (ly + hy) / 2, a.width = hx - lx, a.height = hy - ly;
  return a;
}

}  // namespace

PastePlan plan_paste(const FootprintGeometry& g) {
  PastePlan plan;
  const ExposedPad exposed = find_exposed_pad(g);
  const std::vector<GeoPoint> windows = exposed.pad != nullptr ? paste_window_centres(g)
                                                               : std::vector<GeoPoint>{};
  size_t exposed_checked = 0;
  // An exposed pad that prints no paste of its own gets one aperture of
  // its size, unless the footprint places paste windows inside it.
  auto without_windows = [&](const GeoPad& pad) {
    // Crafted files may hold thousands of such pads; the windows of the
    // first ones decide, and later ones count as having none.
    if (windows.empty() || ++exposed_checked > kMaxOwnVias) return true;
    for (const GeoPoint& w : windows) {
      if (inside_pad(pad, w)) return false;
    }
    return true;
  };
  for (const GeoPad& pad : g.pads) {
    if (!(pad.width > 0 && pad.height > 0)) continue;
    bool paste = (pad.layers & kPadFrontPaste) != 0;
    bool keep = false;
    if (!has_front_copper(pad)) {
      keep = paste;
    } else if (pad.kind == "smd") {
      keep = paste || !pad.has_layer_list ||
             (is_heatsink_sized(pad.width, pad.height) && without_windows(pad));
    }
    if (keep) plan.apertures.push_back({pad.x, pad.y, pad.width, pad.height, pad.rotation});
  }
  for (const GeoShape& shape : g.paste_shapes) plan.apertures.push_back(graphic_aperture(shape));
  if (exposed.invents_vias()) {
    const GeoPad& pad = *exposed.pad;
    plan.keep_out.grid = thermal_grid(pad.x, pad.y, pad.width, pad.height);
  }
  // Dots never land on the hole of a via the footprint places in a pad.
  plan.keep_out.vias = vias_in_pads(g);
  return plan;
}

PastePlan plan_paste(std::string_view text) { return plan_paste(parse_footprint(text)); }

std::vector<PasteAperture> find_paste_apertures(std::string_view text) {
  return plan_paste(text).apertures;
}

PasteOverlay render_paste_overlay(const std::vector<PasteAperture>& apertures) {
  return render_paste_overlay(PastePlan{apertures, {thermal_vias_for(apertures), {}}});
}

void append_paste_apertures_group(std::string& out, const PastePlan& plan) {
  out += "<g class=\"tovik-layer-paste-apertures\">";
  for (const PasteAperture& a : plan.apertures) append_outline(out, a);
  out += "</g>";
}

size_t append_paste_dots_group(std::string& out, const PastePlan& plan) {
  out += "<g class=\"tovik-layer-paste-dots\">";
  DotBudget budget;
  for (const PasteAperture& a : plan.apertures) append_dots(out, a, plan.keep_out, budget);
  out += "</g>";
  return budget.drawn;
}

size_t paste_groups_size_bound(const PastePlan& plan) {
  const size_t apertures = plan.apertures.size();
  return 128 + apertures * 224 + std::min(apertures * 8, kMaxPasteDots) * 88;
}

PasteOverlay render_paste_overlay(const PastePlan& plan) {
  PasteOverlay overlay;
  append_paste_apertures_group(overlay.apertures, plan);
  overlay.dot_count = append_paste_dots_group(overlay.dots, plan);
  return overlay;
}
