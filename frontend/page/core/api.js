// Written from the table of bound methods (src/bridge/bindings.cpp): one function
// per method, under its parameters' names; a method of more than three takes them
// as one object. The bridge contract unit test checks that this file is the table's;
// after a change of the table, run it with LUMO_WRITE_PAGE_API=1 to write it anew.
import { call } from './bridge.js';

export const AccountsService = {
  ListAccounts: () => call('AccountsService', 'ListAccounts'),
  /** @param {string} did */
  SwitchAccount: (did) => call('AccountsService', 'SwitchAccount', did),
};

export const AppService = {
  GetWebAppBase: () => call('AppService', 'GetWebAppBase'),
};

export const AuthService = {
  CheckSession: () => call('AuthService', 'CheckSession'),
  CurrentHandle: () => call('AuthService', 'CurrentHandle'),
  /** @param {string} identifier @param {string} password @param {boolean} remember */
  Login: (identifier, password, remember) => call('AuthService', 'Login', identifier, password, remember),
  Logout: () => call('AuthService', 'Logout'),
  RestoreSession: () => call('AuthService', 'RestoreSession'),
  /** @param {string} did */
  SignOutAccount: (did) => call('AuthService', 'SignOutAccount', did),
};

export const ChatService = {
  /** @param {string} convoId */
  AcceptConvo: (convoId) => call('ChatService', 'AcceptConvo', convoId),
  /** @param {string} convoId @param {string} messageId @param {string} value */
  AddReaction: (convoId, messageId, value) => call('ChatService', 'AddReaction', convoId, messageId, value),
  /** @param {string} convoId @param {string} messageId */
  DeleteMessage: (convoId, messageId) => call('ChatService', 'DeleteMessage', convoId, messageId),
  /** @param {string[]} members */
  GetConvoForMembers: (members) => call('ChatService', 'GetConvoForMembers', members),
  /** @param {string} convoId @param {string} cursor */
  GetMessages: (convoId, cursor) => call('ChatService', 'GetMessages', convoId, cursor),
  GetUnreadCount: () => call('ChatService', 'GetUnreadCount'),
  /** @param {string} convoId */
  LeaveConvo: (convoId) => call('ChatService', 'LeaveConvo', convoId),
  /** @param {string} cursor */
  ListConvos: (cursor) => call('ChatService', 'ListConvos', cursor),
  /** @param {string} cursor */
  ListRequests: (cursor) => call('ChatService', 'ListRequests', cursor),
  /** @param {string} convoId */
  MuteConvo: (convoId) => call('ChatService', 'MuteConvo', convoId),
  /** @param {string} convoId @param {string} messageId @param {string} value */
  RemoveReaction: (convoId, messageId, value) => call('ChatService', 'RemoveReaction', convoId, messageId, value),
  /** @param {string} convoId @param {string} text */
  SendMessage: (convoId, text) => call('ChatService', 'SendMessage', convoId, text),
  /** @param {string} convoId */
  UnmuteConvo: (convoId) => call('ChatService', 'UnmuteConvo', convoId),
  /** @param {string} convoId @param {string} messageId */
  UpdateReadStatus: (convoId, messageId) => call('ChatService', 'UpdateReadStatus', convoId, messageId),
};

export const ChatSettingsService = {
  GetHearRequests: () => call('ChatSettingsService', 'GetHearRequests'),
  /** @param {boolean} hear */
  SaveHearRequests: (hear) => call('ChatSettingsService', 'SaveHearRequests', hear),
};

export const DraftService = {
  /** @param {string} draftId */
  DeleteDraft: (draftId) => call('DraftService', 'DeleteDraft', draftId),
  /** @param {string} draftId */
  GetDraftMedia: (draftId) => call('DraftService', 'GetDraftMedia', draftId),
  ListDrafts: () => call('DraftService', 'ListDrafts'),
  /** @param {string} draftId @param {{posts: string[], lang: string, threadgate: string, allowQuotes: boolean, images: {source: string, alt: string}[], videoSource: string, videoAlt: string, captions: {lang: string, source: string}[], quoteUri: string, quoteCid: string, replyUri: string, replyCid: string}} content */
  SaveDraft: (draftId, content) => call('DraftService', 'SaveDraft', draftId, content),
};

