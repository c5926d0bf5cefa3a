// Keyframe data (the 11 key classes), keyframes with their channel maps, and keyframe
// stores: sorted keyframe arrays that refuse a second keyframe at an occupied frame.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/hash_map.h"
#include "sequence/sequence_object.h"
#include "vm/gc_hooks.h"

class CAnimCurve;

// Keyframe data: the key a keyframe holds on one channel.
class CTrackKeyBase : public CSequenceBaseClass {
 public:
  CTrackKeyBase();
  // Applies the key class's data prototype again.
  virtual void SetupPrototype();

  int32_t channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
 public:
  CGraphicTrackKey();
  int32_t spriteIndex = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
 public:
  CAudioTrackKey();
  int32_t soundIndex = -1;
  int32_t emitterIndex = -1;
  int32_t playbackMode = 0;
};

class CRealTrackKey : public CTrackKeyBase {
 public:
  CRealTrackKey();
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  float value = 0.0f;
  // Non-zero with an embedded curve present: that curve; otherwise the curve table's
  // curve named by curveId.
  int32_t hasEmbeddedCurve = 0;
  int32_t curveId = -1;
  CAnimCurve* embeddedCurve = nullptr;
};

class CColorTrackKey : public CTrackKeyBase {
 public:
  CColorTrackKey();
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  uint32_t colour = 0xFFFFFFFFu;  // red in the low byte, alpha in the high byte
  int32_t hasEmbeddedCurve = 0;
  int32_t curveId = -1;
  CAnimCurve* embeddedCurve = nullptr;
};

class CBoolTrackKey : public CTrackKeyBase {
 public:
  CBoolTrackKey();
  bool value = false;
};

class CStringTrackKey : public CTrackKeyBase {
 public:
  CStringTrackKey();
  ~CStringTrackKey() override;
  char* value = nullptr;  // owned, from the memory manager
};

class CSequenceTrackKey : public CTrackKeyBase {
 public:
  CSequenceTrackKey();
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  int32_t sequenceId = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
 public:
  CSpriteFramesTrackKey();
  int32_t imageIndex = 0;
};

class CInstanceTrackKey : public CTrackKeyBase {
 public:
  CInstanceTrackKey();
  int32_t objectIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
 public:
  CMessageEventKey();
  ~CMessageEventKey() override;
  int32_t eventCount = 0;
  char** events = nullptr;  // owned texts and array, from the memory manager
};

class CMomentEventKey : public CTrackKeyBase {
 public:
  // Also gives the key its script member "event", the number -1.
  CMomentEventKey();
  ~CMomentEventKey() override;
  char* eventName = nullptr;  // owned, from the memory manager
};

// The fields every keyframe class shares.
class CKeyframeBase : public CSequenceBaseClass {
 public:
  CKeyframeBase();

  // The channel map seen through the key base class (the script "channels" property).
  virtual int32_t ChannelCount() const = 0;
  // The keys of the occupied entries in slot order; `out` has room for ChannelCount().
  virtual void ChannelKeys(CTrackKeyBase** out) const = 0;
  // True when the key is of this keyframe's key class.
  virtual bool AcceptsKey(CTrackKeyBase* key) const = 0;
  // Empties the map at its current capacity and inserts the keys (all accepted) under
  // their own channels, a later key replacing an earlier one of the same channel.
  virtual void ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) = 0;

  float frame = 0.0f;
  float length = 0.0f;
  bool stretch = false;
  bool disabled = false;
};

// A keyframe's keys by channel number.
template <typename K>
using KeyChannelMap = CHashMap<int32_t, K*>;

template <typename K>
class Keyframe : public CKeyframeBase {
 public:
  Keyframe() : channels(new KeyChannelMap<K>(1)) {}
  ~Keyframe() override { delete channels; }
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override {
    if (!CSequenceBaseClass::Mark(bitmap, bitmapLength)) return false;
    int32_t position = 0;
    while (auto* e = channels->GetNext(&position, nullptr))
      if (e->value) GC_AddToWorkList(e->value, false);
    return true;
  }
  void Refresh() override;
  // Replaces the channel map by one the caller built; the old map is discarded.
  void AdoptChannels(KeyChannelMap<K>* map) {
    delete channels;
    channels = map;
  }
  int32_t ChannelCount() const override { return channels ? channels->count : 0; }
  void ChannelKeys(CTrackKeyBase** out) const override {
    if (!channels) return;
    int32_t position = 0, n = 0;
    while (auto* e = channels->GetNext(&position, nullptr)) out[n++] = e->value;
  }
  bool AcceptsKey(CTrackKeyBase* key) const override { return dynamic_cast<K*>(key) != nullptr; }
  void ReplaceChannels(CTrackKeyBase* const* keys, int32_t count) override {
    if (!channels) channels = new KeyChannelMap<K>(1);
    const int32_t keep = channels->capacity > 0 ? channels->capacity : 1;
    channels->Reset(keep);
    for (int32_t i = 0; i < count; ++i) {
      K* key = static_cast<K*>(keys[i]);
      channels->Insert(key->channel, key);
      GC_WriteBarrier(this, key);
    }
  }

  KeyChannelMap<K>* channels;
};

// Keyframes of real keys take their changes from the curves their keys name.
template <>
void Keyframe<CRealTrackKey>::Refresh();

