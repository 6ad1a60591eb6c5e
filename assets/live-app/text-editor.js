// The text placement editor: labels on the board, fields, undo, auto-layout
// (sending and saving are in text-save.js).

// ---- text placement editor -------------------------------------------------
let _txt = {reference: null, value: null, bbox: null, layout: null, sel: 'reference', dirty: false};
let _undo = [], _redo = [];  // placement snapshots
let _txtName = null;         // footprint whose history the stacks hold
let _labelDrag = null;       // drag in progress on a text label

function wireTextEditor() {
  for (const [key, t] of Object.entries(TOOL_TERMS)) el.toolSel.add(new Option(t.label, key));
  el.toolSel.addEventListener('change', () => {
    storeSet(KEY_TOOL, el.toolSel.value);
    updateHudTerms();
    injectLabels();
    updateStatus();
  });
  el.btnAuto.addEventListener('click', () => { autoLayout(false); });
  el.autoOpen.addEventListener('change', () => {
    storeSet(KEY_AUTO_OPEN, el.autoOpen.checked ? '1' : '0');
    if (el.autoOpen.checked) autoLayout(true);
  });
  el.btnUndo.addEventListener('click', undoText);
  el.btnRedo.addEventListener('click', redoText);
  for (const which of ['reference', 'value']) {
    const f = fields[which];
    const commit = () => commitFields(which);
    f.x.addEventListener('change', commit);
    f.y.addEventListener('change', commit);
  }
  for (const b of document.querySelectorAll('.nudge')) {
    b.addEventListener('click', () => nudge(b.dataset.which, Number(b.dataset.dy)));
  }
  el.saveChip.addEventListener('click', () => { saveFootprint(false); });
  updateHudTerms();
}

function setupTextEditor(s) {
  const has = typeof s.footprintName === 'string' && s.footprintName !== '';
  show(el.btnEmbed, has && s.hasMod === true);
  if (!has || s.hasMod !== true || !s.text || typeof s.text !== 'object') {
    show(el.btnText, false);
    show(el.textSec, false);
    return;
  }
  show(el.btnText, true);
  const fresh = s.footprintName !== _txtName;
  if (fresh) {
    _txtName = s.footprintName;
    _txtGen++;
    _undo = [];
    _redo = [];
    // Positions of another footprint must never be sent to this one.
    clearTimeout(_sendTimer);
    _sendTimer = null;
    clearTimeout(_saveTimer);
    _saveTimer = null;
    _needsSave = false;
    _txt.dirty = false;
    _txt.reference = null;
    _txt.value = null;
    _editSeq = _sentSeq = _savedSeq = 0;
    _offline = false;
    _saveError = '';
  }
  if (!_txt.dirty) {
    if (s.text.reference !== undefined) _txt.reference = copyPos(s.text.reference);
    if (s.text.value !== undefined) _txt.value = copyPos(s.text.value);
  }
  if (s.bbox && typeof s.bbox === 'object') _txt.bbox = {...s.bbox};
  _txt.layout = s.autoLayout && s.autoLayout.reference && s.autoLayout.value ? s.autoLayout : null;
  _canSave = s.canSave !== false;
  injectLabels();
  updateHudTerms();
  fillFields();
  updateStatus();
  refreshUndoButtons();
  show(el.textSec, true);
  el.autoOpen.checked = storeGet(KEY_AUTO_OPEN) === '1';
  if (fresh) setSaveState(_canSave ? 'saved' : 'nofile');
  else if (!_canSave) setSaveState('nofile');
  if (fresh && el.autoOpen.checked && _txt.reference && _txt.value) autoLayout(true);
}

function showTextEditor() {
  setPanel(true);
  unfoldSection(el.textSec);
  el.textSec.scrollIntoView({block: 'nearest'});
}

