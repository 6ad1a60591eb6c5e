#include "fp_render/shape_markup.h"

#include <algorithm>
#include <cmath>

#include "fp_render/number_format.h"
#include "fp_render/svg_renderer.h"

namespace {

using Kind = GeoShape::Kind;

void paint_attrs(std::string& out, const GeoShape& shape, const ShapePaint& paint,
                 double min_width) {
  bool area = shape.filled && shape.kind != Kind::kLine && shape.kind != Kind::kArc;
  out += " fill=\"";
  out += area ? paint.colour : "none";
  out += '"';
  double width = std::max(shape.width, area ? 0.0 : min_width);
  if (width > 0) {
    out += " stroke=\"";
    out += paint.colour;
    out += '"';
    append_mm_attr(out, "stroke-width", width);
    if (!area) out += R"( stroke-linecap="round" stroke-linejoin="round")";
  }
  out += paint.extra;
  out += "/>";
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
      out += path_data(points, shape.kind == Kind::kPolygon);
      out += '"';
      break;
    }
    case Kind::kRect: {
      GeoPoint a = moved(shape.points[0]);
      GeoPoint b = moved(shape.points[1]);
      out += "<rect";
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
  if (pad.shape == "circle") {
    out += "<circle";
    append_mm_attr(out, "cx", pad.x);
    append_mm_attr(out, "cy", pad.y);
    append_mm_attr(out, "r", std::min(hw, hh));
  } else {
    out += "<rect";
    append_mm_attr(out, "x", pad.x - hw);
    append_mm_attr(out, "y", pad.y - hh);
    append_mm_attr(out, "width", pad.width);
    append_mm_attr(out, "height", pad.height);
    if (pad.shape == "oval") append_mm_attr(out, "rx", std::min(hw, hh));
    if (pad.shape == "roundrect") append_mm_attr(out, "rx", std::min(hw, hh) * pad.rratio * 2);
  }
  out += ' ';
  out += paint;
  out += "/>";
}

bool append_pad_turn(std::string& out, const GeoPad& pad) {
  if (!(std::fabs(pad.rotation) > 0.01)) return false;
  out += R"( transform="rotate()";
  append_mm(out, -pad.rotation);
  out += ' ';
  append_mm(out, pad.x);
  out += ' ';
  append_mm(out, pad.y);
  out += ")\"";
  return true;
}

void append_pad_outline(std::string& out, const GeoPad& pad, const ShapePaint& paint) {
  std::string turn;
  bool turned = append_pad_turn(turn, pad);
  if (turned) out += "<g" + turn + ">";
  std::string paint_text = "fill=\"" + std::string(paint.colour) + '"' + std::string(paint.extra);
  append_basic_pad_shape(out, pad, paint_text);
  if (turned) out += "</g>";
}
