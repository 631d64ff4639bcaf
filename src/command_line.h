// The command line: what the process was asked to do, the texts of --help
// and --version, and the refusal of an option it does not know.
//
// --automation (WebKitWebDriver may drive the window) exists only in builds
// made for the tests (the CMake option LUMO_AUTOMATION); elsewhere it is an
// unknown option like any other and the help does not list it.
#pragma once

#include <string>

namespace lumo {

struct CommandLine {
  enum class Action {
    kWindow,   // the window (the default)
    kCall,     // `lumo call Service.Method '[json args]'`: main's headless call
    kHelp,     // --help: print HelpText()
    kVersion,  // --version: print VersionText()
    kRefused,  // an unknown option or argument: main prints `refusal`, exits 2
  };
  Action action = Action::kWindow;
  bool automation = false;  // --automation: WebKitWebDriver may drive the window
  std::string refusal;      // for kRefused: one line naming the argument, in Portuguese
};

// Whether this build accepts --automation.
bool AutomationBuilt();

CommandLine ParseCommandLine(int argc, const char* const* argv, bool automationAllowed = AutomationBuilt());

// The usage, the options and every setting with its default, in Portuguese.
std::string HelpText(bool automationAllowed = AutomationBuilt());

// "lumo " and the version the program was built as.
std::string VersionText();

}  // namespace lumo
