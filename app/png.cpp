#include "app/png.h"

#include <zlib.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace spredix {

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// One chunk: length, type, data, and the CRC over type and data.
void put_chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + type_at,
                          static_cast<uInt>(out.size() - type_at));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

Bytes header(int width, int height) {
  Bytes ihdr;
  put_u32(ihdr, static_cast<std::uint32_t>(width));
  put_u32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter, no interlace
  return ihdr;
}

Bytes palette_data(const Rgb* palette, int palette_size) {
  Bytes plte;
  for (int i = 0; i < palette_size; ++i) plte.insert(plte.end(), {palette[i].r, palette[i].g, palette[i].b});
  return plte;
}

// The rows, each after filter byte 0, deflated; empty on failure.
Bytes image_data(int width, int height, const std::uint8_t* pixels) {
  const auto row = static_cast<std::size_t>(width);
  Bytes raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const std::uint8_t* start = pixels + row * static_cast<std::size_t>(y);
    raw.insert(raw.end(), start, start + row);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  if (compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  return packed;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::uint8_t* pixels,
               const Rgb* palette, int palette_size) {
  if (width <= 0 || height <= 0 || palette_size < 1 || palette_size > 256) return false;
  const Bytes idat = image_data(width, height, pixels);
  if (idat.empty()) return false;
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  put_chunk(png, "IHDR", header(width, height));
  put_chunk(png, "PLTE", palette_data(palette, palette_size));
  put_chunk(png, "IDAT", idat);
  put_chunk(png, "IEND", {});
  return write_file(path, png);
}

}  // namespace spredix
