// Sprites whose frames are timed by their own sequence: a game instance's animation and
// a room layer's sprite element, each stepping a play head through the frames track.
#pragma once
#include <cstdint>

class CInstance;
class CSequence;
class CSequenceSpriteFramesTrack;
struct CLayerSpriteElement;

// One animation step of an instance whose sprite carries a sequence with a frames track;
// false (nothing done) for any other sprite.
bool Sequence_AdvanceSpriteInstance(CInstance* instance);
// One layer step of a sprite element whose sprite carries a sequence; false (nothing
// done) for any other sprite.
bool Sequence_StepSpriteElement(CLayerSpriteElement* element, double fps);

// The track that times a sprite's sequence: its first track, when that is a sprite-frames
// track with a keyframe store; null otherwise.
CSequenceSpriteFramesTrack* Sequence_SpriteFramesTrack(const CSequence* sequence);
// The frame the keyframe covering `head` names (its first key's image index); -1 where
// no keyframe covers the head or the keyframe has no key.
int32_t Sequence_SpriteFrameNamed(CSequenceSpriteFramesTrack* track, float head, float length);
