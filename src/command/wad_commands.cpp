// The WAD subcommands: a texture WAD or gfx.wad listed, taken apart, built
// from pictures, added to, and moved into another palette. Every result is
// a new file put in place whole, as everywhere on the command line.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command/palette_files.h"
#include "command/picture_options.h"
#include "command/subcommands.h"
#include "command/texture_files.h"
#include "images/image.h"
#include "images/mip_levels.h"
#include "images/qpic.h"
#include "images/remap.h"
#include "images/repalette.h"
#include "images/texture_names.h"
#include "images/wad2.h"
#include "images/wad_pictures.h"
#include "palette/formats/colormap.h"

namespace qp {

namespace {

// The picture files a folder given to `wad build` stands for.
bool IsPictureName(std::string_view name) { return IsPictureFileName(name); }

// Fills on the right and never cuts: "SKY" at width 5 gets two spaces, while text already as wide
// as the column comes back unchanged.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Empty for a kind that has no pixel dimensions, which leaves the last column of the list blank.
std::string SizeText(const ArchivePicture& picture) {
  if (picture.kind != PictureKind::kTexture && picture.kind != PictureKind::kPicture &&
      picture.kind != PictureKind::kRaw) {
    return "";
  }
  std::string text =
      std::to_string(picture.image.width) + "x" + std::to_string(picture.image.height);
  // A texture can carry its dimensions without its pixels; IsImage keeps such an entry out of
  // extraction.
  if (picture.image.indices.empty()) text += " (no pixels: left to the WADs)";
  return text;
}

// ---- Building lumps from pictures ------------------------------------------

struct BuildRules {
  RemapOptions remap;
  // Grow a texture whose size is refused, instead of failing on it.
  bool pad = false;
  // Reaches MakeLump only through each job's picture flag, which wad add may override for a lump
  // that is already in the WAD.
  bool qpic = false;
};

// One picture on its way to becoming a lump. A single worker handles it, and the result or the
// failure stays in the job, so the calling thread can collect everything in order after the
// workers are joined.
struct LumpJob {
  std::string input;
  std::string name;
  bool picture = false;  // a `B` qpic rather than a texture
  std::string bytes;     // the file, then the lump's data
  std::uint8_t type = static_cast<std::uint8_t>(LumpType::kMipTexture);
  // Set instead of throwing: an exception that leaves a thread's function ends the whole program.
  std::optional<Failure> failure;
};

// Decodes the picture, remaps it to the palette and encodes it, replacing the job's file bytes
// with the lump's data. It runs on a worker thread, so it touches nothing shared but the palette
// and the rules, which it only reads.
void MakeLump(LumpJob& job, const Palette& palette, const BuildRules& rules) {
  try {
    RgbaImage image = DecodeImage(job.bytes);
    // Swapping with a temporary gives the file's buffer back now, where clear() may keep the
    // capacity. Several workers hold decoded images at the same time.
    std::string().swap(job.bytes);
    RemapOptions options = rules.remap;
    // MakeLumps already starts up to one worker per core, so threads inside each remap would only
    // compete with them.
    options.threads = 1;
    if (job.picture) {
      IndexedImage indexed = Remap(image, palette, options);
      // At exactly 128x128, conchars is stored as its bare 16384 indices with no qpic header, and
      // under the texture type although it is a picture. At any other size it becomes an ordinary
      // qpic.
      if (SameLumpName(job.name, "conchars") && indexed.width == 128 && indexed.height == 128) {
        job.bytes.assign(indexed.indices.begin(), indexed.indices.end());
        job.type = static_cast<std::uint8_t>(LumpType::kMipTexture);
      } else {
        job.bytes = EncodeQpic(indexed);
        job.type = static_cast<std::uint8_t>(LumpType::kPicture);
      }
      return;
    }
    // An empty text means the size is acceptable. This check concerns textures only: the picture
    // branch has returned by now, so a qpic may have other sizes.
    const std::string problem = TextureSizeProblem(image.width, image.height);
    if (!problem.empty()) {
      if (!rules.pad) throw Failure(kInvalidData, problem + " (--pad grows it)");
      image = PadToTextureSize(image);
    }
    // Only a `{` texture has holes: elsewhere 255 is a colour and alpha
    // means nothing to the game.
    if (!KindOfTexture(job.name).transparent) options.alpha_threshold = 0;
    // The same options go to both calls, so a threshold cleared above holds for the smaller mip
    // levels as well as for the full image.
    MipTexture texture = TextureOfImage(job.name, Remap(image, palette, options), palette, options);
    job.bytes = WriteMipTexture(texture);
    job.type = static_cast<std::uint8_t>(LumpType::kMipTexture);
  } catch (const Failure& failure) {
    job.failure = failure;
  } catch (const std::bad_alloc&) {
    job.failure = Failure(kGeneralFailure, "out of memory");
  }
}

// Each picture on a core of its own; the lumps in the order given.
void MakeLumps(std::vector<LumpJob>& jobs, const Palette& palette, const BuildRules& rules) {
  // Hands out job indexes, each to one worker only, so the jobs need no lock. With two workers and
  // three jobs, 0, 1 and 2 are taken by whoever is free, then 3 and 4 end the two loops.
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0 when the count is unknown; without the max no worker would
  // start and the jobs would stay unmade.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(cores, jobs.size());
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < jobs.size(); i = next++) MakeLump(jobs[i], palette, rules);
    });
  }
  // The workers hold references to next and to the caller's jobs, so they must all have ended
  // before this function returns.
  for (std::thread& thread : threads) thread.join();
}

