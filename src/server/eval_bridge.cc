#include "server/eval_bridge.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "base/json.h"
#include "server/bounded_fifo.h"

namespace {

constexpr char kOkBody[] = R"({"ok":true})";

struct QueuedEval {
  uint64_t id;
  std::string code;
  size_t bytes() const { return code.size(); }
};

struct StoredResult {
  uint64_t id;
  std::string json;  // compact JSON text of the value
  size_t bytes() const { return json.size(); }
};

struct ConsoleLine {
  std::string text;
  size_t bytes() const { return text.size(); }
};

std::atomic<uint64_t> next_eval_id{1};

// The lists are made on first use: each one allocates when it is made, and
// a run of a file command never needs them.
std::mutex eval_queue_mutex;
BoundedFifo<QueuedEval>& eval_queue() {
  static BoundedFifo<QueuedEval> fifo(kEvalQueueLimit, kEvalQueueBytes);
  return fifo;
}

std::mutex eval_results_mutex;
BoundedFifo<StoredResult>& eval_results() {
  static BoundedFifo<StoredResult> fifo(kEvalResultsLimit, kEvalResultsBytes);
  return fifo;
}

std::mutex console_log_mutex;
BoundedFifo<ConsoleLine>& console_log() {
  static BoundedFifo<ConsoleLine> fifo(CONSOLE_LOG_LIMIT, kConsoleLogBytes);
  return fifo;
}

// The member `name` of `value` when it is a JSON string.
std::optional<std::string> string_member(const Json& value, const char* name) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// `line` cut to kConsoleLineBytes at a character boundary, marked with "…".
std::string cut_console_line(std::string line) {
  if (line.size() <= kConsoleLineBytes) return line;
  constexpr std::string_view kCutMark = "\u2026";
  size_t end = kConsoleLineBytes - kCutMark.size();
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  line.resize(end);
  line += kCutMark;
  return line;
}

}  // namespace

void reset_eval_results_and_console() {
  {
    std::lock_guard lock(eval_results_mutex);
    eval_results().clear();
  }
  std::lock_guard lock(console_log_mutex);
  console_log().clear();
}

std::optional<uint64_t> parse_eval_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

Reply queue_eval(std::string_view body) {
  std::string code;
  if (auto parsed = parse_json(body); parsed.ok()) code = string_member(*parsed, "code").value_or("");
  uint64_t id = next_eval_id.fetch_add(1);
  {
    std::lock_guard lock(eval_queue_mutex);
    eval_queue().push({id, std::move(code)});
  }
  return json_reply(Json{{"id", std::to_string(id)}});
}

Reply take_pending_eval() {
  std::optional<QueuedEval> front;
  {
    std::lock_guard lock(eval_queue_mutex);
    front = eval_queue().pop_front();
  }
  if (!front) return json_reply(std::string("{}"));
  return json_reply(Json{{"code", std::move(front->code)}, {"id", std::to_string(front->id)}});
}

Reply store_eval_result(std::string_view id_text, std::string_view body) {
  std::optional<uint64_t> id = parse_eval_id(id_text);
  Result<Json> value = parse_json(body);
  if (id && value.ok()) {
    StoredResult result{*id, write_json(*value)};
    std::lock_guard lock(eval_results_mutex);
    eval_results().erase_if([&](const StoredResult& stored) { return stored.id == *id; });
    eval_results().push(std::move(result));
  }
  return json_reply(std::string(kOkBody));
}

Reply read_eval_result(std::string_view id_text) {
  std::optional<uint64_t> id = parse_eval_id(id_text);
  if (!id) return not_found_reply();
  std::optional<std::string> result;
  {
    std::lock_guard lock(eval_results_mutex);
    const auto& stored = eval_results().items();
    auto it = std::find_if(stored.begin(), stored.end(), [&](const StoredResult& r) { return r.id == *id; });
    if (it != stored.end()) result = it->json;
  }
  if (!result) return json_reply(std::string(R"({"done":false})"));
  // The object {"done":true,"result":<value>}, its keys in ascending order.
  return json_reply(R"({"done":true,"result":)" + *result + "}");
}

Reply log_console(std::string_view body) {
  Result<Json> parsed = parse_json(body);
  if (parsed.ok()) {
    std::string line = "[";
    line += string_member(*parsed, "level").value_or("log");
    line += "] ";
    line += string_member(*parsed, "msg").value_or("");
    ConsoleLine cut{cut_console_line(std::move(line))};
    std::lock_guard lock(console_log_mutex);
    console_log().push(std::move(cut));
  }
  return json_reply(std::string(kOkBody));
}

Reply read_console() { return json_reply(Json{{"lines", console_lines()}}); }

std::vector<std::string> console_lines() {
  std::lock_guard lock(console_log_mutex);
  std::vector<std::string> lines;
  for (const ConsoleLine& line : console_log().items()) lines.push_back(line.text);
  return lines;
}
