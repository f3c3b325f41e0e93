/*
 * Builds a small three-stripe flag image as PNG bytes for any code; the same code gives the same
 * image whatever its case. flagPng hashes the lowercased code to pick the colours and the stripe
 * direction, writes raw scanlines, deflates them with zlib's compress, and wraps the header, the
 * data and the end marker as PNG chunks through putChunk.
 */
#include "flag_png.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <stdexcept>

#include "text_util.h"

namespace orv::sim {
namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

struct Rgb {
  uint8_t r, g, b;
};

constexpr std::array<Rgb, 10> kPalette = {{
    {0xd3, 0x2f, 0x2f},  // red
    {0x19, 0x76, 0xd2},  // blue
    {0x38, 0x8e, 0x3c},  // green
    {0xfb, 0xc0, 0x2d},  // yellow
    {0xfa, 0xfa, 0xfa},  // white
    {0x21, 0x21, 0x21},  // black
    {0xf5, 0x7c, 0x00},  // orange
    {0x67, 0x3a, 0xb7},  // purple
    {0x00, 0x97, 0xa7},  // teal
    {0x79, 0x55, 0x48},  // brown
}};

// Writes the value most significant byte first, as PNG requires for lengths and dimensions.
void putUint32(std::string& out, uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The CRC covers the four type bytes and the data but not the length, hence the combined buffer.
void putChunk(std::string& out, const char* type, const std::string& data) {
  putUint32(out, uint32_t(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  putUint32(out,
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

}  // namespace

std::string flagPng(std::string_view code) {
  // FNV-1a of the code picks three colours (no two neighbours equal) and the stripe direction.
  uint32_t hash = 2166136261u;
  for (char c : asciiLower(code)) hash = (hash ^ uint8_t(c)) * 16777619u;
  std::array<Rgb, 3> colours{};
  // Starts at the palette size, which no pick can equal, so the first colour is never shifted.
  // Only neighbours are kept apart, so the first and third stripes may still share a colour.
  size_t previous = kPalette.size();
  for (int i = 0; i < 3; ++i) {
    // Byte i of the hash chooses the colour of stripe i, modulo the ten palette entries.
    size_t pick = (hash >> (i * 8)) % kPalette.size();
    if (pick == previous) pick = (pick + 1) % kPalette.size();
    colours[size_t(i)] = kPalette[pick];
    previous = pick;
  }
  const bool vertical = (hash >> 30) & 1;

  std::string raw;
  // Each of the 32 rows is one filter byte plus 48 three-byte pixels: 32 × 145 = 4640 bytes.
  raw.reserve(size_t(kHeight) * (1 + kWidth * 3));
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < kWidth; ++x) {
      // The stripe index runs from 0 to 2. Vertical stripes are 16 pixels wide each, while the 32
      // rows split as 11, 11 and 10: row 10 gives 30/32 = 0, row 11 gives 33/32 = 1 and row 22
      // gives 66/32 = 2.
      const int stripe = vertical ? x * 3 / kWidth : y * 3 / kHeight;
      const Rgb& c = colours[size_t(stripe)];
      raw.push_back(char(c.r));
      raw.push_back(char(c.g));
      raw.push_back(char(c.b));
    }
  }
  // compressBound sizes the buffer for the worst case; compress sets packedSize to the real
  // length, which the resize then trims to.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
               reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size())) != Z_OK) {
    throw std::runtime_error("flag image compression failed");
  }
  packed.resize(packedSize);

  std::string header;
  putUint32(header, kWidth);
  putUint32(header, kHeight);
  header += std::string{8, 2, 0, 0, 0};  // 8-bit RGB, deflate, no filter, no interlace

  std::string png = "\x89PNG\r\n\x1a\n";
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", "");
  return png;
}

}  // namespace orv::sim
