// Polls the state document and renders the page whenever it changes.
//
// The document carries the whole drawing (megabytes for a big footprint), so
// each poll asks only for its version and fetches the document when that
// changed; a poll of an unchanged session moves a few dozen bytes.

// ---- state polling ---------------------------------------------------------
let lastHash = '';          // change key of the last rendered state document
let _stateVersion = null;   // version of the state document last fetched
let _pollRun = null;        // the poll in flight
let _pollNext = null;       // the poll asked for while one was in flight

// One poll at a time: a call during a poll runs one more after it (calls
// meanwhile share that one), so the caller still sees the server as it is now.
function pollState() {
  if (!_pollRun) {
    _pollRun = pollOnce().finally(() => { _pollRun = null; });
    return _pollRun;
  }
  if (!_pollNext) _pollNext = _pollRun.then(() => { _pollNext = null; return pollState(); });
  return _pollNext;
}

async function pollOnce() {
  let s = null, version;
  try {
    version = (await fetchJsonObject('state/version')).version;
    if (typeof version !== 'string' || version !== _stateVersion) s = await fetchJsonObject('state');
  } catch (_) {
    setConn(false);
    return;
  }
  setConn(true);
  if (s) takeState(s, version);
  // After the new document: pending edits never go to a footprint that came
  // in while the server was away.
  serverIsBack();
}

function takeState(s, version) {
  _stateVersion = version;
  window._lastState = s;
  const key = JSON.stringify([s.footprintName, typeof s.svg === 'string' ? s.svg.length : 0]);
  if (key !== lastHash) {
    lastHash = key;
    render(s);
  } else {
    updateChecks(s);
  }
}

async function fetchJsonObject(url) {
  const r = await fetch(url, {cache: 'no-store'});
  if (!r.ok) throw new Error(`HTTP ${r.status}`);
  const v = await r.json();
  if (!v || typeof v !== 'object' || Array.isArray(v)) throw new Error('not a JSON object');
  return v;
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
  el.fpName.title = has ? s.footprintName : '';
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
