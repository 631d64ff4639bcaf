/*
 * Turns the argument vector into one CommandLine value and supplies the texts that --help and
 * --version print; it prints nothing and starts nothing itself. ParseCommandLine reads the
 * arguments from left to right, and the first one that settles the outcome ends the reading: a
 * help or version request, or an argument it does not accept, which Refuse turns into a message. A
 * leading call hands over without looking at the rest. The automation switch reaches both the
 * parser and the help text as a parameter, so the two agree when they are given the same value.
 */
#include "command_line.h"

#include <string_view>

#include "services/session/setting_defaults.h"

namespace lumo {
namespace {

// Marks one window among several, so that a test can find its processes by
// their command line; the window ignores it.
constexpr std::string_view kInstancePrefix = "--instance=";

// The leading dash only picks the wording: --foo gives "lumo: opção desconhecida: --foo", while
// foo gives "lumo: argumento inesperado: foo". The result is built afresh, so an --automation
// accepted earlier on the line is not carried into a refusal.
CommandLine Refuse(std::string_view argument) {
  const std::string what = argument.starts_with("-") ? "opção desconhecida" : "argumento inesperado";
  return {CommandLine::Action::kRefused, false, "lumo: " + what + ": " + std::string(argument)};
}

}  // namespace

// Fixed when the program is built; the header uses it as the default for both automationAllowed
// parameters, and a caller can pass either value instead.
bool AutomationBuilt() { return LUMO_AUTOMATION_BUILT; }

CommandLine ParseCommandLine(int argc, const char* const* argv, bool automationAllowed) {
  CommandLine command;
  // Only the first position counts: in `lumo --automation call` the word call reaches the loop and
  // is refused. What follows call is left unread here, so options such as --account are not
  // refused as unknown.
  if (argc >= 2 && std::string_view(argv[1]) == "call") {
    command.action = CommandLine::Action::kCall;
    return command;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Returns at once, so the order on the line matters: `--help --foo` shows the help, `--foo
    // --help` is a refusal.
    if (argument == "--help" || argument == "-h") {
      command.action = CommandLine::Action::kHelp;
      return command;
    }
    if (argument == "--version") {
      command.action = CommandLine::Action::kVersion;
      return command;
    }
    // When automation is not allowed the test fails as a whole and the argument falls through to
    // the prefix check, which refuses it like any unknown option.
    if (argument == "--automation" && automationAllowed) {
      command.automation = true;
    } else if (!argument.starts_with(kInstancePrefix)) {
      return Refuse(argument);
    }
  }
  // Reached when there were no arguments or each one was accepted; the action is still the
  // default, kWindow.
  return command;
}

std::string HelpText(bool automationAllowed) {
  namespace defaults = setting_defaults;
  // Either a whole line with its newline or nothing, so the list of options has no gap when the
  // switch is left out.
  const std::string automation =
      automationAllowed ? "  --automation       permite que o WebKitWebDriver controle a janela (testes)\n" : "";
  // Starting from an empty std::string makes each + below a string concatenation; two plain
  // literals cannot be added.
  return std::string() +
         "Uso:\n"
         "  lumo                                    abre a janela\n"
         "  lumo call Serviço.Método '[args JSON]'  executa um método sem janela e imprime\n"
         "                                          o resultado JSON (exemplo:\n"
         "                                          lumo call AuthService.RestoreSession;\n"
         "                                          com - no lugar dos args, eles são lidos\n"
         "                                          da entrada padrão)\n"
         "  lumo call --account=HANDLE Serviço.Método '[args JSON]'\n"
         "                                          o mesmo, como a conta conectada desse\n"
         "                                          handle (sem a opção: a conta ativa)\n"
         "  lumo --help                             mostra esta ajuda\n"
         "  lumo --version                          mostra a versão\n"
         "\n"
         "Opções da janela:\n" +
         automation +
         "  --instance=NOME    marca o processo entre vários (testes); sem outro efeito\n"
         "\n"
         "No login, use o handle (ou e-mail) e uma senha de aplicativo. Na janela,\n"
         "Alt+F1 abre a ajuda com todos os atalhos de teclado.\n"
         "\n"
         "Configurações (variáveis de ambiente) e seus valores padrão:\n"
         "  LUMO_ACCOUNT_SERVER          servidor da conta\n"
         "                               (padrão: " + defaults::kAccountServer + ")\n"
         "  LUMO_CHAT_SERVICE_DID        DID do serviço de chat, alcançado pelo servidor da conta\n"
         "                               (padrão: " + defaults::kChatServiceDid + ")\n"
         "  LUMO_VIDEO_SERVICE           serviço de vídeo\n"
         "                               (padrão: " + defaults::kVideoService + ")\n"
         "  LUMO_VIDEO_SERVICE_DID       DID do serviço de vídeo\n"
         "                               (padrão: " + defaults::kVideoServiceDid + ")\n"
         "  LUMO_WEB_APP                 aplicativo web, base dos links copiados\n"
         "                               (padrão: " + defaults::kWebApp + ")\n"
         "  LUMO_LINK_PAGES_ON_LOOPBACK  1: os cartões de link e a leitura do texto das imagens\n"
         "                               também buscam endereços em loopback\n"
         "                               (padrão: não definida, só endereços públicos)\n"
         "  LUMO_POLL_SECONDS            segundos entre as buscas por novidades, de 1 a " +
         std::to_string(defaults::kLongestPollSeconds) + "\n"
         "                               (padrão: " + defaults::kPollSeconds + ")\n"
         "\n"
         "Diagnóstico:\n"
         "  LUMO_PAGE_CONSOLE            definida: o console da página vai para a saída padrão\n"
         "                               (padrão: não definida)\n"
         "  LUMO_QUIT_WHEN_LOADED        definida: a janela fecha assim que a página carrega\n"
         "                               (padrão: não definida)\n"
         "  LUMO_LOG                     debug: o registro na saída de erros também traz\n"
         "                               endereços de publicações, handles e DIDs\n"
         "                               (padrão: não definida, registro sem esses dados)\n"
         "\n"
         "Os dados ficam em $XDG_CONFIG_HOME/lumo (senão ~/.config/lumo).\n";
}

std::string VersionText() { return std::string("lumo ") + LUMO_VERSION; }

}  // namespace lumo
