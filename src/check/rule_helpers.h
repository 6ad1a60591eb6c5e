// Pieces the rule functions share: building a finding with its place, and
// the questions many rules ask of pads and layers.
#pragma once

#include <string>
#include <string_view>

#include "check/rules.h"

// A finding of `rule` (its severity from the table) about a graphic, pad or text.
Finding finding_at(std::string_view rule, std::string element, int line, GeoPoint at, Box area);
Finding graphic_finding(std::string_view rule, const CheckGraphic& graphic);
Finding pad_finding(std::string_view rule, const CheckContext& context, size_t pad);
Finding text_finding(std::string_view rule, const CheckText& text);
// A finding about the footprint as a whole, placed at the centre of its pads.
Finding footprint_finding(std::string_view rule, const CheckContext& context);

bool has_copper(const CheckPad& pad);

// The box of every graphic on `layer`, strokes included; empty when none.
Box layer_box(const CheckFootprint& fp, std::string_view layer);

// The footprint's name, description and tags in lower case, for the rules
// whose limits depend on the kind of part.
std::string lower_keywords(const CheckFootprint& fp);

// The `(pad …)` numbers 1 and A1 name pin 1; the index of the first pad
// so named, or -1.
int pin1_index(const CheckFootprint& fp);

// Reports every stroked graphic on layer `a` or `b` whose width is outside
// [low, high]. Filled areas with thinner outlines are left alone: the fill
// gives them their width.
void check_widths(const CheckContext& c, std::vector<Finding>& out, std::string_view rule, std::string_view a,
                  std::string_view b, double low, double high, const char* wants);

// Reports the footprint when nothing is drawn on layer `a` or `b`. Footprints
// without pads (logos, scales in silkscreen) are artwork, not components,
// and pass.
void check_drawn_on(const CheckContext& c, std::vector<Finding>& out, std::string_view rule, std::string_view a,
                    std::string_view b, const char* found, const char* wants);

// The rule functions of the table, by the file that holds them.
// silk_rules.cc
void check_silk_width(const CheckContext& c, std::vector<Finding>& out);
void check_silk_clearance(const CheckContext& c, std::vector<Finding>& out);
void check_pin1_marker(const CheckContext& c, std::vector<Finding>& out);
// text_rules.cc
void check_reference_layer(const CheckContext& c, std::vector<Finding>& out);
void check_reference_size(const CheckContext& c, std::vector<Finding>& out);
void check_value_layer(const CheckContext& c, std::vector<Finding>& out);
void check_value_size(const CheckContext& c, std::vector<Finding>& out);
void check_fab_reference(const CheckContext& c, std::vector<Finding>& out);
void check_silk_text_over_pad(const CheckContext& c, std::vector<Finding>& out);
// outline_rules.cc
void check_fab_outline(const CheckContext& c, std::vector<Finding>& out);
void check_fab_width(const CheckContext& c, std::vector<Finding>& out);
void check_courtyard_present(const CheckContext& c, std::vector<Finding>& out);
void check_courtyard_width(const CheckContext& c, std::vector<Finding>& out);
void check_courtyard_clearance(const CheckContext& c, std::vector<Finding>& out);
void check_courtyard_grid(const CheckContext& c, std::vector<Finding>& out);
// pad_rules.cc
void check_smd_pad_layers(const CheckContext& c, std::vector<Finding>& out);
void check_tht_pad_layers(const CheckContext& c, std::vector<Finding>& out);
void check_annular_ring(const CheckContext& c, std::vector<Finding>& out);
void check_drill_size(const CheckContext& c, std::vector<Finding>& out);
void check_attr_type(const CheckContext& c, std::vector<Finding>& out);
void check_duplicate_numbers(const CheckContext& c, std::vector<Finding>& out);
