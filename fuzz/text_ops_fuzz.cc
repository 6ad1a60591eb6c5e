// Moving and resizing a footprint's reference or value text, with an oracle:
// after a move the text reads back at the new place and only the two numbers
// of its position changed; a refused place or a footprint without the text
// leaves every byte as it was. The last bytes of the input choose the edit,
// the rest is the footprint, so footprint files serve as seeds unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/text_ops.h"
#include "fuzz_check.h"

namespace {

// Where `before` and `after` differ: the length of their common prefix and of
// their common suffix after it.
std::pair<size_t, size_t> common_ends(std::string_view before, std::string_view after) {
  const size_t shorter = std::min(before.size(), after.size());
  size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  return {prefix, suffix};
}

bool number_or_blank(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ' ' || c == '\t'; }

// A position edit replaces the first two atoms of one `(at ...)` list: the
// bytes that changed hold no parenthesis in the old text (the edit stayed
// inside the list) and only numbers and blanks in the new one.
void check_position_edit(std::string_view before, std::string_view after) {
  auto [prefix, suffix] = common_ends(before, after);
  std::string_view old_part = before.substr(prefix, before.size() - prefix - suffix);
  std::string_view new_part = after.substr(prefix, after.size() - prefix - suffix);
  fuzz_check(old_part.find_first_of("()") == std::string_view::npos, "a move changed bytes outside the (at ...) list");
  fuzz_check(std::all_of(new_part.begin(), new_part.end(), number_or_blank), "a move wrote more than two numbers");
}

double coordinate(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.ConsumeFloatingPoint<double>();  // often refused
  return in.ConsumeIntegralInRange<int>(-1000000, 1000000) / 100.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  // The edit takes the last 16 bytes; FuzzedDataProvider reads numbers from the end.
  FuzzedDataProvider edit(data + size - 16, 16);
  const std::string text(reinterpret_cast<const char*>(data), size - 16);
  const TextKind kind = edit.ConsumeBool() ? TextKind::kReference : TextKind::kValue;
  const double x = coordinate(edit);
  const double y = coordinate(edit);
  const double size_mm = edit.ConsumeIntegralInRange<int>(-100, 200000) / 100.0;

  const std::optional<TextInfo> info = text_info(text, kind);
  const std::string moved = set_text_position(text, kind, x, y);
  if (!info || !check_text_position(x, y).ok()) {
    fuzz_check(moved == text, "a move without a text or with a refused place changed the footprint");
  } else {
    const std::optional<TextInfo> after = text_info(moved, kind);
    fuzz_check(after && after->x == x && after->y == y, "a moved text does not read back at its new place");
    fuzz_check(after->size == info->size && after->hidden == info->hidden, "a move changed the text's size or visibility");
    check_position_edit(text, moved);
  }

  const std::string resized = set_text_size(text, kind, size_mm);
  if (!info || !check_text_size(size_mm).ok()) {
    fuzz_check(resized == text, "a resize without a text or with a refused size changed the footprint");
  } else if (resized != text) {
    const std::optional<TextInfo> after = text_info(resized, kind);
    fuzz_check(after && after->size == round_to_hundredths(size_mm), "a resized text does not read back at its new size");
    fuzz_check(after->x == info->x && after->y == info->y, "a resize moved the text");
  }
  texts_info(resized);
  footprint_bounding_box(text);
  return 0;
}
