#include "check/rules.h"

#include <algorithm>
#include <cctype>

#include "check/rule_helpers.h"

const std::vector<Rule>& check_rules() {
  using enum Severity;
  static const std::vector<Rule> table = {
      {"silk-width", kError, "Silkscreen lines are 0.10 to 0.15 mm wide (0.12 mm nominal).", check_silk_width},
      {"silk-over-pad", kError,
       "Silkscreen keeps at least its own line width, or the pad's mask expansion if larger, away from exposed "
       "copper.",
       check_silk_clearance},
      {"silk-pad-clearance", kWarning, "Silkscreen is 0.2 mm or more from exposed copper, as recommended.",
       check_silk_clearance},
      {"pin1-marker", kWarning,
       "Pin 1 of a part with a polarity (three or more pins, or a diode, LED or polarised capacitor) is marked on "
       "the silkscreen: it must not look the same after a turn that swaps pin 1 with another pad.",
       check_pin1_marker},
      {"silk-text-over-pad", kError, "No visible silkscreen text is printed over exposed copper.",
       check_silk_text_over_pad},
      {"ref-on-silk", kError, "The reference designator text is on F.SilkS.", check_reference_layer},
      {"ref-size", kError, "The reference designator is 1.00 mm high with a 0.15 mm stroke.", check_reference_size},
      {"value-on-fab", kError, "The value text (the footprint name) is on F.Fab.", check_value_layer},
      {"value-size", kWarning, "The value text is 0.5 to 1.0 mm high.", check_value_size},
      {"fab-reference", kWarning, "A second reference (${REFERENCE}) sits on F.Fab for assembly drawings.",
       check_fab_reference},
      {"fab-outline", kError, "The component's outline is drawn on F.Fab.", check_fab_outline},
      {"fab-width", kWarning, "Fabrication lines are 0.10 to 0.15 mm wide.", check_fab_width},
      {"courtyard-present", kError, "A courtyard is drawn on F.CrtYd (or B.CrtYd for a part on the back).",
       check_courtyard_present},
      {"courtyard-width", kError, "Courtyard lines are 0.05 mm wide.", check_courtyard_width},
      {"courtyard-clearance", kError,
       "The courtyard keeps 0.25 mm around pads and body (0.15 mm for parts smaller than 0603).",
       check_courtyard_clearance},
      {"courtyard-part-clearance", kWarning,
       "Connectors and crystals should keep 0.5 mm of courtyard around pads and body, BGAs 1 mm.",
       check_courtyard_clearance},
      {"courtyard-grid", kWarning, "Courtyard corners lie on a 0.01 mm grid.", check_courtyard_grid},
      {"smd-pad-layers", kError,
       "A surface pad uses one side's copper, mask and paste layers (F.Cu F.Mask F.Paste or the B ones), and "
       "exposed copper has its mask opening.",
       check_smd_pad_layers},
      {"tht-pad-layers", kError,
       "A plated through-hole pad is on every copper layer and both mask layers, without paste or silkscreen.",
       check_tht_pad_layers},
      {"annular-ring", kError, "Plated holes keep an annular ring of at least 0.15 mm.", check_annular_ring},
      {"drill-size", kWarning, "Plated holes are at least 0.2 mm across.", check_drill_size},
      {"attr-type", kError,
       "The footprint type agrees with its pads: smd for surface pads with paste, through_hole for plated holes.",
       check_attr_type},
      {"duplicate-pad-number", kError,
       "A pad number used twice while another number of the sequence is missing is a typing slip, not one net.",
       check_duplicate_numbers},
  };
  return table;
}

CheckContext::CheckContext(const CheckFootprint& footprint) : fp(footprint) {
  pad_shapes.reserve(fp.pads.size());
  for (const CheckPad& pad : fp.pads) {
    pad_shapes.push_back(::pad_shapes(pad.geo));
    Box box;
    for (const Shape& s : pad_shapes.back()) box.add(shape_box(s));
    pad_boxes.push_back(box);
    front_.push_back(pad.on_layer("F.Cu") && pad.on_layer("F.Mask"));
    back_.push_back(pad.on_layer("B.Cu") && pad.on_layer("B.Mask"));
  }
}

