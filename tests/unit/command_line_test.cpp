#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumo {
namespace {

CommandLine ParseLumoArguments(std::vector<const char*> arguments, bool automationAllowed) {
  arguments.insert(arguments.begin(), "lumo");
  return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data(), automationAllowed);
}

// A build made for the tests takes --automation; any other build refuses it
// as an option it does not know, and its help does not mention it.
TEST(CommandLine, AutomationOnlyWhereTheBuildAllowsIt) {
  struct Case {
    std::vector<const char*> arguments;
    bool allowed;
    CommandLine::Action action;
    bool automation;
    std::string refusal;
  };
  const Case cases[] = {
      {{"--automation"}, true, CommandLine::Action::kWindow, true, ""},
      {{"--instance=a", "--automation"}, true, CommandLine::Action::kWindow, true, ""},
      {{"--instance=a"}, true, CommandLine::Action::kWindow, false, ""},
      {{"--automation"}, false, CommandLine::Action::kRefused, false, "lumo: opção desconhecida: --automation"},
      {{"--instance=a", "--automation"}, false, CommandLine::Action::kRefused, false,
       "lumo: opção desconhecida: --automation"},
      {{"--instance=a"}, false, CommandLine::Action::kWindow, false, ""},
      {{"--automation", "--verbose"}, true, CommandLine::Action::kRefused, false, "lumo: opção desconhecida: --verbose"},
  };
  for (const auto& [arguments, allowed, action, automation, refusal] : cases) {
    const CommandLine command = ParseLumoArguments(arguments, allowed);
    SCOPED_TRACE(std::string(arguments.back()) + (allowed ? " (allowed)" : " (not built)"));
    EXPECT_EQ(command.action, action);
    EXPECT_EQ(command.automation, automation);
    EXPECT_EQ(command.refusal, refusal);
  }

  EXPECT_NE(HelpText(true).find("\n  --automation "), std::string::npos);
  EXPECT_EQ(HelpText(false).find("--automation"), std::string::npos);
  EXPECT_NE(HelpText(false).find("\n  --instance=NOME "), std::string::npos);
}

}  // namespace
}  // namespace lumo
