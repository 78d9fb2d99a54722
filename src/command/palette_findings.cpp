/*
 * Words the facts measured in a palette and its colormap as findings, and writes finished reports
 * as JSON. `PaletteFindings` and `ColormapFindings` take facts already gathered and run their
 * checks in a fixed order, so the findings come out in the order a report shows them. Each finding
 * carries the same result twice, as figures for a script and as a sentence for a reader, and a
 * change to one usually needs the other changed too. `ReportsJson` only counts and prints what the
 * lists hold.
 */
#include "command/palette_findings.h"

#include "command/colormap_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/json.h"

namespace qp {

namespace {

// Only 1 takes the singular, so zero reads "0 entries".
std::string Counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::vector<Figure> RgbFigures(Rgb c) {
  return {{"red", double(c.red)}, {"green", double(c.green)}, {"blue", double(c.blue)}};
}

// Joins as in a sentence: {3, 7, 9} gives "3, 7 and 9" and {3, 7} gives "3 and 7". The first index
// is tested before the last, so a single one gets no "and"; an empty list gives an empty text.
std::string IndexList(const std::vector<int>& indices) {
  std::string text;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == indices.size() ? " and " : ", ") + std::to_string(indices[i]);
  }
  return text;
}

// Whole figures print without a decimal point (16385 stays "16385") and others keep ten
// significant digits, so the root of 50 is 7.071067812. Values have to be finite, since JSON has
// no number for inf or nan.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Writes one object on one line, with no comma or line end after it; `ReportsJson` puts those
// between findings. The figures become keys of an object, so the names within one finding must
// differ.
void AppendFinding(std::string& out, const Finding& finding) {
  out += "        {\"kind\": " + JsonString(finding.kind) +
         ", \"severity\": " + JsonString(SeverityName(finding.severity)) + ", \"indices\": [";
  for (std::size_t i = 0; i < finding.indices.size(); ++i) {
    out += (i ? ", " : "") + std::to_string(finding.indices[i]);
  }
  out += "], \"figures\": {";
  for (std::size_t i = 0; i < finding.figures.size(); ++i) {
    out += (i ? ", " : "") + JsonString(finding.figures[i].name) + ": " +
           Number(finding.figures[i].value);
  }
  out += "}, \"text\": " + JsonString(finding.text) + "}";
}

}  // namespace

// These words go into the JSON, so changing one changes what scripts compare against. The return
// after the switch is reached only by a value outside the enum.
const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kPass:
      return "pass";
    case Severity::kNote:
      return "note";
    case Severity::kWarning:
      return "warning";
    case Severity::kFault:
      return "fault";
  }
  return "note";
}

// Colours 0 and 255 give one finding each on every run. The later checks give either a single pass
// or one finding for each case found, except filled-with-black, which has no pass and is simply
// absent when all 256 colours were read.
std::vector<Finding> PaletteFindings(const PaletteFacts& facts, int fullbrights, int colours_read) {
  std::vector<Finding> found;
  // `Rgb{}` has all components zero, which is black.
  const bool black = facts.first == Rgb{};
  found.push_back({"colour-0",
                   black ? Severity::kPass : Severity::kWarning,
                   {0},
                   RgbFigures(facts.first),
                   "colour 0: " + RgbText(facts.first) +
                       (black ? ", black" : ", not black (the game expects black)")});
  // A pass whatever the colour is: it is reported for information, not tested.
  found.push_back(
      {"colour-255",
       Severity::kPass,
       {255},
       RgbFigures(facts.last),
       "colour 255: " + RgbText(facts.last) + " (transparent in sprites and 2D pictures)"});
  // The colours read come first, so the filled ones are the tail: with 16 read, the indices are 16
  // to 255, 240 of them.
  if (colours_read < kPaletteColours) {
    std::vector<int> black_ones;
    for (int i = colours_read; i < kPaletteColours; ++i) black_ones.push_back(i);
    found.push_back({"filled-with-black",
                     Severity::kWarning,
                     black_ones,
                     {{"colours_read", double(colours_read)}},
                     BlackFillWarning(static_cast<std::size_t>(colours_read))});
  }
  // Also the result with no fullbrights, as there is then none to be near anything; the loop below
  // runs zero times in that case.
  if (facts.near_fullbrights.empty()) {
    found.push_back(
        {"fullbright-near-ordinary",
         Severity::kPass,
         {},
         {{"fullbrights", double(fullbrights)}},
         "fullbrights (" + std::to_string(fullbrights) + "): none within 8 of an ordinary colour"});
  }
  for (const NearFullbright& near : facts.near_fullbrights) {
    // The sentence rounds to one decimal while the figures keep more: a squared distance of 50
    // reads "7.1 away", with 7.071067812 as `distance` and the exact 50 beside it.
    const double distance = std::sqrt(double(near.distance_squared));
    char text[24];
    std::snprintf(text, sizeof text, "%.1f", distance);
    found.push_back({"fullbright-near-ordinary",
                     Severity::kWarning,
                     {near.fullbright, near.ordinary},
                     {{"distance", distance}, {"distance_squared", double(near.distance_squared)}},
                     "fullbright " + std::to_string(near.fullbright) + " is " + text +
                         " away from colour " + std::to_string(near.ordinary) +
                         ": textures converted to this palette may glow there"});
  }
  if (facts.duplicates.empty()) {
    found.push_back({"duplicates", Severity::kPass, {}, {}, "duplicates: none"});
  }
  // One note for each group, not for each pair: three equal colours make a single finding with
  // `colours` at 3.
  for (const std::vector<int>& group : facts.duplicates) {
    found.push_back({"duplicates",
                     Severity::kNote,
                     group,
                     {{"colours", double(group.size())}},
                     "duplicates: colours " + IndexList(group) + " are the same"});
  }
  if (facts.dac_collisions.empty()) {
    found.push_back({"dac-collision",
                     Severity::kPass,
                     {},
                     {},
                     "6-bit DAC: every distinct colour shows distinct"});
  }
  // The groups come from `ExaminePalette`, which has already dropped those whose colours are all
  // equal, so a plain duplicate isn't reported again here.
  for (const std::vector<int>& group : facts.dac_collisions) {
    found.push_back(
        {"dac-collision",
         Severity::kNote,
         group,
         {{"colours", double(group.size())}},
         "6-bit DAC: colours " + IndexList(group) + " differ but show the same on a VGA"});
  }
  return found;
}

