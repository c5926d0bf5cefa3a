// Sounds made at run time: buffer sounds play PCM samples straight out of a region of a
// data buffer, a play queue is one voice onto which buffer regions are queued and each
// reported when it has played, and a stream plays an Ogg file of the save area or the
// bundle through the Ogg engine. All three are sound records in their own id bands and
// play through the ordinary voice operations.
#pragma once
#include <cstdint>

class IBuffer;
struct AudioVoice;

// Buffer sounds (100000 + slot). Formats: 1 (buffer_u8) or 4 (buffer_s16); channels 0
// mono, 1 stereo, 2 three-dimensional (mono). A bad format or channel kind raises a
// runtime error; the other refusals write a line and answer -1.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t format, int32_t rate, int32_t offset,
                                int32_t length, int32_t channels);
// 1 freed (its voices stopped at once), 0 when the id names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

// Play queues (200000 + slot).
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// The queue voice's id, or -1. Queueing does not start playback.
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// Unqueues every finished buffer of the voice, frees its buffer sound and, while the
// voice plays a queue, posts the playback event for it.
void Audio_ProcessQueueBuffers(AudioVoice* voice, int32_t queueId, bool shutdown);
int32_t Audio_FreePlayQueue(int32_t queueId);

// Streams (300000 + slot).
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);

// The data buffer's in-use count, which keeps buffer_delete away while sounds play it.
void Buffer_AddAudioRef(IBuffer* buffer);
void Buffer_ReleaseAudioRef(IBuffer* buffer);

// Follows a data buffer whose block moved: every OpenAL buffer cut from it is re-pointed
// to the same offset in the new block; a region that no longer fits has its voices
// stopped and is detached from the data. Registered as the buffers' relocation hook.
void Audio_BufferRelocated(IBuffer* buffer, const uint8_t* oldData, const uint8_t* newData,
                           int32_t newSize);
