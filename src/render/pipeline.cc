#include "render/pipeline.h"

#include "base/text_pattern.h"
#include "fp_render/reader.h"
#include "fp_render/svg_renderer.h"
#include "paste/paste_overlay.h"

std::string render_thumbnail_svg(std::string_view footprint_text) {
  const KnownAsciiText known_ascii(footprint_text);
  std::string storage;
  return render_svg(parse_footprint(normalized_text(footprint_text, storage)));
}

std::string render_full_svg(std::string_view footprint_text) {
  // One pass finds whether the text is ASCII, for the rewrites and the
  // reader alike.
  const KnownAsciiText known_ascii(footprint_text);
  std::string storage;
  const FootprintGeometry geometry = parse_footprint(normalized_text(footprint_text, storage));
  const PastePlan plan = plan_paste(geometry);
  // The overlay goes straight into the drawing, in the room reserved for it,
  // instead of being built apart and copied in.
  std::string svg = render_svg(geometry, paste_groups_size_bound(plan));
  constexpr std::string_view kEnd = "</svg>";
  if (!svg.ends_with(kEnd)) return svg;
  svg.resize(svg.size() - kEnd.size());
  append_paste_apertures_group(svg, plan);
  append_paste_dots_group(svg, plan);
  svg += kEnd;
  return svg;
}
