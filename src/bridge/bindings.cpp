// Every bound method, one row each.
#include "app.h"
#include "bridge/method_table.h"

namespace lumo {

MethodTable BuildMethodTable(App& app) {
  MethodTable table;
  table.Bind("AppService.GetWebAppBase", app, &App::GetWebAppBase);
  BindServiceMethods(table, {app.auth(), app.feed(), app.postBuilder(), app.notifications(), app.social(),
                             app.moderation(), app.search(), app.chat()});
  return table;
}

void BindServiceMethods(MethodTable& table, const BoundServices& services) {
  AuthService& auth = services.auth;
  table.Bind("AuthService.Login", auth, &AuthService::Login);
  table.Bind("AuthService.RestoreSession", auth, &AuthService::RestoreSession);
  table.Bind("AuthService.CheckSession", auth, &AuthService::CheckSession);
  table.Bind("AuthService.Logout", auth, &AuthService::Logout);
  table.Bind("AuthService.CurrentHandle", auth, &AuthService::CurrentHandle);
  FeedService& feed = services.feed;
  table.Bind("FeedService.GetTimeline", feed, &FeedService::GetTimeline);
  table.Bind("FeedService.GetAuthorFeed", feed, &FeedService::GetAuthorFeed);
  table.Bind("FeedService.GetCustomFeed", feed, &FeedService::GetCustomFeed);
  table.Bind("FeedService.GetListFeed", feed, &FeedService::GetListFeed);
  table.Bind("FeedService.GetActorLikes", feed, &FeedService::GetActorLikes);
  table.Bind("FeedService.GetPosts", feed, &FeedService::GetPosts);
  table.Bind("FeedService.GetQuotes", feed, &FeedService::GetQuotes);
  table.Bind("FeedService.GetLikes", feed, &FeedService::GetLikes);
  table.Bind("FeedService.GetRepostedBy", feed, &FeedService::GetRepostedBy);
  table.Bind("FeedService.GetPostThread", feed, &FeedService::GetPostThread);
  table.Bind("FeedService.GetThread", feed, &FeedService::GetThread);
  table.Bind("FeedService.GetSavedFeeds", feed, &FeedService::GetSavedFeeds);
  table.Bind("FeedService.GetPopularFeedGenerators", feed, &FeedService::GetPopularFeedGenerators);
  table.Bind("FeedService.GetBookmarks", feed, &FeedService::GetBookmarks);
  PostBuilderService& postBuilder = services.postBuilder;
  table.Bind("PostBuilderService.CreatePost", postBuilder, &PostBuilderService::CreatePost);
  table.Bind("PostBuilderService.QuotePost", postBuilder, &PostBuilderService::QuotePost);
  table.Bind("PostBuilderService.CheckVideoStatus", postBuilder, &PostBuilderService::CheckVideoStatus);
  table.Bind("PostBuilderService.FetchLinkCard", postBuilder, &PostBuilderService::FetchLinkCard);
  table.Bind("PostBuilderService.LikePost", postBuilder, &PostBuilderService::LikePost);
  table.Bind("PostBuilderService.UnlikePost", postBuilder, &PostBuilderService::UnlikePost);
  table.Bind("PostBuilderService.Repost", postBuilder, &PostBuilderService::Repost);
  table.Bind("PostBuilderService.DeleteRepost", postBuilder, &PostBuilderService::DeleteRepost);
  table.Bind("PostBuilderService.BookmarkPost", postBuilder, &PostBuilderService::BookmarkPost);
  table.Bind("PostBuilderService.UnbookmarkPost", postBuilder, &PostBuilderService::UnbookmarkPost);
  table.Bind("PostBuilderService.DeletePost", postBuilder, &PostBuilderService::DeletePost);
  table.Bind("PostBuilderService.HideReply", postBuilder, &PostBuilderService::HideReply);
  NotificationsService& notifications = services.notifications;
  table.Bind("NotificationsService.GetNotifications", notifications,
             &NotificationsService::GetNotifications);
  table.Bind("NotificationsService.UpdateSeen", notifications, &NotificationsService::UpdateSeen);
  table.Bind("NotificationsService.GetUnreadCount", notifications,
             &NotificationsService::GetUnreadCount);
  SocialService& social = services.social;
  table.Bind("SocialService.GetProfile", social, &SocialService::GetProfile);
  table.Bind("SocialService.GetFollowers", social, &SocialService::GetFollowers);
  table.Bind("SocialService.GetFollows", social, &SocialService::GetFollows);
  table.Bind("SocialService.GetSuggestedFollows", social, &SocialService::GetSuggestedFollows);
  table.Bind("SocialService.Follow", social, &SocialService::Follow);
  table.Bind("SocialService.Unfollow", social, &SocialService::Unfollow);
  table.Bind("SocialService.UpdateProfile", social, &SocialService::UpdateProfile);
  table.Bind("SocialService.UploadProfileAvatar", social, &SocialService::UploadProfileAvatar);
  table.Bind("SocialService.UploadProfileBanner", social, &SocialService::UploadProfileBanner);
  table.Bind("SocialService.GetActorLists", social, &SocialService::GetActorLists);
  table.Bind("SocialService.GetListMembers", social, &SocialService::GetListMembers);
  table.Bind("SocialService.CreateList", social, &SocialService::CreateList);
  table.Bind("SocialService.EditList", social, &SocialService::EditList);
  table.Bind("SocialService.DeleteList", social, &SocialService::DeleteList);
  table.Bind("SocialService.AddUserToList", social, &SocialService::AddUserToList);
  table.Bind("SocialService.RemoveUserFromList", social, &SocialService::RemoveUserFromList);
  table.Bind("SocialService.SubscribeList", social, &SocialService::SubscribeList);
  table.Bind("SocialService.UnsubscribeList", social, &SocialService::UnsubscribeList);
  table.Bind("SocialService.MuteList", social, &SocialService::MuteList);
  table.Bind("SocialService.UnmuteList", social, &SocialService::UnmuteList);
  table.Bind("SocialService.BlockList", social, &SocialService::BlockList);
  table.Bind("SocialService.UnblockList", social, &SocialService::UnblockList);
  table.Bind("SocialService.GetMembersToFollow", social, &SocialService::GetMembersToFollow);
  table.Bind("SocialService.FollowAllInList", social, &SocialService::FollowAllInList);
  table.Bind("SocialService.GetActorStarterPacks", social, &SocialService::GetActorStarterPacks);
  table.Bind("SocialService.CreateStarterPack", social, &SocialService::CreateStarterPack);
  table.Bind("SocialService.DeleteStarterPack", social, &SocialService::DeleteStarterPack);
  table.Bind("SocialService.GetPreferences", social, &SocialService::GetPreferences);
  table.Bind("SocialService.UpdateMutedWords", social, &SocialService::UpdateMutedWords);
  table.Bind("SocialService.UpdateAdultContentEnabled", social,
             &SocialService::UpdateAdultContentEnabled);
  table.Bind("SocialService.UpdateContentFilters", social, &SocialService::UpdateContentFilters);
  table.Bind("SocialService.UpdateThreadPreferences", social,
             &SocialService::UpdateThreadPreferences);
  table.Bind("SocialService.UpdateSavedFeeds", social, &SocialService::UpdateSavedFeeds);
  table.Bind("SocialService.UpdateAllPreferences", social, &SocialService::UpdateAllPreferences);
  table.Bind("SocialService.PinPost", social, &SocialService::PinPost);
  table.Bind("SocialService.UnpinPost", social, &SocialService::UnpinPost);
  table.Bind("SocialService.AddSelfLabel", social, &SocialService::AddSelfLabel);
  ModerationService& moderation = services.moderation;
  table.Bind("ModerationService.MuteActor", moderation, &ModerationService::MuteActor);
  table.Bind("ModerationService.UnmuteActor", moderation, &ModerationService::UnmuteActor);
  table.Bind("ModerationService.MuteThread", moderation, &ModerationService::MuteThread);
  table.Bind("ModerationService.UnmuteThread", moderation, &ModerationService::UnmuteThread);
  table.Bind("ModerationService.BlockActor", moderation, &ModerationService::BlockActor);
  table.Bind("ModerationService.UnblockActor", moderation, &ModerationService::UnblockActor);
  table.Bind("ModerationService.GetMutes", moderation, &ModerationService::GetMutes);
  table.Bind("ModerationService.GetBlocks", moderation, &ModerationService::GetBlocks);
  table.Bind("ModerationService.ReportPost", moderation, &ModerationService::ReportPost);
  table.Bind("ModerationService.ReportAccount", moderation, &ModerationService::ReportAccount);
  SearchService& search = services.search;
  table.Bind("SearchService.SearchPosts", search, &SearchService::SearchPosts);
  table.Bind("SearchService.SearchProfiles", search, &SearchService::SearchProfiles);
  table.Bind("SearchService.SearchProfilesTypeahead", search,
             &SearchService::SearchProfilesTypeahead);
  ChatService& chat = services.chat;
  table.Bind("ChatService.ListConvos", chat, &ChatService::ListConvos);
  table.Bind("ChatService.GetMessages", chat, &ChatService::GetMessages);
  table.Bind("ChatService.SendMessage", chat, &ChatService::SendMessage);
  table.Bind("ChatService.UpdateReadStatus", chat, &ChatService::UpdateReadStatus);
  table.Bind("ChatService.GetUnreadCount", chat, &ChatService::GetUnreadCount);
  table.Bind("ChatService.MuteConvo", chat, &ChatService::MuteConvo);
  table.Bind("ChatService.UnmuteConvo", chat, &ChatService::UnmuteConvo);
  table.Bind("ChatService.LeaveConvo", chat, &ChatService::LeaveConvo);
  table.Bind("ChatService.GetConvoForMembers", chat, &ChatService::GetConvoForMembers);
  table.Bind("ChatService.DeleteMessage", chat, &ChatService::DeleteMessage);
}

}  // namespace lumo
