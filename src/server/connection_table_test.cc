#include "server/connection_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr bool kLoopback = true;
constexpr bool kRemote = false;

uint64_t admitted(ConnectionTable& table, const std::string& peer, bool loopback) {
  ConnectionTable::Admission admission = table.admit(peer, loopback);
  EXPECT_TRUE(admission.id) << peer;
  EXPECT_FALSE(admission.displaced) << peer;
  return admission.id.value_or(0);
}

TEST(ConnectionTableTest, NewcomerDisplacesTheLongestWaiting) {
  ConnectionTable table({3, 3});
  uint64_t a = admitted(table, "127.0.0.1", kLoopback);
  uint64_t b = admitted(table, "127.0.0.1", kLoopback);
  uint64_t c = admitted(table, "127.0.0.1", kLoopback);
  table.waiting(a);  // a's client sent something: b has now waited longest
  ConnectionTable::Admission d = table.admit("127.0.0.1", kLoopback);
  ASSERT_TRUE(d.id);
  EXPECT_EQ(d.displaced, b);
  EXPECT_EQ(table.size(), 3u);
  table.forget(b);  // the displaced connection closing later changes nothing
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table.admit("127.0.0.1", kLoopback).displaced, c);
}

TEST(ConnectionTableTest, ConnectionsBeingAnsweredStay) {
  ConnectionTable table({2, 2});
  uint64_t a = admitted(table, "127.0.0.1", kLoopback);
  uint64_t b = admitted(table, "127.0.0.1", kLoopback);
  table.busy(a);
  EXPECT_EQ(table.admit("127.0.0.1", kLoopback).displaced, b);
  table.busy(a);
  ConnectionTable::Admission full = table.admit("127.0.0.1", kLoopback);
  ASSERT_TRUE(full.id);
  table.busy(*full.id);
  ConnectionTable::Admission refused = table.admit("127.0.0.1", kLoopback);
  EXPECT_FALSE(refused.id);
  EXPECT_FALSE(refused.displaced);
  table.waiting(a);
  EXPECT_EQ(table.admit("127.0.0.1", kLoopback).displaced, a);
}

TEST(ConnectionTableTest, RemotePeersGiveWayToLoopback) {
  ConnectionTable table({3, 3});
  uint64_t local = admitted(table, "127.0.0.1", kLoopback);
  uint64_t remote1 = admitted(table, "10.0.0.7", kRemote);
  uint64_t remote2 = admitted(table, "10.0.0.8", kRemote);
  // A remote connection goes first, though the loopback one waited longer...
  EXPECT_EQ(table.admit("127.0.0.1", kLoopback).displaced, remote1);
  ConnectionTable::Admission remote3 = table.admit("10.0.0.9", kRemote);
  EXPECT_EQ(remote3.displaced, remote2);
  // ...and a remote newcomer never takes a loopback connection's place.
  table.busy(*remote3.id);
  ConnectionTable::Admission refused = table.admit("10.0.0.10", kRemote);
  EXPECT_FALSE(refused.id);
  EXPECT_FALSE(refused.displaced);
  EXPECT_EQ(table.admit("127.0.0.1", kLoopback).displaced, local);
}

TEST(ConnectionTableTest, OneRemotePeerHasItsOwnLimit) {
  ConnectionTable table({10, 2});
  uint64_t a = admitted(table, "10.0.0.7", kRemote);
  admitted(table, "10.0.0.7", kRemote);
  EXPECT_FALSE(table.admit("10.0.0.7", kRemote).id);
  admitted(table, "10.0.0.8", kRemote);
  for (int i = 0; i < 5; ++i) admitted(table, "127.0.0.1", kLoopback);  // no limit per loopback peer
  table.forget(a);
  admitted(table, "10.0.0.7", kRemote);
  EXPECT_EQ(table.size(), 8u);
}

}  // namespace
