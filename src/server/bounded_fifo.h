// A first-in first-out list bounded in count and bytes, for what the server
// keeps on behalf of clients (queued expressions, results, console lines).
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

// Items are counted in bytes as `Item::bytes()` says. Adding drops the oldest
// items until both bounds hold; an item larger than the byte bound alone is
// not kept at all (and drops nothing). Not thread-safe.
template <typename Item>
class BoundedFifo {
 public:
  BoundedFifo(size_t max_count, size_t max_bytes) : max_count_(max_count), max_bytes_(max_bytes) {}

  void push(Item item) {
    if (item.bytes() > max_bytes_) return;
    bytes_ += item.bytes();
    items_.push_back(std::move(item));
    while (items_.size() > max_count_ || bytes_ > max_bytes_) pop_front();
  }

  std::optional<Item> pop_front() {
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    bytes_ -= item.bytes();
    return item;
  }

  // Removes every item for which `match` holds.
  template <typename Match>
  void erase_if(Match match) {
    auto end = std::remove_if(items_.begin(), items_.end(), [&](const Item& item) {
      if (!match(item)) return false;
      bytes_ -= item.bytes();
      return true;
    });
    items_.erase(end, items_.end());
  }

  void clear() {
    items_.clear();
    bytes_ = 0;
  }

  const std::deque<Item>& items() const { return items_; }

 private:
  const size_t max_count_;
  const size_t max_bytes_;
  size_t bytes_ = 0;
  std::deque<Item> items_;
};
