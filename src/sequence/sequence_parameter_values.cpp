// The values of real and colour tracks at a frame: each channel's points built from the
// keyframes (plain values with hold points, or curve samples laid over the keyframe) and
// cached until the keyframes change; the image index of sprite-frames tracks.
#include <cstring>
#include <type_traits>

#include "core/console.h"
#include "core/value_convert.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_track.h"

// Channel 0 is the top byte and channels 1 to 3 are the bytes from the lowest up, each scaled to
// 0..1. For 0xFF4080C0 they give 255, 192, 128 and 64 over 255. CSequenceColorTrack::GetValue
// packs in the same order, so the two must change together.
float ColourTrackKey_GetChannel(uint32_t colour, int32_t channel) {
  int32_t shift = 0;
  switch (channel) {
    case 0:
      shift = 24;
      break;
    case 1:
      shift = 0;
      break;
    case 2:
      shift = 8;
      break;
    case 3:
      shift = 16;
      break;
    default:
      return 0.0f;
  }
  return float(double((colour >> shift) & 0xFFu) / 255.0);
}

namespace {

// Either source will do: an id other than -1 or an embedded curve. Which of them is used is
// settled later by hasEmbeddedCurve.
template <typename K>
bool ParameterKey_HasCurve(const K* key) {
  return key->curveId != -1 || key->embeddedCurve != nullptr;
}

// Both parameter classes build their points this way; the colour track differs in its
// curve scale, its key choice and where its hold points fall.
template <typename K>
void ParameterTrack_BuildPoints(CSequenceParameterTrack* track, int32_t c, float L) {
  constexpr bool colour = std::is_same_v<K, CColorTrackKey>;
  // The slot must exist before its count is written. Setting the count to 0 ahead of the early
  // return leaves a channel without keys empty, which EvaluateChannel reports as no value.
  track->EnsureEvalChannel(c);
  track->evalCache.pointCounts[c] = 0;
  // A link may lead to a track of another class; its keys are not this track's.
  auto* store = dynamic_cast<CKeyFrameStore<K>*>(track->GetKeyframeStoreFollowingLinks());
  if (!store) return;
  const int32_t n = store->keyframeCount;
  for (int32_t i = 0; i < n; ++i) {
    Keyframe<K>* k = store->KeyframeAt(i);
    K* key = nullptr;
    if (K** found = k->channels ? k->channels->Find(c) : nullptr) key = *found;
    if (!key) {
      auto* first = Keyframe_GetFirstChannelKey(k);
      if (!first || !first->value) continue;
      key = first->value;
      // A keyframe without a key for this channel falls back to its first key. A colour key packs
      // all four channels, so it always serves; a real key serves only through a curve, since its
      // plain value belongs to another channel.
      if (!colour && !ParameterKey_HasCurve(key)) continue;
    }
    const bool last = i + 1 >= n;
    const float frame = k->frame;
    if (ParameterKey_HasCurve(key)) {
      CAnimCurve* curve =
          key->hasEmbeddedCurve ? key->embeddedCurve : g_AnimCurveManager.GetCurve(key->curveId);
      if (!curve) {
        DebugConsole->Output("Could not find anim curve.\n");
        continue;
      }
      if (curve->channelCount <= 0) continue;
      // A curve with fewer channels than the track repeats its last one: channel 3 of a
      // two-channel curve reads channel 1.
      const int32_t channel = c < curve->channelCount ? c : curve->channelCount - 1;
      float span = k->length;
      // A stretched key runs to the next keyframe, or to L + 1 if it is the last: with L = 59 and
      // frame 20 the span is 40. If the next keyframe is not later, the key's own length stands.
      if (k->stretch && !last) {
        const float gap = store->keyframes[i + 1]->frame - frame;
        if (gap > 0.0f) span = gap;
      } else if (k->stretch) {
        if (L + 1.0f <= 0.0f) continue;
        span = (L + 1.0f) - frame;
      }
      const float s = float(Double_SaturateInt32(span));
      // Colour points are kept on a 0..1 scale, as ColourTrackKey_GetChannel returns them, so
      // curve samples are divided by 255: 127.5 becomes 0.5.
      curve->AppendChannelSamples(track, channel, c, frame, s, colour ? 1.0f / 255.0f : 1.0f);
      continue;
    }
    float v;
    if constexpr (colour) {
      v = ColourTrackKey_GetChannel(key->colour, c);
    } else {
      v = key->value;
    }
    // The second point keeps the value flat; without it interpolation would start drifting at the
    // keyframe. For frame 10 and length 5 it falls at 15 on a real track and at 14 on a colour
    // track.
    const float holdBack = colour ? 1.0f : 0.0f;
    track->AppendEvalPoint(c, frame, v);
    if (!k->stretch) {
      if (k->length > 1.0f) track->AppendEvalPoint(c, frame + k->length - holdBack, v);
    } else if (!last) {
      const float next = store->keyframes[i + 1]->frame;
      if (frame + 1.0f < next) track->AppendEvalPoint(c, next - holdBack, v);
    } else if ((L + 1.0f) - frame > 1.0f) {
      track->AppendEvalPoint(c, L + 1.0f, v);
    }
  }
}

// The track's own store holds at least one keyframe and no disable tag is set.
bool ParameterTrack_CanEvaluate(CSequenceParameterTrack* track) {
  if (track->HasDisableTag()) return false;
  IKeyframeStore* store = track->GetKeyframeStore();
  return store && store->keyframeCount > 0;
}

}  // namespace

