// The chat service: the signed-in user's direct-message conversations and
// their messages. Every call goes to the account server, which forwards it
// to the network's chat service (the atproto-proxy header), with the same
// session, refresh and retry as every other call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/models.h"
#include "services/session/bsky_client.h"

namespace lumo {

class ChatService {
 public:
  // chatServiceDid: the chat service the account server forwards to.
  ChatService(BSkyClient& clientMgr, const std::string& chatServiceDid);

  // One page of up to 100 accepted conversations (an empty cursor asks for
  // the first); the next page's cursor is not kept. Null when there are none.
  Result<JsonList<ChatConvoDTO>> ListConvos(const std::string& cursor);
  // The same of the message requests: conversations from people the user
  // does not follow, not accepted yet.
  Result<JsonList<ChatConvoDTO>> ListRequests(const std::string& cursor);
  // The request becomes one of the user's conversations.
  Status AcceptConvo(const std::string& convoId);
  // value: one emoji. Adding one the user gave already changes nothing.
  Status AddReaction(const std::string& convoId, const std::string& messageId, const std::string& value);
  Status RemoveReaction(const std::string& convoId, const std::string& messageId, const std::string& value);
  // Up to 100 messages of the conversation, newest first; deleted messages
  // are left out. Senders are named from the conversation's members when
  // they can be read.
  Result<ChatMessagesDTO> GetMessages(const std::string& convoId, const std::string& cursor);
  // The text as given, nothing added.
  Status SendMessage(const std::string& convoId, const std::string& text);
  // Marks the conversation read up to the message.
  Status UpdateReadStatus(const std::string& convoId, const std::string& messageId);
  // The unread messages summed over the first 50 conversations, requests
  // left out.
  Result<int64_t> GetUnreadCount();
  // The same over the first 50 message requests.
  Result<int64_t> GetUnreadRequestsCount();
  Status MuteConvo(const std::string& convoId);
  Status UnmuteConvo(const std::string& convoId);
  Status LeaveConvo(const std::string& convoId);
  // The conversation of exactly these members, made when there is none.
  Result<ChatConvoDTO> GetConvoForMembers(const std::vector<std::string>& members);
  // Deletes the message for the signed-in user only.
  Status DeleteMessage(const std::string& convoId, const std::string& messageId);

 private:
  // A query forwarded to the chat service, inside a unit of remote work.
  Result<JsonDocument> ChatQuery(const AtpClient& client, const char* nsid, const QueryParams& params) const;
  // A procedure forwarded to the chat service; its answer is not read.
  Status ChatProcedure(const char* nsid, const Json& input);
  // status: "accepted", "request", or "" for both.
  Result<JsonList<ChatConvoDTO>> ConvoPage(const std::string& cursor, int limit, const char* status);

  BSkyClient& clientMgr_;
  // The atproto-proxy header every call carries.
  const HttpHeaders proxy_;
};

}  // namespace lumo
