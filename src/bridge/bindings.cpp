// Every bound method, one row each.
#include "app.h"
#include "bridge/method_table.h"

namespace lumo {

// Fills a new table with one row per method the page can call. Each row pairs a "Service.Method"
// string with an object and a member function pointer; a pointer carries no parameter names, so
// those are spelled out by hand in the last list. The accessors dereference App's unique_ptrs, so
// the app must come from App::Create, which fills them all. The objects stay owned by the app, so
// the table must not be used once the app is gone.
MethodTable BuildMethodTable(App& app) {
  MethodTable table;
  // The only row bound to the app itself and not to a service it owns; its public prefix is
  // AppService although the class is App.
  table.Bind("AppService.GetWebAppBase", app, &App::GetWebAppBase, {});
  table.Bind("SoundService.GetSettings", app.sounds(), &SoundService::GetSettings, {});
  // This is the same ChatSettingsService that App::Create hands to HeardUnreadChat for the account
  // list and the poller, so the page and those unread counts work from one settings object.
  table.Bind("ChatSettingsService.GetHearRequests", app.chatSettings(), &ChatSettingsService::GetHearRequests, {});
  table.Bind("ChatSettingsService.SaveHearRequests", app.chatSettings(), &ChatSettingsService::SaveHearRequests,
             {"hear"});
  // App::Create has already called ApplySaved on this service, so the stored sound settings are
  // applied before a row here can be called.
  table.Bind("SoundService.SaveSettings", app.sounds(), &SoundService::SaveSettings,
             {"enabled", "volume", "mutedEvents"});
  // Positions are asked for by list alone. No account is among the arguments: the service was
  // built with the client manager and the store.
  table.Bind("ReadingPositionService.GetReadingPosition", app.readingPositions(),
             &ReadingPositionService::GetReadingPosition, {"listKey"});
  table.Bind("ReadingPositionService.SaveReadingPosition", app.readingPositions(),
             &ReadingPositionService::SaveReadingPosition, {"listKey", "postUri", "sortAt"});
  table.Bind("AccountsService.ListAccounts", app.accounts(), &AccountsService::ListAccounts, {});
  // Takes a did, not a handle. App::ActAs is the way in for a handle: it looks the did up among
  // the signed-in accounts and then switches for this run only.
  table.Bind("AccountsService.SwitchAccount", app.accounts(), &AccountsService::SwitchAccount, {"did"});
  table.Bind("DraftService.ListDrafts", app.drafts(), &DraftService::ListDrafts, {});
  table.Bind("DraftService.SaveDraft", app.drafts(), &DraftService::SaveDraft, {"draftId", "content"});
  table.Bind("DraftService.GetDraftMedia", app.drafts(), &DraftService::GetDraftMedia, {"draftId"});
  table.Bind("DraftService.DeleteDraft", app.drafts(), &DraftService::DeleteDraft, {"draftId"});
  // ReadText and StopReading share one service object, and StopReading is of use only while a
  // reading is under way, so a caller of this table must be able to run the second while the first
  // has not returned. StopReading takes no argument and so cannot name one reading; App::Shutdown
  // calls it too.
  table.Bind("ImageTextService.ReadText", app.imageText(), &ImageTextService::ReadText, {"url"});
  table.Bind("ImageTextService.StopReading", app.imageText(), &ImageTextService::StopReading, {});
  // The braces build a BoundServices by position, so this order must match its member order. The
  // temporary lasts only for this call, which is enough because the services it refers to belong
  // to the app.
  BindServiceMethods(table, {app.auth(), app.feed(), app.postBuilder(), app.notifications(), app.social(),
                             app.moderation(), app.search(), app.chat()});
  return table;
}

// Adds the rows of the eight services in BoundServices. It takes no App, so a caller that has only
// these services can fill a table with them. The struct is const, yet the references taken from it
// below are not: its members are themselves references, and the bound methods may change the
// services.
void BindServiceMethods(MethodTable& table, const BoundServices& services) {
  AuthService& auth = services.auth;
  table.Bind("AuthService.Login", auth, &AuthService::Login, {"identifier", "password", "remember"});
  // App::Startup calls CheckSession and drops its result; the page learns how signing in went from
  // its own RestoreSession call.
  table.Bind("AuthService.RestoreSession", auth, &AuthService::RestoreSession, {});
  table.Bind("AuthService.CheckSession", auth, &AuthService::CheckSession, {});
  table.Bind("AuthService.Logout", auth, &AuthService::Logout, {});
  table.Bind("AuthService.CurrentHandle", auth, &AuthService::CurrentHandle, {});
  // Names the account by did, where Logout takes no account at all.
  table.Bind("AuthService.SignOutAccount", auth, &AuthService::SignOutAccount, {"did"});
  FeedService& feed = services.feed;
  // The poller holds this same FeedService, so a page call can meet a check under way on the same
  // object.
  table.Bind("FeedService.GetTimeline", feed, &FeedService::GetTimeline, {"cursor", "limit"});
  table.Bind("FeedService.GetAuthorFeed", feed, &FeedService::GetAuthorFeed,
             {"actor", "cursor", "limit", "filter"});
  table.Bind("FeedService.GetCustomFeed", feed, &FeedService::GetCustomFeed, {"feed", "cursor", "limit"});
  table.Bind("FeedService.GetListFeed", feed, &FeedService::GetListFeed, {"list", "cursor", "limit"});
  table.Bind("FeedService.GetActorLikes", feed, &FeedService::GetActorLikes, {"actor", "cursor", "limit"});
  table.Bind("FeedService.GetPosts", feed, &FeedService::GetPosts, {"uris"});
  // Here and in the next two rows uri names the post and cid the exact version of it; the cursor
  // comes last.
  table.Bind("FeedService.GetQuotes", feed, &FeedService::GetQuotes, {"uri", "cid", "cursor"});
  table.Bind("FeedService.GetLikes", feed, &FeedService::GetLikes, {"uri", "cid", "cursor"});
  table.Bind("FeedService.GetRepostedBy", feed, &FeedService::GetRepostedBy, {"uri", "cid", "cursor"});
  table.Bind("FeedService.GetPostThread", feed, &FeedService::GetPostThread, {"uri", "depth"});
  table.Bind("FeedService.GetThread", feed, &FeedService::GetThread, {"uri", "depth"});
  table.Bind("FeedService.GetSavedFeeds", feed, &FeedService::GetSavedFeeds, {});
  // The cursor comes before the query here, the reverse of SearchProfiles. Each list has to follow
  // its own method's parameter order, not that of a similar row.
  table.Bind("FeedService.GetPopularFeedGenerators", feed, &FeedService::GetPopularFeedGenerators,
             {"cursor", "query"});
  table.Bind("FeedService.GetBookmarks", feed, &FeedService::GetBookmarks, {"cursor", "limit"});
  PostBuilderService& postBuilder = services.postBuilder;
  // Eleven names, in parameter order. Despite being called paths, imagePaths and videoPath carry
  // data URLs when the app was created with the default MediaFrom.
  table.Bind("PostBuilderService.CreatePost", postBuilder, &PostBuilderService::CreatePost,
             {"text", "replyUri", "replyCid", "imagePaths", "altTexts", "videoPath", "videoAlt", "link",
              "lang", "threadgate", "captions"});
  // Ten names: a quote has no link, so lang is eighth here but ninth in CreatePost. Copying one
  // list over the other would shift every later name.
  table.Bind("PostBuilderService.QuotePost", postBuilder, &PostBuilderService::QuotePost,
             {"text", "quotedUri", "quotedCid", "imagePaths", "altTexts", "videoPath", "videoAlt", "lang",
              "threadgate", "captions"});
  table.Bind("PostBuilderService.CheckVideoStatus", postBuilder, &PostBuilderService::CheckVideoStatus,
             {"jobId"});
  // The url may be any text the page sends. Which addresses can be reached is decided by the
  // transport App::Create gave the service, not by this row.
  table.Bind("PostBuilderService.FetchLinkCard", postBuilder, &PostBuilderService::FetchLinkCard, {"url"});
  table.Bind("PostBuilderService.LikePost", postBuilder, &PostBuilderService::LikePost, {"uri", "cid"});
  // A like is a record of its own in the AT protocol, so undoing it takes the like's uri and not
  // the post's. DeleteRepost and Unfollow follow the same pattern, and the page has to keep those
  // uris.
  table.Bind("PostBuilderService.UnlikePost", postBuilder, &PostBuilderService::UnlikePost, {"likeUri"});
  table.Bind("PostBuilderService.Repost", postBuilder, &PostBuilderService::Repost, {"uri", "cid"});
  table.Bind("PostBuilderService.DeleteRepost", postBuilder, &PostBuilderService::DeleteRepost,
             {"repostUri"});
  table.Bind("PostBuilderService.BookmarkPost", postBuilder, &PostBuilderService::BookmarkPost,
             {"uri", "cid"});
  table.Bind("PostBuilderService.UnbookmarkPost", postBuilder, &PostBuilderService::UnbookmarkPost,
             {"bookmarkRef", "postUri"});
  table.Bind("PostBuilderService.DeletePost", postBuilder, &PostBuilderService::DeletePost, {"uri"});
  table.Bind("PostBuilderService.HideReply", postBuilder, &PostBuilderService::HideReply,
             {"rootUri", "replyUri"});
  table.Bind("PostBuilderService.SetQuotesAllowed", postBuilder, &PostBuilderService::SetQuotesAllowed,
             {"postUri", "allowed"});
  // The quoted post comes first, the quoting one second; swapped, they would name the wrong post.
  // One row serves both directions through the detached flag.
  table.Bind("PostBuilderService.SetQuoteDetached", postBuilder, &PostBuilderService::SetQuoteDetached,
             {"quotedUri", "quotingUri", "detached"});
  NotificationsService& notifications = services.notifications;
  table.Bind("NotificationsService.GetNotifications", notifications, &NotificationsService::GetNotifications,
             {"cursor"});
  table.Bind("NotificationsService.UpdateSeen", notifications, &NotificationsService::UpdateSeen, {"seenAt"});
  table.Bind("NotificationsService.GetUnreadCount", notifications, &NotificationsService::GetUnreadCount, {});
  SocialService& social = services.social;
  table.Bind("SocialService.GetProfile", social, &SocialService::GetProfile, {"actor"});
  table.Bind("SocialService.GetFollowers", social, &SocialService::GetFollowers, {"actor", "cursor"});
  table.Bind("SocialService.GetFollows", social, &SocialService::GetFollows, {"actor", "cursor"});
  table.Bind("SocialService.GetSuggestedFollows", social, &SocialService::GetSuggestedFollows, {});
  table.Bind("SocialService.Follow", social, &SocialService::Follow, {"did"});
  table.Bind("SocialService.SetActivitySubscription", social, &SocialService::SetActivitySubscription,
             {"did", "kind"});
  table.Bind("SocialService.GetActivitySubscriptions", social, &SocialService::GetActivitySubscriptions,
             {"cursor"});
  table.Bind("SocialService.Unfollow", social, &SocialService::Unfollow, {"followUri"});
  // Carries the profile's text only. The pictures go through the two rows below, under the same
  // MediaFrom rule as post media.
  table.Bind("SocialService.UpdateProfile", social, &SocialService::UpdateProfile,
             {"displayName", "description"});
  table.Bind("SocialService.UploadProfileAvatar", social, &SocialService::UploadProfileAvatar, {"source"});
  table.Bind("SocialService.UploadProfileBanner", social, &SocialService::UploadProfileBanner, {"source"});
  table.Bind("SocialService.GetActorLists", social, &SocialService::GetActorLists, {"actor", "cursor"});
  table.Bind("SocialService.GetListMembers", social, &SocialService::GetListMembers, {"listUri", "cursor"});
  table.Bind("SocialService.CreateList", social, &SocialService::CreateList,
             {"name", "purpose", "description"});
  table.Bind("SocialService.EditList", social, &SocialService::EditList,
             {"listUri", "name", "purpose", "description"});
  table.Bind("SocialService.DeleteList", social, &SocialService::DeleteList, {"listUri"});
  table.Bind("SocialService.AddUserToList", social, &SocialService::AddUserToList, {"listUri", "memberDid"});
  // Needs the uri of the membership record, not the list and member that AddUserToList takes.
  table.Bind("SocialService.RemoveUserFromList", social, &SocialService::RemoveUserFromList, {"listItemUri"});
  table.Bind("SocialService.SubscribeList", social, &SocialService::SubscribeList, {"listUri"});
  table.Bind("SocialService.UnsubscribeList", social, &SocialService::UnsubscribeList, {"listUri"});
  table.Bind("SocialService.MuteList", social, &SocialService::MuteList, {"listUri"});
  table.Bind("SocialService.UnmuteList", social, &SocialService::UnmuteList, {"listUri"});
  table.Bind("SocialService.BlockList", social, &SocialService::BlockList, {"listUri"});
  // Takes the uri of the block record, while unmuting or unsubscribing takes the list's own uri.
  table.Bind("SocialService.UnblockList", social, &SocialService::UnblockList, {"listBlockUri"});
  table.Bind("SocialService.GetMembersToFollow", social, &SocialService::GetMembersToFollow, {"listUri"});
  table.Bind("SocialService.FollowAllInList", social, &SocialService::FollowAllInList, {"listUri"});
  table.Bind("SocialService.GetActorStarterPacks", social, &SocialService::GetActorStarterPacks,
             {"actor", "cursor"});
  table.Bind("SocialService.CreateStarterPack", social, &SocialService::CreateStarterPack,
             {"name", "description", "listUri"});
  table.Bind("SocialService.DeleteStarterPack", social, &SocialService::DeleteStarterPack,
             {"starterPackUri"});
  table.Bind("SocialService.GetPreferences", social, &SocialService::GetPreferences, {});
  table.Bind("SocialService.UpdateMutedWords", social, &SocialService::UpdateMutedWords, {"words"});
  table.Bind("SocialService.UpdateAdultContentEnabled", social, &SocialService::UpdateAdultContentEnabled,
             {"enabled"});
  table.Bind("SocialService.UpdateContentFilters", social, &SocialService::UpdateContentFilters, {"filters"});
  table.Bind("SocialService.UpdateThreadPreferences", social, &SocialService::UpdateThreadPreferences,
             {"sort", "prioritizeFollowed"});
  table.Bind("SocialService.UpdateSavedFeeds", social, &SocialService::UpdateSavedFeeds, {"pinned", "saved"});
  // Covers four values only: prioritizeFollowed goes through UpdateThreadPreferences, and the
  // pinned and saved feeds through UpdateSavedFeeds.
  table.Bind("SocialService.UpdateAllPreferences", social, &SocialService::UpdateAllPreferences,
             {"sort", "adultContentEnabled", "mutedWords", "filters"});
  table.Bind("SocialService.PinPost", social, &SocialService::PinPost, {"uri", "cid"});
  // No argument is needed, as a profile has at most one pinned post.
  table.Bind("SocialService.UnpinPost", social, &SocialService::UnpinPost, {});
  table.Bind("SocialService.AddSelfLabel", social, &SocialService::AddSelfLabel, {"value"});
  ModerationService& moderation = services.moderation;
  table.Bind("ModerationService.MuteActor", moderation, &ModerationService::MuteActor, {"actor"});
  table.Bind("ModerationService.UnmuteActor", moderation, &ModerationService::UnmuteActor, {"actor"});
  table.Bind("ModerationService.MuteThread", moderation, &ModerationService::MuteThread, {"root"});
  table.Bind("ModerationService.UnmuteThread", moderation, &ModerationService::UnmuteThread, {"root"});
  table.Bind("ModerationService.BlockActor", moderation, &ModerationService::BlockActor, {"did"});
  // Takes the account's did, unlike Unfollow, which wants the uri of the record.
  table.Bind("ModerationService.UnblockActor", moderation, &ModerationService::UnblockActor, {"did"});
  table.Bind("ModerationService.GetMutes", moderation, &ModerationService::GetMutes, {"cursor"});
  table.Bind("ModerationService.GetBlocks", moderation, &ModerationService::GetBlocks, {"cursor"});
  // The cid ties the report to one version of the post; ReportAccount has only a did to give.
  table.Bind("ModerationService.ReportPost", moderation, &ModerationService::ReportPost,
             {"uri", "cid", "reasonType", "reason"});
  table.Bind("ModerationService.ReportAccount", moderation, &ModerationService::ReportAccount,
             {"did", "reasonType", "reason"});
  SearchService& search = services.search;
  // All search criteria travel in one filter argument, so a new criterion changes that type and
  // not this row.
  table.Bind("SearchService.SearchPosts", search, &SearchService::SearchPosts, {"filter"});
  table.Bind("SearchService.SearchProfiles", search, &SearchService::SearchProfiles, {"query", "cursor"});
  table.Bind("SearchService.SearchProfilesTypeahead", search, &SearchService::SearchProfilesTypeahead,
             {"query"});
  ChatService& chat = services.chat;
  table.Bind("ChatService.ListConvos", chat, &ChatService::ListConvos, {"cursor"});
  table.Bind("ChatService.GetMessages", chat, &ChatService::GetMessages, {"convoId", "cursor"});
  table.Bind("ChatService.SendMessage", chat, &ChatService::SendMessage, {"convoId", "text"});
  table.Bind("ChatService.UpdateReadStatus", chat, &ChatService::UpdateReadStatus, {"convoId", "messageId"});
  // Calls ChatService directly, so the hear-requests setting plays no part here; HeardUnreadChat
  // combines the two for the account list and the poller. The prefix keeps this row apart from
  // NotificationsService.GetUnreadCount.
  table.Bind("ChatService.GetUnreadCount", chat, &ChatService::GetUnreadCount, {});
  table.Bind("ChatService.MuteConvo", chat, &ChatService::MuteConvo, {"convoId"});
  table.Bind("ChatService.UnmuteConvo", chat, &ChatService::UnmuteConvo, {"convoId"});
  table.Bind("ChatService.LeaveConvo", chat, &ChatService::LeaveConvo, {"convoId"});
  table.Bind("ChatService.GetConvoForMembers", chat, &ChatService::GetConvoForMembers, {"members"});
  table.Bind("ChatService.DeleteMessage", chat, &ChatService::DeleteMessage, {"convoId", "messageId"});
  table.Bind("ChatService.ListRequests", chat, &ChatService::ListRequests, {"cursor"});
  table.Bind("ChatService.AcceptConvo", chat, &ChatService::AcceptConvo, {"convoId"});
  // A message is addressed by conversation and message id together, and RemoveReaction must be
  // given the same value to name the reaction it takes away.
  table.Bind("ChatService.AddReaction", chat, &ChatService::AddReaction, {"convoId", "messageId", "value"});
  table.Bind("ChatService.RemoveReaction", chat, &ChatService::RemoveReaction, {"convoId", "messageId", "value"});
}

}  // namespace lumo
