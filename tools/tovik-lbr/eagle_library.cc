#include "eagle_library.h"

#include <algorithm>

#include "eagle_text.h"
#include "package_writer.h"

namespace {

// The layer table every EAGLE library carries (number, name, colour, fill).
struct LayerRow {
  int number;
  const char* name;
  int color;
  int fill;
};
constexpr LayerRow kLayerTable[] = {
    {1, "Top", 4, 1},       {16, "Bottom", 1, 1},   {17, "Pads", 2, 1},
    {18, "Vias", 2, 1},     {19, "Unrouted", 6, 1}, {20, "Dimension", 24, 1},
    {21, "tPlace", 7, 1},   {22, "bPlace", 7, 1},   {25, "tNames", 7, 1},
    {26, "bNames", 7, 1},   {27, "tValues", 7, 1},  {28, "bValues", 7, 1},
    {29, "tStop", 7, 3},    {30, "bStop", 7, 6},    {31, "tCream", 7, 4},
    {32, "bCream", 7, 5},   {39, "tKeepout", 4, 11}, {40, "bKeepout", 1, 11},
    {44, "Drills", 7, 1},   {45, "Holes", 7, 1},    {46, "Milling", 3, 1},
    {51, "tDocu", 7, 1},
    {52, "bDocu", 7, 1},    {91, "Nets", 2, 1},     {92, "Busses", 1, 1},
    {93, "Pins", 2, 1},     {94, "Symbols", 4, 1},  {95, "Names", 7, 1},
    {96, "Values", 7, 1},   {97, "Info", 7, 1},     {98, "Guide", 6, 1},
};

constexpr double kGrid = 2.54;  // symbol pin pitch

class LibraryWriter {
 public:
  LibraryWriter(const KicadFootprint& fp, const std::string& name)
      : fp_(fp), name_(xml_escape(eagle_name(name))), package_(write_package(fp, name_)) {}

  EagleLibrary write() {
    header();
    out_ += "<library>\n<description>" +
            xml_escape("Made by tovik-lbr from the KiCad footprint " + fp_.name) +
            "</description>\n<packages>\n";
    out_ += package_.xml;
    out_ += "</packages>\n";
    symbol();
    deviceset();
    out_ += "</library>\n</drawing>\n</eagle>\n";
    return {std::move(out_), std::move(package_.notes)};
  }

 private:
  void header() {
    out_ += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<!DOCTYPE eagle SYSTEM \"eagle.dtd\">\n"
            "<eagle version=\"9.6.2\">\n<drawing>\n<settings>\n"
            "<setting alwaysvectorfont=\"no\"/>\n<setting verticaltext=\"up\"/>\n</settings>\n"
            "<grid distance=\"0.1\" unitdist=\"mm\" unit=\"mm\" style=\"lines\" multiple=\"1\" "
            "display=\"no\" altdistance=\"0.01\" altunitdist=\"mm\" altunit=\"mm\"/>\n<layers>\n";
    for (const LayerRow& l : kLayerTable)
      out_ += "<layer number=\"" + std::to_string(l.number) + "\" name=\"" + l.name +
              "\" color=\"" + std::to_string(l.color) + "\" fill=\"" + std::to_string(l.fill) +
              "\" visible=\"yes\" active=\"yes\"/>\n";
    out_ += "</layers>\n";
  }

  void symbol() {
    const size_t n = package_.pins.size();
    const size_t left = (n + 1) / 2;
    const double top = kGrid, bottom = -static_cast<double>(std::max<size_t>(left, 1)) * kGrid;
    const double half_width = 3 * kGrid;
    out_ += "<symbols>\n<symbol name=\"" + name_ + "\">\n";
    std::vector<Point> box = {{-half_width, top}, {half_width, top}, {half_width, bottom},
                              {-half_width, bottom}};
    for (size_t i = 0; i < 4; ++i) {
      Point a = box[i], b = box[(i + 1) % 4];
      out_ += "<wire x1=\"" + num(a.x) + "\" y1=\"" + num(a.y) + "\" x2=\"" + num(b.x) +
              "\" y2=\"" + num(b.y) + "\" width=\"0.254\" layer=\"94\"/>\n";
    }
    out_ += "<text x=\"" + num(-half_width) + "\" y=\"" + num(top + kGrid / 2) +
            "\" size=\"1.778\" layer=\"95\">&gt;NAME</text>\n";
    out_ += "<text x=\"" + num(-half_width) + "\" y=\"" + num(bottom - kGrid) +
            "\" size=\"1.778\" layer=\"96\">&gt;VALUE</text>\n";
    size_t i = 0;
    for (const auto& [pin, pads] : package_.pins) {
      const bool on_left = i < left;
      const size_t row = on_left ? i : i - left;
      out_ += "<pin name=\"" + xml_escape(pin) + "\" x=\"" +
              num(on_left ? -half_width - kGrid : half_width + kGrid) + "\" y=\"" +
              num(-static_cast<double>(row) * kGrid) + "\" length=\"short\" direction=\"pas\"" +
              (on_left ? "" : " rot=\"R180\"") + "/>\n";
      ++i;
    }
    out_ += "</symbol>\n</symbols>\n";
  }

  void deviceset() {
    out_ += "<devicesets>\n<deviceset name=\"" + name_ + "\" prefix=\"U\">\n<gates>\n"
            "<gate name=\"G$1\" symbol=\"" + name_ + "\" x=\"0\" y=\"0\"/>\n</gates>\n"
            "<devices>\n<device name=\"\" package=\"" + name_ + "\">\n<connects>\n";
    for (const auto& [pin, pads] : package_.pins) {
      std::string list;
      for (const std::string& p : pads) list += (list.empty() ? "" : " ") + p;
      out_ += "<connect gate=\"G$1\" pin=\"" + xml_escape(pin) + "\" pad=\"" + xml_escape(list) +
              "\"/>\n";
    }
    out_ += "</connects>\n<technologies>\n<technology name=\"\"/>\n</technologies>\n</device>\n"
            "</devices>\n</deviceset>\n</devicesets>\n";
  }

  const KicadFootprint& fp_;
  const std::string name_;
  Package package_;
  std::string out_;
};

}  // namespace

EagleLibrary write_eagle_library(const KicadFootprint& fp, const std::string& name) {
  return LibraryWriter(fp, name).write();
}
