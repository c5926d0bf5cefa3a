// The animation-curve and sequence chunks: curves with their channels and points, and
// sequences with their event keyframes, track trees, tags, owned curves, keyframes and
// event functions, read through one bounded cursor; a sprite's own sequence.
#include "sequence/sequence_chunks.h"

#include <cstring>
#include <vector>

#include "assets/asset_reader.h"
#include "assets/chunk_walker.h"
#include "assets/game_image.h"
#include "assets/sprite_table.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_sprites.h"
#include "sequence/sequence_track.h"
#include "sprite/sprite.h"
#include "vm/function_registry.h"
#include "vm/gc_hooks.h"

// ---- the cursor -------------------------------------------------------------------------

uint32_t SequenceCursor::U32() {
  // After a failure each read returns 0 and the position stays put. Callers can therefore read a
  // run of fields and test ok() once at the end, and the fault that is kept is the first one.
  if (!ok()) return 0;
  // The bounds test comes before the read, and a field that fails it does not move the cursor.
  if (!image->Has(position, 4)) {
    Fail("a field runs past the end of the file");
    return 0;
  }
  const uint32_t v = image->U32(position);
  position += 4;
  return v;
}

float SequenceCursor::F32() {
  const uint32_t bits = U32();
  float v;
  // The bits are copied, not converted: 0x3F800000 becomes 1.0. A failed read has bits 0 and so
  // gives 0.0.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

const char* SequenceCursor::Text() {
  // The record holds the offset of the text, not the text itself, so the cursor moves on by 4
  // bytes whatever the length of the string.
  const uint32_t offset = U32();
  if (!ok()) return nullptr;
  const char* text = nullptr;
  if (!image->String(offset, &text)) Fail("a text lies outside the file");
  return text;
}

int32_t SequenceCursor::Count(uint32_t minimumSize) {
  const int32_t n = I32();
  // A zero or negative count gives 0 without a fault, so the caller's loop just doesn't run.
  if (!ok() || n <= 0) return 0;
  const uint32_t left = position <= image->length ? image->length - position : 0;
  // minimumSize is the least one element can take in the file, which stops a damaged count before
  // anything is allocated for it. The product needs 64 bits: 0x10000000 elements of 16 bytes make
  // 2^32, which would wrap to 0 in 32 bits and pass.
  if (uint64_t(n) * minimumSize > left) {
    Fail("a count is larger than the file could hold");
    return 0;
  }
  return n;
}

void SequenceCursor::Align4() {
  // Rounds up to a multiple of 4, so 13 becomes 16 and 16 stays. The position is counted from the
  // start of the image, not from the start of the record.
  position = (position + 3u) & ~3u;
}

namespace {

char* SequenceChunk_Copy(const char* text) {
  return AssetName_Copy(text);
}

// What a load made that must leave the tables again when the load fails.
struct SequenceLoadLog {
  std::vector<CSequenceBaseTrack*> tracks;
  std::vector<CAnimCurve*> curves;
};
// Points at the log of the load in progress and is null otherwise. The record readers reach it as
// a global because tracks nest and embedded curves are read deep inside them. The log is a local
// of the loading function, so this must be null again before that function returns.
SequenceLoadLog* g_SequenceLoadLog = nullptr;

void SequenceLoad_Withdraw(SequenceLoadLog& log) {
  // Tracks and curves enter the log as soon as they are made, so half-read ones are withdrawn too.
  for (CSequenceBaseTrack* t : log.tracks) t->Withdraw();
  for (CAnimCurve* c : log.curves) g_AnimCurveManager.FreeCurve(c);
  // The lists are emptied so that a second call finds nothing left to withdraw.
  log.tracks.clear();
  log.curves.clear();
}

// ---- curves -----------------------------------------------------------------------------

// The channels of a curve record (count first), appended to the curve.
void AnimCurve_ReadChannels(SequenceCursor& c, CAnimCurve* curve) {
  // 16 bytes is a channel without points: name, type, iterations and the point count, 4 bytes
  // each.
  const int32_t channels = c.Count(16);
  curve->MarkChanged();
  for (int32_t i = 0; i < channels && c.ok(); ++i) {
    auto* ch = new CAnimCurveChannel();
    ch->name = SequenceChunk_Copy(c.Text());
    ch->type = c.I32();
    ch->iterations = int32_t(c.U32());
    // A point is six floats, 24 bytes. With 100 bytes left in the file a count of 4 passes and a
    // count of 5 is a fault.
    const int32_t points = c.Count(24);
    ch->MarkChanged();
    for (int32_t p = 0; p < points && c.ok(); ++p) {
      auto* pt = new CCurvePoint();
      pt->posx = c.F32();
      pt->value = c.F32();
      pt->inHandleX = c.F32();
      pt->inHandleY = c.F32();
      pt->outHandleX = c.F32();
      pt->outHandleY = c.F32();
      pt->MarkChanged();
      ch->AddPoint(pt);
    }
    // The channel is added even if reading its points failed. The callers test the cursor
    // afterwards and give up the curve as a whole.
    curve->AddChannel(ch);
  }
}

}  // namespace

CAnimCurve* AnimCurve_ReadEmbedded(SequenceCursor& c, bool registered) {
  c.U32();  // not read
  if (!c.ok()) return nullptr;
  // A registered curve takes a slot in the manager's table, as the curves owned by tracks do. An
  // unregistered one belongs to the key that embeds it and can't be found by id.
  CAnimCurve* curve = registered ? g_AnimCurveManager.NewCurve() : new CAnimCurve();
  if (!curve) {
    c.Fail("the curve table is full");
    return nullptr;
  }
  // Logged so that a failure later in the same load can take the curve out of the table again.
  if (registered && g_SequenceLoadLog) g_SequenceLoadLog->curves.push_back(curve);
  AnimCurve_ReadChannels(c, curve);
  if (!c.ok()) {
    if (registered) g_AnimCurveManager.FreeCurve(curve);
    return nullptr;
  }
  return curve;
}

bool AnimCurve_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  // Sequence keys name these curves by id, which must be their position in the chunk.
  if (g_AnimCurveManager.curves.count > 0) {
    GameData_ReportDamage("animation curves after sequences");
    return true;
  }
  std::vector<uint32_t> offsets;
  // A list that can't be read leaves the table empty, and the chunk still counts as handled.
  if (!AssetList_Read(ByteRange{data, length}, 4, &offsets)) return true;
  std::vector<CAnimCurve*> made;
  for (size_t i = 0; i < offsets.size(); ++i) {
    CAnimCurve* curve = g_AnimCurveManager.NewCurve();
    made.push_back(curve);
    // An offset of 0 stands for an empty curve. It still takes its slot, so the curves after it
    // keep the right ids.
    if (offsets[i] != 0) {
      SequenceCursor c{&image, offsets[i]};
      curve->name = SequenceChunk_Copy(c.Text());
      c.U32();  // not read
      AnimCurve_ReadChannels(c, curve);
      if (!c.ok()) {
        GameData_ReportDamage("animation curve %u (%s): %s", unsigned(i),
                              curve->name ? curve->name : "unnamed", c.fault);
        // One bad curve drops all of them. Leaving out just that one would shift the ids of the
        // curves behind it, and sequence keys would then refer to the wrong ones.
        for (CAnimCurve* m : made) g_AnimCurveManager.FreeCurve(m);
        return true;
      }
    } else {
      curve->MarkChanged();
    }
    // The id becomes the position in the chunk, whatever NewCurve gave it. The empty-table test at
    // the top makes sure that no other curve holds that id already.
    curve->id = int32_t(i);
    curve->fromGameData = true;
  }
  return true;
}

