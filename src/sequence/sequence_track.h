// Sequence tracks: the base track with its lists, tags, links and owned curves, the track
// classes of every type, the parameter tracks and their evaluation cache.
#pragma once
#include <cstdint>

#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_object.h"

class CAnimCurve;

// The track types (`type`); 12 is not used.
enum SequenceTrackType : int32_t {
  kTrackTypeBase = 0,
  kTrackTypeGraphic = 1,
  kTrackTypeAudio = 2,
  kTrackTypeReal = 3,
  kTrackTypeColor = 4,
  kTrackTypeBool = 5,
  kTrackTypeString = 6,
  kTrackTypeSequence = 7,
  kTrackTypeClipMask = 8,
  kTrackTypeClipMaskMask = 9,
  kTrackTypeClipMaskSubject = 10,
  kTrackTypeGroup = 11,
  kTrackTypeSpriteFrames = 13,
  kTrackTypeInstance = 14,
};

// Tag types: a track holds at most one tag of each.
enum TrackTagType : int32_t {
  kTrackTagLink = 0,
  kTrackTagInvisible = 1,
  kTrackTagDisable = 2,
};

// Plain (not collectable) objects owned by the track that holds them.
class TrackTag {
 public:
  explicit TrackTag(int32_t tagType) : type(tagType) {}
  virtual ~TrackTag() = default;
  int32_t type;
};

// Makes the track use the keyframes of another track, named by its track id; the track
// is looked up when first needed and cached.
class TagLink : public TrackTag {
 public:
  explicit TagLink(int32_t trackId = -1) : TrackTag(kTrackTagLink), linkedTrackId(trackId) {}
  int32_t linkedTrackId;
  CSequenceBaseTrack* linkedTrack = nullptr;
};

class TagInvisible : public TrackTag {
 public:
  TagInvisible() : TrackTag(kTrackTagInvisible) {}
};

class TagDisable : public TrackTag {
 public:
  TagDisable() : TrackTag(kTrackTagDisable) {}
};

using TrackTagMap = CHashMap<int32_t, TrackTag*>;

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  // Takes the next track id and enters the track in the track-id map.
  CSequenceBaseTrack();
  ~CSequenceBaseTrack() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Free(bool keepMap) override;
  void PreFree() override;

  // Applies the class's script prototype again.
  virtual void SetupPrototype();
  // The address of the keyframe-store field (so a caller can replace the store), or null
  // for a track type without a store.
  virtual IKeyframeStore** GetKeyframeStoreRef();
  virtual IKeyframeStore* GetKeyframeStore();

  // The track named by the link tag, resolved through the track-id map and cached; null
  // when not linked or when no track has the id (yet).
  CSequenceBaseTrack* GetLinkedTrack();
  // The last track of the link chain: this track when not linked. A chain that comes back
  // to a track already visited stops at the track before the repeat.
  CSequenceBaseTrack* FollowLinks();
  IKeyframeStore* GetKeyframeStoreFollowingLinks();
  // The value of the parameter track at the end of the link chain; false when that track
  // is no parameter track or has no value.
  bool GetValueFollowingLinks(int32_t channel, float frame, float sequenceLength, float* out);
  bool IsEnabled() const { return !HasDisableTag(); }
  int32_t GetKeyframeCount();
  // The first owned curve with that id, or null.
  CAnimCurve* FindOwnedCurve(int32_t curveId);
  void AddOwnedCurve(CAnimCurve* curve);

  // Puts a track at the head of this track's sub-track list.
  void AddSubTrack(CSequenceBaseTrack* track);
  // Takes the track out of the track-id map and its owned curves out of the curve table
  // at once (a load that failed withdraws what it made; the collector frees it later).
  void Withdraw() { Release(); }

  // Tags: setting one replaces (and destroys) the tag of the same type.
  void SetTag(TrackTag* tag);
  TrackTag* GetTag(int32_t tagType) const;
  void RemoveTag(int32_t tagType);
  bool IsVisible() const { return GetTag(kTrackTagInvisible) == nullptr; }
  bool HasDisableTag() const { return GetTag(kTrackTagDisable) != nullptr; }
  // Add or remove the invisible (disable) tag; a track that already is in the asked state
  // is left alone, so the tag map is made only by a real change.
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  // The sub-type the current name selects (a built-in parameter id), 0 for no match.
  void SetSubTypeFromName();
  // True when `target` is this track or is reached from it through sub-tracks or the
  // mask and subject tracks of clip masks.
  bool Reaches(const CSequenceBaseTrack* target) const;

  int32_t trackId;
  int32_t type = kTrackTypeBase;
  char* name = nullptr;  // owned, from the memory manager
  int32_t subType = 0;
  int32_t traits = 0;
  bool isCreationTrack = false;
  int32_t ownedCurveCount = 0;
  int32_t ownedCurveCapacity = 0;
  CAnimCurve** ownedCurves = nullptr;
  CSequenceBaseTrack* parentTrack = nullptr;
  CSequenceBaseTrack* firstSubTrack = nullptr;
  CSequenceBaseTrack* lastSubTrack = nullptr;
  TrackTagMap* tags = nullptr;
  CSequenceBaseTrack* nextTrack = nullptr;
  CSequenceBaseTrack* prevTrack = nullptr;

 private:
  // The clean-up both free paths share: owned curves leave the curve table, the track
  // leaves the track-id map.
  void Release();
};

