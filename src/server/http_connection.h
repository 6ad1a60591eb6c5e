// One client connection of the live server: reads its requests, checks each
// on its header (access rules, size), reads the body within its deadline,
// hands the request to the serving thread and writes the reply. Connections
// wait for their reply without blocking anyone else.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>

#include "server/access_rules.h"
#include "server/connection_table.h"
#include "server/job_queue.h"

class Connection;

// What every connection of one server shares. Connections hold it, so it
// lives until the last of them is gone.
struct ServerShared : std::enable_shared_from_this<ServerShared> {
  ServerShared(AccessPolicy access, ConnectionTable::Limits limits) : access(std::move(access)), table(limits) {}

  const AccessPolicy access;
  JobQueue jobs;
  ReplyCounter replies;
  ConnectionTable table;

  // Starts serving `socket`, or closes it when the table refuses it;
  // closes the connection that the newcomer displaces. `trusted`: the peer
  // is on the loopback interface and needs no token.
  void open(boost::asio::ip::tcp::socket socket, const std::string& peer, bool trusted);
  // Called by a connection when it ends.
  void closed(uint64_t id);

 private:
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::weak_ptr<Connection>> open_;
};
