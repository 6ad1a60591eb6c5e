/*
 * Tests the footprint text reader: decimal reading against from_chars, cutting of balanced
 * elements against a plain reference search, layer lookup, arc flattening into polylines, and the
 * sorting of a whole footprint's pads and graphics into the FootprintGeometry lists by kind and
 * layer. A last test checks that every text pattern compiles in both its ASCII and Unicode forms
 * and that the Unicode form widens whitespace and word characters. Most tests are tables of text
 * and wanted result; two compare against generated texts from fixed seeds, so any failure repeats
 * on the next run.
 */
#include "fp_render/reader.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "fp_render/footprint_patterns.h"

namespace {

// The plain search the reader's element finder must agree with: after an
// unclosed element it starts again one character later, which costs
// quadratic time on many unclosed openers.
std::vector<std::string_view> reference_find_elements(std::string_view text,
                                                      std::string_view kind) {
  // The blank after the kind is part of the needle, so "(padx", "(pad\t2" and "(padpad " never
  // match the kind "pad".
  std::string needle = "(" + std::string(kind) + " ";
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    size_t s = text.find(needle, from);
    if (s == std::string_view::npos) break;
    // e starts at s so that an opener with no matching ')' is cut as the single "(" at s.
    size_t e = s;
    // Depth counts every parenthesis from the opener on, quoted or not; the first ')' that brings
    // it back to zero ends the element.
    int depth = 0;
    for (size_t i = s; i < text.size(); ++i) {
      if (text[i] == '(') ++depth;
      if (text[i] == ')' && --depth == 0) {
        e = i;
        break;
      }
    }
    // A closed element runs from its opener to its closer; an unclosed one gives a length of one,
    // as in "(pad 1) (pad 2 (at", whose last cut is "(".
    out.push_back(text.substr(s, std::min(e, text.size() - 1) - s + 1));
    // After a closed element the search skips it, with any nested element of the same kind. After
    // an unclosed one e is s, so the search resumes one character into the opener.
    from = e + 1;
  }
  return out;
}