// A flag's value is an empty string, so its presence is what counts, not its text.
BuildRules BuildRulesOf(CommandContext& context, const Arguments& args) {
  BuildRules rules;
  rules.remap = RemapOptionsOf(context, args);
  rules.pad = args.Option("pad").has_value();
  rules.qpic = args.Option("qpic").has_value();
  return rules;
}

// The jobs of `inputs`, each named for its file; names refused before
// anything is read.
std::vector<LumpJob> JobsOf(CommandContext& context, const std::vector<std::string>& inputs,
                            bool pictures) {
  std::vector<LumpJob> jobs;
  // The walk applies the picture filter to files found in folders only; a file named outright gets
  // a job whatever its extension, and decoding decides whether it is usable.
  for (const std::string& input : WalkPaths(context, inputs, IsPictureName)) {
    if (input == kStandardStreamName) {
      context.Fail(kInvalidData, "standard input", "has no file name to name a lump for");
    }
    LumpJob job;
    job.input = input;
    job.name = LumpNameOfFile(input);
    job.picture = pictures;
    const std::string problem = LumpNameProblem(job.name);
    if (!problem.empty()) {
      context.Fail(kInvalidData, DisplayName(input, StandardStream::kInput),
                   "its lump name \"" + job.name + "\" is " + problem +
                       "; rename the file, names are never cut");
    }
    // Files from different folders can give the same lump name, as a/wall.png and b/wall.png do.
    // The message names both, since the lump name alone would not show which to rename.
    for (const LumpJob& earlier : jobs) {
      if (SameLumpName(earlier.name, job.name)) {
        context.Fail(kInvalidData, DisplayName(input, StandardStream::kInput),
                     "names the lump \"" + job.name + "\", as " + earlier.input + " does");
      }
    }
    jobs.push_back(std::move(job));
  }
  // Reached when the folders given hold no picture. The caller must pass at least one input,
  // because front() is read here.
  if (jobs.empty()) context.Fail(kFileNotFound, inputs.front(), "no pictures to put in a WAD");
  return jobs;
}

// The lumps of every job, or the first failure in the order given.
std::vector<WadLump> LumpsOf(CommandContext& context, std::vector<LumpJob>& jobs,
                             const Palette& palette, const BuildRules& rules) {
  // All reading happens on the calling thread before the workers start, so they never use the
  // context.
  for (LumpJob& job : jobs) job.bytes = ReadWhole(context, job.input);
  MakeLumps(jobs, palette, rules);
  std::vector<WadLump> lumps;
  for (LumpJob& job : jobs) {
    // Checked in job order and not in the order the workers finished, so a command with several
    // bad pictures reports the same one on each run.
    if (job.failure) throw job.failure->About(DisplayName(job.input, StandardStream::kInput));
    // Moves the data out, so the jobs are spent after this call.
    lumps.push_back({job.name, job.type, std::move(job.bytes)});
  }
  return lumps;
}

