// The looping 60-frame sequences the sequence benchmarks play: graphic tracks, each moved
// by a position sub-track that follows a two-channel curve.
#pragma once

#include <cstdint>

#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_track.h"

// `curveScale` is how far the curve moves a track; `sprite`, when 0 or more, gives each
// graphic track a key that draws it.
inline CSequence* SequenceBench_Build(int32_t tracks, float curveScale, int32_t sprite = -1) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  for (int c = 0; c < 2; ++c) {
    auto* channel = new CAnimCurveChannel();
    channel->type = kAnimCurveCatmullRom;
    for (float x : {0.0f, 0.3f, 0.7f, 1.0f}) {
      auto* p = new CCurvePoint();
      p->posx = x;
      p->value = x * curveScale * float(c + 1);
      channel->AddPoint(p);
    }
    curve->AddChannel(channel);
  }
  CSequence* s = g_SequenceManager.NewSequence();
  s->length = 60;
  s->loopmode = 1;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  for (int32_t i = 0; i < tracks; ++i) {
    auto* g = static_cast<CSequenceGraphicTrack*>(SequenceTrack_Create(kTrackTypeGraphic));
    if (sprite >= 0) {
      auto* keys = new KeyChannelMap<CGraphicTrackKey>(1);
      auto* key = new CGraphicTrackKey();
      key->channel = 0;
      key->spriteIndex = sprite;
      keys->Insert(0, key);
      g->Store()->AddKeyframe(0, 60, false, false, keys);
    }
    auto* position = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(kTrackTypeReal));
    position->subType = 14;
    position->interpolation = 1;
    auto* map = new KeyChannelMap<CRealTrackKey>(1);
    auto* rk = new CRealTrackKey();
    rk->channel = 0;
    rk->curveId = curve->id;
    map->Insert(0, rk);
    position->Store()->AddKeyframe(0, 60, false, false, map);
    g->AddSubTrack(position);
    s->AddTrack(g);
  }
  return s;
}
