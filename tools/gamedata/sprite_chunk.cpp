/*
 * Builds the SPRT chunk and, separately, the vector records that kind 1 sprites carry in it. A
 * record from WriteVectorRecord is handed over as finished bytes in the sprite's spec, and
 * WriteSprites copies it unparsed. WriteSprites looks up the texture page labels first, then
 * registers a callback that writes a table of references followed by the elements. Counts precede
 * the data they describe and nothing is tagged, so the order of the writes is the format.
 */
#include "gamedata/sprite_chunk.h"

#include <algorithm>
#include <cstring>

namespace gamedata {

std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width,
                                    int32_t height) {
  // Rounds up to whole bytes, so each row starts on a byte boundary: a width of 10 takes 2 bytes,
  // and x = 9 sets 0x40 in the second.
  const int32_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> out(size_t(rowBytes) * size_t(height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(y) * size_t(width) + size_t(x);
      // A mask shorter than width x height reads as clear past its end.
      if (at < mask.size() && mask[at])
        out[size_t(y) * size_t(rowBytes) + size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    }
  return out;
}

namespace {

// Little-endian output buffer for vector records. Single values, even 16-bit indices, take four
// bytes, so the size stays a multiple of four as long as raw bytes go in through Padded.
struct Words {
  std::vector<uint8_t> bytes;
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(uint32_t(v)); }
  void F32(float v) {
    uint32_t bits;
    // Copies the bit pattern; a cast to uint32_t would convert the value instead.
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) F32(f);
  }
  void Indices(const std::vector<uint16_t>& v) {
    for (uint16_t i : v) U32(i);
  }
  // Pads by the size of the whole buffer, which equals padding v alone because the buffer is
  // already aligned here: 5 bytes gain three zeros.
  void Padded(const std::vector<uint8_t>& v) {
    bytes.insert(bytes.end(), v.begin(), v.end());
    while (bytes.size() % 4) bytes.push_back(0);
  }
};

}  // namespace

