// An extracted-footprint JSON (or a create JSON) through the `placement`
// command's pieces: read by its kind, checked, placed and written.
#include <cstddef>
#include <cstdint>

#include "authoring/kicad_writer.h"
#include "fuzz_check.h"
#include "main/placement_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<Json> document = parse_json(as_text(data, size));
  if (!document.ok()) return 0;
  Result<CreateInput> input = placement_footprint(*document);
  if (!input.ok() || !check_finite_numbers(*input).ok()) return 0;
  const TextPlacement placement = compute_text_placement(*input);
  const Json block = text_placement_to_json(placement);
  Result<Json> again = parse_json(write_json_pretty(block));
  fuzz_check(again.ok() && *again == block, "the placement block does not read back");
  write_kicad_mod(*input);
  return 0;
}
