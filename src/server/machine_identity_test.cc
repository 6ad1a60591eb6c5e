#include "server/machine_identity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(MachineIdentityTest, RandomHexIsFreshLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    Result<std::string> hex = random_hex(16);
    ASSERT_TRUE(hex.ok()) << hex.error().message();
    EXPECT_EQ(hex->size(), 32u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos) << *hex;
    seen.insert(*hex);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
