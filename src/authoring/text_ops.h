// Reading and editing the reference and value texts of any `.kicad_mod` text,
// and its extent, with a fixed set of regular expressions. These work on
// footprints from any source, not only on those this program wrote; the live
// app server uses them to show and move the texts.
//
// Every operation is a pure function that never fails: what it cannot read it
// skips or reads as 0, and an edit that finds nothing, or is asked for a
// position or size that the checks below refuse, returns the text unchanged.
// Each runs in time linear in the length of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "authoring/kicad_writer.h"
#include "base/error.h"
#include "base/json.h"

enum class TextKind { kReference, kValue };

// "reference" or "value", the word that follows `(fp_text`.
std::string_view text_kind_word(TextKind kind);

// What a footprint says about one of its texts.
struct TextInfo {
  double x = 0;
  double y = 0;
  double size = 1;
  bool hidden = false;
  double angle = 0;  // degrees, counter-clockwise as KiCad writes it

  bool operator==(const TextInfo&) const = default;
};

// The extent of every `(at X Y) (size W H)` element (pads and the like) and
// every `(start X1 Y1) (end X2 Y2)` element (lines, rectangles), on all layers;
// the fixed box (-2, -2, 2, 2) when there is none. Circles, arcs, polygons and
// texts do not count.
BoundingBox footprint_bounding_box(std::string_view kicad_mod);

// The first text entry of the kind: its position (0 for a number that does
// not read), its rotation (0 when none is written), its size (1 when it has
// none) and whether the word " hide" stands in the entry. Nothing when the footprint has no entry of that kind.
std::optional<TextInfo> text_info(std::string_view kicad_mod, TextKind kind);

// {"reference": ..., "value": ...}, each {"hidden", "size", "x", "y"} or null.
Json texts_info(std::string_view kicad_mod);

// How far from the origin a text may be moved, on either axis, in mm: far
// beyond any footprint, and near enough that every position is a short number.
inline constexpr double kMaxTextCoordinate = 10000;

// The largest text size, in mm.
inline constexpr double kMaxTextSize = 1000;

// OK when both coordinates are finite and within kMaxTextCoordinate; else
// the error names the coordinate ("x must be a number from -10000 to 10000 mm").
Status check_text_position(double x, double y);

// OK when `size` rounded to hundredths is above 0 and at most kMaxTextSize.
Status check_text_size(double size);

// Both editors change only what text_info reads, and nothing when it reads no
// entry of the kind: what they write is what it reads back.

// Moves the first entry of the kind to (x, y): only the two numbers in its
// `(at ...)` change; a rotation and anything else there stay. Numbers are
// written in shortest form. REQUIRES check_text_position(x, y) for an edit.
std::string set_text_position(std::string_view kicad_mod, TextKind kind, double x, double y);

// Sets the first entry's font size to `size` and its thickness to 0.15 ×
// `size`, both rounded to hundredths; an entry whose size is not written as
// `(size W H)` with a thickness after it stays as it is. REQUIRES check_text_size(size) for an
// edit.
std::string set_text_size(std::string_view kicad_mod, TextKind kind, double size);
