// Writer of the sprite chunk (SPRT): short and extended elements, frames as texture-page
// entries, bit-packed collision masks and the nine-slice record.
//
//   gamedata::WriteSprites(w, {{.name = "spr_ball", .width = 4, .height = 4,
//                               .frames = {entry}, .masks = {{...16 bytes...}}}});
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/game_data_writer.h"

namespace gamedata {

struct NineSliceSpec {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool enabled = true;
  int32_t tileModes[5] = {0, 0, 0, 0, 0};
};

// Vector records (kind 1 elements and vector-sprite files). Coordinates are twentieths
// of a pixel; matrices are the six numbers a, c, tx, b, d, ty of x' = a x + c y + tx,
// y' = b x + d y + ty.
struct VectorFillSpec {
  int32_t type = 1;     // 1 solid, 2 gradient, 3 bitmap
  uint32_t colour = 0;  // red in the lowest byte
  int32_t kind = 0;
  int32_t entryIndex = -1;  // written from version 8 on
  float matrix[6] = {1, 0, 0, 0, 1, 0};
  std::vector<std::pair<int32_t, uint32_t>> entries = {};  // ratio, colour
  int32_t bitmapId = 0;
};

struct VectorSubshapeSpec {
  int32_t fillStyle = -1, lineStyle = -1;
  std::vector<float> fillPoints = {};
  std::vector<uint16_t> edgePairs = {}, fillTriangles = {};
  std::vector<float> linePoints = {};
  std::vector<uint16_t> lineTriangles = {}, fillEdgeStrips = {};
  std::vector<float> fillEdgeOffsets = {};
  std::vector<uint16_t> lineEdgeStrips = {};
  std::vector<float> lineEdgeOffsets = {};
};

struct VectorGroupSpec {
  std::vector<VectorFillSpec> fills = {};
  std::vector<uint32_t> lineColours = {};
  std::vector<VectorSubshapeSpec> subshapes = {};
};

struct VectorShapeSpec {
  int32_t type = 1;  // 1 shape, 2 bitmap
  int32_t id = 0;
  float bounds[4] = {0, 0, 0, 0};
  std::vector<VectorGroupSpec> groups = {};
  // Bitmap shapes: the entry index from version 8 on, the data below it.
  int32_t kind = 0, width = 0, height = 0, entryIndex = -1;
  std::vector<uint8_t> image = {}, alpha = {}, palette = {};
};

struct VectorItemSpec {
  int32_t draws = 1, shape = 0, depth = 1, clipDepth = 0;
  int32_t mul[4] = {256, 256, 256, 256};  // red, green, blue, alpha
  int32_t add[4] = {0, 0, 0, 0};
  float bounds[4] = {0, 0, 0, 0};
  float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrameSpec {
  float bounds[4] = {0, 0, 0, 0};  // left, right, top, bottom
  std::vector<VectorItemSpec> items = {};
};

struct VectorRecordSpec {
  int32_t version = 8;  // 4 without bit 31 in the lead word
  std::vector<uint8_t> jpegTables = {};
  std::vector<VectorShapeSpec> shapes = {};
  float left = 0, right = 0, top = 0, bottom = 0;  // twentieths of a pixel
  std::vector<VectorFrameSpec> frames = {};
  int32_t maskWidth = 0, maskHeight = 0;
  std::vector<std::vector<uint8_t>> maskRuns = {};  // run-length bytes per mask
};

std::vector<uint8_t> WriteVectorRecord(const VectorRecordSpec& record);

struct SpriteSpec {
  bool present = true;  // false leaves the index empty (offset 0)
  std::string name = {};
  int32_t width = 1, height = 1;
  int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  int32_t collisionKind = 1;  // 1 precise, 2 rotated rectangle
  int32_t xOrigin = 0, yOrigin = 0;
  // Entries from GameDataWriter::AddTexturePageEntry; -1 writes a null entry.
  std::vector<int> frames = {};
  // One per mask: width x height bytes (non-zero solid), packed on writing.
  std::vector<std::vector<uint8_t>> masks = {};
  // Extended form: the element version (-1 writes the short form) and kind.
  int32_t version = -1;
  int32_t kind = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  bool hasNineSlice = false;
  NineSliceSpec nineSlice = {};
  // Overrides the packed mask count written (damaged files); -1: the number of masks.
  int32_t maskCountOverride = -1;
  // Bytes dropped from the end of the packed masks (damaged files).
  uint32_t maskBytesDropped = 0;
  // Kind 1: the vector record and the entries of its bitmap fills.
  std::vector<uint8_t> vectorRecord = {};
  std::vector<int> vectorEntries = {};
  // Kind 2: the skeleton record (gamedata/skeleton_record.h).
  std::vector<uint8_t> skeletonRecord = {};
  // Version 2 and later: the sprite's own sequence (gamedata::SpriteSequenceWriter), or
  // none.
  std::function<void(ChunkBuffer&)> sequence = {};
};

// Width x height bytes into rows of (width + 7) / 8 bytes, most significant bit first.
std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width,
                                    int32_t height);

void WriteSprites(GameDataWriter& w, const std::vector<SpriteSpec>& sprites);

}  // namespace gamedata
