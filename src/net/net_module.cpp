// Fills the slots of lower modules that the network module serves.
#include "net/net_module.h"

#include "core/hook.h"

// The socket layer, framing, WebSocket and handshake fill no slot of a lower module yet:
// the socket table and its pump (the frame step's network stage), the network built-ins
// and the network events come with the servers, which fill their slots here with Fill.
void Net_RegisterModule() {}
