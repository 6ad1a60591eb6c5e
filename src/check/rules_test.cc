#include "check/rules.h"

#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/file_io.h"

namespace {

std::string fixture(const std::string& name) {
  const char* source = std::getenv("TOVIK_SOURCE_DIR");
  std::string path = std::string(source ? source : ".") + "/tests/check/" + name;
  Result<std::string> text = read_text_file(path);
  EXPECT_TRUE(text.ok()) << path;
  return text.ok() ? *text : "";
}

std::string findings_text(const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& f : findings) out += format_finding("fp", f) + "\n";
  return out;
}

TEST(CheckRules, CleanFixturesHaveNoFindings) {
  for (const char* name : {"smd_clean.kicad_mod", "tht_clean.kicad_mod"}) {
    EXPECT_EQ(findings_text(check_footprint_text(fixture(name))), "") << name;
  }
}

// Each case seeds one fault into a clean fixture; the checker must find it
// under its rule, once, and find nothing else.
struct Seed {
  const char* base;
  const char* from;  // replaced once
  const char* to;
  const char* rule;
};

const Seed kSeeds[] = {
    {"smd", R"((start -0.9 1.31) (end 0.9 1.31) (stroke (width 0.12))",
     R"((start -0.9 1.31) (end 0.9 1.31) (stroke (width 0.2))", "silk-width"},
    {"smd", R"(  (pad "1")",
     R"(  (fp_line (start -1.5 -1) (end -1.5 0) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))
  (pad "1")",
     "silk-over-pad"},
    {"smd", R"(  (pad "1")",
     R"(  (fp_line (start 2.21 0.3) (end 2.21 1) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))
  (pad "1")",
     "silk-pad-clearance"},
    {"smd", "(start -0.9 -1.31) (end -2 -1.31)", "(start -0.9 -1.31) (end 0.9 -1.31)", "pin1-marker"},
    {"tht", R"((start -1.38 -1.6) (end 0 -1.6) (stroke (width 0.12) (type solid)) (layer "F.SilkS"))",
     R"((start -1.38 -1.6) (end 0 -1.6) (stroke (width 0.12) (type solid)) (layer "Dwgs.User"))", "pin1-marker"},
    {"smd", R"((at 0 -2.3) (layer "F.SilkS"))", R"((at 0 -2.3) (layer "F.Fab"))", "ref-on-silk"},
    {"smd", R"((at 0 -2.3) (layer "F.SilkS"))", R"((at -1.5 -1.2) (layer "F.SilkS"))", "silk-text-over-pad"},
    {"smd", "(size 1 1) (thickness 0.15))))\n  (fp_text value", "(size 0.8 0.8) (thickness 0.15))))\n  (fp_text value",
     "ref-size"},
    {"smd", R"((at 0 2.3) (layer "F.Fab"))", R"((at 0 2.3) (layer "F.SilkS"))", "value-on-fab"},
    {"smd", "(size 1 1) (thickness 0.15))))\n  (fp_text user", "(size 1.5 1.5) (thickness 0.2))))\n  (fp_text user",
     "value-size"},
    {"smd", "${REFERENCE}", "%V", "fab-reference"},
    {"smd", R"((stroke (width 0.1) (type solid)) (fill none) (layer "F.Fab"))",
     R"((stroke (width 0.1) (type solid)) (fill none) (layer "Dwgs.User"))", "fab-outline"},
    {"smd", R"((stroke (width 0.1) (type solid)) (fill none) (layer "F.Fab"))",
     R"((stroke (width 0.2) (type solid)) (fill none) (layer "F.Fab"))", "fab-width"},
    {"smd", R"((fill none) (layer "F.CrtYd"))", R"((fill none) (layer "Dwgs.User"))", "courtyard-present"},
    {"smd", R"((stroke (width 0.05) (type solid)) (fill none) (layer "F.CrtYd"))",
     R"((stroke (width 0.1) (type solid)) (fill none) (layer "F.CrtYd"))", "courtyard-width"},
    {"smd", "(start -2.25 -1.45) (end 2.25 1.45)", "(start -2.1 -1.45) (end 2.25 1.45)", "courtyard-clearance"},
    {"smd", R"((tags "test"))", R"((tags "test connector"))", "courtyard-part-clearance"},
    {"smd", "(start -2.25 -1.45) (end 2.25 1.45)", "(start -2.255 -1.45) (end 2.25 1.45)", "courtyard-grid"},
    {"smd", R"((pad "2" smd roundrect (at -1.5 0.65) (size 1 0.6) (layers "F.Cu" "F.Paste" "F.Mask"))",
     R"((pad "2" smd roundrect (at -1.5 0.65) (size 1 0.6) (layers "F.Cu" "F.Paste"))", "smd-pad-layers"},
    {"tht", R"((pad "2" thru_hole circle (at 2.54 0) (size 1.7 1.7) (drill 1) (layers "*.Cu" "*.Mask"))",
     R"((pad "2" thru_hole circle (at 2.54 0) (size 1.7 1.7) (drill 1) (layers "*.Cu" "F.Mask"))",
     "tht-pad-layers"},
    {"tht", "(at 2.54 0) (size 1.7 1.7) (drill 1)", "(at 2.54 0) (size 1.1 1.1) (drill 1)", "annular-ring"},
    {"tht", "(at 2.54 0) (size 1.7 1.7) (drill 1)", "(at 2.54 0) (size 1.7 1.7) (drill 0.15)", "drill-size"},
    {"smd", "(attr smd)", "(attr through_hole)", "attr-type"},
    {"tht", "(attr through_hole)", "(attr smd)", "attr-type"},
    {"smd", R"((pad "3")", R"((pad "2")", "duplicate-pad-number"},
};