// ---- keyframes --------------------------------------------------------------------------

namespace {

struct SequenceKeyframeHeader {
  float frame, length;
  bool stretch, disabled;
  int32_t channels;
};

// The five header fields are the same for all key classes, 20 bytes in all. They must be read in
// file order, with the channel count last because the channel records follow it.
SequenceKeyframeHeader SequenceChunk_ReadHeader(SequenceCursor& c, uint32_t channelSize) {
  SequenceKeyframeHeader h;
  h.frame = c.F32();
  h.length = c.F32();
  h.stretch = c.U32() != 0;
  h.disabled = c.U32() != 0;
  h.channels = c.Count(channelSize);
  return h;
}

// The key fields after the channel number, one reader per key class.
void SequenceKey_Read(SequenceCursor& c, CGraphicTrackKey* k) {
  k->spriteIndex = c.I32();
}
void SequenceKey_Read(SequenceCursor& c, CAudioTrackKey* k) {
  k->soundIndex = c.I32();
  k->emitterIndex = c.I32();
  k->playbackMode = c.I32();
}
template <typename K>
void SequenceKey_ReadCurve(SequenceCursor& c, K* k) {
  // The id is in the record even when a curve is embedded, and the embedded curve comes right
  // after it. Both fields have to be read in either case to keep the cursor in step.
  k->hasEmbeddedCurve = c.U32() != 0 ? 1 : 0;
  k->curveId = c.I32();
  if (k->hasEmbeddedCurve && c.ok()) {
    k->embeddedCurve = AnimCurve_ReadEmbedded(c, false);
    // The key now refers to another collected object, and the barrier tells the collector about
    // that new reference.
    if (k->embeddedCurve) GC_WriteBarrier(k, k->embeddedCurve);
  }
}
void SequenceKey_Read(SequenceCursor& c, CRealTrackKey* k) {
  k->value = c.F32();
  SequenceKey_ReadCurve(c, k);
}
void SequenceKey_Read(SequenceCursor& c, CColorTrackKey* k) {
  k->colour = c.U32();
  SequenceKey_ReadCurve(c, k);
}
void SequenceKey_Read(SequenceCursor& c, CBoolTrackKey* k) {
  // Only the low byte decides: 1 reads as true, while 0x100 has a low byte of 0 and reads as
  // false.
  k->value = (c.U32() & 0xFFu) != 0;
}
void SequenceKey_Read(SequenceCursor& c, CStringTrackKey* k) {
  k->value = SequenceChunk_Copy(c.Text());
}
void SequenceKey_Read(SequenceCursor& c, CSequenceTrackKey* k) {
  k->sequenceId = c.I32();
}
void SequenceKey_Read(SequenceCursor& c, CSpriteFramesTrackKey* k) {
  k->imageIndex = c.I32();
}
void SequenceKey_Read(SequenceCursor& c, CInstanceTrackKey* k) {
  k->objectIndex = c.I32();
}
void SequenceKey_Read(SequenceCursor& c, CMessageEventKey* k) {
  const int32_t n = c.Count(4);
  // Without events the key keeps the values it was built with, and no list is allocated.
  if (n <= 0) return;
  k->events = static_cast<char**>(
      MemoryManager_Alloc(uint32_t(n) * sizeof(char*), __FILE__, __LINE__, true));
  // The count is the full one from the file even if a text fails part-way. The loop then stops
  // early, and the failed cursor makes the caller drop the key.
  k->eventCount = n;
  for (int32_t i = 0; i < n && c.ok(); ++i) {
    // A text offset of 0 is no text at all: its broadcast carries the number 0.
    k->events[i] = SequenceChunk_Copy(c.Text());
  }
}
void SequenceKey_Read(SequenceCursor& c, CMomentEventKey* k) {
  c.U32();  // not read
  k->eventName = SequenceChunk_Copy(c.Text());
}

// The smallest channel record of each key class, for the count checks.
template <typename K>
constexpr uint32_t kSequenceChannelSize = 8;
// Channel number plus three audio fields, 4 bytes each. These sizes must follow the
// SequenceKey_Read overloads: one set too large would reject good files near their end.
template <>
constexpr uint32_t kSequenceChannelSize<CAudioTrackKey> = 16;
// Channel number, value, embedded flag and curve id. An embedded curve adds more, but the check
// needs the smallest case.
template <>
constexpr uint32_t kSequenceChannelSize<CRealTrackKey> = 16;
template <>
constexpr uint32_t kSequenceChannelSize<CColorTrackKey> = 16;
// Channel number, the word that is skipped and the text offset.
template <>
constexpr uint32_t kSequenceChannelSize<CMomentEventKey> = 12;

// The keyframes (count first) into a store. Event keyframes are snapped to the end of
// the sequence and have no length.
template <typename K>
void SequenceChunk_ReadKeyframes(SequenceCursor& c, CKeyFrameStore<K>* store, bool events,
                                 float sequenceLength) {
  // 20 bytes is a keyframe header without channels.
  const int32_t count = c.Count(20);
  for (int32_t i = 0; i < count && c.ok(); ++i) {
    SequenceKeyframeHeader h = SequenceChunk_ReadHeader(c, kSequenceChannelSize<K>);
    auto* map = new KeyChannelMap<K>(1);
    for (int32_t k = 0; k < h.channels && c.ok(); ++k) {
      K* key = new K();
      key->channel = c.I32();
      SequenceKey_Read(c, key);
      map->Insert(key->channel, key);
    }
    if (!c.ok()) {
      // The map has not been handed to a store yet, so it is still owned here.
      delete map;
      return;
    }
    if (events) {
      // With a length of 60, a frame of 59.9999 becomes 60 and one of 59.9 stays as it is. Frames
      // at or past the end are not touched.
      if (sequenceLength > h.frame && h.frame > sequenceLength - 0.0002f) h.frame = sequenceLength;
      h.length = 0.0f;
    }
    // A keyframe at an occupied frame is dropped with its keys (the collector takes them).
    if (!store || !store->AddKeyframe(h.frame, h.length, h.stretch, h.disabled, map)) delete map;
  }
}

template <typename K>
void SequenceTrack_ReadKeyframesInto(CSequenceBaseTrack* track, SequenceCursor& c) {
  // Keyframe data starts at the next 4-byte boundary of the file, so this has to happen before the
  // count is read.
  c.Align4();
  // A linked track adds its keyframes to the store reached through the link. This works only
  // because the track's tags, the link among them, were read before its keyframes.
  IKeyframeStore* store =
      track->GetLinkedTrack() ? track->GetKeyframeStoreFollowingLinks() : track->GetKeyframeStore();
  // A link to a track of another class gives a store of other keys: they are read and
  // dropped rather than put among keys of the wrong class.
  SequenceChunk_ReadKeyframes(c, dynamic_cast<CKeyFrameStore<K>*>(store), false, 0.0f);
}

}  // namespace

