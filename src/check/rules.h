// The library conventions that can be checked from a footprint file alone,
// as one table: each rule has an id, a severity, a one-line explanation and
// the function that looks for breaches of it.
#pragma once

#include <string_view>
#include <vector>

#include "check/finding.h"
#include "check/footprint_model.h"

// What every rule may look at: the footprint and the copper outline of each
// of its pads, worked out once.
struct CheckContext {
  explicit CheckContext(const CheckFootprint& footprint);
  const CheckFootprint& fp;
  std::vector<std::vector<Shape>> pad_shapes;  // one list per pad, in pad order
  std::vector<Box> pad_boxes;
  // Whether pad i has copper and a mask opening on the front (side "F") or
  // the back ("B"): exposed copper, which silkscreen must keep clear of.
  bool exposed(size_t pad, std::string_view side) const { return (side == "F" ? front_ : back_)[pad]; }

 private:
  std::vector<bool> front_, back_;
};

struct Rule {
  const char* id;
  Severity severity;
  const char* explanation;
  void (*check)(const CheckContext& context, std::vector<Finding>& out);
};

// Every rule, in the order their findings are listed.
const std::vector<Rule>& check_rules();

// The findings of every rule on `text`, rule by rule in table order, each
// rule's in file order. Never fails; text that is no footprint gives one
// finding that says so.
std::vector<Finding> check_footprint_text(std::string_view text);