template <typename K>
void Keyframe<K>::Refresh() {
  const int32_t s = changeSerial;
  int32_t position = 0;
  while (auto* e = channels->GetNext(&position, nullptr)) {
    K* key = e->value;
    if (key && key->IsChangedSince(s) && key->changeSerial > changeSerial)
      changeSerial = key->changeSerial;
  }
}

// The entry of the keyframe's channel map that comes first in slot order (value: the key,
// key: its channel), or null when the map is empty.
template <typename K>
typename KeyChannelMap<K>::Entry* Keyframe_GetFirstChannelKey(Keyframe<K>* keyframe) {
  if (!keyframe || !keyframe->channels || keyframe->channels->count <= 0) return nullptr;
  int32_t position = 0;
  return keyframe->channels->GetNext(&position, nullptr);
}

class IKeyframeStore : public CSequenceBaseClass {
 public:
  // A plain script object of class "SequenceKeyframeStore".
  IKeyframeStore();
  ~IKeyframeStore() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapLength) override;
  void Refresh() override;
  virtual int32_t GetKeyframeCount();
  // True when the keyframe is of the store's key class.
  virtual bool AcceptsKeyframe(CKeyframeBase* keyframe) const = 0;

  // How far keyframe i reaches: its length; a stretched one until the next keyframe, the
  // last stretched one without end.
  float KeyframeExtent(int32_t i) const;
  // The keyframe covering the frame, or -1; the end of the sequence belongs to a last
  // keyframe that ends exactly there.
  int32_t FindKeyframeIndex(float frame, float sequenceLength) const;
  // The covering keyframe and, when it is not the last, the next one; both left alone
  // when none covers the frame.
  void FindKeyframeAndNext(float frame, CKeyframeBase** keyframe, CKeyframeBase** next) const;
  // How long keyframe i lasts for sprite-sequence timing (0 outside the array).
  double GetKeyframeLength(int32_t index, float sequenceLength) const;
  // The keyframes crossed going from a to b, in the order met (start above end when
  // a > b). The low end is inclusive moving forward, the high end moving backward; the
  // other end only when `inclusive` is set and it lies at `edge` (forward) or 0.
  bool FindKeyframeRange(float a, float b, int32_t* start, int32_t* end, float direction,
                         bool inclusive, float edge) const;
  // The keyframes one step of the play head crossed under a loop mode (0 once, 1 loop, 2
  // ping-pong), as at most two ranges (-1, -1 for none): the part swept first, then the
  // part after a wrap or bounce.
  virtual bool GetKeyframesInRange(int32_t loopMode, float step, float sequenceLength,
                                   float previousHead, float head, float direction,
                                   int32_t starts[2], int32_t ends[2], bool inclusive,
                                   bool wrapped) const;

  // Ascending by frame, no two at the same frame.
  CKeyframeBase** keyframes = nullptr;
  int32_t keyframeCount = 0;
  int32_t capacity = 0;

 protected:
  // The insertion common to every key class, given the new keyframe made by the caller
  // only once the frame is known to be free; false for an occupied frame.
  bool Insert(float frame, CKeyframeBase* (*make)(void* context), void* context);
  // The index of the keyframe at exactly that frame, or -1.
  int32_t FindExact(float frame) const;
};

template <typename K>
class CKeyFrameStore : public IKeyframeStore {
 public:
  // Inserts a keyframe holding the caller's channel map (adopted on success). False, with
  // nothing taken over, when a keyframe exists at exactly that frame.
  bool AddKeyframe(float frame, float length, bool stretch, bool disabled,
                   KeyChannelMap<K>* channels);
  Keyframe<K>* KeyframeAt(int32_t index) const {
    return static_cast<Keyframe<K>*>(keyframes[index]);
  }
  bool AcceptsKeyframe(CKeyframeBase* keyframe) const override {
    return dynamic_cast<Keyframe<K>*>(keyframe) != nullptr;
  }
};

// The store of real keys also records, for the collector, that it reaches the curves the
// keys of an added keyframe name in the curve table.
void KeyframeStore_BarrierNamedCurves(IKeyframeStore* store, KeyChannelMap<CRealTrackKey>* map);

template <typename K>
bool CKeyFrameStore<K>::AddKeyframe(float frame, float length, bool stretch, bool disabled,
                                    KeyChannelMap<K>* channels) {
  struct Args {
    float frame, length;
    bool stretch, disabled;
    KeyChannelMap<K>* channels;
  } args{frame, length, stretch, disabled, channels};
  const bool added = Insert(
      frame,
      [](void* context) -> CKeyframeBase* {
        auto* a = static_cast<Args*>(context);
        auto* k = new Keyframe<K>();
        k->frame = a->frame;
        k->length = a->length;
        k->stretch = a->stretch;
        k->disabled = a->disabled;
        if (a->channels) k->AdoptChannels(a->channels);
        int32_t position = 0;
        while (auto* e = k->channels->GetNext(&position, nullptr))
          if (e->value) GC_WriteBarrier(k, e->value);
        return k;
      },
      &args);
  if constexpr (std::is_same_v<K, CRealTrackKey>) {
    if (added && channels) KeyframeStore_BarrierNamedCurves(this, channels);
  }
  return added;
}
