// Fills the slots of lower modules that the network module serves: the socket table's
// built-ins, pump and shutdown, the socket layer's events and server polls, the HTTP
// threads' reaping and sprites loaded from a URL.
#include "net/net_module.h"

#include "assets/sprite_table.h"
#include "core/hook.h"
#include "net/http_builtins.h"
#include "net/net_events.h"
#include "net/net_hooks.h"
#include "net/socket.h"
#include "net/socket_table.h"
#include "platform/http/http_request.h"
#include "run/async_events.h"
#include "run/frame_hooks.h"
#include "run/runner_slots.h"

void Net_RegisterModule() {
  Fill(g_KVLRegistrars.Networking, Network_RegisterFunctions);
  Fill(g_FrameHooks.NetworkStep, Network_Process);
  Fill(g_RunnerFreeSteps.Sockets, Network_FreeAll);
  Fill(g_AsyncEventHooks.HttpPollThreads, Http_PollThreads);
  Fill(g_SpriteTableHooks.StartDownload, Http_StartSpriteDownload);
  Fill(g_NetSocketHooks.PostData, [](vxSocket* socket, int32_t buffer, int32_t size) {
    return NetEvent_Data(socket->id, buffer, size);
  });
  Fill(g_NetSocketHooks.ProcessServers, Network_ProcessServers);
  Fill(g_NetSocketHooks.PostConnectResult,
       [](vxSocket* socket, bool succeeded) { NetEvent_ConnectResult(socket->id, succeeded); });
}