// Puts `track` at the head of the list from *first to *last.
void SequenceTrackList_AddHead(CSequenceBaseTrack** first, CSequenceBaseTrack** last,
                               CSequenceBaseTrack* track);

// The next track id (never reused).
extern int32_t NextTrackId;

// A track with a keyframe store of key class K, made empty with the track.
template <typename K, typename Base = CSequenceBaseTrack>
class CSequenceKeyedTrack : public Base {
 public:
  explicit CSequenceKeyedTrack(int32_t trackType) {
    this->type = trackType;
    keyframeStore = new CKeyFrameStore<K>();
    GC_WriteBarrier(this, keyframeStore);
  }
  IKeyframeStore** GetKeyframeStoreRef() override { return &keyframeStore; }
  IKeyframeStore* GetKeyframeStore() override { return keyframeStore; }
  // The store as its own class; null when replaced by a store of another class.
  CKeyFrameStore<K>* Store() const { return static_cast<CKeyFrameStore<K>*>(keyframeStore); }

  IKeyframeStore* keyframeStore = nullptr;
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey> {
 public:
  CSequenceGraphicTrack() : CSequenceKeyedTrack(kTrackTypeGraphic) {}
};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {
 public:
  CSequenceAudioTrack() : CSequenceKeyedTrack(kTrackTypeAudio) {}
};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey> {
 public:
  CSequenceBoolTrack() : CSequenceKeyedTrack(kTrackTypeBool) {}
};
class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey> {
 public:
  CSequenceStringTrack() : CSequenceKeyedTrack(kTrackTypeString) {}
};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey> {
 public:
  CSequenceSequenceTrack() : CSequenceKeyedTrack(kTrackTypeSequence) {}
};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey> {
 public:
  CSequenceSpriteFramesTrack() : CSequenceKeyedTrack(kTrackTypeSpriteFrames) {}
  // The image index at a frame, running between the keyframes' images; -1 for none.
  float EvaluateImageIndex(float frame);
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey> {
 public:
  CSequenceInstanceTrack() : CSequenceKeyedTrack(kTrackTypeInstance) {}
};

class CSequenceGroupTrack : public CSequenceBaseTrack {
 public:
  CSequenceGroupTrack() { type = kTrackTypeGroup; }
};
class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_MaskTrack() { type = kTrackTypeClipMaskMask; }
};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMask_SubjectTrack() { type = kTrackTypeClipMaskSubject; }
};

