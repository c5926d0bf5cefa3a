// The start-up and shutdown steps of the Steam layer's services, in the order start-up
// runs them.
#pragma once

void Steam_UserStats_Init();
void Steam_UserStats_Tick();
void Steam_UserStats_Shutdown();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
