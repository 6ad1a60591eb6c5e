#include "check/sexpr.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int kMaxDepth = 64;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Sexpr::Sexpr(std::string_view text) : text_(text) {
  nodes_.reserve(text.size() / 6 + 1);
  nodes_.push_back({{}, 0, static_cast<uint32_t>(text.size()), 1, -1, -1, true});
  // The open lists, innermost last, and the last child added to each.
  std::vector<int> open{0};
  std::vector<int> last{-1};
  auto append = [&](SexprNode node) {
    int index = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    int parent = open.back();
    if (last.back() < 0) {
      nodes_[parent].first_child = index;
      if (!node.is_list && nodes_[parent].text.empty() && parent != 0) nodes_[parent].text = node.text;
    } else {
      nodes_[last.back()].next = index;
    }
    last.back() = index;
    return index;
  };
  uint32_t line = 1;
  int skipped = 0;  // lists opened beyond kMaxDepth, read as flat atoms
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (is_space(c)) {
      if (c == '\n') ++line;
      ++i;
    } else if (c == '(') {
      if (open.size() >= kMaxDepth) {
        ++skipped;
        ++i;
        continue;
      }
      int index = append({{}, static_cast<uint32_t>(i), static_cast<uint32_t>(n), line, -1, -1, true});
      open.push_back(index);
      last.push_back(-1);
      ++i;
    } else if (c == ')') {
      if (skipped > 0) {
        --skipped;
      } else if (open.size() > 1) {
        nodes_[open.back()].end = static_cast<uint32_t>(i + 1);
        open.pop_back();
        last.pop_back();
      }
      ++i;
    } else if (c == '"') {
      size_t start = ++i;
      while (i < n && text[i] != '"') i += text[i] == '\\' && i + 1 < n ? 2 : 1;
      size_t stop = std::min(i, n);
      append({text.substr(start, stop - start), static_cast<uint32_t>(start - 1),
              static_cast<uint32_t>(std::min(stop + 1, n)), line, -1, -1, false});
      line += static_cast<uint32_t>(std::count(text.begin() + start, text.begin() + stop, '\n'));
      ++i;
    } else {
      size_t start = i;
      while (i < n && !is_space(text[i]) && text[i] != '(' && text[i] != ')' && text[i] != '"') ++i;
      append({text.substr(start, i - start), static_cast<uint32_t>(start), static_cast<uint32_t>(i), line, -1, -1,
              false});
    }
  }
}

std::vector<int> Sexpr::children(int index) const {
  std::vector<int> out;
  for (int c = nodes_[index].first_child; c >= 0; c = nodes_[c].next) out.push_back(c);
  return out;
}

int Sexpr::find(int index, std::string_view keyword) const {
  if (index < 0) return -1;  // an absent parent has no children, as arg() holds too
  for (int c = nodes_[index].first_child; c >= 0; c = nodes_[c].next)
    if (nodes_[c].is_list && nodes_[c].text == keyword) return c;
  return -1;
}

std::string_view Sexpr::arg(int index, int n) const {
  if (index < 0) return {};
  int c = nodes_[index].first_child;
  if (c < 0) return {};
  for (c = nodes_[c].next; c >= 0; c = nodes_[c].next) {
    if (n == 0) return nodes_[c].is_list ? std::string_view{} : nodes_[c].text;
    --n;
  }
  return {};
}

double Sexpr::number(int index, int n, double fallback) const {
  std::string_view word = arg(index, n);
  if (word.empty()) return fallback;
  double value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || ptr != word.data() + word.size() || !std::isfinite(value)) return fallback;
  return value;
}

bool Sexpr::has_atom(int index, std::string_view word) const {
  int c = nodes_[index].first_child;
  if (c < 0) return false;
  for (c = nodes_[c].next; c >= 0; c = nodes_[c].next)
    if (!nodes_[c].is_list && nodes_[c].text == word) return true;
  return false;
}

std::string_view Sexpr::source(int index) const {
  return text_.substr(nodes_[index].offset, nodes_[index].end - nodes_[index].offset);
}

int Sexpr::line_of(int index) const { return static_cast<int>(nodes_[index].line); }
