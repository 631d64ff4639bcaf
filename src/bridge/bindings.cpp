// Every bound method, one row each.
#include "app.h"
#include "bridge/method_table.h"

namespace lumo {

MethodTable BuildMethodTable(App& app) {
  MethodTable table;
  table.Bind("AuthService.Login", app.auth(), &AuthService::Login);
  table.Bind("AuthService.RestoreSession", app.auth(), &AuthService::RestoreSession);
  table.Bind("AuthService.CheckSession", app.auth(), &AuthService::CheckSession);
  table.Bind("AuthService.Logout", app.auth(), &AuthService::Logout);
  return table;
}

}  // namespace lumo