// read_number accepts an optional minus, digits and at most one point with at least one digit
// somewhere. It refuses exponents, words, non-ASCII digits and an integer part past the double
// range, while a tiny fraction that reads as zero is still accepted.
TEST(ReadNumber, AcceptsOneDecimalNumberOnly) {
  struct Case {
    std::string text;
    std::optional<double> want;
  } cases[] = {
      {"1", 1.0},
      {"-2.5", -2.5},
      {"1.", 1.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007.25", 7.25},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"--1", std::nullopt},
      {"1e5", std::nullopt},
      {"inf", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
      {std::string(400, '9'), std::nullopt},
      {std::string(400, '9') + ".5", std::nullopt},
      {"0." + std::string(400, '0') + "1", 0.0},
  };
  for (const Case& c : cases) {
    // The message is cut to 20 characters so the 400-digit cases do not flood the output.
    EXPECT_EQ(read_number(c.text), c.want) << c.text.substr(0, 20);
  }
  // EXPECT_EQ cannot tell -0 from 0, as they compare equal, so the sign bit is checked on its own.
  std::optional<double> negative_zero = read_number("-0");
  ASSERT_TRUE(negative_zero.has_value());
  EXPECT_TRUE(std::signbit(*negative_zero));
}

// Short decimals are read directly; they must give from_chars' double, bit
// for bit, at every length, with and without sign and point.
TEST(ReadNumber, ShortDecimalsEqualFromChars) {
  // Fixed seed: the same 100000 texts on every run.
  std::mt19937_64 random(5);
  std::vector<std::string> texts = {"0", "-0", "0.0", "-0.000", "123456789012345", "-999999999999999",
                                    "0.000000000000001", "9.99999999999999", "1234567890.12345",
                                    "0.1", "0.3", "2.675", "1.0005", "0.6500000000000001"};
  for (int i = 0; i < 100000; ++i) {
    std::string t = random() % 2 ? "-" : "";
    // One to eight whole digits and zero to eight places give at most 16 digits; with no places
    // the point is left out as well.
    const int whole = 1 + int(random() % 8), places = int(random() % 9);
    for (int d = 0; d < whole; ++d) t += char('0' + random() % 10);
    if (places > 0) t += '.';
    for (int d = 0; d < places; ++d) t += char('0' + random() % 10);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double want = 0;
    // Every text here is a valid decimal, so from_chars always fills `want`.
    std::from_chars(t.data(), t.data() + t.size(), want);
    std::optional<double> got = read_number(t);
    ASSERT_TRUE(got.has_value()) << t;
    // Comparing bit patterns rather than values also catches a wrong sign on zero and a last-bit
    // rounding difference.
    ASSERT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(want)) << t;
  }
}

// Each text is checked twice: against the listed cuts and against the reference search.
TEST(FindElements, CutsBalancedElementsInFileOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"(pad 1 (at 0 0)) (pad 2)", {"(pad 1 (at 0 0))", "(pad 2)"}},
      {"(padx 1) (pad\t2) (pad\n3) (pads 4)", {}},
      // Unclosed at the end: a lone "(" after the elements before it.
      {"(pad 1) (pad 2 (at", {"(pad 1)", "("}},
      // Unclosed opener swallows nothing: the search goes on inside it.
      {"(pad 1 (pad 2 (x))", {"(", "(pad 2 (x))"}},
      // Nested element of the same kind is part of its parent only.
      {"(pad 1 (pad 2)) (pad 3)", {"(pad 1 (pad 2))", "(pad 3)"}},
      // Parentheses inside quotes count too.
      {"(pad \")\" 1) x)", {"(pad \")"}},
      {"))(pad 1))", {"(pad 1)"}},
  };
  // The cuts are string_views into c.text; they are copied to strings only to compare them with
  // the wanted list.
  for (const Case& c : cases) {
    std::vector<std::string_view> got = find_elements(c.text, "pad");
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.want)
        << c.text;
    // The case "(pad \")\" 1) x)" shows that a quote does not hide a ')': the element ends at the
    // quoted one. In "))(pad 1))" the stray closers before the opener are never counted.
    EXPECT_EQ(got, reference_find_elements(c.text, "pad")) << c.text;
  }
}

// The pieces mix real openers with near misses ("(pad" with no blank, "(padpad ", "(p") and
// quotes, at up to 29 pieces a text, for three kinds including the short "p".
TEST(FindElements, AgreesWithPlainSearchOnRandomTexts) {
  std::mt19937 random(12345);
  const std::string_view pieces[] = {"(pad ", "(pad", "(", ")", " ", "x",
                                     "(fp_line ", "(padpad ", "\"", "(p"};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) text += pieces[random() % 10];
    for (std::string_view kind : {"pad", "fp_line", "p"}) {
      ASSERT_EQ(find_elements(text, kind), reference_find_elements(text, kind))
          << "kind " << kind << " text " << text;
    }
  }
}

// The text is about a million characters. From each of the 200000 openers the reference would scan
// to the end, on the order of 10^11 steps; find_elements must give the same 200000 single "(" cuts
// plus the closed last pad without that cost.
TEST(FindElements, ManyUnclosedOpenersStayCheap) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "(pad ";
  text += "(pad 1)";
  std::vector<std::string_view> got = find_elements(text, "pad");
  ASSERT_EQ(got.size(), 200001u);
  EXPECT_EQ(got.front(), "(");
  EXPECT_EQ(got.back(), "(pad 1)");
}

