// The footprint drawing on the canvas and its layer rows.

// ---- drawing -----------------------------------------------------------------
let layerState = {};        // layer key -> visible, as chosen by the user
let layerRowByKey = {};     // layer key -> its row in the Layers section
let _geoBox = null;         // extent drawn by the renderer, from its own view box

// The picture comes from the server; a client may push any SVG text, so it is
// parsed inert (a template loads nothing and runs nothing) and stripped of
// anything that could run script before it enters the page.
function setCanvasSvg(text) {
  const tpl = document.createElement('template');
  tpl.innerHTML = text;
  const svg = tpl.content.querySelector('svg');
  leavePads();
  el.svgbox.replaceChildren();
  _geoBox = null;
  if (!svg) return;
  for (const bad of svg.querySelectorAll('script,foreignObject,iframe,object,embed')) bad.remove();
  for (const node of [svg, ...svg.querySelectorAll('*')]) {
    for (const name of node.getAttributeNames()) {
      const lower = name.toLowerCase();
      if (lower.startsWith('on') ||
          ((lower === 'href' || lower === 'xlink:href') && /^\s*javascript:/i.test(node.getAttribute(name)))) {
        node.removeAttribute(name);
      }
    }
  }
  el.svgbox.appendChild(svg);
  _geoBox = drawnExtent(svg);
}

// The renderer frames the drawing with exactly 1 mm on every side.
function drawnExtent(svg) {
  const vb = (svg.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
  if (vb.length !== 4 || vb.some(n => !Number.isFinite(n))) return null;
  return {minx: vb[0] + 1, miny: vb[1] + 1, maxx: vb[0] + vb[2] - 1, maxy: vb[1] + vb[3] - 1};
}

function canvasSvg() {
  return el.svgbox.querySelector(':scope > svg');
}

// The text labels' own SVG over the drawing (see labelLayer).
function labelSvg() {
  return el.svgbox.querySelector(':scope > svg + svg.fp-labels');
}


// ---- layers ----------------------------------------------------------------
function setupLayers(s) {
  const has = !!s.footprintName;
  if (!has) {
    show(el.layersSec, false);
    show(el.btnLayers, false);
    return;
  }
  show(el.btnLayers, true);
  const svg = canvasSvg();
  const keys = AV.buildLayers({
    svg,
    container: el.layerRows,
    state: layerState,
    meta: {pasteDots: s.pasteDots || 0, pasteApertures: s.pasteApertures || 0},
    onToggle: () => saveLayerState(),
  });
  layerRowByKey = {};
  Array.from(el.layerRows.children).forEach((row, i) => { layerRowByKey[keys[i]] = row; });
  showChecks(s.checks);
  operableLayerRows();
  show(el.layersSec, true);
}

// Each row is a switch whose name is its layer, for keyboards and screen
// readers: it takes the focus, Space or Enter toggle it like a click.
function operableLayerRows() {
  for (const row of el.layerRows.children) {
    if (row.hasAttribute('role')) continue;
    setAttrs(row, {role: 'switch', tabindex: 0});
    row.addEventListener('keydown', e => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      row.click();
    });
    row.addEventListener('click', describeLayerRows);
  }
  describeLayerRows();
}

function describeLayerRows() {
  for (const row of el.layerRows.children) {
    row.setAttribute('aria-checked', String(row.classList.contains('on')));
    const name = row.querySelector('.ln');
    if (name) row.setAttribute('aria-label', name.textContent);
  }
}

function rebuildLayerRows() {
  const s = window._lastState;
  if (s && s.footprintName) setupLayers(s);
}

function showLayers() {
  setPanel(true);
  unfoldSection(el.layersSec);
  el.layersSec.scrollIntoView({block: 'nearest'});
}

function foldSection(sec) {
  const folded = !sec.classList.contains('folded');
  sec.classList.toggle('folded', folded);
  if (sec === el.layersSec) el.layersFold.textContent = folded ? '▸' : '▾';
}

function unfoldSection(sec) {
  sec.classList.remove('folded');
  if (sec === el.layersSec) el.layersFold.textContent = '▾';
}

function findLayerDef(name) {
  const n = String(name == null ? '' : name);
  const lower = n.toLowerCase();
  return AV.LAYER_DEFS.concat([AV.CHECKS_DEF]).find(d => d.key === n || d.name.toLowerCase() === lower ||
                                                     d.name.toLowerCase().includes(lower));
}

