// The rules for the reference and value texts.
#include <algorithm>
#include <cmath>

#include "check/rule_helpers.h"

namespace {

constexpr double kSlack = 0.001;

const CheckText* text_of_kind(const CheckFootprint& fp, std::string_view kind) {
  for (const CheckText& t : fp.texts)
    if (t.kind == kind) return &t;
  return nullptr;
}

std::string size_text(const CheckText& t) {
  return format_mm(t.height, 3) + " × " + format_mm(t.width, 3) + " mm, stroke " + format_mm(t.thickness, 3) +
         " mm";
}

void missing_text(const CheckContext& c, std::string_view rule, const char* what, std::vector<Finding>& out) {
  Finding f = footprint_finding(rule, c);
  f.found = std::string("no ") + what + " text";
  f.wants = std::string(what) + " text on " + (std::string_view(what) == "reference" ? "F.SilkS" : "F.Fab");
  out.push_back(std::move(f));
}

}  // namespace

void check_reference_layer(const CheckContext& c, std::vector<Finding>& out) {
  const CheckText* ref = text_of_kind(c.fp, "reference");
  if (ref == nullptr) return missing_text(c, "ref-on-silk", "reference", out);
  if (ref->layer == "F.SilkS") return;
  Finding f = text_finding("ref-on-silk", *ref);
  f.found = "on " + ref->layer;
  f.wants = "F.SilkS";
  out.push_back(std::move(f));
}

void check_reference_size(const CheckContext& c, std::vector<Finding>& out) {
  const CheckText* ref = text_of_kind(c.fp, "reference");
  if (ref == nullptr) return;
  bool size_ok = std::fabs(ref->height - 1) < kSlack && std::fabs(ref->width - 1) < kSlack;
  if (size_ok && std::fabs(ref->thickness - 0.15) < kSlack) return;
  Finding f = text_finding("ref-size", *ref);
  f.found = size_text(*ref);
  f.wants = "1 × 1 mm, stroke 0.15 mm";
  out.push_back(std::move(f));
}

void check_value_layer(const CheckContext& c, std::vector<Finding>& out) {
  const CheckText* value = text_of_kind(c.fp, "value");
  if (value == nullptr) return missing_text(c, "value-on-fab", "value", out);
  if (value->layer == "F.Fab") return;
  Finding f = text_finding("value-on-fab", *value);
  f.found = "on " + value->layer;
  f.wants = "F.Fab";
  out.push_back(std::move(f));
}

void check_value_size(const CheckContext& c, std::vector<Finding>& out) {
  const CheckText* value = text_of_kind(c.fp, "value");
  if (value == nullptr) return;
  if (value->height >= 0.5 - kSlack && value->height <= 1 + kSlack) return;
  Finding f = text_finding("value-size", *value);
  f.found = format_mm(value->height, 3) + " mm high";
  f.wants = "0.5 to 1.0 mm";
  out.push_back(std::move(f));
}

void check_fab_reference(const CheckContext& c, std::vector<Finding>& out) {
  if (c.fp.pads.empty()) return;  // artwork, as for the outline
  for (const CheckText& t : c.fp.texts)
    if (t.layer == "F.Fab" && (t.text == "${REFERENCE}" || t.text == "%R")) return;
  Finding f = footprint_finding("fab-reference", c);
  f.found = "no ${REFERENCE} text on F.Fab";
  f.wants = "a second reference on F.Fab, inside the outline";
  out.push_back(std::move(f));
}

namespace {

// The box a text's strokes cover, estimated: the stroke font's characters
// are about 0.8 of the size wide, and the stroke adds half its width all
// round. A quarter or three-quarter turn swaps the sides; any other angle
// takes the longer side both ways.
Shape text_box(const CheckText& t) {
  size_t chars = 0;
  for (unsigned char ch : t.text)
    if ((ch & 0xC0) != 0x80) ++chars;  // count characters, not UTF-8 bytes
  double w = chars * t.width * 0.8 + t.thickness;
  double h = t.height + t.thickness;
  double turn = std::fmod(std::fabs(t.angle), 180.0);
  if (turn == 90) std::swap(w, h);
  if (turn != 0 && turn != 90) w = h = std::max(w, h);
  GeoPoint c = t.at;
  return {{{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2}, {c.x - w / 2, c.y + h / 2}},
          true, true, 0};
}

}  // namespace

void check_silk_text_over_pad(const CheckContext& c, std::vector<Finding>& out) {
  for (const CheckText& t : c.fp.texts) {
    std::string_view side = t.layer == "F.SilkS" ? "F" : t.layer == "B.SilkS" ? "B" : "";
    if (side.empty() || t.hidden || t.text.empty()) continue;
    Shape box = text_box(t);
    for (size_t i = 0; i < c.fp.pads.size(); ++i) {
      if (!c.exposed(i, side)) continue;
      bool over = false;
      for (const Shape& part : c.pad_shapes[i]) over = over || distance(box, part) == 0;
      if (!over) continue;
      Finding f = text_finding("silk-text-over-pad", t);
      f.area = shape_box(box);
      f.found = "printed over pad " + c.fp.pads[i].geo.number;
      f.wants = "the text clear of exposed copper";
      out.push_back(std::move(f));
      break;
    }
  }
}
