// Many accounts of the local network, made once per run of the tests, for
// the walks that go past one page: a starter pack's list holds up to 150
// members, and listings come 100 records a page.
#pragma once

#include <vector>

#include "signed_in.h"

namespace lumo::testing {

inline constexpr size_t kCrowdSize = 150;

inline const std::vector<Account>& Crowd() {
  static const std::vector<Account> crowd = [] {
    std::vector<Account> made;
    for (size_t i = 0; i < kCrowdSize; ++i) made.push_back(SignedIn::CreateAccount("multidao"));
    return made;
  }();
  return crowd;
}

}  // namespace lumo::testing
