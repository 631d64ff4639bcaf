// Timestamps of the records the program writes.
#pragma once

#include <string>

namespace lumo {

// The current local time in RFC 3339 form with whole seconds and the local
// offset ("Z" when the offset is zero), e.g. "2026-12-15T09:30:00-03:00".
std::string CurrentLocalTime();

}  // namespace lumo
