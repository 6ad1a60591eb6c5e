// The JSON reader on any bytes: both readers agree on whether a text is a
// document, and what they read survives being written and read again.
#include <cstddef>
#include <cstdint>

#include "base/json.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = as_text(data, size);
  Result<JsonNode> node = parse_json_node(text);
  Result<Json> value = parse_json(text);
  fuzz_check(node.ok() == value.ok(), "parse_json and parse_json_node disagree");
  if (!value.ok()) return 0;
  fuzz_check(to_json(*node) == *value, "the node converts to another value than parse_json reads");
  for (const std::string& written : {write_json(*value), write_json_pretty(*value)}) {
    Result<Json> again = parse_json(written);
    fuzz_check(again.ok(), "written JSON does not read back");
    fuzz_check(*again == *value, "written JSON reads back as another value");
  }
  return 0;
}