// element_layer takes the first (layer ...) attribute only, with its quotes dropped; "(layers
// ...", a bare (layer) and a missing layer all give the empty string.
TEST(ElementLayer, FirstLayerAttributeWithoutQuotes) {
  struct Case {
    std::string element;
    std::string want;
  } cases[] = {
      {"(fp_line (layer \"F.SilkS\"))", "F.SilkS"},
      {"(fp_line (layer F.Fab) (layer F.Cu))", "F.Fab"},
      {"(fp_line (layer  \"F.Cu\" ))", "F.Cu"},
      {"(pad 1 smd rect (layers \"F.Cu\" \"F.Mask\"))", ""},
      {"(fp_line (layer))", ""},
      {"(fp_line)", ""},
      {"(fp_line (layer\xc2\xa0" "F.Fab))", "F.Fab"},  // NO-BREAK SPACE
  };
  for (const Case& c : cases) {
    EXPECT_EQ(element_layer(c.element), c.want) << c.element;
  }
}

// ASSERT_EQ on the size returns from this helper only, so the point loop never reads past either
// vector; the caller's test goes on.
void expect_points(const GeoPolyline& line, const std::vector<GeoPoint>& want,
                   const std::string& label) {
  ASSERT_EQ(line.points.size(), want.size()) << label;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(line.points[i].x, want[i].x, 1e-12) << label << " point " << i;
    EXPECT_NEAR(line.points[i].y, want[i].y, 1e-12) << label << " point " << i;
  }
}

// A start, mid and end point fix a circle; the arc is cut into equal steps from start to end
// through mid.
TEST(FlattenArc, ThreePointArcs) {
  // cos 45 and sin 45 differ in the last digit as doubles.
  std::optional<GeoPolyline> quarter = flatten_arc(
      "(fp_arc (start 1 0) (mid 0.70710678118654757 0.70710678118654746) "
      "(end 0 1))");
  ASSERT_TRUE(quarter.has_value());
  // 9 segments over 90 degrees, so each step is 10 degrees.
  ASSERT_EQ(quarter->points.size(), 10u);  // 9 segments over +90 degrees
  for (size_t i = 0; i < 10; ++i) {
    // Point i lies at i × 90 / 9 degrees on the unit circle, so point 9 is the end (0, 1).
    double a = std::numbers::pi / 2 * static_cast<double>(i) / 9;
    EXPECT_NEAR(quarter->points[i].x, std::cos(a), 1e-6) << i;
    EXPECT_NEAR(quarter->points[i].y, std::sin(a), 1e-6) << i;
  }

  std::optional<GeoPolyline> half =
      flatten_arc("(fp_arc (start 1 0) (mid 0 -1) (end -1 0))");
  ASSERT_TRUE(half.has_value());
  // Mid at (0, -1) turns the arc the other way round: 18 steps of -10 degrees, so the middle
  // point, index 9, lies at -90 degrees.
  ASSERT_EQ(half->points.size(), 19u);  // 18 segments over -180 degrees
  EXPECT_NEAR(half->points[9].x, 0, 1e-12);
  EXPECT_NEAR(half->points[9].y, -1, 1e-12);

  std::optional<GeoPolyline> collinear =
      flatten_arc("(fp_arc (start 0 0) (mid 1 1) (end 2 2))");
  ASSERT_TRUE(collinear.has_value());
  // Collinear points fix no circle; the result is the straight chord from start to end, with mid
  // dropped.
  expect_points(*collinear, {{0, 0}, {2, 2}}, "collinear");
}

