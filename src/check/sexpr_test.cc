#include "check/sexpr.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(Sexpr, ReadsListsAtomsQuotedTextsAndLines) {
  Sexpr tree("(footprint \"R 1\"\n  (at 1.5 -2)\n  (layers \"F.Cu\" F.Mask))");
  int fp = tree.node(tree.root()).first_child;
  EXPECT_EQ(tree.node(fp).text, "footprint");
  EXPECT_EQ(tree.arg(fp, 0), "R 1");
  int at = tree.find(fp, "at");
  EXPECT_EQ(tree.number(at, 0), 1.5);
  EXPECT_EQ(tree.number(at, 1), -2);
  EXPECT_EQ(tree.number(at, 2, 7), 7);
  EXPECT_EQ(tree.line_of(at), 2);
  int layers = tree.find(fp, "layers");
  EXPECT_EQ(tree.arg(layers, 1), "F.Mask");
  EXPECT_EQ(tree.source(at), "(at 1.5 -2)");
  EXPECT_EQ(tree.find(fp, "size"), -1);
}

// A graphic without (stroke ...) asks for the width under an absent list;
// a fuzzer found the lookup reading before the node array.
TEST(Sexpr, LookupsUnderAnAbsentListFindNothing) {
  Sexpr tree("(fp_line (start 0 0) (end 1 0) (layer F.SilkS))");
  int line = tree.node(tree.root()).first_child;
  int stroke = tree.find(line, "stroke");
  EXPECT_EQ(stroke, -1);
  EXPECT_EQ(tree.find(stroke, "width"), -1);
}

TEST(Sexpr, NumbersThatDoNotReadFallBack) {
  Sexpr tree("(at 1e400 nan 1.2.3 inf)");
  int at = tree.node(tree.root()).first_child;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tree.number(at, i, -1), -1) << i;
}

TEST(Sexpr, UnbalancedAndDeepInputStaysBounded) {
  // A million open lists, then closers: the tree stays 64 deep, and the
  // closers of the skipped lists do not close the ones kept.
  std::string deep = std::string(1'000'000, '(') + "x" + std::string(1'000'000, ')') + " (after 1)";
  Sexpr tree(deep);
  int depth = 0;
  for (int n = tree.node(tree.root()).first_child; n >= 0 && tree.node(n).is_list; n = tree.node(n).first_child)
    ++depth;
  EXPECT_EQ(depth, 63);
  EXPECT_GE(tree.find(tree.root(), "after"), 0);
  Sexpr unclosed("(footprint \"x\" (pad \"1\"");
  int fp = unclosed.node(unclosed.root()).first_child;
  EXPECT_EQ(unclosed.arg(unclosed.find(fp, "pad"), 0), "1");
  Sexpr stray(")) (a b) \"unterminated");
  EXPECT_EQ(stray.arg(stray.find(stray.root(), "a"), 0), "b");
}

}  // namespace