bool CSequenceParameterTrack::EvaluateChannel(int32_t c, float f, float L, float* out) {
  if (c < 0) return false;
  SequenceEvalCache& cache = evalCache;
  bool current = false;
  if (c < cache.channelCount && cache.pointCounts[c] > 0) {
    // No change anywhere since the last check, so the cached points hold without looking at the
    // keyframes.
    if (refreshSerial >= SequenceChangeSerial) {
      current = true;
    } else if (!KeyframesChangedSince(changeSerial)) {
      // Something changed, but not these keyframes; the stamp lets the next call take the quick
      // path above.
      refreshSerial = SequenceChangeSerial;
      current = true;
    }
  }
  if (!current) {
    const int32_t built = cache.channelCount;
    // changeSerial covers all channels at once, so channels built earlier are rebuilt together
    // with c; otherwise an outdated one would pass for current. Those whose count is -1 are
    // skipped unless asked for.
    const int32_t upTo = c + 1 > built ? c + 1 : built;
    for (int32_t i = 0; i < upTo; ++i) {
      if (i != c && i < built && cache.pointCounts[i] == -1) continue;
      BuildChannelPoints(i, L);
    }
    const int32_t serial = GetKeyframesChangeSerial();
    if (serial > changeSerial) changeSerial = serial;
  }
  const int32_t m = cache.pointCounts[c];
  if (m <= 0) return false;
  const SequencePoint* p = cache.points[c];
  float value;
  if (f < p[0].x) {
    value = p[0].y;
  } else if (f > p[m - 1].x) {
    value = p[m - 1].y;
  } else {
    // Finds the last point at or before f, so of points sharing an x the later one wins. With x at
    // 0, 10, 20 and f = 12, mid goes 1, 2, 1 and stops. The tests above guarantee that p[0] is not
    // past f.
    int32_t lo = 0, hi = m, mid = m / 2;
    while (mid != lo) {
      if (p[mid].x > f) {
        hi = mid;
      } else {
        lo = mid;
      }
      mid = (lo + hi) / 2;
    }
    if (interpolation == 0 || mid == m - 1) {
      value = p[mid].y;
    } else {
      const SequencePoint& a = p[mid];
      const SequencePoint& b = p[mid + 1];
      // Points at the same x would divide by zero, so t stays 0. Between (10, 2) and (20, 6), f =
      // 15 gives t = 0.5 and the value 4.
      const float t = b.x - a.x > 0.0f ? (f - a.x) / (b.x - a.x) : 0.0f;
      value = (1.0f - t) * a.y + t * b.y;
    }
  }
  *out = value;
  return true;
}

