// The reader behind parse_json and parse_json_node (base/json.h).
//
// A document is read twice. The first pass checks it and counts the items of
// every array and object that is not empty; the second builds the value with each container
// reserved at its final size. Growing vectors would keep up to three times
// the final size alive while they copy, and a tree of intermediate nodes
// costs far more than the value itself: built directly and to size, a
// document of small numbers takes about 8 bytes per input byte. Both passes
// run the same code, so every message and position comes from the first.
#include "base/json.h"

#include <sys/mman.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include "base/file_io.h"
#include "base/utf8_lossy.h"

namespace {

// The first pass: the number of items of each container, in the order the
// containers open.
class ShapeBuilder {
 public:
  using Slot = size_t;  // the container's index in sizes; unused for others

  void set_null(Slot) {}
  void set_bool(Slot, bool) {}
  void set_integer(Slot, int64_t) {}
  void set_unsigned(Slot, uint64_t) {}
  void set_float(Slot, double) {}
  std::string* string_buffer() {
    scratch_.clear();
    return &scratch_;
  }
  void set_string(Slot, std::string*) {}
  void empty_array(Slot) {}
  void empty_object(Slot) {}
  Slot begin_array(Slot) { return open(); }
  Slot begin_object(Slot) { return open(); }
  Slot add_item(Slot array) { return count(array); }
  Slot add_member(Slot object, std::string*) { return count(object); }
  void mark_end(Slot, size_t, size_t) {}

  std::vector<uint32_t> take_sizes() {
    // Doubling left up to twice the room needed; the second pass keeps the
    // sizes alive beside the whole value.
    sizes_.shrink_to_fit();
    return std::move(sizes_);
  }

 private:
  Slot open() {
    sizes_.push_back(0);
    return sizes_.size() - 1;
  }
  Slot count(Slot container) {
    if (sizes_[container] < std::numeric_limits<uint32_t>::max()) ++sizes_[container];
    return 0;
  }

  std::vector<uint32_t> sizes_;
  std::string scratch_;  // strings are read and dropped
};

// Hands out the container sizes of the first pass, in the same order.
class Sizes {
 public:
  explicit Sizes(std::vector<uint32_t> sizes) : sizes_(std::move(sizes)) {}
  size_t next() { return next_ < sizes_.size() ? sizes_[next_++] : 0; }

 private:
  std::vector<uint32_t> sizes_;
  size_t next_ = 0;
};

// A large array is written once from start to end, and the first write to
// each page costs a fault (about 10 µs each on a virtual machine, 2.5 s per
// GB). Marked for huge pages, its storage is mapped 2 MiB at a time.
template <typename T>
void prefer_huge_pages(const std::vector<T>& items) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t start = reinterpret_cast<uintptr_t>(items.data());
  const uintptr_t bytes = items.capacity() * sizeof(T);
  if (bytes < 4 * kHuge) return;
  const uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t last = (start + bytes) & ~(kHuge - 1);
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // only advice: failure changes nothing
#else
  (void)items;
#endif
}

// The second pass for parse_json: a generic value, a repeated key keeping
// its last value.
class JsonBuilder {
 public:
  using Slot = Json*;

  explicit JsonBuilder(Sizes sizes) : sizes_(std::move(sizes)) {}

  void set_null(Slot s) { *s = nullptr; }
  void set_bool(Slot s, bool v) { *s = v; }
  void set_integer(Slot s, int64_t v) { *s = v; }
  void set_unsigned(Slot s, uint64_t v) { *s = v; }
  void set_float(Slot s, double v) { *s = v; }
  std::string* string_buffer() { return &text_; }
  void set_string(Slot s, std::string* text) { *s = std::move(*text); text->clear(); }
  void empty_array(Slot s) { *s = Json::array(); }
  void empty_object(Slot s) { *s = Json::object(); }
  Slot begin_array(Slot s) {
    *s = Json::array();
    Json::array_t& items = s->get_ref<Json::array_t&>();
    items.reserve(sizes_.next());
    prefer_huge_pages(items);
    return s;
  }
  Slot begin_object(Slot s) {
    *s = Json::object();
    sizes_.next();  // a std::map has nothing to reserve
    return s;
  }
  Slot add_item(Slot array) {
    Json::array_t& items = array->get_ref<Json::array_t&>();
    items.emplace_back();
    return &items.back();
  }
  Slot add_member(Slot object, std::string* key) {
    Json& value = object->get_ref<Json::object_t&>()[std::move(*key)];
    value = nullptr;
    return &value;
  }
  void mark_end(Slot, size_t, size_t) {}

 private:
  Sizes sizes_;
  std::string text_;
};

// The second pass for parse_json_node: members in document order, repeated
// keys and where each value ended.
class NodeBuilder {
 public:
  using Slot = JsonNode*;

