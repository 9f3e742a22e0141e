// The developer face of the `kestrel` executable: pack, inspect, run and check.
#pragma once

namespace kestrel {

int RunDeveloperTool(int argc, char** argv);

}  // namespace kestrel
