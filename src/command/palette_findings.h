// What `info` finds in a palette and its colormap, as findings a script can
// rely on: each of a stable kind, with a severity, the colour indices it is
// about and its figures, and the sentence the report shows. The JSON form
// is documented in the manual page (JSON OUTPUT); its kinds and keys only
// ever grow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/palette_report.h"

namespace qp {

// A pass is a check that found nothing; a fault breaks the game's look (a
// build fails on it with --check); a warning is likely a mistake; a note
// is worth knowing.
enum class Severity { kPass, kNote, kWarning, kFault };
const char* SeverityName(Severity severity);

struct Figure {
  std::string name;
  double value;
};

struct Finding {
  std::string kind;
  Severity severity;
  std::vector<int> indices;
  std::vector<Figure> figures;
  std::string text;
};

// Kinds: colour-0, colour-255, fullbright-near-ordinary, duplicates,
// dac-collision, and filled-with-black when the reader made colours black.
std::vector<Finding> PaletteFindings(const PaletteFacts& facts, int fullbrights, int colours_read);
// Kinds: fullbright-shaded, ordinary-onto-fullbright, colormap-differs,
// colormap-generator, fullbright-count.
std::vector<Finding> ColormapFindings(const ColormapFacts& facts, const ColormapOptions& options);

// The report on one palette: what was read and what was found.
struct PaletteReport {
  std::string name;    // as given, "-" shown as standard input
  std::string format;  // the format's name (lmp, gpl, ...)
  std::optional<std::string> colormap;
  std::vector<Finding> findings;
  int Count(Severity severity) const;
};

// The reports as one JSON document, ending in a line end.
std::string ReportsJson(const std::vector<PaletteReport>& reports);

}  // namespace qp
