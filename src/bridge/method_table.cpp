/*
 * Running a bound method takes two steps: the named row checks and decodes the arguments into a
 * closure, then that closure is invoked and its outcome handed back.
 */
#include "bridge/method_table.h"

namespace lumo {

Result<MethodTable::PreparedCall> MethodTable::Prepare(const std::string& name,
                                                       const Json& args) const {
  auto row = rows_.find(name);
  if (row == rows_.end()) return Error{"unknown method: " + name};
  return row->second(args);
}

CallOutcome MethodTable::Call(const std::string& name, const Json& args) const {
  auto prepared = Prepare(name, args);
  if (!prepared.ok()) return {CallOutcome::Kind::kBadCall, "null", prepared.error()};
  return (*prepared)();
}

std::vector<std::string> MethodTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, preparer] : rows_) names.push_back(name);
  return names;
}

const std::vector<Parameter>& MethodTable::ParametersOf(const std::string& name) const {
  // Static, so the reference returned for an unknown name stays valid after the call ends.
  static const std::vector<Parameter> kNone;
  auto found = parameters_.find(name);
  return found != parameters_.end() ? found->second : kNone;
}

}  // namespace lumo
