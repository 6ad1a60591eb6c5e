// The writer and the conversions between Json and JsonNode; the reader is
// in json_reader.cc.
#include "base/json.h"

#include <charconv>
#include <cmath>

JsonNode::JsonNode() noexcept = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

namespace {

void write_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// indent < 0 selects the compact form with no whitespace at all, and level is the current nesting
// depth. Pretty output of {"a":[1]} traces as: '{', newline(1), "a", ": ", '[', newline(2), 1,
// newline(1), ']', newline(0), '}'. That gives each element on its own line, indented two blanks
// per level, with each closing bracket back at its parent's depth.
void write_value(std::string& out, const Json& value, int indent, int level) {
  auto newline = [&](int at) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * at), ' ');
  };
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    // Discarded and binary values have no JSON spelling, so both are written as null, like the
    // null case above.
    case Json::value_t::discarded: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); break;
    case Json::value_t::number_float: out += format_json_double(value.get<double>()); break;
    case Json::value_t::string: write_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::binary: out += "null"; break;
    case Json::value_t::array: {
      // Empty containers are written on one line even in pretty mode, because a newline there
      // would leave nothing to indent.
      if (value.empty()) {
        out += "[]";
        break;
      }
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write_value(out, item, indent, level + 1);
      }
      newline(level);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        break;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        write_string(out, key);
        out += indent < 0 ? ":" : ": ";
        write_value(out, item, indent, level + 1);
      }
      newline(level);
      out += '}';
      break;
    }
  }
}

}  // namespace

// Whole numbers beyond 2^53 round on conversion, so 2^53 + 1 comes back as 2^53.
double JsonNode::as_double() const {
  switch (kind()) {
    case Kind::kInteger: return static_cast<double>(integer());
    case Kind::kUnsigned: return static_cast<double>(unsigned_integer());
    default: return number();
  }
}

// Positions are dropped here. A repeated key is assigned again on each occurrence, so the last
// value in document order wins.
Json to_json(const JsonNode& node) {
  switch (node.kind()) {
    case JsonNode::Kind::kNull: return nullptr;
    case JsonNode::Kind::kBool: return node.boolean();
    case JsonNode::Kind::kInteger: return node.integer();
    case JsonNode::Kind::kUnsigned: return node.unsigned_integer();
    case JsonNode::Kind::kFloat: return node.number();
    case JsonNode::Kind::kString: return node.text();
    case JsonNode::Kind::kArray: {
      Json array = Json::array();
      for (const JsonNode& item : node.items()) array.push_back(to_json(item));
      return array;
    }
    case JsonNode::Kind::kObject: {
      Json object = Json::object();
      for (const auto& [key, item] : node.members()) object[key] = to_json(item);
      return object;
    }
  }
  // Reached only if kind() yields a value outside the cases listed; it keeps every path returning
  // a value.
  return nullptr;
}

// Any type not listed (null, discarded, binary) leaves the default null node, and line and column
// stay 0.
JsonNode to_json_node(const Json& value) {
  JsonNode node;
  switch (value.type()) {
    case Json::value_t::boolean: node.set_bool(value.get<bool>()); break;
    case Json::value_t::number_integer: node.set_integer(value.get<int64_t>()); break;
    case Json::value_t::number_unsigned: {
      const uint64_t v = value.get<uint64_t>();
      // Unsigned values that fit in int64_t become kInteger, so 5 held as unsigned by the library
      // comes back as kInteger. Only values above INT64_MAX stay kUnsigned.
      if (v <= static_cast<uint64_t>(INT64_MAX)) node.set_integer(static_cast<int64_t>(v));
      else node.set_unsigned(v);
      break;
    }
    case Json::value_t::number_float: node.set_float(value.get<double>()); break;
    case Json::value_t::string: node.set_string(value.get<std::string>()); break;
    case Json::value_t::array: {
      std::vector<JsonNode>& items = node.set_array();
      for (const Json& item : value) items.push_back(to_json_node(item));
      break;
    }
    case Json::value_t::object: {
      std::vector<JsonNode::Member>& members = node.set_object();
      for (const auto& [key, item] : value.items()) members.emplace_back(key, to_json_node(item));
      break;
    }
    default:
      break;
  }
  return node;
}

std::string write_json(const Json& value) {
  std::string out;
  write_value(out, value, -1, 0);
  return out;
}

std::string write_json_pretty(const Json& value) {
  std::string out;
  write_value(out, value, 2, 0);
  return out;
}

std::string format_json_double(double value) {
  if (!std::isfinite(value)) return "null";  // JSON has no spelling for these
  // Zero is handled before the digit split, and the sign of -0.0 is kept so that the text reads
  // back as the same value.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits, taken from the scientific form d.ddde±x.
  char buffer[64];
  // to_chars with a format but no precision yields the shortest digits that read back to the same
  // double. 64 bytes is more than that form ever needs.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(end - buffer));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = 0;
  // The exponent's leading '+' is skipped because from_chars for integers accepts '-' but not '+'.
  // For example, "1.5e-07" gives digits "15" and exponent -7.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exponent);

  std::string out = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  // Magnitudes from 1e-5 up to just below 1e16 are written in positional form, and all others in
  // exponent form. So 1.5e-7 becomes "1.5e-7", and 1e16 becomes "1e16".
  if (magnitude >= 1e16 || magnitude < 1e-5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return out;
  }
  const int point = exponent + 1;  // digits before the decimal point
  // This branch handles values below 1. For 0.00002, the digits are "2" and the exponent is -5, so
  // point is -4 and the output is "0." plus four zeros plus "2".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

// The memory figure of reading with positions rests on this size.
static_assert(sizeof(JsonNode) == 56);
