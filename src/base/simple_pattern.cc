#include "base/simple_pattern.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

namespace {

using Node = SimplePattern::Node;
using Chars = std::bitset<256>;

Chars chars_of(std::string_view members) {
  Chars set;
  for (char c : members) set.set(static_cast<unsigned char>(c));
  return set;
}

Chars range(char first, char last) {
  Chars set;
  for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) set.set(c);
  return set;
}

// The ASCII members of the class escapes, as TextPattern spells them.
const Chars kDigit = range('0', '9');
const Chars kSpace = chars_of("\t\n\x0B\f\r ");
const Chars kWord = range('0', '9') | range('A', 'Z') | range('a', 'z') | chars_of("_");

std::optional<Chars> class_escape(char c) {
  switch (c) {
    case 'd': return kDigit;
    case 's': return kSpace;
    case 'w': return kWord;
    case 'D': return ~kDigit;
    case 'S': return ~kSpace;
    case 'W': return ~kWord;
    default: return std::nullopt;
  }
}

// The character an escape other than a class stands for, if it is one this
// form knows: punctuation and the control escapes.
std::optional<char> literal_escape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
    default: break;
  }
  if (std::string_view(R"(()[]{}.*+?|^$\/-"'#:<>=!@%&~,;_ )").find(c) != std::string_view::npos) return c;
  return std::nullopt;
}

class Parser {
 public:
  explicit Parser(std::string_view perl) : perl_(perl) {}

  std::optional<std::vector<Node>> parse() {
    std::optional<std::vector<Node>> nodes = sequence();
    if (!nodes || pos_ != perl_.size()) return std::nullopt;
    return nodes;
  }

 private:
  bool more() const { return pos_ < perl_.size(); }
  char peek() const { return perl_[pos_]; }

  std::optional<std::vector<Node>> sequence() {
    std::vector<Node> nodes;
    while (more() && peek() != ')') {
      std::optional<Node> node = atom();
      if (!node || !quantifier(*node)) return std::nullopt;
      nodes.push_back(std::move(*node));
    }
    return nodes;
  }

  std::optional<Node> atom() {
    const char c = perl_[pos_++];
    Node node;
    switch (c) {
      case '(': return group();
      case '[': {
        std::optional<Chars> set = bracket();
        if (!set) return std::nullopt;
        node.chars = *set;
        return node;
      }
      case '\\': {
        if (!more()) return std::nullopt;
        const char e = perl_[pos_++];
        if (std::optional<Chars> set = class_escape(e)) {
          node.chars = *set;
        } else if (std::optional<char> literal = literal_escape(e)) {
          node.chars.set(static_cast<unsigned char>(*literal));
        } else {
          return std::nullopt;
        }
        return node;
      }
      case '.': case '|': case '^': case '$': case '{': case '}': case '*': case '+': case '?': case ')':
        return std::nullopt;
      default:
        node.chars.set(static_cast<unsigned char>(c));
        return node;
    }
  }

  std::optional<Node> group() {
    Node node;
    node.kind = Node::Kind::kGroup;
    if (perl_.substr(pos_, 2) == "?:") {
      pos_ += 2;
    } else if (more() && peek() == '?') {
      return std::nullopt;  // flags and named groups
    } else {
      node.capture = ++captures_;
    }
    std::optional<std::vector<Node>> body = sequence();
    if (!body || !more() || peek() != ')') return std::nullopt;
    ++pos_;
    node.body = std::move(*body);
    return node;
  }

  // After "[": the members up to the closing "]".
  std::optional<Chars> bracket() {
    Chars set;
    const bool negated = more() && peek() == '^';
    if (negated) ++pos_;
    bool first = true;
    while (more() && (peek() != ']' || first)) {
      first = false;
      char c = perl_[pos_++];
      if (c == '\\') {
        if (!more()) return std::nullopt;
        const char e = perl_[pos_++];
        if (e == 'd' || e == 's' || e == 'w') {
          set |= *class_escape(e);
          continue;
        }
        std::optional<char> literal = literal_escape(e);
        if (!literal) return std::nullopt;
        c = *literal;
      } else if (c == '[') {
        return std::nullopt;  // [:alpha:] and the like
      }
      if (perl_.substr(pos_, 1) == "-" && pos_ + 1 < perl_.size() && perl_[pos_ + 1] != ']') {
        const char last = perl_[pos_ + 1];
        if (last == '\\' || last < c) return std::nullopt;
        set |= range(c, last);
        pos_ += 2;
      } else {
        set.set(static_cast<unsigned char>(c));
      }
    }
    if (!more()) return std::nullopt;
    ++pos_;
    return negated ? ~set : set;
  }

  // Reads a quantifier after `node`, if any: greedy `?`, `*` and `+` only,
  // and only `?` after a group.
  bool quantifier(Node& node) {
    if (!more()) return true;
    const char q = peek();
    if (q != '?' && q != '*' && q != '+') return q != '{';
    ++pos_;
    if (more() && (peek() == '?' || peek() == '+' || peek() == '{')) return false;  // lazy, possessive
    node.optional = q != '+';
    node.repeated = q != '?';
    return node.kind == Node::Kind::kChars || q == '?';
  }

  std::string_view perl_;
  size_t pos_ = 0;
  int captures_ = 0;
};

// The characters a node's match can start with; nullopt when a group could
// match nothing at all, which this form does not take.
std::optional<Chars> first_chars(const Node& node) {
  if (node.kind == Node::Kind::kChars) return node.chars;
  Chars set;
  for (const Node& inner : node.body) {
    std::optional<Chars> first = first_chars(inner);
    if (!first) return std::nullopt;
    set |= *first;
    if (!inner.optional) return set;
  }
  return std::nullopt;
}

// Whether every repeated or optional part of `nodes` is disjoint from what
// can follow it, `after` being what can follow the whole sequence. Then
// taking as much as possible is the only way a match can go on.
bool never_gives_back(const std::vector<Node>& nodes, Chars after) {
  Chars follow = after;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    std::optional<Chars> first = first_chars(*it);
    if (!first) return false;
    if (it->kind == Node::Kind::kGroup && !never_gives_back(it->body, follow)) return false;
    if ((it->optional || it->repeated) && (*first & follow).any()) return false;
    follow = it->optional ? (*first | follow) : *first;
  }
  return true;
}

