// The one JSON reader and writer of the program.
//
// Reading is strict (one document, only whitespace after it, UTF-8, nesting at
// most kMaxJsonDepth levels) and reports failures with line and column.
// JsonNode keeps what a generic value loses: members in document order,
// repeated keys, and where each value started, so record readers can name
// duplicates and point at a value of the wrong type.
//
// Writing follows one rule set everywhere: object members in ascending byte
// order of their keys (nlohmann's object is a std::map), integers as integers,
// floating-point numbers in the shortest round-trip form that always shows a
// fraction or an exponent (1.0, 1e16, 1.5e-7), and the non-ASCII characters
// as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"

using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 128;

class JsonNode {
 public:
  enum class Kind : uint8_t { kNull, kBool, kInteger, kUnsigned, kFloat, kString, kArray, kObject };
  using Member = std::pair<std::string, JsonNode>;

  // Where the value ended in the text, 1-based; 0 when built from a Json.
  size_t line = 0;
  size_t column = 0;

  // A null value. The special members are defaulted in json.cc: clang, with
  // libstdc++'s constexpr vector, would otherwise need Member complete while
  // JsonNode itself is still being defined.
  JsonNode() noexcept;
  JsonNode(const JsonNode&);
  JsonNode(JsonNode&&) noexcept;
  JsonNode& operator=(const JsonNode&);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_number() const { return kind() == Kind::kInteger || kind() == Kind::kUnsigned || kind() == Kind::kFloat; }
  // REQUIRES: is_number()
  double as_double() const;

  // Each accessor REQUIRES the kind it names.
  bool boolean() const { return std::get<bool>(value_); }
  int64_t integer() const { return std::get<int64_t>(value_); }
  uint64_t unsigned_integer() const { return std::get<uint64_t>(value_); }
  double number() const { return std::get<double>(value_); }
  const std::string& text() const { return std::get<std::string>(value_); }
  const std::vector<JsonNode>& items() const { return std::get<std::vector<JsonNode>>(value_); }
  std::vector<JsonNode>& items() { return std::get<std::vector<JsonNode>>(value_); }
  const std::vector<Member>& members() const { return std::get<std::vector<Member>>(value_); }  // document order
  std::vector<Member>& members() { return std::get<std::vector<Member>>(value_); }

  // Each setter replaces the value, whatever its kind was; the positions stay.
  void set_null() { value_.emplace<std::monostate>(); }
  void set_bool(bool value) { value_.emplace<bool>(value); }
  void set_integer(int64_t value) { value_.emplace<int64_t>(value); }
  void set_unsigned(uint64_t value) { value_.emplace<uint64_t>(value); }
  void set_float(double value) { value_.emplace<double>(value); }
  void set_string(std::string value) { value_.emplace<std::string>(std::move(value)); }
  std::vector<JsonNode>& set_array() { return value_.emplace<std::vector<JsonNode>>(); }  // empty
  std::vector<Member>& set_object() { return value_.emplace<std::vector<Member>>(); }     // empty

 private:
  // In the order of Kind. One alternative alive at a time: a large document
  // has millions of nodes, and this keeps a node at 56 bytes, where a member
  // for each kind side by side took 112.
  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, std::vector<JsonNode>,
               std::vector<Member>>
      value_;
};

// Parses one complete document. Errors read like
// "expected value at line 1 column 1" or "EOF while parsing a value at line 1 column 0".
Result<JsonNode> parse_json_node(std::string_view text);

// Parses one complete document into a generic value (a repeated key keeps its last value).
Result<Json> parse_json(std::string_view text);

Json to_json(const JsonNode& node);
JsonNode to_json_node(const Json& value);

// Compact text: no whitespace at all.
std::string write_json(const Json& value);

// Two blanks of indentation per level, one member or element per line.
std::string write_json_pretty(const Json& value);

// The floating-point form of the rules above, e.g. 1.0, -1.4, 0.00002, 1e16, 1.5e-7.
std::string format_json_double(double value);
