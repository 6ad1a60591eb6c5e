// The library-convention checks of the shown footprint: a marker on the
// canvas for each finding, under the "Checks" layer row, redrawn whenever the
// server's findings change (a load, a text move).

// ---- checks ------------------------------------------------------------------
let _checks = [];           // findings the server reported for the shown footprint
let _checksKey = '';        // their JSON text, so that only a change redraws

// Draws the findings on the canvas and (re)adds their layer row.
function showChecks(findings) {
  _checks = Array.isArray(findings) ? findings : [];
  _checksKey = JSON.stringify(_checks);
  const svg = canvasSvg();
  if (!svg) return;
  layerRowByKey.checks = AV.addChecks({
    svg,
    container: el.layerRows,
    findings: _checks,
    state: layerState,
    onToggle: () => saveLayerState(),
  });
  operableLayerRows();
}

// With every state document: the findings follow the footprint text, which
// a text move changes without changing the drawing.
function updateChecks(s) {
  if (!s || !s.footprintName) return;
  if (JSON.stringify(Array.isArray(s.checks) ? s.checks : []) !== _checksKey) showChecks(s.checks);
}

// Asks for the findings at once, after this page changed the text.
async function recheck() {
  try {
    const r = await fetch('state', {cache: 'no-store'});
    if (r.ok) updateChecks(await r.json());
  } catch (_) {
    // the next state poll brings them
  }
}

// The findings as `check` prints them, without the file: one per line.
function checksText() {
  if (!_checks.length) return 'no findings';
  return _checks.map(f => (f.line ? `line ${f.line}: ` : '') + f.message).join('\n');
}
