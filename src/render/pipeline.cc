#include "render/pipeline.h"

#include "fp_render/reader.h"
#include "fp_render/svg_renderer.h"
#include "paste/paste_overlay.h"

std::string render_thumbnail_svg(std::string_view footprint_text) {
  std::string storage;
  return render_svg(parse_footprint(normalized_text(footprint_text, storage)));
}

std::string render_full_svg(std::string_view footprint_text) {
  std::string storage;
  const FootprintGeometry geometry = parse_footprint(normalized_text(footprint_text, storage));
  const PasteOverlay overlay = render_paste_overlay(plan_paste(geometry));
  std::string svg = render_svg(geometry, overlay.apertures.size() + overlay.dots.size());
  const size_t end = svg.rfind("</svg>");
  if (end == std::string::npos) return svg;
  svg.insert(end, overlay.apertures);
  svg.insert(end + overlay.apertures.size(), overlay.dots);
  return svg;
}
