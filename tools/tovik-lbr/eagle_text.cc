#include "eagle_text.h"

#include <cmath>

#include "authoring/kicad_writer.h"
#include "base/markup_escape.h"

std::string num(double value) {
  // Computed values (turned points, arc angles) carry binary noise in their
  // last digits; KiCad's EAGLE reader crashes on 17 decimals. A picometre is
  // far below any tool's grid, and source values, with fewer decimals, come
  // out exactly as written.
  const double rounded = std::round(value * 1e9) / 1e9;
  return format_number(rounded == 0 ? 0.0 : rounded);
}

std::string xml_escape(const std::string& text) { return markup_escape(text, true); }

std::string eagle_name(const std::string& text) {
  std::string name = text;
  for (char& c : name)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = '_';
  return name;
}

std::string rot_attr(double degrees) {
  double r = std::fmod(degrees, 360);
  if (r < 0) r += 360;
  if (std::fabs(r) < 1e-9 || std::fabs(r - 360) < 1e-9) return "";
  return " rot=\"R" + num(r) + "\"";
}
