// What the `ui` command drives: console forwarding, the eval bridge and
// window.ui / window.layers.

// ---- console forwarding ----------------------------------------------------
function installConsoleForwarding() {
  for (const level of ['log', 'warn', 'error', 'info']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      beacon(level, args.map(a => typeof a === 'string' ? a : jsonOrString(a)).join(' '));
      original(...args);
    };
  }
  window.addEventListener('error', e => {
    beacon('error', `${e.message} @${e.filename || ''}:${e.lineno}`);
  });
}

function beacon(level, msg) {
  try { navigator.sendBeacon('console', JSON.stringify({level, msg})); } catch (_) { /* best effort */ }
}

function jsonOrString(v) {
  try {
    const t = JSON.stringify(v);
    return t === undefined ? String(v) : t;
  } catch (_) {
    return String(v);
  }
}


// ---- eval bridge -----------------------------------------------------------
async function evalLoop() {
  try {
    const r = await fetch('eval/pending', {cache: 'no-store'});
    const job = await r.json();
    if (!job || !job.id) return;
    let out;
    try {
      out = {result: safe(await runQueued(String(job.code))), error: null};
    } catch (e) {
      out = {error: (e && e.stack) || String(e)};
    }
    await fetch(`eval/${encodeURIComponent(job.id)}/result`,
                {method: 'POST', headers: JSON_HEADERS, body: JSON.stringify(out)});
  } catch (_) {
    // the next round retries
  }
}

// Direct eval here so queued code sees this script's names (ui, _txt, chips…).
async function runQueued(code) {
  return await eval(code);
}

function safe(v) {
  try {
    return JSON.stringify(v) === undefined && v !== undefined ? String(v) : v;
  } catch (_) {
    return String(v);
  }
}

// ---- window.ui: the actions the `ui` command drives ------------------------
function makeUi() {
  return {
    layer(name, on) {
      const def = findLayerDef(name);
      if (!def) return `no layer: ${name} (have: ${AV.LAYER_DEFS.map(d => d.key).join(', ')})`;
      const want = boolArg(on, true);
      const row = layerRowByKey[def.key];
      if (row && row.classList.contains('on') !== want) row.click();
      return `${def.name}=${want}`;
    },
    zoom(dir) {
      if (dir === 'in') zoomIn();
      else if (dir === 'out') zoomOut();
      else zoomFit();
      return `zoom ${dir}`;
    },
    send(target) {
      const b = el.sendButtons.find(x => x.dataset.target === target);
      if (!b) return `no send target: ${target}`;
      b.click();
      return `send to ${target}`;
    },
    toast(m) {
      showToast(m);
      return `toast: ${m}`;
    },
    text() {
      showTextEditor();
      return 'text editor open';
    },
    async textAuto(save) {
      save = boolArg(save, false);
      await autoLayout(save);
      return `auto-layout${save ? '+save' : ''}: >NAME ${JSON.stringify(_txt.reference)} >VALUE ${JSON.stringify(_txt.value)}`;
    },
    textSave() {
      if (!_txt.reference || !_txt.value) throw 'cannot save: no footprint text is loaded';
      if (!_canSave) {
        throw 'cannot save: this footprint was pushed to the app, not loaded from a library file, ' +
              'so there is no file to write';
      }
      saveFootprint(false);
      return 'saving';
    },
    autoSaveOnOpen(on) {
      const v = boolArg(on, true) ? '1' : '0';
      storeSet(KEY_AUTO_OPEN, v);
      el.autoOpen.checked = storeGet(KEY_AUTO_OPEN) === '1';
      return `auto-layout-on-open ${storeGet(KEY_AUTO_OPEN) === '1' ? 'ON' : 'OFF'}`;
    },
    textSet(which, x, y) {
      const w = which === 'value' || which === '>VALUE' ? 'value' : 'reference';
      const p = _txt[w];
      if (!p) return `no ${w}`;
      pushUndo(snapshot());
      const nx = toCoord(x), ny = toCoord(y);
      if (nx !== null) p.x = r2(nx);
      if (ny !== null) p.y = r2(ny);
      _txt.dirty = true;
      _txt.sel = w;
      redrawText();
      applyText();
      return `${w} → ${p.x},${p.y}`;
    },
    textState() {
      return {reference: _txt.reference, value: _txt.value, bbox: _txt.bbox, tool: curTool(), terms: terms()};
    },
    textTool(t) {
      const tool = Object.prototype.hasOwnProperty.call(TOOL_TERMS, t) ? t : 'kicad';
      storeSet(KEY_TOOL, tool);
      updateHudTerms();
      injectLabels();
      updateStatus();
      const tt = TOOL_TERMS[tool];
      return `tool: ${tool} (${tt.reference} / ${tt.value})`;
    },
    undo() { return undoText(); },
    redo() { return redoText(); },
    loadChip(mpn) {
      if (!mpn) return 'mpn required';
      loadNow(String(mpn));
      return `loading ${mpn}`;
    },
    chips() { return chips.map(c => c.mpn); },
    library(open) {
      const o = boolArg(open, true);
      setRail(o);
      return `library ${o ? 'open' : 'closed'}`;
    },
    state() { return window._lastState || {}; },
    checks() { return checksText(); },
    list() { return Object.keys(window.ui); },
  };
}

// An action the page does not have answers with the ones it has (thrown as
// text, so the `ui` command prints it as the error without a stack). "then"
// stays undefined, or awaiting window.ui would call it.
function withUnknownActions(actions) {
  return new Proxy(actions, {
    get(target, name) {
      if (typeof name !== 'string' || name === 'then' || name in target) return target[name];
      return () => { throw `unknown action "${name}"; the actions are: ${Object.keys(target).join(', ')}`; };
    },
  });
}

// A yes/no argument of a ui action: arguments arrive as text, so "false",
// "off", "0" and "no" (any case) mean false like false itself; absent means
// `absent`.
function boolArg(v, absent) {
  if (v === undefined || v === null || v === '') return absent;
  if (v === false || v === 0) return false;
  return !['false', 'off', '0', 'no'].includes(String(v).trim().toLowerCase());
}

function makeLayersApi() {
  return {
    toggle(key, on) {
      const def = AV.LAYER_DEFS.find(d => d.key === key);
      if (!def) return `no layer ${key}`;
      const v = boolArg(on, true);
      layerState[key] = v;
      saveLayerState();
      const svg = canvasSvg();
      if (svg) AV.applyLayer(svg, def, v);
      rebuildLayerRows();
      return `${key}=${v}`;
    },
    show() { showLayers(); },
    state() { return layerState; },
  };
}

// A coordinate argument of a ui action: null or absent leaves the axis alone;
// so does text that is not a number, rather than placing the label at NaN.
function toCoord(v) {
  if (v === null || v === undefined) return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}
