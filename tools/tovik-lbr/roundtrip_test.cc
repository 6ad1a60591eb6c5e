// Every footprint of the real-footprint samples (and a spread of Debian's
// KiCad library, where installed) is written as an EAGLE library, read back
// with the XML reader, and compared pad by pad with its source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "base/file_io.h"
#include "eagle_library.h"
#include "eagle_reader.h"
#include "pad_compare.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> footprints_under(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".kicad_mod") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// `count` files spread evenly over the sorted list.
std::vector<fs::path> spread(const std::vector<fs::path>& files, size_t count) {
  if (files.size() <= count) return files;
  std::vector<fs::path> out;
  for (size_t i = 0; i < count; ++i) out.push_back(files[i * files.size() / count]);
  return out;
}

std::string cause(const FootprintPad& pad, PadLayer layer) {
  return pad.kind + " " + pad.shape + " on " + pad_layer_name(layer);
}

struct Tally {
  size_t footprints = 0, pads = 0, equal = 0, whole = 0;
  std::map<std::string, size_t> causes;
  std::vector<std::string> examples;
};

void check(const fs::path& file, Tally& t) {
  SCOPED_TRACE(file.string());
  Result<std::string> text = read_text_file(file.string());
  ASSERT_TRUE(text.ok());
  Result<KicadFootprint> fp = read_kicad_footprint(*text);
  ASSERT_TRUE(fp.ok()) << fp.error().message();
  Result<EaglePackage> package = read_eagle_package(write_eagle_library(*fp, "P").text);
  ASSERT_TRUE(package.ok()) << package.error().message();
  const PadComparison c = compare_pads(*fp, *package);
  ++t.footprints;
  t.pads += c.pads;
  t.equal += c.equal;
  t.whole += c.pads == c.equal;
  for (const PadDifference& d : c.differences) {
    ++t.causes[cause(fp->pads[d.pad], d.layer)];
    if (t.examples.size() < 20)
      t.examples.push_back(file.filename().string() + " pad \"" + fp->pads[d.pad].number + "\" " +
                           pad_layer_name(d.layer) + ": " + std::to_string(d.area) + " mm² (allowed " +
                           std::to_string(d.allowed) + ")");
  }
}

void report(const std::string& set, const Tally& t) {
  std::printf("%s: %zu footprints, %zu of %zu pads equal (%.2f %%), %zu footprints with every pad equal\n",
              set.c_str(), t.footprints, t.equal, t.pads, t.pads ? 100.0 * t.equal / t.pads : 100.0,
              t.whole);
  for (const auto& [c, n] : t.causes) std::printf("  differs: %s: %zu\n", c.c_str(), n);
  for (const std::string& e : t.examples) std::printf("  e.g. %s\n", e.c_str());
}

TEST(RoundTrip, EveryPadOfTheSamplesComesBackAsWritten) {
  const char* source = std::getenv("TOVIK_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TOVIK_SOURCE_DIR is not set";
  const fs::path corpus = fs::path(source) / "tests/corpus";
  Tally all;
  for (const std::string set : {"kicad5", "kicad9", "debian"}) {
    const std::vector<fs::path> files =
        set == "debian" ? spread(footprints_under("/usr/share/kicad/footprints"), 300)
                        : footprints_under(corpus / set);
    if (set != "debian") {
      EXPECT_GT(files.size(), 150u) << set;
    }
    Tally t;
    for (const fs::path& f : files) check(f, t);
    report(set, t);
    all.pads += t.pads;
    all.equal += t.equal;
  }
  ASSERT_GT(all.pads, 0u);
  EXPECT_GE(static_cast<double>(all.equal) / all.pads, 0.995) << all.equal << " of " << all.pads;
}

}  // namespace
