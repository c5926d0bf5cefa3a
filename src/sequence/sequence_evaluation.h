// The evaluation of a playing sequence at its play head: the node tree that follows the
// track tree, the parameter sub-tracks written into each node, the local matrices, and
// the loop-mode step that keeps a head inside its sequence.
#pragma once
#include <cstdint>

#include "gfx/matrices.h"

class VXObjectBase;
class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;
class TrackEvalNode;
struct CLayerSequenceElement;

// Walks one level of tracks from `firstTrack`, each non-parameter track that is enabled
// taking the next node at *cursor (made when missing). `matrix` is the level's world
// transform, changed during the walk and restored before each sibling. A node whose
// cached frame equals `frame` is reused unless `force` is set.
void Sequence_EvaluateTracks(CLayerSequenceElement* element, CSequence* sequence,
                             CSequenceInstance* instance, TrackEvalNode** cursor,
                             VXObjectBase* parent, Matrix44& matrix,
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack,
                             float frame, float previousHead, float direction, bool force);
// The instance's whole tree at its head: the sequence pushed on the evaluation stack, the
// top level walked with the element's transform, the sequence popped.
void Sequence_EvaluateInstance(CLayerSequenceElement* element, CSequence* sequence,
                               CSequenceInstance* instance, const Matrix44& elementMatrix);

// The node at the cursor, made (with its parent node when the parent object is a node)
// when the link is empty; the cursor moves to the node's next link.
TrackEvalNode* TrackEvalNode_AcquireNext(VXObjectBase* parent, TrackEvalNode*** cursor);
// The explicit-value flag of a sub-type (24/25 origin, 17 image speed, 18 image index,
// 22 width, 23 height).
bool TrackEvalNode_HasExplicitValue(const TrackEvalNode* node, int32_t subType);
// Writes the parameter sub-tracks of `track` into its node; `incoming` masks the creation
// values the node may keep.
void SequenceTrack_EvaluateParameterTracks(CSequenceBaseTrack* track, float frame,
                                           float sequenceLength, TrackEvalNode* node,
                                           int32_t incoming);

// The graphic step: the node's sprite from the keyframe at the frame, and (in a node
// evaluated in this pass) the sprite's origin added unless the node sets its own; the
// message events of the sprite's own sequence collected as the mapped head crosses them.
void SequenceTrack_GraphicStep(TrackEvalNode* node, CSequenceBaseTrack* track, CSequence* sequence,
                               CSequenceInstance* instance, float frame, float previousHead,
                               bool evaluated);
// The sequence step over the nested keyframes the head crossed: phase 0 adds the nested
// sequence's origin, phase 1 evaluates the nested sequence at its local head under the
// node. A nested sequence already being evaluated is skipped.
void SequenceTrack_SequenceStep(int32_t phase, CLayerSequenceElement* element, CSequence* sequence,
                                CSequenceInstance* instance, TrackEvalNode* node,
                                CSequenceBaseTrack* track, Matrix44& matrix, float frame,
                                float previousHead, float direction, bool evaluated);

// The audio step: the active keyframe's voices started (at the head's offset into it),
// restarted when the head turned or stood, others stopped; emitter gain, pitch, position.
void SequenceTrack_AudioStep(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node,
                             CSequenceBaseTrack* track, const Matrix44& matrix, float frame,
                             float previousHead, float direction);
// The instance step: the recorded game instances of the active keyframe shown and moved
// to the node's world transform, colour and image values; the others hidden.
void SequenceTrack_InstanceStep(CLayerSequenceElement* element, CSequence* sequence,
                                CSequenceInstance* instance, TrackEvalNode* node,
                                CSequenceBaseTrack* track, const Matrix44& matrix, float frame);

// Keeps a head inside its sequence by the sequence's loop mode (0 once, 1 loop, 2
// ping-pong): *finished only for play-once at an end, *wrapped when the head wrapped or
// bounced. Without a sequence, or for a head that is not a number, nothing changes.
void Sequence_ApplyLoopMode(const CSequence* sequence, float* head, float* direction,
                            bool* finished, bool* wrapped);
