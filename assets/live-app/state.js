// Polls the state document and renders the page whenever it changes.

// ---- state polling ---------------------------------------------------------
let lastHash = '';          // change key of the last rendered state document

async function pollState() {
  let s;
  try {
    const r = await fetch('state', {cache: 'no-store'});
    if (!r.ok) throw new Error(`HTTP ${r.status}`);
    s = await r.json();
    if (!s || typeof s !== 'object' || Array.isArray(s)) throw new Error('not a state document');
  } catch (_) {
    setConn(false);
    return;
  }
  setConn(true);
  window._lastState = s;
  const key = JSON.stringify([s.footprintName, typeof s.svg === 'string' ? s.svg.length : 0]);
  if (key !== lastHash) {
    lastHash = key;
    render(s);
  } else {
    updateChecks(s);
  }
}

function setConn(live) {
  el.conn.classList.toggle('live', live);
  el.connText.textContent = live ? 'live' : 'offline';
}

function render(s) {
  const has = typeof s.footprintName === 'string' && s.footprintName !== '';
  show(el.emptyMsg, !has);
  show(el.svgbox, has);
  el.fpName.textContent = has ? s.footprintName : '—';
  el.fpMeta.textContent = s.padCount ? `${s.padCount} pads` : '';
  if (!has) return;
  show(el.panelEmpty, false);
  el.cardName.textContent = s.footprintName;
  el.cardMeta.textContent = [s.padCount ? `${s.padCount} pads` : '', s.tags || ''].filter(Boolean).join(' · ');
  el.cardDesc.textContent = s.description || '';
  setCanvasSvg(typeof s.svg === 'string' ? s.svg : '');
  show(el.sendGroup, s.hasMod === true);
  setupLayers(s);
  initPanZoom();
  setupTextEditor(s);
  renderChipPanel(s);
}