// The lowest capture number in `node` and one past the highest; equal
// when it has none.
std::pair<int, int> capture_range(const Node& node) {
  int low = node.capture > 0 ? node.capture : INT_MAX;
  int high = node.capture > 0 ? node.capture + 1 : 0;
  for (const Node& inner : node.body) {
    const auto [inner_low, inner_high] = capture_range(inner);
    if (inner_low < inner_high) low = std::min(low, inner_low), high = std::max(high, inner_high);
  }
  return low < high ? std::pair{low, high} : std::pair{0, 0};
}

// Joins each run of two or more nodes that match one given character once
// into a kLiteral node, in `nodes` and every group below.
// Byte i of the result is bit i of `bits`, as a bool 0 or 1 in memory
// order: each byte keeps its own bit of eight copies, and adding 0x7F
// carries a kept bit to the byte's top.
uint64_t spread_bits(uint8_t bits) {
  static_assert(std::endian::native == std::endian::little);
  const uint64_t kept = (bits * uint64_t{0x0101010101010101}) & uint64_t{0x8040201008040201};
  return ((kept + uint64_t{0x7F7F7F7F7F7F7F7F}) >> 7) & uint64_t{0x0101010101010101};
}

// Joined in place: patterns are compiled at the start of every short
// process, where each block of memory touched is a page fault.
void join_literals(std::vector<Node>& nodes) {
  auto single = [](const Node& n) {
    return n.kind == Node::Kind::kChars && !n.optional && !n.repeated && n.chars.count() == 1;
  };
  size_t kept = 0;
  for (size_t i = 0; i < nodes.size();) {
    size_t end = i;
    while (end < nodes.size() && single(nodes[end])) ++end;
    if (end - i >= 2) {
      Node literal;
      literal.kind = Node::Kind::kLiteral;
      // Find the one member directly rather than testing all 256.
      for (size_t k = i; k < end; ++k) literal.literal += static_cast<char>(nodes[k].chars._Find_first());
      nodes[kept++] = std::move(literal);
      i = end;
      continue;
    }
    if (nodes[i].kind == Node::Kind::kGroup) join_literals(nodes[i].body);
    if (kept != i) nodes[kept] = std::move(nodes[i]);
    ++kept;
    ++i;
  }
  nodes.resize(kept);
}

}  // namespace

std::unique_ptr<SimplePattern> SimplePattern::compile(std::string_view perl) {
  std::optional<std::vector<Node>> nodes = Parser(perl).parse();
  if (!nodes || nodes->empty() || !never_gives_back(*nodes, Chars())) return nullptr;
  join_literals(*nodes);
  std::unique_ptr<SimplePattern> pattern(new SimplePattern());
  pattern->lay_out(*nodes, 0);
  if (pattern->max_depth_ > kMaxTries || pattern->tables_.size() > UINT8_MAX) return nullptr;
  return pattern;
}