// In this form start is the centre and end is where the arc begins, turned by angle degrees about
// the centre; every case begins at (1, 0).
TEST(FlattenArc, CentreAndAngleArcs) {
  struct Case {
    std::string element;
    size_t want_points;
  } cases[] = {
      {"(fp_arc (start 0 0) (end 1 0) (angle 90))", 10},
      {"(fp_arc (start 0 0) (end 1 0) (angle -90))", 10},
      {"(fp_arc (start 0 0) (end 1 0) (angle 720))", 65},
      {"(fp_arc (start 0 0) (end 1 0) (angle 0.5))", 3},
      {"(fp_arc (start 0 0) (end 1 0) (angle 99999999999999999999))", 65},
  };
  // 90 degrees gives 10 points; 720 degrees and a twenty-digit angle both give 65 points, so the
  // count stops at 64 segments; half a degree still gives 2 segments.
  for (const Case& c : cases) {
    std::optional<GeoPolyline> arc = flatten_arc(c.element);
    ASSERT_TRUE(arc.has_value()) << c.element;
    EXPECT_EQ(arc->points.size(), c.want_points) << c.element;
    EXPECT_EQ(arc->points.front(), (GeoPoint{1, 0})) << c.element;
  }
  // A turn of -90 from (1, 0) about (0, 0) ends at (0, -1).
  std::optional<GeoPolyline> minus = flatten_arc(cases[1].element);
  EXPECT_NEAR(minus->points.back().x, 0, 1e-12);
  EXPECT_NEAR(minus->points.back().y, -1, 1e-12);

  // An exponent is no angle: the arc is its chord.
  std::optional<GeoPolyline> chord =
      flatten_arc("(fp_arc (start 0 0) (end 1 0) (angle 1e9))");
  ASSERT_TRUE(chord.has_value());
  // The chord runs from start to end, here from the centre (0, 0) to (1, 0).
  expect_points(*chord, {{0, 0}, {1, 0}}, "angle 1e9");

  std::optional<GeoPolyline> zero =
      flatten_arc("(fp_arc (start 0 0) (end 1 2) (angle 0))");
  ASSERT_TRUE(zero.has_value());
  // A zero angle keeps the two-segment minimum: three copies of the end point.
  expect_points(*zero, {{1, 2}, {1, 2}, {1, 2}}, "angle 0");
}

// A missing start or end gives no arc at all; with neither mid nor angle the result is the chord,
// whatever the order of start and end in the text.
TEST(FlattenArc, MissingEndsAndDegenerateInput) {
  EXPECT_FALSE(flatten_arc("(fp_arc (start 0 0) (mid 1 1))").has_value());
  EXPECT_FALSE(flatten_arc("(fp_arc (mid 1 1) (end 0 0))").has_value());
  std::optional<GeoPolyline> bare = flatten_arc("(fp_arc (end 3 4) (start 1 2))");
  ASSERT_TRUE(bare.has_value());
  expect_points(*bare, {{1, 2}, {3, 4}}, "no mid, no angle");

  // Coordinates near the largest double overflow the centre: the chord is
  // drawn instead of infinities or NaN.
  std::string big = "1" + std::string(300, '0');
  // Start and end lie 2e300 apart, so the circle's centre is out of double range; the three-point
  // form falls back to the two-point chord.
  std::optional<GeoPolyline> huge = flatten_arc(
      "(fp_arc (start -" + big + " 0) (mid 0 1) (end " + big + " 0.5))");
  ASSERT_TRUE(huge.has_value());
  ASSERT_EQ(huge->points.size(), 2u);
  // Here the radius is 2e300 and the turned points are out of range; the result is the two finite
  // chord points.
  std::optional<GeoPolyline> wide = flatten_arc(
      "(fp_arc (start -" + big + " 0) (end " + big + " 0) (angle 45))");
  ASSERT_TRUE(wide.has_value());
  ASSERT_EQ(wide->points.size(), 2u);
  for (const GeoPoint& p : wide->points) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  }
}

// `pad` as read from an element with a layer list naming `layers`.
GeoPad listing(GeoPad pad, unsigned layers) {
  // Pads read without a (layers ...) attribute keep has_layer_list false and layers zero, which is
  // how the unlisted cases below are written.
  pad.has_layer_list = true;
  pad.layers = layers;
  return pad;
}

GeoPad slotted(GeoPad pad, double width, double height) {
  // Slot sizes come from an oval drill; the round drill field is then left at 0.
  pad.slot_width = width;
  pad.slot_height = height;
  return pad;
}

