// Which client connections the live server keeps open. The number is bounded
// (below the process's descriptor limit), so that a crowd of slow or idle
// clients cannot take every descriptor and lock the page out; a newcomer
// takes the place of the connection that has waited longest for its client,
// and a peer on another machine never takes the place of a loopback one.
// Connections whose request is being answered are never displaced.
// Thread-safe. A member that throws (std::bad_alloc) leaves the table as
// consistent as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class ConnectionTable {
 public:
  struct Limits {
    size_t total;            // connections open at once
    size_t per_remote_peer;  // of them, from one address that is not loopback
  };

  struct Admission {
    std::optional<uint64_t> id;       // nullopt: refused, close the newcomer
    std::optional<uint64_t> displaced;  // close this one to make room
  };

  explicit ConnectionTable(Limits limits) : limits_(limits) {}

  // Admits a new connection from `peer` (its address). The newcomer counts
  // as waiting for its client. A displaced connection is forgotten here.
  Admission admit(const std::string& peer, bool loopback);

  // The connection's request went to be answered: it may not be displaced
  // until `waiting` is called again.
  void busy(uint64_t id);
  // The connection waits for its client again (reads, or writes a reply);
  // it counts as the newest.
  void waiting(uint64_t id);
  // The connection has closed. Unknown ids (displaced ones) are ignored.
  void forget(uint64_t id);

  size_t size() const;

 private:
  struct Entry {
    std::string peer;
    bool loopback;
    bool busy = false;
    std::list<uint64_t>::iterator position;  // in its waiting list when not busy
  };

  std::list<uint64_t>& waiting_list(bool loopback) { return loopback ? loopback_waiting_ : remote_waiting_; }
  std::optional<uint64_t> choose_displaced(bool newcomer_loopback) const;
  void erase(uint64_t id);

  const Limits limits_;
  mutable std::mutex mutex_;
  uint64_t next_id_ = 1;
  std::unordered_map<uint64_t, Entry> entries_;
  std::unordered_map<std::string, size_t> remote_counts_;
  // Waiting connections, longest waiting first.
  std::list<uint64_t> remote_waiting_;
  std::list<uint64_t> loopback_waiting_;
};
