#include "check/geometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

GeoPad pad(const char* shape, double x, double y, double w, double h, double rotation = 0) {
  GeoPad p;
  p.number = "1";
  p.kind = "smd";
  p.shape = shape;
  p.x = x, p.y = y, p.width = w, p.height = h, p.rotation = rotation;
  return p;
}

Shape line(GeoPoint a, GeoPoint b, double width) { return {{a, b}, false, false, width / 2}; }

TEST(Geometry, GapsBetweenPadsAndStrokes) {
  struct Case {
    const char* what;
    GeoPad pad;
    Shape stroke;
    double gap;
  } cases[] = {
      {"rect, line above", pad("rect", 0, 0, 2, 1), line({-1, -1}, {1, -1}, 0.2), 0.4},
      {"rect, line across", pad("rect", 0, 0, 2, 1), line({-2, 0}, {2, 0}, 0.1), 0},
      {"circle, line right", pad("circle", 0, 0, 1, 1), line({1, -1}, {1, 1}, 0), 0.5},
      {"oval, beyond its round end", pad("oval", 0, 0, 2, 1), line({2, -1}, {2, 1}, 0), 1},
      {"roundrect corner is round", pad("roundrect", 0, 0, 2, 2), line({2, 2}, {2, 2}, 0),
       std::hypot(1.5, 1.5) - 0.5},
      {"turned a quarter", pad("rect", 0, 0, 4, 1, 90), line({-1, -3}, {1, -3}, 0), 1},
      {"line inside a filled pad", pad("rect", 0, 0, 4, 4), line({-0.5, 0}, {0.5, 0}, 0), 0},
  };
  for (const Case& c : cases) {
    std::vector<Shape> shapes = pad_shapes(c.pad);
    ASSERT_EQ(shapes.size(), 1u) << c.what;
    EXPECT_NEAR(distance(shapes[0], c.stroke), c.gap, 1e-9) << c.what;
  }
}

TEST(Geometry, RingOutlineIsHollow) {
  CheckGraphic ring;
  ring.kind = "fp_circle";
  ring.points = {{0, 0}};
  ring.radius = 3;
  ring.width = 0.2;
  Shape dot{{{0, 0}}, false, true, 0.5};
  EXPECT_NEAR(distance(graphic_shape(ring), dot), 3 - 0.1 - 0.5, 0.01);
  ring.filled = true;
  EXPECT_EQ(distance(graphic_shape(ring), dot), 0);
}

}  // namespace
