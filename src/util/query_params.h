// An XRPC query's parameters, in order, and a builder for them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumo {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Query parameters; empty texts and zero numbers are left out.
class Params {
 public:
  Params& Add(const char* name, const std::string& value) {
    if (!value.empty()) params_.emplace_back(name, value);
    return *this;
  }
  Params& Add(const char* name, int value) {
    if (value != 0) params_.emplace_back(name, std::to_string(value));
    return *this;
  }
  // Sent whatever its value.
  Params& AddAlways(const char* name, const std::string& value) {
    params_.emplace_back(name, value);
    return *this;
  }
  Params& AddEach(const char* name, const std::vector<std::string>& values) {
    for (const auto& value : values) params_.emplace_back(name, value);
    return *this;
  }
  operator const QueryParams&() const { return params_; }

 private:
  QueryParams params_;
};

}  // namespace lumo
