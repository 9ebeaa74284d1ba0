// SPDX-License-Identifier: MIT
#include "app/png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace spredix {

namespace {

// Encodes 8-bit indexed pixels as a PNG in memory with libspng. indexed_png checks the sizes and
// lends its context to encode, which sets options, header and palette before the image; the
// finished buffer is then copied into a vector. A failure in any of these steps gives an empty
// vector.
struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
// The caller owns the buffer libspng hands out, and it comes from malloc, so delete would be
// wrong.
struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }
};

// pixels must hold width * height bytes, row after row without padding. The first call that fails
// stops the chain.
bool encode(spng_ctx* ctx, int width, int height, const std::uint8_t* pixels, const Rgb* palette,
            int palette_size) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = static_cast<std::uint32_t>(palette_size);
  for (int i = 0; i < palette_size; ++i) {
    plte.entries[i] = {palette[i].r, palette[i].g, palette[i].b, 0};
  }
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Filters rarely help indexed pixels; the best compression keeps a screen small.
  return spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1) == 0 &&
         spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING) == 0 &&
         spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 9) == 0 &&
         spng_set_ihdr(ctx, &ihdr) == 0 && spng_set_plte(ctx, &plte) == 0 &&
         spng_encode_image(ctx, pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
}

}  // namespace

std::vector<std::uint8_t> indexed_png(int width, int height, const std::uint8_t* pixels,
                                      const Rgb* palette, int palette_size) {
  // An 8-bit index reaches 256 colours at most, which is also the room in plte.entries.
  if (width <= 0 || height <= 0 || palette_size < 1 || palette_size > 256) return {};
  const std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx || !encode(ctx.get(), width, height, pixels, palette, palette_size)) return {};
  std::size_t length = 0;
  int error = 0;
  const std::unique_ptr<void, BufferFree> png(spng_get_png_buffer(ctx.get(), &length, &error));
  if (!png || error != 0) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(png.get());
  return {bytes, bytes + length};
}

}  // namespace spredix
