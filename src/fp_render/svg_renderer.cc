/*
 * Renders a parsed FootprintGeometry as one SVG document string. render_svg picks the exposed pad
 * that gets an invented via grid, reserves room from an estimate, opens the document with a
 * viewBox round everything drawn, then appends layer groups in a fixed order. Later groups paint
 * over earlier ones: copper over courtyard and fab, drills and silk over copper, pad numbers last.
 * Groups for rarely used layers (mask, adhesive, edge) are left out when empty. Every number goes
 * through the mm formatting helpers, and every pad text through xml_escape.
 */
#include "fp_render/svg_renderer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/markup_escape.h"
#include "fp_render/exposed_pad.h"
#include "fp_render/markup_run.h"
#include "fp_render/number_format.h"
#include "fp_render/pad_markup.h"
#include "fp_render/shape_markup.h"
#include "fp_render/thermal_vias.h"

namespace {

constexpr std::string_view kCourtyardStroke =
    R"(stroke="#FF26E2" stroke-width="0.05" stroke-dasharray="0.2,0.1")";
constexpr std::string_view kFabStroke = R"(stroke="#6e7681" stroke-width="0.1")";
constexpr std::string_view kSilkStroke =
    R"(stroke="#00cccc" stroke-width="0.12" stroke-linecap="round")";
constexpr std::string_view kCopperPaint =
    R"(fill="#C83434" stroke="#ef5350" stroke-width="0.04")";
constexpr ShapePaint kCopperShapes{"#C83434", ""};
constexpr ShapePaint kSilkShapes{"#00cccc", ""};
constexpr ShapePaint kMaskShapes{"#c77dff", R"( fill-opacity="0.25" stroke-opacity="0.8")"};
constexpr ShapePaint kAdhesiveShapes{"#6f86ff", R"( fill-opacity="0.5")"};
constexpr ShapePaint kEdgeShapes{"#e0c341", ""};
// Holes without a number are drawn at their true size: round, or a slot.
constexpr ShapePaint kHolePaint{"#0d1117", R"( stroke="#666" stroke-width="0.05")"};

// Both plated and unplated holes count; their drills are drawn by drill_group.
bool is_through_hole(const GeoPad& pad) {
  return pad.kind == "thru_hole" || pad.kind == "np_thru_hole";
}

// Pads the front view shows: front copper, front paste, mask or silkscreen,
// or a hole through the board.
bool in_front_view(const GeoPad& pad) {
  // Only pads this test passes add to the drawing's bounds.
  return has_front_copper(pad) || is_through_hole(pad) ||
         (pad.layers & (kPadFrontPaste | kPadFrontMask | kPadFrontSilk)) != 0;
}

// Pads drawn as copper: front copper, except holes without a number, which
// are only holes.
bool drawn_as_copper(const GeoPad& pad) {
  // An unnumbered np_thru_hole pad with front copper is left to drill_group, which draws its true
  // hole.
  return has_front_copper(pad) && !(pad.number.empty() && pad.kind == "np_thru_hole");
}

// Numbers are written only on numbered front-copper pads; padnum_group also skips pads too small
// for the text.
bool has_label(const GeoPad& pad) { return !pad.number.empty() && has_front_copper(pad); }

// Writes M before the first point and L before each later one, a blank after each pair, and Z when
// closed; an empty list writes nothing, or a lone Z.
void append_path_data(MarkupRun& run, const std::vector<GeoPoint>& points, bool closed) {
  for (size_t i = 0; i < points.size(); ++i) {
    run << (i == 0 ? 'M' : 'L');
    run.mm(points[i].x) << ',';
    run.mm(points[i].y) << ' ';
  }
  if (closed) run << 'Z';
}

// The extent of everything drawn, rotation of pads ignored.
class Bounds {
 public:
  // The first point sets both corners, so no starting value can widen the box.
  void add(double x, double y) {
    if (!any_) {
      min_ = {x, y};
      max_ = {x, y};
      any_ = true;
      return;
    }
    min_ = {std::min(min_.x, x), std::min(min_.y, y)};
    max_ = {std::max(max_.x, x), std::max(max_.y, y)};
  }
  void add_box(double x1, double y1, double x2, double y2) {
    add(x1, y1);
    add(x2, y2);
  }
  void add_segments(const std::vector<GeoSegment>& segments) {
    for (const GeoSegment& s : segments) add_box(s.x1, s.y1, s.x2, s.y2);
  }
  void add_lines(const std::vector<GeoPolyline>& lines) {
    for (const GeoPolyline& line : lines) {
      for (const GeoPoint& p : line.points) add(p.x, p.y);
    }
  }
  void add_circles(const std::vector<GeoCircle>& circles) {
    for (const GeoCircle& c : circles) {
      add_box(c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r);
    }
  }
  void add_shapes(const std::vector<GeoShape>& shapes) {
    for (const GeoShape& s : shapes) {
      // A circle is widened by its radius round each point; other shapes use their points as they
      // are.
      double r = s.kind == GeoShape::Kind::kCircle ? s.radius : 0;
      for (const GeoPoint& p : s.points) add_box(p.x - r, p.y - r, p.x + r, p.y + r);
    }
  }
  // With nothing drawn the box runs from -5 to 5 on both axes.
  GeoPoint min() const { return any_ ? min_ : GeoPoint{-5, -5}; }
  GeoPoint max() const { return any_ ? max_ : GeoPoint{5, 5}; }

 private:
  bool any_ = false;
  GeoPoint min_;
  GeoPoint max_;
};

Bounds drawing_bounds(const FootprintGeometry& g) {
  Bounds b;
  for (const GeoPad& p : g.pads) {
    if (!in_front_view(p)) continue;
    // The pad's unturned box from its centre and size, plus whatever points shaped_pad_extent adds
    // for pads drawn as other shapes.
    b.add_box(p.x - p.width / 2, p.y - p.height / 2, p.x + p.width / 2,
              p.y + p.height / 2);
    shaped_pad_extent(p, [&b](double x, double y) { b.add(x, y); });
  }
  b.add_lines(g.courtyard_polys);
  b.add_lines(g.copper_keepouts);
  // A list of pointers lets one loop cover several fields of the same type.
  for (const auto* list : {&g.silk_rects, &g.copper_shapes, &g.mask_shapes, &g.paste_shapes,
                           &g.adhesive_shapes, &g.edge_shapes}) {
    b.add_shapes(*list);
  }
  for (const auto* list : {&g.courtyard_lines, &g.fab_lines, &g.silk_lines,
                           &g.courtyard_rects, &g.fab_rects}) {
    b.add_segments(*list);
  }
  for (const auto* list : {&g.fab_polys, &g.silk_polys, &g.courtyard_arcs,
                           &g.fab_arcs, &g.silk_arcs}) {
    b.add_lines(*list);
  }
  for (const auto* list :
       {&g.courtyard_circles, &g.fab_circles, &g.silk_circles}) {
    b.add_circles(*list);
  }
  return b;
}

void open_document(std::string& out, const Bounds& bounds) {
  GeoPoint lo = bounds.min();
  GeoPoint hi = bounds.max();
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox=")";
  append_mm(out, lo.x - 1);
  out += ' ';
  append_mm(out, lo.y - 1);
  out += ' ';
  // One unit of margin on every side: the default box from -5 to 5 gives the viewBox -6 -6 12 12.
  append_mm(out, (hi.x + 1) - (lo.x - 1));
  out += ' ';
  append_mm(out, (hi.y + 1) - (lo.y - 1));
  out += R"(" preserveAspectRatio="xMidYMid meet">)";
}

void open_group(std::string& out, std::string_view layer) {
  out += R"(<g class="tovik-layer-)";
  out += layer;
  out += R"(">)";
}

