#include "server/connection_table.h"

ConnectionTable::Admission ConnectionTable::admit(const std::string& peer, bool loopback) {
  std::lock_guard lock(mutex_);
  if (!loopback) {
    auto count = remote_counts_.find(peer);
    if (count != remote_counts_.end() && count->second >= limits_.per_remote_peer) return {};
  }
  Admission admission;
  if (entries_.size() >= limits_.total) {
    admission.displaced = choose_displaced(loopback);
    if (!admission.displaced) return {};
    erase(*admission.displaced);
  }
  // Each step that allocates is undone when a later one fails, so that an
  // allocation failure leaves the table as it was (less the displaced one).
  uint64_t id = next_id_;
  std::list<uint64_t>& list = waiting_list(loopback);
  auto position = list.insert(list.end(), id);
  try {
    entries_.emplace(id, Entry{peer, loopback, false, position});
    if (!loopback) ++remote_counts_[peer];
  } catch (...) {
    entries_.erase(id);
    list.erase(position);
    throw;
  }
  ++next_id_;
  admission.id = id;
  return admission;
}

void ConnectionTable::busy(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.busy) return;
  waiting_list(it->second.loopback).erase(it->second.position);
  it->second.busy = true;
}

void ConnectionTable::waiting(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  std::list<uint64_t>& list = waiting_list(it->second.loopback);
  // Inserted before the old place is erased: a failed insert changes nothing.
  auto position = list.insert(list.end(), id);
  if (!it->second.busy) list.erase(it->second.position);
  it->second.position = position;
  it->second.busy = false;
}

void ConnectionTable::forget(uint64_t id) {
  std::lock_guard lock(mutex_);
  erase(id);
}

size_t ConnectionTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Another machine's connection goes first; a loopback one only to make room
// for a loopback newcomer.
std::optional<uint64_t> ConnectionTable::choose_displaced(bool newcomer_loopback) const {
  if (!remote_waiting_.empty()) return remote_waiting_.front();
  if (newcomer_loopback && !loopback_waiting_.empty()) return loopback_waiting_.front();
  return std::nullopt;
}

void ConnectionTable::erase(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  if (!entry.busy) waiting_list(entry.loopback).erase(entry.position);
  if (!entry.loopback) {
    auto count = remote_counts_.find(entry.peer);
    if (--count->second == 0) remote_counts_.erase(count);
  }
  entries_.erase(it);
}
