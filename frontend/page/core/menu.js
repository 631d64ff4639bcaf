// Lists of items as menus: a container with role "menu" and an accessible
// name, holding items with role "menuitem" that carry their spoken text in
// aria-label. Under Orca a focused menu item lets single-letter keys reach
// the page; a focused article, option or grid cell does not. One item at a
// time is in the tab order (roving tabindex).

const MENU_ITEM = '[role="menuitem"]';

// Marks `container` as a menu named `label` while it holds items; without
// items it is a plain container (an empty menu says nothing useful).
export function setMenu(container, label, hasItems = true) {
  if (!container) return;
  if (hasItems) {
    container.setAttribute('role', 'menu');
    container.setAttribute('aria-label', label);
  } else {
    container.removeAttribute('role');
    container.removeAttribute('aria-label');
  }
}

// Makes `item` a menu item; the first item of a list starts in the tab order.
export function makeMenuItem(item, first) {
  item.setAttribute('role', 'menuitem');
  item.tabIndex = first ? 0 : -1;
  return item;
}

// Moves the tab stop of `items` to `target`.
export function rove(items, target) {
  for (const item of items) {
    if (item !== target && item.tabIndex === 0) item.tabIndex = -1;
  }
  if (target) target.tabIndex = 0;
}

// The menu item that holds `node`, or null.
export function menuItemOf(node) {
  return node instanceof Element ? node.closest(MENU_ITEM) : null;
}