void line(std::string& out, const GeoSegment& s, std::string_view stroke) {
  MarkupRun run(out);
  run << "<line";
  run.mm_attr("x1", s.x1).mm_attr("y1", s.y1).mm_attr("x2", s.x2).mm_attr("y2", s.y2);
  run << ' ' << stroke << "/>";
}

void outline_rect(std::string& out, const GeoSegment& s,
                  std::string_view stroke) {
  MarkupRun run(out);
  run << "<rect";
  run.mm_attr("x", std::min(s.x1, s.x2)).mm_attr("y", std::min(s.y1, s.y2));
  run.mm_attr("width", std::fabs(s.x2 - s.x1)).mm_attr("height", std::fabs(s.y2 - s.y1));
  run << R"( fill="none" )" << stroke << "/>";
}

// `paint` is everything after the d attribute: fill and stroke.
void path(std::string& out, const GeoPolyline& line, bool closed,
          std::string_view paint) {
  MarkupRun run(out);
  run << R"(<path d=")";
  append_path_data(run, line.points, closed);
  run << "\" " << paint << "/>";
}

void circle(std::string& out, const GeoCircle& c, std::string_view fill,
            std::string_view stroke) {
  MarkupRun run(out);
  run << "<circle";
  run.mm_attr("cx", c.cx).mm_attr("cy", c.cy).mm_attr("r", c.r);
  run << R"( fill=")" << fill << "\" " << stroke << "/>";
}

