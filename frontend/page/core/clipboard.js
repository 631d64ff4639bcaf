// The clipboard, for the keys that copy a post's address or text.

// Copies while the key press is still being handled: the text is selected
// in an off-screen element (the focus does not move, so the screen reader
// says nothing else) and copied; the asynchronous clipboard interface is
// the fallback.
function copyNow(value) {
  const holder = document.createElement('pre');
  holder.textContent = value;
  holder.setAttribute('aria-hidden', 'true');
  holder.className = 'sr-only';
  document.body.append(holder);
  const selection = window.getSelection();
  const ranges = [...Array(selection.rangeCount).keys()].map((i) => selection.getRangeAt(i));
  selection.removeAllRanges();
  selection.selectAllChildren(holder);
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  selection.removeAllRanges();
  for (const range of ranges) selection.addRange(range);
  holder.remove();
  return copied;
}

export async function writeClipboard(value) {
  if (copyNow(value)) return;
  await navigator.clipboard.writeText(value);
}
