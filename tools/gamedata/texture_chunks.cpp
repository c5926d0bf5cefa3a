/*
 * Writes the EMBI and TGIN chunks, each in two passes: a table of forward references, then the
 * data they point to. Labels made in the first pass are found again by index in the second, so
 * both must walk the specs in the same order.
 */
#include "gamedata/texture_chunks.h"

namespace gamedata {

void WriteEmbeddedImages(GameDataWriter& w, const std::vector<EmbeddedImageSpec>& images,
                         uint32_t version) {
  w.AddChunk("EMBI", [images, version](ChunkBuffer& b) {
    b.U32(version);
    b.U32(uint32_t(images.size()));
    std::vector<Label> labels;
    for (const EmbeddedImageSpec& e : images) {
      b.String(e.name, true);
      if (e.image.empty()) {
        b.U32(0);
        // The -1 keeps labels parallel to images and makes the second pass skip this one.
        labels.push_back(-1);
      } else {
        labels.push_back(b.NewLabel());
        b.Ref(labels.back());
      }
    }
    for (size_t i = 0; i < images.size(); ++i) {
      if (labels[i] < 0) continue;
      // Aligning before Bind makes the reference point at the image itself, not at the padding.
      b.Align(4);
      b.Bind(labels[i]);
      b.Raw(images[i].image.data(), images[i].image.size());
    }
  });
}

void WriteTextureGroups(GameDataWriter& w, const std::vector<TextureGroupSpec>& groups,
                        uint32_t version) {
  w.AddChunk("TGIN", [groups, version](ChunkBuffer& b) {
    b.U32(version);
    b.U32(uint32_t(groups.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < groups.size(); ++i) {
      records.push_back(b.NewLabel());
      b.Ref(records.back());
    }
    for (size_t i = 0; i < groups.size(); ++i) {
      const TextureGroupSpec& g = groups[i];
      // The order of this array is the order of the lists in the file.
      const std::vector<uint32_t>* lists[5] = {&g.textures, &g.sprites, &g.skeletonSprites,
                                               &g.fonts, &g.tileSets};
      Label listLabels[5];
      b.Bind(records[i]);
      b.String(g.name);
      // The five references are written together ahead of the lists; an empty list still gets one,
      // pointing at a zero count.
      for (Label& l : listLabels) {
        l = b.NewLabel();
        b.Ref(l);
      }
      for (int k = 0; k < 5; ++k) {
        b.Bind(listLabels[k]);
        b.U32(uint32_t(lists[k]->size()));
        for (uint32_t v : *lists[k]) b.U32(v);
      }
    }
  });
}

}  // namespace gamedata
