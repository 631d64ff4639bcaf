// ChatService: conversations and messages, read and written through the
// account server's forwarding to the chat service. Answers are read without
// trusting their shape: an entry of the wrong kind loses its fields.
#include "services/chat/chat.h"

#include <glib.h>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "services/repo_records.h"

namespace lumo {

using json_read::Count;
using json_read::IsType;
using json_read::Items;
using json_read::Member;
using json_read::Text;

namespace {

constexpr char kMessageView[] = "chat.bsky.convo.defs#messageView";
constexpr char kMessageRef[] = "chat.bsky.convo.defs#messageRef";
constexpr int kConvosPerPage = 100;
constexpr int kConvosWithUnreadCounted = 50;
constexpr int kMessagesPerPage = 100;
constexpr char kAccepted[] = "accepted";
constexpr char kRequest[] = "request";
// Between an emoji and who gave it, and between reactions.
constexpr char kReactionBy[] = " de ";
constexpr char kReactionSeparator[] = ", ";
// The longest reaction value the lexicon takes, in bytes.
constexpr size_t kMaxReactionBytes = 64;

// What the page shows for a sender it cannot name, for the signed-in user
// when the conversation's members are unknown, and for a message answered
// that is not on the page.
constexpr char kUnknownSender[] = "Desconhecido";
constexpr char kYou[] = "Você";
constexpr char kEarlierMessage[] = "Mensagem anterior";

using TextByKey = std::unordered_map<std::string, std::string>;

std::string AsText(JsonView value) { return std::string(value.TextView()); }

ChatConvoDTO ConvoSummary(JsonView convo) {
  ChatConvoDTO summary;
  summary.id = Text(convo, "id");
  summary.rev = Text(convo, "rev");
  for (JsonView member : Items(convo, "members")) {
    if (member.IsObject()) summary.members += Text(member, "handle") + " ";
  }
  // A deleted last message has no text to show.
  const JsonView last = Member(convo, "lastMessage");
  if (IsType(last, kMessageView)) summary.lastMessage = Text(last, "text");
  summary.unreadCount = Count(convo, "unreadCount");
  summary.muted = Member(convo, "muted").IsTrue();
  const JsonView status = Member(convo, "status");
  summary.status = status.IsString() ? AsText(status) : kAccepted;
  return summary;
}

// The unread messages of the accepted conversations, or with `requests` of
// the message requests; muted conversations and counts below zero add
// nothing, and the total stops at the largest number rather than overflow.
int64_t UnreadTotal(const JsonList<ChatConvoDTO>& convos, bool requests) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  int64_t total = 0;
  if (!convos) return total;
  for (const ChatConvoDTO& convo : *convos) {
    if (convo.muted || (convo.status == kRequest) != requests) continue;
    const int64_t unread = std::max<int64_t>(convo.unreadCount, 0);
    total = unread > kMost - total ? kMost : total + unread;
  }
  return total;
}

// How a display name sounds: the same after case folding and normalising,
// with no space around it.
std::string SpokenNameKey(const std::string& name) {
  g_autofree char* normalised = g_utf8_normalize(name.c_str(), -1, G_NORMALIZE_ALL);
  if (normalised == nullptr) return name;
  g_autofree char* folded = g_utf8_casefold(normalised, -1);
  return g_strstrip(folded);
}

// DID → the name a member's messages are read with: the display name, or the
// handle when it has none. So that no one can sound like someone else, a
// display name that another member also bears (the user included), or that
// reads like "Você", comes with the handle.
TextByKey MemberNames(JsonView convo) {
  struct ConvoMember {
    std::string did, handle, displayName;
  };
  std::vector<ConvoMember> members;
  std::unordered_map<std::string, int> bearers;
  for (JsonView member : Items(convo, "members")) {
    const JsonView did = Member(member, "did");
    if (!did.IsString()) continue;
    ConvoMember each{AsText(did), Text(member, "handle"), Text(member, "displayName")};
    if (!each.displayName.empty()) ++bearers[SpokenNameKey(each.displayName)];
    members.push_back(std::move(each));
  }
  const std::string you = SpokenNameKey(kYou);
  TextByKey names;
  for (const ConvoMember& member : members) {
    if (member.displayName.empty()) {
      names.insert_or_assign(member.did, member.handle);
      continue;
    }
    const std::string key = SpokenNameKey(member.displayName);
    const bool soundsLikeAnother = bearers[key] > 1 || key == you;
    names.insert_or_assign(member.did, soundsLikeAnother && !member.handle.empty()
                                           ? member.displayName + " (" + member.handle + ")"
                                           : member.displayName);
  }
  return names;
}

// Message id → text, for the messages of the page.
TextByKey TextsById(JsonView messages) {
  TextByKey texts;
  for (JsonView message : messages) {
    const JsonView id = Member(message, "id");
    const JsonView text = Member(message, "text");
    if (IsType(message, kMessageView) && id.IsString() && text.IsString()) {
      texts.insert_or_assign(AsText(id), AsText(text));
    }
  }
  return texts;
}

// Who sent a message, or gave a reaction (its `sender`).
std::string SenderName(JsonView message, const TextByKey& names, const std::string& sessionDid) {
  const JsonView did = Member(Member(message, "sender"), "did");
  if (!did.IsString()) return kUnknownSender;
  std::string senderDid = AsText(did);
  if (senderDid == sessionDid) return kYou;
  if (auto found = names.find(senderDid); found != names.end()) return found->second;
  return senderDid;
}

// The record embedded (on its own, or with media), else the link.
std::string EmbeddedUri(JsonView message) {
  const JsonView embed = Member(message, "embed");
  if (!embed.IsObject()) return {};
  const JsonView record = Member(embed, "record");
  if (!record.IsObject()) return Text(Member(embed, "external"), "uri");
  if (Member(record, "uri").IsString()) return Text(record, "uri");
  return Text(Member(record, "record"), "uri");
}

// The text of the message this one answers, by its last message reference.
std::string AnsweredText(JsonView message, const TextByKey& texts) {
  std::string answered;
  for (JsonView facet : Items(message, "facets")) {
    for (JsonView feature : Items(facet, "features")) {
      const JsonView id = Member(feature, "messageId");
      if (!IsType(feature, kMessageRef) || !id.IsString()) continue;
      const auto found = texts.find(AsText(id));
      answered = found != texts.end() && !found->second.empty() ? found->second : kEarlierMessage;
    }
  }
  return answered;
}

// The reactions said, the oldest first ("❤️ de Bob, 👍 de Você"), and the
// emoji the user gave.
struct ReactionsRead {
  std::string said;
  JsonList<std::string> own;
};

ReactionsRead Reactions(JsonView message, const TextByKey& names, const std::string& sessionDid) {
  ReactionsRead read;
  for (JsonView reaction : Items(message, "reactions")) {
    const JsonView value = Member(reaction, "value");
    if (!value.IsString() || value.TextView().empty()) continue;
    const std::string by = SenderName(reaction, names, sessionDid);
    if (!read.said.empty()) read.said += kReactionSeparator;
    read.said += AsText(value) + kReactionBy + by;
    if (Text(Member(reaction, "sender"), "did") == sessionDid) Append(read.own, AsText(value));
  }
  return read;
}

ChatMessagesDTO MessagePage(JsonView answer, const TextByKey& names, const std::string& sessionDid) {
  ChatMessagesDTO page;
  page.cursor = Text(answer, "cursor");
  const JsonView messages = Member(answer, "messages");
  const TextByKey texts = TextsById(messages);
  for (JsonView message : messages) {
    if (!IsType(message, kMessageView)) continue;
    ReactionsRead reactions = Reactions(message, names, sessionDid);
    Append(page.messages, ChatMessageDTO{
                              Text(message, "id"),
                              Text(message, "rev"),
                              SenderName(message, names, sessionDid),
                              Text(message, "text"),
                              Text(message, "sentAt"),
                              EmbeddedUri(message),
                              AnsweredText(message, texts),
                              std::move(reactions.said),
                              std::move(reactions.own),
                          });
  }
  return page;
}

}  // namespace