void Track_ReadGraphicKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CGraphicTrackKey>(t, c);
}
void Track_ReadAudioKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CAudioTrackKey>(t, c);
}
void Track_ReadRealKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  c.Align4();
  // The interpolation mode sits between the alignment gap and the keyframe count, which is why
  // real and colour tracks don't use SequenceTrack_ReadKeyframesInto. The cast needs
  // SequenceTrack_Create to make a parameter track for both types.
  static_cast<CSequenceParameterTrack*>(t)->interpolation = c.I32();
  IKeyframeStore* store =
      t->GetLinkedTrack() ? t->GetKeyframeStoreFollowingLinks() : t->GetKeyframeStore();
  SequenceChunk_ReadKeyframes(c, dynamic_cast<CKeyFrameStore<CRealTrackKey>*>(store), false, 0.0f);
}
void Track_ReadColourKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  c.Align4();
  static_cast<CSequenceParameterTrack*>(t)->interpolation = c.I32();
  IKeyframeStore* store =
      t->GetLinkedTrack() ? t->GetKeyframeStoreFollowingLinks() : t->GetKeyframeStore();
  SequenceChunk_ReadKeyframes(c, dynamic_cast<CKeyFrameStore<CColorTrackKey>*>(store), false, 0.0f);
}
void Track_ReadBoolKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CBoolTrackKey>(t, c);
}
void Track_ReadStringKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CStringTrackKey>(t, c);
}
void Track_ReadSequenceKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CSequenceTrackKey>(t, c);
}
void Track_ReadSpriteFramesKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CSpriteFramesTrackKey>(t, c);
}
void Track_ReadInstanceKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
  SequenceTrack_ReadKeyframesInto<CInstanceTrackKey>(t, c);
}

