// The base of every sequence object (its change serials and free paths), and the sequence,
// the sequence instance with its state maps, and the evaluation node.
#pragma once
#include <cstdint>

#include "core/hash_map.h"
#include "vm/object_base.h"

class CSequenceBaseTrack;
class CMessageEventKey;
class CMomentEventKey;
template <typename K>
class CKeyFrameStore;

// The object kinds the sequence classes leave in `objectKind`.
enum SequenceObjectKind : int32_t {
  kSequenceKindBase = 0,
  kSequenceKindSequence = 8,
  kSequenceKindInstance = 9,
  kSequenceKindTrack = 10,
  kSequenceKindAnimCurve = 11,
  kSequenceKindCurveChannel = 12,
  kSequenceKindCurvePoint = 13,
  kSequenceKindKeyframeStore = 14,
  kSequenceKindKeyframe = 15,
  kSequenceKindKeyframeData = 16,
  kSequenceKindEvalNode = 18,
};

// The serial of the latest change anywhere in the sequence system; starts at 1 and only grows.
extern int32_t SequenceChangeSerial;

class CSequenceBaseClass : public VXObjectBase {
 public:
  // Registers the object with the collector and stamps both serials with the current
  // serial, which then advances.
  CSequenceBaseClass();
  ~CSequenceBaseClass() override = default;

  // The collector's two ways of reclaiming: on the main thread at once, or on its own
  // thread after the pre-free of the sweep. Both release the values and destroy.
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCDeferredList* deferred) override;

  // Brings changeSerial up to date with the children; called through IsChangedSince.
  virtual void Refresh();
  // Refreshes once per serial step, then answers whether the object changed after `serial`.
  virtual bool IsChangedSince(int32_t serial);
  // Stamps the object as changed now.
  virtual void MarkChanged();

  int32_t changeSerial;
  int32_t refreshSerial;
};

// A counted copy of the evaluation path (the objects on SequenceEvalStack, outermost
// first); the key of an instance's audio and game-instance states.
struct TrackPath {
  int32_t count = 0;
  VXObjectBase** items = nullptr;
};
void TrackPath_Free(TrackPath* path);

// Two paths are equal when they hold the same objects in the same order.
struct TrackPathKey {
  static uint32_t Hash(const TrackPath* path);
  static bool Equal(const TrackPath* a, const TrackPath* b);
};

struct SequenceAudioState {
  int32_t voice = -1;
  float playDirection = 1.0f;
  int32_t emitter = -1;
};

class CInstanceTrackKey;
struct SequenceInstanceState {
  CInstanceTrackKey* key = nullptr;  // the instance-track key the record belongs to
  int32_t overrideObject = -1;       // created in place of the key's object; -1 none
  int32_t instanceId = -1;
  int32_t owned = 0;  // the sequence made the game instance and destroys it
};

using SequenceAudioStateMap = CHashMap<TrackPath*, SequenceAudioState, TrackPathKey>;
using SequenceInstanceStateMap = CHashMap<TrackPath*, SequenceInstanceState, TrackPathKey>;

// The event kinds of a sequence's event functions, in the order of their member names.
enum SequenceEventKind : int32_t {
  kSequenceEventCreate = 0,
  kSequenceEventDestroy = 1,
  kSequenceEventCleanUp = 2,
  kSequenceEventStep = 3,
  kSequenceEventStepBegin = 4,
  kSequenceEventStepEnd = 5,
  kSequenceEventAsyncSystem = 6,
  kSequenceEventKindCount = 7,
};
extern const char* const kSequenceEventMemberNames[kSequenceEventKindCount];

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  ~CSequence() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;

  // Puts the track at the head of the top-level list.
  void AddTrack(CSequenceBaseTrack* track);

  int32_t id = 0;
  char* name = nullptr;  // owned, from the memory manager
  int32_t loopmode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 0.0f;
  float xorigin = 0.0f, yorigin = 0.0f;
  float volume = 1.0f;
  bool fromGameData = false;
  CKeyFrameStore<CMessageEventKey>* messageEventKeyframes = nullptr;
  CKeyFrameStore<CMomentEventKey>* momentKeyframes = nullptr;
  CSequenceBaseTrack* firstTrack = nullptr;
  CSequenceBaseTrack* lastTrack = nullptr;
  int32_t eventFunctionCount = 0;
  CHashMap<int32_t, int32_t> eventFunctions{128};
};

class TrackEvalNode;

class CSequenceInstance : public CSequenceBaseClass {
 public:
  CSequenceInstance();
  ~CSequenceInstance() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  // Stops the instance's voices and lets its emitters go, frees its state records, then
  // detaches the weak references to it.
  void PreFree() override;

  int32_t id = -1;
  TrackEvalNode* firstEvalNode = nullptr;
  int32_t sequenceId = -1;
  float headPosition = 0.0f;
  float lastHeadPosition = 0.0f;
  float headDirection = 1.0f;
  float speedScale = 1.0f;
  float volume = 1.0f;
  bool paused = false, finished = false;
  bool started = false, wrapped = false;
  int32_t elementID = -1;
  SequenceAudioStateMap audioStates{8};
  SequenceInstanceStateMap instanceStates{8};
};

// What a node shows besides its transform: a sprite index; an emitter and a sound; a game
// instance id; or a nested sequence and its id.
struct TrackEvalAssetValue {
  union {
    int32_t index;
    VXObjectBase* sequence;
  };
  int32_t second;
};

// Bits of TrackEvalNode::explicitValues.
enum : uint8_t {
  kEvalExplicitXOrigin = 1,
  kEvalExplicitYOrigin = 2,
  kEvalExplicitImageSpeed = 4,
  kEvalExplicitImageIndex = 8,
  kEvalExplicitWidth = 16,
  kEvalExplicitHeight = 32,
};

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;

  CSequenceBaseTrack* track = nullptr;
  // Filled by every evaluation before it is read; zeroed here so that nothing reads garbage.
  float matrix[16] = {};
  float lastEvalFrame = -1.0f;
  uint8_t explicitValues = 0;
  int32_t creationMask = 0;
  int32_t parameterMask = 0;
  float posx = 0.0f, posy = 0.0f, rotation = 0.0f;
  float scalex = 1.0f, scaley = 1.0f;
  float colormultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float coloradd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float xorigin = 0.0f, yorigin = 0.0f;
  float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
  float width = 0.0f, height = 0.0f;
  float imageindex = 0.0f, imagespeed = 1.0f;
  TrackEvalAssetValue assetValue;  // zeroed by the constructor
  TrackEvalNode* nextNode = nullptr;
  TrackEvalNode* parentNode = nullptr;
  TrackEvalNode* firstChildNode = nullptr;
};
