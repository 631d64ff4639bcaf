// Exits 0 when every URL given answers 200 within 3 seconds, else 1.
// Used by up and down (the machine may have no curl).
const urls = process.argv.slice(2);
const ok = await Promise.all(
  urls.map((u) =>
    fetch(u, { signal: AbortSignal.timeout(3000) }).then(
      async (r) => {
        await r.arrayBuffer().catch(() => {});
        return r.status === 200;
      },
      () => false,
    ),
  ),
);
process.exit(urls.length > 0 && ok.every(Boolean) ? 0 : 1);
