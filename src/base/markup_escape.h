// Text from inputs made safe inside XML and SVG markup.
#pragma once

#include <string>
#include <string_view>

// `text` with "&", "<", ">" and the double quote replaced by their entities,
// and the apostrophe too when `apostrophe` is set (for attribute values a
// reader may quote either way).
std::string markup_escape(std::string_view text, bool apostrophe);
