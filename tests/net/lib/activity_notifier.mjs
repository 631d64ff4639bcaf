// The network's notices of posts by accounts a user follows closely: the
// reference AppView keeps activity subscriptions (putActivitySubscription)
// but leaves the "subscribed-post" notifications to a service it does not
// ship. This one watches the posts the AppView indexes and writes, for each
// subscriber who asked for that kind (posts, or replies too), a notification
// as the AppView's own are stored, so that listNotifications and
// getUnreadCount serve it like any other. Only followers of the author get
// them, as the network's default declaration allows.
const POLL_MS = 250;
const BATCH = 500;

export function startActivityNotifier(db, log = () => {}) {
  // Posts indexed up to this time were looked at; those at the very time,
  // by address, so that none is noticed twice.
  let watermark = new Date().toISOString();
  let atWatermark = new Set();
  let timer = null;
  let closed = false;

  async function notice() {
    const rows = await db.selectFrom('post')
      .innerJoin('activity_subscription', 'activity_subscription.subjectDid', 'post.creator')
      // Accounts take notices from their followers only (the network's
      // default; the other choices of their declaration are not kept here).
      .innerJoin('follow', (join) => join.onRef('follow.creator', '=', 'activity_subscription.creator')
        .onRef('follow.subjectDid', '=', 'post.creator'))
      .select([
        'post.uri as uri', 'post.cid as cid', 'post.creator as author', 'post.sortAt as sortAt',
        'post.indexedAt as indexedAt', 'post.replyParent as replyParent',
        'activity_subscription.creator as subscriber', 'activity_subscription.post as posts',
        'activity_subscription.reply as replies',
      ])
      .where('post.indexedAt', '>=', watermark)
      .orderBy('post.indexedAt')
      .limit(BATCH)
      .execute();
    const fresh = rows.filter((row) => !(row.indexedAt === watermark && atWatermark.has(`${row.subscriber} ${row.uri}`)));
    const wanted = fresh.filter((row) => (row.replyParent ? row.replies : row.posts));
    if (wanted.length > 0) {
      await db.insertInto('notification').values(wanted.map((row) => ({
        did: row.subscriber, recordUri: row.uri, recordCid: row.cid, author: row.author,
        reason: 'subscribed-post', reasonSubject: null, sortAt: row.sortAt,
      }))).execute();
      log(`activity notifier: ${wanted.length} subscribed-post notification(s)`);
    }
    for (const row of fresh) {
      if (row.indexedAt > watermark) {
        watermark = row.indexedAt;
        atWatermark = new Set();
      }
      atWatermark.add(`${row.subscriber} ${row.uri}`);
    }
  }

  async function loop() {
    try {
      await notice();
    } catch (err) {
      log(`activity notifier: ${err?.message || err}`);
    }
    if (!closed) timer = setTimeout(loop, POLL_MS);
  }
  timer = setTimeout(loop, POLL_MS);

  return {
    close() {
      closed = true;
      clearTimeout(timer);
    },
  };
}