std::vector<Finding> check_footprint_text(std::string_view text) {
  const CheckFootprint fp = read_check_footprint(text);
  if (fp.name.empty() && fp.pads.empty() && fp.graphics.empty()) {
    Finding f;
    f.rule = "footprint";
    f.element = "file";
    f.found = "no (footprint …) or (module …) element";
    f.wants = "a KiCad footprint";
    return {f};
  }
  CheckContext context(fp);
  std::vector<Finding> out;
  // Two rows share one function (an element gets the error or the warning,
  // never both); run each function once.
  void (*last)(const CheckContext&, std::vector<Finding>&) = nullptr;
  for (const Rule& rule : check_rules()) {
    if (rule.check == last) continue;
    last = rule.check;
    rule.check(context, out);
  }
  return out;
}

// Helpers shared by the rule files.

namespace {

const Rule* rule_named(std::string_view id) {
  for (const Rule& rule : check_rules())
    if (id == rule.id) return &rule;
  return nullptr;
}

}  // namespace

Finding finding_at(std::string_view rule, std::string element, int line, GeoPoint at, Box area) {
  Finding f;
  f.rule = std::string(rule);
  const Rule* row = rule_named(rule);
  f.severity = row != nullptr ? row->severity : Severity::kError;
  f.element = std::move(element);
  f.line = line;
  f.at = at;
  f.area = area;
  return f;
}

Finding graphic_finding(std::string_view rule, const CheckGraphic& g) {
  Box area = shape_box(graphic_shape(g));
  GeoPoint at = g.points.empty() ? GeoPoint{} : g.points.front();
  if (!area.empty) at = {(area.minx + area.maxx) / 2, (area.miny + area.maxy) / 2};
  return finding_at(rule, g.kind + " on " + g.layer, g.line, at, area);
}

Finding pad_finding(std::string_view rule, const CheckContext& c, size_t pad) {
  const CheckPad& p = c.fp.pads[pad];
  std::string name = p.geo.number.empty() ? "unnumbered pad" : "pad " + p.geo.number;
  return finding_at(rule, name, p.line, {p.geo.x, p.geo.y}, c.pad_boxes[pad]);
}

Finding text_finding(std::string_view rule, const CheckText& t) {
  return finding_at(rule, t.kind + " text \"" + t.text + "\"", t.line, t.at, {});
}

Finding footprint_finding(std::string_view rule, const CheckContext& c) {
  Box all;
  for (const Box& b : c.pad_boxes) all.add(b);
  GeoPoint at = all.empty ? GeoPoint{} : GeoPoint{(all.minx + all.maxx) / 2, (all.miny + all.maxy) / 2};
  return finding_at(rule, "footprint", 0, at, {});
}

bool has_copper(const CheckPad& pad) { return pad.on_layer("F.Cu") || pad.on_layer("B.Cu"); }

Box layer_box(const CheckFootprint& fp, std::string_view layer) {
  Box box;
  for (const CheckGraphic& g : fp.graphics)
    if (g.layer == layer) box.add(shape_box(graphic_shape(g)));
  return box;
}

std::string lower_keywords(const CheckFootprint& fp) {
  std::string text = fp.name + " " + fp.description + " " + fp.tags;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

int pin1_index(const CheckFootprint& fp) {
  for (const char* name : {"1", "A1"})
    for (size_t i = 0; i < fp.pads.size(); ++i)
      if (fp.pads[i].geo.number == name) return static_cast<int>(i);
  return -1;
}

void check_widths(const CheckContext& c, std::vector<Finding>& out, std::string_view rule, std::string_view a,
                  std::string_view b, double low, double high, const char* wants) {
  constexpr double kSlack = 0.001;
  for (const CheckGraphic& g : c.fp.graphics) {
    if ((g.layer != a && g.layer != b) || (g.filled && g.width < low)) continue;
    if (g.width >= low - kSlack && g.width <= high + kSlack) continue;
    Finding f = graphic_finding(rule, g);
    f.found = "line " + format_mm(g.width, 3) + " mm wide";
    f.wants = wants;
    out.push_back(std::move(f));
  }
}

void check_drawn_on(const CheckContext& c, std::vector<Finding>& out, std::string_view rule, std::string_view a,
                    std::string_view b, const char* found, const char* wants) {
  if (c.fp.pads.empty()) return;
  for (const CheckGraphic& g : c.fp.graphics)
    if (g.layer == a || g.layer == b) return;
  Finding f = footprint_finding(rule, c);
  f.found = found;
  f.wants = wants;
  out.push_back(std::move(f));
}
