// The frame in the kitty graphics protocol: raw RGB, base64 in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "palette/indexed_picture.h"
#include "viewer/vga.h"

namespace qp {

// The protocol caps the payload of one escape sequence at 4096 characters.
constexpr std::size_t kKittyChunk = 4096;
// Our image's id, 0x5150, "QP" in ASCII: an id of our own, so that deleting
// by id leaves other programs' images alone.
constexpr std::uint32_t kKittyImageId = 0x5150;

std::string Base64(std::basic_string_view<std::uint8_t> bytes);

// Transmits and places the frame at the cursor, stretched over `columns` x
// `rows` cells (the shape is theirs: a placement given only its width is
// not kept in shape by every terminal); the cursor does not move and the
// terminal does not answer.
// The picture goes as it is, pixel for pixel; the terminal scales it.
std::string EncodeKittyFrame(const IndexedPicture& picture, int columns, int rows);
std::string EncodeKittyFrame(const Vga& vga, int columns, int rows);

// Deletes the image and its data.
std::string KittyDeleteImage();

}  // namespace qp
