// The readers of the game data's animation-curve (ACRV) and sequence (SEQN) chunks, of the
// curve records embedded in sequence data, and of a sprite's own sequence. Every offset,
// count and text goes through one bounded cursor over the image: damage fails the load,
// names the sequence or curve, and leaves nothing half-read in the tables.
#pragma once
#include <cstdint>

struct GameImage;
class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;

// A read position in the image. A read that would leave the image, or a count larger
// than the bytes left could hold, stops the cursor: every later read gives 0 and `fault`
// says what was wrong first.
struct SequenceCursor {
  const GameImage* image = nullptr;
  uint32_t position = 0;
  const char* fault = nullptr;

  bool ok() const { return fault == nullptr; }
  void Fail(const char* what) {
    if (!fault) fault = what;
  }
  uint32_t U32();
  int32_t I32() { return int32_t(U32()); }
  float F32();
  // A text offset read and followed: null for 0, or for damage.
  const char* Text();
  // A count whose records take at least `minimumSize` bytes each; a negative count is 0.
  int32_t Count(uint32_t minimumSize);
  // On to the next multiple of 4 from the start of the image.
  void Align4();
};

// Reads a curve record embedded in sequence data (a word not read, the channel count,
// the channels). With `registered` the curve takes the first free id of the curve table;
// otherwise it stands alone with id -1. Null when the cursor stops (the curve is then out
// of the table again).
CAnimCurve* AnimCurve_ReadEmbedded(SequenceCursor& cursor, bool registered);

bool AnimCurve_Load(uint8_t* data, uint32_t length, const GameImage& image);
bool Sequence_Load(uint8_t* data, uint32_t length, const GameImage& image);

// Fills a sequence from the record at `record` of the image. False (with the cursor's
// fault in *fault) when the record is damaged; the sequence then holds what was read.
bool Sequence_ReadRecord(CSequence* sequence, uint32_t record, const GameImage& image,
                         const char** fault);
// One track record at the cursor with everything nested in it; null when damaged.
CSequenceBaseTrack* SequenceTrack_ReadRecord(SequenceCursor& cursor);

// A sprite record's sequence (a word not read, then a sequence record) as a rooted
// sequence outside the table, its origin truncated into *x and *y. Null, with what was
// wrong in *fault, when damaged.
CSequence* Sequence_ReadSpriteSequence(uint32_t offset, const GameImage& image, const char** fault,
                                       int32_t* x, int32_t* y);
void Sequence_ReleaseSpriteSequence(CSequence* sequence);
// The keyframes of the frames track (type 13) of a sprite's sequence: 0 without one.
int32_t Sequence_SpriteFrameKeyCount(int32_t sprite);
void Sequence_SpriteFrameKey(int32_t sprite, int32_t index, float* start, float* length);
