// The rules for pads: their layers, holes and numbers, and the footprint
// type they imply.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "check/rule_helpers.h"

namespace {

constexpr double kSlack = 0.001;

std::string layer_list(const CheckPad& pad) {
  std::string text;
  for (const std::string& l : pad.layers) text += (text.empty() ? "" : " ") + l;
  return text.empty() ? "no layers" : text;
}

bool on_silk(const CheckPad& pad) { return pad.on_layer("F.SilkS") || pad.on_layer("B.SilkS"); }

// A plated hole inside a surface pad of the same number: a thermal via,
// whose copper ring merges with the pad around it and whose mask may stay
// closed.
bool is_thermal_via(const CheckContext& c, size_t index) {
  const CheckPad& via = c.fp.pads[index];
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    const CheckPad& p = c.fp.pads[i];
    const Box& b = c.pad_boxes[i];
    if (i != index && p.geo.kind != "thru_hole" && p.geo.number == via.geo.number && via.geo.x >= b.minx &&
        via.geo.x <= b.maxx && via.geo.y >= b.miny && via.geo.y <= b.maxy)
      return true;
  }
  return false;
}

// Whether another pad of the same number, whose box holds this pad's
// centre, opens the mask over it (a pad split into pieces for the paste).
bool mask_opened_by_other(const CheckContext& c, size_t index, const std::string& mask) {
  const CheckPad& pad = c.fp.pads[index];
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    const CheckPad& p = c.fp.pads[i];
    const Box& b = c.pad_boxes[i];
    if (i != index && p.geo.number == pad.geo.number && p.on_layer(mask) && pad.geo.x >= b.minx &&
        pad.geo.x <= b.maxx && pad.geo.y >= b.miny && pad.geo.y <= b.maxy)
      return true;
  }
  return false;
}

// What is wrong with a surface pad's layers, or empty.
std::string smd_layer_fault(const CheckContext& c, size_t index) {
  const CheckPad& pad = c.fp.pads[index];
  if (on_silk(pad)) return "silkscreen in the pad's layers";
  bool front = pad.on_layer("F.Cu") || pad.on_layer("F.Mask") || pad.on_layer("F.Paste");
  bool back = pad.on_layer("B.Cu") || pad.on_layer("B.Mask") || pad.on_layer("B.Paste");
  if (front && back) return "layers on both sides";
  std::string side = back ? "B" : "F";
  if (pad.on_layer(side + ".Cu") && pad.on_layer(side + ".Paste") && !pad.on_layer(side + ".Mask") &&
      !mask_opened_by_other(c, index, side + ".Mask"))
    return "copper with paste but no mask opening";
  return {};
}

std::string tht_layer_fault(const CheckPad& pad) {
  bool every_copper = std::find(pad.layers.begin(), pad.layers.end(), "*.Cu") != pad.layers.end();
  if (!every_copper) return "not on every copper layer";
  if (!pad.on_layer("F.Mask") || !pad.on_layer("B.Mask")) return "not on both mask layers";
  if (pad.on_layer("F.Paste") || pad.on_layer("B.Paste")) return "solder paste on a through-hole pad";
  if (on_silk(pad)) return "silkscreen in the pad's layers";
  return {};
}

std::optional<long> pad_integer(const std::string& number) {
  long value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec != std::errc() || ptr != number.data() + number.size() || value < 1) return std::nullopt;
  return value;
}

// Reports each pad for which `fault` names a fault in its layers.
template <typename Fault>
void report_layer_faults(const CheckContext& c, std::vector<Finding>& out, std::string_view rule, Fault fault,
                         const char* wants) {
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    std::string what = fault(i);
    if (what.empty()) continue;
    Finding f = pad_finding(rule, c, i);
    f.found = layer_list(c.fp.pads[i]) + " (" + what + ")";
    f.wants = wants;
    out.push_back(std::move(f));
  }
}

}  // namespace

void check_smd_pad_layers(const CheckContext& c, std::vector<Finding>& out) {
  auto fault = [&](size_t i) { return c.fp.pads[i].geo.kind == "smd" ? smd_layer_fault(c, i) : std::string(); };
  report_layer_faults(c, out, "smd-pad-layers", fault, "F.Cu F.Mask F.Paste");
}

