#include "base/simple_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/text_pattern.h"

namespace {

// The attribute patterns of the drawing code, each of the plain form.
const char* const kPlain[] = {
    R"re(\(at\s+(-?[\d.]+)\s+(-?[\d.]+)(?:\s+(-?[\d.]+))?\))re",
    R"re(\(size\s+(-?[\d.]+)\s+(-?[\d.]+)\))re",
    R"re(\(drill\s+(-?[\d.]+))re",
    R"re(\(roundrect_rratio\s+([\d.]+)\))re",
    R"re(\(layer\s+"?([^"()\s]+)"?\s*\))re",
    R"re(\(start\s+(-?[\d.]+)\s+(-?[\d.]+)\)\s*\(end\s+(-?[\d.]+)\s+(-?[\d.]+)\))re",
    R"re(\(pad\s+"?([^"\s]+)"?\s+(\w+)\s+(\w+))re",
    R"re(\(xy\s+(-?[\d.]+)\s+(-?[\d.]+)\))re",
    R"re(\(anchor\s+(\w+)\s*\))re",
    R"re(\(model\s+([^\s()\n]+))re",
    R"re(\(width ([\d.]+)\)\))re",
    R"re(x(y)?(?:z(w)?)?-)re",
};

// Patterns that a direct pass could get wrong, or that use what it does not
// take, or whose repeated parts overlap what follows them even where giving
// back would not help (chamfer): these are left to RE2.
const char* const kNotPlain[] = {
    "a|b", R"re(\d+\d)re", R"re(\s*\s+x)re", "(ab)+", "a*?b", "a{2}", "^a", "a.b", R"re(\bx)re", "(?i)a",
    "(?:a)?a", R"re("?[^\s]+)re", "[[:alpha:]]", "(a*)?b", R"re(\(chamfer\s+([^()]*)\))re",
    R"re(\(fp_text (reference|value|user) ([^"\s()][^\s()]*) )re",
};

TEST(SimplePatternTest, TakesThePlainFormOnly) {
  for (const char* perl : kPlain) EXPECT_NE(SimplePattern::compile(perl), nullptr) << perl;
  for (const char* perl : kNotPlain) EXPECT_EQ(SimplePattern::compile(perl), nullptr) << perl;
}

std::string describe(const re2::StringPiece* groups, int n, const char* base) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (groups[i].data() == nullptr) {
      out += "[none]";
    } else {
      out += "[" + std::to_string(groups[i].data() - base) + "," + std::string(groups[i].data(), groups[i].size()) + "]";
    }
  }
  return out;
}

// At every place of every text, the direct matcher and RE2 (ASCII form,
// anchored there) agree on whether there is a match and on every group.
void expect_same_as_re2(const char* perl, const std::vector<std::string>& texts) {
  std::unique_ptr<SimplePattern> direct = SimplePattern::compile(perl);
  ASSERT_NE(direct, nullptr) << perl;
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  RE2 re(narrow_to_ascii_classes(perl), options);
  ASSERT_TRUE(re.ok()) << perl;
  constexpr int kGroups = 6;  // more than any pattern has
  for (const std::string& text : texts) {
    for (size_t at = 0; at <= text.size(); ++at) {
      re2::StringPiece want[kGroups], got[kGroups];
      const bool expected = re.Match(text, at, text.size(), RE2::ANCHOR_START, want, kGroups);
      const bool matched = direct->match_at(text, at, got, kGroups);
      ASSERT_EQ(matched, expected) << perl << " on `" << text << "` at " << at;
      if (expected) {
        ASSERT_EQ(describe(got, kGroups, text.data()), describe(want, kGroups, text.data()))
            << perl << " on `" << text << "` at " << at;
      }
    }
  }
}

TEST(SimplePatternTest, AgreesWithRe2OnWrittenCases) {
  const std::vector<std::string> texts = {
      R"re((pad "1" smd roundrect (at -1.5 0.25 90) (size 1.2 0.6) (drill 0.8) (layers "F.Cu" "F.Paste")))re",
      "(pad 1 thru_hole oval (at 0 0) (size 1 2) (drill oval 1 2) (roundrect_rratio 0.25)))",
      "(at 1 2 3 4) (at 1 2 ) (at\t-1\n.5) (at 1..2 -3.) (at - 1 2) (at 1 2 3)(at 1 2 x)",
      R"re((layer "F.SilkS") (layer F.Fab ) (layer "F.Cu) (layer ) (layer "a"b"))re",
      "(start 1 2) (end 3 4) (start 1 2)(end 3 4)(start 1 2) x (end 3 4) (start 1 2\t)",
      R"re((pad ""1"" smd rect) (pad "" smd rect) (pad x(pad y z w) (pad "a b" c d))re",
      "(xy 1 2) (xy 1 2 3) (xy -1 -2)(xy 1)(chamfer top_left bottom_right) (chamfer (x))",
      "(anchor rect) (anchor circle ) (anchor) (model foo/bar.wrl) (model \"x y\") (model\n  a(b)",
      "(fp_text reference R1 (at 0 0)) (fp_text value \"V\" ) (fp_text user ${REF} ) (width 0.12)) (width .1) )",
      "xyzw- xy- xz- x- xyz- xzw-x-",
  };
  for (const char* perl : kPlain) expect_same_as_re2(perl, texts);
}

TEST(SimplePatternTest, AgreesWithRe2OnRandomText) {
  // Short texts over the characters the patterns care about.
  const std::string alphabet = "()\" \t\n-.0123456789xyzw_abdegilnprstuv";
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string text = i % 2 ? "(at " : "(pad ";
    const int length = 1 + static_cast<int>(random() % 24);
    for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (const char* perl : kPlain) expect_same_as_re2(perl, texts);
}

}  // namespace
