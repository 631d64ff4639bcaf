// The help dialog's shortcut tables, drawn from the table of keys: each
// row's bindings are its key cell (alternatives joined by " / ", boxes by
// " + "), its help its description ({ b } in bold).
import { KEY_TABLE, SECTIONS } from './keys.js';

function keyCell(alternatives) {
  const cell = document.createElement('td');
  cell.className = 'shortcut-keys';
  alternatives.forEach((tokens, a) => {
    if (a > 0) cell.append(' / ');
    let previousWasBox = false;
    for (const token of tokens) {
      if (typeof token === 'string') {
        if (previousWasBox) cell.append(' + ');
        const box = document.createElement('kbd');
        box.textContent = token;
        cell.append(box);
        previousWasBox = true;
      } else {
        cell.append(token.text);
        previousWasBox = false;
      }
    }
  });
  return cell;
}

function descriptionCell(parts) {
  const cell = document.createElement('td');
  for (const part of parts) {
    if (typeof part === 'string') {
      cell.append(part);
    } else {
      const strong = document.createElement('strong');
      strong.textContent = part.b;
      cell.append(strong);
    }
  }
  return cell;
}

export function renderHelp(container) {
  container.replaceChildren();
  SECTIONS.forEach((heading, index) => {
    const rows = KEY_TABLE.filter((row) => row.section === index)
      .map((row) => [row.bindings.map((binding) => binding.keys), row.help]);
    const section = document.createElement('section');
    section.className = 'shortcuts-section';
    const title = document.createElement('h3');
    title.textContent = heading;
    const table = document.createElement('table');
    table.className = 'shortcuts-table';
    const body = document.createElement('tbody');
    for (const [keys, description] of rows) {
      const row = document.createElement('tr');
      row.append(keyCell(keys), descriptionCell(description));
      body.append(row);
    }
    table.append(body);
    section.append(title, table);
    container.append(section);
  });
}