void check_tht_pad_layers(const CheckContext& c, std::vector<Finding>& out) {
  auto fault = [&](size_t i) {
    const CheckPad& pad = c.fp.pads[i];
    // Unnumbered plated holes are vias (stitching, antenna feeds), which
    // may stay tented.
    if (!pad.plated_hole() || pad.geo.number.empty() || is_thermal_via(c, i)) return std::string();
    return tht_layer_fault(pad);
  };
  report_layer_faults(c, out, "tht-pad-layers", fault, "*.Cu *.Mask");
}

void check_annular_ring(const CheckContext& c, std::vector<Finding>& out) {
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    const CheckPad& pad = c.fp.pads[i];
    if (!pad.plated_hole() || pad.drill_width <= 0 || is_thermal_via(c, i)) continue;
    double ring = std::min(pad.geo.width - pad.drill_width, pad.geo.height - pad.drill_height) / 2;
    // Judged on the ring rounded to the micrometre, as it is written.
    if (std::round(ring * 1000) / 1000 >= 0.15) continue;
    Finding f = pad_finding("annular-ring", c, i);
    f.found = "a ring of " + format_mm(ring, 3) + " mm (pad " + format_mm(pad.geo.width, 3) + " × " +
              format_mm(pad.geo.height, 3) + ", drill " + format_mm(pad.drill_width, 3) +
              (pad.drill_height != pad.drill_width ? " × " + format_mm(pad.drill_height, 3) : "") + ")";
    f.wants = "at least 0.15 mm";
    out.push_back(std::move(f));
  }
}

void check_drill_size(const CheckContext& c, std::vector<Finding>& out) {
  for (size_t i = 0; i < c.fp.pads.size(); ++i) {
    const CheckPad& pad = c.fp.pads[i];
    double drill = std::min(pad.drill_width, pad.drill_height);
    if (!pad.plated_hole() || drill <= 0 || drill >= 0.2 - kSlack) continue;
    Finding f = pad_finding("drill-size", c, i);
    f.found = "a " + format_mm(drill, 3) + " mm hole";
    f.wants = "at least 0.2 mm";
    out.push_back(std::move(f));
  }
}

void check_attr_type(const CheckContext& c, std::vector<Finding>& out) {
  if (c.fp.excluded) return;
  bool surface = false;
  bool plated = false;
  for (const CheckPad& p : c.fp.pads) {
    if (p.geo.kind == "smd" && (p.on_layer("F.Paste") || p.on_layer("B.Paste"))) surface = true;
    if (p.plated_hole() && !p.geo.number.empty()) plated = true;
  }
  // Parts with both are soldered either way; either type is right.
  if (surface == plated) return;
  const char* want = plated ? "through_hole" : "smd";
  if (c.fp.attr_type == want) return;
  Finding f = footprint_finding("attr-type", c);
  f.found = (c.fp.attr_type.empty() ? std::string("no footprint type") : "(attr " + c.fp.attr_type + ")") +
            (plated ? " with plated through-hole pads" : " with surface pads only");
  f.wants = std::string("(attr ") + want + ")";
  out.push_back(std::move(f));
}

void check_duplicate_numbers(const CheckContext& c, std::vector<Finding>& out) {
  std::map<long, std::vector<size_t>> uses;
  for (size_t i = 0; i < c.fp.pads.size(); ++i)
    if (std::optional<long> n = pad_integer(c.fp.pads[i].geo.number)) uses[*n].push_back(i);
  if (uses.empty()) return;
  // The slip looks like this: as many pads as the highest number, yet a
  // number missing. Numbering schemes with gaps (relays' 11, 12, 14, A1),
  // or exposed pads sharing a pin's number, have more or fewer pads.
  long highest = uses.rbegin()->first;
  size_t numbered = 0;
  for (const auto& entry : uses) numbered += entry.second.size();
  if (numbered != static_cast<size_t>(highest)) return;
  long missing = 0;
  for (long n = 1; n <= highest && missing == 0; ++n)
    if (!uses.contains(n)) missing = n;
  if (missing == 0) return;
  for (const auto& [number, pads] : uses) {
    if (pads.size() < 2) continue;
    Finding f = pad_finding("duplicate-pad-number", c, pads[1]);
    f.found = "number " + std::to_string(number) + " used " + std::to_string(pads.size()) + " times while " +
              std::to_string(missing) + " is missing";
    f.wants = "each pin its own number";
    out.push_back(std::move(f));
  }
}