// ---- tracks -----------------------------------------------------------------------------

namespace {

struct SequenceTrackTypeName {
  const char* name;
  int32_t type;
  // Null for track types that have no keyframe data in the file. For these the reader stops after
  // the sub-tracks and doesn't even align the cursor.
  void (*readKeyframes)(CSequenceBaseTrack*, SequenceCursor&);
};

const SequenceTrackTypeName kSequenceTrackTypes[] = {
    {"RealTrack", kTrackTypeReal, Track_ReadRealKeyframes},
    {"GraphicTrack", kTrackTypeGraphic, Track_ReadGraphicKeyframes},
    {"InstanceTrack", kTrackTypeInstance, Track_ReadInstanceKeyframes},
    {"ColourTrack", kTrackTypeColor, Track_ReadColourKeyframes},
    {"SpriteFramesTrack", kTrackTypeSpriteFrames, Track_ReadSpriteFramesKeyframes},
    {"SequenceTrack", kTrackTypeSequence, Track_ReadSequenceKeyframes},
    {"AudioTrack", kTrackTypeAudio, Track_ReadAudioKeyframes},
    {"GroupTrack", kTrackTypeGroup, nullptr},
    {"ClipMaskTrack", kTrackTypeClipMask, nullptr},
    {"ClipMask_Mask", kTrackTypeClipMaskMask, nullptr},
    {"ClipMask_Subject", kTrackTypeClipMaskSubject, nullptr},
    {"StringTrack", kTrackTypeString, Track_ReadStringKeyframes},
    {"BoolTrack", kTrackTypeBool, Track_ReadBoolKeyframes},
};

const SequenceTrackTypeName* SequenceChunk_TrackType(const char* text) {
  // The comparison below starts at the third character, so a shorter text must be turned away
  // first. The two skipped characters are not checked: "KVRealTrack" is compared as "RealTrack".
  if (!text || std::strlen(text) < 2) return nullptr;
  for (const SequenceTrackTypeName& row : kSequenceTrackTypes)
    if (std::strcmp(text + 2, row.name) == 0) return &row;
  return nullptr;
}

}  // namespace

