#include "server/live_state.h"

#include <chrono>

Slot<std::optional<LiveSession>>& session_slot() {
  static Slot<std::optional<LiveSession>> slot;
  return slot;
}

Slot<std::optional<std::string>>& source_path_slot() {
  static Slot<std::optional<std::string>> slot;
  return slot;
}

std::string state_version_text() {
  // The start time tells servers apart: a page that outlives a restart must
  // not take the new server's first versions for the ones it has seen.
  static const auto started = std::chrono::system_clock::now().time_since_epoch().count();
  uint64_t session = session_slot().version();
  uint64_t source = source_path_slot().version();
  return "{\"version\":\"" + std::to_string(started) + "." + std::to_string(session) + "." +
         std::to_string(source) + "\"}";
}