function copyPos(p) {
  if (!p || typeof p !== 'object') return null;
  const pos = {x: Number(p.x) || 0, y: Number(p.y) || 0, size: p.size, hidden: p.hidden === true};
  // Kept only when the file turns the text, so unturned labels stay {x, y, size, hidden}.
  if (Number(p.angle)) pos.angle = Number(p.angle);
  return pos;
}

function snapshot() {
  return {reference: _txt.reference ? {..._txt.reference} : null, value: _txt.value ? {..._txt.value} : null};
}

function r2(v) {
  return Math.round(v * 100) / 100;
}

function curTool() {
  return storeGet(KEY_TOOL) || 'kicad';
}

function terms() {
  const t = TOOL_TERMS[curTool()] || TOOL_TERMS.kicad;
  return {reference: t.reference, value: t.value};
}

function updateHudTerms() {
  const t = terms();
  el.termRef.textContent = t.reference;
  el.termVal.textContent = t.value;
  const tool = curTool();
  el.toolSel.value = Object.prototype.hasOwnProperty.call(TOOL_TERMS, tool) ? tool : 'kicad';
}

function injectLabels() {
  const svg = canvasSvg();
  if (!svg) return;
  const layer = labelLayer(svg);
  layer.replaceChildren();
  const t = terms();
  for (const which of ['reference', 'value']) {
    const p = _txt[which];
    if (!p || p.hidden) continue;
    const term = t[which];
    const sz = Math.max(0.8, Number(p.size) || 1);
    const w = Array.from(term).length * 0.62 * sz, h = 1.5 * sz;
    const g = document.createElementNS(SVG_NS, 'g');
    g.setAttribute('class', `fp-textlabel ${which === 'reference' ? 'ref' : 'val'}${_txt.sel === which ? ' sel' : ''}`);
    g.dataset.which = which;
    const rect = document.createElementNS(SVG_NS, 'rect');
    setAttrs(rect, {x: p.x - w / 2, y: p.y - h / 2, width: w, height: h, rx: 0.2});
    const text = document.createElementNS(SVG_NS, 'text');
    setAttrs(text, {x: p.x, y: p.y, 'font-size': sz, 'text-anchor': 'middle', 'dominant-baseline': 'central'});
    text.textContent = term;
    g.append(rect, text);
    turnLabel(g, p);
    layer.appendChild(g);
    wireLabelDrag(g, which);
  }
  recomputeViewBox();
}

// The labels are drawn in an SVG of their own laid over the drawing, with its
// view box and its pan and zoom: moving a label repaints that small picture,
// never the thousands of pads underneath.
function labelLayer(svg) {
  let layer = labelSvg();
  if (layer) return layer;
  layer = document.createElementNS(SVG_NS, 'svg');
  layer.setAttribute('class', 'fp-labels');
  for (const name of ['viewBox', 'preserveAspectRatio']) {
    if (svg.hasAttribute(name)) layer.setAttribute(name, svg.getAttribute(name));
  }
  svg.after(layer);
  applyView();
  return layer;
}

// Frames the footprint and both labels so that a far-placed label is never cut
// off and zoom-to-fit shows it. The drawn extent joins the server's box because
// the latter misses circles and multi-line KiCad files.
function recomputeViewBox() {
  const svg = canvasSvg();
  const b = _txt.bbox;
  if (!svg || !b) return;
  let minx = b.minx, miny = b.miny, maxx = b.maxx, maxy = b.maxy;
  const extend = r => {
    minx = Math.min(minx, r.minx); miny = Math.min(miny, r.miny);
    maxx = Math.max(maxx, r.maxx); maxy = Math.max(maxy, r.maxy);
  };
  if (_geoBox) extend(_geoBox);
  const layer = labelSvg();
  for (const text of layer ? layer.querySelectorAll('.fp-textlabel text') : []) {
    const bb = text.getBBox();
    extend({minx: bb.x, miny: bb.y, maxx: bb.x + bb.width, maxy: bb.y + bb.height});
  }
  const w = maxx - minx, h = maxy - miny;
  const px = w * 0.05 + 0.6, py = h * 0.05 + 0.6;
  const viewBox = `${minx - px} ${miny - py} ${w + 2 * px} ${h + 2 * py}`;
  // Setting even the same view box again makes the browser lay out and paint
  // every pad once more.
  for (const node of layer ? [svg, layer] : [svg]) {
    if (node.getAttribute('viewBox') === viewBox) continue;
    node.setAttribute('viewBox', viewBox);
    node.setAttribute('preserveAspectRatio', 'xMidYMid meet');
  }
}

