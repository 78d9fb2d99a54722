// info: what a modder checks in palettes and their colormaps before
// shipping them, as lines to read or JSON for a script, and with --check an
// exit status a build can fail on.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command/palette_files.h"
#include "command/palette_findings.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/formats/pak.h"
#include "runtime/ascii.h"

namespace qp {

namespace {

// A file of the colormap's size (or a PAK entry of it) is the colormap of
// the palette named before it; anything else is a palette.
bool IsColormapOperand(CommandContext& context, const std::string& name) {
  if (name == kStandardStreamName) return false;
  std::optional<std::uint64_t> size;
  if (const std::optional<PakEntryName> pak = SplitPakEntryName(name)) {
    size = ReadPakEntry(*context.OpenRandomAccess(pak->archive), pak->entry).size();
  } else {
    size = context.host().files.Facts(name, StandardStream::kInput).size;
  }
  return size && (*size == kColormapSize || *size == kColormapSize + 1);
}

constexpr std::string_view kPakColormapEntry = "gfx/colormap.lmp";

// The colormap a PAK named alone ships beside its palette, when it holds
// one: "pak0.pak:gfx/colormap.lmp".
std::optional<std::string> PaksColormap(CommandContext& context, const std::string& name) {
  if (name == kStandardStreamName || SplitPakEntryName(name)) return std::nullopt;
  const std::vector<PakEntry> directory = ReadPakDirectory(*context.OpenRandomAccess(name));
  const bool held = std::any_of(directory.begin(), directory.end(), [](const PakEntry& entry) {
    return EqualIgnoringAsciiCase(entry.name, kPakColormapEntry);
  });
  if (!held) return std::nullopt;
  return name + ":" + std::string(kPakColormapEntry);
}

// The fullbrights checked are --fullbrights when given, else the file's
// count byte, else 32.
void AddColormap(CommandContext& context, const Arguments& args, PaletteReport& report,
                 const Palette& palette, const std::string& name, ColormapOptions options) {
  const ColormapFile colormap = ReadColormapOperand(context, name);
  // A count byte is 0..255, every one of them a fullbright count.
  if (!args.Option("fullbrights") && colormap.count) options.fullbrights = *colormap.count;
  report.colormap = DisplayName(name, StandardStream::kInput);
  const ColormapFacts facts = About(DisplayName(name, StandardStream::kInput),
                                    [&] { return ExamineColormap(palette, colormap, options); });
  for (Finding& finding : ColormapFindings(facts, options)) {
    report.findings.push_back(std::move(finding));
  }
}

void WriteText(std::ostream& out, const std::vector<PaletteReport>& reports,
               const std::vector<std::string>& titles) {
  for (std::size_t i = 0; i < reports.size(); ++i) {
    out << reports[i].name << " (" << titles[i] << ")\n";
    for (const Finding& finding : reports[i].findings) out << "  " << finding.text << "\n";
  }
  out << std::flush;
}

}  // namespace

void RunInfo(CommandContext& context, const Arguments& args) {
  const ColormapOptions options = ColormapOptionsOf(context, args);
  std::vector<std::string> names = args.operands;
  if (names.empty()) names.emplace_back(kSourceLump);
  std::vector<PaletteReport> reports;
  std::vector<std::string> titles;
  std::vector<Palette> palettes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (!reports.empty() && !reports.back().colormap && IsColormapOperand(context, name)) {
      AddColormap(context, args, reports.back(), palettes.back(), name, options);
      continue;
    }
    const SourcePalette source = ReadPaletteOperand(context, args, name);
    const bool whole_pak = source.name != name && !SplitPakEntryName(name);
    reports.push_back({DisplayName(source.name, StandardStream::kInput),
                       std::string(FactsOf(source.format).name), std::nullopt,
                       PaletteFindings(ExaminePalette(source.read.palette, options.fullbrights),
                                       options.fullbrights, source.read.colours)});
    titles.emplace_back(FactsOf(source.format).title);
    palettes.push_back(source.read.palette);
    // A PAK named alone is checked as it ships, its colormap with its
    // palette, unless a colormap of the user's own follows.
    const bool colormap_follows = i + 1 < names.size() && IsColormapOperand(context, names[i + 1]);
    if (whole_pak && !colormap_follows) {
      if (const std::optional<std::string> colormap = PaksColormap(context, name)) {
        AddColormap(context, args, reports.back(), palettes.back(), *colormap, options);
      }
    }
  }
  if (args.Option("json")) {
    context.host().out << ReportsJson(reports) << std::flush;
  } else {
    WriteText(context.host().out, reports, titles);
  }
  if (!args.Option("check")) return;
  int faults = 0, warnings = 0;
  for (const PaletteReport& report : reports) {
    faults += report.Count(Severity::kFault);
    warnings += report.Count(Severity::kWarning);
  }
  const bool strict = args.Option("strict").has_value();
  if (faults == 0 && (!strict || warnings == 0)) return;
  const int failing = faults + (strict ? warnings : 0);
  context.FailUnnumbered(kCheckFailedStatus,
                         "info --check: " + std::to_string(failing) +
                             (strict ? (failing == 1 ? " fault or warning" : " faults or warnings")
                                     : (failing == 1 ? " fault" : " faults")) +
                             " found");
}

}  // namespace qp
