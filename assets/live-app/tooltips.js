// Delayed tooltips for elements with data-tooltip, and pad details: on hover,
// or stepped through with the keys while the drawing has the keyboard focus.

// ---- tooltips --------------------------------------------------------------
let _tipTimer = null, _tipAnchor = null;

function installTooltips() {
  document.addEventListener('pointerover', onTipOver);
  document.addEventListener('pointerout', onTipOut);
}

function onTipOver(e) {
  const t = e.target instanceof Element ? e.target : null;
  if (!t) return;
  const pad = t.closest('[data-pad]');
  if (pad) {
    if (pad !== _tipAnchor) {
      hideTip();
      _tipAnchor = pad;
      showPadTip(pad);
    }
    return;
  }
  const host = t.closest('[data-tooltip]');
  if (host === _tipAnchor) return;
  hideTip();
  if (!host) return;
  _tipAnchor = host;
  _tipTimer = setTimeout(() => {
    el.tip.replaceChildren(document.createTextNode(host.getAttribute('data-tooltip')));
    placeTip(host);
  }, TOOLTIP_DELAY_MS);
}

function onTipOut(e) {
  if (!_tipAnchor) return;
  const to = e.relatedTarget;
  if (to instanceof Node && _tipAnchor.contains(to)) return;
  hideTip();
}

function hideTip() {
  clearTimeout(_tipTimer);
  _tipTimer = null;
  _tipAnchor = null;
  el.tip.classList.remove('show');
}

function showPadTip(pad) {
  el.tip.replaceChildren(textEl('span', 'padttl', padTitle(pad)), textEl('span', 'padsub', padInfo(pad)));
  placeTip(pad);
}

function padTitle(pad) {
  return `Pad ${pad.getAttribute('data-pad')}`;
}

function padInfo(pad) {
  const size = pad.getAttribute('data-size');
  return [pad.getAttribute('data-shape'), size ? `${size} mm` : null, pad.getAttribute('data-mount')]
    .filter(v => v !== null && v !== '').join(' · ');
}

function placeTip(anchor) {
  const tip = el.tip;
  tip.classList.add('show');
  const r = anchor.getBoundingClientRect();
  const w = tip.offsetWidth, h = tip.offsetHeight;
  let left = r.left + r.width / 2 - w / 2;
  left = Math.max(TIP_GAP, Math.min(window.innerWidth - w - TIP_GAP, left));
  let top = r.top - TIP_GAP - h;
  if (top < TIP_GAP) top = r.bottom + TIP_GAP;
  tip.style.left = `${left}px`;
  tip.style.top = `${top}px`;
}


// ---- pad details from the keyboard -------------------------------------------
const PAD_KEYS = ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'Home', 'End'];
let _padAt = null;          // pad stepped to with the keys
let _padKeys = false;       // the drawing took the focus from the keyboard
let _pressed = false;       // a pointer is down on the drawing

function wirePadKeys() {
  el.svgbox.addEventListener('pointerdown', () => { _pressed = true; });
  el.svgbox.addEventListener('pointerup', () => { _pressed = false; });
  el.svgbox.addEventListener('pointercancel', () => { _pressed = false; });
  el.svgbox.addEventListener('focus', () => { _padKeys = !_pressed; });
  el.svgbox.addEventListener('keydown', onPadKey);
  el.svgbox.addEventListener('blur', () => {
    _padKeys = false;
    leavePads();
  });
}

// The arrows step through the pads shown, in the drawing's order; Home and
// End go to the first and the last; Escape closes the details. A click on the
// canvas focuses it too: only focus from the keyboard takes the arrows, so
// after a click they still switch library parts.
function onPadKey(e) {
  if (e.target !== el.svgbox || !_padKeys || e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === 'Escape' && _padAt) leavePads();
  else if (PAD_KEYS.includes(e.key)) stepPads(e.key);
  else return;
  e.preventDefault();
  e.stopPropagation();
}

function stepPads(key) {
  const pads = shownPads();
  if (!pads.length) {
    el.padLive.textContent = 'No pads are shown.';
    return;
  }
  const at = pads.indexOf(_padAt), last = pads.length - 1;
  const back = at < 0 ? last : at - 1;
  const to = {ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: back, ArrowUp: back, Home: 0, End: last}[key];
  stepToPad(pads, Math.max(0, Math.min(last, to)));
}

// A pad of a hidden layer is skipped.
function shownPads() {
  const svg = canvasSvg();
  return svg ? Array.from(svg.querySelectorAll('[data-pad]')).filter(p => p.getClientRects().length > 0) : [];
}

// Marks the pad, brings it into view, shows its details where the pointer
// would and says them to assistive technology.
function stepToPad(pads, i) {
  const pad = pads[i];
  if (_padAt) _padAt.classList.remove('kbd');
  _padAt = pad;
  pad.classList.add('kbd');
  revealPad(pad);
  hideTip();
  _tipAnchor = pad;
  showPadTip(pad);
  el.padLive.textContent = `${padTitle(pad)}, ${i + 1} of ${pads.length}: ${padInfo(pad)}`;
}

function revealPad(pad) {
  const r = pad.getBoundingClientRect(), box = el.svgbox.getBoundingClientRect();
  if (r.left >= box.left && r.right <= box.right && r.top >= box.top && r.bottom <= box.bottom) return;
  panBy(box.left + box.width / 2 - (r.left + r.width / 2), box.top + box.height / 2 - (r.top + r.height / 2));
}

function leavePads() {
  if (!_padAt) return;
  _padAt.classList.remove('kbd');
  if (_tipAnchor === _padAt) hideTip();
  _padAt = null;
}
