// A small reader for the XML that EAGLE libraries are written in: elements,
// attributes and text, with the five named entities and numeric character
// references. Declarations, processing instructions, comments and CDATA
// are skipped; namespaces and DTDs are not interpreted.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlElement> children;
  std::string text;  // the character data directly inside, joined

  // The attribute's value, or nullptr.
  const std::string* attribute(std::string_view key) const;
  // The first child of that name, or nullptr.
  const XmlElement* child(std::string_view name) const;
};

// Elements may nest this deep; deeper input is refused.
inline constexpr size_t kMaxXmlDepth = 256;

// Reads a document with exactly one root element. Errors name the byte
// offset: "unclosed element <package> at byte 120".
Result<XmlElement> parse_xml(std::string_view text);