ChatService::ChatService(BSkyClient& clientMgr, const std::string& chatServiceDid)
    : clientMgr_(clientMgr), proxy_{{"atproto-proxy", chatServiceDid + "#bsky_chat"}} {}

Result<JsonDocument> ChatService::ChatQuery(const AtpClient& client, const char* nsid,
                                           const QueryParams& params) const {
  return client.QueryDocument(nsid, params, proxy_);
}

Status ChatService::ChatProcedure(const char* nsid, const Json& input) {
  return SendProcedure(clientMgr_, nsid, input, proxy_);
}

Result<JsonList<ChatConvoDTO>> ChatService::ConvoPage(const std::string& cursor, int limit, const char* status) {
  return clientMgr_.WithClientResult<JsonList<ChatConvoDTO>>(
      [&](const AtpClient& client) -> Result<JsonList<ChatConvoDTO>> {
        auto answer = ChatQuery(client, "chat.bsky.convo.listConvos",
                                Params().Add("cursor", cursor).Add("limit", limit).Add("status", status));
        if (!answer.ok()) return answer.error();
        JsonList<ChatConvoDTO> convos;
        for (JsonView convo : Items(answer->Root(), "convos")) {
          if (convo.IsObject()) Append(convos, ConvoSummary(convo));
        }
        return convos;
      });
}