void courtyard_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "courtyard");
  for (const GeoSegment& s : g.courtyard_lines) line(out, s, kCourtyardStroke);
  for (const GeoSegment& s : g.courtyard_rects) {
    outline_rect(out, s, kCourtyardStroke);
  }
  // Arcs and outlines are strokes only; the paint string is built once for the whole group.
  std::string paint = "fill=\"none\" " + std::string(kCourtyardStroke);
  for (const GeoPolyline& a : g.courtyard_arcs) path(out, a, false, paint);
  for (const GeoCircle& c : g.courtyard_circles) {
    circle(out, c, "none", kCourtyardStroke);
  }
  for (const GeoPolyline& p : g.courtyard_polys) path(out, p, true, paint);
  out += "</g>";
}

void fab_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "fab");
  for (const GeoSegment& s : g.fab_lines) line(out, s, kFabStroke);
  for (const GeoSegment& s : g.fab_rects) outline_rect(out, s, kFabStroke);
  std::string paint = "fill=\"none\" " + std::string(kFabStroke);
  for (const GeoPolyline& p : g.fab_polys) path(out, p, true, paint);
  for (const GeoPolyline& a : g.fab_arcs) path(out, a, false, paint);
  for (const GeoCircle& c : g.fab_circles) {
    circle(out, c, c.filled ? "#6e7681" : "none", kFabStroke);
  }
  out += "</g>";
}

void pad_shape(std::string& out, const GeoPad& pad) {
  // Pads that append_shaped_pad draws in their own shape stop here; the rest get the plain circle
  // or rectangle in copper paint.
  if (append_shaped_pad(out, pad)) return;
  append_basic_pad_shape(out, pad, kCopperPaint);
}

// Numbered pads carry data-pad, which pages count and hover as pads; a pad
// without a number carries only its shape, size and mount.
void pad_group(std::string& out, const GeoPad& pad) {
  {
    MarkupRun run(out);
    run << "<g";
    append_pad_turn(run, pad);
    // Numbered pads carry data-pad; unnumbered ones only shape, size and mount.
    if (!pad.number.empty()) run << R"( data-pad=")" << xml_escape(pad.number) << '"';
    run << R"( data-shape=")" << xml_escape(pad.shape) << R"(" data-size=")";
    run.mm(pad.width) << 'x';
    run.mm(pad.height) << R"(" data-mount=")" << xml_escape(pad.kind) << "\">";
  }
  pad_shape(out, pad);
  out += "</g>";
}

void copper_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "copper");
  for (const GeoPad& pad : g.pads) {
    if (drawn_as_copper(pad)) pad_group(out, pad);
  }
  // Copper graphics of zero width still show as 0.05 strokes.
  for (const GeoShape& s : g.copper_shapes) append_shape(out, s, kCopperShapes, 0.05);
  for (const GeoPolyline& k : g.copper_keepouts) {
    path(out, k, true,
         R"(fill="none" stroke="#C83434" stroke-width="0.05" stroke-dasharray="0.3,0.15")");
  }
  out += "</g>";
}

// The pad that shows the invented via grid, if any.
const GeoPad* heatsink_choice(const FootprintGeometry& g) {
  ExposedPad exposed = find_exposed_pad(g);
  // Null when find_exposed_pad finds no pad that invents vias; heatsink_group then writes an empty
  // group.
  return exposed.invents_vias() ? exposed.pad : nullptr;
}

