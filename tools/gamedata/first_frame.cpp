/*
 * Paints one small texture page in memory, then hands the writer a header, that page, two
 * rectangles on it, two sprites, an object and a room. The pieces refer to each other by number:
 * sprites hold the entry numbers AddEntry returns, while the object, room layer and room order use
 * positions in the lists passed in. Reordering a list therefore means changing the numbers that
 * point into it.
 */
#include "gamedata/first_frame.h"

#include "gamedata/image_blobs.h"
#include "gamedata/sprite_chunk.h"

namespace gamedata {

namespace {

// The page: the 16 x 16 checker at (0, 0) and the 32 x 32 quadrants at (16, 0).
constexpr uint32_t kPageWidth = 48, kPageHeight = 32;

// Does no bounds check, so x must stay below 48 and y below 32. Pixel (16, 0) starts at byte 64.
void Put(std::vector<uint8_t>& page, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* p = &page[(size_t(y) * kPageWidth + x) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

std::vector<uint8_t> PagePixels() {
  // Starts fully transparent; the area below the checker, rows 16 to 31 of columns 0 to 15, stays
  // so.
  std::vector<uint8_t> page(size_t(kPageWidth) * kPageHeight * 4, 0);
  const uint8_t* odd = FirstFrameScene::kCheckerOdd;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // Cells are 8 pixels wide: (8, 0) sums to 1 and takes the odd colour, (8, 8) sums to 2 and
      // is white.
      if ((x / 8 + y / 8) % 2 == 0)
        Put(page, x, y, 255, 255, 255);
      else
        Put(page, x, y, odd[0], odd[1], odd[2]);
    }
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const bool right = x >= 16, bottom = y >= 16;
      if (!bottom)
        Put(page, 16 + x, y, right ? 0 : 255, right ? 255 : 0, 0);  // red, green
      else
        Put(page, 16 + x, y, right ? 255 : 0, right ? 255 : 0, right ? 0 : 255);  // blue, yellow
    }
  return page;
}

int AddEntry(GameDataWriter& w, int16_t x, int16_t size) {
  TexturePageEntrySpec e;
  e.x = x;
  e.width = e.height = size;
  e.cropWidth = e.cropHeight = size;
  e.fullWidth = e.fullHeight = size;
  e.texture = 0;
  return w.AddTexturePageEntry(e);
}

std::vector<uint8_t> SolidMask(int32_t size) {
  return std::vector<uint8_t>(size_t(size) * size, 1);
}

}  // namespace

void WriteFirstFrameScene(GameDataWriter& w, const FirstFrameExtras& extras) {
  HeaderSpec header;
  header.gameName = "first_frame";
  header.displayName = "Kelvane first frame";
  header.runtimeGeneration = 2;
  header.windowWidth = FirstFrameScene::kWidth;
  header.windowHeight = FirstFrameScene::kHeight;
  header.gameSpeed = 60;
  header.flags = 0;  // bit 3 (texture interpolation) off
  header.roomOrder = {0};
  w.SetHeader(header);

  const std::vector<uint8_t> pixels = PagePixels();
  w.AddTexture({.image = MakeRawBlob(kPageWidth, kPageHeight, pixels.data())});
  const int checker = AddEntry(w, 0, 16);
  const int quad = AddEntry(w, 16, 32);

  SpriteSpec checkerSprite;
  checkerSprite.name = "spr_checker";
  checkerSprite.width = checkerSprite.height = 16;
  // The box edges are inclusive, so a 16-pixel sprite ends at 15.
  checkerSprite.bboxRight = checkerSprite.bboxBottom = 15;
  checkerSprite.frames = {checker};
  checkerSprite.masks = {SolidMask(16)};
  SpriteSpec quadSprite;
  quadSprite.name = "spr_quad";
  quadSprite.width = quadSprite.height = 32;
  quadSprite.bboxRight = quadSprite.bboxBottom = 31;
  // The origin is the point where the four colours meet. Unscaled at (160, 120), the sprite covers
  // x 144 to 175 and y 104 to 135.
  quadSprite.xOrigin = quadSprite.yOrigin = 16;
  quadSprite.frames = {quad};
  quadSprite.masks = {SolidMask(32)};
  WriteSprites(w, {checkerSprite, quadSprite});

  WriteObjects(w, {{.name = "obj_quad", .sprite = 1, .events = extras.objectEvents}});

  RoomSpec room;
  room.name = "rm_first_frame";
  room.width = FirstFrameScene::kWidth;
  room.height = FirstFrameScene::kHeight;
  room.speed = 60;
  const uint8_t* c = FirstFrameScene::kRoomColour;
  // Red goes in the low byte: 24, 48, 96 pack to 0x603018.
  room.colour = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
  room.showColour = true;
  room.format = 2;
  room.instances = {
      {.x = FirstFrameScene::kQuadX, .y = FirstFrameScene::kQuadY, .object = 0, .id = 100001}};
  RoomLayerSpec background;
  background.name = "Background";
  background.id = 1;
  background.type = 1;
  background.depth = 100;
  background.bgSprite = 0;
  // Tiled across only, the checker forms one strip 16 pixels high and leaves the room colour
  // visible elsewhere.
  background.bgHTiled = true;
  background.bgVTiled = false;
  RoomLayerSpec instances;
  instances.name = "Instances";
  instances.id = 2;
  instances.type = 2;
  instances.depth = 0;
  // Must repeat the id given to the room's instance above, which ties it to this layer.
  instances.instances = {100001};
  room.layers = {background, instances};
  WriteRooms(w, {room});
}

}  // namespace gamedata