TEST(ParseFootprint, ReadsPadsInBothSyntaxes) {
  // The braced fields are, in the order every case here uses, number, kind, shape, x, y, rotation,
  // width, height, rratio and drill. The second text has no rratio yet equals the same pad, so
  // 0.25 is the ratio a pad gets without one.
  GeoPad want = listing({"1", "smd", "roundrect", 1, 2, 90, 1, 0.5, 0.25, 0},
                        kPadFrontCopper | kPadFrontPaste | kPadFrontMask);
  const char* texts[] = {
      "(pad \"1\" smd roundrect (at 1 2 90) (size 1 0.5) "
      "(layers \"F.Cu\" \"F.Paste\" \"F.Mask\") (roundrect_rratio 0.25))",
      "(pad 1 smd roundrect (at 1 2 90) (size 1 0.5) (layers F.Cu F.Paste F.Mask))",
  };
  for (const char* text : texts) {
    FootprintGeometry g = parse_footprint(text);
    ASSERT_EQ(g.pads.size(), 1u) << text;
    EXPECT_EQ(g.pads[0], want) << text;
  }
}

// Layer names map to front bits only: back and inner layers give a listed pad with no bits,
// "F&B.Cu" and "*.Cu" give front copper, "*.Mask" front mask. A pad needs at, size and a shape
// word to be read at all. An oval drill with one size gives a square slot, with two sizes a slot
// of those sides.
TEST(ParseFootprint, PadAttributeRules) {
  struct Case {
    std::string text;
    std::optional<GeoPad> want;
  } cases[] = {
      // Unnamed pads are read with an empty number.
      {"(pad \"\" np_thru_hole circle (at 0 0) (size 1 1) (drill 1))",
       GeoPad{"", "np_thru_hole", "circle", 0, 0, 0, 1, 1, 0.25, 1}},
      {"(pad \"\" smd rect (at 1 1) (size 2 1) (layers F.Paste))",
       listing({"", "smd", "rect", 1, 1, 0, 2, 1, 0.25, 0}, kPadFrontPaste)},
      {"(pad 7 smd rect (at 0 0) (size 1 1) (layers \"B.Cu\" \"B.Mask\" \"In1.Cu\"))",
       listing({"7", "smd", "rect", 0, 0, 0, 1, 1, 0.25, 0}, 0)},
      {"(pad 8 thru_hole rect (at 0 0) (size 1 1) (drill oval 0.6) (layers F&B.Cu *.Mask F.SilkS))",
       slotted(listing({"8", "thru_hole", "rect", 0, 0, 0, 1, 1, 0.25, 0},
                       kPadFrontCopper | kPadFrontMask | kPadFrontSilk),
               0.6, 0.6)},
      {"(pad 1 smd rect (at 0 0))", std::nullopt},
      {"(pad 1 smd rect (size 1 1))", std::nullopt},
      {"(pad 1 smd (at 0 0) (size 1 1))", std::nullopt},
      {"(pad 2 thru_hole oval (at 1.5 -2) (size 2 3) (drill oval 1 2) "
       "(layers \"*.Cu\"))",
       slotted(listing({"2", "thru_hole", "oval", 1.5, -2, 0, 2, 3, 0.25, 0}, kPadFrontCopper), 1,
               2)},
      {"(pad A1 thru_hole circle (at 0 0 45) (size 1.7 1.7) (drill 1.0) "
       "(layers \"B.Cu\" \"B.Mask\"))",
       listing({"A1", "thru_hole", "circle", 0, 0, 45, 1.7, 1.7, 0.25, 1.0}, 0)},
      // Unreadable numbers read 0, an unreadable ratio keeps 0.25.
      {"(pad 3 smd roundrect (at 1.2.3 .) (size 1..0 2) (roundrect_rratio ..))",
       GeoPad{"3", "smd", "roundrect", 0, 0, 0, 0, 2, 0.25, 0}},
      {"(pad 4 smd roundrect (at 1 2) (size 1 1) (roundrect_rratio 0.1))",
       GeoPad{"4", "smd", "roundrect", 1, 2, 0, 1, 1, 0.1, 0}},
      // Exponents do not match the number patterns at all.
      {"(pad 5 smd rect (at 1e1 0) (size 1 1))", std::nullopt},
      // Unicode whitespace and digits, word characters in kind and shape.
      {"(pad 6\xc2\xa0sm\xc3\xa9 rect (at\xe2\x80\x83" "1 \xd9\xa3) (size 1 1))",
       GeoPad{"6", "sm\xc3\xa9", "rect", 1, 0, 0, 1, 1, 0.25, 0}},
  };
  for (const Case& c : cases) {
    FootprintGeometry g = parse_footprint(c.text);
    // A nullopt case means the text must yield no pad at all, not a pad with default fields.
    if (!c.want) {
      EXPECT_TRUE(g.pads.empty()) << c.text;
      continue;
    }
    ASSERT_EQ(g.pads.size(), 1u) << c.text;
    EXPECT_EQ(g.pads[0], *c.want) << c.text;
  }
}