// Which generator made the colormap, if one of the three did.
Finding GeneratorFinding(const ColormapFacts& facts) {
  // No figures are given here, so a script has to tell this case by the severity or the missing
  // `style`.
  if (!facts.made_by) {
    return {"colormap-generator",
            Severity::kNote,
            {},
            {},
            "colormap: made by none of the generators (community, id, overbright)"};
  }
  // `style` is the enum's own number, so reordering `ColormapStyle` would change the meaning of a
  // figure that scripts read.
  return {"colormap-generator",
          Severity::kPass,
          {},
          {{"style", double(static_cast<int>(facts.made_by->style))},
           {"fullbrights", double(facts.made_by->fullbrights)},
           {"range", facts.made_by->range}},
          "colormap: made by " + GeneratorName(*facts.made_by)};
}

// The byte after the table, which engines take their fullbrights from.
Finding CountByteFinding(const ColormapFacts& facts) {
  // Without the byte the file is the bare table, 64 rows of 256 entries, or 16384 bytes. This case
  // must return first, since the code below dereferences the count.
  if (!facts.count) {
    return {"fullbright-count",
            Severity::kWarning,
            {},
            {{"bytes", 16384}},
            "colormap: 16384 bytes, no fullbright count after the table: DarkPlaces then has "
            "no fullbrights (lamps and lava stop glowing) and some engines refuse the file; "
            "`quakepal colormap` writes the 16385-byte form"};
  }
  // The count is the file's own, not the --fullbrights option: a byte of 32 speaks of colours 224
  // to 255, whatever number the other checks used.
  const std::string count = std::to_string(*facts.count);
  if (facts.count_agrees) {
    return {"fullbright-count",
            Severity::kPass,
            {},
            {{"bytes", 16385}, {"count", double(*facts.count)}},
            "colormap: 16385 bytes, the count byte " + count + " agrees: the last " + count +
                " colours keep their own colour in every row"};
  }
  return {"fullbright-count",
          Severity::kWarning,
          {},
          {{"bytes", 16385}, {"count", double(*facts.count)}},
          "colormap: 16385 bytes, but the count byte " + count +
              " disagrees: not all of the last " + count +
              " colours keep their own colour in every row, and engines take them as "
              "fullbrights"};
}

