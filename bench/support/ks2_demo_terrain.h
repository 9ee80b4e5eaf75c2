// The shooter's demo terrains for the benchmarks: the memory pools set up,
// the terrain archive written to a scratch file and opened (the file is
// removed at once; the open archive keeps it), and "demo" loaded. Done once;
// false when any step fails.
#pragma once

namespace bench {

bool OpenKs2DemoTerrains();

}  // namespace bench
