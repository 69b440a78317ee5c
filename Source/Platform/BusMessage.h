#pragma once

#include "Platform/BusValue.h"

#include <systemd/sd-bus.h>
#include <vector>

namespace harbex::BusMessage {

// Appends one value with its own signature; a negative errno on failure.
int append(sd_bus_message* message, const BusValue& value);
int appendAll(sd_bus_message* message, const std::vector<BusValue>& values);

// Reads every remaining argument of a message; a negative errno when the
// message does not read.
int readAll(sd_bus_message* message, std::vector<BusValue>& values);

} // namespace harbex::BusMessage
