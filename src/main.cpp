// Process entry: the window, or `lumo call [--account=HANDLE]
// Service.Method '[json args]'` (or `-` to read them from standard input),
// which runs one bound method headless against the same services, as the
// account named or the active one; --help and --version.
#include <glib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "bridge/method_table.h"
#include "command_line.h"
#include "shell/window.h"
#include "util/log.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::unique_ptr<lumo::App> CreateAppOrExit(lumo::MediaFrom media) {
  auto app = lumo::App::Create(media);
  if (!app.ok()) {
    std::cerr << app.error().text << std::endl;
    std::exit(kExitUsage);
  }
  return std::move(app).value();
}

// One line from standard input, without echo when it is a terminal.
std::string ReadSecretLine() {
  termios saved{};
  const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << "Senha de aplicativo: " << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << std::endl;
  }
  return line;
}

// A password given as "-" is read from standard input: in the argument list
// it would be readable by every user of the machine. False when what was
// read is not UTF-8 text.
bool ReadPasswordFromInput(const std::string& name, lumo::Json& args) {
  if (name != "AuthService.Login" || !args.is_array() || args.size() < 2 || args[1] != "-") return true;
  const std::string password = ReadSecretLine();
  if (!g_utf8_validate(password.data(), static_cast<gssize>(password.size()), nullptr)) return false;
  args[1] = password;
  return true;
}

// Arguments given as "-" are read from standard input, so that a message or
// a post never stands in the process list. At most this much:
constexpr size_t kMostArgumentBytes = 64 * 1024 * 1024;

// Standard input whole; nullopt when it holds more than the limit.
std::optional<std::string> ArgumentsFromInput() {
  std::string text;
  char chunk[65536];
  while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(std::cin.gcount()));
    if (text.size() > kMostArgumentBytes) return std::nullopt;
  }
  return text;
}

// What follows "call": the account to act as (--account=HANDLE or
// --account HANDLE, before the method; empty: the active one), the method,
// and its arguments' JSON text or "-".
struct CallArguments {
  std::string account;
  std::string method;
  std::optional<std::string> arguments;
};

std::optional<CallArguments> ParseCallArguments(int argc, char** argv) {
  CallArguments parsed;
  int next = 2;
  constexpr std::string_view kAccountOption = "--account";
  if (next < argc && std::string_view(argv[next]).starts_with(kAccountOption)) {
    const std::string_view option = argv[next];
    if (option.size() > kAccountOption.size() && option[kAccountOption.size()] == '=') {
      parsed.account = option.substr(kAccountOption.size() + 1);
      next += 1;
    } else if (option == kAccountOption && next + 1 < argc) {
      parsed.account = argv[next + 1];
      next += 2;
    } else {
      return std::nullopt;
    }
    if (parsed.account.empty()) return std::nullopt;
  }
  if (next >= argc || argc - next > 2) return std::nullopt;
  parsed.method = argv[next];
  if (next + 1 < argc) parsed.arguments = argv[next + 1];
  return parsed;
}

// Headless: prints the JSON result, or the error text on standard error.
int RunCall(int argc, char** argv) {
  const auto call = ParseCallArguments(argc, argv);
  if (!call) {
    std::cerr << "usage: lumo call [--account=HANDLE] Service.Method '[json args]'" << std::endl;
    return kExitUsage;
  }
  const std::string& name = call->method;
  const bool argumentsFromInput = call->arguments == "-";
  const auto text = argumentsFromInput ? ArgumentsFromInput()
                                       : std::optional<std::string>(call->arguments.value_or("[]"));
  if (!text) {
    std::cerr << "lumo: os argumentos da entrada padrão passam de 64 MiB" << std::endl;
    return kExitUsage;
  }
  lumo::Json args = lumo::Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) {
    std::cerr << "arguments are not valid JSON" << std::endl;
    return kExitUsage;
  }
  // With the arguments from standard input, a "-" password is taken as given.
  if (!argumentsFromInput && !ReadPasswordFromInput(name, args)) {
    std::cerr << "lumo: a senha lida da entrada padrão não é texto UTF-8" << std::endl;
    return kExitFailed;
  }

  // A command line may name local files as a post's media.
  auto app = CreateAppOrExit(lumo::MediaFrom::kDataUrlsAndLocalFiles);
  lumo::MethodTable table = lumo::BuildMethodTable(*app);
  auto prepared = table.Prepare(name, args);
  if (!prepared.ok()) {
    lumo::LogLine(prepared.error().text);
    return kExitUsage;
  }

  // The same start-up session check as the window, without a window.
  struct NoWindow : lumo::ShellContext {
    void ShowWindow() override {}
    void EmitEvent(const std::string&, const std::string&) override {}
  } noWindow;
  app->Startup(noWindow);
  if (!call->account.empty()) {
    if (auto acting = app->ActAs(call->account); !acting.ok()) {
      app->Shutdown();
      lumo::LogLine("lumo: " + acting.error().text);
      return kExitFailed;
    }
  }

  const lumo::CallOutcome outcome = (*prepared)();
  app->Shutdown();
  if (outcome.kind != lumo::CallOutcome::Kind::kDone) {
    // Server text, escaped on its way to a terminal.
    lumo::LogLine(outcome.error.text);
    return kExitFailed;
  }
  std::cout << outcome.json << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const lumo::CommandLine command = lumo::ParseCommandLine(argc, argv);
  switch (command.action) {
    case lumo::CommandLine::Action::kCall:
      return RunCall(argc, argv);
    case lumo::CommandLine::Action::kHelp:
      std::cout << lumo::HelpText();
      return 0;
    case lumo::CommandLine::Action::kVersion:
      std::cout << lumo::VersionText() << std::endl;
      return 0;
    case lumo::CommandLine::Action::kRefused:
      lumo::LogLine(command.refusal);
      std::cerr << "Use \"lumo --help\" para ver as opções." << std::endl;
      return kExitUsage;
    case lumo::CommandLine::Action::kWindow:
      break;
  }

  lumo::ShellOptions options;
  options.automation = command.automation;
  auto app = CreateAppOrExit(lumo::MediaFrom::kDataUrlsOnly);
  lumo::MethodTable table = lumo::BuildMethodTable(*app);
  const int status = lumo::RunWindow(*app, table, options);
  // Calls still running on their own tasks hold references into the
  // services: end the process without tearing them down under those tasks.
  std::fflush(stdout);
  std::_Exit(status);
}
