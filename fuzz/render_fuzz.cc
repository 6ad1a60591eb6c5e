// The footprint drawing pipeline on any text: normalisation, the reader, the
// SVG renderer, the paste overlay and the two pages built from them. None of
// them may fail, and each drawing is one SVG document.
#include <cstddef>
#include <cstdint>

#include "authoring/footprint_info.h"
#include "fuzz_check.h"
#include "render/pages.h"
#include "render/pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = as_text(data, size);
  const std::string thumbnail = render_thumbnail_svg(text);
  fuzz_check(thumbnail.starts_with("<svg") && thumbnail.ends_with("</svg>"), "thumbnail is not one SVG element");
  const std::string full = render_full_svg(text);
  fuzz_check(full.starts_with("<svg") && full.ends_with("</svg>"), "full drawing is not one SVG element");
  const std::string name = footprint_name(text).value_or("footprint");
  render_preview_page(name, full, count_pads(text), text.substr(0, 200), text.substr(text.size() / 2));
  render_embed_page(text, name);
  return 0;
}
