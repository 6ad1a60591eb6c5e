// The live server's route table without a socket: the first line of the
// input is "METHOD PATH", the rest is the body. The library is a folder of a
// few real footprints made at start, so "/load-chip", "/state", "/text" and
// "/save" reach the files; "/deliver" (it starts programs) and "/shutdown"
// (a reply only) are left out. Every request gets a status the server sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "server/eval_bridge.h"
#include "server/router.h"

namespace fs = std::filesystem;

namespace {

// A library of three parts under a fresh HOME, with a projects file.
void make_library() {
  const fs::path home = fs::temp_directory_path() / ("tovik-router-fuzz-" + std::to_string(getpid()));
  const fs::path library = home / "project/partloom/library";
  const char* parts[][2] = {
      {"R0603", "(footprint \"R0603\" (layer \"F.Cu\")\n"
                "  (property \"Reference\" \"REF**\" (at 0 -1.5 0) (layer \"F.SilkS\")\n"
                "    (effects (font (size 1 1) (thickness 0.15))))\n"
                "  (property \"Value\" \"R0603\" (at 0 1.5 0) (layer \"F.Fab\")\n"
                "    (effects (font (size 1 1) (thickness 0.15))))\n"
                "  (pad \"1\" smd roundrect (at -0.8 0) (size 0.8 0.95) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\"))\n"
                "  (pad \"2\" smd roundrect (at 0.8 0) (size 0.8 0.95) (layers \"F.Cu\" \"F.Paste\" \"F.Mask\")))\n"},
      {"SOT23", "(module SOT23 (layer F.Cu)\n"
                "  (fp_text reference REF** (at 0 -2.5) (layer F.SilkS) (effects (font (size 1 1) (thickness 0.15))))\n"
                "  (fp_text value SOT23 (at 0 2.5) (layer F.Fab) (effects (font (size 1 1) (thickness 0.15))))\n"
                "  (pad 1 smd rect (at -0.95 1) (size 0.6 0.7) (layers F.Cu F.Paste F.Mask)))\n"},
      {"EMPTY", ""},
  };
  for (auto& [mpn, text] : parts) {
    fs::create_directories(library / mpn);
    std::ofstream(library / mpn / (std::string(mpn) + ".kicad_mod")) << text;
    std::ofstream(library / mpn / "info.json") << R"({"manufacturer":"M","package":"P"})";
  }
  fs::create_directories(home / ".config/tovik-partloom");
  std::ofstream(home / ".config/tovik-partloom/projects.json") << R"({"projects":{"a":{"parts":["R0603"]}}})";
  setenv("HOME", home.c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = as_text(data, size);
  const size_t line_end = std::min(input.find('\n'), input.size());
  const std::string_view line = input.substr(0, line_end);
  const std::string_view body = input.substr(std::min(line_end + 1, input.size()));
  const size_t blank = std::min(line.find(' '), line.size());
  const std::string_view method = line.substr(0, blank);
  const std::string_view path = line.substr(std::min(blank + 1, line.size()));
  if (path == "/deliver" || path == "/shutdown") return 0;

  const Reply reply = route_request(method, path, body);
  fuzz_check(reply.status >= 200 && reply.status < 600, "a route answered with a status that is not HTTP");

  // The queue and the results live as long as the process; a long run would
  // otherwise keep every expression it ever queued.
  static unsigned requests = 0;
  if (++requests % 1000 == 0) {
    while (take_pending_eval().body != "{}") {
    }
    reset_eval_results_and_console();
  }
  return 0;
}
