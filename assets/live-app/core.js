'use strict';
// The live app page is these scripts joined in the order of scripts.txt into
// one <script>; this first one holds the constants, DOM look-ups, storage and
// small helpers the others use.

// ---- constants -------------------------------------------------------------
const STATE_POLL_MS = 1000;
const EVAL_POLL_MS = 400;
const SEND_DEBOUNCE_MS = 220;
const SAVE_DEBOUNCE_MS = 600;
const SELECT_DELAY_MS = 260;
const TOAST_MS = 4200;
const TOOLTIP_DELAY_MS = 500;
const RAIL_FOCUS_DELAY_MS = 30;
const UNDO_LIMIT = 60;
const WHEEL_CLAMP = 50;
const WHEEL_RATE = 0.0022;
const ZOOM_STEP = 1.2;
const ZOOM_REST_MS = 250;         // a zoom this long past repaints the drawing at its scale
const REPAINT_ZOOM_RATIO = 1.15;  // when the scale changed by more than this factor
const NUDGE_MM = 0.5;
const TIP_GAP = 8;

const KEY_LAYERS = 'tovikFpLayers_v2';
const KEY_TOOL = 'tovikFpTool';
const KEY_AUTO_OPEN = 'tovikFpAutoOpen';
const KEY_PANEL = 'tovikFpPanel';
const KEY_RAIL = 'tovikFpChipRail';

const SVG_NS = 'http://www.w3.org/2000/svg';
const JSON_HEADERS = {'Content-Type': 'application/json'};
const BRIDGE_DOCS_URL = 'https://wiki.tovik.dev/desktop-bridges';
const TOOL_TERMS = {
  kicad: {label: 'KiCad', reference: 'Reference', value: 'Value'},
  fusion: {label: 'Fusion 360 / EAGLE', reference: '>NAME', value: '>VALUE'},
  altium: {label: 'Altium', reference: 'Designator', value: 'Comment'},
  orcad: {label: 'OrCAD', reference: 'RefDes', value: 'Value'},
};
const LABEL_COLOURS = {reference: '#36e08a', value: '#e6b84a'};

// ---- DOM look-ups ----------------------------------------------------------
const $ = id => document.getElementById(id);
const el = {
  fpName: $('fpName'), fpMeta: $('fpMeta'),
  sendGroup: $('sendGroup'), sendButtons: Array.from(document.querySelectorAll('#sendGroup button[data-target]')),
  btnLayers: $('btnLayers'), btnText: $('btnText'), btnEmbed: $('btnEmbed'),
  conn: $('conn'), connText: $('connText'),
  rail: $('rail'), railTab: $('railTab'), railClose: $('railClose'), railCount: $('railCount'),
  chipFilter: $('chipFilter'), projSel: $('projSel'), chipList: $('chipList'),
  emptyMsg: $('emptyMsg'), svgbox: $('svgbox'),
  panel: $('panel'), panelTab: $('panelTab'), panelClose: $('panelClose'), panelBody: $('panelBody'),
  panelEmpty: $('panelEmpty'),
  chipSec: $('chipSec'), chipImg: $('chipImg'), no3d: $('no3d'), chipInfo: $('chipInfo'),
  layersSec: $('layersSec'), layersHead: $('layersHead'), layersFold: $('layersFold'), layersClose: $('layersClose'), layerRows: $('layerRows'),
  textSec: $('textSec'), textHead: $('textHead'), textClose: $('textClose'),
  toolSel: $('toolSel'), btnAuto: $('btnAuto'), autoOpen: $('autoOpen'), btnUndo: $('btnUndo'), btnRedo: $('btnRedo'),
  rowRef: $('rowRef'), rowVal: $('rowVal'), termRef: $('termRef'), termVal: $('termVal'),
  refX: $('refX'), refY: $('refY'), valX: $('valX'), valY: $('valY'),
  textStatus: $('textStatus'), saveChip: $('saveChip'),
  cardName: $('cardName'), cardMeta: $('cardMeta'), cardDesc: $('cardDesc'),
  tip: $('tip'), toast: $('toast'), padLive: $('padLive'),
};
const fields = {reference: {x: el.refX, y: el.refY, row: el.rowRef}, value: {x: el.valX, y: el.valY, row: el.rowVal}};


// ---- storage ---------------------------------------------------------------
function storeGet(key) {
  try { return window.localStorage.getItem(key); } catch (_) { return null; }
}

function storeSet(key, value) {
  try { window.localStorage.setItem(key, value); } catch (_) { /* storage off: defaults apply */ }
}

function loadLayerState() {
  try {
    const v = JSON.parse(storeGet(KEY_LAYERS) || '{}');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch (_) {
    return {};
  }
}

function saveLayerState() {
  storeSet(KEY_LAYERS, JSON.stringify(layerState));
}


// ---- small helpers ---------------------------------------------------------
function show(node, on) {
  node.classList.toggle('hidden', !on);
}

function textEl(tag, cls, text) {
  const n = document.createElement(tag);
  if (cls) n.className = cls;
  n.textContent = text;
  return n;
}

function setAttrs(node, attrs) {
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
}

function isFormField(node) {
  return !!node && ['INPUT', 'SELECT', 'TEXTAREA'].includes(node.tagName);
}

function errorText(e) {
  return (e && e.message) || String(e);
}
