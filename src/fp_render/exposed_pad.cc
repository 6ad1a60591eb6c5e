#include "fp_render/exposed_pad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fp_render/svg_renderer.h"

namespace {

GeoPoint middle(const GeoShape& shape) {
  if (shape.kind == GeoShape::Kind::kCircle) return shape.points[0];
  double lx = shape.points[0].x, hx = lx, ly = shape.points[0].y, hy = ly;
  for (const GeoPoint& p : shape.points) {
    lx = std::min(lx, p.x), hx = std::max(hx, p.x);
    ly = std::min(ly, p.y), hy = std::max(hy, p.y);
  }
  return {(lx + hx) / 2, (ly + hy) / 2};
}

GeoCircle hole_of(const GeoPad& pad) {
  double drill = pad.drill > 0 ? pad.drill : std::min(pad.slot_width, pad.slot_height);
  return {pad.x, pad.y, drill / 2, false};
}

}  // namespace

std::vector<GeoCircle> vias_in_pads(const FootprintGeometry& g) {
  std::vector<const GeoPad*> hosts;
  for (const GeoPad& pad : g.pads) {
    if (pad.kind == "smd" && has_front_copper(pad)) hosts.push_back(&pad);
  }
  std::vector<GeoCircle> vias;
  size_t tests = 0;
  for (const GeoPad& pad : g.pads) {
    if (pad.kind != "thru_hole" || hosts.empty()) continue;
    for (const GeoPad* host : hosts) {
      if (++tests > kMaxInsideTests) return vias;
      if (inside_pad(*host, {pad.x, pad.y})) {
        vias.push_back(hole_of(pad));
        if (vias.size() == kMaxOwnVias) return vias;
        break;
      }
    }
  }
  return vias;
}

bool inside_pad(const GeoPad& pad, GeoPoint p) {
  // The wrapper turns the pad by -rotation; turning the point back by
  // +rotation brings it into the pad's own axes.
  double a = pad.rotation * std::numbers::pi / 180;
  double dx = p.x - pad.x, dy = p.y - pad.y;
  double u = dx * std::cos(a) - dy * std::sin(a);
  double v = dx * std::sin(a) + dy * std::cos(a);
  return std::fabs(u) <= std::fabs(pad.width) / 2 && std::fabs(v) <= std::fabs(pad.height) / 2;
}

std::vector<GeoPoint> paste_window_centres(const FootprintGeometry& g) {
  std::vector<GeoPoint> centres;
  for (const GeoPad& pad : g.pads) {
    if (!has_front_copper(pad) && (pad.layers & kPadFrontPaste) != 0) {
      centres.push_back({pad.x, pad.y});
    }
  }
  for (const GeoShape& shape : g.paste_shapes) centres.push_back(middle(shape));
  return centres;
}

ExposedPad find_exposed_pad(const FootprintGeometry& g) {
  ExposedPad exposed;
  for (const GeoPad& pad : g.pads) {
    if (!is_heatsink_pad(pad) || !has_front_copper(pad)) continue;
    const GeoPad* choice = exposed.pad;
    if (choice == nullptr || !(choice->width * choice->height > pad.width * pad.height)) {
      exposed.pad = &pad;
    }
  }
  if (exposed.pad == nullptr) return exposed;
  for (const GeoPoint& centre : paste_window_centres(g)) {
    if (inside_pad(*exposed.pad, centre)) {
      exposed.own_windows = true;
      break;
    }
  }
  for (const GeoPad& pad : g.pads) {
    if (exposed.own_vias.size() == kMaxOwnVias) break;
    if (pad.kind == "thru_hole" && inside_pad(*exposed.pad, {pad.x, pad.y})) {
      exposed.own_vias.push_back(hole_of(pad));
    }
  }
  return exposed;
}