std::vector<uint8_t> WriteVectorRecord(const VectorRecordSpec& r) {
  Words o;
  const uint32_t tables = uint32_t(r.jpegTables.size());
  // Version 4 leads with the bare table size. Other versions set bit 31 and add a version word, so
  // version 8 with 10 table bytes starts 0x8000000A, 8. The table size must therefore stay below
  // 2^31.
  if (r.version == 4) {
    o.U32(tables);
  } else {
    o.U32(0x80000000u | tables);
    o.I32(r.version);
  }
  o.Padded(r.jpegTables);
  o.I32(int32_t(r.shapes.size()));
  for (const VectorShapeSpec& sh : r.shapes) {
    o.I32(sh.type);
    o.I32(sh.id);
    // A shape whose type is neither 1 nor 2 ends after its type and id words.
    if (sh.type == 1) {
      for (float b : sh.bounds) o.F32(b);
      o.I32(int32_t(sh.groups.size()));
      for (const VectorGroupSpec& g : sh.groups) {
        o.I32(int32_t(g.fills.size()));
        o.I32(int32_t(g.lineColours.size()));
        o.I32(int32_t(g.subshapes.size()));
        for (const VectorFillSpec& f : g.fills) {
          o.I32(f.type);
          if (f.type == 1) {
            o.U32(f.colour);
          } else if (f.type == 2) {
            o.I32(f.kind);
            if (r.version >= 8) o.I32(f.entryIndex);
            for (float m : f.matrix) o.F32(m);
            for (int i = 0; i < 3; ++i) o.U32(0);
            o.I32(int32_t(f.entries.size()));
            for (auto [ratio, colour] : f.entries) {
              o.I32(ratio);
              o.U32(colour);
            }
          } else if (f.type == 3) {
            o.I32(f.kind);
            o.I32(f.bitmapId);
            for (float m : f.matrix) o.F32(m);
            for (int i = 0; i < 3; ++i) o.U32(0);
          }
        }
        for (uint32_t c : g.lineColours) o.U32(c);
        for (const VectorSubshapeSpec& s : g.subshapes) {
          o.U32(0);
          o.I32(s.fillStyle);
          o.I32(s.lineStyle);
          // Counts are in points, pairs or triangles, not values: six floats in fillPoints give 3.
          // Lists must hold whole pairs or triples, since the division drops a remainder while the
          // data below is written in full.
          o.I32(int32_t(s.fillPoints.size() / 2));
          o.I32(int32_t(s.edgePairs.size() / 2));
          o.I32(int32_t(s.fillTriangles.size() / 3));
          o.I32(int32_t(s.linePoints.size() / 2));
          o.I32(int32_t(s.lineTriangles.size() / 3));
          // The version tests on these counts must match those on the data below, or a count would
          // have no list behind it.
          if (r.version >= 5) {
            o.I32(int32_t(s.fillEdgeStrips.size() / 2));
            o.I32(int32_t(s.fillEdgeOffsets.size() / 2));
          }
          if (r.version >= 6) {
            o.I32(int32_t(s.lineEdgeStrips.size() / 2));
            o.I32(int32_t(s.lineEdgeOffsets.size() / 2));
          }
          o.Floats(s.fillPoints);
          o.Indices(s.edgePairs);
          o.Indices(s.fillTriangles);
          o.Floats(s.linePoints);
          o.Indices(s.lineTriangles);
          if (r.version >= 5) {
            o.Indices(s.fillEdgeStrips);
            o.Floats(s.fillEdgeOffsets);
          }
          if (r.version >= 6) {
            o.Indices(s.lineEdgeStrips);
            o.Floats(s.lineEdgeOffsets);
          }
        }
      }
    } else if (sh.type == 2) {
      o.I32(sh.kind);
      o.I32(sh.width);
      o.I32(sh.height);
      // From version 8 a bitmap shape holds only an entry index; its image, alpha and palette
      // bytes are left out.
      if (r.version >= 8) {
        o.I32(sh.entryIndex);
      } else {
        o.I32(int32_t(sh.image.size()));
        o.I32(int32_t(sh.alpha.size()));
        o.I32(int32_t(sh.palette.size()));
        // The three parts are joined before padding so that they lie back to back: sizes 3, 2 and
        // 0 give 5 bytes, written as 8.
        std::vector<uint8_t> data = sh.image;
        data.insert(data.end(), sh.alpha.begin(), sh.alpha.end());
        data.insert(data.end(), sh.palette.begin(), sh.palette.end());
        o.Padded(data);
      }
    }
  }
  o.U32(0);
  o.I32(int32_t(r.frames.size()));
  for (float b : {r.left, r.right, r.top, r.bottom}) o.F32(b);
  o.I32(int32_t(r.maskRuns.size()));
  o.I32(r.maskWidth);
  o.I32(r.maskHeight);
  for (const VectorFrameSpec& f : r.frames) {
    o.I32(int32_t(f.items.size()));
    for (float b : f.bounds) o.F32(b);
    for (const VectorItemSpec& it : f.items) {
      for (int32_t v : {it.draws, it.shape, it.depth, it.clipDepth}) o.I32(v);
      // Colour words are stored blue, green, red, alpha.
      for (int k : {2, 1, 0, 3}) o.I32(it.mul[k]);
      for (int k : {2, 1, 0, 3}) o.I32(it.add[k]);
      for (float b : it.bounds) o.F32(b);
      for (float m : it.matrix) o.F32(m);
      for (int i = 0; i < 3; ++i) o.U32(0);
    }
  }
  for (const auto& runs : r.maskRuns) {
    // The length word excludes the padding, so the next mask is found by rounding it up to a
    // multiple of four.
    o.I32(int32_t(runs.size()));
    o.Padded(runs);
  }
  return o.bytes;
}

