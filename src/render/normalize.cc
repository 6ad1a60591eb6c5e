#include "render/normalize.h"

#include <re2/re2.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "base/paren_scan.h"
#include "base/text_pattern.h"
#include "fp_render/number_format.h"
#include "fp_render/reader.h"

namespace {

// Written in Perl syntax with `\s` and `\d` in their Unicode sense, as in the
// footprint reader.
constinit const TextPattern model_pattern(R"re(\(model\s+([^\s()\n]+))re");
constinit const TextPattern text_pattern(
    R"re(\(fp_text (reference|value|user) ([^"\s()][^\s()]*) )re");
constinit const TextPattern old_arc_pattern(
    R"re(\(fp_arc \(start (-?[\d.]+) (-?[\d.]+)\) \(end (-?[\d.]+) (-?[\d.]+)\) )re"
    R"re(\(angle (-?[\d.]+)\) \(layer ([^)]+)\) \(width ([\d.]+)\)\))re");
constinit const TextPattern width_ending_pattern(R"re(\(width ([\d.]+)\)\))re");
constinit const TextPattern element_keyword_pattern(
    R"re(\((pad|fp_line|fp_rect|fp_poly|fp_arc|fp_circle|fp_text|zone)\s+)re");

double to_number(std::string_view s) { return read_number(s).value_or(0.0); }

std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

// Each rewrite returns the rewritten text, or nullopt when it changes
// nothing: a text is then not copied only to be handed on.

// Every non-overlapping match of `pattern` in `text`, from left to right,
// replaced with what `make(out, groups)` appends for its capture groups
// (group 0 is the whole match).
template <typename Make>
std::optional<std::string> replace_each(std::string_view text, const TextPattern& pattern, TextPattern::Form form,
                                        Make make) {
  constexpr int kGroups = 8;  // the old arc has the most: seven
  std::vector<re2::StringPiece> groups(kGroups);
  MatchScan scan(pattern, form, text);
  if (!scan.next(groups.data(), kGroups)) return std::nullopt;
  std::string out;
  // Old arcs, the longest rewrite, grow by about half.
  out.reserve(text.size() + text.size() / 2);
  size_t pos = 0;  // the end of the last match
  do {
    size_t start = groups[0].data() - text.data();
    out.append(text.substr(pos, start - pos));
    make(out, groups);
    pos = start + groups[0].size();
  } while (scan.next(groups.data(), kGroups));
  out.append(text.substr(pos));
  return out;
}

