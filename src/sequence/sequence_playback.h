// The per-frame update of a room's playing sequence instances and the collection of the
// message events and moments their play heads crossed.
#pragma once
#include <cstdint>

#include "gfx/matrices.h"

class CRoom;
class CSequence;
class CSequenceInstance;
struct CLayerSequenceElement;

// Advances every playing instance of the room's sequence elements by one frame at `fps`,
// applies the loop mode, evaluates its tracks and collects what its head crossed into
// PendingSequenceMessages and PendingSequenceMoments (emptied first), and dispatches them.
// An instance's first update makes its game instances and emitters first.
void Sequence_UpdateInstances(CRoom* room, double fps);

// The element's transform: T(-origin) x S(scale) x Rz(angle) x T(layer offset + position),
// or the identity when all of those are plain.
void Sequence_ElementTransform(const CLayerSequenceElement* element, const CSequence* sequence,
                               Matrix44* out);

// The keyframes crossed by an instance's last step (its previous and new head, ends
// included) appended to the pending lists.
void Sequence_CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence,
                                   int32_t elementId, double fps);
void Sequence_CollectMoments(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                             double fps);
// A playing sprite sequence's crossed message events, into PendingSpriteMessages.
void Sequence_CollectEventKeys(CSequence* sequence, int32_t id, double fps, float speedScale,
                               float direction, float previousHead, float head);
