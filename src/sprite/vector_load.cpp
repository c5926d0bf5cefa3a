// Reading vector records (from sprite elements and vector-sprite files) into a sprite's
// vector data. The record is outside input: every count, length, padding and index is
// checked against the record and its arrays before anything is kept.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "gfx/texture_records.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"

namespace {

// A run byte of a mask covers at most this many pixels.
constexpr uint32_t kMaskPixelsPerRunByte = 128;

// Failure is sticky: after the first Fail, Left() is 0 and further reads give 0 or null without
// moving on. Callers can therefore read a run of fields and test Failed() once, but must test it
// before trusting a count to size a list.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  bool Failed() const { return why_ != nullptr; }
  const char* Why() const { return why_; }
  // The first reason is kept, because later failures are often just its consequences. The pointer
  // is stored and not the text, so callers pass string literals.
  void Fail(const char* why) {
    if (!why_) why_ = why;
  }
  // Each advance of at_ is checked against this value first, so at_ cannot pass size_ and the
  // subtraction cannot wrap.
  uint32_t Left() const { return Failed() ? 0 : size_ - at_; }

  uint32_t U32(const char* what) {
    if (Left() < 4) {
      Fail(what);
      return 0;
    }
    uint32_t v;
    // Copied rather than read through a cast pointer, since the caller's buffer need not be
    // aligned for a 32-bit load.
    std::memcpy(&v, data_ + at_, 4);
    at_ += 4;
    return v;
  }
  int32_t I32(const char* what) { return int32_t(U32(what)); }
  float F32(const char* what) {
    const uint32_t bits = U32(what);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // A count of items of `itemBytes` each that must all fit in what is left.
  int32_t Count(uint32_t itemBytes, const char* what) {
    const int32_t n = I32(what);
    if (Failed()) return 0;
    // The product is taken in 64 bits so that a huge count cannot wrap into range. With 40 bytes
    // left, 3 items of 20 bytes are refused and 2 pass. For items of varying length, itemBytes is
    // a lower bound, and their own reads catch the rest.
    if (n < 0 || uint64_t(n) * itemBytes > Left()) {
      Fail(what);
      return 0;
    }
    return n;
  }
  // `n` bytes, the reading position then padded to a multiple of 4; null when they do
  // not fit.
  const uint8_t* Bytes(uint64_t n, const char* what) {
    // 5 bytes advance the position by 8, and must have all 8 left. A length of 0 advances nothing
    // and still gives a non-null pointer.
    const uint64_t padded = (n + 3) & ~uint64_t(3);
    if (Failed() || padded > Left()) {
      Fail(what);
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += uint32_t(padded);
    return p;
  }
  void Skip(uint32_t words, const char* what) {
    for (uint32_t i = 0; i < words; ++i) U32(what);
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
  uint32_t at_ = 0;
  const char* why_ = nullptr;
};

// The six floats a, c, tx, b, d, ty of x' = a x + c y + tx, y' = b x + d y + ty as a
// row-vector matrix.
Matrix44 AffineMatrix(const float f[6]) {
  Matrix44 m;
  Matrix_SetIdentity(m);
  // With a 2, c 0, tx 10, b 0, d 3, ty 5, the point (1, 1) goes to (12, 8). The cells not set here
  // stay as in the identity.
  m.m[0] = f[0];
  m.m[4] = f[1];
  m.m[12] = f[2];
  m.m[1] = f[3];
  m.m[5] = f[4];
  m.m[13] = f[5];
  return m;
}

Matrix44 ReadMatrix(RecordReader& r, const char* what) {
  float f[6];
  for (float& v : f) v = r.F32(what);
  return AffineMatrix(f);
}

void ReadPoints(RecordReader& r, int32_t count, std::vector<float>* out, const char* what) {
  // The list is sized before any read, so the caller must already have checked that count is not
  // negative and fits the record.
  out->resize(size_t(count) * 2);
  for (float& v : *out) v = r.F32(what);
}

void ReadIndices(RecordReader& r, int32_t count, int32_t perItem, int32_t limit,
                 std::vector<uint16_t>* out, const char* what) {
  // As with points, count must be checked beforehand. Each index takes a whole 32-bit word in the
  // record, of which the low 16 bits are kept and tested. A limit of 0 refuses every index.
  out->resize(size_t(count) * size_t(perItem));
  for (uint16_t& v : *out) {
    const uint32_t word = r.U32(what);
    v = uint16_t(word & 0xFFFF);
    if (int32_t(v) >= limit) r.Fail("a point index lies past its point list");
  }
}

bool EntryIndexOk(int32_t index, size_t entries) {
  // -1 stands for no entry. Other negatives are ruled out before the cast to size_t, which would
  // turn them into large positive numbers.
  return index == -1 || (index >= 0 && size_t(index) < entries);
}

void ReadFill(RecordReader& r, int32_t version, size_t entryCount,
              const std::vector<VectorShape>& earlier, VectorFill* f) {
  // The type decides what follows in the record. For a type other than the three handled below,
  // nothing more is read.
  f->type = r.I32("a fill style is cut short");
  if (f->type == kVectorFillSolid) {
    f->colour = r.U32("a solid fill is cut short");
  } else if (f->type == kVectorFillGradient) {
    f->kind = r.I32("a gradient is cut short");
    // Records before version 8 have no such word, so the index keeps its initial value.
    if (version >= 8) f->entryIndex = r.I32("a gradient is cut short");
    if (!EntryIndexOk(f->entryIndex, entryCount))
      r.Fail("a gradient names a texture-page entry the sprite does not have");
    f->matrix = ReadMatrix(r, "a gradient's matrix is cut short");
    r.Skip(3, "a gradient is cut short");
    // Each entry is a ratio word and a colour word, 8 bytes together. They alternate in the record
    // and are split into two parallel lists.
    const int32_t n = r.Count(8, "a gradient's entries run past the record");
    f->ratios.resize(size_t(n));
    f->colours.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      f->ratios[size_t(i)] = r.I32("a gradient entry is cut short");
      f->colours[size_t(i)] = r.U32("a gradient entry is cut short");
    }
  } else if (f->type == kVectorFillBitmap) {
    f->kind = r.I32("a bitmap fill is cut short");
    f->bitmapId = r.I32("a bitmap fill is cut short");
    f->matrix = ReadMatrix(r, "a bitmap fill's matrix is cut short");
    r.Skip(3, "a bitmap fill is cut short");
    // Only shapes already read can be found, so a bitmap must precede the fills that use it. With
    // duplicate ids the first one wins, and without a match bitmapShape keeps its initial value.
    for (size_t i = 0; i < earlier.size(); ++i)
      if (earlier[i].type == kVectorBitmap && earlier[i].id == f->bitmapId) {
        f->bitmapShape = int32_t(i);
        break;
      }
  }
}

void ReadSubshape(RecordReader& r, int32_t version, int32_t fillCount, int32_t lineCount,
                  VectorSubshape* s) {
  const char* cut = "a subshape is cut short";
  s->lead = r.I32(cut);
  s->fillStyle = r.I32(cut);
  s->lineStyle = r.I32(cut);
  // -1 is accepted as no style. Otherwise the index must lie within the lists of the same group,
  // so with 3 fills the range is -1 to 2.
  if (s->fillStyle < -1 || s->fillStyle >= fillCount)
    r.Fail("a subshape names a fill style its group does not have");
  if (s->lineStyle < -1 || s->lineStyle >= lineCount)
    r.Fail("a subshape names a line style its group does not have");
  int32_t counts[11] = {};
  // Version 5 added the fill strips and offsets, version 6 the line strips and offsets. Counts a
  // version lacks stay 0, so their lists come out empty below.
  const int32_t present = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (int32_t i = 0; i < present; ++i) counts[i] = r.I32(cut);
  for (int32_t i = 0; i < present; ++i)
    if (counts[i] < 0 || counts[i] > int32_t(r.Left())) r.Fail("a subshape count is out of range");
  // Must come before the sums and resizes, which would take a negative count for an enormous size.
  if (r.Failed()) return;
  const int32_t fillPoints = counts[0], edgePairs = counts[1], fillTriangles = counts[2];
  const int32_t linePoints = counts[3], lineTriangles = counts[4];
  const int32_t fillStrips = counts[5], fillOffsets = counts[6];
  const int32_t lineStrips = counts[7], lineOffsets = counts[8];
  const char* past = "a subshape's arrays run past the record";
  // Sizes first, so that no list is made larger than the record could hold.
  const uint64_t words =
      uint64_t(fillPoints) * 2 + uint64_t(edgePairs) * 2 + uint64_t(fillTriangles) * 3 +
      uint64_t(linePoints) * 2 + uint64_t(lineTriangles) * 3 + uint64_t(fillStrips) * 2 +
      uint64_t(fillOffsets) * 2 + uint64_t(lineStrips) * 2 + uint64_t(lineOffsets) * 2;
  // For example 4 fill points, 4 edge pairs and 2 fill triangles make 8 + 8 + 6 = 22 words, so 88
  // bytes must be left.
  if (words * 4 > r.Left()) {
    r.Fail(past);
    return;
  }
  // The lists must be read in the record's order. Each point list's count is the limit for the
  // indices into it.
  ReadPoints(r, fillPoints, &s->fillPoints, past);
  ReadIndices(r, edgePairs, 2, fillPoints, &s->edgePairs, past);
  ReadIndices(r, fillTriangles, 3, fillPoints, &s->fillTriangles, past);
  ReadPoints(r, linePoints, &s->linePoints, past);
  ReadIndices(r, lineTriangles, 3, linePoints, &s->lineTriangles, past);
  // An edge strip moves its points by their offsets: both lists must cover them.
  ReadIndices(r, fillStrips, 2, std::min(fillPoints, fillOffsets), &s->fillEdgeStrips, past);
  // The offsets follow the strips in the record, so the strips were checked against the offset
  // count. With 10 points and 8 offsets, strip index 8 is refused.
  ReadPoints(r, fillOffsets, &s->fillEdgeOffsets, past);
  ReadIndices(r, lineStrips, 2, std::min(linePoints, lineOffsets), &s->lineEdgeStrips, past);
  ReadPoints(r, lineOffsets, &s->lineEdgeOffsets, past);
}

void ReadShape(RecordReader& r, VectorData& v, size_t entryCount, const uint8_t* tables,
               uint32_t tablesSize, VectorShape* shape) {
  shape->type = r.I32("a shape is cut short");
  shape->id = r.I32("a shape is cut short");
  if (shape->type == kVectorShape) {
    for (float& b : shape->bounds) b = r.F32("a shape is cut short");
    // A group begins with its three counts, so 12 bytes is the least it can take.
    const int32_t groups = r.Count(12, "a shape's style groups run past the record");
    shape->groups.resize(size_t(groups));
    for (VectorStyleGroup& g : shape->groups) {
      if (r.Failed()) return;
      const int32_t fills = r.Count(4, "a style group's fills run past the record");
      const int32_t lines = r.Count(4, "a style group's lines run past the record");
      const int32_t subshapes = r.Count(20, "a style group's subshapes run past the record");
      // The three counts were each checked alone against the bytes left. Together they may still
      // exceed them, which the reads below then report.
      if (r.Failed()) return;
      g.fills.resize(size_t(fills));
      for (VectorFill& f : g.fills) {
        ReadFill(r, v.version, entryCount, v.shapes, &f);
        if (r.Failed()) return;
      }
      g.lineColours.resize(size_t(lines));
      for (uint32_t& c : g.lineColours) c = r.U32("a line colour is cut short");
      g.subshapes.resize(size_t(subshapes));
      for (VectorSubshape& s : g.subshapes) {
        ReadSubshape(r, v.version, fills, lines, &s);
        if (r.Failed()) return;
      }
    }
  } else if (shape->type == kVectorBitmap) {
    const int32_t kind = r.I32("a bitmap shape is cut short");
    shape->width = r.I32("a bitmap shape is cut short");
    shape->height = r.I32("a bitmap shape is cut short");
    // From version 8 the shape names a texture-page entry and its record ends here. Older records
    // carry the encoded image themselves.
    if (v.version >= 8) {
      shape->entryIndex = r.I32("a bitmap shape is cut short");
      if (!EntryIndexOk(shape->entryIndex, entryCount))
        r.Fail("a bitmap shape names a texture-page entry the sprite does not have");
      return;
    }
    const int32_t image = r.I32("a bitmap shape is cut short");
    const int32_t alpha = r.I32("a bitmap shape is cut short");
    const int32_t palette = r.I32("a bitmap shape is cut short");
    if (r.Failed()) return;
    // Needed before widening to 64 bits: an image size of -1 with the others 0 would wrap to 0 in
    // the rounding of Bytes and be accepted.
    if (image < 0 || alpha < 0 || palette < 0) {
      r.Fail("a bitmap shape's sizes are negative");
      return;
    }
    // Image, alpha and palette lie end to end and are padded once as a whole: sizes 10, 3 and 0
    // take 13 bytes and advance 16.
    const uint8_t* p = r.Bytes(uint64_t(image) + uint64_t(alpha) + uint64_t(palette),
                               "a bitmap shape's data runs past the record");
    if (!p) return;
    // The decoder gets copies it can change. The shape takes them over only when pixels came back;
    // an empty result does not fail the record, and leaves the shape without a new texture.
    int32_t w = shape->width, h = shape->height;
    std::vector<uint32_t> px =
        Vector_DecodeBitmap(kind, &w, &h, p, uint32_t(image), p + image, uint32_t(alpha),
                            p + image + alpha, uint32_t(palette), tables, tablesSize);
    if (!px.empty()) {
      shape->texture = GR_Texture_CreateFromPixels(w, h, px.data(), uint32_t(px.size() * 4));
      shape->width = w;
      shape->height = h;
    }
  }
}

}  // namespace

int32_t Vector_Truncate(float v) {
  return Double_SaturateInt32(v);
}

// The vector data owns the textures of its bitmap shapes and fills, and a negative handle means
// none. LoadVector also uses this to undo a half-read record.
void CSprite::FreeVectorData() {
  if (!vectorData) return;
  for (VectorShape& s : vectorData->shapes) {
    if (s.texture >= 0) GR_Texture_Free(s.texture);
    for (VectorStyleGroup& g : s.groups)
      for (VectorFill& f : g.fills)
        if (f.texture >= 0) GR_Texture_Free(f.texture);
  }
  delete vectorData;
  vectorData = nullptr;
}

// Old vector data is dropped first, so a failed load leaves vectorData null. Other sprite fields
// change only after the whole record has passed. The sprite's entries must be in place beforehand,
// as entry indices are checked against them.
bool CSprite::LoadVector(const uint8_t* data, uint32_t size, int32_t xo, int32_t yo,
                         const char** why) {
  FreeVectorData();
  if (!data) {
    if (why) *why = "there is no vector record";
    return false;
  }
  RecordReader r(data, size);
  auto* v = new VectorData;
  const uint32_t lead = r.U32("the vector record is empty");
  uint32_t tablesSize = lead;
  v->version = 4;
  // The top bit says that a version word follows, and the other 31 bits are the size of the
  // tables. 0x80000010 means 16 bytes of tables after a version word; 0x00000010 means the same
  // size at version 4.
  if (lead & 0x80000000u) {
    tablesSize = lead & 0x7FFFFFFFu;
    v->version = r.I32("the vector record is cut short after its lead word");
  }
  const uint8_t* tables =
      tablesSize ? r.Bytes(tablesSize, "the JPEG tables run past the record") : nullptr;
  const int32_t shapes = r.Count(8, "the shapes run past the record");
  v->shapes.reserve(size_t(shapes));
  for (int32_t i = 0; i < shapes && !r.Failed(); ++i) {
    // Appended before it is read, so that any texture the shape gets is reachable through v when a
    // later part of the record fails.
    v->shapes.emplace_back();
    ReadShape(r, *v, entries.size(), tables, tablesSize, &v->shapes.back());
  }
  VectorHeader& h = v->header;
  h.lead = r.I32("the vector header is cut short");
  // 20 bytes are a frame's item count and four bounds; its items are checked once that count is
  // known.
  h.frameCount = r.Count(20, "the frames run past the record");
  h.left = r.F32("the vector header is cut short") * kVectorScale;
  h.right = r.F32("the vector header is cut short") * kVectorScale;
  h.top = r.F32("the vector header is cut short") * kVectorScale;
  h.bottom = r.F32("the vector header is cut short") * kVectorScale;
  const int32_t maskCount = r.Count(4, "the masks run past the record");
  const int32_t maskWidth = r.I32("the vector header is cut short");
  const int32_t maskHeight = r.I32("the vector header is cut short");
  // The upper limit also keeps width * height within int32_t: 32767 * 32767 is 1073676289. Without
  // masks both sizes are ignored.
  if (maskCount > 0 && (maskWidth < 1 || maskHeight < 1 || maskWidth > 32767 || maskHeight > 32767))
    r.Fail("the mask size is not a positive size");
  // The masks cover the sprite's box (a pixel of rounding aside), and their runs, 128
  // pixels a byte at most, lie in the record: a size beyond either is damage, refused
  // before anything that large is made or decoded.
  if (maskCount > 0 && !r.Failed()) {
    // Rounds an extent up, gives 0 for zero, negative or NaN, and stops at 65536.
    auto side = [](float extent) {
      return extent > 0 ? (extent < 65536.0f ? double(std::ceil(extent)) : 65536.0) : 0.0;
    };
    // With a right bound of 99.2 the mask may be up to 101 wide. For the second test, 2 masks of
    // 64 by 64 are 8192 pixels, so the record must have at least 64 bytes.
    if (maskWidth > side(h.right) + 1 || maskHeight > side(h.bottom) + 1)
      r.Fail("the mask is larger than the sprite's bounds");
    else if (uint64_t(maskCount) * uint64_t(maskWidth) * uint64_t(maskHeight) >
             uint64_t(kMaskPixelsPerRunByte) * size)
      r.Fail("the masks are larger than the record's data can hold");
  }
  h.frames.resize(size_t(h.frameCount));
  for (VectorFrame& f : h.frames) {
    if (r.Failed()) break;
    const int32_t items = r.I32("a frame is cut short");
    for (float& b : f.bounds) b = r.F32("a frame is cut short") * kVectorScale;
    // An item is exactly 25 words, 100 bytes.
    if (items < 0 || uint64_t(items) * 100 > r.Left()) {
      r.Fail("a frame's items run past the record");
      break;
    }
    f.items.resize(size_t(items));
    for (VectorItem& it : f.items) {
      // Words 0 to 3 are kept as they are, 4 to 7 multiply, 8 to 11 add, 12 to 15 are the bounds
      // and 16 to 21 the matrix. The last three are read only to pass over them.
      int32_t w[25];
      for (int32_t& word : w) word = r.I32("an item is cut short");
      for (int k = 0; k < 4; ++k) it.words[k] = w[k];
      // The second word is checked as a shape index only when the first is not 0.
      if (it.words[0] != 0 && (it.words[1] < 0 || it.words[1] >= shapes))
        r.Fail("an item names a shape the record does not have");
      // Stored blue, green, red, alpha; kept red, green, blue, alpha.
      const int order[4] = {2, 1, 0, 3};
      for (int k = 0; k < 4; ++k) {
        it.mul[k] = w[4 + order[k]];
        it.add[k] = w[8 + order[k]];
      }
      // The same as add, but with the first slot held at 0.
      it.edgeAdd[0] = 0;
      it.edgeAdd[1] = w[9];
      it.edgeAdd[2] = w[8];
      it.edgeAdd[3] = w[11];
      for (int k = 0; k < 4; ++k) {
        float b;
        // The words were read as integers, so their bits are copied back into floats. The bounds
        // are scaled, the matrix is not.
        std::memcpy(&b, &w[12 + k], 4);
        it.bounds[k] = b * kVectorScale;
      }
      float m[6];
      std::memcpy(m, &w[16], sizeof m);
      it.matrix = AffineMatrix(m);
    }
  }
  // These point into the caller's data and are not copies, so data must stay alive until the masks
  // are decoded at the end.
  std::vector<const uint8_t*> runs(static_cast<size_t>(maskCount));
  std::vector<uint32_t> lengths(static_cast<size_t>(maskCount));
  for (int32_t i = 0; i < maskCount && !r.Failed(); ++i) {
    const int32_t n = r.I32("a mask is cut short");
    if (n < 0) r.Fail("a mask's length is negative");
    // Fail does not leave the loop body, so the length is clamped to 0 here; Bytes then returns
    // null because the reader has failed.
    runs[size_t(i)] = r.Bytes(uint64_t(std::max(n, 0)), "a mask runs past the record");
    lengths[size_t(i)] = uint32_t(std::max(n, 0));
  }
  if (!r.Failed() && maskCount > 0) {
    // Runs that would spill past the mask are damage too; decode once to see.
    std::vector<uint8_t> scratch(size_t(maskWidth) * size_t(maskHeight));
    // One buffer serves every mask, as only the verdict matters. LoadVectorMasks ignores the
    // decoder's result and relies on this pass, which runs before the sprite is changed.
    for (int32_t i = 0; i < maskCount && !r.Failed(); ++i)
      if (!Vector_DecodeMaskRuns(runs[size_t(i)], lengths[size_t(i)], scratch.data(), maskWidth,
                                 maskHeight))
        r.Fail("a mask's runs spill past the mask");
  }
  if (r.Failed()) {
    if (why) *why = r.Why();
    // Handed to the sprite just so that FreeVectorData releases the textures made so far along
    // with the data.
    vectorData = v;
    FreeVectorData();
    return false;
  }
  vectorData = v;
  // Gradient textures are made once the record is known to be whole.
  for (VectorShape& s : v->shapes)
    for (VectorStyleGroup& g : s.groups)
      for (VectorFill& f : g.fills)
        if (f.type == kVectorFillGradient) {
          int32_t gw = 0, gh = 0;
          std::vector<uint32_t> px = Vector_GradientPixels(f, &gw, &gh);
          if (!px.empty())
            f.texture = GR_Texture_CreateFromPixels(gw, gh, px.data(), uint32_t(px.size() * 4));
        }

  if (maskCount > 0) {
    // Size and precise must be set before LoadVectorMasks, which reads them. A game-file sprite
    // keeps its own precise setting, and gets no masks if that is off.
    width = maskWidth;
    height = maskHeight;
    if (!vectorFromGameFile) precise = true;
    LoadVectorMasks(runs.data(), lengths.data(), maskCount);
  } else {
    // A box with no extent still gives a sprite of 1 by 1.
    width = std::max(1, Vector_Truncate(h.right));
    height = std::max(1, Vector_Truncate(h.bottom));
    if (!vectorFromGameFile) precise = false;
    FreeMasks();
  }
  if (!vectorFromGameFile) {
    bboxMode = 0;
    preload = true;
  }
  // A game-file sprite that is not precise keeps the box and origin it already had; in the other
  // cases both are replaced.
  if (!vectorFromGameFile || precise) {
    bboxLeft = Vector_Truncate(h.left);
    bboxTop = Vector_Truncate(h.top);
    bboxRight = Vector_Truncate(h.right);
    bboxBottom = Vector_Truncate(h.bottom);
    xOrigin = xo;
    yOrigin = yo;
  }
  frameCount = h.frameCount;
  transparent = true;
  // The farthest corner of the box from the origin, truncated.
  float far = 0;
  for (int32_t cx : {bboxLeft, bboxRight})
    for (int32_t cy : {bboxTop, bboxBottom}) {
      // Converted before subtracting, so that extreme coordinates cannot overflow an int. A box
      // from (0, 0) to (30, 40) with its origin at (0, 0) gives a radius of 50.
      const float dx = float(cx) - float(xOrigin), dy = float(cy) - float(yOrigin);
      far = std::max(far, std::sqrt(dx * dx + dy * dy));
    }
  radius = Vector_Truncate(far);
  return true;
}

void CSprite::LoadVectorMasks(const uint8_t* const* runs, const uint32_t* lengths, int32_t count) {
  FreeMasks();
  // The old masks are gone by now, so a sprite that is not precise ends up with none.
  if (!precise || count <= 0) return;
  const int32_t n = width * height;
  masks.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    SpriteMask& m = masks[size_t(i)];
    m.size = n;
    m.data = static_cast<uint8_t*>(KV_ALLOC_ZERO(n));
    Vector_DecodeMaskRuns(runs[i], lengths[i], m.data, width, height);
  }
  masksBuilt = true;
}

bool CSprite::LoadVectorFromFile(const char* fileName, int32_t xo, int32_t yo) {
  if (!fileName) return false;
  int32_t size = 0;
  // Read before Clear, so an unreadable file leaves the sprite as it was. A bad record is found
  // only afterwards, when the old contents are already gone.
  uint8_t* data = Sprite_ReadFile(fileName, &size);
  if (!data) return false;
  const char* keepName = name;
  const int32_t keepIndex = index;
  Clear();
  name = keepName;
  index = keepIndex;
  // Set before LoadVector, which then takes box, origin, precise, bboxMode and preload from the
  // load instead of keeping the sprite's own.
  vectorFromGameFile = false;
  const bool ok = size > 0 && LoadVector(data, uint32_t(size), xo, yo);
  // Freed only now, because the mask runs point into it during the load.
  KV_FREE(data);
  if (ok) kind = kSpriteVector;
  return ok;
}
