// Sprites whose frames are timed by their own sequence: a game instance's animation and
// a room layer's sprite element, each stepping a play head through the frames track.
#pragma once

class CInstance;
struct CLayerSpriteElement;

// One animation step of an instance whose sprite carries a sequence with a frames track;
// false (nothing done) for any other sprite.
bool Sequence_AdvanceSpriteInstance(CInstance* instance);
// One layer step of a sprite element whose sprite carries such a sequence; false (nothing
// done) for any other sprite.
bool Sequence_StepSpriteElement(CLayerSpriteElement* element, double fps);
