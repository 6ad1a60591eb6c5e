#include "server/state_document.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <vector>

#include "authoring/text_ops.h"
#include "authoring/kicad_writer.h"
#include "base/json.h"
#include "check/rules.h"
#include "fp_render/reader.h"
#include "paste/paste_overlay.h"
#include "render/pipeline.h"
#include "server/part_library.h"

namespace {

// The members that follow from the footprint text alone.
struct TextFacts {
  Json auto_layout;
  Json bbox;
  Json checks;  // the findings of the library-convention checks
  size_t paste_apertures = 0;
  size_t paste_dots = 0;
  Json texts;
};

// What `create` measures its texts' places from: pads (rotation ignored),
// courtyard and body, the body being the fabrication outline. Silkscreen is
// left out, as `create` draws it around the body.
BoundingBox layout_box(const FootprintGeometry& g) {
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
  };
  for (const GeoPad& pad : g.pads) {
    add(pad.x - pad.width * 0.5, pad.y - pad.height * 0.5);
    add(pad.x + pad.width * 0.5, pad.y + pad.height * 0.5);
  }
  for (const auto* list : {&g.courtyard_lines, &g.courtyard_rects, &g.fab_lines, &g.fab_rects}) {
    for (const GeoSegment& s : *list) {
      add(s.x1, s.y1);
      add(s.x2, s.y2);
    }
  }
  for (const GeoPolyline& poly : g.fab_polys) {
    for (const GeoPoint& p : poly.points) add(p.x, p.y);
  }
  if (minx > maxx) return BoundingBox{};
  return BoundingBox{minx, miny, maxx, maxy};
}

Json auto_layout_json(const std::string& normalized) {
  TextPlacement placement = text_placement_for_box(layout_box(parse_footprint(normalized)));
  auto place = [](const PlacedText& t) { return Json{{"size", t.size}, {"x", t.x}, {"y", t.y}}; };
  return Json{{"reference", place(placement.reference)}, {"value", place(placement.value)}};
}

// texts_info with each text's rotation as `angle`, so the page draws the
// labels turned as the file has them.
Json texts_with_angles(const std::string& text) {
  Json texts = texts_info(text);
  for (auto [name, kind] : {std::pair{"reference", TextKind::kReference}, std::pair{"value", TextKind::kValue}}) {
    if (std::optional<TextInfo> info = text_info(text, kind); info && texts[name].is_object()) {
      texts[name]["angle"] = info->angle;
    }
  }
  return texts;
}

TextFacts text_facts(const std::string& text) {
  BoundingBox box = footprint_bounding_box(text);
  // Read from the text the drawing is made from, so the layer rows always
  // match what the page shows (also for pads laid out over several lines).
  std::string normalized = normalize_kicad_text(text);
  PastePlan plan = plan_paste(normalized);
  // A picture pushed without footprint text has nothing to check.
  Json checks = text.empty() ? Json::array() : findings_json(check_footprint_text(text));
  return {auto_layout_json(normalized),
          Json{{"minx", box.minx}, {"miny", box.miny}, {"maxx", box.maxx}, {"maxy", box.maxy}},
          std::move(checks), plan.apertures.size(), render_paste_overlay(plan).dot_count, texts_with_angles(text)};
}

// The facts and the SVG's JSON string literal of the session last asked about.
struct Cache {
  std::mutex mutex;
  std::string text;
  TextFacts facts = text_facts("");
  std::string svg;
  std::string svg_json = "\"\"";
  uint64_t version = 0;  // of the session the above were made from; 0 = none
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::string state_document_text(const LiveSession& session, bool source_known, uint64_t version) {
  const std::string& text = session.kicadMod;
  Json head = {
      {"canSave", source_known && !text.empty()},
      {"chip", chip_metadata(session.mpn)},
      {"description", session.description},
      {"footprintName", session.footprintName},
      {"hasMod", !text.empty()},
      {"mpn", session.mpn},
      {"padCount", session.padCount},
  };
  Json tail = {{"tags", session.tags}};
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  if (version == 0 || version != c.version) {
    if (c.text != text) {
      c.facts = text_facts(text);
      c.text = text;
    }
    if (c.svg != session.svg) {
      c.svg_json = write_json(Json(session.svg));
      c.svg = session.svg;
    }
    c.version = version;
  }
  head["autoLayout"] = c.facts.auto_layout;
  head["bbox"] = c.facts.bbox;
  head["checks"] = c.facts.checks;
  head["pasteApertures"] = c.facts.paste_apertures;
  head["pasteDots"] = c.facts.paste_dots;
  tail["text"] = c.facts.texts;
  // Every key of `head` sorts before "svg" and every key of `tail` after it,
  // so the joined text keeps the ascending order write_json gives. The
  // document is built in one allocation: it is mostly the SVG, and large
  // buffers that come and go cost page faults every second.
  std::string head_text = write_json(head);
  std::string tail_text = write_json(tail);
  std::string document;
  document.reserve(head_text.size() + c.svg_json.size() + tail_text.size() + 8);
  document.append(head_text, 0, head_text.size() - 1);
  document += ",\"svg\":";
  document += c.svg_json;
  document += ',';
  document.append(tail_text, 1);
  return document;
}
