// The values of real and colour tracks at a frame. Until parameter evaluation is built, a
// parameter track gives no value and builds no points.
#include "sequence/sequence_track.h"

bool CSequenceRealTrack::GetValue(int32_t, float, float, float*) {
  return false;
}

void CSequenceRealTrack::BuildChannelPoints(int32_t channel, float) {
  ClearEvalChannel(channel);
}

bool CSequenceColorTrack::GetValue(int32_t, float, float, float*) {
  return false;
}

void CSequenceColorTrack::BuildChannelPoints(int32_t channel, float) {
  ClearEvalChannel(channel);
}
