// lumo://app/ serves the page compiled into the program, nothing else.
#pragma once

#include <webkit2/webkit2.h>

namespace lumo {

inline constexpr char kAppOrigin[] = "lumo://app/";

void RegisterAppScheme(WebKitWebContext* context);
bool IsAppUri(const char* uri);

}  // namespace lumo
