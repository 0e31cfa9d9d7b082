// The page's side of the web host (appended to the program's script): the
// canvas, the keyboard, the waits the program yields in, and the files it
// saves, sent to the group's server or downloaded. web_host.cpp has the
// other side.
(function () {
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The card's own 720 x 400 pixels, as the program presents them; the
  // canvas shows them enlarged.
  const card = document.createElement('canvas');
  card.width = 720;
  card.height = 400;
  const cardContext = card.getContext('2d', { alpha: false });
  const image = cardContext.createImageData(720, 400);
  const status = document.getElementById('status');
  const files = document.getElementById('files');
  const again = document.getElementById('again');
  // For the page's tests (#test): every frame presented, in order.
  const testing = location.hash === '#test';
  Module.qbxFrames = [];
  Module.qbxEvents = [];
  Module.qbxFirstFrame = 0;

  // ------------------------------------------------------------ drawing
  // The picture placed as the window places it (the program's
  // qbx_fit_picture): the 4:3 of a VGA monitor, or with ?aspect=square
  // square pixels, as large as fits. The canvas holds the card's pixels
  // enlarged k x k, never blended; the browser smooths that to the
  // picture's size only where it is not a whole multiple.
  const square = new URLSearchParams(location.search).get('aspect') === 'square';
  let fitted = false;
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = document.getElementById('room');
    const at = Module._qbx_fit_picture(Math.floor(room.clientWidth * ratio),
      Math.floor((window.innerHeight - 80) * ratio), square ? 1 : 0) >> 2;
    const [, , width, height, k] = HEAP32.subarray(at, at + 5);
    if (canvas.width !== 720 * k) {
      canvas.width = 720 * k;
      canvas.height = 400 * k;
    }
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (height / ratio) + 'px';
    canvas.style.imageRendering = width === 720 * k && height === 400 * k ? 'pixelated' : 'auto';
    fitted = true;
  }
  // Before the first frame the program is not there to ask.
  window.addEventListener('resize', () => {
    if (!fitted) return;
    fit();
    draw();
  });

  let pending = null;
  // The rows changed since the canvas was last drawn.
  let firstRow = 400, endRow = 0;
  Module.qbxPresent = function (rgba, first, count, frame, size) {
    // Copied now: the program goes on changing its buffers.
    if (count > 0) {
      image.data.set(HEAPU8.subarray(rgba + first * 720 * 4, rgba + (first + count) * 720 * 4), first * 720 * 4);
      firstRow = Math.min(firstRow, first);
      endRow = Math.max(endRow, first + count);
    }
    if (testing) Module.qbxFrames.push(HEAPU8.slice(frame, frame + size));
    Module.qbxPresentedAt = performance.now();
    if (!fitted) fit();
    if (pending === null) pending = requestAnimationFrame(draw);
  };
  function draw() {
    pending = null;
    if (endRow > firstRow) cardContext.putImageData(image, 0, 0, 0, firstRow, 720, endRow - firstRow);
    firstRow = 400;
    endRow = 0;
    context.imageSmoothingEnabled = false;
    context.drawImage(card, 0, 0, canvas.width, canvas.height);
    if (!Module.qbxFirstFrame) Module.qbxFirstFrame = performance.now();
  }

  // ------------------------------------------------------------ waiting
  let wake = null;
  Module.qbxSleep = function (ms) {
    return new Promise((resolve) => {
      let timer = null;
      wake = () => { wake = null; if (timer !== null) clearTimeout(timer); resolve(); };
      if (Module.qbxEvents.length) wake();
      else if (ms >= 0) timer = setTimeout(wake, ms);
    });
  };
  function post(event) {
    Module.qbxEvents.push(event);
    if (wake) wake();
  }

  // ------------------------------------------------------------ keys
  function flags(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey && e.code !== 'AltRight' && !e.getModifierState('AltGraph') ? 4 : 0) |
      (e.getModifierState('CapsLock') ? 8 : 0) | (e.getModifierState('NumLock') ? 16 : 0) | (e.repeat ? 32 : 0);
  }
  // Left to the browser: reload (Ctrl-R, Ctrl-F5), tabs and windows
  // (Ctrl-Tab, Ctrl-PgUp/PgDn, Ctrl-1..9, Ctrl-T/W/N/Q), history (Alt-Left
  // and Right), full screen and developer tools (F11, F12), the OS key.
  const ctrlKept = new Set(['KeyR', 'F5', 'Tab', 'PageUp', 'PageDown', 'KeyT', 'KeyW', 'KeyN', 'KeyQ',
    'Digit1', 'Digit2', 'Digit3', 'Digit4', 'Digit5', 'Digit6', 'Digit7', 'Digit8', 'Digit9']);
  function browserKeeps(e) {
    return e.metaKey || e.code === 'F11' || e.code === 'F12' ||
      (e.altKey && ['ArrowLeft', 'ArrowRight', 'F4'].includes(e.code)) || (e.ctrlKey && ctrlKept.has(e.code));
  }
  let ended = false;
  function onKey(e) {
    if (ended || browserKeeps(e)) return;
    // Everything else is the program's: arrows and PgUp/PgDn do not scroll
    // the page, Tab does not leave the canvas, Backspace does not go back,
    // F1-F10, Esc and Ctrl-Y do nothing of the browser's.
    e.preventDefault();
    post({ type: e.type === 'keydown' ? 1 : 2, code: e.code, key: e.key, flags: flags(e) });
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);
  window.addEventListener('blur', () => post({ type: 1, code: '', key: '', flags: 64 }));

  // ------------------------------------------------------------ files
  // Kept in the tab's session storage: a new run (a reload) lists them
  // again, closing the tab forgets them.
  function kept() {
    try { return JSON.parse(sessionStorage.getItem('qbx-files') || '[]'); } catch (err) { return []; }
  }
  function link(name, base64) {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    a.download = name;
    a.textContent = name;
    a.className = 'file';
    const item = document.createElement('li');
    item.append(a, ' (' + bytes.length + ' bytes)');
    files.prepend(item);
    files.parentElement.hidden = false;
    return a;
  }
  function offer(name, bytes) {
    let binary = '';
    for (const b of bytes) binary += String.fromCharCode(b);
    const base64 = btoa(binary);
    const list = kept();
    list.push({ name: name, data: base64 });
    try { sessionStorage.setItem('qbx-files', JSON.stringify(list)); } catch (err) { /* kept on this page only */ }
    link(name, base64).click();  // the download itself
  }

  // Sending: the answers go to the server the page came from
  // (docs/applications-over-http.md). Answered 201 {"received": true}, the
  // application is in the group's inbox; a server that takes no
  // applications (a plain file server: 404, 405, 501) means the download
  // as ever; any other answer, or none, is said, then the download.
  const delivery = document.getElementById('delivery');
  const deliveries = [];
  const kSendMs = 20000;
  async function send(name, bytes, answers) {
    let why;
    if (answers) {
      const abort = new AbortController();
      const timer = setTimeout(() => abort.abort(), kSendMs);
      delivery.textContent = 'Sending your application ' + name + ' to quilbex...';
      try {
        const r = await fetch('applications', {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: answers,
          cache: 'no-store', signal: abort.signal,
        });
        let body = null;
        try { body = await r.json(); } catch (err) { /* not ours */ }
        if (r.status === 201 && body && body.received === true) {
          delivery.textContent = 'Your application ' + name + ' was received by quilbex: nothing to upload.';
          return true;
        }
        if (![404, 405, 501].includes(r.status)) why = (body && body.error) || (r.status + ' ' + r.statusText);
      } catch (err) {
        why = 'the server did not answer';
      } finally {
        clearTimeout(timer);
      }
    }
    if (why) {
      delivery.textContent = 'quilbex did not receive your application ' + name + ' (' + why +
        '): it is downloaded below; upload or mail it as the screen says when you quit.';
    } else {
      delivery.textContent = '';
    }
    offer(name, bytes);
    return false;
  }
  Module.qbxSaved = function (name, bytes, answers) {
    deliveries.push(send(name, bytes, answers));
  };
  // 1 when every application saved so far was received (none saved: 0).
  Module.qbxAllReceived = async function () {
    const got = await Promise.all(deliveries);
    return got.length > 0 && got.every(Boolean) ? 1 : 0;
  };
  for (const f of kept()) link(f.name, f.data);

  // ------------------------------------------------------------ the end
  Module.qbxEnded = function (report) {
    ended = true;
    status.textContent = report || 'The program has ended.';
    again.hidden = false;
    again.focus();
  };
  again.addEventListener('click', () => location.reload());
  canvas.focus();
})();
