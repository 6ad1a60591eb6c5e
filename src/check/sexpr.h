// A small S-expression reader for footprint files: one pass over the text
// builds a tree of lists and atoms whose texts are views into the input.
// The checks need every attribute of every element (stroke widths, layer
// lists, text sizes, the footprint's attributes), which a reader that looks
// for known keywords only would not give them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct SexprNode {
  // An atom's text without its quotes (escapes are kept as written); a
  // list's text is its first atom, the keyword, or empty.
  std::string_view text;
  uint32_t offset = 0;       // where the node starts in the input
  uint32_t end = 0;          // one past its last character
  uint32_t line = 1;         // the 1-based line it starts on
  int32_t first_child = -1;  // lists only
  int32_t next = -1;         // next sibling
  bool is_list = false;
};

// The tree of one text. Node 0 is a list holding the top-level nodes.
// Unbalanced input does not fail: an unclosed list ends with the text and a
// stray ")" is skipped. Nesting is bounded: the atoms of lists deeper than
// 64 levels land in the 64th, so no input makes the tree deep enough to
// exhaust a recursive reader's stack; time and memory are linear in the
// length of the text.
class Sexpr {
 public:
  explicit Sexpr(std::string_view text);

  const SexprNode& node(int index) const { return nodes_[index]; }
  int root() const { return 0; }

  // The children of list `index`, in order.
  std::vector<int> children(int index) const;
  // The first child list of `index` whose keyword is `keyword`, or -1.
  int find(int index, std::string_view keyword) const;
  // The n-th atom after a list's keyword (n = 0 is the first argument), or
  // empty when there is none.
  std::string_view arg(int index, int n) const;
  // The n-th argument read as a number; `fallback` when absent or unreadable.
  double number(int index, int n, double fallback = 0) const;
  // Whether `index` holds the bare atom `word` among its arguments.
  bool has_atom(int index, std::string_view word) const;

  // The input text of node `index`, a list's parentheses included.
  std::string_view source(int index) const;

  // The 1-based line of the input on which node `index` starts.
  int line_of(int index) const;

 private:
  std::string_view text_;
  std::vector<SexprNode> nodes_;
};
