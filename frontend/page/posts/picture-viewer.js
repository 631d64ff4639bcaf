// The picture viewer: a post's pictures (its own, then its quoted post's)
// one at a time, full size, in a dialog of their own, with zoom, high
// contrast and inverted colours. Each picture is a menu item (so that Orca
// 43 hands every key to the page); moving to another picture moves the
// focus, and the screen reader says the new item's label.
import { announce } from '../core/announce.js';
import { byId, el } from '../core/dom.js';
import { makeMenuItem, rove } from '../core/menu.js';
import { shownList } from '../core/state.js';
import { focusItem } from '../core/tabs.js';
import { postImages } from './post-element.js';

// Zoom steps, as a share of the picture's natural size.
const ZOOM_STEP = 1.25;
const ZOOM_MIN = 0.25;
const ZOOM_MAX = 8;
const NO_DESCRIPTION = 'Imagem sem descrição';

export const PICTURE_VIEWER_KEYS = [
  ['Setas esquerda/direita, Page Up/Page Down', 'Imagem anterior ou seguinte'],
  ['+ / -', 'Ampliar ou reduzir'],
  ['0', 'Ajustar à janela'],
  ['C', 'Ligar ou desligar o alto contraste'],
  ['I', 'Ligar ou desligar as cores invertidas'],
  ['Setas acima/abaixo', 'Rolar a imagem ampliada'],
  ['Esc', 'Fechar o visualizador'],
];

// What is on show: the pictures, their menu items, the current one, the zoom
// (null while fitted to the window) and the post item to return to.
let view = null;
let wired = false;

function pictureLabel(image, index, total) {
  return `${picturePosition(image, index, total)}: ${image.alt || 'sem descrição'}`;
}

function picturePosition(image, index, total) {
  return `Imagem ${index + 1} de ${total}${image.quoted ? ' (do post citado)' : ''}`;
}

// A picture zoomed before it arrived takes its size once it has.
function pictureItem(image, index, total) {
  const onload = () => { if (view?.items[view.index] === item) applyZoom(); };
  const item = el('div', { className: 'picture-viewer-frame', 'aria-label': pictureLabel(image, index, total) },
    el('img', { src: image.fullsize, alt: image.alt || NO_DESCRIPTION, onload }));
  return makeMenuItem(item, index === 0);
}

const currentImg = () => view.items[view.index].querySelector('img');

// The zoom as the picture is drawn now: fitted, the share the window gives it.
function shownScale() {
  if (view.scale !== null) return view.scale;
  const img = currentImg();
  return img.naturalWidth > 0 ? img.clientWidth / img.naturalWidth : 1;
}

function applyZoom() {
  const img = currentImg();
  byId('picture-viewer-modal').classList.toggle('zoomed', view.scale !== null);
  img.style.width = view.scale === null ? '' : `${Math.round(img.naturalWidth * view.scale)}px`;
}

// Shows picture `index` with its description and place, and gives it the focus.
function show(index) {
  const { images, items } = view;
  view.index = index;
  items.forEach((item, i) => item.classList.toggle('hidden', i !== index));
  byId('picture-viewer-description').textContent = images[index].alt || NO_DESCRIPTION;
  byId('picture-viewer-position').textContent = picturePosition(images[index], index, images.length);
  applyZoom();
  rove(items, items[index]);
  items[index].focus();
}

function step(by, endWords) {
  const next = view.index + by;
  if (next < 0 || next >= view.images.length) announce(endWords);
  else show(next);
}

function zoomTo(scale) {
  view.scale = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale));
  applyZoom();
  announce(`Zoom ${Math.round(view.scale * 100)}%`);
}

function fit() {
  view.scale = null;
  applyZoom();
  announce('Ajustado à janela');
}

function toggleMode(className, on, off) {
  announce(byId('picture-viewer-modal').classList.toggle(className) ? on : off);
}

const ACTIONS = {
  ArrowRight: () => step(1, 'Última imagem.'),
  PageDown: () => step(1, 'Última imagem.'),
  ArrowLeft: () => step(-1, 'Primeira imagem.'),
  PageUp: () => step(-1, 'Primeira imagem.'),
  '+': () => zoomTo(shownScale() * ZOOM_STEP),
  '=': () => zoomTo(shownScale() * ZOOM_STEP),
  '-': () => zoomTo(shownScale() / ZOOM_STEP),
  '0': fit,
  c: () => toggleMode('high-contrast', 'Alto contraste ligado.', 'Alto contraste desligado.'),
  i: () => toggleMode('inverted', 'Cores invertidas ligadas.', 'Cores invertidas desligadas.'),
  Escape: () => byId('picture-viewer-modal').close(),
};

// The keys of the viewer act here and go no further. Up and Down keep their
// default (they scroll a zoomed picture) but not the page's menu walk, which
// would step onto the hidden pictures. Every other key, and any with Ctrl,
// Alt or Meta, goes on to the page's global keys (Alt+F1, F5).
function onKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return;
  const action = ACTIONS[event.key.length === 1 ? event.key.toLowerCase() : event.key];
  if (action) {
    event.preventDefault();
    action();
  }
  if (action || event.key === 'ArrowUp' || event.key === 'ArrowDown') event.stopPropagation();
}

// The post item the viewer was opened from takes the focus back; if a reload
// replaced it meanwhile, the list's focused item does.
function onClose() {
  const { from } = view;
  view = null;
  byId('picture-viewer-pictures').replaceChildren();
  if (from?.isConnected) from.focus();
  else focusItem(shownList().focusedIndex);
}

function wire(dialog) {
  dialog.addEventListener('keydown', onKey);
  dialog.addEventListener('close', onClose);
  byId('btn-close-picture-viewer').addEventListener('click', () => dialog.close());
  wired = true;
}

// Opens the pictures of post item `item`, the first on show, fitted.
export function openPictureViewer(item) {
  const images = postImages(item);
  if (images.length === 0) {
    announce('Este post não tem imagens.');
    return;
  }
  const dialog = byId('picture-viewer-modal');
  if (!wired) wire(dialog);
  const items = images.map((image, index) => pictureItem(image, index, images.length));
  byId('picture-viewer-pictures').replaceChildren(...items);
  view = { images, items, index: 0, scale: null, from: item };
  dialog.showModal();
  show(0);
}
