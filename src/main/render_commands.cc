// The commands that draw a footprint (preview, render, render-vornel, embed)
// and the drawing outputs of create. Each reads its input, hands it to the
// render pipeline and the page builders, writes one file and prints one line.
// Given a folder instead of a file, preview, render and embed do the same
// for every footprint below it (main/batch.h) and print one line in all.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "authoring/extracted_footprint.h"
#include "authoring/footprint_info.h"
#include "authoring/kicad_writer.h"
#include "base/file_io.h"
#include "base/json.h"
#include "main/batch.h"
#include "main/commands.h"
#include "main/console.h"
#include "render/pages.h"
#include "render/pipeline.h"

namespace {

Result<std::string> read_input(const std::string& path) {
  return read_text_file(path).context("reading " + path);
}

std::string name_or_default(std::string_view kicad_mod) {
  return footprint_name(kicad_mod).value_or("footprint");
}

// The name read from a footprint file becomes part of an output file name.
// A "/" would put the page in another directory, and a NUL would cut the path
// short at the operating system (a name "x.kicad_mod" followed by NUL would
// overwrite the input itself).
Status check_name_for_file(const std::string& name) {
  if (name.find('/') == std::string::npos && name.find('\0') == std::string::npos) return {};
  return Error("footprint name `" + name + "` is not a plain file name");
}

// The single-file steps that a folder batch repeats for each file, so that
// both write the same bytes.

Status render_one(const std::string& input, const std::string& out) {
  ASSIGN_OR_RETURN(const std::string text, read_input(input));
  return write_file(out, render_thumbnail_svg(text)).context("writing " + out);
}

Status write_preview(std::string_view text, const std::string& name, const std::string& path) {
  const std::string svg = render_thumbnail_svg(text);
  return write_file(path, render_preview_page(name, svg, count_pads(text), "", ""));
}

Status write_embed(std::string_view text, const std::string& name, const std::string& path) {
  return write_file(path, render_embed_page(text, name)).context("writing " + path);
}

Status preview_one(const std::string& input, const std::string& path) {
  ASSIGN_OR_RETURN(const std::string text, read_input(input));
  return write_preview(text, name_or_default(text), path);
}

Status embed_one(const std::string& input, const std::string& path) {
  ASSIGN_OR_RETURN(const std::string text, read_input(input));
  return write_embed(text, name_or_default(text), path);
}

// A plain stat(), as std::filesystem::is_directory does underneath: the
// path object around it would be an allocation and library code that a
// one-file run pays for at every start.
bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder batch: every footprint below `root`, each written by `write_one`
// to the path that `ending` gives below `out`. Outputs are named after the
// input files, not the names inside them: a library's file names are
// unique, and two files may well hold the same footprint name.
Result<BatchOutcome> run_folder(const std::string& root, const std::string& out, std::string_view ending,
                                const std::function<Status(const std::string&, const std::string&)>& write_one) {
  ASSIGN_OR_RETURN(const std::vector<BatchFile> files, find_footprint_files(root));
  if (files.empty()) return Error("no footprint files (*.kicad_mod) in " + root);
  RETURN_IF_ERROR(make_output_folders(out, files));
  return run_batch_with_report(files, "rendered", [&](const BatchFile& file) {
    return write_one(file.path, batch_output_path(out, file, ending));
  });
}

std::string counted(const BatchOutcome& outcome, std::string_view what) {
  return std::to_string(outcome.files - outcome.failures.size()) + " of " + std::to_string(outcome.files) +
         " " + std::string(what);
}

Status render_folder(const RenderArgs& args) {
  ASSIGN_OR_RETURN(const BatchOutcome outcome, run_folder(args.file, args.out, ".svg", render_one));
  write_stdout("OK: rendered " + counted(outcome, "footprints") + " → " + args.out + "\n");
  return batch_status(outcome);
}

Status preview_folder(const PreviewArgs& args) {
  const std::string out = args.out.value_or(args.file);
  ASSIGN_OR_RETURN(const BatchOutcome outcome, run_folder(args.file, out, "-viewer.html", preview_one));
  write_stdout("viewer " + counted(outcome, "pages") + " → " + out + "\n");
  return batch_status(outcome);
}

Status embed_folder(const EmbedArgs& args) {
  const std::string out = args.out.value_or(args.file);
  ASSIGN_OR_RETURN(const BatchOutcome outcome, run_folder(args.file, out, "-embed.html", embed_one));
  write_stdout("OK: interactive embed of " + counted(outcome, "footprints") + " → " + out + "\n");
  return batch_status(outcome);
}

}  // namespace

Result<std::string> write_create_renderings(const CreateInput& input, const std::string& directory,
                                            const std::string& kicad_mod) {
  const std::string& name = input.footprint_name;
  const std::string svg = render_thumbnail_svg(kicad_mod);
  const std::string svg_path = join_path(directory, name + ".svg");
  RETURN_IF_ERROR(write_file(svg_path, svg));
  const std::string page =
      render_preview_page(name, svg, input.pads.size(), input.description, input.tags);
  const std::string page_path = join_path(directory, name + "-viewer.html");
  RETURN_IF_ERROR(write_file(page_path, page));
  // Aligned under "created ": the paths start in the ninth column.
  return "svg     " + svg_path + "\n" + "viewer  " + page_path + "\n";
}

Status run_preview(const PreviewArgs& args) {
  if (is_folder(args.file)) return preview_folder(args);
  ASSIGN_OR_RETURN(const std::string text, read_input(args.file));
  const std::string name = name_or_default(text);
  RETURN_IF_ERROR(check_name_for_file(name));
  const std::string directory = args.out ? *args.out : input_directory(args.file);
  const std::string path = join_path(directory, name + "-viewer.html");
  RETURN_IF_ERROR(write_preview(text, name, path));
  write_stdout("viewer " + path + "\n");
  return {};
}

Status run_render(const RenderArgs& args) {
  if (is_folder(args.file)) return render_folder(args);
  RETURN_IF_ERROR(render_one(args.file, args.out));
  write_stdout("OK: rendered " + args.file + " → " + args.out + "\n");
  return {};
}

Status run_render_vornel(const RenderVornelArgs& args) {
  ASSIGN_OR_RETURN(const std::string text, read_input(args.file));
  ASSIGN_OR_RETURN(const Json document, parse_json(text).context("parsing vornel footprint JSON"));
  ASSIGN_OR_RETURN(const CreateInput input, convert_extracted_footprint(document));
  // The writer puts "inf" and "nan" into the text for numbers that overflow.
  RETURN_IF_ERROR(check_finite_numbers(input));
  const std::string svg = render_thumbnail_svg(write_kicad_mod(input));
  RETURN_IF_ERROR(write_file(args.out, svg).context("writing " + args.out));
  write_stdout("OK: rendered vornel footprint → " + args.out + " (" +
               std::to_string(input.pads.size()) + " pads)\n");
  return {};
}

Status run_embed(const EmbedArgs& args) {
  if (is_folder(args.file)) return embed_folder(args);
  ASSIGN_OR_RETURN(const std::string text, read_input(args.file));
  const std::string name = name_or_default(text);
  std::string path;
  if (args.out) {
    path = *args.out;
  } else {
    RETURN_IF_ERROR(check_name_for_file(name));
    path = join_path(input_directory(args.file), name + "-embed.html");
  }
  RETURN_IF_ERROR(write_embed(text, name, path));
  write_stdout("OK: interactive embed (" + std::to_string(count_pads(text)) + " pads) → " + path + "\n");
  return {};
}
