// Regions as merged polygons, to measure and compare them: every piece is
// turned into polygons (arcs into chords within a tolerance) and the pieces
// are united.
#pragma once

// Boost.Geometry's envelope code trips GCC's uninitialised-use guess.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#pragma GCC diagnostic pop

#include "outline.h"

using ShapePoint = boost::geometry::model::d2::point_xy<double>;
using Shape = boost::geometry::model::multi_polygon<boost::geometry::model::polygon<ShapePoint>>;

// Chords stay this close (0.1 µm) to the arcs they replace.
inline constexpr double kChordTolerance = 1e-4;

Shape merge(const Region& region, double tolerance = kChordTolerance);
Shape unite(const Shape& a, const Shape& b);
Shape intersect(const Shape& a, const Shape& b);
// The area in one shape and not the other, either way.
Shape symmetric_difference(const Shape& a, const Shape& b);
double area(const Shape& shape);
// The length of every ring.
double perimeter(const Shape& shape);

// The radius of the largest circle around `q` inside the region; 0 when `q`
// lies outside.
double inradius(const Region& region, Point q);