CSequenceBaseTrack* SequenceTrack_ReadRecord(SequenceCursor& c) {
  const char* typeName = c.Text();
  if (!c.ok()) return nullptr;
  const SequenceTrackTypeName* kind = SequenceChunk_TrackType(typeName);
  if (!kind) {
    c.Fail("Unknown sequence track type");
    return nullptr;
  }
  CSequenceBaseTrack* track = SequenceTrack_Create(kind->type);
  // Logged before anything else is read, so a record that fails further down can still be
  // withdrawn through the log.
  if (g_SequenceLoadLog) g_SequenceLoadLog->tracks.push_back(track);
  track->name = SequenceChunk_Copy(c.Text());
  track->subType = c.I32();
  track->traits = c.I32();
  track->isCreationTrack = c.U32() != 0;
  const int32_t tags = c.Count(4);
  const int32_t curves = c.Count(4);
  // The least a sub-track can take is its own eight fixed fields: two text offsets, three numbers
  // and three counts, 32 bytes.
  const int32_t subTracks = c.Count(32);
  if (tags > 0 && c.ok() && !track->tags) track->tags = new TrackTagMap(8);
  for (int32_t i = 0; i < tags && c.ok(); ++i) {
    const int32_t type = c.I32();
    if (type == kTrackTagLink) {
      const int32_t linked = c.I32();
      // A link carries one more number, the id of the track it points to. The other two tags are
      // complete with their type alone.
      if (c.ok()) track->SetTag(new TagLink(linked));
    } else if (type == kTrackTagInvisible) {
      track->SetTag(new TagInvisible());
    } else if (type == kTrackTagDisable) {
      track->SetTag(new TagDisable());
    }
  }
  for (int32_t i = 0; i < curves && c.ok(); ++i) {
    const char* curveType = c.Text();
    // The whole type name is compared here, prefix included, unlike the track type names.
    if (!c.ok() || !curveType || std::strcmp(curveType, "KVAnimCurve") != 0) continue;
    if (CAnimCurve* curve = AnimCurve_ReadEmbedded(c, true)) track->AddOwnedCurve(curve);
  }
  for (int32_t i = 0; i < subTracks && c.ok(); ++i)
    if (CSequenceBaseTrack* sub = SequenceTrack_ReadRecord(c)) track->AddSubTrack(sub);
  // Keyframes come last in the record, after the tags that may redirect them and after all
  // sub-tracks.
  if (kind->readKeyframes && c.ok()) kind->readKeyframes(track, c);
  return c.ok() ? track : nullptr;
}

