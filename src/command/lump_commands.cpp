// The menu's file operations 1 to 4 and 6 as subcommands: the same
// computations on the files named, each result put in place only when whole.
//
// A subcommand reads a palette of any format and writes a palette; with
// --stream it maps a lump or a table of any length byte for byte as the
// menu does, in constant memory.
#include <string>

#include "command/command_context.h"
#include "command/palette_maps.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "palette/table.h"
#include "palette/table_lines.h"
#include "palette/tokens.h"
#include "runtime/files.h"
#include "runtime/quoting.h"

namespace qp {

namespace {

// The operand as the menu's prompt would have taken it when typed.
std::int32_t OffsetOperand(CommandContext& context, const std::string& text) {
  try {
    return OffsetOfToken(FirstTokenOfLine<kIntegerTokenLimit>(text).view());
  } catch (const Failure& failure) {
    context.Fail(failure.code(), "OFFSET " + QuotedAlways(text), "not an integer from -128 to 127");
  }
}

double FactorOperand(CommandContext& context, const std::string& text) {
  try {
    return FactorOfToken(FirstTokenOfLine<kRealTokenLimit>(text).view());
  } catch (const Failure& failure) {
    context.Fail(failure.code(), "FACTOR " + QuotedAlways(text), "not a real number");
  }
}

bool Streaming(const Arguments& args) { return args.Option("stream").has_value(); }

// `work` reads the whole input into the result; the result takes its
// place only when the work and the closing of both succeeded.
// A refusal of the input names the place in it, as `convert` of the same
// file would: `place` says it from the failure and the input read so far.
template <class Work, class Place>
void Produce(CommandContext& context, const std::string& input_name, const std::string& result_name,
             Work work, Place place) {
  InputFile input = context.OpenInput(input_name);
  OutputFile result = context.CreateResult(result_name, {input_name});
  // What the work finds wrong is in what it reads, at the place it names.
  const std::string shown = DisplayName(input_name, StandardStream::kInput);
  try {
    work(input, result);
  } catch (const Failure& failure) {
    const bool in_input = failure.subject().empty() || failure.subject() == shown;
    const std::string reason = in_input ? place(failure, input) : std::string();
    if (reason.empty()) throw failure.About(shown);
    context.Fail(failure.code(), shown, reason);
  }
  context.Finish(input, result);
}

// A lump is only short: the byte it ends at, in the colour it cuts.
std::string LumpPlace(CommandContext& context, const Failure& failure) {
  if (failure.code() != kDiskReadPastEnd) return {};
  const std::uint64_t at = context.BytesRead();
  return "byte " + std::to_string(at) + ": the file ends inside colour " + std::to_string(at / 3) +
         " (a lump holds three bytes a colour)";
}

std::string TablePlace(const Failure& failure, std::size_t line) {
  std::string what;
  switch (failure.code()) {
    case kInvalidNumber:
      what = "expected a number 0..255 (decimal, or $ and hexadecimal digits)";
      break;
    case kDiskReadPastEnd:
      what = "the table ends inside the line's three numbers";
      break;
    case kInvalidData:
      what = "not a line of the table";
      break;
    default:
      return {};
  }
  return "line " + std::to_string(line) + ": " + what;
}

void MapPalette(CommandContext& context, const Arguments& args, const ByteMap& map,
                const std::string& source_name, const std::string& result_name) {
  if (!Streaming(args)) {
    MapPaletteFile(context, args, map, source_name, result_name);
    return;
  }
  Produce(
      context, source_name, result_name,
      [&](InputFile& source, OutputFile& result) { MapLump(source, result, map); },
      [&](const Failure& failure, const InputFile&) { return LumpPlace(context, failure); });
}

}  // namespace

void RunDump(CommandContext& context, const Arguments& args) {
  const std::string source_name = args.OperandOr(0, kSourceLump);
  const std::string table_name = args.OperandOr(1, kDumpedTable);
  if (!Streaming(args)) {
    DumpPaletteFile(context, args, source_name, table_name);
    return;
  }
  Produce(context, source_name, table_name, ConvertLumpToTable,
          [&](const Failure& failure, const InputFile&) { return LumpPlace(context, failure); });
}

void RunBuild(CommandContext& context, const Arguments& args) {
  const std::string table_name = args.OperandOr(0, kEditedTable);
  const std::string lump_name = args.OperandOr(1, kResultLump);
  if (!Streaming(args)) {
    BuildPaletteLump(context, args, table_name, lump_name);
    return;
  }
  std::size_t line = 0;
  Produce(
      context, table_name, lump_name,
      [&line](InputFile& table, OutputFile& lump) { ReadTableLines(table, lump, &line); },
      [&line](const Failure& failure, const InputFile&) { return TablePlace(failure, line); });
}

void RunAdd(CommandContext& context, const Arguments& args) {
  const std::int32_t offset = OffsetOperand(context, args.operands[0]);
  MapPalette(context, args, ByteMap::Offset(offset), args.OperandOr(1, kSourceLump),
             args.OperandOr(2, kResultLump));
}

void RunMultiply(CommandContext& context, const Arguments& args) {
  const double factor = FactorOperand(context, args.operands[0]);
  MapPalette(context, args, ByteMap::Factor(factor), args.OperandOr(1, kSourceLump),
             args.OperandOr(2, kResultLump));
}

void RunInvert(CommandContext& context, const Arguments& args) {
  MapPalette(context, args, ByteMap::Complement(), args.OperandOr(0, kSourceLump),
             args.OperandOr(1, kResultLump));
}

}  // namespace qp
