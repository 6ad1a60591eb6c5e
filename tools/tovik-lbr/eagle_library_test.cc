// The library written for footprints that once came back wrong, read back
// and compared pad by pad with the source, plus what the text must hold.
#include "eagle_library.h"

#include <gtest/gtest.h>

#include <set>

#include "eagle_reader.h"
#include "pad_compare.h"
#include "pad_geometry.h"
#include "region_area.h"
#include "xml_reader.h"

namespace {

std::string footprint(const std::string& body) { return "(footprint \"T\" (layer \"F.Cu\")\n" + body + ")"; }

struct Written {
  KicadFootprint fp;
  EagleLibrary library;
  EaglePackage package;
};

Written write(const std::string& text) {
  Result<KicadFootprint> fp = read_kicad_footprint(text);
  EXPECT_TRUE(fp.ok()) << (fp.ok() ? "" : fp.error().message());
  if (!fp.ok()) return {};
  EagleLibrary library = write_eagle_library(*fp, "T");
  Result<EaglePackage> package = read_eagle_package(library.text);
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error().message());
  if (!package.ok()) return {};
  return {std::move(*fp), std::move(library), std::move(*package)};
}

void expect_every_pad_equal(const std::string& text) {
  const Written w = write(text);
  const PadComparison c = compare_pads(w.fp, w.package);
  EXPECT_EQ(c.equal, c.pads);
  EXPECT_EQ(c.pads, w.fp.pads.size());
  for (const PadDifference& d : c.differences)
    ADD_FAILURE() << "pad " << d.pad << " differs on " << pad_layer_name(d.layer) << " by " << d.area
                  << " mm²";
}

