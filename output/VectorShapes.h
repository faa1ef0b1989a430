#pragma once

// Small pieces the vector writers share: the valid pairs of a dash pattern and the closing of a
// chained outline.

#include <cstddef>
#include <utility>
#include <vector>

struct PatternPolyline;

// The leading (dash, gap) pairs of a six-value pattern in millimetres, up to the first pair of
// which either value is 0 or less.
std::vector<std::pair<double, double>> dashPairs(const double* dashes);

// How many points of the polyline a writer emits and whether it closes the path: a polyline of
// three or more points whose ends lie closer than 1e-6 mm is closed and its last point dropped.
struct PolylineOutline {
    std::size_t count = 0;
    bool closed = false;
};
PolylineOutline outlineOf(const PatternPolyline& polyline);
