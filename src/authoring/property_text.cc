#include "authoring/property_text.h"

#include <cstdint>
#include <vector>

#include "authoring/unicode_space.h"

namespace {

bool is_delimiter(char c) { return c == '(' || c == ')' || c == '"'; }

// Where the quoted string starting at `at` closes (its closing quote), npos
// when it is left open; backslashes escape the next character.
size_t closing_quote(std::string_view text, size_t at) {
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return std::string_view::npos;
}

// Where the quoted string starting at `at` ends: after its closing quote, or
// at the end of the text.
size_t skip_string(std::string_view text, size_t at) {
  const size_t close = closing_quote(text, at);
  return close == std::string_view::npos ? text.size() : close + 1;
}

size_t skip_space(std::string_view text, size_t at) {
  while (at < text.size()) {
    size_t width = unicode_space_width(text.substr(at));
    if (width == 0) break;
    at += width;
  }
  return at;
}

size_t atom_end(std::string_view text, size_t at) {
  while (at < text.size() && !is_delimiter(text[at]) && unicode_space_width(text.substr(at)) == 0) ++at;
  return at;
}

// True when "(property" at `at` is followed by blanks and the quoted NAME.
bool names(std::string_view text, size_t at, std::string_view name) {
  const size_t after = at + std::string_view("(property").size();
  const size_t quote = skip_space(text, after);
  if (quote == after) return false;  // "(propertyx"
  const std::string_view rest = text.substr(quote);
  return rest.size() >= name.size() + 2 && rest[0] == '"' && rest.substr(1, name.size()) == name &&
         rest[name.size() + 1] == '"';
}

// One list being read: which head it has (the ones that matter here) and how
// many atoms followed the head. Two bytes, as crafted text can open a list at
// nearly every byte.
enum class Head : uint8_t { kNone, kAt, kSize, kThickness, kHide, kOther };

struct OpenList {
  Head head = Head::kNone;
  uint8_t atoms = 0;  // saturates; only the first two count
};

Head head_of(std::string_view atom) {
  if (atom == "at") return Head::kAt;
  if (atom == "size") return Head::kSize;
  if (atom == "thickness") return Head::kThickness;
  if (atom == "hide") return Head::kHide;
  return Head::kOther;
}

// Whether a number can stand in place of the quoted string `span` without
// changing how the rest reads: the string is closed, holds no parenthesis,
// and no atom touches it (`at"1"` would become one atom `at1`).
// `last_atom_end` is where the atom before it ended.
bool quoted_replaceable(std::string_view text, TokenSpan span, size_t last_atom_end) {
  if (closing_quote(text, span.begin) == std::string_view::npos) return false;
  if (text.substr(span.begin, span.end - span.begin).find_first_of("()") != std::string_view::npos) return false;
  if (span.begin == last_atom_end) return false;
  return span.end == text.size() || is_delimiter(text[span.end]) || unicode_space_width(text.substr(span.end)) > 0;
}

// Takes the first two atoms of the property's own (at ...) as its position,
// counted by place whether they are quoted or not: a quoted atom never
// leaves a coordinate without its span, so an edit always replaces the
// token that stands there. A position that an edit could not rewrite in
// place (a token a number cannot replace, or anything but blanks between the
// two) counts as none.
void note_position(std::string_view text, const OpenList& list, size_t depth, TokenSpan span, bool replaceable,
                   PropertyText& p, bool& have_at, bool& usable_at) {
  if (list.head != Head::kAt || depth != 2 || have_at) return;
  if (!replaceable) usable_at = false;
  if (list.atoms == 1) p.x = span;
  if (list.atoms == 2) {
    p.y = span;
    have_at = true;
    if (skip_space(text, p.x.end) != span.begin) usable_at = false;
  }
}

// Reads the property that starts at `start` token by token. Its extent is
// set even when it has no position, so the caller can skip past it.
std::optional<PropertyText> scan_property(std::string_view text, size_t start, size_t& end) {
  PropertyText p;
  p.whole.begin = start;
  bool have_at = false;
  bool usable_at = true;
  size_t last_atom_end = std::string_view::npos;
  std::vector<OpenList> open;
  size_t i = start;
  while (i < text.size()) {
    char c = text[i];
    if (c == '(') {
      open.push_back({});
      ++i;
    } else if (c == ')') {
      open.pop_back();
      ++i;
      if (open.empty()) break;
    } else if (c == '"') {
      const TokenSpan span{i, skip_string(text, i)};
      i = span.end;
      if (open.empty()) continue;
      OpenList& list = open.back();
      if (list.atoms < 255) ++list.atoms;
      note_position(text, list, open.size(), span, quoted_replaceable(text, span, last_atom_end), p, have_at, usable_at);
    } else if (size_t width = unicode_space_width(text.substr(i))) {
      i += width;
    } else {
      const size_t stop = atom_end(text, i);
      std::string_view atom = text.substr(i, stop - i);
      TokenSpan span{i, stop};
      i = stop;
      last_atom_end = stop;
      OpenList& list = open.back();
      if (list.head == Head::kNone) {
        list.head = head_of(atom);
        continue;
      }
      if (list.atoms < 255) ++list.atoms;
      if (atom == "hide" && list.head != Head::kHide) p.hidden = true;
      if (list.head == Head::kHide && list.atoms == 1 && atom == "yes") p.hidden = true;
      note_position(text, list, open.size(), span, atom != "hide", p, have_at, usable_at);
      // Width and height come from the same list: the first one with both.
      if (list.head == Head::kSize && open.size() >= 2 && !p.height) {
        if (list.atoms == 1) p.width = span;
        if (list.atoms == 2) p.height = span;
      }
      if (list.head == Head::kThickness && list.atoms == 1 && !p.thickness) p.thickness = span;
    }
  }
  p.whole.end = end = i;
  if (!have_at || !usable_at) return std::nullopt;
  if (!p.height) p.width.reset();
  return p;
}

}  // namespace

std::optional<PropertyText> find_property_text(std::string_view text, std::string_view name) {
  constexpr std::string_view kOpen = "(property";
  for (size_t at = text.find(kOpen); at != std::string_view::npos;) {
    size_t next = at + 1;
    if (names(text, at, name)) {
      if (std::optional<PropertyText> property = scan_property(text, at, next)) return property;
    }
    // Past a property without a position: every byte is scanned once.
    at = text.find(kOpen, next);
  }
  return std::nullopt;
}
