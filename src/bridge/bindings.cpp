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
  FeedService& feed = app.feed();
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
  return table;
}

}  // namespace lumo
