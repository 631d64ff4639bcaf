// Waiting for the network's views: the AppView (and the chat service's
// members) show a record a moment after it is written.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';

// Polls `read` until `accept` takes its value; fails with `what` and the
// last value after 15 s. A read that throws counts as no value yet.
export async function until(read, accept, what) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const value = await read().catch(() => undefined);
    if (value !== undefined && accept(value)) return value;
    assert.ok(Date.now() < deadline, `${what} (last: ${JSON.stringify(value)})`);
    await sleep(200);
  }
}
