/*
 * Keeps copies of the added images, lays them out in rows on square pages, and hands the pages and
 * positions to the game data writer. An image's number is its index in the image list, in the
 * placements and in the returned entries, although the packing itself runs from the tallest down.
 * Packing rebuilds the placements and pages from nothing, so they do not reflect images added
 * since; writing packs again first.
 */
#include "gamedata/page_packer.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "gamedata/image_blobs.h"

namespace gamedata {

int PagePacker::Add(int32_t width, int32_t height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("an image without pixels");
  Image image{width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * size_t(height) * 4)};
  images_.push_back(std::move(image));
  return int(images_.size() - 1);
}

void PagePacker::Pack() {
  std::vector<size_t> order(images_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // Stable, so images of equal height keep the order they were added in.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return images_[a].height > images_[b].height; });
  placements_.assign(images_.size(), {});
  pages_.clear();
  int32_t page = -1, x = 0, y = 0, shelf = 0;
  auto newPage = [&] {
    ++page;
    pages_.emplace_back(size_t(size_) * size_t(size_) * 4, 0);
    x = y = gap_;
    shelf = 0;
  };
  for (size_t i : order) {
    const Image& im = images_[i];
    // Tested before placing, so a fresh page is certain to have room for the image.
    if (im.width + 2 * gap_ > size_ || im.height + 2 * gap_ > size_)
      throw std::invalid_argument("an image larger than a texture page");
    if (page < 0) newPage();
    // With gap 2, a 32-pixel image at x = 2 puts the next one at x = 36.
    if (x + im.width + gap_ > size_) {  // next shelf
      x = gap_;
      y += shelf + gap_;
      shelf = 0;
    }
    if (y + im.height + gap_ > size_) newPage();
    placements_[i] = {page, x, y, im.width, im.height};
    std::vector<uint8_t>& pixels = pages_[size_t(page)];
    for (int32_t r = 0; r < im.height; ++r)
      std::memcpy(&pixels[(size_t(y + r) * size_t(size_) + size_t(x)) * 4],
                  &im.rgba[size_t(r) * size_t(im.width) * 4], size_t(im.width) * 4);
    x += im.width + gap_;
    shelf = std::max(shelf, im.height);
  }
}

std::vector<int> PagePacker::WriteTo(GameDataWriter& w) {
  Pack();
  std::vector<int> textures;
  for (const std::vector<uint8_t>& pixels : pages_)
    textures.push_back(
        w.AddTexture({.image = MakePngBlob(uint32_t(size_), uint32_t(size_), pixels.data())}));
  std::vector<int> entries;
  for (const Placement& p : placements_) {
    TexturePageEntrySpec e;
    e.x = int16_t(p.x);
    e.y = int16_t(p.y);
    e.width = e.cropWidth = e.fullWidth = int16_t(p.width);
    e.height = e.cropHeight = e.fullHeight = int16_t(p.height);
    // Placements count pages from 0; the entry needs the number the writer gave that page's
    // texture.
    e.texture = int16_t(textures[size_t(p.page)]);
    entries.push_back(w.AddTexturePageEntry(e));
  }
  return entries;
}

}  // namespace gamedata
