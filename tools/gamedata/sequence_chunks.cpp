// The animation-curve and sequence chunk writers.
#include "gamedata/sequence_chunks.h"

#include <cstring>

#include "gamedata/game_data_writer.h"

namespace gamedata {

// Copies the bits instead of converting the number, so Word(1.0f) holds 0x3F800000 while Word(1)
// holds 1. The argument's type alone picks the overload, so a real value must be passed as a
// float.
SequenceWord Word(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return SequenceWord{bits};
}

// The count word comes first, then one text word per event; with no events the key is the single
// word 0.
SequenceKeySpec MessageKey(int32_t channel, const std::vector<std::string>& events) {
  SequenceKeySpec k{channel};
  k.words.push_back(Word(int32_t(events.size())));
  for (const std::string& e : events) k.words.push_back(TextWord(e));
  return k;
}

SequenceKeySpec MomentKey(int32_t channel, const std::string& function) {
  return SequenceKeySpec{channel, {Word(0u), TextWord(function)}};
}

SequenceKeySpec IntKey(int32_t channel, int32_t value) {
  return SequenceKeySpec{channel, {Word(value)}};
}

// The middle word 0 says that no embedded curve follows, which matches the `embedded` list left
// empty. A caller that adds a curve there must set this word too. The default curveId of -1 is
// stored as 0xFFFFFFFF.
SequenceKeySpec RealKey(int32_t channel, float value, int32_t curveId) {
  return SequenceKeySpec{channel, {Word(value), Word(0u), Word(curveId)}};
}

namespace {

void SequenceText(ChunkBuffer& b, const std::string& text) {
  b.String(text, true);
}

void CurveChannels(ChunkBuffer& b, const AnimCurveSpec& c) {
  b.I32(int32_t(c.channels.size()));
  for (const CurveChannelSpec& ch : c.channels) {
    SequenceText(b, ch.name);
    b.I32(ch.type);
    b.U32(ch.iterations);
    b.I32(int32_t(ch.points.size()));
    for (const CurvePointSpec& p : ch.points)
      for (float v : {p.x, p.y, p.inX, p.inY, p.outX, p.outY}) b.F32(v);
  }
}

// Has the same layout as a curve in ACRV, except that no name is written before the unread word.
void EmbeddedCurve(ChunkBuffer& b, const AnimCurveSpec& c) {
  b.U32(0);  // not read
  CurveChannels(b, c);
}

void Keyframes(ChunkBuffer& b, const std::vector<SequenceKeyframeSpec>& keyframes) {
  b.I32(int32_t(keyframes.size()));
  for (const SequenceKeyframeSpec& k : keyframes) {
    b.F32(k.frame);
    b.F32(k.length);
    b.U32(k.stretch);
    b.U32(k.disabled);
    b.I32(int32_t(k.keys.size()));
    for (const SequenceKeySpec& key : k.keys) {
      b.I32(key.channel);
      for (const SequenceWord& w : key.words) {
        // Must be tested before the plain text case, or the empty text would be written as a
        // string instead of offset 0.
        if (w.isText && w.textNone) {
          b.U32(0);
        } else if (w.isText) {
          b.String(w.text);
        } else {
          b.U32(w.value);
        }
      }
      // No count is written for these curves, so the key's own words have to announce them.
      for (const AnimCurveSpec& c : key.embedded) EmbeddedCurve(b, c);
    }
  }
}

// Takes the type without its prefix. Any type not listed here, even an empty one, gets a keyframe
// part.
bool SequenceTrackHasKeyframes(const std::string& type) {
  return type != "GroupTrack" && type != "ClipMaskTrack" && type != "ClipMask_Mask" &&
         type != "ClipMask_Subject";
}

void Track(ChunkBuffer& b, const SequenceTrackSpec& t) {
  // An empty type needs its own case, since joining it to the prefix would write the text "KV"
  // instead of offset 0.
  if (t.type.empty()) {
    b.U32(0);
  } else {
    b.String(t.typePrefix + t.type);
  }
  SequenceText(b, t.name);
  b.I32(t.subType);
  b.I32(t.traits);
  b.U32(t.creationTrack);
  // All three counts stand together before the first tag, curve or nested track.
  b.I32(int32_t(t.tags.size()));
  b.I32(int32_t(t.curves.size()));
  b.I32(int32_t(t.tracks.size()));
  for (const SequenceTagSpec& tag : t.tags) {
    b.I32(tag.type);
    if (tag.type == 0) b.I32(tag.linkedTrackId);
  }
  for (const OwnedCurveSpec& c : t.curves) {
    SequenceText(b, c.typeName);
    if (c.typeName == "KVAnimCurve") EmbeddedCurve(b, c.curve);
  }
  // Nested tracks are written whole, with their own keyframes, before this track's keyframe part.
  for (const SequenceTrackSpec& sub : t.tracks) Track(b, sub);
  if (!SequenceTrackHasKeyframes(t.type)) return;
  b.Align(4);
  if (t.type == "RealTrack" || t.type == "ColourTrack") b.I32(t.interpolation);
  Keyframes(b, t.keyframes);
}

// Writes the offset list in a first pass and the records in a second. With three items of which
// the second is absent, the list is 0, 3, offset, 0, offset, and two records follow. An absent
// item keeps its index but has no record; its label stays -1, which the second pass skips.
template <typename T, typename F>
void SequenceOffsetTable(ChunkBuffer& b, const std::vector<T>& items, F&& record) {
  std::vector<Label> labels(items.size(), -1);
  b.U32(0);  // not read
  b.U32(uint32_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].present) {
      b.U32(0);
      continue;
    }
    labels[i] = b.NewLabel();
    b.Ref(labels[i]);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (labels[i] < 0) continue;
    b.Bind(labels[i]);
    record(b, items[i]);
  }
}

}  // namespace

