// Small pieces the seeds share for writing records.
import assert from 'node:assert/strict';

// Byte offsets (UTF-8) of the first `needle` in `text`, for rich-text facets.
export function byteSlice(text, needle) {
  const at = text.indexOf(needle);
  assert.ok(at >= 0, `"${needle}" is not in "${text}"`);
  const byteStart = Buffer.byteLength(text.slice(0, at), 'utf8');
  return { byteStart, byteEnd: byteStart + Buffer.byteLength(needle, 'utf8') };
}

// A strong reference to a written record.
export const ref = (r) => ({ uri: r.uri, cid: r.cid });
