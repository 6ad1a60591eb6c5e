#include "pad_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

double shorter_side(const FootprintPad& pad) { return std::min(pad.width, pad.height); }

// A pad setting of 0 means "as the footprint says".
double own_or_footprint(const std::optional<double>& own, const std::optional<double>& fp) {
  if (own && *own != 0) return *own;
  return fp.value_or(0);
}

Region rounded(std::vector<Point> core, double radius) {
  return rounded_region(std::move(core), radius);
}

// A rectangle of the given size whose corners are arcs of `radius`.
Region round_rect(double width, double height, double radius) {
  if (width <= 0 || height <= 0) return {};
  radius = std::clamp(radius, 0.0, std::min(width, height) / 2);
  return rounded(rect_corners(width - 2 * radius, height - 2 * radius), radius);
}

std::vector<Point> chamfered_corners(const FootprintPad& pad) {
  const double x = pad.width / 2, y = pad.height / 2;
  const double c = std::min(pad.chamfer_ratio * shorter_side(pad), shorter_side(pad) / 2);
  auto cut = [&](int corner) { return (pad.chamfered & corner) != 0 && c > 0; };
  std::vector<Point> p;
  // Clockwise on screen from the top left; y grows downwards.
  if (cut(kTopLeft)) p.insert(p.end(), {{-x, -y + c}, {-x + c, -y}}); else p.push_back({-x, -y});
  if (cut(kTopRight)) p.insert(p.end(), {{x - c, -y}, {x, -y + c}}); else p.push_back({x, -y});
  if (cut(kBottomRight)) p.insert(p.end(), {{x, y - c}, {x - c, y}}); else p.push_back({x, y});
  if (cut(kBottomLeft)) p.insert(p.end(), {{-x + c, y}, {-x, y - c}}); else p.push_back({-x, y});
  return p;
}

std::vector<Point> trapezoid_corners(const FootprintPad& pad) {
  const double dx = pad.width / 2, dy = pad.height / 2;
  const double ddx = pad.delta.x / 2, ddy = pad.delta.y / 2;
  return {{-dx - ddy, dy + ddx}, {-dx + ddy, -dy - ddx}, {dx - ddy, -dy + ddx}, {dx + ddy, dy - ddx}};
}

// A convex polygon rounded by `radius` and then grown by `margin`, which
// may be negative.
Region convex_with_margin(const std::vector<Point>& polygon, double radius, double margin) {
  const double r = radius + margin;
  if (r >= 0) return rounded(radius > 0 ? inset_polygon(polygon, radius) : polygon, r);
  return rounded(inset_polygon(polygon, -margin), 0);
}

Region custom_shape(const FootprintPad& pad) {
  Region region;
  if (pad.custom_anchor_circle)
    region.push_back(circle_piece({}, pad.width / 2));
  else
    region = round_rect(pad.width, pad.height, 0);
  for (const Graphic& g : pad.primitives) {
    Region piece = graphic_region(g);
    // Old custom pads drew discs as circles of width 0.
    if (g.kind == Graphic::Kind::kCircle && g.width == 0)
      piece = {circle_piece(g.points[0], std::hypot(g.points[1].x - g.points[0].x,
                                                    g.points[1].y - g.points[0].y))};
    region.insert(region.end(), piece.begin(), piece.end());
  }
  return region;
}

// Shrinking a union of pieces is not shrinking each piece; this does the
// latter, which is right where pieces do not touch.
Region shrink_pieces(const Region& region, double distance) {
  Region out;
  for (const Piece& p : region) {
    if (p.kind == Piece::Kind::kOutline) {
      std::vector<Point> corners;
      for (const Vertex& v : p.outline) corners.push_back(v.p);
      Region r = rounded(inset_polygon(corners, distance), 0);
      out.insert(out.end(), r.begin(), r.end());
    } else if (p.kind == Piece::Kind::kWire) {
      if (p.width > 2 * distance) out.push_back(wire_piece(p.a, p.b, p.width - 2 * distance, p.curve));
    } else if (p.width == 0) {
      if (p.radius > distance) out.push_back(circle_piece(p.centre, p.radius - distance));
    } else if (p.width > 2 * distance) {
      out.push_back(circle_piece(p.centre, p.radius, p.width - 2 * distance));
    }
  }
  return out;
}

Region outline_with_stroke(std::vector<Vertex> outline, double width, bool filled) {
  Region region;
  if (filled) region.push_back(outline_piece(outline));
  if (width <= 0) return region;
  for (size_t i = 0; i < outline.size(); ++i)
    region.push_back(wire_piece(outline[i].p, outline[(i + 1) % outline.size()].p, width,
                                outline[i].curve));
  return region;
}

}  // namespace

Margin mask_margin(const FootprintPad& pad, const KicadFootprint& fp) {
  double m = own_or_footprint(pad.mask_margin, fp.mask_margin);
  m = std::max(m, -shorter_side(pad) / 2);
  return {m, m};
}