// The outer footprint is never closed, so the elements are found inside its unclosed opener, and
// the last, unclosed fp_line is dropped. Front courtyard, fab and silk graphics go to their own
// lists, front copper ones to copper_shapes, and anything on another layer, including the
// lowercase "f.fab", is dropped. A line whose layer stands between its start and end is not read.
// A fab polygon keeps only its xy points, without the arc entry, and an empty one is dropped. A
// circle's radius is the distance from centre to end, 5 for (1, 1) to (4, 5); "solid" and "yes"
// fill it, "none" does not, and one without an end is dropped.
TEST(ParseFootprint, SortsGraphicsByKindAndLayer) {
  const std::string text =
      "(footprint \"X\"\n"
      "  (fp_line (start 0 0) (end 1 1) (layer \"F.CrtYd\"))\n"
      "  (fp_line (start 0 0) (end 2 2) (stroke (width 0.1)) (layer \"F.Fab\"))\n"
      "  (fp_line (start 0 0) (end 3 3) (layer F.SilkS))\n"
      "  (fp_line (start 0 0) (end 4 4) (layer \"F.Cu\"))\n"
      "  (fp_line (start 0 0) (layer \"F.Fab\") (end 5 5))\n"
      "  (fp_line (start 0 0) (end 6 6) (layer \"f.fab\"))\n"
      "  (fp_rect (start 1 2) (end -1 -2) (layer \"F.CrtYd\"))\n"
      "  (fp_rect (start 1 2) (end 3 4) (layer \"F.Fab\"))\n"
      "  (fp_rect (start 1 2) (end 3 4) (layer \"F.SilkS\"))\n"
      "  (fp_poly (pts (xy 0 0) (arc (start 9 9) (mid 8 8) (end 7 7)) (xy 1 0)"
      " (xy 1 1)) (layer \"F.Fab\"))\n"
      "  (fp_poly (pts (xy 5 5)) (layer \"F.SilkS\") (fill solid))\n"
      "  (fp_poly (pts (xy 5 5)) (layer \"F.CrtYd\"))\n"
      "  (fp_poly (pts) (layer \"F.Fab\"))\n"
      "  (fp_arc (start 0 0) (end 1 1) (layer \"F.CrtYd\"))\n"
      "  (fp_arc (start 0 0) (end 2 2) (layer \"F.Fab\"))\n"
      "  (fp_arc (start 0 0) (end 3 3) (layer \"F.SilkS\"))\n"
      "  (fp_arc (start 0 0) (end 4 4) (layer \"B.SilkS\"))\n"
      "  (fp_circle (center 0 0) (end 1 0) (layer \"F.Fab\") (fill solid))\n"
      "  (fp_circle (center 0 0) (end 0 2) (layer \"F.Fab\") (fill none))\n"
      "  (fp_circle (center 1 1) (end 4 5) (layer \"F.SilkS\") (fill yes))\n"
      "  (fp_circle (center 0 0) (end 3 0) (layer \"F.CrtYd\"))\n"
      "  (fp_circle (center 0 0) (layer \"F.CrtYd\"))\n"
      "  (fp_line (start 9 9) (end 9 9) (layer \"F.SilkS\")\n";  // unclosed
  FootprintGeometry g = parse_footprint(text);
  EXPECT_EQ(g.courtyard_lines, (std::vector<GeoSegment>{{0, 0, 1, 1}}));
  EXPECT_EQ(g.fab_lines, (std::vector<GeoSegment>{{0, 0, 2, 2}}));
  EXPECT_EQ(g.silk_lines, (std::vector<GeoSegment>{{0, 0, 3, 3}}));
  EXPECT_EQ(g.courtyard_rects, (std::vector<GeoSegment>{{1, 2, -1, -2}}));
  EXPECT_EQ(g.fab_rects, (std::vector<GeoSegment>{{1, 2, 3, 4}}));
  EXPECT_EQ(g.fab_polys,
            (std::vector<GeoPolyline>{{{{0, 0}, {1, 0}, {1, 1}}}}));
  EXPECT_EQ(g.silk_polys, (std::vector<GeoPolyline>{{{{5, 5}}}}));
  EXPECT_EQ(g.courtyard_arcs, (std::vector<GeoPolyline>{{{{0, 0}, {1, 1}}}}));
  EXPECT_EQ(g.fab_arcs, (std::vector<GeoPolyline>{{{{0, 0}, {2, 2}}}}));
  EXPECT_EQ(g.silk_arcs, (std::vector<GeoPolyline>{{{{0, 0}, {3, 3}}}}));
  EXPECT_EQ(g.fab_circles,
            (std::vector<GeoCircle>{{0, 0, 1, true}, {0, 0, 2, false}}));
  EXPECT_EQ(g.silk_circles, (std::vector<GeoCircle>{{1, 1, 5, true}}));
  EXPECT_EQ(g.courtyard_circles, (std::vector<GeoCircle>{{0, 0, 3, false}}));
  EXPECT_EQ(g.courtyard_polys, (std::vector<GeoPolyline>{{{{5, 5}}}}));
  using Kind = GeoShape::Kind;
  EXPECT_EQ(g.silk_rects, (std::vector<GeoShape>{{Kind::kRect, {{1, 2}, {3, 4}}, 0, 0, true}}));
  EXPECT_EQ(g.copper_shapes, (std::vector<GeoShape>{{Kind::kLine, {{0, 0}, {4, 4}}, 0, 0, false}}));
  EXPECT_TRUE(g.pads.empty());
}