function wireLabelDrag(g, which) {
  g.addEventListener('pointerdown', e => {
    e.stopPropagation();
    e.preventDefault();
    if (e.button !== 0) return;
    _txt.sel = which;
    injectLabels();
    const layer = labelSvg();
    const ng = layer && layer.querySelector(`.fp-textlabel[data-which="${which}"]`);
    const p = _txt[which];
    const start = layer && toFootprint(layer, e.clientX, e.clientY);
    if (!ng || !p || !start) return;
    try { ng.setPointerCapture(e.pointerId); } catch (_) { /* pointer already gone */ }
    ng.classList.add('dragging');
    _labelDrag = {which, g: ng, id: e.pointerId, start, x0: p.x, y0: p.y, snap: snapshot(), moved: false};
  });
  g.addEventListener('pointermove', e => {
    const d = _labelDrag;
    if (!d || d.g !== g || e.pointerId !== d.id) return;
    const layer = labelSvg();
    const pt = layer && toFootprint(layer, e.clientX, e.clientY);
    const p = _txt[d.which];
    if (!pt || !p) return;
    const x = r2(d.x0 + (pt.x - d.start.x)), y = r2(d.y0 + (pt.y - d.start.y));
    if (x === p.x && y === p.y) return;
    p.x = x;
    p.y = y;
    d.moved = d.moved || x !== d.x0 || y !== d.y0;
    _txt.dirty = true;
    moveLabel(g, p);
    fillFields();
    updateStatus();
  });
  const end = e => {
    const d = _labelDrag;
    if (!d || d.g !== g || e.pointerId !== d.id) return;
    _labelDrag = null;
    g.classList.remove('dragging');
    if (!d.moved) return;  // a click selects; nothing is sent or saved
    pushUndo(d.snap);
    recomputeViewBox();
    applyText();
  };
  g.addEventListener('pointerup', end);
  g.addEventListener('pointercancel', end);
}

function moveLabel(g, p) {
  const rect = g.querySelector('rect'), text = g.querySelector('text');
  const w = Number(rect.getAttribute('width')), h = Number(rect.getAttribute('height'));
  setAttrs(rect, {x: p.x - w / 2, y: p.y - h / 2});
  setAttrs(text, {x: p.x, y: p.y});
  turnLabel(g, p);
}

// KiCad turns texts counter-clockwise on a y-down board; SVG turns clockwise.
function turnLabel(g, p) {
  if (p.angle) g.setAttribute('transform', `rotate(${-p.angle} ${p.x} ${p.y})`);
}

function toFootprint(svg, cx, cy) {
  const m = svg.getScreenCTM();
  if (!m) return null;
  const pt = new DOMPoint(cx, cy).matrixTransform(m.inverse());
  return Number.isFinite(pt.x) && Number.isFinite(pt.y) ? {x: pt.x, y: pt.y} : null;
}

function fillFields() {
  for (const which of ['reference', 'value']) {
    const p = _txt[which], f = fields[which];
    show(f.row, !!p && !p.hidden);
    if (!p) continue;
    if (document.activeElement !== f.x) f.x.value = String(p.x);
    if (document.activeElement !== f.y) f.y.value = String(p.y);
  }
}

function redrawText() {
  injectLabels();
  fillFields();
  updateStatus();
}