export const FeedService = {
  /** @param {string} actor @param {string} cursor @param {number} limit */
  GetActorLikes: (actor, cursor, limit) => call('FeedService', 'GetActorLikes', actor, cursor, limit),
  /** @param {{actor: string, cursor: string, limit: number, filter: string}} arguments */
  GetAuthorFeed: ({ actor, cursor, limit, filter }) => call('FeedService', 'GetAuthorFeed', actor, cursor, limit, filter),
  /** @param {string} cursor @param {number} limit */
  GetBookmarks: (cursor, limit) => call('FeedService', 'GetBookmarks', cursor, limit),
  /** @param {string} feed @param {string} cursor @param {number} limit */
  GetCustomFeed: (feed, cursor, limit) => call('FeedService', 'GetCustomFeed', feed, cursor, limit),
  /** @param {string} uri @param {string} cid @param {string} cursor */
  GetLikes: (uri, cid, cursor) => call('FeedService', 'GetLikes', uri, cid, cursor),
  /** @param {string} list @param {string} cursor @param {number} limit */
  GetListFeed: (list, cursor, limit) => call('FeedService', 'GetListFeed', list, cursor, limit),
  /** @param {string} cursor @param {string} query */
  GetPopularFeedGenerators: (cursor, query) => call('FeedService', 'GetPopularFeedGenerators', cursor, query),
  /** @param {string} uri @param {number} depth */
  GetPostThread: (uri, depth) => call('FeedService', 'GetPostThread', uri, depth),
  /** @param {string[]} uris */
  GetPosts: (uris) => call('FeedService', 'GetPosts', uris),
  /** @param {string} uri @param {string} cid @param {string} cursor */
  GetQuotes: (uri, cid, cursor) => call('FeedService', 'GetQuotes', uri, cid, cursor),
  /** @param {string} uri @param {string} cid @param {string} cursor */
  GetRepostedBy: (uri, cid, cursor) => call('FeedService', 'GetRepostedBy', uri, cid, cursor),
  GetSavedFeeds: () => call('FeedService', 'GetSavedFeeds'),
  /** @param {string} uri @param {number} depth */
  GetThread: (uri, depth) => call('FeedService', 'GetThread', uri, depth),
  /** @param {string} cursor @param {number} limit */
  GetTimeline: (cursor, limit) => call('FeedService', 'GetTimeline', cursor, limit),
};

export const ImageTextService = {
  /** @param {string} url */
  ReadText: (url) => call('ImageTextService', 'ReadText', url),
  StopReading: () => call('ImageTextService', 'StopReading'),
};

export const ModerationService = {
  /** @param {string} did */
  BlockActor: (did) => call('ModerationService', 'BlockActor', did),
  /** @param {string} cursor */
  GetBlocks: (cursor) => call('ModerationService', 'GetBlocks', cursor),
  /** @param {string} cursor */
  GetMutes: (cursor) => call('ModerationService', 'GetMutes', cursor),
  /** @param {string} actor */
  MuteActor: (actor) => call('ModerationService', 'MuteActor', actor),
  /** @param {string} root */
  MuteThread: (root) => call('ModerationService', 'MuteThread', root),
  /** @param {string} did @param {string} reasonType @param {string} reason */
  ReportAccount: (did, reasonType, reason) => call('ModerationService', 'ReportAccount', did, reasonType, reason),
  /** @param {{uri: string, cid: string, reasonType: string, reason: string}} arguments */
  ReportPost: ({ uri, cid, reasonType, reason }) => call('ModerationService', 'ReportPost', uri, cid, reasonType, reason),
  /** @param {string} did */
  UnblockActor: (did) => call('ModerationService', 'UnblockActor', did),
  /** @param {string} actor */
  UnmuteActor: (actor) => call('ModerationService', 'UnmuteActor', actor),
  /** @param {string} root */
  UnmuteThread: (root) => call('ModerationService', 'UnmuteThread', root),
};

export const NotificationsService = {
  /** @param {string} cursor */
  GetNotifications: (cursor) => call('NotificationsService', 'GetNotifications', cursor),
  GetUnreadCount: () => call('NotificationsService', 'GetUnreadCount'),
  /** @param {string} seenAt */
  UpdateSeen: (seenAt) => call('NotificationsService', 'UpdateSeen', seenAt),
};

