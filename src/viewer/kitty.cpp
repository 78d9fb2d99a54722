/*
 * Packs a picture into kitty graphics escapes that transmit and show it in one go. The pixels
 * become RGB bytes, then one base64 string, which is cut into chunks with an escape sequence
 * around each. Frames and the delete command share one image id, so KittyDeleteImage removes what
 * EncodeKittyFrame placed.
 */
#include "viewer/kitty.h"

#include <algorithm>
#include <vector>

#include "console/escapes.h"
#include "viewer/picture.h"

namespace qp {

namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64(std::basic_string_view<std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kBase64Digits[(v >> 18) & 63];
    out += kBase64Digits[(v >> 12) & 63];
    out += kBase64Digits[(v >> 6) & 63];
    out += kBase64Digits[v & 63];
  }
  // One or two bytes left over are padded with zero bits and "=": the two bytes 51 50 (hex) give
  // "UVA=", the byte 51 alone "UQ==".
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t v = bytes[i] << 16;
    if (left == 2) v |= bytes[i + 1] << 8;
    out += kBase64Digits[(v >> 18) & 63];
    out += kBase64Digits[(v >> 12) & 63];
    out += left == 2 ? kBase64Digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string EncodeKittyFrame(const Vga& vga, int columns, int rows) {
  return EncodeKittyFrame(PictureOf(vga), columns, rows);
}

std::string EncodeKittyFrame(const IndexedPicture& picture, int columns, int rows) {
  const std::vector<std::uint8_t> rgb = PictureRgb(picture);
  const std::string payload = Base64({rgb.data(), rgb.size()});
  std::string out;
  out.reserve(payload.size() + payload.size() / kKittyChunk * 16 + 128);
  // q=2: no replies that could arrive as keys; C=1: the cursor stays, so a
  // picture reaching the last row scrolls nothing.
  const std::string first =
      "a=T,f=24,s=" + std::to_string(picture.width) + ",v=" + std::to_string(picture.height) +
      ",i=" + std::to_string(kKittyImageId) + ",q=2,C=1,c=" + std::to_string(std::max(columns, 1)) +
      ",r=" + std::to_string(std::max(rows, 1)) + ",";
  // A 320 x 200 picture is 192000 bytes, 256000 digits and so 63 chunks, the last of 2048. The
  // chunk size is a multiple of 4, which keeps base64 groups whole. An empty picture gives no
  // text.
  for (std::size_t at = 0; at < payload.size(); at += kKittyChunk) {
    const std::size_t n = std::min(kKittyChunk, payload.size() - at);
    const bool last = at + n == payload.size();
    out += esc::kApc;
    out += 'G';
    // Only the first chunk describes the image; later ones carry just m, where 1 means that more
    // follows.
    if (at == 0) out += first;
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, n);
    out += esc::kStringTerminator;
  }
  return out;
}

std::string KittyDeleteImage() {
  return std::string(esc::kApc) + "Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2" +
         std::string(esc::kStringTerminator);
}

}  // namespace qp
