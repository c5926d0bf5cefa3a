// Writes seed records for the vector record fuzz target into the directory given: a solid
// rectangle with edge strips and a line, gradients of both kinds (one on a page entry),
// bitmap shapes of the palette and 32-bit kinds with a bitmap fill, nested clip items and
// run-length masks, in versions 4, 6 and 8.
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/sprite_chunk.h"

using namespace gamedata;

namespace {

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A 200 x 100 rectangle. `fill` and `line` are positions in the group's own lists of fills and
// line colours, so a group with two fills can use Rect(0, -1) and Rect(1, -1). A negative line
// means no line.
VectorSubshapeSpec Rect(int fill, int line) {
  VectorSubshapeSpec s;
  s.fillStyle = fill;
  s.lineStyle = line;
  s.fillPoints = {0, 0, 200, 0, 200, 100, 0, 100};
  s.edgePairs = {0, 1, 1, 2};
  // Both triangles index the four corners in fillPoints: 0, 1, 2 is the half at the top right and
  // 0, 2, 3 the half at the bottom left.
  s.fillTriangles = {0, 1, 2, 0, 2, 3};
  s.fillEdgeStrips = {0, 1, 1, 2, 2, 3, 3, 0};
  // One x, y pair for each corner, pointing away from the rectangle: corner 0 at (0, 0) gets (-1,
  // -1) and corner 2 at (200, 100) gets (1, 1).
  s.fillEdgeOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  // Without a line style the four line lists stay empty. With one, lineEdgeOffsets needs a pair
  // for each of the three line points.
  if (line >= 0) {
    s.linePoints = {0, 0, 200, 0, 200, 10};
    s.lineTriangles = {0, 1, 2};
    s.lineEdgeStrips = {0, 1};
    s.lineEdgeOffsets = {0, -1, 0, -1, 0, 1};
  }
  return s;
}

VectorRecordSpec Base(int version) {
  VectorRecordSpec r;
  r.version = version;
  // The box has the same extent as the rectangle from Rect, so change the two together.
  r.right = 200;
  r.bottom = 100;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];

  VectorRecordSpec solid = Base(6);
  solid.shapes = {{.groups = {{.fills = {{.type = 1, .colour = 0xFF3366CC}},
                               .lineColours = {0xFF000000},
                               .subshapes = {Rect(0, 0)}}}}};
  // Two frames to go with the two mask runs below.
  solid.frames = {{.items = {{}}}, {.items = {{.depth = 2}}}};
  solid.maskWidth = 10;
  solid.maskHeight = 5;
  solid.maskRuns = {{0x89, 0x09, 0xA0}, {0x80, 0x00, 0x80}};
  Write(dir, "solid_v6", WriteVectorRecord(solid));
  // Only the version number changes, so the same content is written in the layout of each version.
  solid.version = 4;
  Write(dir, "solid_v4", WriteVectorRecord(solid));

  VectorRecordSpec gradients = Base(8);
  VectorFillSpec linear{.type = 2, .kind = 0, .entries = {{0, 0xFF0000FF}, {255, 0xFFFF0000}}};
  // entryIndex 1 names the second of the two page entries that the fuzz target gives its sprite,
  // the highest index it has.
  VectorFillSpec radial{.type = 2,
                        .kind = 1,
                        .entryIndex = 1,
                        .entries = {{0, 0xFFFFFFFF}, {128, 0x80808080}, {255, 0}}};
  gradients.shapes = {
      {.groups = {{.fills = {linear, radial}, .subshapes = {Rect(0, -1), Rect(1, -1)}}}}};
  // One clip item reaching to depth 3, then an item below that depth and one above it.
  gradients.frames = {{.items = {{.clipDepth = 3}, {.depth = 2}, {.depth = 4}}}};
  Write(dir, "gradients_v8", WriteVectorRecord(gradients));

  VectorRecordSpec bitmaps = Base(7);
  VectorShapeSpec palette{.type = 2,
                          .id = 7,
                          .kind = 5,
                          .width = 2,
                          .height = 2,
                          .image = {0, 1, 0, 0, 1, 0, 0, 0},
                          .palette = {0, 0, 255, 255, 0, 255, 0, 255}};
  // Four bytes for each of the 1 x 2 pixels make the 8 image bytes.
  VectorShapeSpec truecolour{.type = 2,
                             .id = 8,
                             .kind = 6,
                             .width = 1,
                             .height = 2,
                             .image = {1, 2, 3, 255, 4, 5, 6, 128}};
  // Fills name their bitmaps by id, 7 and 8, while the frame item below names its shape by
  // position: shape 2 is this one, the third in the list.
  VectorShapeSpec filled{.groups = {{.fills = {{.type = 3, .kind = 1, .bitmapId = 7},
                                               {.type = 3, .kind = 0, .bitmapId = 8}},
                                     .subshapes = {Rect(0, -1), Rect(1, -1)}}}};
  bitmaps.shapes = {palette, truecolour, filled};
  bitmaps.frames = {{.items = {{.shape = 2}}}};
  Write(dir, "bitmaps_v7", WriteVectorRecord(bitmaps));

  // The shapes were copied into the list, so the page entries are set on the list's elements;
  // changing `palette` or `truecolour` here would not reach the record. Index 0 is the first page
  // entry, and -1 lies outside them.
  bitmaps.version = 9;
  bitmaps.jpegTables = {0xFF, 0xD8, 0xFF, 0xD9};
  bitmaps.shapes[0].entryIndex = 0;
  bitmaps.shapes[1].entryIndex = -1;
  Write(dir, "bitmaps_v9", WriteVectorRecord(bitmaps));
  return 0;
}