export const PostBuilderService = {
  /** @param {string} uri @param {string} cid */
  BookmarkPost: (uri, cid) => call('PostBuilderService', 'BookmarkPost', uri, cid),
  /** @param {string} jobId */
  CheckVideoStatus: (jobId) => call('PostBuilderService', 'CheckVideoStatus', jobId),
  /** @param {{text: string, replyUri: string, replyCid: string, imagePaths: string[], altTexts: string[], videoPath: string, videoAlt: string, link: string|null|{uri: string, title: string, description: string, thumb: string}, lang: string, threadgate: string, captions: {lang: string, source: string}[]}} arguments */
  CreatePost: ({ text, replyUri, replyCid, imagePaths, altTexts, videoPath, videoAlt, link, lang, threadgate, captions }) => call('PostBuilderService', 'CreatePost', text, replyUri, replyCid, imagePaths, altTexts, videoPath, videoAlt, link, lang, threadgate, captions),
  /** @param {string} uri */
  DeletePost: (uri) => call('PostBuilderService', 'DeletePost', uri),
  /** @param {string} repostUri */
  DeleteRepost: (repostUri) => call('PostBuilderService', 'DeleteRepost', repostUri),
  /** @param {string} url */
  FetchLinkCard: (url) => call('PostBuilderService', 'FetchLinkCard', url),
  /** @param {string} rootUri @param {string} replyUri */
  HideReply: (rootUri, replyUri) => call('PostBuilderService', 'HideReply', rootUri, replyUri),
  /** @param {string} uri @param {string} cid */
  LikePost: (uri, cid) => call('PostBuilderService', 'LikePost', uri, cid),
  /** @param {{text: string, quotedUri: string, quotedCid: string, imagePaths: string[], altTexts: string[], videoPath: string, videoAlt: string, lang: string, threadgate: string, captions: {lang: string, source: string}[]}} arguments */
  QuotePost: ({ text, quotedUri, quotedCid, imagePaths, altTexts, videoPath, videoAlt, lang, threadgate, captions }) => call('PostBuilderService', 'QuotePost', text, quotedUri, quotedCid, imagePaths, altTexts, videoPath, videoAlt, lang, threadgate, captions),
  /** @param {string} uri @param {string} cid */
  Repost: (uri, cid) => call('PostBuilderService', 'Repost', uri, cid),
  /** @param {string} quotedUri @param {string} quotingUri @param {boolean} detached */
  SetQuoteDetached: (quotedUri, quotingUri, detached) => call('PostBuilderService', 'SetQuoteDetached', quotedUri, quotingUri, detached),
  /** @param {string} postUri @param {boolean} allowed */
  SetQuotesAllowed: (postUri, allowed) => call('PostBuilderService', 'SetQuotesAllowed', postUri, allowed),
  /** @param {string} bookmarkRef @param {string} postUri */
  UnbookmarkPost: (bookmarkRef, postUri) => call('PostBuilderService', 'UnbookmarkPost', bookmarkRef, postUri),
  /** @param {string} likeUri */
  UnlikePost: (likeUri) => call('PostBuilderService', 'UnlikePost', likeUri),
};

export const ReadingPositionService = {
  /** @param {string} listKey */
  GetReadingPosition: (listKey) => call('ReadingPositionService', 'GetReadingPosition', listKey),
  /** @param {string} listKey @param {string} postUri @param {string} sortAt */
  SaveReadingPosition: (listKey, postUri, sortAt) => call('ReadingPositionService', 'SaveReadingPosition', listKey, postUri, sortAt),
};

export const SearchService = {
  /** @param {{Query: string, Author: string, Lang: string, Sort: string, Since: string, Until: string, Cursor: string}} filter */
  SearchPosts: (filter) => call('SearchService', 'SearchPosts', filter),
  /** @param {string} query @param {string} cursor */
  SearchProfiles: (query, cursor) => call('SearchService', 'SearchProfiles', query, cursor),
  /** @param {string} query */
  SearchProfilesTypeahead: (query) => call('SearchService', 'SearchProfilesTypeahead', query),
};

