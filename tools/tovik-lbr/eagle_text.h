// How values are spelled in an EAGLE library's XML.
#pragma once

#include <string>

// `value` rounded to 1e-9 (a picometre), as the shortest decimal that reads
// back to that double, without an exponent; -0 is written 0.
// REQUIRES: finite.
std::string num(double value);

// Text for an attribute value or element content.
std::string xml_escape(const std::string& text);

// EAGLE names hold no blanks; pad lists in connects are blank-separated.
std::string eagle_name(const std::string& text);

// " rot=\"R90\"" for a rotation in degrees, "" for none.
std::string rot_attr(double degrees);
