#include "xml_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/utf8_lossy.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_name_char(char c) {
  return !is_space(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

Error error_at(const std::string& what, size_t offset) {
  return Error(what + " at byte " + std::to_string(offset));
}

// Replaces entity references in `raw`, which starts at byte `offset`.
Result<std::string> decode(std::string_view raw, size_t offset) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t end = raw.find(';', i);
    if (end == std::string_view::npos) return error_at("unterminated entity", offset + i);
    const std::string_view name = raw.substr(i + 1, end - i - 1);
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long cp = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || cp > 0x10FFFF)
        return error_at("bad character reference", offset + i);
      append_utf8(out, cp);
    } else {
      return error_at("unknown entity &" + std::string(name) + ";", offset + i);
    }
    i = end;
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : t_(text) {}

  Result<XmlElement> document() {
    std::vector<XmlElement> open;
    std::optional<XmlElement> root;
    while (i_ < t_.size()) {
      if (t_[i_] != '<') {
        const size_t end = std::min(t_.find('<', i_), t_.size());
        if (open.empty()) {
          for (size_t k = i_; k < end; ++k)
            if (!is_space(t_[k])) return error_at("text outside the root element", k);
        } else {
          ASSIGN_OR_RETURN(std::string text, decode(t_.substr(i_, end - i_), i_));
          open.back().text += text;
        }
        i_ = end;
        continue;
      }
      if (skip_markup()) continue;
      if (t_.substr(i_).starts_with("</")) {
        const size_t start = i_;
        i_ += 2;
        const std::string name = read_name();
        skip_space();
        if (i_ >= t_.size() || t_[i_] != '>') return error_at("bad end tag", start);
        ++i_;
        if (open.empty() || open.back().name != name) return error_at("unexpected </" + name + ">", start);
        RETURN_IF_ERROR(close(open, root, start));
        continue;
      }
      const size_t start = i_;
      if (root) return error_at("a second root element", start);
      ++i_;
      XmlElement e;
      e.name = read_name();
      if (e.name.empty()) return error_at("bad element name", start);
      ASSIGN_OR_RETURN(bool empty, read_attributes(e));
      if (open.size() >= kMaxXmlDepth) return error_at("elements nested too deep", start);
      open.push_back(std::move(e));
      if (empty) RETURN_IF_ERROR(close(open, root, start));
    }
    if (!open.empty()) return error_at("unclosed element <" + open.back().name + ">", t_.size());
    if (!root) return Error("no root element");
    return std::move(*root);
  }

 private:
  Status close(std::vector<XmlElement>& open, std::optional<XmlElement>& root, size_t at) {
    XmlElement done = std::move(open.back());
    open.pop_back();
    if (open.empty()) root = std::move(done);
    else open.back().children.push_back(std::move(done));
    return {};
  }

  // Skips <?...?>, <!--...-->, <![CDATA[...]]> and <!...>; false when the
  // markup at i_ is an element tag.
  bool skip_markup() {
    const std::string_view rest = t_.substr(i_);
    const char* closing = nullptr;
    if (rest.starts_with("<?")) closing = "?>";
    else if (rest.starts_with("<!--")) closing = "-->";
    else if (rest.starts_with("<![CDATA[")) closing = "]]>";
    else if (rest.starts_with("<!")) closing = ">";
    if (closing == nullptr) return false;
    const size_t end = t_.find(closing, i_ + 2);
    i_ = end == std::string_view::npos ? t_.size() : end + std::string_view(closing).size();
    return true;
  }

  std::string read_name() {
    const size_t start = i_;
    while (i_ < t_.size() && is_name_char(t_[i_])) ++i_;
    return std::string(t_.substr(start, i_ - start));
  }

  void skip_space() {
    while (i_ < t_.size() && is_space(t_[i_])) ++i_;
  }

  // Reads up to and including ">" or "/>"; true for "/>".
  Result<bool> read_attributes(XmlElement& e) {
    while (true) {
      skip_space();
      if (i_ >= t_.size()) return error_at("unterminated tag <" + e.name + ">", i_);
      if (t_[i_] == '>') {
        ++i_;
        return false;
      }
      if (t_.substr(i_).starts_with("/>")) {
        i_ += 2;
        return true;
      }
      const size_t start = i_;
      std::string key = read_name();
      skip_space();
      if (key.empty() || i_ >= t_.size() || t_[i_] != '=') return error_at("bad attribute", start);
      ++i_;
      skip_space();
      if (i_ >= t_.size() || (t_[i_] != '"' && t_[i_] != '\'')) return error_at("unquoted attribute", start);
      const char quote = t_[i_++];
      const size_t end = t_.find(quote, i_);
      if (end == std::string_view::npos) return error_at("unterminated attribute", start);
      ASSIGN_OR_RETURN(std::string value, decode(t_.substr(i_, end - i_), i_));
      e.attributes.emplace_back(std::move(key), std::move(value));
      i_ = end + 1;
    }
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

const std::string* XmlElement::attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes)
    if (k == key) return &v;
  return nullptr;
}

const XmlElement* XmlElement::child(std::string_view name) const {
  for (const XmlElement& c : children)
    if (c.name == name) return &c;
  return nullptr;
}

Result<XmlElement> parse_xml(std::string_view text) { return Parser(text).document(); }