export const SocialService = {
  /** @param {string} value */
  AddSelfLabel: (value) => call('SocialService', 'AddSelfLabel', value),
  /** @param {string} listUri @param {string} memberDid */
  AddUserToList: (listUri, memberDid) => call('SocialService', 'AddUserToList', listUri, memberDid),
  /** @param {string} listUri */
  BlockList: (listUri) => call('SocialService', 'BlockList', listUri),
  /** @param {string} name @param {string} purpose @param {string} description */
  CreateList: (name, purpose, description) => call('SocialService', 'CreateList', name, purpose, description),
  /** @param {string} name @param {string} description @param {string} listUri */
  CreateStarterPack: (name, description, listUri) => call('SocialService', 'CreateStarterPack', name, description, listUri),
  /** @param {string} listUri */
  DeleteList: (listUri) => call('SocialService', 'DeleteList', listUri),
  /** @param {string} starterPackUri */
  DeleteStarterPack: (starterPackUri) => call('SocialService', 'DeleteStarterPack', starterPackUri),
  /** @param {{listUri: string, name: string, purpose: string, description: string}} arguments */
  EditList: ({ listUri, name, purpose, description }) => call('SocialService', 'EditList', listUri, name, purpose, description),
  /** @param {string} did */
  Follow: (did) => call('SocialService', 'Follow', did),
  /** @param {string} listUri */
  FollowAllInList: (listUri) => call('SocialService', 'FollowAllInList', listUri),
  /** @param {string} cursor */
  GetActivitySubscriptions: (cursor) => call('SocialService', 'GetActivitySubscriptions', cursor),
  /** @param {string} actor @param {string} cursor */
  GetActorLists: (actor, cursor) => call('SocialService', 'GetActorLists', actor, cursor),
  /** @param {string} actor @param {string} cursor */
  GetActorStarterPacks: (actor, cursor) => call('SocialService', 'GetActorStarterPacks', actor, cursor),
  /** @param {string} actor @param {string} cursor */
  GetFollowers: (actor, cursor) => call('SocialService', 'GetFollowers', actor, cursor),
  /** @param {string} actor @param {string} cursor */
  GetFollows: (actor, cursor) => call('SocialService', 'GetFollows', actor, cursor),
  /** @param {string} listUri @param {string} cursor */
  GetListMembers: (listUri, cursor) => call('SocialService', 'GetListMembers', listUri, cursor),
  /** @param {string} listUri */
  GetMembersToFollow: (listUri) => call('SocialService', 'GetMembersToFollow', listUri),
  GetPreferences: () => call('SocialService', 'GetPreferences'),
  /** @param {string} actor */
  GetProfile: (actor) => call('SocialService', 'GetProfile', actor),
  GetSuggestedFollows: () => call('SocialService', 'GetSuggestedFollows'),
  /** @param {string} listUri */
  MuteList: (listUri) => call('SocialService', 'MuteList', listUri),
  /** @param {string} uri @param {string} cid */
  PinPost: (uri, cid) => call('SocialService', 'PinPost', uri, cid),
  /** @param {string} listItemUri */
  RemoveUserFromList: (listItemUri) => call('SocialService', 'RemoveUserFromList', listItemUri),
  /** @param {string} did @param {string} kind */
  SetActivitySubscription: (did, kind) => call('SocialService', 'SetActivitySubscription', did, kind),
  /** @param {string} listUri */
  SubscribeList: (listUri) => call('SocialService', 'SubscribeList', listUri),
  /** @param {string} listBlockUri */
  UnblockList: (listBlockUri) => call('SocialService', 'UnblockList', listBlockUri),
  /** @param {string} followUri */
  Unfollow: (followUri) => call('SocialService', 'Unfollow', followUri),
  /** @param {string} listUri */
  UnmuteList: (listUri) => call('SocialService', 'UnmuteList', listUri),
  UnpinPost: () => call('SocialService', 'UnpinPost'),
  /** @param {string} listUri */
  UnsubscribeList: (listUri) => call('SocialService', 'UnsubscribeList', listUri),
  /** @param {boolean} enabled */
  UpdateAdultContentEnabled: (enabled) => call('SocialService', 'UpdateAdultContentEnabled', enabled),
  /** @param {{sort: string, adultContentEnabled: boolean, mutedWords: string[], filters: {labelerDid: string, label: string, visibility: string}[]}} arguments */
  UpdateAllPreferences: ({ sort, adultContentEnabled, mutedWords, filters }) => call('SocialService', 'UpdateAllPreferences', sort, adultContentEnabled, mutedWords, filters),
  /** @param {{labelerDid: string, label: string, visibility: string}[]} filters */
  UpdateContentFilters: (filters) => call('SocialService', 'UpdateContentFilters', filters),
  /** @param {string[]} words */
  UpdateMutedWords: (words) => call('SocialService', 'UpdateMutedWords', words),
  /** @param {string} displayName @param {string} description */
  UpdateProfile: (displayName, description) => call('SocialService', 'UpdateProfile', displayName, description),
  /** @param {string[]} pinned @param {string[]} saved */
  UpdateSavedFeeds: (pinned, saved) => call('SocialService', 'UpdateSavedFeeds', pinned, saved),
  /** @param {string} sort @param {boolean} prioritizeFollowed */
  UpdateThreadPreferences: (sort, prioritizeFollowed) => call('SocialService', 'UpdateThreadPreferences', sort, prioritizeFollowed),
  /** @param {string} source */
  UploadProfileAvatar: (source) => call('SocialService', 'UploadProfileAvatar', source),
  /** @param {string} source */
  UploadProfileBanner: (source) => call('SocialService', 'UploadProfileBanner', source),
};

export const SoundService = {
  GetSettings: () => call('SoundService', 'GetSettings'),
  /** @param {boolean} enabled @param {number} volume @param {string[]} mutedEvents */
  SaveSettings: (enabled, volume, mutedEvents) => call('SoundService', 'SaveSettings', enabled, volume, mutedEvents),
};
