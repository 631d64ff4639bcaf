// The search service: posts by text with optional filters, and accounts.
// Each returns the first page the network gives, with its cursor.
#pragma once

#include <string>

#include "services/models.h"
#include "services/session/bsky_client.h"

namespace lumo {

class SearchService {
 public:
  explicit SearchService(BSkyClient& clientMgr) : clientMgr_(clientMgr) {}

  Result<SearchDTO> SearchPosts(const PostSearchFilter& filter);
  Result<ProfileListDTO> SearchProfiles(const std::string& query, const std::string& cursor);
  Result<ProfileListDTO> SearchProfilesTypeahead(const std::string& query);

 private:
  BSkyClient& clientMgr_;
};

}  // namespace lumo
