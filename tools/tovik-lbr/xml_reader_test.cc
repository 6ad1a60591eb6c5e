#include "xml_reader.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlReader, ReadsElementsAttributesAndText) {
  Result<XmlElement> root = parse_xml(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n<!-- made -->\n"
      "<a x=\"1 &amp; 2\" y='&#x3c;'><b/><c>&gt;NAME&#65;</c><![CDATA[skip]]></a>\n");
  ASSERT_TRUE(root.ok()) << root.error().message();
  EXPECT_EQ(root->name, "a");
  EXPECT_EQ(*root->attribute("x"), "1 & 2");
  EXPECT_EQ(*root->attribute("y"), "<");
  EXPECT_EQ(root->attribute("z"), nullptr);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->child("c")->text, ">NAMEA");
}

TEST(XmlReader, RefusesMalformedDocuments) {
  const struct {
    std::string text, error;
  } cases[] = {
      {"", "no root element"},
      {"<a><b></a>", "unexpected </a> at byte 6"},
      {"<a>", "unclosed element <a> at byte 3"},
      {"<a x=1/>", "unquoted attribute at byte 3"},
      {"<a x=\"1/>", "unterminated attribute at byte 3"},
      {"<a>&nbsp;</a>", "unknown entity &nbsp; at byte 3"},
      {"<a>&#xFFFFFFFF;</a>", "bad character reference at byte 3"},
      {"<a/><b/>", "a second root element at byte 4"},
      {"text<a/>", "text outside the root element at byte 0"},
      {std::string(300, '<') , "bad element name at byte 0"},
  };
  for (const auto& c : cases) {
    Result<XmlElement> r = parse_xml(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message(), c.error) << c.text;
  }
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  Result<XmlElement> r = parse_xml(deep);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "elements nested too deep at byte 768");
}

}  // namespace