// Gives exactly five findings, one for each check, passes included. `options` must be the ones the
// facts were examined with, or the sentences would name a fullbright count and a generator that
// the figures don't belong to.
std::vector<Finding> ColormapFindings(const ColormapFacts& facts, const ColormapOptions& options) {
  char range[32];
  std::snprintf(range, sizeof range, "%g", options.range);
  const std::string fullbrights = std::to_string(options.fullbrights);
  const std::vector<Figure> options_figures = {{"fullbrights", double(options.fullbrights)},
                                               {"range", options.range}};
  std::vector<Finding> found;
  if (facts.shaded_fullbrights.empty()) {
    found.push_back(
        {"fullbright-shaded",
         Severity::kPass,
         {},
         {{"entries", 0}},
         "colormap: the " + fullbrights + " fullbrights keep their own colour in every row"});
  } else {
    // Counts colours, while `moved_fullbrights` counts table entries: one colour moved in 63 rows
    // reads "1 fullbright is not its own colour in every row (63 entries)".
    const int n = static_cast<int>(facts.shaded_fullbrights.size());
    // The only fault raised in either list, so it alone decides the `faults` count. Up to eight
    // colours are listed by index; beyond that only the first is shown, so twelve starting at 224
    // read "colours 224 and 11 more". That first one is the lowest because `ExamineColormap` sorts
    // the list.
    found.push_back({"fullbright-shaded",
                     Severity::kFault,
                     facts.shaded_fullbrights,
                     {{"entries", double(facts.moved_fullbrights)}, {"fullbrights", double(n)}},
                     "colormap: " + Counted(n, "fullbright is", "fullbrights are") + " not " +
                         (n == 1 ? "its" : "their") + " own colour in every row (" +
                         Counted(facts.moved_fullbrights, "entry", "entries") +
                         "): " + (n == 1 ? "it" : "they") + " would be shaded, dim in the dark (" +
                         (n <= 8 ? "colour" + std::string(n == 1 ? " " : "s ") +
                                       IndexList(facts.shaded_fullbrights)
                                 : "colours " + std::to_string(facts.shaded_fullbrights.front()) +
                                       " and " + std::to_string(n - 1) + " more") +
                         ")"});
  }
  // A note and not a warning, since the game's own tools did the same; the figure counts entries,
  // so one colour may add several.
  found.push_back(
      facts.onto_fullbrights == 0
          ? Finding{"ordinary-onto-fullbright",
                    Severity::kPass,
                    {},
                    {{"entries", 0}},
                    "colormap: no ordinary colour is shaded onto a fullbright"}
          : Finding{
                "ordinary-onto-fullbright",
                Severity::kNote,
                {},
                {{"entries", double(facts.onto_fullbrights)}},
                "colormap: " + Counted(facts.onto_fullbrights, "entry shades", "entries shade") +
                    " an ordinary colour onto a fullbright's index (that colour at that "
                    "light only; the game's own tools allowed it)"});
  // `entries` goes in front of the options' figures, so a script sees the count followed by the
  // settings it was measured against. Pass and note carry the same three figures.
  std::vector<Figure> differing = options_figures;
  differing.insert(differing.begin(), {"entries", double(facts.differing)});
  // Compares with the table these options make, while the generator finding below names whichever
  // settings were recognised. A colormap can therefore differ here and still have a known
  // generator there.
  found.push_back(facts.differing == 0
                      ? Finding{"colormap-differs",
                                Severity::kPass,
                                {},
                                differing,
                                "colormap: the one " + GeneratorName(options) + " makes"}
                      : Finding{"colormap-differs",
                                Severity::kNote,
                                {},
                                differing,
                                "colormap: " + std::to_string(facts.differing) + " of 16384 " +
                                    (facts.differing == 1 ? "entries differs" : "entries differ") +
                                    " from the one " + GeneratorName(options) + " makes"});
  found.push_back(GeneratorFinding(facts));
  found.push_back(CountByteFinding(facts));
  return found;
}

// Counts afresh from the list on each call, so it can't go stale when findings are added later.
int PaletteReport::Count(Severity severity) const {
  return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                        [&](const Finding& f) { return f.severity == severity; }));
}

// The totals are summed on the way and written last, after the array. With no reports the array is
// empty and both totals are 0, still a complete document. Notes are counted for each palette but
// have no total.
std::string ReportsJson(const std::vector<PaletteReport>& reports) {
  int faults = 0, warnings = 0;
  std::string out = "{\n  \"palettes\": [";
  for (std::size_t r = 0; r < reports.size(); ++r) {
    const PaletteReport& report = reports[r];
    faults += report.Count(Severity::kFault);
    warnings += report.Count(Severity::kWarning);
    // The comma goes before each report but the first, so none trails the last one. A palette
    // examined without a colormap gets a bare null, which a script can tell from any name.
    out += std::string(r ? "," : "") + "\n    {\n      \"name\": " + JsonString(report.name) +
           ",\n      \"format\": " + JsonString(report.format) + ",\n      \"colormap\": " +
           (report.colormap ? JsonString(*report.colormap) : std::string("null")) +
           ",\n      \"faults\": " + std::to_string(report.Count(Severity::kFault)) +
           ",\n      \"warnings\": " + std::to_string(report.Count(Severity::kWarning)) +
           ",\n      \"notes\": " + std::to_string(report.Count(Severity::kNote)) +
           ",\n      \"findings\": [";
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
      // The separator leads here too, for the same reason: JSON allows no comma after the last
      // element.
      out += i ? ",\n" : "\n";
      AppendFinding(out, report.findings[i]);
    }
    out += "\n      ]\n    }";
  }
  out += "\n  ],\n  \"faults\": " + std::to_string(faults) +
         ",\n  \"warnings\": " + std::to_string(warnings) + "\n}\n";
  return out;
}

}  // namespace qp