uint8_t SimplePattern::table_of(const std::bitset<256>& chars) {
  // Patterns are compiled at the start of every short process: the set is
  // spread eight members a step rather than tested one by one.
  Table table;
  const std::bitset<256> kWord(~uint64_t{0});
  for (int w = 0; w < 4; ++w) {
    const uint64_t bits = ((chars >> (64 * w)) & kWord).to_ullong();
    for (int k = 0; k < 8; ++k) {
      const uint64_t bytes = spread_bits(static_cast<uint8_t>(bits >> (8 * k)));
      std::memcpy(&table[64 * w + 8 * k], &bytes, sizeof bytes);
    }
  }
  auto found = std::find(tables_.begin(), tables_.end(), table);
  if (found == tables_.end()) found = tables_.insert(tables_.end(), table);
  return static_cast<uint8_t>(std::min<size_t>(found - tables_.begin(), UINT8_MAX));
}

void SimplePattern::lay_out(const std::vector<Node>& nodes, int depth) {
  for (const Node& node : nodes) {
    Step step;
    if (node.kind == Node::Kind::kLiteral) {
      step.op = Step::Op::kLiteral;
      step.literal = node.literal;
      steps_.push_back(std::move(step));
      continue;
    }
    if (node.kind == Node::Kind::kChars) {
      step.optional = node.optional;
      step.repeated = node.repeated;
      step.table = table_of(node.chars);
      steps_.push_back(std::move(step));
      continue;
    }
    const size_t try_at = steps_.size();
    if (node.optional) {
      const auto [low, high] = capture_range(node);
      steps_.push_back({.op = Step::Op::kTry, .capture = low, .captures_end = high});
      max_depth_ = std::max(max_depth_, depth + 1);
    }
    if (node.capture > 0) steps_.push_back({.op = Step::Op::kOpen, .capture = node.capture});
    lay_out(node.body, node.optional ? depth + 1 : depth);
    if (node.capture > 0) steps_.push_back({.op = Step::Op::kClose, .capture = node.capture});
    if (node.optional) {
      steps_.push_back({.op = Step::Op::kEndTry});
      steps_[try_at].resume = steps_.size();
    }
  }
}

std::string_view SimplePattern::leading_literal() const {
  return steps_.front().op == Step::Op::kLiteral ? std::string_view(steps_.front().literal) : std::string_view();
}

bool SimplePattern::match_at(std::string_view text, size_t at, re2::StringPiece* groups, int ngroups,
                             size_t known) const {
  constexpr int kSlots = 16;
  if (ngroups > kSlots) return false;
  std::array<re2::StringPiece, kSlots> found;
  std::array<size_t, kSlots> opened;  // where each capture group began; set before it is read
  // The optional groups being tried: where each began and where a failure
  // inside it goes on. Its captures were unset on entry, as each group
  // appears once and nothing repeats a group.
  struct Try {
    size_t pos;
    const Step* step;
  };
  std::array<Try, kMaxTries> tries;
  int depth = 0;
  const char* const data = text.data();
  const size_t size = text.size();
  size_t pos = at;
  for (size_t i = 0; i < steps_.size();) {
    const Step& step = steps_[i];
    bool ok = true;
    switch (step.op) {
      case Step::Op::kLiteral: {
        // A byte loop: the literals are a few bytes, shorter than a call.
        const std::string& literal = step.literal;
        ok = size - pos >= literal.size();
        // Only the first step can be a leading literal the caller has seen.
        for (size_t k = i == 0 ? known : 0; ok && k < literal.size(); ++k) ok = data[pos + k] == literal[k];
        if (ok) pos += literal.size();
        break;
      }
      case Step::Op::kChars: {
        const Table& in = tables_[step.table];
        if (pos < size && in[static_cast<unsigned char>(data[pos])]) {
          ++pos;
          if (step.repeated) {
            while (pos < size && in[static_cast<unsigned char>(data[pos])]) ++pos;
          }
        } else {
          ok = step.optional;
        }
        break;
      }
      case Step::Op::kOpen:
        if (step.capture < kSlots) opened[step.capture] = pos;
        break;
      case Step::Op::kClose:
        if (step.capture < ngroups) found[step.capture] = re2::StringPiece(data + opened[step.capture], pos - opened[step.capture]);
        break;
      case Step::Op::kTry: tries[depth++] = {pos, &step}; break;
      case Step::Op::kEndTry: --depth; break;
    }
    if (ok) {
      ++i;
      continue;
    }
    // A failure inside an optional group goes on after it, as if it had
    // matched nothing and left no capture behind.
    if (depth == 0) return false;
    const Try& failed = tries[--depth];
    for (int c = failed.step->capture; c < std::min(failed.step->captures_end, ngroups); ++c) found[c] = {};
    pos = failed.pos;
    i = failed.step->resume;
  }
  found[0] = re2::StringPiece(data + at, pos - at);
  std::copy(found.begin(), found.begin() + ngroups, groups);
  return true;
}
