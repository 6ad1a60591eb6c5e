// Real footprints through the full drawing: the Debian KiCad 6 library and
// the KiCad 5 and KiCad 9 samples beside the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fp_render/reader.h"
#include "render/drawn_elements_test_util.h"
#include <iterator>
#include "render/pipeline.h"
#include "render/svg_check_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kGroups = {
    "tovik-layer-courtyard", "tovik-layer-fab",  "tovik-layer-copper",
    "tovik-layer-heatsink",  "tovik-layer-drill", "tovik-layer-silk",
    "tovik-layer-padnum",    "tovik-layer-paste-apertures", "tovik-layer-paste-dots"};

TEST(SvgCheckTest, CatchesFaults) {
  struct Case {
    const char* svg;
    const char* error;  // prefix of the expected message
  };
  const Case cases[] = {
      {"<svg><g></svg>", "unbalanced </svg>"},
      {"<svg><g>", "unclosed <g>"},
      {"<svg><rect x=1/></svg>", "unquoted attribute x"},
      {"<svg><rect x=\"1/></svg>", "unterminated attribute x"},
      {"<svg><rect x=\"1<\"/></svg>", "bad character in attribute x"},
      {"<svg><rect x=\"1\"y=\"2\"/></svg>", "attributes must be separated"},
      {"<svg><rect x=\"1\" x=\"2\"/></svg>", "duplicate attribute x"},
      {"<svg><text>a & b</text></svg>", "bad entity in text"},
      {"<svg><text>a &amp; b &lt; &quot;</text></svg><svg></svg>", "second root element"},
      {"<svg></svg>trailing", "text outside the root element"},
      {"", "no root element"},
  };
  for (const Case& c : cases) {
    SvgSummary summary;
    std::optional<std::string> error = check_svg(c.svg, summary);
    ASSERT_TRUE(error.has_value()) << c.svg;
    EXPECT_TRUE(error->starts_with(c.error)) << c.svg << " gave " << *error;
  }
  SvgSummary summary;
  EXPECT_EQ(check_svg("<svg a=\"1\"><g class=\"x\"><g data-pad=\"1\"><rect/></g><line/></g>"
                      "<g class=\"y\"></g></svg>",
                      summary),
            std::nullopt);
  ASSERT_EQ(summary.groups.size(), 2u);
  EXPECT_EQ(summary.groups[0].cls, "x");
  EXPECT_EQ(summary.groups[0].children, 2u);
  EXPECT_EQ(summary.groups[1].children, 0u);
  EXPECT_EQ(summary.data_pad_count, 1u);
}

std::vector<fs::path> footprints_under(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".kicad_mod") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(FrontViewTest, CountsWhatKiCadShowsFromTheFront) {
  const char* const text =
      "(footprint \"x\" (layer \"F.Cu\")\n"
      "\t(property \"Reference\" \"(fp_line )\" (at 0 0))\n"
      "\t(fp_line\n\t\t(start 0 0)\n\t\t(end 1 0)\n\t\t(layer \"F.SilkS\"))\n"
      "\t(fp_line (start 0 0) (end 1 0) (layer \"F.Cu\"))\n"
      "\t(fp_line (start 0 0) (end 1 0) (layer \"B.Cu\"))\n"
      "\t(fp_rect (start 0 0) (end 1 1) (layer \"F.SilkS\"))\n"
      "\t(fp_poly (pts (xy 0 0)) (layer \"F.CrtYd\"))\n"
      "\t(fp_circle (center 0 0) (end 1 0) (layer F.Paste))\n"
      "\t(fp_arc (start 0 0) (end 1 0) (layer \"Dwgs.User\"))\n"
      "\t(fp_line (start 0 0) (end 1 0) (layer \"Edge.Cuts\"))\n"
      "\t(zone (layers \"F.Cu\" \"B.Cu\") (polygon (pts (xy 0 0) (xy 1 1) (xy 0 1))))\n"
      "\t(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Paste\"))\n"
      "\t(pad \"2\" smd rect (at 0 0) (size 1 1) (layers \"B.Cu\" \"B.Paste\"))\n"
      "\t(pad \"3\" smd rect (at 0 0) (size 1 1) (layers F.Paste))\n"
      "\t(pad \"\" np_thru_hole oval (at 0 0) (size 1 2) (drill oval 1 2) (layers *.Cu *.Mask))\n"
      "\t(pad \"\" thru_hole circle (at 5 0) (size 2 2) (drill 1) (layers *.Cu *.Mask))\n"
      "\t(pad \"\" smd rect (at 0 0 90) (size 1 1) (layers F.Mask))\n"
      "\t(pad 4 smd rect (at 0 0) (layers F.Cu))\n"
      ")";
  std::optional<FrontView> v = expected_front_view(text);
  ASSERT_TRUE(v.has_value());
  using List = std::vector<std::string>;
  EXPECT_EQ(v->groups["silk"], (List{"line", "rect"}));
  EXPECT_EQ(v->groups["courtyard"], (List{"path"}));
  EXPECT_EQ(v->groups["copper"], (List{"line", "path", "pad", "g"}));
  EXPECT_EQ(v->groups["padnum"], (List{"text"}));
  EXPECT_EQ(v->groups["drill"], (List{"rect", "circle"}));
  EXPECT_EQ(v->groups["mask"], (List{"g"}));
  EXPECT_EQ(v->groups["paste-apertures"], (List{"path", "rect", "rect"}));
  EXPECT_EQ(v->pads, 5u);
  EXPECT_EQ(v->back_pads, 1u);
  EXPECT_EQ(v->groups["edge"], (List{"line"}));
  EXPECT_EQ(v->graphics, 7u);
  EXPECT_FALSE(expected_front_view("(footprint \"x\" (pad").has_value());
}