TEST(CheckRules, EachSeededFaultGivesExactlyOneFindingOfItsRule) {
  std::set<std::string> covered;
  for (const Seed& seed : kSeeds) {
    std::string text = fixture(std::string(seed.base) + "_clean.kicad_mod");
    size_t at = text.find(seed.from);
    ASSERT_NE(at, std::string::npos) << seed.rule << ": fixture lacks " << seed.from;
    text.replace(at, std::string_view(seed.from).size(), seed.to);
    std::vector<Finding> findings = check_footprint_text(text);
    ASSERT_EQ(findings.size(), 1u) << seed.rule << ":\n" << findings_text(findings);
    EXPECT_EQ(findings[0].rule, seed.rule) << findings_text(findings);
    covered.insert(seed.rule);
  }
  // Every rule of the table has a seeded fault above.
  for (const Rule& rule : check_rules()) EXPECT_TRUE(covered.contains(rule.id)) << rule.id;
}

TEST(CheckRules, FindingLineNamesRuleElementPlaceAndBothSides) {
  std::string text = fixture("tht_clean.kicad_mod");
  text.replace(text.find("(size 1.7 1.7) (drill 1) (layers \"*.Cu\" \"*.Mask\"))\n  (pad \"3\""),
               std::string_view("(size 1.7 1.7) (drill 1)").size(), "(size 1.1 1.7) (drill 1)");
  std::vector<Finding> findings = check_footprint_text(text);
  ASSERT_EQ(findings.size(), 1u) << findings_text(findings);
  EXPECT_EQ(format_finding("tht.kicad_mod", findings[0]),
            "tht.kicad_mod:17: error annular-ring: pad 2 at (2.54, 0): a ring of 0.05 mm (pad 1.1 × 1.7, drill "
            "1); wants at least 0.15 mm");
  Json json = finding_json(findings[0]);
  EXPECT_EQ(json["severity"], "error");
  EXPECT_EQ(json["line"], 17);
  EXPECT_EQ(json["area"]["minx"], 2.54 - 0.55);
}

TEST(CheckRules, OldModuleFilesReadWithTheirDefaults) {
  // Before KiCad 6 a footprint without a type was a through-hole one, and
  // widths were written without a stroke.
  const char* text = R"((module Old (layer F.Cu)
  (fp_text reference REF** (at 0 -3) (layer F.SilkS) (effects (font (size 1 1) (thickness 0.15))))
  (fp_text value Old (at 0 3) (layer F.Fab) hide (effects (font (size 1 1) (thickness 0.15))))
  (fp_text user %R (at 0 0) (layer F.Fab) (effects (font (size 0.5 0.5) (thickness 0.08))))
  (fp_line (start -1.6 -1.6) (end 1.6 -1.6) (layer F.Fab) (width 0.1))
  (fp_line (start -1.85 -1.85) (end 1.85 -1.85) (layer F.CrtYd) (width 0.05))
  (fp_line (start -1.85 1.85) (end 1.85 1.85) (layer F.CrtYd) (width 0.05))
  (pad 1 thru_hole circle (at -0.8 0) (size 1.5 1.5) (drill 0.8) (layers *.Cu *.Mask))
  (pad 2 thru_hole circle (at 0.8 0) (size 1.5 1.5) (drill 0.8) (layers *.Cu *.Mask)))
)";
  EXPECT_EQ(findings_text(check_footprint_text(text)), "");
}

TEST(CheckRules, TextThatIsNoFootprintSaysSo) {
  for (const char* text : {"", "((((", "(kicad_pcb (version 1))", ")))"}) {
    std::vector<Finding> findings = check_footprint_text(text);
    ASSERT_EQ(findings.size(), 1u) << text;
    EXPECT_EQ(findings[0].rule, "footprint") << text;
  }
}

}  // namespace
