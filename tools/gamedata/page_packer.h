// Packs images onto square texture pages (shelves, tallest first, a gap around every
// image) and adds the pages as PNG textures with one texture-page entry per image.
//
//   gamedata::PagePacker packer(1024, 2);
//   int a = packer.Add(32, 32, pixels);
//   std::vector<int> entries = packer.WriteTo(w);   // entries[a] is a's TPAG entry
#pragma once
#include <cstdint>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

class PagePacker {
 public:
  struct Placement {
    int32_t page = 0, x = 0, y = 0, width = 0, height = 0;
  };

  PagePacker(int32_t pageSize, int32_t gap) : size_(pageSize), gap_(gap) {}

  // Copies the RGBA pixels; returns the image's number.
  int Add(int32_t width, int32_t height, const uint8_t* rgba);

  // Places every image added so far (the same images in the same order always land in
  // the same places). Throws std::invalid_argument for an image larger than a page.
  void Pack();
  const Placement& placement(int image) const { return placements_[size_t(image)]; }
  int32_t pageCount() const { return int32_t(pages_.size()); }
  const std::vector<uint8_t>& page(int32_t n) const { return pages_[size_t(n)]; }
  int32_t pageSize() const { return size_; }

  // Packs, adds each page as a PNG texture and each image as a texture-page entry;
  // returns the entries by image number.
  std::vector<int> WriteTo(GameDataWriter& w);

 private:
  struct Image {
    int32_t width, height;
    std::vector<uint8_t> rgba;
  };
  int32_t size_, gap_;
  std::vector<Image> images_;
  std::vector<Placement> placements_;
  std::vector<std::vector<uint8_t>> pages_;
};

}  // namespace gamedata
