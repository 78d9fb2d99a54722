// diff: the colours two palettes disagree on, whatever their formats, as
// cmp tells two files apart: status 0 when they are equal, 1 when not.
#include <cmath>
#include <cstdio>
#include <string>

#include "command/palette_files.h"
#include "command/palette_report.h"
#include "command/subcommands.h"
#include "palette/rgb.h"

namespace qp {

namespace {

// The distance is the square root of DistanceSquared to one decimal, so 50 is shown as 7.1.
std::string DifferenceLine(int index, Rgb a, Rgb b) {
  char distance[32];
  std::snprintf(distance, sizeof distance, "%.1f", std::sqrt(double(DistanceSquared(a, b))));
  return "colour " + std::to_string(index) + ": " + RgbText(a) + " / " + RgbText(b) +
         ", distance " + distance;
}

}  // namespace

// Both palettes are read before anything is compared, so a failure on the second leaves no
// half-written list. Colours are compared index by index: the same colours in another order count
// as differences. Both operands are used unchecked, which relies on the operand limits
// ParseArguments enforces.
void RunDiff(CommandContext& context, const Arguments& args) {
  const SourcePalette a = ReadPaletteOperand(context, args, args.operands[0]);
  const SourcePalette b = ReadPaletteOperand(context, args, args.operands[1]);
  const bool quiet = args.Option("quiet").has_value();
  std::ostream& out = context.host().out;
  int differing = 0;
  for (int i = 0; i < kPaletteColours; ++i) {
    const Rgb first = ColourOf(a.read.palette, i), second = ColourOf(b.read.palette, i);
    if (first == second) continue;
    ++differing;
    if (!quiet) out << DifferenceLine(i, first, second) << "\n";
  }
  // Equal palettes print nothing and leave the context's status untouched.
  if (differing == 0) return;
  if (!quiet) {
    out << DisplayName(a.name, StandardStream::kInput) << " and "
        << DisplayName(b.name, StandardStream::kInput) << ": " << differing << " of 256 "
        << (differing == 1 ? "colour differs" : "colours differ") << "\n";
  }
  out << std::flush;
  // Set even with --quiet, and as a status rather than a Failure, so no error line follows.
  context.set_status(kCheckFailedStatus);
}

}  // namespace qp
