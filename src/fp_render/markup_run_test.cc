#include "fp_render/markup_run.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

// A run appends exactly what the pieces appended one by one would, in
// order, whatever their length: short pieces, numbers of every size, and
// pieces longer than the run's room.
TEST(MarkupRun, AppendsWhatThePiecesWould) {
  const std::string long_text(3000, 'x');
  const double numbers[] = {0, -0.0, 1.2345, -1e9, 5e12, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::quiet_NaN()};
  for (int repeat : {1, 4, 40}) {
    std::string want = "<svg>", got = "<svg>";
    {
      MarkupRun run(got);
      for (int i = 0; i < repeat; ++i) {
        for (double v : numbers) {
          want += "<line";
          append_mm_attr(want, "x1", v);
          want += ' ';
          append_mm(want, v);
          want += '/';
          run << "<line";
          run.mm_attr("x1", v) << ' ';
          run.mm(v) << '/';
        }
        want += long_text;
        run << long_text;
      }
    }
    EXPECT_EQ(got, want) << repeat;
  }
}

TEST(MarkupRun, FlushHandsOverWhatItHolds) {
  std::string out;
  MarkupRun run(out);
  run << "<g" << '>';
  EXPECT_EQ(out, "");
  run.flush();
  EXPECT_EQ(out, "<g>");
  run.flush();
  EXPECT_EQ(out, "<g>");
}

}  // namespace
