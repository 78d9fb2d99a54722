// The menu's file operations 1 to 4 and 6 as subcommands: the same
// computations on the files named, each result put in place only when whole.
#include <string>

#include "command/command_context.h"
#include "command/subcommands.h"
#include "palette/file_names.h"
#include "palette/lump.h"
#include "palette/table.h"
#include "palette/tokens.h"
#include "runtime/files.h"

namespace qp {

namespace {

// The operand as the menu's prompt would have taken it when typed.
std::int32_t OffsetOperand(CommandContext& context, const std::string& text) {
  try {
    return OffsetOfToken(FirstTokenOfLine<kIntegerTokenLimit>(text).view());
  } catch (const Failure& failure) {
    context.Fail(failure.code(), "OFFSET '" + text + "'", "not an integer from -128 to 127");
  }
}

double FactorOperand(CommandContext& context, const std::string& text) {
  try {
    return FactorOfToken(FirstTokenOfLine<kRealTokenLimit>(text).view());
  } catch (const Failure& failure) {
    context.Fail(failure.code(), "FACTOR '" + text + "'", "not a real number");
  }
}

// `work` reads the whole input into the result; the result takes its
// place only when the work and the closing of both succeeded.
template <class Work>
void Produce(CommandContext& context, const std::string& input_name, const std::string& result_name,
             Work work) {
  InputFile input = context.OpenInput(input_name);
  OutputFile result = context.CreateResult(result_name, {input_name});
  work(input, result);
  context.Finish(input, result);
}

// The byte-map pass as the work of a subcommand.
void ProduceMapped(CommandContext& context, const ByteMap& map, const std::string& source_name,
                   const std::string& result_name) {
  Produce(context, source_name, result_name,
          [&](InputFile& source, OutputFile& result) { MapLump(source, result, map); });
}

}  // namespace

void RunDump(CommandContext& context, const Arguments& args) {
  Produce(context, args.OperandOr(0, kSourceLump), args.OperandOr(1, kDumpedTable),
          ConvertLumpToTable);
}

void RunBuild(CommandContext& context, const Arguments& args) {
  Produce(context, args.OperandOr(0, kEditedTable), args.OperandOr(1, kResultLump),
          [](InputFile& table, OutputFile& lump) { ReadPaletteText(table, lump); });
}

void RunAdd(CommandContext& context, const Arguments& args) {
  const std::int32_t offset = OffsetOperand(context, args.operands[0]);
  ProduceMapped(context, ByteMap::Offset(offset), args.OperandOr(1, kSourceLump),
                args.OperandOr(2, kResultLump));
}

void RunMultiply(CommandContext& context, const Arguments& args) {
  const double factor = FactorOperand(context, args.operands[0]);
  ProduceMapped(context, ByteMap::Factor(factor), args.OperandOr(1, kSourceLump),
                args.OperandOr(2, kResultLump));
}

void RunInvert(CommandContext& context, const Arguments& args) {
  ProduceMapped(context, ByteMap::Complement(), args.OperandOr(0, kSourceLump),
                args.OperandOr(1, kResultLump));
}

}  // namespace qp
