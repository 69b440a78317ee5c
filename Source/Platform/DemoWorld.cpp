/*
 * Reads the environment on each call; an unset variable means no.
 */
#include "Platform/DemoWorld.h"

#include <cstdlib>
#include <string_view>

namespace harbex::DemoWorld {

bool isChosen() {
    const char* world = std::getenv("HARBEX_WORLD");
    return world && std::string_view(world) == "demo";
}

} // namespace harbex::DemoWorld