Margin paste_margin(const FootprintPad& pad, const KicadFootprint& fp) {
  const double m = own_or_footprint(pad.paste_margin, fp.paste_margin);
  const double ratio = own_or_footprint(pad.paste_ratio, fp.paste_ratio);
  return {std::max(m + ratio * pad.width, -pad.width / 2),
          std::max(m + ratio * pad.height, -pad.height / 2)};
}

PadShape local_pad_shape(const FootprintPad& pad, Margin margin) {
  const double w = pad.width + 2 * margin.x, h = pad.height + 2 * margin.y;
  const std::string& s = pad.shape;
  if (s == "circle") {
    const double r = pad.width / 2 + margin.x;
    if (r <= 0) return {};
    return {{circle_piece({}, r)}};
  }
  if (s == "oval") return {round_rect(w, h, std::min(w, h) / 2)};
  if (s == "roundrect" && pad.chamfered != 0 && pad.chamfer_ratio > 0)
    return {convex_with_margin(chamfered_corners(pad), pad.rratio * shorter_side(pad), margin.x)};
  if (s == "roundrect") return {round_rect(w, h, pad.rratio * shorter_side(pad) + margin.x)};
  if (s == "trapezoid") return {convex_with_margin(trapezoid_corners(pad), 0, margin.x)};
  if (s == "custom") {
    Region shape = custom_shape(pad);
    if (margin.x >= 0) return {inflate(shape, margin.x)};
    return {shrink_pieces(shape, -margin.x), shape.size() <= 1};
  }
  // rect, and anything unknown drawn as KiCad does: a rectangle, rounded by
  // a positive margin.
  return {round_rect(w, h, std::max(margin.x, 0.0))};
}

Point shape_centre(const FootprintPad& pad) {
  const Point o = rotate_about_origin(pad.offset, pad.rotation);
  return {pad.at.x + o.x, pad.at.y + o.y};
}

PadShape placed_pad_shape(const FootprintPad& pad, Margin margin) {
  PadShape shape = local_pad_shape(pad, margin);
  place(shape.region, pad.rotation, shape_centre(pad));
  return shape;
}

bool copper_on(const FootprintPad& pad, Side side) {
  if (!pad.on_layer(side == Side::kFront ? "F.Cu" : "B.Cu")) return false;
  if (pad.kind != "np_thru_hole") return true;
  const bool round_shape = pad.shape == "circle" || pad.shape == "oval";
  const bool within_hole = round_shape && pad.offset.x == 0 && pad.offset.y == 0 &&
                           pad.width <= pad.drill_width && pad.height <= pad.drill_height;
  return !within_hole;
}

bool mask_on(const FootprintPad& pad, Side side) {
  return pad.on_layer(side == Side::kFront ? "F.Mask" : "B.Mask");
}

bool paste_on(const FootprintPad& pad, Side side) {
  return pad.on_layer(side == Side::kFront ? "F.Paste" : "B.Paste");
}

Region pad_hole(const FootprintPad& pad) {
  if (!pad.drilled()) return {};
  const double w = pad.drill_width, h = pad.drill_height;
  if (w == h || h <= 0) return {circle_piece(pad.at, w / 2)};
  Region slot = round_rect(w, h, std::min(w, h) / 2);
  place(slot, pad.rotation, pad.at);
  return slot;
}

Region pad_copper(const FootprintPad& pad, Side side) {
  if (!copper_on(pad, side)) return {};
  return placed_pad_shape(pad).region;
}

Region pad_mask(const FootprintPad& pad, const KicadFootprint& fp, Side side) {
  if (!mask_on(pad, side)) return {};
  return placed_pad_shape(pad, mask_margin(pad, fp)).region;
}

Region pad_paste(const FootprintPad& pad, const KicadFootprint& fp, Side side) {
  if (!paste_on(pad, side)) return {};
  return placed_pad_shape(pad, paste_margin(pad, fp)).region;
}

Region graphic_region(const Graphic& g) {
  const std::vector<Point>& p = g.points;
  switch (g.kind) {
    case Graphic::Kind::kLine:
      return {wire_piece(p[0], p[1], g.width)};
    case Graphic::Kind::kRect: {
      std::vector<Vertex> corners = {{p[0], 0}, {{p[1].x, p[0].y}, 0}, {p[1], 0}, {{p[0].x, p[1].y}, 0}};
      return outline_with_stroke(corners, g.width, g.filled);
    }
    case Graphic::Kind::kCircle: {
      const double r = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
      if (g.filled) return {circle_piece(p[0], r + g.width / 2)};
      if (g.width <= 0) return {};
      return {circle_piece(p[0], r, g.width)};
    }
    case Graphic::Kind::kArc: {
      ArcGeometry a = arc_through(p[0], p[1], p[2]);
      if (std::hypot(p[2].x - p[0].x, p[2].y - p[0].y) < 1e-9) {
        // Start and end meet: a whole circle through the middle point.
        Point c{(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2};
        return {circle_piece(c, std::hypot(p[1].x - c.x, p[1].y - c.y), g.width)};
      }
      return {wire_piece(p[0], p[2], g.width, a.straight ? 0 : -a.sweep * 180 / M_PI)};
    }
    case Graphic::Kind::kPoly:
      return outline_with_stroke(g.outline, g.width, g.filled);
  }
  return {};
}