void heatsink_group(std::string& out, const GeoPad* pad) {
  open_group(out, "heatsink");
  if (pad != nullptr) {
    MarkupRun run(out);
    // Each via is two circles: a ring of radius 0.30, then a dark hole of radius 0.15 on top of
    // it.
    for (const GeoPoint& via :
         thermal_via_centres(pad->x, pad->y, pad->width, pad->height)) {
      run << "<circle";
      run.mm_attr("cx", via.x).mm_attr("cy", via.y);
      run << R"( r="0.30" fill="#8a5a2b" stroke="#e8a13a" stroke-width="0.05"/>)";
      run << "<circle";
      run.mm_attr("cx", via.x).mm_attr("cy", via.y);
      run << R"( r="0.15" fill="#0d1117"/>)";
    }
  }
  out += "</g>";
}

// A hole of a pad without a number: the drill's own size and shape, or the
// pad's when no drill is written.
void true_hole(std::string& out, const GeoPad& pad) {
  // A copy, so changing its shape and size leaves the pad in the geometry untouched.
  GeoPad hole = pad;
  hole.shape = "circle";
  // A round drill wins over a slot; without either the pad's own size is used, round for a circle
  // pad and an oval for any other shape.
  if (pad.drill > 0) {
    hole.width = hole.height = pad.drill;
  } else if (pad.slot_width > 0) {
    hole.width = pad.slot_width;
    hole.height = pad.slot_height;
    hole.shape = "oval";
  } else {
    hole.shape = pad.shape == "circle" ? "circle" : "oval";
  }
  append_pad_outline(out, hole, kHolePaint);
}

void drill_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "drill");
  for (const GeoPad& pad : g.pads) {
    if (!is_through_hole(pad)) continue;
    if (pad.number.empty()) {
      true_hole(out, pad);
      continue;
    }
    // A numbered pad without a drill gets a hole of half its smaller side: a 2 × 1 pad gives d =
    // 0.5 and radius 0.25.
    double d = pad.drill > 0 ? pad.drill
                             : std::min(pad.width * 0.5, pad.height * 0.5);
    MarkupRun run(out);
    run << "<circle";
    run.mm_attr("cx", pad.x).mm_attr("cy", pad.y).mm_attr("r", d * 0.5);
    run << R"( fill="#0d1117" stroke="#666" stroke-width="0.05"/>)";
  }
  out += "</g>";
}

void silk_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "silk");
  for (const GeoSegment& s : g.silk_lines) line(out, s, kSilkStroke);
  for (const GeoPolyline& p : g.silk_polys) {
    path(out, p, true,
         R"(fill="#00cccc" stroke="#00cccc" stroke-width="0.1")");
  }
  std::string paint = "fill=\"none\" " + std::string(kSilkStroke);
  for (const GeoPolyline& a : g.silk_arcs) path(out, a, false, paint);
  for (const GeoCircle& c : g.silk_circles) {
    circle(out, c, c.filled ? "#00cccc" : "none",
           R"(stroke="#00cccc" stroke-width="0.12")");
  }
  for (const GeoShape& r : g.silk_rects) append_shape(out, r, kSilkShapes, 0.12);
  for (const GeoPad& pad : g.pads) {
    // Pads with front copper are drawn in copper; silk shows only those that are silk without
    // copper.
    if (!has_front_copper(pad) && (pad.layers & kPadFrontSilk) != 0) {
      append_pad_outline(out, pad, kSilkShapes);
    }
  }
  out += "</g>";
}

// A group of its own for a layer that few footprints use, written only when
// it holds something. It sits above the copper, so it lets the pointer
// through to the pads.
template <typename Fill>
void optional_group(std::string& out, std::string_view layer, Fill fill) {
  // The group is written first and cut off again if `fill` appends nothing, so an empty layer
  // leaves no trace in the output.
  size_t start = out.size();
  out += R"(<g class="tovik-layer-)";
  out += layer;
  out += R"(" style="pointer-events:none">)";
  size_t empty = out.size();
  fill();
  if (out.size() == empty) {
    out.resize(start);
    return;
  }
  out += "</g>";
}

// Mask openings that are not simply those of copper pads: pads that open
// the mask without front copper, and mask graphics.
void mask_group(std::string& out, const FootprintGeometry& g) {
  optional_group(out, "mask", [&] {
    for (const GeoPad& pad : g.pads) {
      // Mask openings of front-copper pads are not drawn again here; only pads that open the mask
      // without copper are.
      if (!has_front_copper(pad) && (pad.layers & kPadFrontMask) != 0) {
        append_pad_outline(out, pad, kMaskShapes);
      }
    }
    for (const GeoShape& s : g.mask_shapes) append_shape(out, s, kMaskShapes, 0.05);
  });
}

