// The text formats: the menu's table, JASC-PAL, GIMP and hex lists.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "palette/formats/codecs.h"
#include "palette/formats/text_lines.h"
#include "palette/table.h"
#include "palette/table_lines.h"

namespace qp {

namespace {

// "R G B" and what may follow it on the line.
struct ColourLine {
  Rgb colour;
  // A view into the parsed line, valid only as long as the text behind it.
  std::string_view rest;
};

// Three decimal components separated by blanks; what follows them is left
// to the caller. Refused naming the word that is not a component.
ColourLine ParseColourLine(std::string_view line, const std::string& place) {
  // line is this function's own copy of the view, and each TakeWord call shortens it, so after
  // three rounds it holds just what follows blue, leading blank included. For "12 34 56 Sky" the
  // rest is " Sky".
  std::uint8_t components[3];
  for (std::uint8_t& component : components) {
    const std::string_view word = TakeWord(line);
    const std::optional<std::uint8_t> value = DecimalComponent(word);
    if (!value) {
      Refuse(kInvalidNumber, place,
             "expected three numbers 0..255 (red, green, blue), found " +
                 (word.empty() ? std::string("the end of the line") : Quoted(word)));
    }
    component = *value;
  }
  return {{components[0], components[1], components[2]}, line};
}

void RefuseUnless(bool ok, const TextLines& lines, std::string_view expected,
                  std::optional<std::string_view> found) {
  if (ok) return;
  Refuse(kInvalidData, found ? lines.place() : "line " + std::to_string(lines.number() + 1),
         "expected " + std::string(expected) + ", found " +
             (found ? Quoted(*found) : std::string("the end of the file")));
}

// layout must hold exactly three int conversions, and its result must fit in 31 characters,
// because snprintf cuts off a longer one. The longest text made here is a JASC line such as "255
// 255 255" with CR LF, 13 characters.
std::string ComponentsText(const Palette& palette, int index, const char* layout) {
  char text[32];
  const Rgb c = ColourOf(palette, index);
  std::snprintf(text, sizeof text, layout, c.red, c.green, c.blue);
  return text;
}

std::optional<Rgb> HexColour(std::string_view word) {
  if (word.size() != 6) return std::nullopt;
  std::uint8_t components[3];
  for (int i = 0; i < 3; ++i) {
    // A negative digit marks a character that is not hexadecimal. The pair "1F" gives 1 * 16 + 15
    // = 31.
    const int high = HexDigit(word[2 * i]), low = HexDigit(word[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    components[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return Rgb{components[0], components[1], components[2]};
}

}  // namespace

ReadPalette ReadTable(std::string_view bytes) {
  InputFile table = InputFile::FromBytes(std::string(bytes));
  CountedColours read;
  ReadTableLines(table, read);
  if (read.colours == 0) throw Failure(kInvalidData, "the file holds no colours");
  if (read.colours > kPaletteColours) {
    Refuse(kInvalidData, "line 257",
           "a 257th colour; a palette has at most 256 (the table has " +
               std::to_string(read.colours) + ")");
  }
  ReadPalette result;
  std::copy(read.rgb.begin(), read.rgb.end(), result.palette.begin());
  result.colours = static_cast<int>(read.colours);
  // A table of 1 to 255 colours is accepted with a warning; none at all, or more than 256, was
  // refused above.
  if (read.colours < kPaletteColours) result.warning = BlackFillWarning(read.colours);
  return result;
}

std::string WriteTable(const Palette& palette) {
  const TableTexts& texts = TableLineTexts();
  // Lines have one fixed length, so the whole text is sized up front and colour i is written in
  // place at i * kTableLineLength.
  std::string out(kPaletteColours * kTableLineLength, '\0');
  for (int i = 0; i < kPaletteColours; ++i) {
    FormatTableLine(texts, static_cast<std::uint8_t>(i), palette.data() + 3 * i,
                    out.data() + i * kTableLineLength);
  }
  return out;
}

// Checks the header line by line, then reads exactly as many colour lines as it announces. Each
// check has to refuse before *line is used, since line holds no value at the end of the file. A
// blank line among the colours takes the place of one and is refused for its missing components,
// while blank lines after the last colour are ignored.
ReadPalette ReadJasc(std::string_view bytes) {
  TextLines lines(EditedText(bytes));
  std::optional<std::string_view> line = lines.Next();
  RefuseUnless(line && TrimBlanks(*line) == "JASC-PAL", lines, "JASC-PAL", line);
  line = lines.Next();
  RefuseUnless(line && TrimBlanks(*line) == "0100", lines, "the version 0100", line);
  line = lines.Next();
  RefuseUnless(line.has_value(), lines, "the number of colours", line);
  const std::string_view count_text = TrimBlanks(*line);
  unsigned count = 0;
  // At most five digits keep the sum at 99999 or below, well within unsigned. Leading zeros pass,
  // so "00256" gives 256.
  bool count_ok = !count_text.empty() && count_text.size() <= 5;
  for (char c : count_text) {
    count_ok = count_ok && c >= '0' && c <= '9';
    if (count_ok) count = count * 10 + static_cast<unsigned>(c - '0');
  }
  RefuseUnless(count_ok, lines, "the number of colours", line);
  if (count > kPaletteColours) {
    Refuse(kInvalidData, lines.place(),
           "the file announces " + std::to_string(count) + " colours; a palette has at most 256");
  }
  // Kept now because lines.place() moves on with Next(), while later messages still name the line
  // that holds the count.
  const std::string count_place = lines.place();
  ColourList colours;
  for (unsigned i = 0; i < count; ++i) {
    line = lines.Next();
    if (!line) {
      Refuse(kDiskReadPastEnd, "line " + std::to_string(lines.number() + 1),
             "the file ends after " + std::to_string(i) + " of the " + std::to_string(count) +
                 " colours " + count_place + " announces");
    }
    const ColourLine colour = ParseColourLine(*line, lines.place());
    if (!TrimBlanks(colour.rest).empty()) {
      Refuse(kInvalidData, lines.place(),
             "expected the end of the line after red, green and blue, found " +
                 Quoted(TrimBlanks(colour.rest)));
    }
    colours.Add(colour.colour, lines.place());
  }
  while ((line = lines.Next())) {
    if (!TrimBlanks(*line).empty()) {
      Refuse(kInvalidData, lines.place(),
             "more colours than the " + std::to_string(count) + " " + count_place + " announces");
    }
  }
  return colours.Complete();
}

std::string WriteJasc(const Palette& palette) {
  std::string out = "JASC-PAL\r\n0100\r\n256\r\n";
  for (int i = 0; i < kPaletteColours; ++i) out += ComponentsText(palette, i, "%d %d %d\r\n");
  return out;
}

// After the signature, blank lines and # comments are skipped wherever they stand, Name: and
// Columns: are recognised until the first other line, and what remains must be a colour. A second
// Name: in the header replaces the first.
ReadPalette ReadGimp(std::string_view bytes) {
  TextLines lines(EditedText(bytes));
  std::optional<std::string_view> line = lines.Next();
  RefuseUnless(line && TrimBlanks(*line) == "GIMP Palette", lines, "GIMP Palette", line);
  ColourList colours;
  std::string name;
  bool in_header = true;
  while ((line = lines.Next())) {
    const std::string_view text = TrimBlanks(*line);
    if (text.empty() || text.front() == '#') continue;
    if (in_header && text.starts_with("Name:")) {
      name = TrimBlanks(text.substr(5));
      continue;
    }
    if (in_header && text.starts_with("Columns:")) continue;
    // From here on a line that starts with Name: is no longer header text and is refused as a
    // colour.
    in_header = false;
    const ColourLine colour = ParseColourLine(text, lines.place());
    // A name, when there is one, is set off from blue by a blank.
    if (!colour.rest.empty() && !IsBlank(colour.rest.front())) {
      Refuse(kInvalidNumber, lines.place(),
             "expected a blank between blue and the colour's name, found " + Quoted(colour.rest));
    }
    colours.Add(colour.colour, lines.place());
  }
  ReadPalette read = colours.Complete();
  read.name = std::move(name);
  return read;
}

std::string WriteGimp(const Palette& palette, std::string_view name) {
  // The cast to unsigned in the loop below matters where char is signed: the bytes of a UTF-8
  // letter would be negative there and turn into blanks as well.
  std::string out = "GIMP Palette\nName: ";
  // The name is one line of the header: a line end in it would start the colours.
  for (const char c : name) out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  out += "\nColumns: 16\n#\n";
  for (int i = 0; i < kPaletteColours; ++i) {
    out += ComponentsText(palette, i, "%3d %3d %3d\t");
    out += "Index " + std::to_string(i) + "\n";
  }
  return out;
}

ReadPalette ReadHex(std::string_view bytes) {
  TextLines lines(EditedText(bytes));
  ColourList colours;
  while (const std::optional<std::string_view> line = lines.Next()) {
    std::string_view text = TrimBlanks(*line);
    if (text.empty()) continue;
    // One leading # is dropped, so "#FF8000" and "FF8000" give the same colour. A # alone leaves
    // an empty text and is refused.
    if (text.front() == '#') text.remove_prefix(1);
    const std::optional<Rgb> colour = HexColour(text);
    if (!colour) {
      Refuse(kInvalidNumber, lines.place(),
             "expected a colour as RRGGBB (six hexadecimal digits), found " + Quoted(*line));
    }
    colours.Add(*colour, lines.place());
  }
  return colours.Complete();
}

std::string WriteHex(const Palette& palette) {
  std::string out;
  // The padding in %02x keeps each colour at the six digits HexColour insists on: 5, 0, 255
  // becomes 0500ff.
  for (int i = 0; i < kPaletteColours; ++i) out += ComponentsText(palette, i, "%02x%02x%02x\n");
  return out;
}

}  // namespace qp
