// Writes the animation-curve (ACRV) and sequence (SEQN) chunks, and a sequence record for
// a sprite's own sequence.
//
//   gamedata::WriteAnimCurves(w, {{.name = "ac_ease", .channels = {{.points = {{0, 0}, {1,
//   1}}}}}}); gamedata::WriteSequences(w, {{.name = "seq_intro", .length = 60,
//                                 .tracks = {{.type = "GraphicTrack", .name = "spr"}}}});
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gamedata/chunk_buffer.h"

namespace gamedata {

class GameDataWriter;

struct CurvePointSpec {
  float x = 0, y = 0;
  float inX = 0, inY = 0, outX = 0, outY = 0;
};

struct CurveChannelSpec {
  std::string name = {};  // empty: no name (offset 0)
  int32_t type = 0;
  uint32_t iterations = 16;
  std::vector<CurvePointSpec> points = {};
};

struct AnimCurveSpec {
  bool present = true;  // false: offset 0 in the chunk's list
  std::string name = {};
  std::vector<CurveChannelSpec> channels = {};
};

// One word of a key's record after its channel number: a plain word or a text offset.
struct SequenceWord {
  uint32_t value = 0;
  std::string text = {};
  bool isText = false;
  bool textNone = false;  // a text word holding offset 0
};
inline SequenceWord Word(uint32_t v) {
  return SequenceWord{v};
}
inline SequenceWord Word(int32_t v) {
  return SequenceWord{uint32_t(v)};
}
SequenceWord Word(float v);
inline SequenceWord TextWord(std::string text) {
  return SequenceWord{0, std::move(text), true};
}
inline SequenceWord NoText() {
  return SequenceWord{0, {}, true, true};
}

struct SequenceKeySpec {
  int32_t channel = 0;
  std::vector<SequenceWord> words = {};
  // Real and colour keys whose embedded-curve word is set: the curve record that follows
  // (written without its name).
  std::vector<AnimCurveSpec> embedded = {};
};

struct SequenceKeyframeSpec {
  float frame = 0, length = 1;
  bool stretch = false, disabled = false;
  std::vector<SequenceKeySpec> keys = {};
};

struct SequenceTagSpec {
  int32_t type = 1;
  int32_t linkedTrackId = -1;  // type 0 only
};

struct OwnedCurveSpec {
  std::string typeName = "KVAnimCurve";  // any other text (or empty: offset 0) is one word
  AnimCurveSpec curve = {};
};

struct SequenceTrackSpec {
  // The class text after the two leading characters ("RealTrack", "GroupTrack", ...);
  // `typePrefix` gives those two. An empty type writes offset 0.
  std::string type = "GroupTrack";
  std::string typePrefix = "KV";
  std::string name = {};
  int32_t subType = 0, traits = 0;
  bool creationTrack = false;
  std::vector<SequenceTagSpec> tags = {};
  std::vector<OwnedCurveSpec> curves = {};
  std::vector<SequenceTrackSpec> tracks = {};
  // The keyframe part, written for the types that have one.
  int32_t interpolation = 0;
  std::vector<SequenceKeyframeSpec> keyframes = {};
};

struct SequenceEventFunctionSpec {
  int32_t event = -1;
  std::string name = {};  // empty: offset 0
};

struct SequenceSpec {
  bool present = true;
  std::string name = {};
  int32_t loopmode = 0;
  float playbackSpeed = 30;
  int32_t playbackSpeedType = 0;
  float length = 60;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1;
  std::vector<SequenceKeyframeSpec> messageKeyframes = {};
  std::vector<SequenceTrackSpec> tracks = {};
  std::vector<SequenceEventFunctionSpec> eventFunctions = {};
  std::vector<SequenceKeyframeSpec> momentKeyframes = {};
};

// Key record helpers: the words of each key kind after the channel number.
SequenceKeySpec MessageKey(int32_t channel, const std::vector<std::string>& events);
SequenceKeySpec MomentKey(int32_t channel, const std::string& function);
SequenceKeySpec IntKey(int32_t channel, int32_t value);  // graphic, sequence, frames, ...
SequenceKeySpec RealKey(int32_t channel, float value, int32_t curveId = -1);

void WriteAnimCurves(GameDataWriter& w, const std::vector<AnimCurveSpec>& curves);
void WriteSequences(GameDataWriter& w, const std::vector<SequenceSpec>& sequences);
// One sequence record written at the end of a buffer.
void WriteSequenceRecord(ChunkBuffer& b, const SequenceSpec& sequence);
// What a sprite description writes as its own sequence (the unread word, then the record).
std::function<void(ChunkBuffer&)> SpriteSequenceWriter(SequenceSpec sequence);

}  // namespace gamedata
