#include "gamedata/sprite_chunk.h"

#include <algorithm>

namespace gamedata {

std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width,
                                    int32_t height) {
  const int32_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> out(size_t(rowBytes) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      if (at < mask.size() && mask[at])
        out[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    }
  return out;
}

void WriteSprites(GameDataWriter& w, const std::vector<SpriteSpec>& sprites) {
  std::vector<std::vector<Label>> frameLabels;
  for (auto& s : sprites) {
    std::vector<Label> labels;
    for (int f : s.frames) labels.push_back(f >= 0 ? w.TexturePageLabel(f) : -1);
    frameLabels.push_back(labels);
  }
  const bool newer = w.header().runtimeGeneration >= 2;
  w.AddChunk("SPRT", [sprites, frameLabels, newer](ChunkBuffer& b) {
    std::vector<Label> labels(sprites.size(), -1);
    b.U32(uint32_t(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
      if (!sprites[i].present) {
        b.U32(0);
        continue;
      }
      labels[i] = b.NewLabel();
      b.Ref(labels[i]);
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
      const SpriteSpec& s = sprites[i];
      if (!s.present) continue;
      b.Bind(labels[i]);
      b.String(s.name);
      for (int32_t v : {s.width, s.height, s.bboxLeft, s.bboxRight, s.bboxBottom, s.bboxTop})
        b.I32(v);
      b.U32(s.transparent);
      b.U32(s.smooth);
      b.U32(s.preload);
      b.I32(s.bboxMode);
      b.I32(s.collisionKind);
      b.I32(s.xOrigin);
      b.I32(s.yOrigin);
      Label nineSlice = -1;
      if (s.version < 0) {
        b.I32(int32_t(s.frames.size()));
      } else {
        b.I32(-1);
        b.I32(s.version);
        b.I32(s.kind);
        if (newer) {
          b.F32(s.playbackSpeed);
          b.I32(s.playbackSpeedType);
          if (s.version >= 2) b.U32(0);  // no sequence
          if (s.version >= 3) {
            if (s.hasNineSlice) {
              nineSlice = b.NewLabel();
              b.Ref(nineSlice);
            } else {
              b.U32(0);
            }
          }
          if (s.kind == 0) b.I32(int32_t(s.frames.size()));
        }
      }
      if (s.kind == 0) {
        for (Label l : frameLabels[i]) {
          if (l >= 0)
            b.Ref(l);
          else
            b.U32(0);
        }
        b.I32(s.maskCountOverride >= 0 ? s.maskCountOverride : int32_t(s.masks.size()));
        std::vector<uint8_t> packed;
        for (auto& m : s.masks) {
          auto p = PackSpriteMask(m, s.width, s.height);
          packed.insert(packed.end(), p.begin(), p.end());
        }
        packed.resize(packed.size() - std::min<size_t>(packed.size(), s.maskBytesDropped));
        b.Raw(packed.data(), packed.size());
        b.Align(4);
      }
      if (nineSlice >= 0) {
        b.Bind(nineSlice);
        for (int32_t v : {s.nineSlice.left, s.nineSlice.top, s.nineSlice.right, s.nineSlice.bottom})
          b.I32(v);
        b.U32(s.nineSlice.enabled);
        for (int32_t m : s.nineSlice.tileModes) b.I32(m);
      }
    }
  });
}

}  // namespace gamedata
