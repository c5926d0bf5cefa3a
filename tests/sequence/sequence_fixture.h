// A collector world for the sequence tests (frees on the main thread unless a test asks
// for the collector's thread), emptied of sequences and curves after each test, and
// helpers that build tracks, keyframes and curves.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/memory_manager.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_eval_stack.h"
#include "sequence/sequence_keyframe.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_object.h"
#include "sequence/sequence_track.h"
#include "vm/gc_fixture.h"

namespace seqtest {

class SequenceWorld : public gctest::World {
 protected:
  void SetUp() override { Build(false); }
  void TearDown() override {
    SequenceManagers_FreeAll();
    SequenceEvalStack.count = 0;
    World::TearDown();
  }

  static char* Text(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(uint32_t(n), __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
  }

  // A keyframe of one key on a channel, added to the store at a frame.
  template <typename K>
  static K* AddKey(CKeyFrameStore<K>* store, float frame, int32_t channel = 0) {
    auto* map = new KeyChannelMap<K>(1);
    K* key = new K();
    key->channel = channel;
    map->Insert(channel, key);
    if (!store->AddKeyframe(frame, 1.0f, false, false, map)) {
      delete map;
      return nullptr;
    }
    return key;
  }

  // A channel of the points (x, y), of a type, appended to the curve when one is given.
  static CAnimCurveChannel* Channel(int32_t type,
                                    std::initializer_list<std::pair<float, float>> pts,
                                    int32_t iterations = 16, CAnimCurve* curve = nullptr) {
    auto* c = new CAnimCurveChannel();
    c->type = type;
    c->iterations = iterations;
    for (auto [x, y] : pts) {
      auto* p = new CCurvePoint();
      p->posx = x;
      p->value = y;
      c->AddPoint(p);
    }
    if (curve) curve->AddChannel(c);
    return c;
  }
};

}  // namespace seqtest
