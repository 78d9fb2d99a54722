// Pictures from files nobody checked: a damaged one is refused with a
// reason, never read past what the decoder holds.
#include <gtest/gtest.h>

#include <string>

#include "images/image.h"
#include "runtime/failure.h"

namespace qp {
namespace {

// A JPEG whose Huffman table counts 16 x 255 codes, where a table holds
// 256: the decoder would write the sizes of them past its table.
std::string JpegWithAnOverfullHuffmanTable() {
  std::string jpeg = "\xFF\xD8";
  const int codes = 16 * 255;
  const int length = 2 + 17 + codes;
  jpeg += "\xFF\xC4";
  jpeg += static_cast<char>(length >> 8);
  jpeg += static_cast<char>(length & 0xFF);
  jpeg += '\0';  // a DC table, number 0
  jpeg += std::string(16, '\xFF');
  jpeg += std::string(codes, '\x01');
  jpeg += "\xFF\xD9";
  return jpeg;
}

TEST(PictureDecodingTest, AJpegWithAnOverfullHuffmanTableIsRefused) {
  try {
    DecodeImage(JpegWithAnOverfullHuffmanTable());
    ADD_FAILURE() << "an overfull Huffman table was read";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.message().find("Huffman table of more than 256 codes"), std::string::npos)
        << failure.message();
  }
}

}  // namespace
}  // namespace qp
