// The chat service's storage: conversations, their members with each
// member's own state (last read, muted, left, request or accepted), messages,
// the messages a member deleted for themselves, reactions to messages and the
// log of events that members read since a cursor, in one SQLite file
// (better-sqlite3).
//
// Revisions and ids are TIDs: they sort as they were made, also across
// restarts. A conversation's `rev` changes with every change to it; its
// `activity` only when it is made or gets a message, and orders the lists.
import Database from 'better-sqlite3';
import { TID } from '@atproto/common';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS convo (
  id TEXT PRIMARY KEY,
  rev TEXT NOT NULL,
  activity TEXT NOT NULL,
  members_key TEXT NOT NULL UNIQUE
);
CREATE TABLE IF NOT EXISTS member (
  convo_id TEXT NOT NULL REFERENCES convo(id),
  did TEXT NOT NULL,
  position INTEGER NOT NULL,
  last_read TEXT NOT NULL DEFAULT '',
  muted INTEGER NOT NULL DEFAULT 0,
  left_convo INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (convo_id, did)
);
CREATE INDEX IF NOT EXISTS member_by_did ON member(did);
CREATE TABLE IF NOT EXISTS message (
  id TEXT PRIMARY KEY,
  convo_id TEXT NOT NULL REFERENCES convo(id),
  sender TEXT NOT NULL,
  text TEXT NOT NULL,
  facets TEXT,
  embed TEXT,
  sent_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS message_by_convo ON message(convo_id, id);
CREATE TABLE IF NOT EXISTS deleted_for (
  message_id TEXT NOT NULL REFERENCES message(id),
  did TEXT NOT NULL,
  PRIMARY KEY (message_id, did)
);
CREATE TABLE IF NOT EXISTS reaction (
  message_id TEXT NOT NULL REFERENCES message(id),
  did TEXT NOT NULL,
  value TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (message_id, did, value)
);
CREATE TABLE IF NOT EXISTS event (
  rev TEXT PRIMARY KEY,
  convo_id TEXT NOT NULL REFERENCES convo(id),
  kind TEXT NOT NULL,
  actor TEXT NOT NULL,
  message_id TEXT,
  value TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS event_by_convo ON event(convo_id, rev);
`;

// What a file written before members had a status gets: its members have
// all accepted their conversations.
const MEMBER_STATUS = "ALTER TABLE member ADD COLUMN status TEXT NOT NULL DEFAULT 'accepted'";

// The key of a set of members: the same whatever their order.
const membersKey = (dids) => [...new Set(dids)].sort().join(' ');

// A message row as the service reads it: `rev` is its id, `deleted` whether
// the reader deleted it for themselves; facets and embed as they were sent.
const MESSAGE_COLUMNS = `m.id, m.id AS rev, m.convo_id, m.sender, m.text, m.facets, m.embed, m.sent_at,
  EXISTS (SELECT 1 FROM deleted_for d WHERE d.message_id = m.id AND d.did = @reader) AS deleted`;

function messageOf(row) {
  if (!row) return undefined;
  return {
    ...row,
    deleted: Boolean(row.deleted),
    facets: row.facets === null ? undefined : JSON.parse(row.facets),
    embed: row.embed === null ? undefined : JSON.parse(row.embed),
  };
}

export function openChatStore(file) {
  const db = new Database(file);
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);
  if (!db.prepare('PRAGMA table_info(member)').all().some((column) => column.name === 'status')) db.exec(MEMBER_STATUS);

  const sql = {
    convoByKey: db.prepare('SELECT * FROM convo WHERE members_key = ?'),
    insertConvo: db.prepare('INSERT INTO convo (id, rev, activity, members_key) VALUES (?, ?, ?, ?)'),
    insertMember: db.prepare('INSERT INTO member (convo_id, did, position, status) VALUES (?, ?, ?, ?)'),
    bumpRev: db.prepare('UPDATE convo SET rev = ? WHERE id = ?'),
    bumpActivity: db.prepare('UPDATE convo SET rev = ?, activity = ? WHERE id = ?'),
    membership: db.prepare(
      'SELECT c.id, c.rev, c.activity, m.last_read, m.muted, m.left_convo, m.status FROM convo c JOIN member m ON m.convo_id = c.id WHERE c.id = ? AND m.did = ?',
    ),
    members: db.prepare('SELECT did FROM member WHERE convo_id = ? ORDER BY position'),
    convosOf: db.prepare(
      `SELECT c.id, c.rev, c.activity, m.last_read, m.muted, m.left_convo, m.status FROM convo c JOIN member m ON m.convo_id = c.id
       WHERE m.did = @did AND m.left_convo = 0 AND c.activity < @before AND (@status IS NULL OR m.status = @status)
       ORDER BY c.activity DESC LIMIT @limit`,
    ),
    lastMessage: db.prepare(`SELECT ${MESSAGE_COLUMNS} FROM message m WHERE m.convo_id = @convo ORDER BY m.id DESC LIMIT 1`),
    messages: db.prepare(
      `SELECT ${MESSAGE_COLUMNS} FROM message m WHERE m.convo_id = @convo AND m.id < @before ORDER BY m.id DESC LIMIT @limit`,
    ),
    message: db.prepare(`SELECT ${MESSAGE_COLUMNS} FROM message m WHERE m.convo_id = @convo AND m.id = @id`),
    unread: db.prepare(
      `SELECT COUNT(*) AS n FROM message m WHERE m.convo_id = @convo AND m.sender != @reader AND m.id > @lastRead
       AND NOT EXISTS (SELECT 1 FROM deleted_for d WHERE d.message_id = m.id AND d.did = @reader)`,
    ),
    insertMessage: db.prepare(
      'INSERT INTO message (id, convo_id, sender, text, facets, embed, sent_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
    ),
    rejoinAll: db.prepare('UPDATE member SET left_convo = 0 WHERE convo_id = ?'),
    setMember: {
      lastRead: db.prepare('UPDATE member SET last_read = ? WHERE convo_id = ? AND did = ?'),
      muted: db.prepare('UPDATE member SET muted = ? WHERE convo_id = ? AND did = ?'),
      left: db.prepare('UPDATE member SET left_convo = ? WHERE convo_id = ? AND did = ?'),
      status: db.prepare('UPDATE member SET status = ? WHERE convo_id = ? AND did = ?'),
    },
    deleteFor: db.prepare('INSERT OR IGNORE INTO deleted_for (message_id, did) VALUES (?, ?)'),
    reactions: db.prepare('SELECT did, value, created_at FROM reaction WHERE message_id = ? ORDER BY created_at, rowid'),
    reactionsBy: db.prepare('SELECT value FROM reaction WHERE message_id = ? AND did = ?'),
    insertReaction: db.prepare('INSERT INTO reaction (message_id, did, value, created_at) VALUES (?, ?, ?, ?)'),
    deleteReaction: db.prepare('DELETE FROM reaction WHERE message_id = ? AND did = ? AND value = ?'),
    insertEvent: db.prepare(
      'INSERT INTO event (rev, convo_id, kind, actor, message_id, value, created_at) VALUES (@rev, @convo, @kind, @actor, @message, @value, @at)',
    ),
    // The events `reader` sees: those of their conversations, a member's
    // acceptance only for that member.
    eventsAfter: db.prepare(
      `SELECT e.* FROM event e JOIN member m ON m.convo_id = e.convo_id AND m.did = @reader
       WHERE e.rev > @after AND (e.kind != 'accept' OR e.actor = @reader) ORDER BY e.rev LIMIT @limit`,
    ),
  };

  // Logs an event of the conversation, which gets a new rev: the event's.
  function logEvent(convoId, kind, actor, { message = null, value = null } = {}) {
    const rev = TID.nextStr();
    sql.insertEvent.run({ rev, convo: convoId, kind, actor, message, value, at: new Date().toISOString() });
    sql.bumpRev.run(rev, convoId);
    return rev;
  }

  // Sets one of a member's own fields; the conversation gets a new rev.
  const setMemberField = db.transaction((convoId, did, field, value) => {
    sql.setMember[field].run(value, convoId, did);
    sql.bumpRev.run(TID.nextStr(), convoId);
  });

  return {
    // The conversation of exactly these members, made when there is none
    // (the members in the order given, each with the status `statusOf`
    // gives them).
    convoForMembers: db.transaction((dids, statusOf) => {
      const key = membersKey(dids);
      const found = sql.convoByKey.get(key);
      if (found) return found;
      const id = TID.nextStr();
      sql.insertConvo.run(id, id, id, key);
      [...new Set(dids)].forEach((did, position) => sql.insertMember.run(id, did, position, statusOf(did)));
      return sql.convoByKey.get(key);
    }),

    // The conversation with `did`'s own state in it, or undefined when `did`
    // is not a member (or there is no such conversation).
    membership: (convoId, did) => sql.membership.get(convoId, did),

    members: (convoId) => sql.members.all(convoId).map((row) => row.did),

    // `did`'s conversations that they have not left, the latest activity
    // first, before the `before` activity (a TID) when given.
    // Only those of `status` (request or accepted) when given.
    convosOf: (did, { limit, before, status }) =>
      sql.convosOf.all({ did, limit, before: before ?? '~', status: status ?? null }),

    lastMessage: (convoId, reader) => messageOf(sql.lastMessage.get({ convo: convoId, reader })),

    // A page of messages, newest first, before the message id `before`.
    messages: (convoId, reader, { limit, before }) =>
      sql.messages.all({ convo: convoId, reader, limit, before: before ?? '~' }).map(messageOf),

    message: (convoId, id, reader) => messageOf(sql.message.get({ convo: convoId, id, reader })),

    // Messages from the others after `reader`'s last read one, except those
    // they deleted for themselves.
    unreadCount: (convoId, reader, lastRead) => sql.unread.get({ convo: convoId, reader, lastRead }).n,

    // Adds a message; the sender has read up to it and accepted the
    // conversation, and a member who had left sees it again.
    addMessage: db.transaction((convoId, sender, { text, facets, embed }) => {
      const id = TID.nextStr();
      const sentAt = new Date().toISOString();
      sql.insertMessage.run(
        id, convoId, sender, text,
        facets === undefined ? null : JSON.stringify(facets),
        embed === undefined ? null : JSON.stringify(embed),
        sentAt,
      );
      sql.bumpActivity.run(id, id, convoId);
      sql.setMember.lastRead.run(id, convoId, sender);
      sql.setMember.status.run('accepted', convoId, sender);
      sql.rejoinAll.run(convoId);
      logEvent(convoId, 'message', sender, { message: id });
      return messageOf(sql.message.get({ convo: convoId, id, reader: sender }));
    }),

    // The member's request becomes an accepted conversation: the event's rev,
    // or undefined when it was accepted already.
    accept: db.transaction((convoId, did) => {
      if (sql.membership.get(convoId, did)?.status !== 'request') return undefined;
      sql.setMember.status.run('accepted', convoId, did);
      return logEvent(convoId, 'accept', did);
    }),

    // A message's reactions, the oldest first: { did, value, created_at }.
    reactions: (messageId) => sql.reactions.all(messageId),
    // The values `did` reacted to the message with.
    reactionsBy: (messageId, did) => sql.reactionsBy.all(messageId, did).map((row) => row.value),

    // Adds the reaction unless the member has it already; whether it was added.
    addReaction: db.transaction((convoId, messageId, did, value) => {
      if (sql.reactionsBy.all(messageId, did).some((row) => row.value === value)) return false;
      sql.insertReaction.run(messageId, did, value, new Date().toISOString());
      logEvent(convoId, 'addReaction', did, { message: messageId, value });
      return true;
    }),

    // Removes the member's reaction when they have it; whether it was removed.
    removeReaction: db.transaction((convoId, messageId, did, value) => {
      if (sql.deleteReaction.run(messageId, did, value).changes === 0) return false;
      logEvent(convoId, 'removeReaction', did, { message: messageId, value });
      return true;
    }),

    // Up to `limit` events `reader` sees after the rev `after`, the oldest first.
    eventsAfter: (reader, after, limit) => sql.eventsAfter.all({ reader, after, limit }),


    markRead: (convoId, did, messageId) => setMemberField(convoId, did, 'lastRead', messageId),
    setMuted: (convoId, did, muted) => setMemberField(convoId, did, 'muted', muted ? 1 : 0),
    setLeft: (convoId, did, left) => setMemberField(convoId, did, 'left', left ? 1 : 0),

    deleteForSelf: db.transaction((convoId, messageId, did) => {
      sql.deleteFor.run(messageId, did);
      sql.bumpRev.run(TID.nextStr(), convoId);
    }),

    close: () => db.close(),
  };
}
