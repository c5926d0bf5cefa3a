// Registration of the network module's hooks into the lower modules.
#pragma once

void Net_RegisterModule();
