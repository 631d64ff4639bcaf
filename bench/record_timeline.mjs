// Records alice's first 100-item timeline page from the local network into
// bench/data/timeline-100.json (run tests/net/up first).
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(import.meta.dirname, '..');
const state = JSON.parse(readFileSync(path.join(root, 'tests/net/state.json'), 'utf8'));
const alice = state.accounts.find((account) => account.handle === 'alice.test');

const session = await fetch(`${state.accountServer}/xrpc/com.atproto.server.createSession`, {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ identifier: alice.handle, password: alice.password }),
}).then((response) => response.json());
const page = await fetch(
  `${state.accountServer}/xrpc/app.bsky.feed.getTimeline?algorithm=reverse-chronological&limit=100`,
  { headers: { Authorization: `Bearer ${session.accessJwt}` } },
).then((response) => response.text());

const items = JSON.parse(page).feed.length;
if (items !== 100) throw new Error(`the timeline page has ${items} items, not 100`);
writeFileSync(path.join(root, 'bench/data/timeline-100.json'), page);
console.log(`recorded ${items} items, ${page.length} bytes`);
