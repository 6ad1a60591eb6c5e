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

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/access_rules.h"
#include "server/connection_table.h"
#include "server/job_queue.h"

class Connection;

// The server's sockets, timers and streams run on one network thread, with
// the io_context's own executor named as their executor type. No strand and
// no type-erased executor: the network library allocates when it wraps a
// strand in the erased type or hands a strand on to its next handler, at
// places where it cannot let an allocation failure out (it ends the
// process), and a server that runs out of memory must go on serving.
using ServerExecutor = boost::asio::io_context::executor_type;
using ServerSocket = boost::asio::ip::tcp::socket::rebind_executor<ServerExecutor>::other;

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
  void open(ServerSocket socket, const std::string& peer, bool trusted);
  // Called by a connection when it ends.
  void closed(uint64_t id);

 private:
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::weak_ptr<Connection>> open_;
};
