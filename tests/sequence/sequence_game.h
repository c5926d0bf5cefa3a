// A fixture game for the sequence tests, written by the game-data writer and run in the
// test process with the drawing modules (SDL's offscreen driver): the rich-text library
// (its code, scripts and shaders), the test's own compiled functions as the code entries
// after the library's, sprites of 4 x 4 frames of solid colours on one texture page (with
// sequences of their own where the test gives them), and whatever
// objects, sequences and rooms the test adds.
//
//   seqgame::SequenceGame game({{"seqgame_draw", CountDraw}});
//   ASSERT_TRUE(game.Start({Rgba(255, 0, 0, 128)}, [&](gamedata::GameDataWriter& w) {
//     gamedata::WriteObjects(w, {{.name = "obj", .sprite = 0}});
//     ...
//   }));
//   game.Runner().Tick(3);
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/compiled_code.h"
#include "game/inkstand/inkstand_code.h"
#include "gamedata/asset_chunks.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/image_blobs.h"
#include "gamedata/inkstand_library.h"
#include "gamedata/sequence_chunks.h"
#include "gamedata/sprite_chunk.h"
#include "support/renderer_fixture.h"
#include "support/runner_harness.h"
#include "support/test_support.h"

namespace seqgame {

struct SequenceGameCode {
  std::string name;
  CompiledFunction function;
};

class SequenceGame {
 public:
  static constexpr int kSpriteSize = 4;

  explicit SequenceGame(std::vector<SequenceGameCode> code) : code_(std::move(code)) {
    table_ = {INKSTAND_CODE(KV_COMPILED_ROW)};
    for (const SequenceGameCode& c : code_) table_.push_back({c.name.c_str(), c.function, nullptr});
  }
  ~SequenceGame() { harness_.reset(); }

  // The code entry of the test's function `i` (its place in the list given).
  static int32_t Code(int i) { return gamedata::kInkstandEntries + i; }

  // A sprite of 4 x 4 frames of solid colours (RGBA, red in the low byte), with its own
  // sequence when one is given (the sprite then plays at `speed` frames per game frame).
  struct Sprite {
    std::vector<uint32_t> frames;
    std::function<void(gamedata::ChunkBuffer&)> sequence = {};
    float speed = 1;
  };

  // Writes the game (sprite i a 4 x 4 square of colours[i]) and starts it; true when its
  // first room runs.
  bool Start(const std::vector<uint32_t>& colours,
             const std::function<void(gamedata::GameDataWriter&)>& add,
             gamedata::InkstandOptions options = {}) {
    std::vector<Sprite> sprites;
    for (uint32_t c : colours) sprites.push_back({{c}});
    return Start(sprites, add, std::move(options));
  }
  bool Start(const std::vector<Sprite>& sprites,
             const std::function<void(gamedata::GameDataWriter&)>& add,
             gamedata::InkstandOptions options = {}) {
    gamedata::GameDataWriter w;
    gamedata::HeaderSpec header;
    header.gameName = "sequence_game";
    header.roomOrder = {0};
    w.SetHeader(header);
    gamedata::AddInkstandLibrary(w, options);
    for (const SequenceGameCode& c : code_) w.AddCodeEntry({.name = c.name});
    // One row of frames on one texture page, sprite after sprite.
    std::vector<uint32_t> colours;
    for (const Sprite& sprite : sprites)
      colours.insert(colours.end(), sprite.frames.begin(), sprite.frames.end());
    const int n = int(colours.size());
    if (n > 0) {
      std::vector<uint32_t> page(size_t(n * kSpriteSize * kSpriteSize));
      for (int y = 0; y < kSpriteSize; ++y)
        for (int x = 0; x < n * kSpriteSize; ++x)
          page[size_t(y * n * kSpriteSize + x)] = colours[size_t(x / kSpriteSize)];
      const int texture = w.AddTexture(
          {.image = gamedata::MakePngBlob(uint32_t(n * kSpriteSize), kSpriteSize,
                                          reinterpret_cast<const uint8_t*>(page.data()))});
      std::vector<gamedata::SpriteSpec> records;
      int16_t at = 0;
      for (size_t i = 0; i < sprites.size(); ++i) {
        const int16_t size = kSpriteSize;
        gamedata::SpriteSpec record{.name = "spr_" + std::to_string(i),
                                    .width = size,
                                    .height = size,
                                    .bboxRight = size - 1,
                                    .bboxBottom = size - 1};
        for (size_t f = 0; f < sprites[i].frames.size(); ++f, at = int16_t(at + size))
          record.frames.push_back(w.AddTexturePageEntry(
              {at, 0, size, size, 0, 0, size, size, size, size, int16_t(texture)}));
        if (sprites[i].sequence) {
          record.version = 2;
          record.playbackSpeed = sprites[i].speed;
          record.playbackSpeedType = 1;
          record.sequence = sprites[i].sequence;
        }
        records.push_back(std::move(record));
      }
      gamedata::WriteSprites(w, records);
    }
    add(w);
    bytes_ = w.Build();
    path_ = dir_.File("sequence_game.win");
    kvtest::WriteFile(path_, std::string(bytes_.begin(), bytes_.end()));
    harness_ = std::make_unique<kvtest::RunnerHarness>(table_.data(), int32_t(table_.size()));
    return harness_->StartWithDrawing(path_);
  }

  kvtest::RunnerHarness& Runner() { return *harness_; }
  const std::vector<uint8_t>& FileBytes() const { return bytes_; }

  // The pixel (x, y) of the frame last presented (640 wide), red in the low byte.
  static uint32_t Pixel(int x, int y) {
    const std::vector<uint32_t> px = kvtest::RendererTest::ReadBackBuffer();
    const size_t at = size_t(y) * 640 + size_t(x);
    return at < px.size() ? px[at] : 0xDEADBEEFu;
  }

 private:
  std::vector<SequenceGameCode> code_;
  std::vector<CompiledFunctionEntry> table_;
  kvtest::TempDir dir_;
  std::string path_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<kvtest::RunnerHarness> harness_;
};

}  // namespace seqgame
