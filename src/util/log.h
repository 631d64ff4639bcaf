// The one way diagnostics leave the process: a line on standard error, so
// that standard output carries nothing but a command's result. Text from
// servers may hold control characters (terminal escape sequences): they are
// written as \xNN.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

// The line with every control character (and DEL) written as \xNN.
std::string EscapeControlCharacters(std::string_view line);

// Writes the line, escaped, to standard error.
void LogLine(std::string_view line);

}  // namespace lumo
