// A thread's posts as a tree: each post's parent, its replies in the order
// the thread gave them, and its level (the thread's first post at 1). Built
// from the posts of FeedService.GetPostThread, a flat list in which every
// reply names the post it answers (replyToUri). A post whose parent is not
// in the list (blocked, deleted, beyond the ancestors asked for) starts a
// tree of its own, at level 1, and says that its parent is missing.
//
// No DOM here: the thread dialog's keys (thread-walk.js) ask it where each
// move goes.

// posts: PostDTO-shaped records ({ uri, replyToUri, isReply, authorHandle,
// replyToAuthor }), in the thread's order.
export function buildThreadTree(posts) {
  const nodes = new Map();
  for (const post of posts ?? []) {
    const uri = post?.uri ?? '';
    if (!uri || nodes.has(uri)) continue;
    nodes.set(uri, {
      uri,
      handle: post.authorHandle ?? '',
      isReply: !!post.isReply || !!post.replyToUri,
      replyToUri: post.replyToUri ?? '',
      replyToAuthor: post.replyToAuthor ?? '',
      parent: null,
      children: [],
      depth: 1,
    });
  }

  // Parents, refusing any link that would close a circle (an answer from the
  // network is not trusted to be a tree).
  for (const node of nodes.values()) {
    const parent = nodes.get(node.replyToUri);
    if (!parent || parent === node || reaches(parent, node)) continue;
    node.parent = parent;
  }
  const tops = [];
  for (const node of nodes.values()) {
    if (node.parent) node.parent.children.push(node);
    else tops.push(node);
  }
  // Levels from the tops down, without recursion on the thread's depth.
  const pending = [...tops];
  while (pending.length > 0) {
    const node = pending.pop();
    for (const child of node.children) {
      child.depth = node.depth + 1;
      pending.push(child);
    }
  }

  const siblingsOf = (node) => (node.parent ? node.parent.children : tops);
  const sibling = (uri, step) => {
    const node = nodes.get(uri);
    if (!node) return null;
    const row = siblingsOf(node);
    return row[row.indexOf(node) + step]?.uri ?? null;
  };

  return {
    has: (uri) => nodes.has(uri),
    depth: (uri) => nodes.get(uri)?.depth ?? 0,
    parent: (uri) => nodes.get(uri)?.parent?.uri ?? null,
    // A reply whose parent the thread does not hold.
    parentMissing: (uri) => {
      const node = nodes.get(uri);
      return !!node && !node.parent && node.isReply;
    },
    // The top of the post's own tree (the post itself at the top).
    root: (uri) => {
      let node = nodes.get(uri);
      if (!node) return null;
      while (node.parent) node = node.parent;
      return node.uri;
    },
    firstReply: (uri) => nodes.get(uri)?.children[0]?.uri ?? null,
    nextSibling: (uri) => sibling(uri, 1),
    previousSibling: (uri) => sibling(uri, -1),
    // The post and every reply under it, depth first, in reading order.
    branch: (uri) => {
      const start = nodes.get(uri);
      if (!start) return [];
      const order = [];
      const stack = [start];
      while (stack.length > 0) {
        const node = stack.pop();
        order.push(node.uri);
        for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i]);
      }
      return order;
    },
    // Where the post stands, said before its summary: "Nível 1" for the
    // thread's first post, "Nível 2, resposta a @bob.test" for a reply.
    place: (uri) => placeOf(nodes.get(uri)),
  };
}

function reaches(from, target) {
  const seen = new Set();
  for (let node = from; node; node = node.parent) {
    if (node === target || seen.has(node)) return true;
    seen.add(node);
  }
  return false;
}

function placeOf(node) {
  if (!node) return '';
  const level = `Nível ${node.depth}`;
  if (node.parent) return `${level}, resposta a @${node.parent.handle}`;
  if (!node.isReply) return level;
  const answered = node.replyToAuthor && !node.replyToAuthor.startsWith('did:') ? `@${node.replyToAuthor}` : 'alguém';
  return `${level}, resposta a ${answered} (post respondido indisponível)`;
}