std::vector<const XmlElement*> elements(const XmlElement& e, const std::string& name) {
  std::vector<const XmlElement*> out;
  if (e.name == name) out.push_back(&e);
  for (const XmlElement& c : e.children) {
    std::vector<const XmlElement*> more = elements(c, name);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

std::vector<const XmlElement*> elements(const std::string& lbr, const std::string& name) {
  static std::vector<XmlElement> keep;  // the returned pointers point into it
  Result<XmlElement> root = parse_xml(lbr);
  EXPECT_TRUE(root.ok());
  keep.push_back(root.ok() ? std::move(*root) : XmlElement{});
  return elements(keep.back(), name);
}

std::string attr(const XmlElement* e, const char* key) {
  const std::string* v = e->attribute(key);
  return v ? *v : "";
}

// Pads whose outline, hole, mask or paste came back wrong, one footprint
// each, all of which must now come back exactly.
TEST(EagleLibrary, PadsThatCameBackWrongNowComeBackExactly) {
  const struct {
    const char* fault;
    std::string pads;
  } cases[] = {
      {"through-hole oval, rect and round-rect that are not square",
       R"((pad "1" thru_hole oval (at 0 0) (size 1.5 2.5) (drill 0.8) (layers "*.Cu" "*.Mask"))
          (pad "2" thru_hole rect (at 3 0 30) (size 1.5 2.5) (drill 0.8) (layers "*.Cu" "*.Mask"))
          (pad "3" thru_hole roundrect (at 6 0) (size 2.5 1.5) (drill 0.8) (layers "*.Cu" "*.Mask") (roundrect_rratio 0.25)))"},
      {"square round-rect through-hole pad",
       R"((pad "1" thru_hole roundrect (at 0 0 45) (size 2 2) (drill 1) (layers "*.Cu" "*.Mask") (roundrect_rratio 0.125)))"},
      {"custom, trapezoid and chamfered pads",
       R"((pad "1" smd custom (at 0 0 90) (size 0.5 0.5) (layers "F.Cu" "F.Paste" "F.Mask")
            (options (clearance outline) (anchor circle))
            (primitives (gr_poly (pts (xy -0.5 -0.2) (xy 1 -0.2) (xy 1 0.6) (xy 0.2 0.6)) (width 0.1) (fill yes))
                        (gr_arc (start 0 0.8) (mid 0.5 1.1) (end 1 0.8) (width 0.2))))
          (pad "2" smd trapezoid (at 3 0) (size 1 2) (rect_delta 0 0.4) (layers "F.Cu" "F.Paste" "F.Mask"))
          (pad "3" smd roundrect (at 6 0) (size 1.2 1.6) (layers "F.Cu" "F.Mask") (roundrect_rratio 0.1)
            (chamfer_ratio 0.3) (chamfer top_left bottom_right)))"},
      {"slots, an oval non-plated hole and a non-plated pad larger than its hole",
       R"((pad "1" thru_hole oval (at 0 0 90) (size 1.6 3) (drill oval 0.8 2) (layers "*.Cu" "*.Mask"))
          (pad "" np_thru_hole oval (at 4 0) (size 1 2) (drill oval 1 2) (layers "*.Cu" "*.Mask"))
          (pad "" np_thru_hole circle (at 8 0) (size 3 3) (drill 2) (layers "*.Cu" "*.Mask")))"},
      {"a through-hole pad without mask and a pin-in-paste pad",
       R"((pad "1" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers "*.Cu"))
          (pad "2" thru_hole rect (at 3 0) (size 1.6 1.6) (drill 0.8) (layers "*.Cu" "*.Mask" "F.Paste")))"},
      {"paste-only and mask-only pads of any shape, with margins",
       R"((pad "" smd roundrect (at 0 0) (size 1 2) (layers "F.Paste") (roundrect_rratio 0.25) (solder_paste_margin -0.05))
          (pad "" smd custom (at 3 0) (size 0.4 0.4) (layers "F.Mask") (solder_mask_margin 0.05)
            (options (clearance outline) (anchor rect))
            (primitives (gr_circle (center 0.5 0) (end 0.9 0) (width 0) (fill yes))))
          (pad "1" smd rect (at 6 0) (size 1 1.6) (layers "F.Cu" "F.Paste" "F.Mask") (solder_mask_margin 0.1)
            (solder_paste_margin_ratio -0.1)))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    expect_every_pad_equal(footprint(c.pads));
  }
}

TEST(EagleLibrary, PadsTakeTheirMaskThermalAndPasteSettings) {
  const Written w = write(footprint(
      R"((pad "1" thru_hole circle (at 0 0) (size 1.6 1.6) (drill 0.8) (layers "*.Cu") (zone_connect 2))
         (pad "2" smd rect (at 3 0) (size 1 1) (layers "F.Cu" "F.Paste" "F.Mask"))
         (pad "3" thru_hole oval (at 6 0) (size 1.6 2.4) (drill 0.8) (layers "*.Cu" "*.Mask")))"));
  const auto pads = elements(w.library.text, "pad");
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(attr(pads[0], "stop"), "no");
  EXPECT_EQ(attr(pads[0], "thermals"), "no");
  EXPECT_EQ(attr(pads[0], "shape"), "round");
  // Never EAGLE's 2:1 "long" pad: a round pad inside the oval.
  EXPECT_EQ(attr(pads[1], "shape"), "round");
  EXPECT_EQ(attr(pads[1], "diameter"), "1.6");
  EXPECT_TRUE(w.package.layers[kFrontMask].size() > 0);
  // Mask openings of pad 1 are nowhere: it has none.
  const ShapePoint centre{0, 0};
  EXPECT_FALSE(boost::geometry::within(centre, merge(w.package.layers[kFrontMask])));
  ASSERT_EQ(w.library.notes.size(), 1u);
  EXPECT_EQ(w.library.notes[0],
            "inner copper layers hold a round pad inside the outline (EAGLE pads have one shape on "
            "every inner layer) for pads 3");
}

// Filled drawings keep their stroke; a zero-width filled polygon stays
// zero-width.
TEST(EagleLibrary, FilledDrawingsCoverWhatTheSourceCovers) {
  const Written w = write(footprint(
      R"((fp_poly (pts (xy 0 0) (xy 2 0) (xy 1 1)) (stroke (width 0) (type solid)) (fill solid) (layer "F.Cu"))
         (fp_rect (start 3 0) (end 5 1) (stroke (width 0.2) (type solid)) (fill solid) (layer "F.Cu"))
         (fp_circle (center 7 0) (end 7.5 0) (stroke (width 0.2) (type solid)) (fill solid) (layer "F.Cu")))"));
  const auto polygons = elements(w.library.text, "polygon");
  ASSERT_FALSE(polygons.empty());
  EXPECT_EQ(attr(polygons[0], "width"), "0");
  Region want;
  for (const Graphic& g : w.fp.graphics) {
    Region r = graphic_region(g);
    want.insert(want.end(), r.begin(), r.end());
  }
  const double expected = 1 + (2 * 1 + 2 * 0.1 * (2 + 1) + M_PI * 0.01) + M_PI * 0.6 * 0.6;
  // Chords cut a little off each circle; a lost stroke would cost 0.18 mm².
  EXPECT_NEAR(area(merge(want)), expected, 1e-3);
  EXPECT_NEAR(area(merge(w.package.layers[kFrontCopper])), expected, 1e-3);
}

TEST(EagleLibrary, FootprintWithoutNumberedPadsMakesAPartWithoutConnections) {
  const Written w = write(footprint(
      R"((pad "" np_thru_hole circle (at 0 0) (size 3.2 3.2) (drill 3.2) (layers "*.Cu" "*.Mask"))
         (fp_circle (center 0 0) (end 2 0) (stroke (width 0.1)) (layer "F.SilkS")))"));
  EXPECT_EQ(elements(w.library.text, "pin").size(), 0u);
  EXPECT_EQ(elements(w.library.text, "connect").size(), 0u);
  EXPECT_EQ(elements(w.library.text, "device").size(), 1u);
  EXPECT_EQ(elements(w.library.text, "hole").size(), 1u);
}

// Pads named "1@1" ... "1@n" followed by n pads "1": every name unique, all
// in pin 1 (the time this takes is measured in bench/lbr.sh).
TEST(EagleLibrary, RepeatedPadNumbersGetUniqueNames) {
  const int n = 2000;
  std::string pads;
  for (int i = 1; i <= n; ++i)
    pads += "(pad \"1@" + std::to_string(i) + "\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))\n";
  for (int i = 0; i < n; ++i) pads += "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\"))\n";
  const Written w = write(footprint(pads));
  std::set<std::string> names;
  for (const XmlElement* smd : elements(w.library.text, "smd")) names.insert(attr(smd, "name"));
  EXPECT_EQ(names.size(), 2u * n);
  const auto connects = elements(w.library.text, "connect");
  ASSERT_FALSE(connects.empty());
  EXPECT_EQ(attr(connects[0], "pin"), "1");
  const std::string list = attr(connects[0], "pad");
  EXPECT_EQ(std::count(list.begin(), list.end(), ' '), n - 1);
}

TEST(EagleLibrary, NumbersAreReadStrictlyAndWrittenInFull) {
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {R"((pad "1" smd rect (at nan 0) (size 1 1) (layers "F.Cu")))", "pad \"1\": (at ...): \"nan\" is not a number"},
      {R"((pad "1" smd rect (at 0 0) (size inf 1) (layers "F.Cu")))", "pad \"1\": (size ...): \"inf\" is not a number"},
      {R"((pad "1" smd rect (at 0x10 0) (size 1 1) (layers "F.Cu")))", "pad \"1\": (at ...): \"0x10\" is not a number"},
      {R"((fp_line (start 1e61 0) (end 0 0) (layer "F.SilkS")))", "fp_line: (start ...): 1e61 is out of range"},
      {R"((fp_line (start 1e400 0) (end 0 0) (layer "F.SilkS")))", "fp_line: (start ...): \"1e400\" is not a number"},
  };
  for (const auto& c : bad) {
    Result<KicadFootprint> fp = read_kicad_footprint(footprint(c.text));
    ASSERT_FALSE(fp.ok()) << c.text;
    EXPECT_EQ(fp.error().message(), c.error);
  }
  // An arc through three points nearly in line has a centre far away; its
  // numbers stay finite, and small values need no exponent.
  const Written w = write(footprint(
      R"((fp_arc (start 0 0) (mid 1 0.000001) (end 2 0) (stroke (width 0.1)) (layer "F.SilkS"))
         (fp_line (start 0.0000001 0) (end 9999.5 0) (stroke (width 0.1)) (layer "F.SilkS")))"));
  EXPECT_EQ(w.library.text.find("nan"), std::string::npos);
  EXPECT_EQ(w.library.text.find("inf"), std::string::npos);
  EXPECT_NE(w.library.text.find("x1=\"0.0000001\""), std::string::npos);
  EXPECT_NE(w.library.text.find("x2=\"9999.5\""), std::string::npos);
}

}  // namespace
