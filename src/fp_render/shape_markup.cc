/*
 * Writes SVG elements for footprint graphic shapes and for pads drawn as plain outlines.
 * append_shape_geometry writes only the tag and its coordinates, moved by an offset; paint_attrs
 * then appends fill, stroke and the closing "/>", so the two must run in that order on the same
 * string. The pad helpers build a circle or a rectangle from a pad's centre and size and wrap it
 * in a rotation group when the pad is turned.
 */
#include "fp_render/shape_markup.h"

#include <algorithm>
#include <cmath>

#include "fp_render/number_format.h"
#include "fp_render/svg_renderer.h"

namespace {

using Kind = GeoShape::Kind;

void paint_attrs(std::string& out, const GeoShape& shape, const ShapePaint& paint,
                 double min_width) {
  // Only a filled polygon, rectangle or circle is painted as an area; lines and arcs are always
  // strokes, even when marked filled.
  bool area = shape.filled && shape.kind != Kind::kLine && shape.kind != Kind::kArc;
  MarkupRun run(out);
  run << " fill=\"" << (area ? paint.colour : "none") << '"';
  // The minimum applies to outlines only, so a filled area of zero width gets no stroke, while an
  // outline of zero width is stroked at min_width, e.g. 0.05.
  double width = std::max(shape.width, area ? 0.0 : min_width);
  if (width > 0) {
    run << " stroke=\"" << paint.colour << '"';
    run.mm_attr("stroke-width", width);
    if (!area) run << R"( stroke-linecap="round" stroke-linejoin="round")";
  }
  run << paint.extra << "/>";
}

}  // namespace

void append_shape_geometry(std::string& out, const GeoShape& shape, GeoPoint at) {
  auto moved = [&](const GeoPoint& q) { return GeoPoint{at.x + q.x, at.y + q.y}; };
  switch (shape.kind) {
    case Kind::kPolygon:
    case Kind::kArc: {
      std::vector<GeoPoint> points;
      points.reserve(shape.points.size());
      for (const GeoPoint& q : shape.points) points.push_back(moved(q));
      out += R"(<path d=")";
      // Polygons are closed with Z; arcs stay open.
      out += path_data(points, shape.kind == Kind::kPolygon);
      out += '"';
      break;
    }
    case Kind::kRect: {
      // Rectangles and lines read points[0] and points[1]; circles read points[0] as the centre;
      // each must hold that many points.
      GeoPoint a = moved(shape.points[0]);
      GeoPoint b = moved(shape.points[1]);
      out += "<rect";
      // The smaller coordinates and absolute differences give a positive size whatever the order
      // of the two corners.
      append_mm_attr(out, "x", std::min(a.x, b.x));
      append_mm_attr(out, "y", std::min(a.y, b.y));
      append_mm_attr(out, "width", std::fabs(b.x - a.x));
      append_mm_attr(out, "height", std::fabs(b.y - a.y));
      break;
    }
    case Kind::kCircle: {
      GeoPoint c = moved(shape.points[0]);
      out += "<circle";
      append_mm_attr(out, "cx", c.x);
      append_mm_attr(out, "cy", c.y);
      append_mm_attr(out, "r", shape.radius);
      break;
    }
    case Kind::kLine: {
      GeoPoint a = moved(shape.points[0]);
      GeoPoint b = moved(shape.points[1]);
      out += "<line";
      append_mm_attr(out, "x1", a.x);
      append_mm_attr(out, "y1", a.y);
      append_mm_attr(out, "x2", b.x);
      append_mm_attr(out, "y2", b.y);
      break;
    }
  }
}

void append_shape(std::string& out, const GeoShape& shape, const ShapePaint& paint,
                  double min_width) {
  append_shape_geometry(out, shape, {0, 0});
  paint_attrs(out, shape, paint, min_width);
}

void append_basic_pad_shape(std::string& out, const GeoPad& pad, std::string_view paint) {
  double hw = pad.width * 0.5;
  double hh = pad.height * 0.5;
  MarkupRun run(out);
  if (pad.shape == "circle") {
    run << "<circle";
    run.mm_attr("cx", pad.x).mm_attr("cy", pad.y).mm_attr("r", std::min(hw, hh));
  } else {
    run << "<rect";
    run.mm_attr("x", pad.x - hw).mm_attr("y", pad.y - hh);
    run.mm_attr("width", pad.width).mm_attr("height", pad.height);
    if (pad.shape == "oval") run.mm_attr("rx", std::min(hw, hh));
    // The corner radius is the ratio times the smaller side: a 1 × 0.5 pad with ratio 0.25 gets rx
    // = 0.25 × 0.25 × 2 = 0.125.
    if (pad.shape == "roundrect") run.mm_attr("rx", std::min(hw, hh) * pad.rratio * 2);
  }
  run << ' ' << paint << "/>";
}

bool append_pad_turn(MarkupRun& run, const GeoPad& pad) {
  // Written as a negated test so that a NaN rotation writes no turn either.
  if (!(std::fabs(pad.rotation) > 0.01)) return false;
  run << R"( transform="rotate()";
  // The pad's rotation is written negated, about the pad's own centre.
  run.mm(-pad.rotation) << ' ';
  run.mm(pad.x) << ' ';
  run.mm(pad.y) << ")\"";
  return true;
}

bool append_pad_turn(std::string& out, const GeoPad& pad) {
  MarkupRun run(out);
  return append_pad_turn(run, pad);
}

void append_pad_outline(std::string& out, const GeoPad& pad, const ShapePaint& paint) {
  std::string turn;
  // The turn goes into a string of its own first, because the group must open only when there is
  // one.
  bool turned = append_pad_turn(turn, pad);
  if (turned) out += "<g" + turn + ">";
  std::string paint_text = "fill=\"" + std::string(paint.colour) + '"' + std::string(paint.extra);
  append_basic_pad_shape(out, pad, paint_text);
  if (turned) out += "</g>";
}