// The copper polygon carries the stroke width and fill given in its element. A zone with a keepout
// is read as a copper keepout outline; a zone listing F.Cu among its layers is read as a filled
// copper polygon; one without F.Cu, like the back arc, adds nothing.
TEST(ParseFootprint, FrontCopperMaskPasteAndZones) {
  const std::string text =
      "(footprint \"X\"\n"
      "  (fp_poly (pts (xy 0 0) (arc (start 1 0) (mid 1.7071 0.7071) (end 1 1.4142)) (xy 0 1))"
      " (stroke (width 0.2)) (fill none) (layer \"F.Cu\"))\n"
      "  (fp_rect (start 0 0) (end 1 1) (stroke (width 0.1)) (fill solid) (layer \"F.Mask\"))\n"
      "  (fp_circle (center 0 0) (end 0.5 0) (layer \"F.Paste\") (fill yes))\n"
      "  (fp_arc (start 0 0) (mid 1 1) (end 2 0) (stroke (width 0.3)) (layer \"B.Cu\"))\n"
      "  (zone (net 0) (layer \"F.Cu\") (keepout (tracks not_allowed))\n"
      "    (polygon (pts (xy 0 0) (xy 4 0) (xy 4 4))))\n"
      "  (zone (net 1) (layers \"F.Cu\" \"B.Cu\") (polygon\n\t(pts (xy 1 1) (xy 2 2) (xy 1 2))))\n"
      "  (zone (net 0) (layers \"B.Cu\" \"In1.Cu\") (polygon (pts (xy 0 0) (xy 1 1) (xy 0 1))))\n"
      ")\n";
  FootprintGeometry g = parse_footprint(text);
  ASSERT_EQ(g.copper_shapes.size(), 2u);
  const GeoShape& poly = g.copper_shapes[0];
  EXPECT_EQ(poly.kind, GeoShape::Kind::kPolygon);
  EXPECT_FALSE(poly.filled);
  EXPECT_EQ(poly.width, 0.2);
  // The arc entry is flattened between the two xy points, its first point
  // not repeated.
  ASSERT_GT(poly.points.size(), 4u);
  EXPECT_EQ(poly.points[1], (GeoPoint{1, 0}));
  EXPECT_NEAR(poly.points[poly.points.size() - 2].y, 1.4142, 1e-3);
  EXPECT_EQ(poly.points.back(), (GeoPoint{0, 1}));
  EXPECT_EQ(g.copper_shapes[1].points, (std::vector<GeoPoint>{{1, 1}, {2, 2}, {1, 2}}));
  EXPECT_TRUE(g.copper_shapes[1].filled);
  EXPECT_EQ(g.copper_keepouts, (std::vector<GeoPolyline>{{{{0, 0}, {4, 0}, {4, 4}}}}));
  ASSERT_EQ(g.mask_shapes.size(), 1u);
  EXPECT_TRUE(g.mask_shapes[0].filled);
  ASSERT_EQ(g.paste_shapes.size(), 1u);
  EXPECT_EQ(g.paste_shapes[0].radius, 0.5);
}

