// The frame in the kitty graphics protocol: raw RGB, base64 in chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/vga.h"

namespace qp {

// The protocol caps the payload of one escape sequence at 4096 characters.
constexpr std::size_t kKittyChunk = 4096;
// Our image's id: deleting by id leaves other programs' images alone.
constexpr std::uint32_t kKittyImageId = 20816;

std::string Base64(std::basic_string_view<std::uint8_t> bytes);

// The image sent: the picture already in the monitor's 4:3, so a placement
// given only its width keeps that shape whatever the cell's.
inline constexpr int kKittyImageWidth = 320;
inline constexpr int kKittyImageHeight = 240;

// Transmits the frame and places it at the cursor, `columns` cells wide
// (the terminal works out the height), starting offset_x, offset_y pixels
// into the cursor's cell; the cursor does not move and the terminal does
// not answer.
std::string EncodeKittyFrame(const Vga& vga, int columns, int offset_x_px, int offset_y_px);

// Deletes the image and its data.
std::string KittyDeleteImage();

}  // namespace qp