Result<JsonList<ChatConvoDTO>> ChatService::ListConvos(const std::string& cursor) {
  return ConvoPage(cursor, kConvosPerPage, kAccepted);
}

Result<JsonList<ChatConvoDTO>> ChatService::ListRequests(const std::string& cursor) {
  return ConvoPage(cursor, kConvosPerPage, kRequest);
}

Result<int64_t> ChatService::GetUnreadCount() {
  auto convos = ConvoPage("", kConvosWithUnreadCounted, kAccepted);
  if (!convos.ok()) return convos.error();
  return UnreadTotal(*convos, /*requests=*/false);
}

Result<int64_t> ChatService::GetUnreadRequestsCount() {
  auto requests = ConvoPage("", kConvosWithUnreadCounted, kRequest);
  if (!requests.ok()) return requests.error();
  return UnreadTotal(*requests, /*requests=*/true);
}

Result<ChatMessagesDTO> ChatService::GetMessages(const std::string& convoId, const std::string& cursor) {
  return clientMgr_.WithClientResult<ChatMessagesDTO>([&](const AtpClient& client) -> Result<ChatMessagesDTO> {
    // Without the conversation the senders go unnamed; the messages still come.
    auto convo = ChatQuery(client, "chat.bsky.convo.getConvo", Params().AddAlways("convoId", convoId));
    const TextByKey names = convo.ok() ? MemberNames(Member(convo->Root(), "convo")) : TextByKey();
    auto answer = ChatQuery(
        client, "chat.bsky.convo.getMessages",
        Params().AddAlways("convoId", convoId).Add("limit", kMessagesPerPage).Add("cursor", cursor));
    if (!answer.ok()) return answer.error();
    return MessagePage(answer->Root(), names, SessionDid(client));
  });
}

Result<ChatConvoDTO> ChatService::GetConvoForMembers(const std::vector<std::string>& members) {
  return clientMgr_.WithClientResult<ChatConvoDTO>([&](const AtpClient& client) -> Result<ChatConvoDTO> {
    auto answer = ChatQuery(client, "chat.bsky.convo.getConvoForMembers", Params().AddEach("members", members));
    if (!answer.ok()) return answer.error();
    return ConvoSummary(Member(answer->Root(), "convo"));
  });
}

Status ChatService::SendMessage(const std::string& convoId, const std::string& text) {
  return ChatProcedure("chat.bsky.convo.sendMessage",
                       Json{{"convoId", convoId}, {"message", Json{{"text", text}}}});
}

Status ChatService::UpdateReadStatus(const std::string& convoId, const std::string& messageId) {
  return ChatProcedure("chat.bsky.convo.updateRead", Json{{"convoId", convoId}, {"messageId", messageId}});
}

Status ChatService::MuteConvo(const std::string& convoId) {
  return ChatProcedure("chat.bsky.convo.muteConvo", Json{{"convoId", convoId}});
}

Status ChatService::UnmuteConvo(const std::string& convoId) {
  return ChatProcedure("chat.bsky.convo.unmuteConvo", Json{{"convoId", convoId}});
}

Status ChatService::LeaveConvo(const std::string& convoId) {
  return ChatProcedure("chat.bsky.convo.leaveConvo", Json{{"convoId", convoId}});
}

Status ChatService::AcceptConvo(const std::string& convoId) {
  return ChatProcedure("chat.bsky.convo.acceptConvo", Json{{"convoId", convoId}});
}

namespace {

// A reaction the chat service would refuse for its size, refused here
// without a request, under the service's own name for it.
Status CheckReactionValue(const std::string& value) {
  if (!value.empty() && value.size() <= kMaxReactionBytes) return {};
  return Error{.text = "reaction refused: not one emoji", .kind = ErrorKind::kLocal, .name = "ReactionInvalidValue"};
}

}  // namespace

Status ChatService::AddReaction(const std::string& convoId, const std::string& messageId,
                                const std::string& value) {
  if (Status checked = CheckReactionValue(value); !checked) return checked;
  return ChatProcedure("chat.bsky.convo.addReaction",
                       Json{{"convoId", convoId}, {"messageId", messageId}, {"value", value}});
}

Status ChatService::RemoveReaction(const std::string& convoId, const std::string& messageId,
                                   const std::string& value) {
  if (Status checked = CheckReactionValue(value); !checked) return checked;
  return ChatProcedure("chat.bsky.convo.removeReaction",
                       Json{{"convoId", convoId}, {"messageId", messageId}, {"value", value}});
}

Status ChatService::DeleteMessage(const std::string& convoId, const std::string& messageId) {
  return ChatProcedure("chat.bsky.convo.deleteMessageForSelf",
                       Json{{"convoId", convoId}, {"messageId", messageId}});
}

}  // namespace lumo
