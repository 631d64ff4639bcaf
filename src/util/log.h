// The one way diagnostics leave the process: a line on standard error, so
// that standard output carries nothing but a command's result. Text from
// servers may hold control characters (terminal escape sequences): they are
// written as \xNN.
//
// Two levels. The default one never names a post, an account (handle or
// DID) or an address that holds one: a log pasted into a bug report must not
// tell who read what. LUMO_LOG=debug adds the lines of LogDebug, which may.
#pragma once

#include <string>
#include <string_view>

namespace lumo {

// The line with every control character (and DEL) written as \xNN.
std::string EscapeControlCharacters(std::string_view line);

// Writes the line, escaped, to standard error. Never with a post's address,
// a handle or a DID in it: those go to LogDebug.
void LogLine(std::string_view line);

// Whether LUMO_LOG asks for the debug lines: "debug", in any case.
bool AsksForDebugLines(const char* setting);

// Whether debug lines are written: LUMO_LOG, read once, at the first line or
// question.
bool DebugLogging();

// Overrides LUMO_LOG for the rest of the process (tests).
void SetDebugLogging(bool on);

// Writes the line as LogLine does, only when DebugLogging().
void LogDebug(std::string_view line);

}  // namespace lumo
