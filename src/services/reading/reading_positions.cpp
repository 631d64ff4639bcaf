/*
 * Reads and saves one position per account and list. Both public methods check their texts first,
 * then ask SignedInDid for the account, and only then turn to the store, so a bad argument or a
 * missing session costs no database call. The service holds no position itself.
 */
#include "services/reading/reading_positions.h"

namespace lumo {
namespace {

// A list's name or an item's address is a few hundred bytes at most; more is
// not something the page makes.
constexpr size_t kLongestText = 2048;

// The limit counts bytes, not characters: a text of 2048 bytes passes, one of 2049 fails.
Status CheckText(const char* what, const std::string& text, bool mayBeEmpty) {
  if (!mayBeEmpty && text.empty()) return Error{std::string(what) + " is empty"};
  if (text.size() > kLongestText) return Error{std::string(what) + " is longer than 2048 bytes"};
  return {};
}

}  // namespace

ReadingPositionService::ReadingPositionService(BSkyClient& clientMgr, DB& db) : clientMgr_(clientMgr), db_(db) {}

Result<std::string> ReadingPositionService::SignedInDid() const {
  auto client = clientMgr_.GetClient();
  if (!client.ok()) return client.error();
  // One session object serves both the check and the read, so a renewal on another thread cannot
  // change the DID in between.
  const auto session = (*client)->session();
  if (!session || session->did.empty()) return Error{"client not authenticated"};
  return session->did;
}

Result<ReadingPositionDTO> ReadingPositionService::GetReadingPosition(const std::string& listKey) {
  if (auto checked = CheckText("the list's name", listKey, false); !checked.ok()) return checked.error();
  auto did = SignedInDid();
  if (!did.ok()) return did.error();
  auto stored = db_.GetReadingPosition(*did, listKey);
  if (!stored.ok()) return stored.error();
  // A failed read was returned above; a read that found nothing is a success with empty texts.
  if (!stored->has_value()) return ReadingPositionDTO{};
  return ReadingPositionDTO{(*stored)->postUri, (*stored)->sortAt};
}

Status ReadingPositionService::SaveReadingPosition(const std::string& listKey, const std::string& postUri,
                                                   const std::string& sortAt) {
  if (auto checked = CheckText("the list's name", listKey, false); !checked.ok()) return checked;
  if (auto checked = CheckText("the item's address", postUri, false); !checked.ok()) return checked;
  if (auto checked = CheckText("the item's time", sortAt, true); !checked.ok()) return checked;
  auto did = SignedInDid();
  if (!did.ok()) return did.error();
  return db_.SaveReadingPosition(*did, listKey, ReadingPosition{postUri, sortAt});
}

}  // namespace lumo
