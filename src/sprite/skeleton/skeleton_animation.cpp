// Curves, timelines, animations and the animation state: tracks, mixing from the
// previous animation of a track, and the events keyed between two applications.
#include <algorithm>
#include <cmath>

#include "sprite/skeleton/skeleton_runtime.h"

namespace skel {
namespace {

// Evaluates keyed timelines onto the bones, slots and draw order of a skeleton, and plays
// animations on numbered tracks. AnimationState::Update only advances the clocks;
// AnimationState::Apply then poses the skeleton track by track, later tracks on top of earlier
// ones. Each animation folds its looped time and passes it to its timelines, which find the key
// and blend towards its value. The span between a track's last applied time and its current one
// decides which events fire.
float Wrap180(float a) {
  // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough: 270
  // becomes -90 and -200 becomes 160.
  a = std::fmod(a, 360.0f);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// x(s) and y(s) of the cubic from (0, 0) to (1, 1) with the two control points.
float CubicAt(float p1, float p2, float s) {
  const float is = 1 - s;
  return 3 * is * is * s * p1 + 3 * is * s * s * p2 + s * s * s;
}

}  // namespace

float Curve::Apply(float t) const {
  if (kind == Stepped) return 0;
  if (kind == Linear) return t;
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // x(s) rises monotonically for control x in 0..1: find s by bisection.
  float lo = 0, hi = 1, s = t;
  // Thirty halvings narrow s to about the precision of a float, with a fixed cost and no
  // derivative that could be zero.
  for (int i = 0; i < 30; ++i) {
    s = (lo + hi) / 2;
    if (CubicAt(cx1, cx2, s) < t)
      lo = s;
    else
      hi = s;
  }
  // The result is not clamped: control y values outside 0..1 let a curve overshoot its keys.
  return CubicAt(cy1, cy2, s);
}

int32_t Timeline::Find(float time, float* share) const {
  *share = 0;
  if (times.empty() || time < times[0]) return -1;
  // upper_bound finds the first key later than the time, so the one before it is current, even
  // when the time is exactly on it. With keys at 0, 0.5 and 1, time 0.75 gives key 1 and half the
  // span. Past the last key the share stays 0.
  const size_t k = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
  if (k + 1 < times.size()) {
    const float span = times[k + 1] - times[k];
    const float t = span > 0 ? (time - times[k]) / span : 1.0f;
    *share = curves[k].Apply(t);
  }
  return int32_t(k);
}

void Timeline::Apply(Skeleton& sk, float lastTime, float time, std::vector<const Event*>* fired,
                     float alpha, bool fromSetup) const {
  if (type == TimelineType::Event) {
    if (!fired) return;
    // The span excludes its start and includes its end, so consecutive calls fire an event once. A
    // lastTime below 0 lets an event at time 0 fire.
    for (const Event& e : events)
      if (e.time > lastTime && e.time <= time) fired->push_back(&e);
    return;
  }
  float share;
  const int32_t k = Find(time, &share);
  const auto value = [&](int32_t i) {
    const float* v = &values[size_t(k) * size_t(stride)];
    if (size_t(k) + 1 >= times.size()) return v[i];
    return Lerp(v[i], v[stride + i], share);
  };
  // At full strength from the setup pose the old value is overwritten; otherwise the blend starts
  // from whatever earlier timelines or tracks left there.
  const auto blend = [&](float* current, float target) {
    *current = fromSetup && alpha >= 1 ? target : Lerp(*current, target, alpha);
  };
  switch (type) {
    case TimelineType::Rotate:
    case TimelineType::Translate:
    case TimelineType::Scale:
    case TimelineType::Shear: {
      if (target < 0 || target >= int32_t(sk.bones.size())) return;
      Bone& b = *sk.bones[size_t(target)];
      const BoneData& s = *b.data;
      if (k < 0) {
        if (!fromSetup) return;
        if (type == TimelineType::Rotate) b.rotation = s.rotation;
        if (type == TimelineType::Translate) b.x = s.x, b.y = s.y;
        if (type == TimelineType::Scale) b.scaleX = s.scaleX, b.scaleY = s.scaleY;
        if (type == TimelineType::Shear) b.shearX = s.shearX, b.shearY = s.shearY;
        return;
      }
      if (type == TimelineType::Rotate) {
        // This local hides the bone index of the same name. A blend turns the shorter way: from
        // 350 towards 10 the difference of -340 wraps to 20, so alpha 0.5 gives 360.
        const float target = s.rotation + value(0);
        if (fromSetup && alpha >= 1)
          b.rotation = target;
        else
          b.rotation += Wrap180(target - b.rotation) * alpha;
      } else if (type == TimelineType::Translate) {
        blend(&b.x, s.x + value(0));
        blend(&b.y, s.y + value(1));
      } else if (type == TimelineType::Scale) {
        blend(&b.scaleX, s.scaleX * value(0));
        blend(&b.scaleY, s.scaleY * value(1));
      } else {
        blend(&b.shearX, s.shearX + value(0));
        blend(&b.shearY, s.shearY + value(1));
      }
      return;
    }
    case TimelineType::Attachment: {
      if (target < 0 || target >= int32_t(sk.slots.size())) return;
      Slot& slot = *sk.slots[size_t(target)];
      if (k < 0) {
        if (fromSetup) slot.SetToSetupPose();
        return;
      }
      // An attachment cannot be blended, so it switches once the mix is half done.
      if (alpha < 0.5f && !fromSetup) return;
      const std::string& n = names[size_t(k)];
      slot.SetAttachment(n.empty() ? nullptr : sk.GetAttachment(target, n));
      return;
    }
    case TimelineType::Colour:
    case TimelineType::TwoColour: {
      if (target < 0 || target >= int32_t(sk.slots.size())) return;
      Slot& slot = *sk.slots[size_t(target)];
      if (k < 0) {
        if (!fromSetup) return;
        slot.colour = slot.data->colour;
        slot.dark = slot.data->dark;
        return;
      }
      blend(&slot.colour.r, value(0));
      blend(&slot.colour.g, value(1));
      blend(&slot.colour.b, value(2));
      blend(&slot.colour.a, value(3));
      if (type == TimelineType::TwoColour) {
        slot.hasDark = true;
        blend(&slot.dark.r, value(4));
        blend(&slot.dark.g, value(5));
        blend(&slot.dark.b, value(6));
      }
      return;
    }
    case TimelineType::Deform: {
      if (target < 0 || target >= int32_t(sk.slots.size())) return;
      Slot& slot = *sk.slots[size_t(target)];
      // The offsets belong to one attachment's vertices and are skipped while the slot shows
      // another.
      if (slot.attachment != deformAttachment || deforms.empty()) return;
      if (k < 0) {
        if (fromSetup) slot.deform.clear();
        return;
      }
      const std::vector<float>& a = deforms[size_t(k)];
      const std::vector<float>& b = size_t(k) + 1 < deforms.size() ? deforms[size_t(k) + 1] : a;
      // Alpha plays no part here, as there are no matching offsets to blend from.
      if (slot.deform.size() != a.size()) {
        // Nothing deformed yet: start from the key itself.
        slot.deform = a;
        if (&a != &b)
          for (size_t i = 0; i < a.size(); ++i) slot.deform[i] = Lerp(a[i], b[i], share);
        return;
      }
      for (size_t i = 0; i < a.size(); ++i) blend(&slot.deform[i], Lerp(a[i], b[i], share));
      return;
    }
    case TimelineType::DrawOrder: {
      if (k < 0) {
        if (fromSetup)
          for (size_t i = 0; i < sk.slots.size(); ++i) sk.drawOrder[i] = sk.slots[i].get();
        return;
      }
      if (alpha < 0.5f && !fromSetup) return;
      // Each entry is the index of the slot drawn at that position; an empty list stands for the
      // setup order.
      const std::vector<int32_t>& order = drawOrders[size_t(k)];
      for (size_t i = 0; i < sk.slots.size(); ++i)
        sk.drawOrder[i] = sk.slots[order.empty() ? i : size_t(order[i])].get();
      return;
    }
    case TimelineType::Event:
      return;
  }
}

const Timeline* Animation::EventTimeline() const {
  for (const Timeline& t : timelines)
    if (t.type == TimelineType::Event) return &t;
  return nullptr;
}

void Animation::Apply(Skeleton& sk, float lastTime, float time, bool loop,
                      std::vector<const Event*>* fired, float alpha, bool fromSetup) const {
  if (loop && duration > 0) {
    const float t = std::fmod(time, duration);
    if (fired && lastTime >= 0) {
      // With duration 2, going from 1.5 to 2.25 first fires events after 1.5 up to 2, then those
      // from 0 to 0.25. Skipping several loops in one step still fires each event at most twice.
      const float lt = std::fmod(lastTime, duration);
      // Crossing the end of a loop fires what lies after the last time, then from the start.
      if (time - lastTime >= duration || lt > t) {
        for (const Timeline& tl : timelines)
          if (tl.type == TimelineType::Event) tl.Apply(sk, lt, duration, fired, alpha, fromSetup);
        lastTime = -1;
      } else {
        lastTime = lt;
      }
    }
    time = t;
  }
  for (const Timeline& tl : timelines) tl.Apply(sk, lastTime, time, fired, alpha, fromSetup);
}

// ---- State data -------------------------------------------------------------------------

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  // Pairs are directed, so a mix from A to B says nothing about B to A. Replacing an existing pair
  // matters because GetMix returns the first match.
  for (Mix& m : mixes)
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  mixes.push_back({from, to, duration});
}

bool AnimationStateData::SetMixByName(const std::string& from, const std::string& to,
                                      float duration) {
  const Animation* a = data->FindAnimation(from);
  const Animation* b = data->FindAnimation(to);
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  for (const Mix& m : mixes)
    if (m.from == from && m.to == to) return m.duration;
  return defaultMix;
}

// ---- State ------------------------------------------------------------------------------

float TrackEntry::AnimationTime() const {
  const float d = animation ? animation->duration : 0;
  if (loop) return d > 0 ? std::fmod(trackTime, d) : 0;
  return std::min(trackTime, d);
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* a, bool loop) {
  if (track < 0 || !a) return nullptr;
  if (track >= int32_t(tracks.size())) tracks.resize(size_t(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->trackIndex = track;
  entry->animation = a;
  entry->loop = loop;
  std::unique_ptr<TrackEntry>& slot = tracks[size_t(track)];
  if (slot) {
    // The notice goes out while the old entry still exists, so the listener can read it.
    if (listener) listener(this, StateNotice::Interrupt, slot.get(), nullptr);
    entry->mixDuration = data ? data->GetMix(slot->animation, a) : 0;
    // Only an animation that was shown is mixed from; a chain of mixes keeps the latest.
    if (entry->mixDuration > 0 && slot->trackLast >= 0) {
      // Dropping the older mix keeps at most one outgoing animation per track, however quickly
      // animations are replaced. Without a mix, the assignment below destroys the old entry.
      slot->mixingFrom.reset();
      entry->mixingFrom = std::move(slot);
    }
  }
  slot = std::move(entry);
  if (listener) listener(this, StateNotice::Start, slot.get(), nullptr);
  return slot.get();
}

TrackEntry* AnimationState::SetAnimationByName(int32_t track, const std::string& name, bool loop) {
  const Animation* a = data && data->data ? data->data->FindAnimation(name) : nullptr;
  return a ? SetAnimation(track, a, loop) : nullptr;
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
  return track >= 0 && track < int32_t(tracks.size()) ? tracks[size_t(track)].get() : nullptr;
}

// The skeleton keeps the pose it has; the emptied track stays in the list as null, so other track
// numbers do not shift.
void AnimationState::ClearTrack(int32_t track) {
  if (track < 0 || track >= int32_t(tracks.size()) || !tracks[size_t(track)]) return;
  if (listener) listener(this, StateNotice::End, tracks[size_t(track)].get(), nullptr);
  tracks[size_t(track)].reset();
}

void AnimationState::ClearTracks() {
  for (int32_t i = 0; i < int32_t(tracks.size()); ++i) ClearTrack(i);
}

void AnimationState::Update(float delta) {
  delta *= timeScale;
  for (auto& e : tracks) {
    if (!e) continue;
    e->trackTime += delta;
    if (e->mixingFrom) {
      // The outgoing animation keeps playing during the mix, and mixTime runs on the same scaled
      // time.
      e->mixingFrom->trackTime += delta;
      e->mixTime += delta;
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) {
  std::vector<const Event*> fired;
  // The listener may change the tracks: entries are looked up again after each notice.
  for (size_t i = 0; i < tracks.size(); ++i) {
    TrackEntry* e = tracks[i].get();
    if (!e || !e->animation) continue;
    const bool base = e->trackIndex == 0;
    float alpha = 1;
    if (e->mixingFrom) {
      TrackEntry& from = *e->mixingFrom;
      // The outgoing animation is laid down at full strength and the new one blended over it: 0.1
      // into a mix of 0.4 gives alpha 0.25. Its events are not collected. Only track 0 starts from
      // the setup pose.
      from.animation->Apply(skeleton, from.trackLast, from.trackTime, from.loop, nullptr, 1, base);
      from.trackLast = from.trackTime;
      alpha = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1.0f;
    }
    fired.clear();
    e->animation->Apply(skeleton, e->trackLast, e->trackTime, e->loop, &fired, alpha,
                        base && !e->mixingFrom);
    const float before = e->trackLast;
    e->trackLast = e->trackTime;
    // The mix is dropped after a pass at full alpha; from the next pass on, track 0 starts from
    // the setup pose again.
    if (e->mixingFrom && e->mixTime >= e->mixDuration) e->mixingFrom.reset();
    if (!listener) continue;
    for (const Event* ev : fired) {
      // An earlier notice may have replaced or cleared this track, in which case e must not be
      // used again.
      if (i >= tracks.size() || tracks[i].get() != e) break;
      listener(this, StateNotice::Event, e, ev);
    }
    if (i >= tracks.size() || tracks[i].get() != e) continue;
    // Whole durations passed are compared: with duration 2, going from 1.5 to 2.25 moves the count
    // from 0 to 1. One notice is sent even when several ends were passed.
    const float d = e->animation->duration;
    if (d > 0 && before >= 0 && std::floor(before / d) < std::floor(e->trackTime / d))
      listener(this, StateNotice::Complete, e, nullptr);
  }
}

}  // namespace skel