std::optional<std::string> replace_first(std::string_view text, std::string_view from, std::string_view to) {
  size_t p = find_literal(text, from);
  if (p == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(text.size() - from.size() + to.size());
  out.append(text.substr(0, p)).append(to).append(text.substr(p + from.size()));
  return out;
}

std::optional<std::string> replace_all(std::string_view text, std::string_view from, std::string_view to) {
  size_t p = find_literal(text, from);
  if (p == std::string_view::npos) return std::nullopt;
  std::string out;
  size_t pos = 0;
  for (; p != std::string_view::npos; pos = p + from.size(), p = find_literal(text, from, pos)) {
    out.append(text.substr(pos, p - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

void quote_model_path(std::string& out, const std::vector<re2::StringPiece>& g) {
  std::string_view path = view(g[1]);
  if (path.starts_with('"')) {
    out.append("(model ").append(path);
  } else {
    out.append("(model \"").append(path).append("\"");
  }
}

void quote_text(std::string& out, const std::vector<re2::StringPiece>& g) {
  out.append("(fp_text ").append(view(g[1])).append(" \"").append(view(g[2])).append("\" ");
}

// Old arcs give the centre C, the first point P and the signed sweep; the
// three-point form needs P, a point halfway along and the end point.
void three_point_arc(std::string& out, const std::vector<re2::StringPiece>& g) {
  double cx = to_number(view(g[1])), cy = to_number(view(g[2]));
  double px = to_number(view(g[3])), py = to_number(view(g[4]));
  double sweep = to_number(view(g[5])) * std::numbers::pi / 180.0;
  double dx = px - cx, dy = py - cy;
  double r = std::sqrt(dx * dx + dy * dy);
  double a0 = std::atan2(dy, dx);
  double ex = cx + r * std::cos(a0 + sweep), ey = cy + r * std::sin(a0 + sweep);
  double mx = cx + r * std::cos(a0 + sweep / 2), my = cy + r * std::sin(a0 + sweep / 2);
  // Coordinates too large to survive the arithmetic leave the arc as written
  // rather than writing "inf" or "nan" into the text.
  for (double v : {px, py, mx, my, ex, ey}) {
    if (!std::isfinite(v)) {
      out.append(view(g[0]));
      return;
    }
  }
  // Written straight into the output: a large old file has many such arcs.
  auto point = [&out](std::string_view head, double x, double y) {
    out.append(head);
    append_fixed(out, x, 4);
    out += ' ';
    append_fixed(out, y, 4);
    out += ')';
  };
  point("(fp_arc (start ", px, py);
  point(" (mid ", mx, my);
  point(" (end ", ex, ey);
  out.append(" (stroke (width ").append(view(g[7])).append(") (type solid)) (layer ").append(view(g[6])).append("))");
}

void stroke_block(std::string& out, const std::vector<re2::StringPiece>& g) {
  out.append("(stroke (width ").append(view(g[1])).append(") (type solid)))");
}

// KiCad 9 breaks the line after the keyword; the reader finds elements by
// their keyword and one space.
void one_space_after_keyword(std::string& out, const std::vector<re2::StringPiece>& g) {
  out.append("(").append(view(g[1])).append(" ");
}

// Cheap tests, for ASCII text, of whether a rewrite can change anything:
// files that KiCad 6 and later or `create` wrote quote their texts, end no
// element with a bare width and put one blank after each keyword, and then
// the patterns of those rewrites are never compiled.

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// True when "(model" at `at` is followed by one blank and a quote, or by no
// whitespace: the model rewrite then writes back what it found.
bool model_path_is_current(std::string_view text, size_t at) {
  const size_t next = at + std::string_view("(model").size();
  if (next >= text.size() || !is_ascii_space(text[next])) return true;
  return text[next] == ' ' && next + 1 < text.size() && text[next + 1] == '"';
}

// Tests of one opening parenthesis at `at`.

// A reference, value or user text at `at` whose first byte could start an
// unquoted token.
bool text_is_unquoted(std::string_view text, size_t at) {
  if (!continues_with(text, at, "(fp_text ")) return false;  // what every head starts with
  for (std::string_view head : {"(fp_text reference ", "(fp_text value ", "(fp_text user "}) {
    if (!continues_with(text, at, head)) continue;
    const size_t next = at + head.size();
    if (next == text.size()) return false;
    const char c = text[next];
    return c != '"' && c != '(' && c != ')' && !is_ascii_space(c);
  }
  return false;
}

// "(width W))" at `at`, with W digits and points.
bool width_ends_element(std::string_view text, size_t at) {
  if (!continues_with(text, at, "(width ")) return false;
  const size_t number = at + std::string_view("(width ").size();
  size_t end = number;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  return end < text.size() && end > number && text.substr(end, 2) == "))";
}

// An element keyword at `at` followed by whitespace other than one blank
// before the next token.
bool keyword_is_loose(std::string_view text, size_t at) {
  static constexpr std::string_view kKeywords[] = {"pad",    "fp_line",   "fp_rect", "fp_poly",
                                                   "fp_arc", "fp_circle", "fp_text", "zone"};
  // The keywords are lower-case letters and underscores, so only the whole
  // run of those after the parenthesis can be one that whitespace follows;
  // a single blank and then a token, as nearly every element has, ends the
  // test before any keyword is compared.
  size_t end = at + 1;
  while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '_')) ++end;
  if (end == text.size() || !is_ascii_space(text[end])) return false;
  if (text[end] == ' ' && (end + 1 == text.size() || !is_ascii_space(text[end + 1]))) return false;
  const std::string_view rest = text.substr(at + 1);
  for (std::string_view keyword : kKeywords) {
    if (!continues_with(rest, 0, keyword) || rest.size() == keyword.size()) continue;
    const char first = rest[keyword.size()];
    const bool second_is_space = rest.size() > keyword.size() + 1 && is_ascii_space(rest[keyword.size() + 1]);
    if (is_ascii_space(first) && (first != ' ' || second_is_space)) return true;
  }
  return false;
}

// Whether `test` holds at some opening parenthesis of `text`.
template <typename Test>
bool any_opening(std::string_view text, Test test) {
  bool found = false;
  for_each_paren(text, [&](size_t at, char c) {
    found = c == '(' && test(text, at);
    return !found;
  });
  return found;
}

// What the cheap tests found in a text: whether any rewrite could change
// it, and which of the three that have a test could.
struct RewriteNeeds {
  bool any = true;
  bool unquoted_text = true;
  bool width_ending = true;
  bool loose_keyword = true;
};

// The needs of ASCII `text`, judged in one pass over its opening
// parentheses. The text of a current KiCad file, or of one that `create`
// wrote, needs none, and is then drawn as it is.
RewriteNeeds rewrite_needs(std::string_view text) {
  RewriteNeeds needs{false, false, false, false};
  for_each_paren(text, [&](size_t at, char c) {
    if (c != '(' || at + 1 == text.size()) return true;
    // Each test starts with its own letter after the parenthesis.
    switch (text[at + 1]) {
      case 'm':
        needs.any |= continues_with(text, at, "(module ") ||
                     (continues_with(text, at, "(model") && !model_path_is_current(text, at));
        break;
      case 'a':
        // Only an old arc has an angle; the arc pattern needs one.
        needs.any |= continues_with(text, at, "(at (xyz") || continues_with(text, at, "(angle");
        break;
      case 'w': needs.width_ending |= width_ends_element(text, at); break;
      case 'f':
        needs.unquoted_text |= text_is_unquoted(text, at);
        needs.loose_keyword |= keyword_is_loose(text, at);
        break;
      case 'p':
      case 'z': needs.loose_keyword |= keyword_is_loose(text, at); break;
      default: break;
    }
    needs.any |= needs.unquoted_text || needs.width_ending || needs.loose_keyword;
    return true;
  });
  return needs;
}

// normalize_kicad_text of `text`, whose form is known. A rewrite whose test
// found nothing in `text` is skipped without a pass over the rewritten
// text: no rewrite writes what another one's test looks for (their output
// quotes its texts, ends no element with a bare width and puts one blank
// after each keyword).
std::string normalize(std::string_view text, TextPattern::Form form, RewriteNeeds needs) {
  std::string rewritten;           // the output of the last rewrite that changed something
  std::string_view current = text;  // the text as the rewrites so far left it
  bool changed = false;
  auto take = [&](std::optional<std::string> output) {
    if (!output) return;
    rewritten = std::move(*output);
    current = rewritten;
    changed = true;
  };
  // A pattern whose leading literal the text lacks is neither compiled nor run.
  take(replace_first(current, "(module ", "(footprint "));
  take(replace_each(current, model_pattern, form, quote_model_path));
  take(replace_all(current, "(at (xyz", "(offset (xyz"));
  const bool unicode = form == TextPattern::kUnicode;
  if (unicode || (needs.unquoted_text && any_opening(current, text_is_unquoted))) {
    take(replace_each(current, text_pattern, form, quote_text));
  }
  take(replace_each(current, old_arc_pattern, form, three_point_arc));
  if (unicode || (needs.width_ending && any_opening(current, width_ends_element))) {
    take(replace_each(current, width_ending_pattern, form, stroke_block));
  }
  if (unicode || (needs.loose_keyword && any_opening(current, keyword_is_loose))) {
    take(replace_each(current, element_keyword_pattern, form, one_space_after_keyword));
  }
  return changed ? std::move(rewritten) : std::string(text);
}

}  // namespace

std::string_view normalized_text(std::string_view text, std::string& storage) {
  // The rewrites add only ASCII, so ASCII text stays ASCII through all of them.
  const TextPattern::Form form = TextPattern::form_for(text);
  RewriteNeeds needs;
  if (form == TextPattern::kAscii) {
    needs = rewrite_needs(text);
    if (!needs.any) return text;
  }
  storage = normalize(text, form, needs);
  return storage;
}

std::string normalize_kicad_text(std::string_view text) {
  return normalize(text, TextPattern::form_for(text), RewriteNeeds{});
}