bool CSequenceRealTrack::GetValue(int32_t channel, float frame, float sequenceLength, float* out) {
  if (!ParameterTrack_CanEvaluate(this)) return false;
  return EvaluateChannel(channel, frame, sequenceLength, out);
}

void CSequenceRealTrack::BuildChannelPoints(int32_t channel, float sequenceLength) {
  ParameterTrack_BuildPoints<CRealTrackKey>(this, channel, sequenceLength);
}

bool CSequenceColorTrack::GetValue(int32_t, float frame, float sequenceLength, float* out) {
  if (!ParameterTrack_CanEvaluate(this)) return false;
  float v[4];
  // One channel without points fails the whole colour, and out is left unwritten.
  for (int32_t c = 0; c < 4; ++c)
    if (!EvaluateChannel(c, frame, sequenceLength, &v[c])) return false;
  uint32_t bytes[4];
  for (int32_t c = 0; c < 4; ++c) {
    // A curve dipping below 0 gives 0, like one rising past 1 gives 255.
    const float scaled = v[c] * 255.0f;
    const int32_t b = scaled > 0.0f ? Double_SaturateInt32(scaled) : 0;
    bytes[c] = uint32_t(b > 255 ? 255 : b);
  }
  const uint32_t packed = (bytes[0] << 24) | bytes[1] | (bytes[2] << 8) | (bytes[3] << 16);
  // The packed colour travels in the float's bits.
  static_assert(sizeof(float) == sizeof(uint32_t));
  std::memcpy(out, &packed, sizeof packed);
  return true;
}

void CSequenceColorTrack::BuildChannelPoints(int32_t channel, float sequenceLength) {
  ParameterTrack_BuildPoints<CColorTrackKey>(this, channel, sequenceLength);
}

bool CSequenceBaseTrack::GetValueFollowingLinks(int32_t channel, float frame, float sequenceLength,
                                                float* out) {
  CSequenceBaseTrack* t = FollowLinks();
  // The type test comes first because only these two kinds are parameter tracks, which the cast
  // below relies on.
  if (!t || (t->type != kTrackTypeReal && t->type != kTrackTypeColor)) return false;
  return static_cast<CSequenceParameterTrack*>(t)->GetValue(channel, frame, sequenceLength, out);
}

float CSequenceSpriteFramesTrack::EvaluateImageIndex(float f) {
  CKeyFrameStore<CSpriteFramesTrackKey>* store = Store();
  if (!store) return -1.0f;
  CKeyframeBase* kb = nullptr;
  CKeyframeBase* nb = nullptr;
  store->FindKeyframeAndNext(f, &kb, &nb);
  const auto image = [](CKeyframeBase* k, float* out) {
    auto* e = Keyframe_GetFirstChannelKey(static_cast<Keyframe<CSpriteFramesTrackKey>*>(k));
    if (!e || !e->value) return false;
    *out = float(e->value->imageIndex);
    return true;
  };
  float ki = 0.0f, ni = 0.0f;
  const bool hasK = kb && image(kb, &ki);
  const bool hasN = nb && image(nb, &ni);
  // Between two keys the index is blended: image 2 at frame 10 and image 6 at frame 20 give 4 at
  // frame 15.
  if (hasK && hasN) return ki + (f - kb->frame) / (nb->frame - kb->frame) * (ni - ki);
  if (hasK) {
    // With no next key the index climbs by 1 over the key's length: image 2 at frame 10 with
    // length 5 gives 2.4 at frame 12. A length of 0 counts as 1 to keep the division valid.
    const float e = kb->length != 0.0f ? kb->length : 1.0f;
    return ki + (f - kb->frame) / e;
  }
  if (hasN) return ni;
  return -1.0f;
}
