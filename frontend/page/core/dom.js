export const byId = (id) => document.getElementById(id);

// Small DOM builder: el('p', { className: 'x' }, 'text', child, ...). Text
// always goes in as text, never as markup.
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'className') node.className = value;
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else if (key.startsWith('aria-') || key === 'role' || key === 'tabindex') node.setAttribute(key, value);
    else node[key] = value;
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

// Shows an element that was hidden since the page loaded, taking it out of
// the document and putting it back in its place first. WebKitGTK 2.54 gives
// the accessible objects of a subtree that was hidden when the page loaded
// no parent once it is shown, and Orca 48 then drops every focus event in it
// (the posts were silent); a subtree put back in anew is exposed whole, on
// older versions as on this one (tests/a11y/README.md).
export function showAnew(element) {
  element.classList.remove('hidden');
  element.parentNode?.insertBefore(element, element.nextSibling);
}
