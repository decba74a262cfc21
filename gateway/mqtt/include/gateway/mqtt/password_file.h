// The broker password, read from a file that nobody but its owner can read, owned by root or
// by the user the daemon runs as. The password is never part of a message.
#pragma once

#include <gateway/mqtt/outcome.h>

#include <string>

namespace gateway::mqtt {

// The file's first line. Refused for a file its group or others may read, one owned by
// another user, one that is not a regular file, and an empty password.
Outcome<std::string> readPasswordFile(const std::string& path);

// Overwrites the text before it is freed, so the password does not linger in freed memory.
void forget(std::string& secret);

} // namespace gateway::mqtt
