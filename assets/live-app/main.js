// Start-up and the wiring of the header and global keys; runs last, when every
// script's state is declared.

// ---- start-up --------------------------------------------------------------
installConsoleForwarding();
installTooltips();
wirePadKeys();
pollState();
setInterval(pollState, STATE_POLL_MS);
layerState = loadLayerState();
wireHeader();
wireTextEditor();
wireRail();
mountSections();
setPanel(storeGet(KEY_PANEL) !== '0');
setRail(storeGet(KEY_RAIL) === '1');
loadChips();
window.ui = withUnknownActions(makeUi());
window.layers = makeLayersApi();
evalLoop();
setInterval(evalLoop, EVAL_POLL_MS);


// ---- wiring ----------------------------------------------------------------
function wireHeader() {
  for (const b of el.sendButtons) b.addEventListener('click', () => sendTo(b));
  el.btnLayers.addEventListener('click', showLayers);
  el.btnText.addEventListener('click', showTextEditor);
  el.btnEmbed.addEventListener('click', () => window.open('embed', '_blank', 'noopener'));
  el.panelClose.addEventListener('click', () => setPanel(false));
  el.panelTab.addEventListener('click', () => setPanel(true));
  el.layersFold.addEventListener('click', e => { e.stopPropagation(); foldSection(el.layersSec); });
  el.layersClose.addEventListener('click', e => { e.stopPropagation(); foldSection(el.layersSec); });
  el.layersHead.addEventListener('click', () => foldSection(el.layersSec));
  el.textClose.addEventListener('click', e => { e.stopPropagation(); foldSection(el.textSec); });
  el.textHead.addEventListener('click', () => foldSection(el.textSec));
  document.addEventListener('keydown', onGlobalKey);
}

// Layers and Text are written as floating panels; they live in the details
// panel, above the chip section.
function mountSections() {
  for (const sec of [el.layersSec, el.textSec]) {
    sec.classList.remove('float');
    el.panelBody.insertBefore(sec, el.chipSec);
  }
}

function onGlobalKey(e) {
  const inField = isFormField(document.activeElement);
  const mod = e.ctrlKey || e.metaKey;
  const k = (e.key || '').toLowerCase();
  if (mod && !inField && !e.altKey) {
    if (k === 'z' && !e.shiftKey) { e.preventDefault(); undoText(); return; }
    if (k === 'y' || (k === 'z' && e.shiftKey)) { e.preventDefault(); redoText(); return; }
  }
  if (!inField && !mod && (e.key === 'ArrowDown' || e.key === 'ArrowUp') && railIsOpen()) {
    e.preventDefault();
    switchByOffset(e.key === 'ArrowDown' ? 1 : -1);
  }
}
