#include "pad_compare.h"

#include "pad_geometry.h"
#include "region_area.h"

namespace bg = boost::geometry;

namespace {

using Box = bg::model::box<ShapePoint>;

struct Item {
  Shape shape;
  Box box;
};

Item item_of(const Region& region) {
  Item item{merge(region), {}};
  if (!item.shape.empty()) bg::envelope(item.shape, item.box);
  return item;
}

// Each piece on its own: pieces of a library are unrelated figures.
std::vector<Item> items_of(const Region& region) {
  std::vector<Item> items;
  for (const Piece& p : region) {
    Item item = item_of({p});
    if (!item.shape.empty()) items.push_back(std::move(item));
  }
  return items;
}

Shape near(const std::vector<Item>& items, const Box& window) {
  Shape out;
  for (const Item& item : items)
    if (bg::intersects(item.box, window)) out = unite(out, item.shape);
  return out;
}

std::optional<int> graphic_layer(const std::string& kicad) {
  if (kicad == "F.Cu") return kFrontCopper;
  if (kicad == "B.Cu") return kBackCopper;
  if (kicad == "F.Mask") return kFrontMask;
  if (kicad == "B.Mask") return kBackMask;
  if (kicad == "F.Paste") return kFrontPaste;
  if (kicad == "B.Paste") return kBackPaste;
  return std::nullopt;
}

}  // namespace

const char* pad_layer_name(PadLayer layer) {
  static const char* const kNames[kPadLayers] = {"F.Cu",    "B.Cu",    "F.Mask", "B.Mask",
                                                 "F.Paste", "B.Paste", "holes"};
  return kNames[layer];
}

LayerRegions pad_layers(const FootprintPad& pad, const KicadFootprint& fp) {
  LayerRegions out;
  out[kFrontCopper] = pad_copper(pad, Side::kFront);
  out[kBackCopper] = pad_copper(pad, Side::kBack);
  out[kFrontMask] = pad_mask(pad, fp, Side::kFront);
  out[kBackMask] = pad_mask(pad, fp, Side::kBack);
  out[kFrontPaste] = pad_paste(pad, fp, Side::kFront);
  out[kBackPaste] = pad_paste(pad, fp, Side::kBack);
  out[kHoles] = pad_hole(pad);
  return out;
}

LayerRegions footprint_layers(const KicadFootprint& fp) {
  LayerRegions out;
  for (const FootprintPad& pad : fp.pads) {
    LayerRegions one = pad_layers(pad, fp);
    for (int l = 0; l < kPadLayers; ++l) out[l].insert(out[l].end(), one[l].begin(), one[l].end());
  }
  for (const Graphic& g : fp.graphics) {
    if (std::optional<int> l = graphic_layer(g.layer)) {
      Region r = graphic_region(g);
      out[*l].insert(out[*l].end(), r.begin(), r.end());
    }
  }
  return out;
}

PadComparison compare_pads(const KicadFootprint& fp, const EaglePackage& package) {
  const LayerRegions want = footprint_layers(fp);
  std::vector<Item> want_items[kPadLayers], got_items[kPadLayers];
  for (int l = 0; l < kPadLayers; ++l) {
    want_items[l] = items_of(want[l]);
    got_items[l] = items_of(package.layers[l]);
  }
  PadComparison out;
  for (size_t i = 0; i < fp.pads.size(); ++i) {
    const LayerRegions own = pad_layers(fp.pads[i], fp);
    bool equal = true;
    for (int l = 0; l < kPadLayers; ++l) {
      if (own[l].empty()) continue;
      const Shape shape = merge(own[l]);
      if (shape.empty()) continue;
      const Item window = item_of(inflate(own[l], kNear));
      const Shape diff = symmetric_difference(near(want_items[l], window.box), near(got_items[l], window.box));
      const double d = area(intersect(diff, window.shape));
      const double allowed = kDeviation * perimeter(shape);
      if (d > allowed) {
        equal = false;
        out.differences.push_back({i, static_cast<PadLayer>(l), d, allowed});
      }
    }
    ++out.pads;
    out.equal += equal;
  }
  return out;
}
