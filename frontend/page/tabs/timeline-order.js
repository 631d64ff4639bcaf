// How one page of the timeline becomes items: replies filtered when hidden,
// posts grouped by thread and author, a reply's parent placed before it, and
// nothing listed twice. Plain data in, plain data out (no DOM).

// A reply stays with replies hidden only when it answers its own author in
// a thread that no other author started.
export function keptWithRepliesHidden(post) {
  if (!post.isReply) return true;
  const own = (who) => who === post.authorHandle || who === post.authorDid;
  return own(post.replyToAuthor) && (!post.rootAuthor || own(post.rootAuthor));
}

export function groupKey(post) {
  if (post.repostedBy) return `${post.uri}-repost-${post.repostedBy}`;
  return `${post.rootUri || post.uri}-${post.authorHandle}`;
}

// posts: the page's PostDTOs in response order; listedUris: addresses of the
// items already listed. Returns [{ post, kind }] in display order, where kind
// is 'parent' (inserted before its reply), 'child' (has a parent or is not
// the first of its group) or '' (neither).
export function planTimelinePage(posts, { hideReplies = false, listedUris = [] } = {}) {
  const groups = new Map();
  for (const post of posts ?? []) {
    if (!post || (hideReplies && !keptWithRepliesHidden(post))) continue;
    const key = groupKey(post);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(post);
  }

  const listed = new Set(listedUris);
  const plan = [];
  const time = (post) => {
    const t = Date.parse(post.createdAt ?? '');
    return Number.isNaN(t) ? 0 : t;
  };
  for (const group of groups.values()) {
    // Array.prototype.sort is stable: equal times keep response order.
    const ordered = [...group].sort((a, b) => time(a) - time(b));
    ordered.forEach((post, m) => {
      if (listed.has(post.uri)) return;
      const parent = post.parentPost;
      if (m === 0 && parent && !post.repostedBy && !listed.has(parent.uri)) {
        plan.push({ post: parent, kind: 'parent' });
        listed.add(parent.uri);
      }
      plan.push({ post, kind: parent || m > 0 ? 'child' : '' });
      listed.add(post.uri);
    });
  }
  return plan;
}
