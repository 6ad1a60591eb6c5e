// The front view of small footprints through the full drawing: what KiCad
// shows from the front is drawn in the group a user looks for it, and
// nothing of the back side shows.
#include <gtest/gtest.h>

#include <string>

#include "paste/paste_overlay.h"
#include "render/pipeline.h"

namespace {

// The text of the group with this class suffix, without its tags; empty
// when the drawing has no such group.
std::string group(const std::string& svg, const std::string& name) {
  const std::string open = "<g class=\"tovik-layer-" + name + "\"";
  size_t at = svg.find(open);
  if (at == std::string::npos) return "";
  size_t start = svg.find('>', at) + 1;
  int depth = 1;
  size_t p = start;
  while (depth > 0) {
    size_t next_open = svg.find("<g", p);
    size_t next_close = svg.find("</g>", p);
    if (next_open < next_close) {
      depth += 1, p = next_open + 2;
    } else {
      depth -= 1, p = next_close + 4;
    }
  }
  return svg.substr(start, p - 4 - start);
}

size_t count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

std::string footprint(const std::string& body) {
  return "(footprint \"F\" (layer \"F.Cu\")\n" + body + ")\n";
}

TEST(FrontViewTest, UnnamedPadsAreHolesOrCopperWithoutNumber) {
  const std::string svg = render_full_svg(footprint(
      "(pad \"\" np_thru_hole circle (at 0 0) (size 3.2 3.2) (drill 3.2) (layers \"*.Cu\" \"*.Mask\"))\n"
      "(pad \"\" np_thru_hole oval (at 5 0) (size 1 2) (drill oval 1 2) (layers \"*.Cu\" \"*.Mask\"))\n"
      "(pad \"\" thru_hole circle (at 0 5) (size 2 2) (drill 1) (layers \"*.Cu\" \"*.Mask\"))\n"));
  // A non-plated hole is a hole only, at its true size and shape.
  EXPECT_EQ(group(svg, "drill"),
            "<circle cx=\"0.000\" cy=\"0.000\" r=\"1.600\" fill=\"#0d1117\" stroke=\"#666\" "
            "stroke-width=\"0.05\"/>"
            "<rect x=\"4.500\" y=\"-1.000\" width=\"1.000\" height=\"2.000\" rx=\"0.500\" "
            "fill=\"#0d1117\" stroke=\"#666\" stroke-width=\"0.05\"/>"
            "<circle cx=\"0.000\" cy=\"5.000\" r=\"0.500\" fill=\"#0d1117\" stroke=\"#666\" "
            "stroke-width=\"0.05\"/>");
  // The plated one is copper too, in a wrapper without a pad number, and
  // has no label.
  EXPECT_EQ(group(svg, "copper"),
            "<g data-shape=\"circle\" data-size=\"2.000x2.000\" data-mount=\"thru_hole\">"
            "<circle cx=\"0.000\" cy=\"5.000\" r=\"1.000\" fill=\"#C83434\" stroke=\"#ef5350\" "
            "stroke-width=\"0.04\"/></g>");
  EXPECT_EQ(group(svg, "padnum"), "");
  EXPECT_EQ(count(svg, "data-pad"), 0u);
  // The view box holds the holes: x from -1.6 - 1 to 5.5 + 1.
  EXPECT_NE(svg.find("viewBox=\"-2.600 -2.600 9.100 9.600\""), std::string::npos);
}

TEST(FrontViewTest, SilkRectanglesAndCourtyardPolygons) {
  const std::string svg = render_full_svg(footprint(
      "(fp_rect (start -2 -1) (end 2 1) (stroke (width 0.12) (type solid)) (fill none) (layer \"F.SilkS\"))\n"
      "(fp_poly (pts (xy -3 -2) (xy 3 -2) (xy 3 2)) (stroke (width 0.05)) (fill none) (layer \"F.CrtYd\"))\n"));
  EXPECT_EQ(group(svg, "silk"),
            "<rect x=\"-2.000\" y=\"-1.000\" width=\"4.000\" height=\"2.000\" fill=\"none\" "
            "stroke=\"#00cccc\" stroke-width=\"0.120\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"/>");
  EXPECT_EQ(group(svg, "courtyard"),
            "<path d=\"M-3.000,-2.000 L3.000,-2.000 L3.000,2.000 Z\" fill=\"none\" "
            "stroke=\"#FF26E2\" stroke-width=\"0.05\" stroke-dasharray=\"0.2,0.1\"/>");
}

TEST(FrontViewTest, CopperGraphicsZonesMaskAndPasteGraphics) {
  const std::string svg = render_full_svg(footprint(
      "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Mask\"))\n"
      "(fp_line (start 0 0) (end 0 5) (stroke (width 0.5) (type solid)) (layer \"F.Cu\"))\n"
      "(fp_poly (pts (xy 0 5) (xy 1 6) (xy 0 6)) (stroke (width 0)) (fill solid) (layer \"F.Cu\"))\n"
      "(fp_line (start 0 0) (end 0 5) (stroke (width 0.5) (type solid)) (layer \"B.Cu\"))\n"
      "(zone (net 0) (layer \"F.Cu\") (keepout (tracks not_allowed))\n"
      "  (polygon (pts (xy -2 -2) (xy 2 -2) (xy 2 2))))\n"
      "(fp_circle (center 3 3) (end 3.5 3) (stroke (width 0)) (fill solid) (layer \"F.Mask\"))\n"
      "(fp_rect (start 4 4) (end 5 5) (stroke (width 0)) (fill solid) (layer \"F.Paste\"))\n"));
  const std::string copper = group(svg, "copper");
  EXPECT_EQ(count(copper, "data-pad=\"1\""), 1u);
  EXPECT_NE(copper.find("<line x1=\"0.000\" y1=\"0.000\" x2=\"0.000\" y2=\"5.000\" fill=\"none\" "
                        "stroke=\"#C83434\" stroke-width=\"0.500\""),
            std::string::npos);
  EXPECT_NE(copper.find("<path d=\"M0.000,5.000 L1.000,6.000 L0.000,6.000 Z\" fill=\"#C83434\"/>"),
            std::string::npos);
  EXPECT_NE(copper.find("<path d=\"M-2.000,-2.000 L2.000,-2.000 L2.000,2.000 Z\" fill=\"none\" "
                        "stroke=\"#C83434\" stroke-width=\"0.05\" stroke-dasharray=\"0.3,0.15\"/>"),
            std::string::npos);
  // Four children: the pad, the line, the polygon and the rule area; the
  // back-side line is not among them.
  EXPECT_EQ(count(copper, "<line") + count(copper, "<path") + count(copper, "<g "), 4u);
  EXPECT_EQ(group(svg, "mask"),
            "<circle cx=\"3.000\" cy=\"3.000\" r=\"0.500\" fill=\"#c77dff\" fill-opacity=\"0.25\" "
            "stroke-opacity=\"0.8\"/>");
  const std::string apertures = group(svg, "paste-apertures");
  EXPECT_NE(apertures.find("<path d=\"M4.000,4.000 L5.000,4.000 L5.000,5.000 L4.000,5.000 Z\""),
            std::string::npos);
  // The 1 x 1 paste rectangle holds 2 x 2 dots.
  EXPECT_EQ(count(group(svg, "paste-dots"), "<circle"), 4u);
}

TEST(FrontViewTest, AdhesiveAndBoardEdgeInGroupsOfTheirOwn) {
  const std::string svg = render_full_svg(footprint(
      "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Mask\"))\n"
      "(fp_circle (center 0 0) (end 0.3 0) (stroke (width 0.1)) (fill none) (layer \"F.Adhes\"))\n"
      "(fp_line (start -3 2) (end 3 2) (stroke (width 0.05)) (layer \"Edge.Cuts\"))\n"
      "(fp_line (start -3 3) (end 3 3) (stroke (width 0.05)) (layer \"Dwgs.User\"))\n"));
  EXPECT_EQ(group(svg, "adhesive"),
            "<circle cx=\"0.000\" cy=\"0.000\" r=\"0.300\" fill=\"none\" stroke=\"#6f86ff\" "
            "stroke-width=\"0.100\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
            "fill-opacity=\"0.5\"/>");
  EXPECT_EQ(group(svg, "edge"),
            "<line x1=\"-3.000\" y1=\"2.000\" x2=\"3.000\" y2=\"2.000\" fill=\"none\" "
            "stroke=\"#e0c341\" stroke-width=\"0.050\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"/>");
  // Both come after the silkscreen and before the pad numbers; the user
  // layer is not drawn, so the view box ends at the edge.
  EXPECT_LT(svg.find("tovik-layer-silk"), svg.find("tovik-layer-adhesive"));
  EXPECT_LT(svg.find("tovik-layer-edge"), svg.find("tovik-layer-padnum"));
  EXPECT_NE(svg.find("viewBox=\"-4.000 -1.500 8.000 4.500\""), std::string::npos);
  // A footprint without them has neither group.
  EXPECT_EQ(render_full_svg(footprint("")).find("tovik-layer-edge"), std::string::npos);
}

TEST(FrontViewTest, BackSidePadsStayOutOfTheFrontView) {
  // A thermal-via variant: the exposed pad's copy on the back is larger.
  const std::string svg = render_full_svg(footprint(
      "(pad \"33\" smd rect (at 0 0) (size 2 2) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n"
      "(pad \"33\" smd rect (at 0 0) (size 2.5 2.5) (layers \"B.Cu\"))\n"));
  EXPECT_EQ(count(svg, "data-pad=\"33\""), 1u);
  EXPECT_EQ(count(group(svg, "padnum"), ">33<"), 1u);
  EXPECT_EQ(count(group(svg, "paste-apertures"), "<rect"), 1u);
  // The view box is that of the front pad alone.
  EXPECT_NE(svg.find("viewBox=\"-2.000 -2.000 4.000 4.000\""), std::string::npos);
}

TEST(FrontViewTest, PasteAndMaskOnlyPadsAreNoCopper) {
  const std::string svg = render_full_svg(footprint(
      "(pad \"1\" smd rect (at 0 0) (size 1 1) (layers \"F.Cu\" \"F.Mask\"))\n"
      "(pad \"1\" smd rect (at 0 0) (size 0.8 0.8) (layers \"F.Paste\"))\n"
      "(pad \"\" smd rect (at 3 0) (size 1 1) (layers \"F.Mask\"))\n"));
  // One copper pad and one label, not "1 1".
  EXPECT_EQ(count(svg, "data-pad="), 1u);
  EXPECT_EQ(count(group(svg, "padnum"), "<text"), 1u);
  EXPECT_EQ(group(svg, "paste-apertures"),
            "<rect x=\"-0.400\" y=\"-0.400\" width=\"0.800\" height=\"0.800\" rx=\"0.05\" "
            "transform=\"rotate(0.00 0.000 0.000)\" fill=\"none\" stroke=\"#8aa0b8\" "
            "stroke-width=\"0.03\" stroke-dasharray=\"0.12 0.08\" opacity=\"0.7\"/>");
  EXPECT_EQ(group(svg, "mask"),
            "<rect x=\"2.500\" y=\"-0.500\" width=\"1.000\" height=\"1.000\" fill=\"#c77dff\" "
            "fill-opacity=\"0.25\" stroke-opacity=\"0.8\"/>");
}

TEST(FrontViewTest, PasteFollowsTheExposedPadsOwnWindowsAndVias) {
  struct Case {
    const char* name;
    std::string body;
    size_t apertures, dots, vias;  // vias: invented via marks drawn
  };
  const std::string exposed =
      "(pad \"9\" smd rect (at 0 0) (size 3 3) (layers \"F.Cu\" \"F.Mask\"))\n";
  const Case cases[] = {
      // Nothing of its own: one aperture of the pad's size around the
      // invented 2 x 2 grid, whose keep-out leaves 12 of 36 dots.
      {"bare exposed pad", exposed, 1, 12, 4},
      // Four windows: they are the apertures, each filled with its 2 x 2
      // dots, and no grid is invented over them.
      {"own paste windows",
       exposed + "(pad \"\" smd rect (at -0.7 -0.7) (size 1 1) (layers \"F.Paste\"))\n"
                 "(pad \"\" smd rect (at 0.7 -0.7) (size 1 1) (layers \"F.Paste\"))\n"
                 "(pad \"\" smd rect (at -0.7 0.7) (size 1 1) (layers \"F.Paste\"))\n"
                 "(pad \"\" smd rect (at 0.7 0.7) (size 1 1) (layers \"F.Paste\"))\n",
       4, 16, 0},
      // Its own via at the centre: no grid; the pad prints paste itself
      // and the dots keep off the via's hole only (drill 0.3: dots closer
      // than 0.3 to the centre go, the four nearest at 0.318 stay).
      {"own via",
       "(pad \"9\" smd rect (at 0 0) (size 3 3) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n"
       "(pad \"9\" thru_hole circle (at 0 0) (size 0.6 0.6) (drill 0.3) (layers \"*.Cu\"))\n",
       1, 36, 0},
  };
  for (const Case& c : cases) {
    const std::string text = footprint(c.body);
    const std::string svg = render_full_svg(text);
    EXPECT_EQ(count(group(svg, "paste-apertures"), "<rect"), c.apertures) << c.name;
    EXPECT_EQ(count(group(svg, "paste-dots"), "<circle"), c.dots) << c.name;
    EXPECT_EQ(count(group(svg, "heatsink"), "r=\"0.30\""), c.vias) << c.name;
    // The counts the pages show agree with the drawing.
    PastePlan plan = plan_paste(normalize_kicad_text(text));
    EXPECT_EQ(plan.apertures.size(), c.apertures) << c.name;
    EXPECT_EQ(render_paste_overlay(plan).dot_count, c.dots) << c.name;
  }
}

TEST(FrontViewTest, KiCad5TrapezoidWithBlankBeforeParenthesis) {
  const std::string svg = render_full_svg(
      "(module D (layer F.Cu)\n"
      "  (pad 1 smd trapezoid (at 0 0) (size 2 2) (rect_delta 0.6 0 ) (layers F.Cu F.Paste F.Mask))\n"
      ")\n");
  EXPECT_NE(group(svg, "copper").find("<path d=\"M-1.000,-1.300 L1.000,-0.700 L1.000,0.700 "
                                      "L-1.000,1.300 Z\""),
            std::string::npos);
}

}  // namespace
