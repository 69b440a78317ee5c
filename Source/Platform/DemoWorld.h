#pragma once

namespace harbex::DemoWorld {

// Whether Harbex runs in its demo world ("HARBEX_WORLD=demo"): then the
// devices and players of the world file stand in for the desktop's own.
bool isChosen();

} // namespace harbex::DemoWorld
