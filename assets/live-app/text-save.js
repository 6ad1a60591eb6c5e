// Sending the placement to the server and saving it into the library file:
// what is pending, the save chip, and the order that keeps a part's edits in
// that part.

// ---- sending and saving ----------------------------------------------------
let _saveState = null;       // 'saved' | 'unsaved' | 'saving' | 'nofile'
let _editSeq = 0;            // placement edits made on this footprint
let _sentSeq = 0;            // edits the server has taken (/text answered)
let _savedSeq = 0;           // edits written to the file (/save answered)
let _offline = false;        // the last send or save found no server
let _saveError = '';         // why the last save failed, until one succeeds
let _canSave = false;
let _needsSave = false;      // an automatic save is due
let _sendTimer = null, _saveTimer = null;
let _txtGen = 0;             // footprints shown so far; a reply meant for an earlier one changes nothing
const _inFlight = new Set(); // sends, saves and layouts not answered yet

function applyText() {
  if (!_txt.reference || !_txt.value) return;
  _editSeq++;
  refreshSaveChip();
  clearTimeout(_sendTimer);
  _sendTimer = setTimeout(() => { _sendTimer = null; applyTextNow(); }, SEND_DEBOUNCE_MS);
}

// Edits made but not yet where they belong: in the file when there is one,
// else in the server's session.
function pendingEdits() {
  return _editSeq - (_canSave ? _savedSeq : _sentSeq);
}

// Sends the placement shown; every edit up to now is in it. A placement the
// server did not take stays pending and is sent again when it is back.
function applyTextNow() {
  return tracked(sendText());
}

async function sendText() {
  if (!_txt.reference || !_txt.value) return false;
  const seq = _editSeq, gen = _txtGen;
  const pos = p => ({x: p.x, y: p.y, size: p.size});
  const body = JSON.stringify({reference: pos(_txt.reference), value: pos(_txt.value)});
  let r;
  try {
    r = await fetch('text', {method: 'POST', headers: JSON_HEADERS, body});
  } catch (_) {
    if (gen === _txtGen) goOffline();
    return false;  // stays dirty: the positions shown win over later state documents
  }
  if (gen !== _txtGen) return false;
  if (!r.ok) {
    failSave(await replyError(r));
    return false;
  }
  _offline = false;
  _sentSeq = Math.max(_sentSeq, seq);
  if (!_sendTimer && _sentSeq === _editSeq) _txt.dirty = false;
  if (_canSave) {
    setSaveState('unsaved');
    scheduleSave();
  } else {
    _saveError = '';
    setSaveState('nofile');
  }
  recheck();
  return true;
}

// Called on every poll that reached the server: what could not be sent or
// saved while it was away goes now. The whole placement is sent again, as a
// restarted server holds the file's placement, not the one sent before.
function serverIsBack() {
  if (!_offline || _sendTimer) return;
  _offline = false;
  if (pendingEdits() > 0) applyTextNow();
  else refreshSaveChip();
}

function goOffline() {
  _offline = true;
  refreshSaveChip();
}

function failSave(reason) {
  _saveError = reason || 'the server refused the save';
  setSaveState('unsaved');
}

async function replyError(r) {
  try {
    const j = await r.json();
    if (j && typeof j.error === 'string' && j.error) return j.error;
  } catch (_) { /* unreadable answer: the status says it */ }
  return `HTTP ${r.status}`;
}

function scheduleSave() {
  if (!_canSave) return;
  _needsSave = true;
  clearTimeout(_saveTimer);
  _saveTimer = setTimeout(() => {
    _saveTimer = null;
    if (_needsSave && _canSave) {
      _needsSave = false;
      saveFootprint(true);
    }
  }, SAVE_DEBOUNCE_MS);
}

function flushSave() {
  clearTimeout(_saveTimer);
  _saveTimer = null;
  if (_needsSave && _canSave) {
    _needsSave = false;
    return saveFootprint(true);
  }
  return undefined;
}

// Waits for the sends and saves under way, sends a placement still waiting
// for its debounce, then runs a due save: after it, nothing of this part is
// left to reach the server.
async function flushPending() {
  await settleInFlight();
  if (_sendTimer) {
    clearTimeout(_sendTimer);
    _sendTimer = null;
    await applyTextNow();
  }
  await flushSave();
}

function saveFootprint(quiet) {
  return tracked(saveNow(quiet));
}

async function saveNow(quiet) {
  if (_saveState === 'saving' || !_canSave) return false;
  const gen = _txtGen;
  // A placement the server has not taken yet goes first, or the file would
  // get the older one.
  if (_sendTimer || _sentSeq < _editSeq) {
    clearTimeout(_sendTimer);
    _sendTimer = null;
    if (!await applyTextNow()) return false;
  }
  // This save writes the latest sent placement, so a due automatic one is covered.
  const seq = _sentSeq;
  _needsSave = false;
  clearTimeout(_saveTimer);
  _saveTimer = null;
  setSaveState('saving');
  let r;
  try {
    r = await fetch('save', {method: 'POST', headers: JSON_HEADERS, body: '{}'});
  } catch (e) {
    if (gen !== _txtGen) return false;
    setSaveState('unsaved');
    goOffline();
    if (!quiet) showToast(`✕ Save failed: ${errorText(e)}`, 'err');
    return false;
  }
  if (gen !== _txtGen) return false;
  if (r.ok) {
    _offline = false;
    _saveError = '';
    _savedSeq = Math.max(_savedSeq, seq);
    setSaveState(_savedSeq >= _editSeq ? 'saved' : 'unsaved');
    if (!quiet) showToast('✓ Saved to the library footprint', 'ok');
    return true;
  }
  const err = await replyError(r);
  failSave(err);
  if (!quiet) showToast('✕ ' + err, 'err');
  return false;
}

function setSaveState(st) {
  _saveState = st;
  refreshSaveChip();
}

// The chip says where the edits are: written, being written, waiting, or
// not written and why. It stays on a failure until a save succeeds.
function refreshSaveChip() {
  const chip = el.saveChip;
  const pending = pendingEdits();
  const offline = _offline && pending > 0;
  const shown = offline || (_saveState !== null && _saveState !== 'nofile');
  show(chip, shown);
  if (!shown) return;
  let kind = _saveState, text;
  if (offline) {
    kind = 'offline';
    text = `Not saved — offline (${pending} pending edit${pending === 1 ? '' : 's'})`;
  } else if (_saveError) {
    kind = 'failed';
    text = `✕ Not saved: ${_saveError}`;
  } else if (_saveState === 'saving') {
    text = 'Saving…';
  } else if (_saveState === 'saved' && pending <= 0) {
    text = '✓ Saved automatically';
  } else {
    kind = 'unsaved';
    text = '● Not saved yet — save now';
  }
  chip.disabled = kind === 'saved' || kind === 'saving' || !_canSave;
  chip.className = `savechip ${kind}`;
  chip.textContent = text;
  chip.title = text;
}

// Keeps `run` among the operations a change of part waits for.
function tracked(run) {
  _inFlight.add(run);
  const done = () => { _inFlight.delete(run); };
  run.then(done, done);
  return run;
}

async function settleInFlight() {
  while (_inFlight.size) await Promise.allSettled([..._inFlight]);
}
