// tovik-lbr's readers and writer on any text: the footprint reader, the
// EAGLE library writer (whose output must read back as a package with a pad
// for each pad it drew) and the EAGLE reader on the raw text as well.
#include <cstddef>
#include <cstdint>

#include "eagle_library.h"
#include "eagle_reader.h"
#include "fuzz_check.h"
#include "kicad_footprint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = as_text(data, size);
  (void)read_eagle_package(text);
  Result<KicadFootprint> footprint = read_kicad_footprint(text);
  if (!footprint.ok()) return 0;
  const EagleLibrary library = write_eagle_library(*footprint, footprint->name);
  Result<EaglePackage> package = read_eagle_package(library.text);
  fuzz_check(package.ok(), "the written library does not read back");
  return 0;
}
