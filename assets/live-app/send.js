// Sending the footprint to desktop EDA tools, and the toast that reports it.

// ---- send to ECAD tools ----------------------------------------------------
let _toastTimer = null;
let _bridgeModal = null;

async function sendTo(btn) {
  const target = btn.dataset.target;
  const label = btn.textContent.trim();
  setSendDisabled(true);
  showToast(`Sending to ${label}…`);
  try {
    const r = await fetch('deliver', {method: 'POST', headers: JSON_HEADERS, body: JSON.stringify({target})});
    const a = await r.json();
    if (a && a.needsBridge === true) showBridgeModal(a);
    else if (a && a.ok === true) showToast('✓ ' + (a.message || `Delivered to ${label}`), 'ok');
    else showToast('✕ ' + ((a && (a.message || a.error)) || `Could not deliver to ${label}`), 'err');
  } catch (e) {
    showToast(`✕ Delivery failed: ${errorText(e)}`, 'err');
  } finally {
    setSendDisabled(false);
  }
}

function setSendDisabled(on) {
  for (const b of el.sendButtons) b.disabled = on;
}

function showToast(message, kind) {
  el.toast.textContent = String(message);
  el.toast.className = 'toast show' + (kind ? ' ' + kind : '');
  clearTimeout(_toastTimer);
  _toastTimer = setTimeout(() => { el.toast.className = 'toast'; }, TOAST_MS);
}

function showBridgeModal(a) {
  if (!_bridgeModal) _bridgeModal = buildBridgeModal();
  const m = _bridgeModal;
  m.title.textContent = `Build the ${a.target || 'desktop'} bridge`;
  m.body.textContent = a.message || '';
  m.link.href = safeUrl(a.contribute) || BRIDGE_DOCS_URL;
  show(m.root, true);
  m.ok.focus();
}

function buildBridgeModal() {
  const root = document.createElement('div');
  root.className = 'modal-bg';
  root.setAttribute('role', 'dialog');
  const card = document.createElement('div');
  card.className = 'modal';
  const title = document.createElement('h3');
  const body = document.createElement('p');
  const link = textEl('a', '', 'Contribute on the wiki →');
  link.target = '_blank';
  link.rel = 'noopener';
  const ok = textEl('button', 'btn primary', 'Got it');
  const row = document.createElement('div');
  row.className = 'row';
  row.append(link, ok);
  card.append(textEl('div', 'ico', '🌉'), title, body, row);
  root.appendChild(card);
  document.body.appendChild(root);
  ok.addEventListener('click', () => show(root, false));
  root.addEventListener('click', e => { if (e.target === root) show(root, false); });
  return {root, title, body, link, ok};
}
