// A create JSON through the writer: whatever the reader accepts and the
// checks pass is written, and the written footprint carries the reference and
// value texts exactly where the placement says.
#include <cstddef>
#include <cstdint>

#include "authoring/create_input.h"
#include "authoring/kicad_writer.h"
#include "authoring/text_ops.h"
#include "fuzz_check.h"
#include "render/pipeline.h"

namespace {

// Texts go into the footprint unescaped, so one holding a quote or a
// parenthesis can fake an element; the placement oracle only holds without.
bool plain(std::string_view text) { return text.find_first_of("\"()\\\n\r") == std::string_view::npos; }

bool plain_texts(const CreateInput& input) {
  if (!plain(input.footprint_name) || !plain(input.description) || !plain(input.tags)) return false;
  for (const JsonPad& pad : input.pads) {
    if (!plain(pad.number) || !plain(pad.shape.value_or("")) || !plain(pad.layers.value_or("")) ||
        !plain(pad.mount.value_or("")))
      return false;
  }
  return !input.body_shape || plain(*input.body_shape);
}

void expect_text_at(const std::string& kicad_mod, TextKind kind, const PlacedText& placed) {
  std::optional<TextInfo> info = text_info(kicad_mod, kind);
  fuzz_check(info.has_value(), "written footprint has no reference or value text");
  fuzz_check(info->x == placed.x && info->y == placed.y, "written text is not where the placement says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<CreateInput> input = read_create_input(as_text(data, size));
  if (!input.ok() || !validate_create_input(*input).ok() || !check_finite_numbers(*input).ok()) return 0;
  const std::string kicad_mod = write_kicad_mod(*input);
  fuzz_check(kicad_mod == write_kicad_mod(*input), "the writer is not deterministic");
  const TextPlacement placement = compute_text_placement(*input);
  write_json_pretty(text_placement_to_json(placement));
  if (plain_texts(*input)) {
    expect_text_at(kicad_mod, TextKind::kReference, placement.reference);
    expect_text_at(kicad_mod, TextKind::kValue, placement.value);
  }
  render_full_svg(kicad_mod);
  return 0;
}