void WriteSprites(GameDataWriter& w, const std::vector<SpriteSpec>& sprites) {
  std::vector<std::vector<Label>> frameLabels, vectorLabels;
  for (auto& s : sprites) {
    std::vector<Label> labels, vector;
    // A negative entry keeps its place in the list as label -1 and later becomes a zero word, so
    // frame numbers do not shift.
    for (int f : s.frames) labels.push_back(f >= 0 ? w.TexturePageLabel(f) : -1);
    for (int f : s.vectorEntries) vector.push_back(f >= 0 ? w.TexturePageLabel(f) : -1);
    frameLabels.push_back(labels);
    vectorLabels.push_back(vector);
  }
  // Read once here and captured by value, so the runtime generation has to be set in the header
  // before this call.
  const bool newer = w.header().runtimeGeneration >= 2;
  // The specs and labels are captured by copy, so the callback does not depend on the caller's
  // vectors staying alive.
  w.AddChunk("SPRT", [sprites, frameLabels, vectorLabels, newer](ChunkBuffer& b) {
    std::vector<Label> labels(sprites.size(), -1);
    b.U32(uint32_t(sprites.size()));
    for (size_t i = 0; i < sprites.size(); ++i) {
      if (!sprites[i].present) {
        // An absent sprite still takes a slot, which keeps the index of each later sprite equal to
        // its position in the list.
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
      Label sequence = -1;
      // The short form has the frame count in this word. The extended form puts -1 there, which no
      // count can be, and so the two can be told apart.
      if (s.version < 0) {
        b.I32(int32_t(s.frames.size()));
      } else {
        b.I32(-1);
        b.I32(s.version);
        b.I32(s.kind);
        // For older runtime generations this block is skipped and both labels stay -1, so no
        // nine-slice or sequence is written at the end either.
        if (newer) {
          b.F32(s.playbackSpeed);
          b.I32(s.playbackSpeedType);
          if (s.version >= 2) {
            if (s.sequence) {
              sequence = b.NewLabel();
              b.Ref(sequence);
            } else {
              b.U32(0);  // no sequence
            }
          }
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
        // The override changes only this word; the mask bytes that follow still come from s.masks.
        b.I32(s.maskCountOverride >= 0 ? s.maskCountOverride : int32_t(s.masks.size()));
        std::vector<uint8_t> packed;
        for (auto& m : s.masks) {
          // Masks are packed one by one with the sprite's size, so each starts on a fresh byte:
          // two 10 x 4 masks take 8 bytes each.
          auto p = PackSpriteMask(m, s.width, s.height);
          packed.insert(packed.end(), p.begin(), p.end());
        }
        // The min stops the unsigned subtraction from wrapping: dropping 100 of 16 bytes leaves
        // none.
        packed.resize(packed.size() - std::min<size_t>(packed.size(), s.maskBytesDropped));
        b.Raw(packed.data(), packed.size());
        b.Align(4);
      } else if (s.kind == 1) {
        // The first word announces the bitmap fills' entries when it is 8 or more.
        if (vectorLabels[i].empty()) {
          b.U32(1);
        } else {
          b.U32(8);
          b.I32(int32_t(vectorLabels[i].size()));
          for (Label l : vectorLabels[i]) {
            if (l >= 0)
              b.Ref(l);
            else
              b.U32(0);
          }
        }
        b.Raw(s.vectorRecord.data(), s.vectorRecord.size());
        b.Align(4);
      } else if (s.kind == 2) {
        b.Raw(s.skeletonRecord.data(), s.skeletonRecord.size());
        b.Align(4);
      }
      // The optional records follow the kind's own data, in the opposite order to their references
      // above; the labels tie each to its slot.
      if (nineSlice >= 0) {
        b.Bind(nineSlice);
        for (int32_t v : {s.nineSlice.left, s.nineSlice.top, s.nineSlice.right, s.nineSlice.bottom})
          b.I32(v);
        b.U32(s.nineSlice.enabled);
        for (int32_t m : s.nineSlice.tileModes) b.I32(m);
      }
      if (sequence >= 0) {
        b.Align(4);
        b.Bind(sequence);
        // The label exists only when s.sequence is set, so this never calls an empty function.
        s.sequence(b);
      }
    }
  });
}

}  // namespace gamedata