// ---- sequences --------------------------------------------------------------------------

namespace {

bool Sequence_ReadFields(CSequence* s, SequenceCursor& c) {
  s->name = SequenceChunk_Copy(c.Text());
  s->loopmode = c.I32();
  s->playbackSpeed = c.F32();
  s->playbackSpeedType = c.I32();
  // The length has to be known before the event keyframes, which are snapped to it.
  s->length = c.F32();
  s->xorigin = float(c.I32());
  s->yorigin = float(c.I32());
  s->volume = c.F32();
  SequenceChunk_ReadKeyframes(c, s->messageEventKeyframes, true, s->length);
  const int32_t tracks = c.Count(32);
  for (int32_t i = 0; i < tracks && c.ok(); ++i)
    if (CSequenceBaseTrack* t = SequenceTrack_ReadRecord(c)) s->AddTrack(t);
  // An entry is an event number and a function name, 8 bytes.
  const int32_t functions = c.Count(8);
  s->eventFunctionCount = 0;
  for (int32_t i = 0; i < functions && c.ok(); ++i) {
    const int32_t event = c.I32();
    const char* name = c.Text();
    if (!c.ok() || !name || !*name) continue;
    // Each named entry counts, including one whose event is -1 or whose function is not found and
    // which is therefore not inserted. The count can be higher than the number of entries in
    // eventFunctions.
    ++s->eventFunctionCount;
    int index = -1;
    if (event != -1 && Code_Function_Find(name, &index)) s->eventFunctions.Insert(event, index);
  }
  SequenceChunk_ReadKeyframes(c, s->momentKeyframes, true, s->length);
  return c.ok();
}

}  // namespace

bool Sequence_ReadRecord(CSequence* sequence, uint32_t record, const GameImage& image,
                         const char** fault) {
  if (fault) *fault = nullptr;
  // A record position of 0 means a sequence without data. It counts as success, and the sequence
  // keeps its initial values.
  if (!sequence || record == 0) return true;
  SequenceCursor c{&image, record};
  if (Sequence_ReadFields(sequence, c)) return true;
  if (fault) *fault = c.fault;
  return false;
}

