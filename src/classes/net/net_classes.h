// The script classes of networking: the online-play classes, raw sockets, their statistics,
// and Serial.
#pragma once

namespace kestrel {

void RegisterNetClasses();

}  // namespace kestrel
