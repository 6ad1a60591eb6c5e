// The details panel and its chip section (3D picture and metadata).

// ---- right panel -----------------------------------------------------------
function setPanel(open) {
  el.panel.classList.toggle('collapsed', !open);
  storeSet(KEY_PANEL, open ? '1' : '0');
}


// ---- chip section ----------------------------------------------------------
function renderChipPanel(s) {
  const c = s.chip;
  if (!c || typeof c !== 'object' || !c.mpn) {
    show(el.chipSec, false);
    return;
  }
  const mpn = String(c.mpn);
  if (c.has3d === true) {
    el.chipImg.src = 'api/chip3d?mpn=' + encodeURIComponent(mpn);
    show(el.chipImg, true);
    show(el.no3d, false);
  } else {
    show(el.chipImg, false);
    el.chipImg.removeAttribute('src');
    show(el.no3d, true);
  }
  const parts = [textEl('div', 'mpn', mpn)];
  if (present(c.manufacturer)) parts.push(textEl('div', 'mfr', String(c.manufacturer)));
  if (present(c.description)) parts.push(textEl('div', 'desc', String(c.description)));
  const dl = document.createElement('dl');
  for (const [label, value] of chipRows(c, s)) {
    if (!present(value)) continue;
    dl.append(textEl('dt', '', label), textEl('dd', '', String(value)));
  }
  if (dl.children.length) parts.push(dl);
  const sheet = safeUrl(c.datasheet);
  if (sheet) {
    const a = textEl('a', '', 'Datasheet ↗');
    a.href = sheet;
    a.target = '_blank';
    a.rel = 'noopener';
    parts.push(a);
  }
  el.chipInfo.replaceChildren(...parts);
  show(el.chipSec, true);
}

function chipRows(c, s) {
  const d = c.bodyDimensions;
  let body = null;
  if (d && typeof d === 'object' && present(d.x) && present(d.y)) {
    body = present(d.thickness_max) ? `${d.x} × ${d.y} × ${d.thickness_max} mm` : `${d.x} × ${d.y} mm`;
  }
  const pads = c.padCount !== null && c.padCount !== undefined ? c.padCount : s.padCount;
  return [['Package', c.package], ['Body', body], ['Pads', pads], ['Family', c.family]];
}

function present(v) {
  return v !== null && v !== undefined && v !== '';
}

// Links from library metadata open in a new tab; only web addresses qualify,
// so a javascript: address in a data file cannot run in this page.
function safeUrl(v) {
  if (typeof v !== 'string' || !v) return null;
  try {
    const u = new URL(v, location.href);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : null;
  } catch (_) {
    return null;
  }
}