// The layer groups of a drawing in document order: the fixed ones, and
// before the pad numbers the mask, adhesive and edge groups of those that
// the front view fills.
std::vector<std::string> expected_groups(FrontView& view) {
  std::vector<std::string> groups = kGroups;
  auto at = groups.begin() + 6;
  for (const char* optional : {"mask", "adhesive", "edge"}) {
    if (!view.groups[optional].empty()) at = groups.insert(at, "tovik-layer-" + std::string(optional)) + 1;
  }
  return groups;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Counts of what the completeness check found over a corpus.
struct Totals {
  FrontView shown;
  size_t missing = 0;     // elements KiCad shows that the drawing lacks
  size_t wrong_kind = 0;  // drawn with another element than expected
  size_t extra = 0;       // drawn but not shown by KiCad
};

// The fault of `svg`, the full drawing of `text`, or the empty text. Every
// group's elements must be exactly those the front view shows, element
// kind for element kind; the invented via grid and the paste dots are not
// compared.
std::string check_footprint(const std::string& text, const std::string& svg, Totals& totals) {
  SvgSummary summary;
  if (auto error = check_svg(svg, summary)) return *error;
  std::optional<FrontView> expected = expected_front_view(text);
  if (!expected) return "not an S-expression";
  totals.shown.add(*expected);
  std::vector<std::string> classes;
  for (const SvgGroup& g : summary.groups) classes.push_back(g.cls);
  if (classes != expected_groups(*expected)) return "layer groups differ";
  std::string fault;
  for (const SvgGroup& g : summary.groups) {
    std::string name = g.cls.substr(std::string("tovik-layer-").size());
    if (name == "heatsink" || name == "paste-dots") continue;
    std::vector<std::string> want = sorted(expected->groups[name]);
    std::vector<std::string> drawn = sorted(g.elements);
    if (want == drawn) continue;
    std::vector<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), drawn.begin(), drawn.end(),
                        std::back_inserter(missing));
    std::set_difference(drawn.begin(), drawn.end(), want.begin(), want.end(),
                        std::back_inserter(extra));
    // A missing element with an extra one of another kind is one drawn as
    // the wrong kind.
    size_t wrong = std::min(missing.size(), extra.size());
    totals.wrong_kind += wrong;
    totals.missing += missing.size() - wrong;
    totals.extra += extra.size() - wrong;
    fault += name + ": missing";
    for (const auto& m : missing) fault += " " + m;
    fault += ", extra";
    for (const auto& e : extra) fault += " " + e;
    fault += "; ";
  }
  return fault;
}

void check_corpus(const fs::path& dir, const char* label) {
  if (!fs::is_directory(dir)) GTEST_SKIP() << dir << " is not present";
  const std::vector<fs::path> files = footprints_under(dir);
  ASSERT_FALSE(files.empty()) << dir;
  size_t failures = 0;
  double seconds = 0;
  Totals totals;
  for (const fs::path& file : files) {
    const std::string text = read_file(file);
    auto start = std::chrono::steady_clock::now();
    std::string svg = render_full_svg(text);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string fault = check_footprint(text, svg, totals);
    if (!fault.empty() && ++failures <= 10) ADD_FAILURE() << file << ": " << fault;
  }
  EXPECT_EQ(failures, 0u) << label;
  EXPECT_EQ(totals.missing, 0u) << label;
  EXPECT_EQ(totals.wrong_kind, 0u) << label;
  EXPECT_EQ(totals.extra, 0u) << label;
  std::cout << "[ corpus   ] " << label << ": " << files.size() << " footprints, full drawing in "
            << seconds << " s; shown from the front " << totals.shown.pads << " pads ("
            << totals.shown.back_pads << " back-side pads left out), " << totals.shown.graphics
            << " graphics and zones, " << totals.shown.exposed_with_own
            << " exposed pads with their own vias or paste windows; missing " << totals.missing
            << ", wrong kind " << totals.wrong_kind << ", extra " << totals.extra << "\n";
}

fs::path sample_corpus() {
  const char* source = std::getenv("TOVIK_SOURCE_DIR");
  return fs::path(source ? source : ".") / "tests" / "corpus";
}

TEST(CorpusTest, DebianLibrary) {
  check_corpus("/usr/share/kicad/footprints", "KiCad 6 library");
}

TEST(CorpusTest, KiCad5Samples) { check_corpus(sample_corpus() / "kicad5", "KiCad 5 samples"); }

TEST(CorpusTest, KiCad9Samples) { check_corpus(sample_corpus() / "kicad9", "KiCad 9 samples"); }

}  // namespace