void shapes_group(std::string& out, std::string_view layer, const std::vector<GeoShape>& shapes,
                  const ShapePaint& paint) {
  optional_group(out, layer, [&] {
    for (const GeoShape& s : shapes) append_shape(out, s, paint, 0.05);
  });
}

void padnum_group(std::string& out, const FootprintGeometry& g) {
  open_group(out, "padnum");
  for (const GeoPad& pad : g.pads) {
    if (!has_label(pad)) continue;
    // The text is 0.42 of the pad's smaller side; at 0.12 or less, or NaN, it is skipped, so pads
    // under about 0.29 on a side carry no number.
    double font_size = std::min(pad.width, pad.height) * 0.42;
    if (!(font_size > 0.12)) continue;
    MarkupRun run(out);
    run << "<text";
    run.mm_attr("x", pad.x).mm_attr("y", pad.y);
    run << R"( text-anchor="middle" dominant-baseline="central")";
    run.mm_attr("font-size", font_size);
    run << R"( fill="#fff" font-family="sans-serif" style="pointer-events:none">)";
    run << xml_escape(pad.number) << "</text>";
  }
  out += "</g>";
}

// At least the document's length for every library footprint and at most
// about three times it, so that large drawings are not copied while they
// grow.
size_t estimated_size(const FootprintGeometry& g, const GeoPad* grid_pad) {
  // A base for the document frame plus a fixed allowance per pad and per graphic, and per point
  // for polylines and shapes.
  size_t size = 512 + 480 * g.pads.size();
  for (const auto* list : {&g.courtyard_lines, &g.courtyard_rects,
                           &g.fab_lines, &g.fab_rects, &g.silk_lines}) {
    size += 160 * list->size();
  }
  for (const auto* list :
       {&g.courtyard_circles, &g.fab_circles, &g.silk_circles}) {
    size += 150 * list->size();
  }
  for (const auto* list : {&g.courtyard_arcs, &g.fab_polys, &g.fab_arcs,
                           &g.silk_polys, &g.silk_arcs}) {
    for (const GeoPolyline& line : *list) size += 110 + 18 * line.points.size();
  }
  for (const auto* list : {&g.silk_rects, &g.copper_shapes, &g.mask_shapes}) {
    for (const GeoShape& s : *list) size += 160 + 18 * s.points.size();
  }
  // Each invented via writes two circles, so the estimate adds the full grid of via_count by
  // via_count.
  if (const GeoPad* pad = grid_pad) {
    size += 190 * static_cast<size_t>(via_count(pad->width)) *
            static_cast<size_t>(via_count(pad->height));
  }
  return size;
}

}  // namespace

std::string xml_escape(std::string_view text) { return markup_escape(text, false); }

bool is_heatsink_pad(const GeoPad& pad) {
  // Only surface-mount pads of heatsink size qualify; pad shape is not looked at.
  return pad.kind == "smd" && is_heatsink_sized(pad.width, pad.height);
}

std::string path_data(const std::vector<GeoPoint>& points, bool closed) {
  std::string out;
  {
    MarkupRun run(out);
    append_path_data(run, points, closed);
  }
  return out;
}

std::string render_svg(const FootprintGeometry& geometry, size_t room) {
  std::string out;
  const GeoPad* grid_pad = heatsink_choice(geometry);
  // `room` is extra capacity the caller asks for beyond the estimate.
  out.reserve(estimated_size(geometry, grid_pad) + room);
  // The bounds take every pad in the front view and every graphic list, so the viewBox holds all
  // later groups.
  open_document(out, drawing_bounds(geometry));
  courtyard_group(out, geometry);
  fab_group(out, geometry);
  copper_group(out, geometry);
  heatsink_group(out, grid_pad);
  drill_group(out, geometry);
  silk_group(out, geometry);
  mask_group(out, geometry);
  shapes_group(out, "adhesive", geometry.adhesive_shapes, kAdhesiveShapes);
  shapes_group(out, "edge", geometry.edge_shapes, kEdgeShapes);
  padnum_group(out, geometry);
  out += "</svg>";
  return out;
}
