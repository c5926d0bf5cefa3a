// The sequences' reach into game code: event members bound before the game starts and
// called per instance, and the dispatch of the message events and moments a play head
// crossed.
#pragma once
#include <cstdint>

class CRoom;
class CSequenceInstance;

// Binds the event functions and the moment scripts of every sequence of the table; true.
bool Sequence_Prepare();

// Calls the instance's sequence member for (type, sub-event): create (0), destroy (1),
// clean-up (12), begin step (3, 1), step (3, 0), end step (3, 2). Other pairs do nothing.
void Sequence_PerformEvent(CSequenceInstance* instance, int32_t type, int32_t subEvent);
// The same for every instance of the room's sequence elements that is neither paused nor
// finished, for the steps (3, 0..2) and the asynchronous system (7, 75) and broadcast
// message (7, 76) events.
void Sequence_PerformEventAll(CRoom* room, int32_t type, int32_t subEvent);

// Each text of the first key of each pending message keyframe, broadcast with its own
// async_load map ("sequence event" / "sprite event") to the room's sequences and then to
// the objects' broadcast-message event.
void Sequence_DispatchMessageEvents();
void Sequence_DispatchSpriteMessages();
void Sequence_ClearSpriteMessages();
// Each pending moment's bound method, called with its instance as self.
void Sequence_DispatchMoments();