// For the commands that write the WAD again and so need its raw lumps; listing and extraction work
// on decoded pictures instead.
Wad ReadWadOperand(CommandContext& context, const std::string& name) {
  const std::string bytes = ReadWhole(context, name);
  return About(DisplayName(name, StandardStream::kInput), [&] { return ReadWad(bytes); });
}

// ---- Extraction --------------------------------------------------------------

bool Wanted(const std::vector<std::string>& names, const std::string& name) {
  // No names given means that every lump is wanted.
  return names.empty() || std::any_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return SameLumpName(n, name); });
}

bool IsImage(const ArchivePicture& picture) {
  return (picture.kind == PictureKind::kTexture || picture.kind == PictureKind::kPicture ||
          picture.kind == PictureKind::kRaw) &&
         !picture.image.indices.empty();
}

}  // namespace

void RunWadList(CommandContext& context, const Arguments& args) {
  const std::string& name = args.operands[0];
  const std::string bytes = ReadWhole(context, name);
  // The whole archive is decoded before the heading is printed, so one that cannot be read leaves
  // no half table on the output.
  const std::vector<ArchivePicture> pictures =
      About(DisplayName(name, StandardStream::kInput), [&] { return PicturesOfArchive(bytes); });
  std::ostream& out = context.host().out;
  out << Padded("NAME", 16) << Padded("TYPE", 12) << Padded("SIZE", 10) << "PICTURE\n";
  for (const ArchivePicture& picture : pictures) {
    out << Padded(picture.name, 16) << Padded(picture.type, 12)
        << Padded(std::to_string(picture.size), 10) << SizeText(picture) << "\n";
  }
  out << std::flush;
}

void RunWadExtract(CommandContext& context, const Arguments& args) {
  const std::string out_dir = *args.Option("out-dir");  // required: the parser saw it
  const PictureFormat format = ToOption(context, args).value_or(PictureFormat::kPng);
  const std::string& input = args.operands[0];
  const std::vector<std::string> names(args.operands.begin() + 1, args.operands.end());
  const std::string bytes = ReadWhole(context, input);
  const std::vector<ArchivePicture> pictures =
      About(DisplayName(input, StandardStream::kInput), [&] { return PicturesOfArchive(bytes); });
  // Each name asked for must exist and hold pixels. With no names given, lumps without pixels are
  // passed over silently instead.
  for (const std::string& name : names) {
    const auto found = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const auto& p) { return SameLumpName(p.name, name); });
    // The next line dereferences found, so it relies on Fail not returning.
    if (found == pictures.end()) context.Fail(kFileNotFound, name, "no such lump in " + input);
    if (!IsImage(*found)) context.Fail(kInvalidData, name, "holds no picture to extract");
  }
  const Palette palette = PaletteOption(context, args, "palette");
  // Every result's name first: two lumps one file system cannot tell apart
  // are refused before anything is written.
  std::vector<std::pair<const ArchivePicture*, std::string>> results;
  // Goes through the archive, not through the names, so files are written in the archive's order
  // and a name given twice still yields one file.
  for (const ArchivePicture& picture : pictures) {
    if (!IsImage(picture) || !Wanted(names, picture.name)) continue;
    const std::string file = FileNameOfLump(picture.name) + std::string(ExtensionOf(format));
    for (const auto& [earlier, earlier_file] : results) {
      if (SameLumpName(earlier_file, file)) {
        context.Fail(kInvalidData, picture.name,
                     "would be written to " + file + ", as " + earlier->name + " is");
      }
    }
    // Points into pictures, which must stay unchanged until the writing loop is done.
    results.emplace_back(&picture, file);
  }
  // Made only after the names, the palette and the file names have passed, so a refused command
  // leaves no empty folder behind.
  if (const int error = context.host().files.MakeFolder(out_dir); error != 0) {
    context.Fail(error, out_dir);
  }
  for (const auto& result : results) {
    const ArchivePicture& picture = *result.first;
    const std::string path = JoinPath(out_dir, result.second);
    About(DisplayName(path, StandardStream::kOutput),
          [&] { WriteResult(context, path, input, EncodeImage(picture.image, palette, format)); });
  }
}