// Neither plain words, bare openers nor a footprint with no elements yields any pad or graphic;
// "(pad (pad (pad" has no closed pad.
TEST(ParseFootprint, NonFootprintTextGivesEmptyGeometry) {
  for (const char* text : {"", "hello", "((((", "(footprint \"x\")",
                           "(pad (pad (pad"}) {
    EXPECT_EQ(parse_footprint(text), FootprintGeometry{}) << text;
  }
}

TEST(FootprintPatterns, WidenedClassesCompile) {
  // \d becomes [\p{Nd}], and inside a bracket class \d becomes \p{Nd}, so Unicode decimal digits
  // match wherever ASCII ones did.
  EXPECT_EQ(widen_unicode_classes(R"(\(a\d[\d.]\))"),
            R"(\(a[\p{Nd}][\p{Nd}.]\))");
  const TextPattern* all[] = {
      &at_pattern(),    &size_pattern(),       &drill_pattern(),
      &rratio_pattern(), &layer_pattern(),     &start_end_pattern(),
      &pad_header_pattern(), &xy_pattern(),    &start_pattern(),
      &end_pattern(),   &mid_pattern(),        &angle_pattern(),
      &center_pattern(), &unnamed_pad_header_pattern(), &oval_drill_pattern()};
  for (const TextPattern* pattern : all) {
    for (TextPattern::Form form : {TextPattern::kAscii, TextPattern::kUnicode}) {
      // RE2 keeps a pattern that failed to compile and reports it through ok() and error(), which
      // print the failing pattern here.
      const RE2& re = pattern->compiled(form);
      EXPECT_TRUE(re.ok()) << re.pattern() << ": " << re.error();
    }
  }
  // Vertical tab and the Unicode spaces are whitespace; U+200B is not.
  PatternMatch m;
  EXPECT_TRUE(search(size_pattern(), "(size\v1\xe3\x80\x80" "2)", m));
  EXPECT_FALSE(search(size_pattern(), "(size\xe2\x80\x8b" "1 2)", m));
  // Circled letters are word characters, the plus sign is not.
  EXPECT_TRUE(search(pad_header_pattern(), "(pad 1 \xe2\x93\x90 x", m));
  EXPECT_FALSE(search(pad_header_pattern(), "(pad 1 + x", m));
}

}  // namespace
