// Delayed tooltips for elements with data-tooltip, and pad details.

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
  const size = pad.getAttribute('data-size');
  const info = [pad.getAttribute('data-shape'), size ? `${size} mm` : null, pad.getAttribute('data-mount')]
    .filter(v => v !== null && v !== '').join(' · ');
  el.tip.replaceChildren(textEl('span', 'padttl', `Pad ${pad.getAttribute('data-pad')}`),
                         textEl('span', 'padsub', info));
  placeTip(pad);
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