// The output comes first and the pictures follow. Lump names are checked before the palette or any
// picture is read, and the output is written only once every lump has been made.
void RunWadBuild(CommandContext& context, const Arguments& args) {
  const BuildRules rules = BuildRulesOf(context, args);
  const std::string& out = args.operands[0];
  std::vector<LumpJob> jobs =
      JobsOf(context, std::vector<std::string>(args.operands.begin() + 1, args.operands.end()),
             rules.qpic);
  const Palette palette = PaletteOption(context, args, "palette");
  Wad wad;
  wad.lumps = LumpsOf(context, jobs, palette, rules);
  About(DisplayName(out, StandardStream::kOutput),
        [&] { WriteResult(context, out, args.operands[1], WriteWad(wad)); });
}

// Operands are the old WAD, the output, then the pictures. The old WAD is read before the jobs are
// made into lumps, because the kind of a lump it already holds overrides --qpic.
void RunWadAdd(CommandContext& context, const Arguments& args) {
  const BuildRules rules = BuildRulesOf(context, args);
  const std::string& old_wad = args.operands[0];
  const std::string& out = args.operands[1];
  Wad wad = ReadWadOperand(context, old_wad);
  std::vector<LumpJob> jobs =
      JobsOf(context, std::vector<std::string>(args.operands.begin() + 2, args.operands.end()),
             rules.qpic);
  // A lump replaced keeps its kind: a picture stays a picture.
  for (LumpJob& job : jobs) {
    for (const WadLump& lump : wad.lumps) {
      if (SameLumpName(lump.name, job.name)) {
        // conchars does not show by its type that it is a picture, so its size tells: 128 * 128 is
        // 16384 bytes. Marking the job as a picture sends it to MakeLump's raw branch instead of
        // making a mip texture of it.
        job.picture = lump.type == static_cast<std::uint8_t>(LumpType::kPicture) ||
                      (SameLumpName(lump.name, "conchars") && lump.data.size() == 128 * 128);
      }
    }
  }
  const Palette palette = PaletteOption(context, args, "palette");
  for (WadLump& lump : LumpsOf(context, jobs, palette, rules)) {
    // A match is replaced where it stands, so the other lumps keep their order; a new name goes to
    // the end.
    const auto same = std::find_if(wad.lumps.begin(), wad.lumps.end(), [&](const WadLump& l) {
      return SameLumpName(l.name, lump.name);
    });
    if (same != wad.lumps.end()) {
      lump.name = same->name;  // as the WAD spelt it
      *same = std::move(lump);
    } else {
      wad.lumps.push_back(std::move(lump));
    }
  }
  About(DisplayName(out, StandardStream::kOutput),
        [&] { WriteResult(context, out, old_wad, WriteWad(wad)); });
}

void RunWadRepalette(CommandContext& context, const Arguments& args) {
  const std::string& old_wad = args.operands[0];
  const std::string& out = args.operands[1];
  const int fullbrights =
      WholeOption(context, args, "fullbrights", 0, kPaletteColours - 1, kGameFullbrights);
  Wad wad = ReadWadOperand(context, old_wad);
  const Palette from = PaletteOption(context, args, "from");
  const Palette to = PaletteOption(context, args, "palette");
  // Worked out once from the two palettes and then used for every lump.
  const PaletteMove move = MovePalette(from, to, fullbrights);
  std::ostream& report = context.host().out;
  for (std::size_t i = 0; i < wad.lumps.size(); ++i) {
    WadLump& lump = wad.lumps[i];
    // Changes the lump in place. No value means there is no colour error to report; the lump is
    // still written with the rest.
    const std::optional<double> error = RepaletteLump(lump, i, move, to);
    if (!error) continue;
    char mean[32];
    // Two decimals: a mean of 1.234 prints as 1.23.
    std::snprintf(mean, sizeof mean, "%.2f", *error);
    report << Padded(lump.name, 16) << "mean CIEDE2000 " << mean << "\n";
  }
  // Flushed before the WAD is written, so the figures are out even when writing fails.
  report << std::flush;
  About(DisplayName(out, StandardStream::kOutput),
        [&] { WriteResult(context, out, old_wad, WriteWad(wad)); });
}

}  // namespace qp
