// A direct matcher for the plain patterns that read footprint attributes,
// such as `\(at\s+(-?[\d.]+)\s+(-?[\d.]+)(?:\s+(-?[\d.]+))?\)`, on ASCII
// text. Such a pattern is a sequence of characters and classes, repeated
// greedily, with capture groups and optional groups; and each repeated part
// can never start what follows it (`[\d.]+` is followed by `\s` or `\)`).
// Then the greedy match never needs to give anything back, and one pass
// from the start without backtracking finds exactly the match that a
// Perl-style engine finds: a few nanoseconds per attribute, where setting up
// a general engine costs a hundred or more.
//
// Patterns outside that form (alternation, anchors, lazy or counted
// repetition, repeated groups, a repeated part that could start what
// follows) have no SimplePattern; TextPattern then uses RE2 alone.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

class SimplePattern {
 public:
  // The program for `perl` (the syntax of TextPattern, classes taken in
  // their ASCII sense), or nullptr when the pattern is not of the plain form.
  static std::unique_ptr<SimplePattern> compile(std::string_view perl);

  // Matches at exactly `at` in `text`, which must be ASCII. Fills `groups`
  // as RE2 does (the whole match in groups[0], a null data pointer for a
  // group that took no part or that the pattern does not have). Time linear
  // in the length of the match attempt.
  //
  // `known` bytes at `at` may be given as already compared: they must be
  // the first bytes of leading_literal().
  bool match_at(std::string_view text, size_t at, re2::StringPiece* groups, int ngroups,
                size_t known = 0) const;

  // The literal every match starts with, as the matcher compares it first;
  // empty when the pattern starts otherwise.
  std::string_view leading_literal() const;

  struct Node {
    // kLiteral is a run of single characters, each exactly once, that the
    // compiler joins after the form is checked: compared in one loop.
    enum class Kind { kChars, kGroup, kLiteral } kind = Kind::kChars;
    std::bitset<256> chars;  // kChars: the members
    std::string literal;     // kLiteral
    bool optional = false;   // `?` or `*`
    bool repeated = false;   // `+` or `*`
    int capture = 0;         // kGroup: the group's number, 0 for (?:…)
    std::vector<Node> body;  // kGroup
  };

 private:
  // One instruction of the matcher: the nodes laid out flat, each group as
  // an opening and a closing step and an optional group between a try and
  // its end, so that a match is one loop over the steps without recursion.
  struct Step {
    enum class Op : uint8_t { kLiteral, kChars, kOpen, kClose, kTry, kEndTry } op = Op::kChars;
    bool optional = false;  // kChars
    bool repeated = false;  // kChars
    uint8_t table = 0;      // kChars: index into tables_
    int capture = 0;        // kOpen, kClose; kTry: the first capture inside
    int captures_end = 0;   // kTry: one past the last capture inside
    size_t resume = 0;      // kTry: the step after its kEndTry
    std::string literal;    // kLiteral
  };
  // A table per distinct class: a byte test is one load.
  using Table = std::array<bool, 256>;

  // Optional groups nested deeper than this leave the pattern to RE2.
  static constexpr int kMaxTries = 8;

  SimplePattern() = default;
  // Appends the steps of `nodes`, inside `depth` optional groups.
  void lay_out(const std::vector<Node>& nodes, int depth);
  uint8_t table_of(const std::bitset<256>& chars);

  std::vector<Step> steps_;
  std::vector<Table> tables_;
  int max_depth_ = 0;  // the deepest nesting of optional groups
};
