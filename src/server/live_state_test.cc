#include "server/live_state.h"

#include <gtest/gtest.h>

#include <string>

#include "server/session.h"

namespace {

TEST(SlotTest, VersionCountsChangesOnly) {
  Slot<int> slot;
  EXPECT_EQ(slot.version(), 0u);
  slot.set(1);
  EXPECT_EQ(slot.version(), 1u);
  EXPECT_EQ(slot.with([](const int& v) { return v; }), 1);
  EXPECT_EQ(slot.get(), 1);
  EXPECT_EQ(slot.read_versioned([](const int& v, uint64_t version) { return v + static_cast<int>(version); }), 2);
  EXPECT_EQ(slot.version(), 1u);
  slot.with([](int& v) { v = 5; });
  EXPECT_EQ(slot.version(), 2u);
}

constexpr char kFootprint[] =
    R"j({"kicadMod":"(footprint \"A\" (fp_text reference \"R\" (at 0 1)) (fp_text value \"A\" (at 0 2)))"})j";
constexpr char kMove[] = R"({"reference":{"x":1,"y":2},"value":{"x":3,"y":4}})";

// The version text a page polls: it moves with every route that changes what
// the state document shows, and stays put for those that only read.
TEST(StateVersionTest, MovesWithTheSession) {
  struct Step {
    const char* what;
    Reply (*run)();
    bool changes;
  };
  const Step steps[] = {
      {"load", [] { return load_session(kFootprint); }, true},
      {"state", [] { return state_reply(); }, false},
      {"text", [] { return move_texts(kMove); }, true},
      {"state again", [] { return state_reply(); }, false},
      {"save refused", [] { return save_session(); }, false},
      {"load again", [] { return load_session(kFootprint); }, true},
  };
  std::string before = state_version_text();
  for (const Step& step : steps) {
    step.run();
    std::string after = state_version_text();
    EXPECT_EQ(after != before, step.changes) << step.what << ": " << before << " -> " << after;
    before = after;
  }
  EXPECT_TRUE(before.starts_with("{\"version\":\"")) << before;
}

}  // namespace