  explicit NodeBuilder(Sizes sizes) : sizes_(std::move(sizes)) {}

  void set_null(Slot s) { s->set_null(); }
  void set_bool(Slot s, bool v) { s->set_bool(v); }
  void set_integer(Slot s, int64_t v) { s->set_integer(v); }
  void set_unsigned(Slot s, uint64_t v) { s->set_unsigned(v); }
  void set_float(Slot s, double v) { s->set_float(v); }
  std::string* string_buffer() { return &text_; }
  void set_string(Slot s, std::string* text) {
    s->set_string(std::move(*text));
    text->clear();
  }
  void empty_array(Slot s) { s->set_array(); }
  void empty_object(Slot s) { s->set_object(); }
  Slot begin_array(Slot s) {
    std::vector<JsonNode>& items = s->set_array();
    items.reserve(sizes_.next());
    prefer_huge_pages(items);
    return s;
  }
  Slot begin_object(Slot s) {
    s->set_object().reserve(sizes_.next());
    return s;
  }
  Slot add_item(Slot array) {
    std::vector<JsonNode>& items = array->items();
    items.emplace_back();
    return &items.back();
  }
  Slot add_member(Slot object, std::string* key) {
    std::vector<JsonNode::Member>& members = object->members();
    members.emplace_back(std::move(*key), JsonNode{});
    return &members.back().second;
  }
  void mark_end(Slot s, size_t line, size_t column) {
    s->line = line;
    s->column = column;
  }

 private:
  Sizes sizes_;
  std::string text_;
};

// A recursive-descent reader over the whole text. Depth is bounded by
// kMaxJsonDepth, so recursion cannot exhaust the stack on any input.
template <typename Builder>
class Parser {
 public:
  using Slot = typename Builder::Slot;

  Parser(std::string_view text, Builder& builder) : text_(text), builder_(builder) {}

  // Reads the document into `root`; an error when it is not one.
  std::optional<Error> parse_document(Slot root) {
    skip_whitespace();
    if (!parse_value(root, 0)) return std::move(*error_);
    skip_whitespace();
    if (pos_ < text_.size()) {
      advance();
      return fail_here("trailing characters");
    }
    return std::nullopt;
  }

 private:
  std::string_view text_;
  Builder& builder_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t column_ = 0;  // of the last character consumed
  std::optional<Error> error_;

  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  void advance() {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    ++pos_;
  }

  Error fail_here(const std::string& what) {
    return Error(what + " at line " + std::to_string(line_) + " column " + std::to_string(column_));
  }

  bool fail(const std::string& what) {
    error_ = fail_here(what);
    return false;
  }

  void skip_whitespace() {
    while (!at_end()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      advance();
    }
  }

  void mark_end(Slot node) { builder_.mark_end(node, line_, column_); }

  bool parse_value(Slot node, int depth) {
    if (at_end()) return fail("EOF while parsing a value");
    switch (peek()) {
      case '{': return parse_object(node, depth + 1);
      case '[': return parse_array(node, depth + 1);
      case '"': {
        std::string* text = builder_.string_buffer();
        if (!parse_string(*text)) return false;
        builder_.set_string(node, text);
        mark_end(node);
        return true;
      }
      case 't': return parse_literal(node, "true", true);
      case 'f': return parse_literal(node, "false", false);
      case 'n': return parse_literal(node, "null", false);
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return parse_number(node);
        advance();
        return fail("expected value");
    }
  }