// Adds no padding at the end; the callers align after it.
void WriteSequenceRecord(ChunkBuffer& b, const SequenceSpec& s) {
  SequenceText(b, s.name);
  b.I32(s.loopmode);
  b.F32(s.playbackSpeed);
  b.I32(s.playbackSpeedType);
  b.F32(s.length);
  b.I32(s.xorigin);
  b.I32(s.yorigin);
  b.F32(s.volume);
  Keyframes(b, s.messageKeyframes);
  b.I32(int32_t(s.tracks.size()));
  for (const SequenceTrackSpec& t : s.tracks) Track(b, t);
  b.I32(int32_t(s.eventFunctions.size()));
  for (const SequenceEventFunctionSpec& f : s.eventFunctions) {
    b.I32(f.event);
    SequenceText(b, f.name);
  }
  Keyframes(b, s.momentKeyframes);
}

void WriteAnimCurves(GameDataWriter& w, const std::vector<AnimCurveSpec>& curves) {
  w.AddChunk("ACRV", [curves](ChunkBuffer& b) {
    SequenceOffsetTable(b, curves, [](ChunkBuffer& b, const AnimCurveSpec& c) {
      SequenceText(b, c.name);
      b.U32(0);  // not read
      CurveChannels(b, c);
    });
  });
}

void WriteSequences(GameDataWriter& w, const std::vector<SequenceSpec>& sequences) {
  // The callback holds its own copy of the sequences, so it does not depend on the caller's
  // vector.
  w.AddChunk("SEQN", [sequences](ChunkBuffer& b) {
    SequenceOffsetTable(b, sequences, [](ChunkBuffer& b, const SequenceSpec& s) {
      WriteSequenceRecord(b, s);
      b.Align(4);
    });
  });
}

std::function<void(ChunkBuffer&)> SpriteSequenceWriter(SequenceSpec sequence) {
  return [sequence](ChunkBuffer& b) {
    b.U32(0);  // not read
    WriteSequenceRecord(b, sequence);
    b.Align(4);
  };
}

}  // namespace gamedata
