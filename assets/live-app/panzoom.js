// Wheel zoom, drag panning and the canvas toolbar.

// ---- pan and zoom ----------------------------------------------------------
let _fpScale = 1, _fpTx = 0, _fpTy = 0;  // canvas zoom and translation (CSS px)
let _panWired = false;      // wheel/drag listeners are attached once
let _panDrag = null;        // {id, x, y} while the canvas is being dragged
let _paintedScale = 1;      // zoom at which the drawing's layer was last painted
let _sharpenTimer = null;   // repaints the layer once the zoom rests

function initPanZoom() {
  const svg = canvasSvg();
  if (svg) {
    svg.removeAttribute('width');
    svg.removeAttribute('height');
  }
  _fpScale = 1; _fpTx = 0; _fpTy = 0;
  _paintedScale = 1;
  clearTimeout(_sharpenTimer);
  _sharpenTimer = null;
  applyView();
  if (!el.svgbox.querySelector('.av-tools')) addCanvasToolbar();
  if (_panWired) return;
  _panWired = true;
  el.svgbox.addEventListener('wheel', onWheel, {passive: false});
  el.svgbox.addEventListener('pointerdown', onPanDown);
  el.svgbox.addEventListener('pointermove', onPanMove);
  el.svgbox.addEventListener('pointerup', onPanUp);
  el.svgbox.addEventListener('pointercancel', onPanUp);
}

function addCanvasToolbar() {
  const bar = document.createElement('div');
  bar.className = 'av-tools';
  const buttons = [['fpZin', 'Zoom in', AV.ICON_ZIN, zoomIn],
                   ['fpZout', 'Zoom out', AV.ICON_ZOUT, zoomOut],
                   ['fpFit', 'Zoom to fit', AV.ICON_FIT, zoomFit]];
  for (const [id, title, icon, action] of buttons) {
    const b = document.createElement('button');
    b.id = id;
    b.type = 'button';
    b.title = title;
    b.innerHTML = icon;  // the viewer core's own constant icon markup
    b.addEventListener('click', action);
    bar.appendChild(b);
  }
  const hint = document.createElement('div');
  hint.className = 'av-panhint';
  hint.textContent = 'drag to pan · scroll to zoom';
  el.svgbox.append(bar, hint);
}

// The drawing and the labels over it move together.
function applyView() {
  const transform = `translate(${_fpTx}px,${_fpTy}px) scale(${_fpScale})`;
  for (const svg of el.svgbox.querySelectorAll(':scope > svg')) svg.style.transform = transform;
  if (Math.abs(Math.log(_fpScale / _paintedScale)) > Math.log(REPAINT_ZOOM_RATIO)) sharpenLater();
}

// The drawing is a compositor layer of its own (will-change in the page's
// style), so a pan or a zoom moves a picture painted once instead of painting
// every pad again each frame. A browser may keep such a layer at the scale it
// was painted at, blurred once zoomed in; when the zoom has rested, the layer
// is dropped for one frame so that it is painted anew at the scale shown.
function sharpenLater() {
  clearTimeout(_sharpenTimer);
  _sharpenTimer = setTimeout(() => {
    _sharpenTimer = null;
    _paintedScale = _fpScale;
    el.svgbox.classList.add('repaint');
    requestAnimationFrame(() => requestAnimationFrame(() => el.svgbox.classList.remove('repaint')));
  }, ZOOM_REST_MS);
}

function zoomAt(cx, cy, f) {
  _fpTx = cx - (cx - _fpTx) * f;
  _fpTy = cy - (cy - _fpTy) * f;
  _fpScale *= f;
  applyView();
}

function zoomIn() { zoomAt(el.svgbox.clientWidth / 2, el.svgbox.clientHeight / 2, ZOOM_STEP); }
function zoomOut() { zoomAt(el.svgbox.clientWidth / 2, el.svgbox.clientHeight / 2, 1 / ZOOM_STEP); }
function zoomFit() { _fpScale = 1; _fpTx = 0; _fpTy = 0; applyView(); }

function onWheel(e) {
  e.preventDefault();
  let d = e.deltaY;
  if (e.deltaMode === 1) d *= 16;
  else if (e.deltaMode === 2) d *= el.svgbox.clientHeight;
  d = Math.max(-WHEEL_CLAMP, Math.min(WHEEL_CLAMP, d));
  const r = el.svgbox.getBoundingClientRect();
  zoomAt(e.clientX - r.left, e.clientY - r.top, Math.exp(-WHEEL_RATE * d));
}

function onPanDown(e) {
  if (e.button !== 0 || (e.target instanceof Element && e.target.closest('.av-tools'))) return;
  _panDrag = {id: e.pointerId, x: e.clientX, y: e.clientY};
  el.svgbox.classList.add('grab');
  try { el.svgbox.setPointerCapture(e.pointerId); } catch (_) { /* pointer already gone */ }
}

function onPanMove(e) {
  if (!_panDrag || e.pointerId !== _panDrag.id) return;
  panBy(e.clientX - _panDrag.x, e.clientY - _panDrag.y);
  _panDrag.x = e.clientX;
  _panDrag.y = e.clientY;
}

function panBy(dx, dy) {
  _fpTx += dx;
  _fpTy += dy;
  applyView();
}

function onPanUp(e) {
  if (!_panDrag || e.pointerId !== _panDrag.id) return;
  _panDrag = null;
  el.svgbox.classList.remove('grab');
}
