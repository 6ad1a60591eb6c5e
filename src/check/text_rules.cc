// The rules for the reference and value texts.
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
