// The library rail: the part list, its filters and loading a part.

// ---- library rail ----------------------------------------------------------
let chips = [];             // library list as last fetched: {mpn, current}
let projects = {};          // project name -> {mpns: [...]}
let projFilter = '';        // selected project, '' = all
let search = '';            // filter text
let shown = [];             // filtered list
let chipIdx = -1;           // index in shown of the highlighted part
let loadedMpn = null;       // part last loaded by this page
let _urlChecked = false;    // ?mpn= deep link handled
let _selTimer = null;       // pending library selection load

function wireRail() {
  el.railTab.addEventListener('click', () => setRail(true));
  el.railClose.addEventListener('click', () => setRail(false));
  el.chipFilter.addEventListener('input', () => {
    search = el.chipFilter.value;
    applyFilter();
    renderChips();
  });
  el.chipFilter.addEventListener('keydown', e => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      switchByOffset(e.key === 'ArrowDown' ? 1 : -1);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (chipIdx >= 0) loadNow(shown[chipIdx].mpn);
      else if (shown.length) selectChip(shown[0].mpn);
    }
  });
  el.projSel.addEventListener('change', () => {
    projFilter = el.projSel.value;
    applyFilter();
    renderChips();
    el.chipList.focus();
  });
  // Enter or Space on a focused part loads it at once, as a click would.
  el.chipList.addEventListener('keydown', e => {
    const item = e.target instanceof Element ? e.target.closest('.chip-item') : null;
    if (!item || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    loadNow(item.dataset.mpn);
  });
  el.chipList.addEventListener('click', e => {
    const item = e.target instanceof Element ? e.target.closest('.chip-item') : null;
    if (item) selectChip(item.dataset.mpn);
  });
}

async function loadChips() {
  try {
    const [list, proj] = await Promise.all([
      fetch('api/chips', {cache: 'no-store'}).then(r => r.json()),
      fetch('api/projects', {cache: 'no-store'}).then(r => r.json()).catch(() => ({projects: {}})),
    ]);
    chips = list && Array.isArray(list.chips) ? list.chips.filter(c => c && typeof c.mpn === 'string') : [];
    projects = proj && proj.projects && typeof proj.projects === 'object' && !Array.isArray(proj.projects)
      ? proj.projects : {};
    if (!chips.length) {
      show(el.rail, false);
      return;
    }
    show(el.rail, true);
    buildProjectOptions();
    applyFilter();
    renderChips();
    if (!_urlChecked) {
      _urlChecked = true;
      checkDeepLink();
    }
  } catch (_) {
    // the rail stays as it was; the next open retries
  }
}

function checkDeepLink() {
  const want = new URLSearchParams(location.search).get('mpn');
  const loaded = (window._lastState && window._lastState.mpn) || '';
  if (want && want !== loaded && chips.some(c => c.mpn === want)) loadNow(want);
}

function projectMpns(name) {
  const p = projects[name];
  return p && Array.isArray(p.mpns) ? p.mpns : [];
}

function buildProjectOptions() {
  const inLibrary = new Set(chips.map(c => c.mpn));
  const offered = [];
  for (const name of Object.keys(projects)) {
    const count = projectMpns(name).filter(m => inLibrary.has(m)).length;
    if (count > 0) offered.push([name, count]);
  }
  offered.sort((a, b) => a[0].toLowerCase().localeCompare(b[0].toLowerCase()));
  if (projFilter && !offered.some(([name]) => name === projFilter)) projFilter = '';
  const opts = [new Option(`All chips (${chips.length})`, '')];
  for (const [name, count] of offered) opts.push(new Option(`${name} (${count})`, name));
  el.projSel.replaceChildren(...opts);
  el.projSel.value = projFilter;
}

function applyFilter() {
  const q = search.trim().toLowerCase();
  let base = chips;
  if (projFilter && Object.prototype.hasOwnProperty.call(projects, projFilter)) {
    const members = new Set(projectMpns(projFilter));
    base = chips.filter(c => members.has(c.mpn));
  }
  shown = q ? base.filter(c => c.mpn.toLowerCase().includes(q)) : base.slice();
  chipIdx = shown.findIndex(c => c.current);
}

function renderChips() {
  const items = shown.map(c => {
    const d = textEl('div', c.current ? 'chip-item current' : 'chip-item', c.mpn);
    d.dataset.mpn = c.mpn;
    d.title = c.mpn;
    setAttrs(d, {role: 'listitem', tabindex: 0});
    if (c.current) d.setAttribute('aria-current', 'true');
    return d;
  });
  if (!items.length) items.push(textEl('div', 'chip-none', 'no matching chips'));
  // A refreshed list keeps the keyboard on the part it was on.
  const focused = el.chipList.contains(document.activeElement) ? document.activeElement.dataset.mpn : undefined;
  el.chipList.replaceChildren(...items);
  const again = focused === undefined ? null : items.find(d => d.dataset.mpn === focused);
  if (again) again.focus();
  el.railCount.textContent = `${projFilter || 'Library'} · ${shown.length}`;
  const cur = el.chipList.querySelector('.chip-item.current');
  if (cur) cur.scrollIntoView({block: 'nearest'});
}

function markCurrent(mpn) {
  for (const c of chips) c.current = c.mpn === mpn;
  applyFilter();
  renderChips();
}

function selectChip(mpn) {
  markCurrent(mpn);
  clearTimeout(_selTimer);
  _selTimer = setTimeout(() => { _selTimer = null; loadChipMpn(mpn); }, SELECT_DELAY_MS);
}

function loadNow(mpn) {
  clearTimeout(_selTimer);
  _selTimer = null;
  markCurrent(mpn);
  return loadChipMpn(mpn);
}

function switchByOffset(d) {
  if (!shown.length) return;
  let i;
  if (chipIdx === -1) i = d > 0 ? 0 : shown.length - 1;
  else i = Math.max(0, Math.min(shown.length - 1, chipIdx + d));
  selectChip(shown[i].mpn);
}

async function loadChipMpn(mpn) {
  if (!mpn || mpn === loadedMpn) return;
  const prev = loadedMpn;
  loadedMpn = mpn;
  // Edits of the part being left go out before the session is replaced, so a
  // late send or save can never land on the next part.
  try { await flushPending(); } catch (_) { /* leaving anyway */ }
  let r;
  try {
    r = await fetch('load-chip', {method: 'POST', headers: JSON_HEADERS, body: JSON.stringify({mpn})});
  } catch (_) {
    loadedMpn = prev;
    return;
  }
  if (!r.ok) {
    loadedMpn = prev;
    showToast(`✕ ${mpn} not in library`, 'err');
    return;
  }
  _txt.dirty = false;
  try {
    const u = new URL(location.href);
    u.searchParams.set('mpn', mpn);
    history.replaceState(history.state, '', u.href);
  } catch (_) { /* address bar stays */ }
  pollState();
}

function setRail(open) {
  el.rail.classList.toggle('collapsed', !open);
  storeSet(KEY_RAIL, open ? '1' : '0');
  if (open) {
    loadChips();
    setTimeout(() => el.chipFilter.focus(), RAIL_FOCUS_DELAY_MS);
  }
}

function railIsOpen() {
  return !el.rail.classList.contains('hidden') && !el.rail.classList.contains('collapsed');
}