class CSequenceClipMaskTrack : public CSequenceBaseTrack {
 public:
  CSequenceClipMaskTrack();
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void SetupPrototype() override;

  CSequenceBaseTrack* maskTrack = nullptr;
  CSequenceBaseTrack* subjectTrack = nullptr;
};

// One (x, y) point of a parameter track's channel: x a frame, y a value.
struct SequencePoint {
  float x;
  float y;
};

// A parameter track's points per channel, built from its keyframes on demand. A channel
// entry made by growing the table and not yet built has a point count of -1.
struct SequenceEvalCache {
  int32_t channelCount = 0;
  int32_t* pointCounts = nullptr;
  int32_t* capacities = nullptr;
  SequencePoint** points = nullptr;
};

class CSequenceParameterTrack : public CSequenceBaseTrack {
 public:
  ~CSequenceParameterTrack() override;

  // The value at a frame: a real track's channel value, or a colour track's packed colour
  // (the channel is then ignored). False when there is none.
  virtual bool GetValue(int32_t channel, float frame, float sequenceLength, float* out) = 0;
  virtual void BuildChannelPoints(int32_t channel, float sequenceLength) = 0;
  virtual bool KeyframesChangedSince(int32_t serial) = 0;
  virtual int32_t GetKeyframesChangeSerial() = 0;

  // The channel's value at a frame from its points, rebuilt first when the keyframes
  // changed; false (out untouched) when the channel has no points.
  bool EvaluateChannel(int32_t channel, float frame, float sequenceLength, float* out);
  // Grows the channel table to reach the channel (new entries not built: count -1).
  void EnsureEvalChannel(int32_t channel);
  // Appends a point to a channel, growing the channel table to reach it; a full channel
  // doubles its capacity (0 becomes 1).
  void AppendEvalPoint(int32_t channel, float x, float y);
  // Empties one channel (its storage is kept for the rebuild).
  void ClearEvalChannel(int32_t channel);

  int32_t interpolation = 0;
  SequenceEvalCache evalCache;
};

// The parameter operations both parameter classes share, over their own store.
template <typename K>
class CSequenceParameterTrackOf : public CSequenceKeyedTrack<K, CSequenceParameterTrack> {
 public:
  using CSequenceKeyedTrack<K, CSequenceParameterTrack>::CSequenceKeyedTrack;
  bool KeyframesChangedSince(int32_t serial) override {
    return this->keyframeStore && this->keyframeStore->IsChangedSince(serial);
  }
  int32_t GetKeyframesChangeSerial() override {
    return this->keyframeStore ? this->keyframeStore->changeSerial : -1;
  }
};

class CSequenceRealTrack : public CSequenceParameterTrackOf<CRealTrackKey> {
 public:
  CSequenceRealTrack();
  void SetupPrototype() override;
  bool GetValue(int32_t channel, float frame, float sequenceLength, float* out) override;
  void BuildChannelPoints(int32_t channel, float sequenceLength) override;
};

class CSequenceColorTrack : public CSequenceParameterTrackOf<CColorTrackKey> {
 public:
  CSequenceColorTrack();
  void SetupPrototype() override;
  bool GetValue(int32_t channel, float frame, float sequenceLength, float* out) override;
  void BuildChannelPoints(int32_t channel, float sequenceLength) override;
};

// A colour channel (0 alpha, 1 red, 2 green, 3 blue) of a packed colour, as byte / 255.
float ColourTrackKey_GetChannel(uint32_t colour, int32_t channel);

// The keyframes a track of a playing sequence crossed in one step, as two ranges.
bool Track_FindCrossedKeyframes(float frame, float previousHead, float direction, float speedFactor,
                                CSequenceBaseTrack* track, CSequence* sequence, int32_t starts[2],
                                int32_t ends[2]);

// A new track of a type (0 to 14); null for a type that has no class (12, or out of range).
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);