function commitFields(which) {
  const p = _txt[which];
  if (!p) return;
  const f = fields[which];
  const num = v => { const n = parseFloat(v); return Number.isFinite(n) ? n : 0; };
  pushUndo(snapshot());
  p.x = r2(num(f.x.value));
  p.y = r2(num(f.y.value));
  _txt.dirty = true;
  _txt.sel = which;
  redrawText();
  // The fields show what is kept, also the one still focused (1.234 → 1.23).
  f.x.value = String(p.x);
  f.y.value = String(p.y);
  applyText();
}

function nudge(which, dy) {
  const p = _txt[which];
  if (!p) return;
  pushUndo(snapshot());
  p.y = r2(p.y + (dy < 0 ? -NUDGE_MM : NUDGE_MM));
  _txt.dirty = true;
  _txt.sel = which;
  redrawText();
  applyText();
}

function updateStatus() {
  const s = el.textStatus;
  const b = _txt.bbox;
  s.className = 'tstatus';
  if (!b) {
    s.textContent = '';
    return;
  }
  const counts = w => !!_txt[w] && !_txt[w].hidden;
  if (!counts('reference') && !counts('value')) {
    s.textContent = 'Both labels are hidden in this footprint.';
    return;
  }
  const t = terms();
  const over = [];
  if (counts('reference') && !(_txt.reference.y <= b.miny)) over.push(t.reference);
  if (counts('value') && !(_txt.value.y >= b.maxy)) over.push(t.value);
  if (!over.length) {
    s.textContent = `✓ Clear of the footprint (keep-out top ${b.miny.toFixed(2)} / bottom ${b.maxy.toFixed(2)} mm)`;
    s.classList.add('ok');
  } else {
    s.textContent = `⚠ ${over.join(' & ')} over the pads — Auto-layout to clear.`;
    s.classList.add('warn');
  }
}

// The places `create` gives the texts, measured by the server on this
// footprint the way `create` measures its input; a part already laid out
// that way is left alone, so opening a fresh part writes nothing.
function autoLayout(save) {
  return tracked(layOut(save));
}

async function layOut(save) {
  const a = _txt.layout;
  if (!a || !_txt.reference || !_txt.value) return;
  const same = w => ['x', 'y', 'size'].every(k => Number(_txt[w][k]) === a[w][k]);
  if (same('reference') && same('value')) return;
  pushUndo(snapshot());
  _editSeq++;
  for (const w of ['reference', 'value']) Object.assign(_txt[w], {x: a[w].x, y: a[w].y, size: a[w].size});
  _txt.dirty = true;
  redrawText();
  clearTimeout(_sendTimer);
  _sendTimer = null;
  const gen = _txtGen;
  await applyTextNow();
  // Another part may have come in meanwhile; the layout was for this one.
  if (save && _canSave && gen === _txtGen) await saveFootprint(true);
}

function pushUndo(snap) {
  if (!snap.reference && !snap.value) return;
  _undo.push(snap);
  while (_undo.length > UNDO_LIMIT) _undo.shift();
  _redo = [];
  refreshUndoButtons();
}

function restoreSnapshot(snap) {
  for (const which of ['reference', 'value']) if (snap[which]) _txt[which] = {...snap[which]};
  _txt.dirty = true;
  redrawText();
  applyText();
}

function undoText() {
  if (!_undo.length) {
    showToast('Nothing to undo');
    return 'nothing to undo';
  }
  _redo.push(snapshot());
  restoreSnapshot(_undo.pop());
  refreshUndoButtons();
  showToast('↶ Undid placement change');
  return 'undone';
}

function redoText() {
  if (!_redo.length) {
    showToast('Nothing to redo');
    return 'nothing to redo';
  }
  _undo.push(snapshot());
  restoreSnapshot(_redo.pop());
  refreshUndoButtons();
  showToast('↷ Redid placement change');
  return 'redone';
}

function refreshUndoButtons() {
  el.btnUndo.disabled = !_undo.length;
  el.btnRedo.disabled = !_redo.length;
}
