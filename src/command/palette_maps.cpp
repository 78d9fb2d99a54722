/*
 * Runs the menu's operations on whole palettes held in memory. Mapping and dumping create their
 * result first, then read the source through `ReadPaletteOperand` and write what they made of it.
 * Building a lump goes the other way: the table is read and its colours counted, and a result is
 * created only once the count is accepted.
 */
#include "command/palette_maps.h"

#include <algorithm>

#include "command/palette_files.h"
#include "palette/formats/codecs.h"
#include "palette/table_lines.h"

namespace qp {

namespace {

std::string ColourCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " colour" : " colours");
}

}  // namespace

void MapPaletteFile(CommandContext& context, const Arguments& args, const ByteMap& map,
                    const std::string& source_name, const std::string& result_name) {
  // Opened first, as the streaming form does: a result that may not be
  // written is refused before anything is read.
  OutputFile result = context.CreateResult(result_name, {source_name});
  const SourcePalette source = ReadPaletteOperand(context, args, source_name);
  Palette mapped;
  // The map works on single component bytes, so red, green and blue are treated alike. Both
  // palettes have the same type, so the one size holds for source and target.
  map.Apply(source.read.palette.data(), mapped.data(), mapped.size());
  const PaletteFormat format = ResultFormat(result_name, source.format);
  // The palette's name is the file's, not the colours': a mapped one keeps it.
  WriteOptions options;
  if (!source.read.name.empty()) options.name = source.read.name;
  About(DisplayName(result_name, StandardStream::kOutput), [&] {
    result.Write(WritePaletteAs(format, mapped, options));
    result.Close();
  });
}

void DumpPaletteFile(CommandContext& context, const Arguments& args, const std::string& source_name,
                     const std::string& table_name) {
  // Created before the read for the same reason as in `MapPaletteFile`.
  OutputFile table = context.CreateResult(table_name, {source_name});
  const SourcePalette source = ReadPaletteOperand(context, args, source_name);
  About(DisplayName(table_name, StandardStream::kOutput), [&] {
    table.Write(WriteTable(source.read.palette));
    table.Close();
  });
}

void BuildPaletteLump(CommandContext& context, const Arguments& args, const std::string& table_name,
                      const std::string& lump_name) {
  InputFile table = context.OpenInput(table_name);
  const std::string shown = DisplayName(table_name, StandardStream::kInput);
  CountedColours read;
  About(shown, [&] { ReadTableLines(table, read); });
  table.Close();
  context.progress().Clear();
  const std::size_t n = read.colours;
  // --fill excuses only a short table. One of 300 colours fails with or without it, and its
  // message then leaves the --fill hint out.
  if (n < kPaletteColours && args.Option("fill")) {
    context.host().err << "quakepal: " << shown << ": " << BlackFillWarning(n) << "\n";
  } else if (n != kPaletteColours) {
    throw Failure(kInvalidData, "the table has " + ColourCount(n) + "; a palette has 256 (" +
                                    (n < kPaletteColours ? "--fill makes the rest black, " : "") +
                                    "--stream writes any number)")
        .About(shown);
  }
  // Writes the whole of `read.rgb`, not just the first n colours, so the rest of a filled table
  // has to be black in it already. A refused table never gets here and leaves the result
  // untouched.
  WriteResult(context, lump_name, table_name,
              std::string_view(reinterpret_cast<const char*>(read.rgb.data()), read.rgb.size()));
}

}  // namespace qp