bool Sequence_Load(uint8_t* data, uint32_t length, const GameImage& image) {
  std::vector<uint32_t> offsets;
  if (!AssetList_Read(ByteRange{data, length}, 4, &offsets)) return true;
  SequenceLoadLog log;
  // From here on the record readers log what they make. Both ways out of the loop clear the
  // pointer again, since log lives on this stack frame.
  g_SequenceLoadLog = &log;
  std::vector<CSequence*> made;
  for (size_t i = 0; i < offsets.size(); ++i) {
    CSequence* s = g_SequenceManager.NewSequence();
    made.push_back(s);
    const char* fault = nullptr;
    if (!Sequence_ReadRecord(s, offsets[i], image, &fault)) {
      GameData_ReportDamage("sequence %u (%s): %s", unsigned(i), s->name ? s->name : "unnamed",
                            fault);
      // Tracks and curves leave their tables first, then all sequences made so far are freed, the
      // good ones included. Ids are positions in the chunk, so a partial list would be of no use.
      SequenceLoad_Withdraw(log);
      for (CSequence* m : made) g_SequenceManager.FreeSequence(m);
      g_SequenceLoadLog = nullptr;
      return true;
    }
    // Keys and scripts name a loaded sequence by its position in the chunk. An entry with offset 0
    // takes its position as well.
    s->id = int32_t(i);
    s->fromGameData = true;
  }
  g_SequenceLoadLog = nullptr;
  return true;
}

// ---- sprite sequences -------------------------------------------------------------------

CSequence* Sequence_ReadSpriteSequence(uint32_t offset, const GameImage& image, const char** fault,
                                       int32_t* x, int32_t* y) {
  SequenceLoadLog log;
  g_SequenceLoadLog = &log;
  auto* s = new CSequence();
  // This sequence is not in the manager's table, so the root entry is what keeps the collector
  // from taking it. The caller has to end that with Sequence_ReleaseSpriteSequence.
  GC_AddRootObject(s);
  *fault = nullptr;
  // The record starts 4 bytes after the offset, so those bytes must exist before they are stepped
  // over. fault must not be null here, although Sequence_ReadRecord would accept that.
  const bool read = image.Has(offset, 4)
                        ? Sequence_ReadRecord(s, offset + 4, image, fault)
                        : (*fault = "a field runs past the end of the file", false);
  g_SequenceLoadLog = nullptr;
  if (!read) {
    SequenceLoad_Withdraw(log);
    // With the root entry gone the half-read sequence is left to the collector, so nothing is
    // deleted here.
    GC_RemoveRootObject(s);
    return nullptr;
  }
  if (x) *x = Double_SaturateInt32(s->xorigin);
  if (y) *y = Double_SaturateInt32(s->yorigin);
  return s;
}

void Sequence_ReleaseSpriteSequence(CSequence* sequence) {
  // Only the root entry is dropped. The sequence lives on for as long as something else the
  // collector can reach refers to it.
  if (sequence) GC_RemoveRootObject(sequence);
}

namespace {

IKeyframeStore* SequenceChunk_SpriteFrames(int32_t sprite) {
  CSprite* s = Sprite_Data(sprite);
  CSequenceSpriteFramesTrack* t =
      s ? Sequence_SpriteFramesTrack(static_cast<CSequence*>(s->sequence)) : nullptr;
  // The track's own store is used and links are not followed. The result is null if the sprite or
  // its frames track is missing.
  return t ? t->GetKeyframeStore() : nullptr;
}

}  // namespace

int32_t Sequence_SpriteFrameKeyCount(int32_t sprite) {
  IKeyframeStore* store = SequenceChunk_SpriteFrames(sprite);
  // A sprite without a frames track counts as having 0 keys, so a loop over the keys needs no
  // separate test.
  return store ? store->keyframeCount : 0;
}

void Sequence_SpriteFrameKey(int32_t sprite, int32_t index, float* start, float* length) {
  IKeyframeStore* store = SequenceChunk_SpriteFrames(sprite);
  // With a bad index or no store, start and length are left as they were, so callers should set
  // them beforehand. Either pointer may be null if that value isn't wanted.
  if (!store || index < 0 || index >= store->keyframeCount) return;
  if (start) *start = store->keyframes[index]->frame;
  if (length) *length = store->keyframes[index]->length;
}
