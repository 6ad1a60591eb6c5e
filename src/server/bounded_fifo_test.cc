#include "server/bounded_fifo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Text {
  std::string text;
  size_t bytes() const { return text.size(); }
};

std::vector<std::string> texts(const BoundedFifo<Text>& fifo) {
  std::vector<std::string> out;
  for (const Text& t : fifo.items()) out.push_back(t.text);
  return out;
}

TEST(BoundedFifoTest, DropsTheOldestBeyondEitherBound) {
  struct Case {
    std::vector<const char*> pushed;
    std::vector<std::string> kept;
  } cases[] = {
      {{"a", "b", "c"}, {"a", "b", "c"}},
      {{"a", "b", "c", "d"}, {"b", "c", "d"}},        // count
      {{"aaaa", "bbbb", "cc"}, {"bbbb", "cc"}},         // bytes
      {{"aaaaaaaa", "b"}, {"b"}},                      // bytes, the newest alone fits
      {{"a", "bbbbbbbbb"}, {"a"}},                     // too large alone: not kept, drops nothing
      {{"", "", "", ""}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    BoundedFifo<Text> fifo(3, 8);
    for (const char* text : c.pushed) fifo.push({text});
    EXPECT_EQ(texts(fifo), c.kept) << testing::PrintToString(c.kept);
  }
}

TEST(BoundedFifoTest, RemovalGivesBackTheBytes) {
  BoundedFifo<Text> fifo(10, 8);
  for (const char* text : {"aaa", "bbb", "cc"}) fifo.push({text});
  fifo.erase_if([](const Text& t) { return t.text == "bbb"; });
  fifo.push({"ddd"});
  EXPECT_EQ(texts(fifo), (std::vector<std::string>{"aaa", "cc", "ddd"}));
  EXPECT_EQ(fifo.pop_front()->text, "aaa");
  fifo.push({"eee"});
  EXPECT_EQ(texts(fifo), (std::vector<std::string>{"cc", "ddd", "eee"}));
  fifo.clear();
  EXPECT_FALSE(fifo.pop_front());
  fifo.push({"eeeeeeee"});
  EXPECT_EQ(texts(fifo), (std::vector<std::string>{"eeeeeeee"}));
}

}  // namespace
