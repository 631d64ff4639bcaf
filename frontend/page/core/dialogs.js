// The promise-based dialogs: a confirmation, a question with several answers,
// a short menu of choices and a one-line prompt. Each builds a fresh native
// dialog, opens it modally, and removes it once it settles; none ever rejects.
import { announce } from './announce.js';
import { makeMenuItem, setMenu } from './menu.js';

function buildDialog(role, title, labelledBy = 'dialog-title') {
  const dialog = document.createElement('dialog');
  dialog.className = 'custom-dialog modal-content';
  dialog.setAttribute('role', role);
  dialog.setAttribute('aria-labelledby', labelledBy);
  const heading = document.createElement('h3');
  heading.id = 'dialog-title';
  heading.textContent = title;
  dialog.append(heading);
  return dialog;
}

function button(id, text, className) {
  const element = document.createElement('button');
  element.type = 'button';
  element.id = id;
  element.className = className;
  element.textContent = text;
  return element;
}

// The one confirmation or prompt on show: its ids are fixed, so a new one
// first settles the old one as cancelled.
let cancelShown = null;

// Opens the dialog and settles with the first value handed to `settle`;
// Esc settles with `escValue` (its default action, closing, is ours to do).
function run(dialog, escValue, wire) {
  cancelShown?.();
  return new Promise((resolve) => {
    let settled = false;
    const settle = (value) => {
      if (settled) return;
      settled = true;
      if (cancelShown === cancel) cancelShown = null;
      if (dialog.open) dialog.close();
      dialog.remove();
      resolve(value);
    };
    const cancel = () => settle(escValue);
    cancelShown = cancel;
    dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      cancel();
    });
    dialog.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        cancel();
      }
    });
    wire(settle);
    document.body.append(dialog);
    dialog.showModal();
  });
}

// A question and its answers, one button each ({ id, text, className,
// value }), in order: settles with the value of the answer pressed; Return
// from anywhere in the dialog but a button with the preferred answer's
// value, as the default button of a native dialog does (Orca 48 moves its
// caret, and with it the focus, from the focused button to the dialog
// itself); Esc with `escValue`. The preferred answer has the focus. `hint`,
// when given, is said after the question (the keys that answer it).
function askDialog({ message, title, answers, preferred, escValue, hint = '' }) {
  const dialog = buildDialog('alertdialog', title);
  dialog.setAttribute('aria-describedby', 'dialog-desc');
  const description = document.createElement('p');
  description.id = 'dialog-desc';
  description.textContent = message;
  const row = document.createElement('div');
  row.className = 'dialog-buttons';
  const buttons = answers.map((answer) => button(answer.id, answer.text, answer.className));
  row.append(...buttons);
  dialog.append(description, row);
  return run(dialog, escValue, (settle) => {
    answers.forEach((answer, i) => buttons[i].addEventListener('click', () => settle(answer.value)));
    dialog.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.target instanceof HTMLButtonElement) return;
      event.preventDefault();
      settle(preferred);
    });
    queueMicrotask(() => {
      announce(hint ? `${title}: ${message} ${hint}` : `${title}: ${message}`);
      buttons[answers.findIndex((answer) => answer.value === preferred)]?.focus();
    });
  });
}

export function confirmDialog(message, title = 'Confirmação') {
  return askDialog({
    message,
    title,
    answers: [
      { id: 'dialog-cancel', text: 'Cancelar', className: 'dialog-cancel', value: false },
      { id: 'dialog-confirm', text: 'Confirmar', className: 'dialog-danger', value: true },
    ],
    preferred: true,
    escValue: false,
  });
}

// A question with several answers ({ id, text, value }); the preferred one
// (the first, unless named) has the focus, and Esc settles with null. hint:
// said after the question.
export function choiceDialog(message, title, answers, hint = '', preferred = answers[0].value) {
  return askDialog({
    message,
    title,
    answers: answers.map((answer) => ({
      className: answer.value === preferred ? 'dialog-primary' : 'dialog-cancel', ...answer,
    })),
    preferred,
    escValue: null,
    hint,
  });
}

export function promptDialog(message, defaultValue = '', title = 'Entrada') {
  const dialog = buildDialog('dialog', title);
  const label = document.createElement('label');
  label.htmlFor = 'dialog-input';
  label.className = 'dialog-message';
  label.textContent = message;
  const input = document.createElement('input');
  input.type = 'text';
  input.id = 'dialog-input';
  input.className = 'dialog-input';
  input.value = defaultValue ?? '';
  const row = document.createElement('div');
  row.className = 'dialog-buttons';
  const cancel = button('dialog-cancel', 'Cancelar', 'dialog-cancel');
  const submit = button('dialog-submit', 'OK', 'dialog-primary');
  submit.type = 'submit';
  row.append(cancel, submit);
  // Enter in the field answers, as OK does.
  const form = document.createElement('form');
  form.append(label, input, row);
  dialog.append(form);
  return run(dialog, null, (settle) => {
    cancel.addEventListener('click', () => settle(null));
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      settle(input.value);
    });
    queueMicrotask(() => {
      announce(`${title}: ${message}`);
      input.focus();
      input.select();
    });
  });
}

// A short menu of choices ({ value, label }): resolves with the value of the
// one picked (Enter, Space or a click), or null on Esc. Up and Down move
// round the choices (core/menu.js); each is said by its label.
export function menuDialog(title, choices) {
  const dialog = buildDialog('dialog', title);
  const menu = document.createElement('div');
  menu.id = 'dialog-choices';
  setMenu(menu, title, choices.length > 0);
  const row = document.createElement('div');
  row.className = 'dialog-buttons';
  const cancel = button('dialog-cancel', 'Cancelar', 'dialog-cancel');
  row.append(cancel);
  dialog.append(menu, row);
  return run(dialog, null, (settle) => {
    cancel.addEventListener('click', () => settle(null));
    menu.append(...choices.map(({ value, label }, i) => {
      const item = makeMenuItem(document.createElement('div'), i === 0, () => settle(value));
      item.className = 'dialog-choice';
      item.setAttribute('aria-label', label);
      item.textContent = label;
      return item;
    }));
    queueMicrotask(() => {
      announce(title);
      (menu.firstElementChild ?? cancel).focus();
    });
  });
}
