#pragma once

#include "Usage/Providers/AntigravityLocalServer.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Finds Antigravity's language server as it runs on Linux: a process of this
// user whose program is named "language_server_…" (language_server_linux_x64,
// …_arm) and that was handed its CSRF token on its command line. It listens on
// the loopback interface; its ports are the listening TCP sockets among its
// open descriptors. The token stays in memory, in the endpoint alone.
namespace AntigravityProcess {

std::optional<AntigravityLocalServer::Endpoint> find();

// The loopback ports on which the process listens, lowest first.
std::vector<int> listeningPorts(int pid);

} // namespace AntigravityProcess

} // namespace harbex
