#include "check/finding.h"

#include <cmath>
#include <cstdio>

const char* severity_name(Severity severity) { return severity == Severity::kError ? "error" : "warning"; }

std::string format_mm(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string text = buffer;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::string finding_message(const Finding& f) {
  return std::string(severity_name(f.severity)) + " " + f.rule + ": " + f.element + " at (" + format_mm(f.at.x) +
         ", " + format_mm(f.at.y) + "): " + f.found + "; wants " + f.wants;
}

std::string format_finding(const std::string& path, const Finding& f) {
  std::string line = path;
  if (f.line > 0) line += ":" + std::to_string(f.line);
  return line + ": " + finding_message(f);
}

Json finding_json(const Finding& f) {
  Json area = nullptr;
  if (!f.area.empty) area = {{"minx", f.area.minx}, {"miny", f.area.miny}, {"maxx", f.area.maxx}, {"maxy", f.area.maxy}};
  return {{"rule", f.rule},   {"severity", severity_name(f.severity)},
          {"element", f.element}, {"line", f.line},
          {"x", f.at.x},      {"y", f.at.y},
          {"found", f.found}, {"wants", f.wants},
          {"message", finding_message(f)}, {"area", area}};
}

Json findings_json(const std::vector<Finding>& findings) {
  Json list = Json::array();
  for (const Finding& f : findings) list.push_back(finding_json(f));
  return list;
}