  bool parse_literal(Slot node, std::string_view word, bool value) {
    for (char expected : word) {
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() != expected) {
        advance();
        return fail("expected ident");
      }
      advance();
    }
    if (word == "null") builder_.set_null(node);
    else builder_.set_bool(node, value);
    mark_end(node);
    return true;
  }

  bool parse_number(Slot node) {
    const size_t start = pos_;
    bool is_float = false;
    if (peek() == '-') advance();
    if (at_end()) return fail("EOF while parsing a value");
    if (peek() == '0') {
      advance();
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    } else {
      advance();
      return fail("invalid number");
    }
    if (!at_end() && peek() == '.') {
      is_float = true;
      advance();
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() < '0' || peek() > '9') {
        advance();
        return fail("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (at_end()) return fail("EOF while parsing a value");
      if (peek() < '0' || peek() > '9') {
        advance();
        return fail("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    mark_end(node);
    if (!is_float) {
      if (*first == '-') {
        int64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          builder_.set_integer(node, v);
          return true;
        }
      } else {
        uint64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) {
          if (v <= static_cast<uint64_t>(INT64_MAX)) builder_.set_integer(node, static_cast<int64_t>(v));
          else builder_.set_unsigned(node, v);
          return true;
        }
      }
    }
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
      // from_chars reports underflow and overflow alike; strtod tells them
      // apart (underflow reads as zero or a subnormal, overflow as infinity).
      v = std::strtod(std::string(first, last).c_str(), nullptr);
    } else if (ec != std::errc()) {
      return fail("invalid number");
    }
    if (!std::isfinite(v)) return fail("number out of range");
    builder_.set_float(node, v);
    return true;
  }

  bool parse_hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail("EOF while parsing a string");
      char c = peek();
      advance();
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail("EOF while parsing a string");
    char c = peek();
    advance();
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("invalid escape");
    }
    uint32_t cp;
    if (!parse_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return fail("unexpected end of hex escape");
      advance();
      advance();
      uint32_t low;
      if (!parse_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
  }

  bool parse_string(std::string& out) {
    advance();  // opening quote
    for (;;) {
      // Copy plain runs in one step; only quotes, escapes and control
      // characters need a closer look.
      size_t run = pos_;
      while (run < text_.size()) {
        unsigned char c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      if (run > pos_) {
        std::string_view chunk = text_.substr(pos_, run - pos_);
        if (!is_valid_utf8_chunk(chunk)) return fail(std::string(kNotUtf8Json));
        out.append(chunk);
        column_ += run - pos_;
        pos_ = run;
      }
      if (at_end()) return fail("EOF while parsing a string");
      char c = peek();
      advance();
      if (c == '"') return true;
      if (c == '\\') {
        if (!parse_escape(out)) return false;
        continue;
      }
      return fail("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }

  static constexpr std::string_view kNotUtf8Json = "invalid unicode code point";

  static bool is_valid_utf8_chunk(std::string_view chunk);

  bool parse_array(Slot node, int depth) {
    if (depth > kMaxJsonDepth) {
      advance();
      return fail("recursion limit exceeded");
    }
    advance();
    skip_whitespace();
    if (!at_end() && peek() == ']') {
      advance();
      builder_.empty_array(node);
      mark_end(node);
      return true;
    }
    const Slot array = builder_.begin_array(node);
    for (;;) {
      if (!parse_value(builder_.add_item(array), depth)) return false;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing a list");
      char c = peek();
      advance();
      if (c == ']') break;
      if (c != ',') return fail("expected `,` or `]`");
      skip_whitespace();
      if (!at_end() && peek() == ']') {
        advance();
        return fail("trailing comma");
      }
    }
    mark_end(node);
    return true;
  }

  bool parse_object(Slot node, int depth) {
    if (depth > kMaxJsonDepth) {
      advance();
      return fail("recursion limit exceeded");
    }
    advance();
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      advance();
      builder_.empty_object(node);
      mark_end(node);
      return true;
    }
    const Slot object = builder_.begin_object(node);
    for (;;) {
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != '"') {
        advance();
        return fail("key must be a string");
      }
      std::string key;  // moved into the value by the second pass
      if (!parse_string(key)) return false;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      if (peek() != ':') {
        advance();
        return fail("expected `:`");
      }
      advance();
      skip_whitespace();
      if (!parse_value(builder_.add_member(object, &key), depth)) return false;
      skip_whitespace();
      if (at_end()) return fail("EOF while parsing an object");
      char c = peek();
      advance();
      if (c == '}') break;
      if (c != ',') return fail("expected `,` or `}`");
      skip_whitespace();
      if (!at_end() && peek() == '}') {
        advance();
        return fail("trailing comma");
      }
    }
    mark_end(node);
    return true;
  }
};

template <typename Builder>
bool Parser<Builder>::is_valid_utf8_chunk(std::string_view chunk) {
  for (unsigned char c : chunk)
    if (c >= 0x80) return is_valid_utf8(chunk);
  return true;
}

// Checks `text` and returns the sizes of its containers.
Result<Sizes> measure(std::string_view text) {
  ShapeBuilder shape;
  Parser<ShapeBuilder> parser(text, shape);
  if (std::optional<Error> error = parser.parse_document(0)) return std::move(*error);
  return Sizes(shape.take_sizes());
}

template <typename Builder, typename Value>
Result<Value> build(std::string_view text) {
  ASSIGN_OR_RETURN(Sizes sizes, measure(text));
  Builder builder(std::move(sizes));
  Value value;
  Parser<Builder> parser(text, builder);
  // The first pass accepted the text, so this one cannot fail.
  if (std::optional<Error> error = parser.parse_document(&value)) return std::move(*error);
  return Result<Value>(std::move(value));
}

}  // namespace

Result<JsonNode> parse_json_node(std::string_view text) { return build<NodeBuilder, JsonNode>(text); }

Result<Json> parse_json(std::string_view text) { return build<JsonBuilder, Json>(text); }
