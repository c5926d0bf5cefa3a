// Drawing the sequence elements of room layers: a playing instance's evaluated track tree
// walked and drawn as sprites, nested sequences, the instances it drives and clip masks.
#pragma once
#include <cstdint>

class CSequence;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CLayer;
struct CLayerElementBase;

// The layer walk's entry for a sequence element: its instance drawn at the element's
// position, scale and angle, the world matrix left as it was found.
void DrawLayer_Sequence(const int32_t area[4], CLayer* layer, CLayerElementBase* element);

// A sequence whose origin lands on the current world origin (a nested one is placed by
// its track instead), its tracks walked with their nodes from `firstNode`.
void Sequence_DrawWithOrigin(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                             TrackEvalNode* firstNode, float head, float previousHead,
                             float direction, CSequence* sequence, bool nested);
// One level of tracks in step with their evaluation nodes.
void Sequence_DrawTracks(const int32_t area[4], CLayer* layer, CLayerElementBase* element,
                         TrackEvalNode* firstNode, float head, float previousHead, float direction,
                         CSequenceBaseTrack* firstTrack, CSequence* sequence);
